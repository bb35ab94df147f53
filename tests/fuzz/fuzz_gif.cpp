// One GIF file as the player takes it: the canvas read from its blocks, then,
// when that canvas plays, its frames decoded by Qt's reader. No frame may be
// decoded larger than the canvas the player's budget counted.
#include <QImage>
#include <QImageReader>

#include <cstdlib>

#include "FuzzSupport.h"
#include "io/GifCanvas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("movie.gif"));
    const QSize canvas = GifFile_Canvas(path);
    if (!canvas.isValid() || !GifCanvas_Plays(canvas.width(), canvas.height()))
        return 0;
    QImageReader reader(path);
    // Frames up to a few canvases' worth of pixels: Qt sets its canvas at the
    // first frame, later ones only show that it keeps it.
    qint64 pixels = 0;
    for (QImage frame = reader.read(); !frame.isNull() && pixels < (qint64(1) << 24); frame = reader.read()) {
        if (frame.width() > canvas.width() || frame.height() > canvas.height())
            std::abort();
        pixels += qint64(frame.width()) * frame.height();
    }
    return 0;
}
