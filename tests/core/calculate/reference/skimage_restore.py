#!/usr/bin/env python3
"""Independent restoration reference for the library tests (scikit-image).

skimage_restore.py JOB...
each JOB being the nine arguments rl|wiener IMAGE ROWS COLS PSF PROWS PCOLS PARAM OUT
(one run for all: the interpreter's start and the import cost more than a job).
IMAGE and PSF are raw little-endian float32 rows; OUT is written the same way.
rl: richardson_lucy with PARAM iterations; wiener: wiener with balance PARAM and a
flat regulariser, so that the filter is conj(H) / (|H|^2 + PARAM).
"""
import sys

import numpy as np
from skimage import restoration


def read(path, rows, cols):
    return np.fromfile(path, dtype="<f4").reshape(int(rows), int(cols)).astype(np.float64)


def restore(method, image, rows, cols, psf, prows, pcols, param, out):
    g = read(image, rows, cols)
    h = read(psf, prows, pcols)
    h /= h.sum()
    if method == "rl":
        result = restoration.richardson_lucy(g, h, num_iter=int(param), clip=False)
    elif method == "wiener":
        flat = np.ones((g.shape[0], g.shape[1] // 2 + 1), dtype=np.complex128)
        result = restoration.wiener(g, h, float(param), reg=flat, is_real=True, clip=False)
    else:
        return 2
    result.astype("<f4").tofile(out)
    return 0


def main(argv):
    jobs = argv[1:]
    if not jobs or len(jobs) % 9:
        return 2
    for first in range(0, len(jobs), 9):
        if restore(*jobs[first:first + 9]):
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
