#!/usr/bin/python3
# Writes a 3 GB sparse file (no disk space used): NUL bytes and no line end
# (1.2 GB is enough: the program aborted after 6 s at 2.2 GB of memory).
# Named as any parameter file (".qw1", ".qs1", ".qc1", ...) or a contour file
# (".qc9"), its reader's QTextStream::readLine (io/ParametersFile.cpp:31,
# io/ContoursFile.cpp:85) builds one line of 3 G characters; Qt throws
# std::bad_alloc past its 2^30-character limit, nothing catches it, and the
# program ends (std::terminate) at "Load P", "Load C", or at the opening of a
# window whose LastParams file it is.
#   manual-sparse-parameter-file.py OUT [GIGABYTES]
import sys
gb = float(sys.argv[2]) if len(sys.argv) > 2 else 3
with open(sys.argv[1], 'wb') as f:
    f.truncate(int(gb * 1024 ** 3))
