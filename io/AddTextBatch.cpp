/*
 * Stamps one batch image: the frame is added and the depth brought to 8 bits first, then the text
 * is painted on a QImage copy, and the box the drawing reports is merged back into the framed
 * image.
 */
#include "io/AddTextBatch.h"

#include <QImage>
#include <QRgba64>

#include "io/ImageFile.h"
#include "io/TextStamp.h"

namespace {
constexpr int kMaxTextCharacters = 2000;
}  // namespace

AddTextChainValues StructAddTextBatch::ChainValues() const
{
    // The batch paints its text on 8 bits.
    return {top, bottom, side, frameLevel, true};
}

bool AddTextBatch_CalculateOneImage(const cv::Mat& image, cv::Mat& result, const StructAddTextBatch& parameters)
{
    if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U)
        || (image.channels() != 1 && image.channels() != 3))
        return false;
    QColor colour = parameters.colour;
    if (image.channels() == 1) {
        // Times 257 spreads 0..255 over the full 16 bits: 255 gives 65535 and 128 gives 32896, so
        // all three components hold the same grey.
        const quint16 grey = quint16(parameters.colour.lightness() * 257);
        colour = QColor(QRgba64::fromRgba64(grey, grey, grey, 65535));
    }
    cv::Mat framed8;
    if (!Calculate::AddTextChain_Apply(image, framed8, parameters.ChainValues()))
        return false;
    QString text;
    FormatTextLines(parameters.text, text, kMaxTextCharacters);
    // Without text the framed image is the result, and this counts as a success.
    if (text.isEmpty()) {
        result = framed8;
        return true;
    }
    QImage canvas;
    if (!MatToQImage(framed8, canvas))
        return false;
    // Painting needs a 32-bit picture (a grey one is indexed).
    canvas = canvas.convertToFormat(QImage::Format_RGB32);
    QFont font = parameters.font;
    cv::Rect box;
    if (!DrawTextOnPixmap(canvas, text, font, parameters.pixelSize, colour, box,
                          QPointF(parameters.positionX, parameters.positionY), parameters.alignment))
        return false;
    return MergeDrawnPixmapIntoMat(framed8, result, box, canvas);
}
