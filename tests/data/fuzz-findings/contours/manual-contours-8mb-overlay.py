#!/usr/bin/python3
# Writes a contour file (".qc9") of exactly 8 MB, the largest read, inside a
# 1200 x 1200 image: "circles", 20 circles of 20,000 points, or "squares",
# about 155,000 four-point squares. The contour editor drew every vertex as a
# scene item and cleared them one at a time: "Load C" froze 9 s (26 s and
# 920 MB for the squares), then "Process" did not end.
#   manual-contours-8mb-overlay.py OUT.qc9 circles|squares
import math, sys
out, kind = sys.argv[1], sys.argv[2]
limit = 8 * 1024 * 1024
parts = ['GradualEdge=5\nContoursAreSelections=1\n']
size = len(parts[0])
if kind == 'circles':
    for k in range(20):
        r = 150 + 20 * k
        lines = ['Contour=%d\n' % (k + 1)]
        for i in range(20000):
            a = 2 * math.pi * i / 20000
            lines.append('%.4f %.4f\n' % (600 + r * math.cos(a), 600 + r * math.sin(a)))
        lines.append('\n')
        parts.append(''.join(lines))
        size += len(parts[-1])
else:
    n = 0
    while True:
        x, y = 1 + 3 * (n % 399), 1 + 3 * (n // 399 % 399)
        s = 'Contour=%d\n%d %d\n%d %d\n%d %d\n%d %d\n\n' % (n + 1, x, y, x + 2, y, x + 2, y + 2, x, y + 2)
        if size + len(s) > limit:
            break
        parts.append(s)
        size += len(s)
        n += 1
parts.append('\n' * (limit - size))
with open(out, 'w') as f:
    f.write(''.join(parts))
