#include "io/GifCanvas.h"

#include <QFile>

#include <algorithm>

#include "io/FileNames.h"

namespace {
constexpr qint64 kBytesPerPixel = 4;
// Held while playing: the frame being decoded and the one shown.
constexpr qint64 kFramesHeldWhilePlaying = 2;

int Word(const QByteArray& bytes, int at)
{
    return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8;
}

// Skips data sub-blocks up to their terminator; false at the file's end.
bool SkipSubBlocks(QFile& file)
{
    char length = 0;
    while (file.getChar(&length)) {
        if (length == 0)
            return true;
        if (file.skip(uchar(length)) != uchar(length))
            return false;
    }
    return false;
}
}  // namespace

bool GifCanvas_Plays(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= GifCanvas_MaxPixels() / height;
}

qint64 GifCanvas_MaxPixels()
{
    return kGifDecodeBudgetBytes / (kBytesPerPixel * kFramesHeldWhilePlaying);
}

bool GifCanvas_Caches(qint64 width, qint64 height, qint64 frameCount)
{
    if (width < 1 || height < 1 || frameCount < 1)
        return false;
    const qint64 frameBytes = width * height * kBytesPerPixel;
    return frameBytes <= kGifDecodeBudgetBytes / frameCount;
}

QSize GifFile_Canvas(const QString& path)
{
    if (!IsRegularFile(path))
        return QSize();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    // Signature (6 bytes) and logical screen descriptor (7).
    const QByteArray head = file.read(13);
    if (head.size() < 13)
        return QSize();
    QSize canvas(Word(head, 6), Word(head, 8));
    const int packed = uchar(head[10]);
    const qint64 globalTable = (packed & 0x80) != 0 ? 3 << ((packed & 7) + 1) : 0;
    if (globalTable > 0 && file.skip(globalTable) != globalTable)
        return canvas;
    char introducer = 0;
    while (file.getChar(&introducer)) {
        if (introducer == 0x2c) {
            const QByteArray image = file.read(9);
            if (image.size() < 9)
                return canvas;
            // Qt sizes its canvas at the first image and keeps it.
            canvas.setWidth(std::max(canvas.width(), Word(image, 0) + Word(image, 4)));
            canvas.setHeight(std::max(canvas.height(), Word(image, 2) + Word(image, 6)));
            return canvas;
        }
        if (introducer != 0x21)
            return canvas;  // the trailer, or a block Qt stops at
        char label = 0;
        if (!file.getChar(&label))
            return canvas;
        // Qt reads the first block of a graphic control or application
        // extension by its length, a length of 0 included, and only then
        // looks for the terminator; skipping otherwise would find other images.
        if (uchar(label) == 0xf9 || uchar(label) == 0xff) {
            char length = 0;
            if (!file.getChar(&length) || file.skip(uchar(length)) != uchar(length))
                return canvas;
        }
        if (!SkipSubBlocks(file))
            return canvas;
    }
    return canvas;
}
