#include "io/AddTextBatch.h"

#include <QImage>
#include <QRgba64>

#include "calculate/Calculate_Color.h"
#include "io/ImageFile.h"
#include "io/TextStamp.h"

namespace {
constexpr int kMaxTextCharacters = 2000;

cv::Mat EightBits(const cv::Mat& image)
{
    if (image.depth() == CV_8U)
        return image;
    cv::Mat out;
    image.convertTo(out, CV_8U, 1.0 / 257.0);
    return out;
}
}  // namespace

bool AddTextBatch_CalculateOneImage(const cv::Mat& image, cv::Mat& result, const StructAddTextBatch& parameters)
{
    if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U)
        || (image.channels() != 1 && image.channels() != 3))
        return false;
    QColor colour = parameters.colour;
    if (image.channels() == 1) {
        const quint16 grey = quint16(parameters.colour.lightness() * 257);
        colour = QColor(QRgba64::fromRgba64(grey, grey, grey, 65535));
    }
    cv::Mat framed;
    Calculate::AddTextFrame_Border(image, framed, parameters.top, parameters.bottom, parameters.side, parameters.side,
                                   parameters.frameLevel);
    QString text;
    FormatTextLines(parameters.text, text, kMaxTextCharacters);
    const cv::Mat framed8 = EightBits(framed);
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
