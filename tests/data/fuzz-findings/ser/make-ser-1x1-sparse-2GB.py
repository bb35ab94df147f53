#!/usr/bin/python3
"""Writes OUT (default ser-1x1-sparse-2GB.ser): a SER of 1 x 1 8-bit frames whose FrameCount is 0, so that its
count is what its 2 GB hold: 2,147,483,648 frames (sparse: almost no disk used). The main window once built a
frame record of 88 bytes for each, asked 189 GB and ended with std::bad_alloc."""
import struct, sys
w = h = 1
size = 2 ** 31
header = (b'LUCAM-RECORDER' + struct.pack('<iiiiiii', 0, 0, 0, w, h, 8, 0)
          + (b'?' + b'-' * 39) * 3 + struct.pack('<qq', 0, 0))
assert len(header) == 178
path = sys.argv[1] if len(sys.argv) > 1 else 'ser-1x1-sparse-2GB.ser'
with open(path, 'wb') as f:
    f.write(header)
    f.truncate(len(header) + size)
print(path)
