#!/usr/bin/python3
"""Writes OUT (default png-25000x25000-no-pixels.png): 607 KB, an 8-bit grey PNG whose header declares
25000 x 25000 and whose IDAT holds only NUL bytes (no deflate stream). The header passes every check (607 KB
could hold the image deflated). Chosen as a kernel with the convolution panel's "Load K", it was decoded
(14 s, 700 MB) before its " Selection Error " box; the deconvolution panels refused it from its header."""
import struct, sys
def be32(v):
    return struct.pack('>I', v)
png = b'\x89PNG\r\n\x1a\n' + be32(13) + b'IHDR' + be32(25000) + be32(25000) + b'\x08\x00\x00\x00\x00' + be32(0)
png += be32(610000) + b'IDAT' + bytes(610000) + be32(0) + be32(0) + b'IEND' + be32(0)
path = sys.argv[1] if len(sys.argv) > 1 else 'png-25000x25000-no-pixels.png'
open(path, 'wb').write(png)
print(path)
