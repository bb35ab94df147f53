#!/usr/bin/env python3
"""scipy's RBF interpolation of background samples over a whole grid.

Arguments: samples file (lines "x y value"), output file (float64 surface,
row-major, little-endian), width, height, shape. The inverse multiquadric
1 / sqrt(shape r^2 + 1) is scipy's "inverse_multiquadric" with epsilon =
sqrt(shape), without a polynomial term. Prints the seconds its fit and
evaluation took.
"""
import sys
import time

import numpy as np
from scipy.interpolate import RBFInterpolator


def main():
    samples, output = sys.argv[1], sys.argv[2]
    width, height, shape = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
    data = np.loadtxt(samples, ndmin=2)
    yy, xx = np.mgrid[0:height, 0:width]
    points = np.column_stack([xx.ravel(), yy.ravel()]).astype(float)
    start = time.perf_counter()
    rbf = RBFInterpolator(data[:, :2], data[:, 2], kernel="inverse_multiquadric",
                          epsilon=np.sqrt(shape), degree=-1)
    surface = rbf(points)
    seconds = time.perf_counter() - start
    surface.astype("<f8").tofile(output)
    print(f"seconds {seconds:.6f}")


if __name__ == "__main__":
    main()
