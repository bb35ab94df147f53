/*
 * Burns text into an image by painting on an 8-bit picture, then carrying the changed samples back
 * into a copy of the source at its own depth. DrawTextOnPixmap measures, clips and paints, and
 * reports the rectangle covered. MergeDrawnPixmapIntoMat uses such a rectangle only to tell
 * whether there is anything to merge; the text itself is found by comparing the picture with the
 * source.
 */
#include "io/TextStamp.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Rect.h"
#include "io/ImageFile.h"

int AddText_InitialPixelSize(int width, int height)
{
    // 1920 x 1080 gives 1080 / 60 = 18. A smaller side under 720 is raised to 12.
    return std::clamp(std::min(width, height) / 60, 12, 72);
}

int AddText_AlignmentFlag(bool centred, bool right)
{
    return centred ? Qt::AlignHCenter : right ? Qt::AlignRight : Qt::AlignLeft;
}

int FormatTextLines(const QString& text, QString& output, int maxChars)
{
    if (text.isEmpty())
        return 0;
    // The cut comes before the split, so line breaks count towards maxChars. "ab  \ncd" becomes
    // "ab\ncd\n", length 6: the last line gains a break too.
    const QString cut = text.left(maxChars);
    output.clear();
    const QStringList parts = cut.split(QLatin1Char('\n'));
    if (parts.size() == 1) {
        output = cut;
    } else {
        for (QString part : parts) {
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            output += part + QLatin1Char('\n');
        }
    }
    return output.length();
}

bool DrawTextOnPixmap(QPaintDevice& device, const QString& text, QFont& font, int pixelSize, const QColor& colour,
                      cv::Rect& rect, const QPointF& position, int alignment)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(colour);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    // Measured from the origin, then moved to position. The alignment only shifts lines within the
    // width of the widest one.
    const QRectF bounds = painter.boundingRect(QRectF(), Qt::AlignTop, text);
    const QRectF textRect(position.x() + bounds.x(), position.y() + bounds.y(), bounds.width(), bounds.height());
    const cv::Rect r = Calculate::QRectFToRect(textRect);
    const int left = std::max(r.x, 0);
    const int top = std::max(r.y, 0);
    // Subtracting left removes the hidden part: x = -10 with width 50 leaves 40 on a wide enough
    // device.
    const int width = std::min(device.width(), r.x + r.width) - left;
    const int height = std::min(device.height(), r.y + r.height) - top;
    if (width <= 0 || height <= 0) {
        rect = cv::Rect();
        painter.end();
        return false;
    }
    rect = cv::Rect(left, top, width, height);
    const bool drawn = rect.area() > 3;
    if (drawn)
        painter.drawText(textRect, alignment, text);
    painter.end();
    return drawn;
}

bool MergeDrawnPixmapIntoMat(const cv::Mat& source, cv::Mat& destination, const cv::Rect& rect,
                             const QImage& image)
{
    // Nothing was painted, so this succeeds even with a null image.
    if (rect.width <= 0 || rect.height <= 0 || rect.area() == 1) {
        destination = source.clone();
        return true;
    }
    if (image.isNull())
        return false;
    cv::Mat painted = QImageToMat(image);
    if (painted.empty())
        return false;
    if (source.channels() == 1) {
        cv::Mat grey;
        Calculate::ConvertToGray(painted, grey);
        painted = grey;
    }
    const bool sixteen = source.depth() == CV_16U;
    cv::Mat reference = source;
    // 65535 / 257 = 255, and 255 x 257 gives 65535 back. The change of type makes convertTo
    // allocate a new buffer, so the source is not written.
    if (sixteen)
        source.convertTo(reference, CV_8U, 1.0 / 257.0);
    if (painted.size() != reference.size() || painted.type() != reference.type())
        return false;
    cv::Mat difference, mask;
    cv::absdiff(painted, reference, difference);
    // The mask has the picture's channels, so each sample is chosen alone. A 16-bit 1000 shows as
    // 4: painted 4 or 5 keeps 1000, while 200 becomes 51400.
    cv::threshold(difference, mask, 1, 255, cv::THRESH_BINARY);
    cv::Mat result = source.clone();
    if (sixteen) {
        cv::Mat painted16;
        painted.convertTo(painted16, CV_16U, 257.0);
        painted16.copyTo(result, mask);
    } else {
        painted.copyTo(result, mask);
    }
    destination = result;
    return true;
}
