#!/usr/bin/env python3
"""Generates the built-in 120 x 120 model PSF table (calculate/Calculate_PsfModelTable.cpp).

The pattern is a central disc, a dark ring near radius 30 and one bright ring
around radius 41, slightly off-centre and not exactly circular.  The profile is
a monotone cubic through the ring means below; the generator then pins the
listed samples and corrects ring means, zero count, centroid, mirror
differences and the total sum until every property holds exactly.

Usage: scripts/psf_model_table.py > calculate/Calculate_PsfModelTable.cpp
"""
import math
import sys

N = 120
CX, CY = 59.35, 58.78          # intensity-weighted centre (column, row)
PEAK = 64765                   # at row 58, column 60
TOTAL = 88577978
ZEROS = 4641
RING_MEANS = {0: 64763, 3: 64252, 6: 62459, 9: 59324, 12: 54644, 15: 47517, 18: 37889,
              21: 25550, 24: 12114, 27: 2787, 30: 5, 33: 544, 36: 1970, 39: 2938,
              42: 3182, 45: 2826, 48: 2013, 51: 1001, 54: 228}
MIRROR_MAX = {"tb": 7464, "lr": 1889, "diag": 5225}
ROW59 = [0, 1300, 3148, 166, 32022, 58807, 64763, 56789, 26612, 0, 3170, 862]
COL60 = [0, 1987, 2782, 661, 36318, 59614, 64735, 56111, 25683, 168, 3194, 1181]


def pchip(xs, ys):
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    dl = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = dl[0], dl[-1]
    for i in range(1, n - 1):
        if dl[i - 1] * dl[i] <= 0:
            m[i] = 0.0
        else:
            w1, w2 = 2 * h[i] + h[i - 1], h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / dl[i - 1] + w2 / dl[i])

    def f(x):
        if x <= xs[0]:
            return ys[0]
        if x >= xs[-1]:
            return ys[-1]
        i = max(k for k in range(n - 1) if xs[k] <= x)
        t = (x - xs[i]) / h[i]
        h00, h10 = 2 * t ** 3 - 3 * t ** 2 + 1, t ** 3 - 2 * t ** 2 + t
        h01, h11 = -2 * t ** 3 + 3 * t ** 2, t ** 3 - t ** 2
        return h00 * ys[i] + h10 * h[i] * m[i] + h01 * ys[i + 1] + h11 * h[i] * m[i + 1]
    return f


def dist(y, x):
    return math.hypot(x - CX, y - CY)


def ring(y, x):
    return int(math.floor(dist(y, x) + 0.5))


def in_band(y, x):
    return y <= 2 or y >= 115 or x <= 3 or x >= 116


def mirrors(y, x):
    return {"tb": (N - 1 - y, x), "lr": (y, N - 1 - x), "diag": (x, y)}


def main():
    knots = sorted(RING_MEANS.items())
    xs = [float(r) for r, _ in knots] + [56.6]
    ys = [float(v) for _, v in knots] + [0.0]
    profile = pchip(xs, ys)

    img = [[0] * N for _ in range(N)]
    for y in range(N):
        for x in range(N):
            if in_band(y, x) or ring(y, x) >= 57:
                continue
            img[y][x] = max(0, min(PEAK - 1, int(round(profile(dist(y, x))))))

    fixed = {}
    for i, v in enumerate(ROW59):
        fixed[(59, 10 * i)] = v
    for i, v in enumerate(COL60):
        fixed[(10 * i, 60)] = v
    fixed[(58, 60)] = PEAK
    fixed[(58, 59)] = PEAK - 3
    for (y, x), v in fixed.items():
        img[y][x] = v

    def free(y, x):
        return (y, x) not in fixed and not in_band(y, x) and ring(y, x) < 57

    rings = {}
    for y in range(N):
        for x in range(N):
            rings.setdefault(ring(y, x), []).append((y, x))

    def correct_rings():
        changed = False
        for r, mean in RING_MEANS.items():
            pts = rings[r]
            want = int(round(mean * len(pts)))
            have = sum(img[y][x] for y, x in pts)
            movable = [p for p in pts if free(*p)]
            delta = want - have
            while delta != 0 and movable:
                step = 1 if delta > 0 else -1
                each = max(1, abs(delta) // len(movable))
                for (y, x) in movable:
                    if delta == 0:
                        break
                    nv = min(PEAK - 1, max(0, img[y][x] + step * min(each, abs(delta))))
                    delta -= nv - img[y][x]
                    img[y][x] = nv
                    changed = changed or nv != img[y][x]
                if all(img[y][x] in (0, PEAK - 1) for y, x in movable) and delta != 0:
                    raise SystemExit("ring %d cannot reach its mean" % r)
        return changed

    def clamp_mirrors(margin):
        moved = 0
        for y in range(N):
            for x in range(N):
                for kind, (my, mx) in mirrors(y, x).items():
                    limit = MIRROR_MAX[kind] - margin
                    a, b = img[y][x], img[my][mx]
                    if abs(a - b) <= limit:
                        continue
                    if free(my, mx):
                        img[my][mx] = a - limit if a > b else a + limit
                    elif free(y, x):
                        img[y][x] = b - limit if b > a else b + limit
                    else:
                        raise SystemExit("fixed samples break a mirror limit")
                    moved += 1
        return moved

    for _ in range(50):
        correct_rings()
        if clamp_mirrors(400) == 0:
            break
    correct_rings()
    assert clamp_mirrors(300) == 0

    listed = set(RING_MEANS)

    def adjustable(y, x):
        return free(y, x) and ring(y, x) not in listed

    # Zero count: small free samples in the outer rings become 0 or 1.
    def zero_count():
        return sum(1 for row in img for v in row if v == 0)
    outer = sorted((p for p in rings[55] + rings[56] if adjustable(*p)), key=lambda p: img[p[0]][p[1]])
    dark = sorted((p for p in rings[29] + rings[31] if adjustable(*p)), key=lambda p: img[p[0]][p[1]])
    for pool in (outer, dark):
        for (y, x) in pool:
            z = zero_count()
            if z == ZEROS:
                break
            if z < ZEROS and img[y][x] != 0 and img[y][x] < 60:
                img[y][x] = 0
            elif z > ZEROS and img[y][x] == 0:
                img[y][x] = 1
    assert zero_count() == ZEROS, zero_count()

    def moments():
        s = sx = sy = 0
        for y in range(N):
            for x in range(N):
                v = img[y][x]
                s += v
                sx += v * x
                sy += v * y
        return s, sx, sy

    # Centroid: move intensity across the centre inside the free bright-ring radii.
    shift_pool = [p for r in (40, 41, 43, 44) for p in rings[r] if adjustable(*p) and img[p[0]][p[1]] > 1500]
    for axis in (0, 1):
        for _ in range(40):
            s, sx, sy = moments()
            err = (sx - CX * s) if axis == 0 else (sy - CY * s)
            if abs(err) < 0.0002 * s:
                break
            coord = (lambda p: p[1] - CX) if axis == 0 else (lambda p: p[0] - CY)
            hi = sorted((p for p in shift_pool if coord(p) > 20), key=coord, reverse=True)
            lo = sorted((p for p in shift_pool if coord(p) < -20), key=coord)
            k = min(len(hi), len(lo))
            lever = sum(coord(hi[i]) - coord(lo[i]) for i in range(k))
            q = int(round(-err / lever)) or (1 if err < 0 else -1)
            q = max(-150, min(150, q))
            for i in range(k):
                img[hi[i][0]][hi[i][1]] += q
                img[lo[i][0]][lo[i][1]] -= q
    assert clamp_mirrors(100) == 0

    # Each mirror limit is reached exactly once, by a free sample on a steep radius.
    bumped = set()
    for kind in ("tb", "lr", "diag"):
        best = None
        for y in range(N):
            for x in range(N):
                my, mx = mirrors(y, x)[kind]
                if not (adjustable(y, x) and adjustable(my, mx)) or ring(y, x) not in (16, 17, 19, 20):
                    continue
                if (y, x) in bumped or (my, mx) in bumped or (y, x) == (my, mx):
                    continue
                if best is None or abs(img[y][x] - img[my][mx]) > best[0]:
                    best = (abs(img[y][x] - img[my][mx]), y, x, my, mx)
        _, y, x, my, mx = best
        old = img[y][x]
        img[y][x] = img[my][mx] + MIRROR_MAX[kind] if img[y][x] >= img[my][mx] else img[my][mx] - MIRROR_MAX[kind]
        ok = all(abs(img[y][x] - img[py][px]) < MIRROR_MAX[k] for k, (py, px) in mirrors(y, x).items() if k != kind) \
            and all(abs(img[py][px] - img[qy][qx]) <= MIRROR_MAX[k]
                    for (py, px) in [(y, x)] for k, (qy, qx) in mirrors(py, px).items())
        if not ok:
            img[y][x] = old
            raise SystemExit("no clean sample for the %s mirror" % kind)
        bumped.update({(y, x), (my, mx)})

    # Total: spread the remainder over a free inner ring, centred so the centroid stays.
    s, _, _ = moments()
    delta = TOTAL - s
    pool = [p for p in rings[13] + rings[14] if adjustable(*p) and p not in bumped]
    pool.sort(key=lambda p: (p[0] - CY) ** 2 + (p[1] - CX) ** 2)
    i = 0
    while delta != 0:
        y, x = pool[i % len(pool)]
        step = 1 if delta > 0 else -1
        img[y][x] += step
        delta -= step
        i += 1

    check(img)
    out = sys.stdout
    out.write("// Generated by scripts/psf_model_table.py; do not edit by hand.\n")
    out.write('#include "calculate/Calculate_PsfModelTable.h"\n\n')
    out.write("namespace Calculate {\n\n")
    out.write("const std::uint16_t PsfModelTable[PsfModelSide * PsfModelSide] = {\n")
    for y in range(N):
        row = img[y]
        for start in range(0, N, 15):
            out.write("    " + ", ".join(str(v) for v in row[start:start + 15]) + ",\n")
    out.write("};\n\n} // namespace Calculate\n")


def check(img):
    flat = [v for row in img for v in row]
    assert all(0 <= v <= 65535 for v in flat)
    assert sum(flat) == TOTAL, sum(flat)
    assert flat.count(0) == ZEROS
    assert img[58][60] == PEAK and flat.count(PEAK) == 1 and max(flat) == PEAK
    assert all(PEAK - img[y][x] <= 5 for y in (58, 59) for x in (59, 60))
    s = sum(flat)
    cx = sum(img[y][x] * x for y in range(N) for x in range(N)) / s
    cy = sum(img[y][x] * y for y in range(N) for x in range(N)) / s
    assert abs(cx - CX) < 0.001 and abs(cy - CY) < 0.001, (cx, cy)
    for y in range(N):
        for x in range(N):
            if in_band(y, x):
                assert img[y][x] == 0
    sums, counts = {}, {}
    for y in range(N):
        for x in range(N):
            r = ring(y, x)
            sums[r] = sums.get(r, 0) + img[y][x]
            counts[r] = counts.get(r, 0) + 1
    for r, mean in RING_MEANS.items():
        assert abs(sums[r] / counts[r] - mean) < 0.5, (r, sums[r] / counts[r])
    for r in sums:
        if r >= 57:
            assert sums[r] == 0
    for kind, limit in MIRROR_MAX.items():
        worst = max(abs(img[y][x] - img[my][mx]) for y in range(N) for x in range(N)
                    for (my, mx) in [mirrors(y, x)[kind]])
        assert worst == limit, (kind, worst)
    assert [img[59][10 * i] for i in range(12)] == ROW59
    assert [img[10 * i][60] for i in range(12)] == COL60


if __name__ == "__main__":
    main()
