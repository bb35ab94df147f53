#!/usr/bin/python3
"""Writes OUT (default ser-8x8-sparse-1GB.ser): a sparse 1 GB SER of 8 x 8 8-bit frames, FrameCount 0: 16,777,216
frames by its size. It once opened with 1.5 GB resident for its frame records."""
import struct, sys
w = h = 8
frames = 2 ** 30 // (w * h)
header = (b'LUCAM-RECORDER' + struct.pack('<iiiiiii', 0, 0, 0, w, h, 8, 0)
          + (b'?' + b'-' * 39) * 3 + struct.pack('<qq', 0, 0))
assert len(header) == 178
path = sys.argv[1] if len(sys.argv) > 1 else 'ser-8x8-sparse-1GB.ser'
with open(path, 'wb') as f:
    f.write(header)
    f.truncate(len(header) + frames * w * h)
print(path)
