#pragma once
#include <QByteArray>
#include <opencv2/core.hpp>

#include <map>

// A little-endian TIFF (or BigTIFF) made by hand, in any of the layouts
// other programs write: strips or tiles, interleaved samples or separate
// planes, uncompressed or deflate, with or without an alpha sample.
struct TestTiff {
    // The samples in the file's order (red, green, blue, alpha): 8- or 16-bit
    // unsigned, 16-bit signed or 32-bit float, 1 to 4 channels.
    cv::Mat samples;
    int photometric = -1;   // -1: grey for 1 or 2 channels, RGB for 3 or 4
    bool planar = false;    // PlanarConfiguration 2
    int tileWidth = 0;      // tiles of tileWidth x tileLength; 0: strips
    int tileLength = 0;
    int rowsPerStrip = 0;   // 0: the whole image in one strip
    bool deflate = false;   // compression 8 (Adobe deflate)
    bool big = false;       // BigTIFF
    int extraSample = -1;   // ExtraSamples of the last channel (1 associated, 2 unassociated); -1: none
    int orientation = 0;    // Orientation tag (1 to 8 as the format defines them); 0: no tag
    // Each piece's data cut to this many bytes (before deflate), with the
    // declared tile or strip sizes kept: a header that asks for more than
    // the file holds. -1: whole pieces.
    qint64 pieceBytesKept = -1;
    // Tags stored in another integer type than the usual one, as some
    // writers store them: tag to type (1 BYTE, 6 SBYTE, 8 SSHORT, 9 SLONG, ...).
    std::map<int, int> tagTypes;
};

QByteArray TestTiff_Bytes(const TestTiff& tiff);
