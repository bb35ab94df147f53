/*
 * Decides whether an image is small enough to be computed in one go and, where it is not, lays out
 * overlapping pieces to compute separately. The whole-image rule takes its factor as an argument;
 * RoiFactor_Get supplies the stored one. Both splitters pass their pieces through GrowPiece: a
 * computation can run on the grown rectangle, and the inner one tells which part of its result
 * belongs to the piece. Nothing is kept between calls except the stored setting.
 */
#include "calculate/Calculate_Roi.h"

#include "settings/Settings.h"
#include "calculate/Calculate_Rect.h"

#include <cstdint>

namespace Calculate {

namespace {

const char* const kRoiFactorKey = "RoiFactorX100";
const int kRoiFactorDefault = 100;

// Grown piece cut to whole, and the piece's place inside it.
void GrowPiece(const cv::Rect& piece, const cv::Rect& whole, int margin, cv::Rect& grown, cv::Rect& inner)
{
    // Growth stops at the border of whole, so inner starts at 0 on an outer side and at margin
    // elsewhere. Piece (250, 0, 250, 1000) with margin 20 in a 1003 x 1000 image grows to (230, 0,
    // 290, 1000), with inner (20, 0, 250, 1000).
    grown = Rect_Intersection(Rect_Inflate(piece, margin, margin), whole);
    inner = cv::Rect(piece.x - grown.x, piece.y - grown.y, piece.width, piece.height);
}

// Bytes per pixel by type code (depth + 8 * (channels - 1)), 0 to 29.
int ElementSize_ForType(int type)
{
    // The top code 29 is 5 + 8 * 3, 32F with four channels, which gives 16 bytes.
    if (type < 0 || type > 29)
        return 0;
    const int depth = CV_MAT_DEPTH(type);
    const int channels = CV_MAT_CN(type);
    switch (depth) {
    case CV_8U:
        return channels;
    case CV_16U:
        return 2 * channels;
    case CV_32F:
        return 4 * channels;
    default:
        return 0;
    }
}

} // namespace

bool RoiFactor_IsWholeImageAllowed(const cv::Mat& image, double factor)
{
    if (image.empty() || image.data == nullptr || int64_t(image.rows) * image.cols == 0)
        return true;
    // At factor 1 an 8-bit colour image of 2000 x 1500 weighs exactly 6,000,000 and is refused,
    // because the comparison is strict; the same size in grey passes. The factor is squared, so
    // doubling it allows four times the pixels.
    double weight = 1;
    if (image.channels() == 3)
        weight *= 2;
    if (image.depth() == CV_16U)
        weight *= 2;
    return factor * factor * 6000000.0 > double(image.rows) * double(image.cols) * weight;
}

int RoiFactorX100_Read()
{
    Settings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    if (!settings.TestAccess())
        return kRoiFactorDefault;
    QVariant value;
    // The stored number is returned without a range check, and toInt gives 0 for text that is no
    // number.
    if (settings.GetValue(QString::fromLatin1(kRoiFactorKey), value))
        return value.toInt();
    settings.SetValue(QString::fromLatin1(kRoiFactorKey), kRoiFactorDefault);
    return kRoiFactorDefault;
}

double RoiFactor_Get()
{
    return RoiFactorX100_Read() / 100.0;
}

bool Size_Exceeds(int width, int height, double pixelLimit)
{
    // Widened before multiplying: 50000 x 50000 is 2.5e9, too large for a 32-bit int.
    return double(int64_t(width) * int64_t(height)) > pixelLimit;
}

bool MatBytes_Exceed(const cv::Mat& image, double byteLimit)
{
    const double bytes = double(image.rows) * double(image.cols) * ElementSize_ForType(image.type());
    return bytes > byteLimit;
}

bool Memory_StackExceeds(const cv::Mat& image, int frameCount, double& megabytesOut, double megabyteLimit)
{
    if (image.empty())
        return false;
    const double bytesPerSample = image.depth() == CV_16U ? 2.0 : 1.0;
    const double bytes = double(image.rows) * double(image.cols) * image.channels() * bytesPerSample * frameCount;
    // Set before the comparison, so the caller gets the size whichever way the answer goes: 100
    // grey 16-bit frames of 2000 x 1500 make 600.
    megabytesOut = bytes / 1000.0 / 1000.0;
    return megabytesOut > megabyteLimit;
}

int RectanglesDividedBy4(const cv::Rect& whole, std::vector<cv::Rect>& grown, std::vector<cv::Rect>& inner,
                         double pixelLimit, int margin)
{
    // Cleared before any check, so every result but TileSplit_Strips leaves both lists empty.
    grown.clear();
    inner.clear();
    const int64_t area = Rect_Area(whole);
    if (area <= 0 || margin < 0)
        return TileSplit_Failed;
    if (whole.height < 500 || whole.width < 500)
        return TileSplit_None;
    if (pixelLimit > double(area))
        return TileSplit_None;
    const int q = whole.width / 4;
    // The strips are laid out from (0, 0), so whole has to start there too. The last one takes the
    // remainder: width 1003 gives three strips of 250 and one of 253.
    const cv::Rect strips[4] = {cv::Rect(0, 0, q, whole.height), cv::Rect(q, 0, q, whole.height),
                                cv::Rect(2 * q, 0, q, whole.height),
                                cv::Rect(3 * q, 0, whole.width - 3 * q, whole.height)};
    std::vector<cv::Rect> g(4);
    std::vector<cv::Rect> in(4);
    int64_t covered = 0;
    for (int i = 0; i < 4; ++i) {
        GrowPiece(strips[i], whole, margin, g[i], in[i]);
        covered += Rect_Area(in[i]);
    }
    // The inner rectangles must add up to the whole area before the lists are handed over.
    if (covered != area)
        return TileSplit_Failed;
    grown.swap(g);
    inner.swap(in);
    return TileSplit_Strips;
}

int RectanglesDividedBy8(const cv::Rect& whole, std::vector<cv::Rect>& topGrown, std::vector<cv::Rect>& topInner,
                         std::vector<cv::Rect>& bottomGrown, std::vector<cv::Rect>& bottomInner, double pixelLimit,
                         int margin)
{
    topGrown.clear();
    topInner.clear();
    bottomGrown.clear();
    bottomInner.clear();
    const int64_t area = Rect_Area(whole);
    if (area <= 0 || margin < 0)
        return TileSplit_Failed;
    if (whole.width < 800 || whole.height < 800)
        return TileSplit_None;
    if (pixelLimit > double(whole.width) * double(whole.height))
        return TileSplit_None;
    // Odd sizes put the remainder in the last column and the lower row: 1001 x 801 gives columns
    // of 250, 250, 250 and 251 and rows of 400 and 401.
    const int q = whole.width / 4;
    const int r = whole.height / 2;
    const int lastW = whole.width - 3 * q;
    const int lowH = whole.height - r;
    const cv::Rect tiles[8] = {cv::Rect(0, 0, q, r),          cv::Rect(q, 0, q, r),
                               cv::Rect(2 * q, 0, q, r),      cv::Rect(3 * q, 0, lastW, r),
                               cv::Rect(0, r, q, lowH),       cv::Rect(q, r, q, lowH),
                               cv::Rect(2 * q, r, q, lowH),   cv::Rect(3 * q, r, lastW, lowH)};
    std::vector<cv::Rect> tg(4), ti(4), bg(4), bi(4);
    int64_t covered = 0;
    // Tile i + 4 lies directly below tile i, so the same index in the top and bottom lists means
    // the same column.
    for (int i = 0; i < 4; ++i) {
        GrowPiece(tiles[i], whole, margin, tg[i], ti[i]);
        GrowPiece(tiles[i + 4], whole, margin, bg[i], bi[i]);
        covered += Rect_Area(tiles[i]) + Rect_Area(tiles[i + 4]);
    }
    if (covered != area)
        return TileSplit_Failed;
    topGrown.swap(tg);
    topInner.swap(ti);
    bottomGrown.swap(bg);
    bottomInner.swap(bi);
    return TileSplit_Tiles;
}

} // namespace Calculate
