#!/usr/bin/python3
# Writes a contour file (".qc9") of one valid circle of N points (default
# 100000, about 1.6 MB) inside a 100 x 80 image. The contour editor's "Load C"
# (and the batch sharpening's contour file) checks it with
# Calculate::Contour_SelfIntersects, which tests every pair of edges: 20,000
# points take 3.8 s, 100,000 take 98 s (the window frozen), then "Process"
# 25 s more; 10,000,000 points (N=10000000, 200 MB) did not finish in 90 s
# (about 11 days by the square law).
#   manual-contour-many-points.py OUT.qc9 [N]
import math, sys
out = sys.argv[1]; n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
with open(out, 'w') as f:
    f.write('GradualEdge=5\nContoursAreSelections=1\nContour=1\n')
    for i in range(n):
        a = 2 * math.pi * i / n
        f.write('%.6f %.6f\n' % (50 + 30 * math.cos(a), 40 + 30 * math.sin(a)))
    f.write('\n')
