#!/usr/bin/python3
"""Writes OUT (default avi-unfinished-1000000-frames-1x1.avi): an uncompressed 8-bit AVI of 1,000,000 frames of
1 x 1 pixel (12 MB) as a capture that stopped leaves it: no frame counts, no index, RIFF and movi sizes 0. Every
frame has to be found in the file, one more than the longest stream the program opens."""
import struct, sys
frames = 1000000
def chunk(fcc, data):
    return fcc + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')
def lst(fcc, data, size=None):
    return b'LIST' + struct.pack('<I', len(data) + 4 if size is None else size) + fcc + data
avih = struct.pack('<IIIIIIIIII16x', 40000, 0, 0, 0, 0, 0, 1, 4, 1, 1)
strh = b'vidsDIB ' + struct.pack('<IHHIIIIIIIIhhhh', 0, 0, 0, 0, 1, 25, 0, 0, 4, 0xffffffff, 0, 0, 0, 1, 1)
strf = struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 8, 0, 4, 0, 0, 256, 0)
strf += b''.join(bytes((k, k, k, 0)) for k in range(256))
hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))
path = sys.argv[1] if len(sys.argv) > 1 else 'avi-unfinished-1000000-frames-1x1.avi'
with open(path, 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 0) + b'AVI ' + hdrl + b'LIST' + struct.pack('<I', 0) + b'movi')
    f.write(chunk(b'00db', b'\x2a\0\0\0') * frames)
print(path)
