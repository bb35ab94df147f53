/*
 * Appends GIF blocks to one byte array in file order: header, colour table, loop block, the
 * caller's raw blocks, the images and the closing semicolon.
 */
#include "TestGif.h"

namespace {
QByteArray Le16(int v)
{
    const char bytes[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    return QByteArray(bytes, 2);
}
}  // namespace

QByteArray TestGif_Build(int screenWidth, int screenHeight, const std::vector<TestGifImage>& images,
                         const QByteArray& beforeImages)
{
    QByteArray gif("GIF89a");
    // Literals that hold NUL bytes carry their length, or they would be cut at the first one.
    gif += Le16(screenWidth) + Le16(screenHeight) + QByteArray("\xf1\x00\x00", 3);
    gif += QByteArray("\x00\x00\x00\xff\xff\xff\x00\x00\x00\xff\xff\xff", 12);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    gif += beforeImages;
    for (const TestGifImage& image : images) {
        // The control block has to stand directly before the image it applies to.
        gif += QByteArray("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c", 1) + Le16(image.left) + Le16(image.top) + Le16(image.width) + Le16(image.height)
               + QByteArray("\x00", 1);
        gif += QByteArray("\x02\x02\x4c\x01\x00", 5);
    }
    return gif + ';';
}

QByteArray TestGif_TinyFrames(int width, int height, int frames)
{
    std::vector<TestGifImage> images;
    // The position repeats after 100 images: image 250 sits at (50, 50).
    for (int i = 0; i < frames; ++i)
        images.push_back({i % 100, i % 100, 1, 1});
    return TestGif_Build(width, height, images);
}
