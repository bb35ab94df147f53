/*
 * Builds tone curves as float look-up tables, applies them to images and draws them. Preset points
 * plus offsets give seven control points, DefineLUT samples the curve through them once per level,
 * and the apply functions scale the entries back to sample values. A table must be made for the
 * depth of the image it is applied to, since its width is checked against 256 or 65536 levels.
 * Inputs are checked before an output is written, except that FrameCurveCreate resets its picture
 * first.
 */
#include "calculate/Calculate_Curves.h"

#include <QString>
#include <opencv2/imgproc.hpp>

#include "calculate/ToneCurveLUT.h"

namespace Calculate {

namespace {

void Log(const LogCallback& log, const char* line)
{
    if (log)
        log(QString::fromLatin1(line));
}

bool HasLevels(const cv::Mat& table, int levels)
{
    // One unbroken row lets callers take ptr(0) once and index it directly by level.
    return table.type() == CV_32FC1 && table.rows == 1 && table.cols == levels && table.isContinuous();
}

// One level through one table: trunc(S x T[v]) (truncation), or round and
// saturate (the one-channel path).
template <typename T>
inline T Truncated(const float* table, int v, float scale)
{
    // The cast to int drops the fraction. With the curve's upper limit of 0.99999, 256 x 0.99999 =
    // 255.997 becomes 255 and 65536 x 0.99999 = 65535.34 becomes 65535, so the result fits T and
    // is a valid index for the next table.
    return static_cast<T>(static_cast<int>(scale * table[v]));
}

// The whole chain of one colour channel as an integer table, so that the
// image is mapped with one look-up per sample.
template <typename T>
std::vector<T> ChannelChain(const std::vector<cv::Mat>& tables, int channel, bool lum, bool own, int levels)
{
    std::vector<T> chain(static_cast<size_t>(levels));
    const float scale = float(levels);
    // A null pointer marks a step that is switched off. Its table is then not even indexed, so the
    // list may be too short to hold it.
    const float* luminance = lum ? tables[0].ptr<float>(0) : nullptr;
    const float* colour = own ? tables[size_t(channel)].ptr<float>(0) : nullptr;
    for (int v = 0; v < levels; ++v) {
        int level = v;
        // Luminance comes first and its truncated result indexes the colour table. For 8 bits, a
        // luminance entry of 0.5 at level 100 gives 128, and the colour table is then read at 128,
        // not at 100.
        if (luminance)
            level = Truncated<T>(luminance, level, scale);
        if (colour)
            level = Truncated<T>(colour, level, scale);
        chain[size_t(v)] = T(level);
    }
    return chain;
}

template <typename T>
void MapColour(const cv::Mat& src, cv::Mat& dst, const std::vector<cv::Mat>& tables, const bool flags[4])
{
    const int levels = sizeof(T) == 1 ? 256 : 65536;
    // Table and flag numbers 1, 2 and 3 follow the blue, green, red order of the samples in a
    // pixel.
    const std::vector<T> chains[3] = {ChannelChain<T>(tables, 1, flags[0], flags[1], levels),
                                      ChannelChain<T>(tables, 2, flags[0], flags[2], levels),
                                      ChannelChain<T>(tables, 3, flags[0], flags[3], levels)};
    const T* b = chains[0].data();
    const T* g = chains[1].data();
    const T* r = chains[2].data();
    for (int y = 0; y < src.rows; ++y) {
        const T* in = src.ptr<T>(y);
        T* out = dst.ptr<T>(y);
        for (int x = 0; x < 3 * src.cols; x += 3) {
            out[x] = b[in[x]];
            out[x + 1] = g[in[x + 1]];
            out[x + 2] = r[in[x + 2]];
        }
    }
}

} // namespace

bool CurvesState::IsLinear(int channel) const
{
    // The range test must come first, because channel indexes presets.
    if (channel < 0 || channel > 3 || presets[channel] != kCurveLinearPreset)
        return false;
    // Offsets are compared exactly: even a tiny one makes the curve count as not linear.
    for (int k = 0; k < kCurvePoints; ++k)
        if (Offset(channel, k) != 0.0)
            return false;
    return true;
}

bool CurvesState::AreAllLinear() const
{
    return IsLinear(0) && IsLinear(1) && IsLinear(2) && IsLinear(3);
}

std::vector<double> CurvesState::Points(int channel) const
{
    std::vector<double> points;
    ControlPoints_FromPreset(presets[channel], points);
    double own[kCurvePoints];
    // Offsets of one channel lie four apart in the state, so they are gathered into a plain array
    // for ControlPoints_AddOffsets.
    for (int k = 0; k < kCurvePoints; ++k)
        own[k] = Offset(channel, k);
    ControlPoints_AddOffsets(points, own);
    return points;
}

std::vector<double> Curves_PresetPoints(int preset)
{
    switch (preset) {
    // 18 keeps the lower half Linear and the upper half at the top.
    case 18: return {0, 1.0 / 6, 1.0 / 3, 0.5, 1, 1, 1};
    // The other presets are the tone curves of the star-detection panel.
    default: return ToneCurveLUT::PresetKnots(preset);
    }
}

void ControlPoints_FromPreset(int preset, std::vector<double>& points)
{
    points = Curves_PresetPoints(preset);
}

void ControlPoints_AddOffsets(std::vector<double>& points, const double offsets[kCurvePoints])
{
    // Guarantees seven entries for the loop below: a shorter list is padded with zeros, a longer
    // one is cut.
    points.resize(kCurvePoints);
    // An offset of 30 raises its point by 0.5. The sum is not clamped here, so a point may leave 0
    // .. 1.
    for (int k = 0; k < kCurvePoints; ++k)
        points[size_t(k)] += offsets[k] / 60.0;
}

double Curve_Interpolate(double x, const std::vector<double>& points, const LogCallback& log)
{
    if (points.size() != size_t(kCurvePoints)) {
        Log(log, "ERROR : Bad number of control points !");
        return 0.0;
    }
    return ToneCurveLUT::Curve_Value(points, x);
}

int Curves_DepthCode(const cv::Mat& image, const LogCallback& log)
{
    if (image.empty()) {
        Log(log, "ERROR : in Depth_OriginalMat() ");
        return -1;
    }
    return image.depth();
}

bool DefineLUT(cv::Mat& table, const std::vector<double>& points, int depthCode, const LogCallback& log)
{
    if (points.size() != size_t(kCurvePoints)) {
        Log(log, "ERROR 1 : in DefineLUT() ");
        return false;
    }
    if (depthCode != CV_8U && depthCode != CV_16U) {
        Log(log, "ERROR 2 : in DefineLUT() ");
        return false;
    }
    const int levels = depthCode == CV_8U ? 256 : 65536;
    // The samples go into a new matrix, so other headers that share the old table's data keep
    // their values.
    cv::Mat fresh(1, levels, CV_32FC1);
    float* entry = fresh.ptr<float>(0);
    // i / N is exact: N is a power of two.
    for (int i = 0; i < levels; ++i)
        entry[i] = static_cast<float>(ToneCurveLUT::Curve_Value(points, double(i) / double(levels)));
    table = fresh;
    return true;
}

bool ApplyLUTs_Color(const cv::Mat& src, cv::Mat& dst, const std::vector<cv::Mat>& tables, bool lum, bool blue,
                     bool green, bool red, const LogCallback& log)
{
    if (src.type() != CV_8UC3 && src.type() != CV_16UC3) {
        Log(log, "ERROR 12 : type of image");
        return false;
    }
    const bool flags[4] = {lum, blue, green, red};
    const int levels = src.depth() == CV_8U ? 256 : 65536;
    bool tablesFit = true;
    // Only tables whose flag is set are checked; the others may be absent or of another width.
    for (int c = 0; c < 4; ++c)
        if (flags[c] && (size_t(c) >= tables.size() || !HasLevels(tables[size_t(c)], levels)))
            tablesFit = false;
    // The destination is never allocated here. A matching size and type is required so that a view
    // keeps writing into its parent image.
    if (dst.type() != src.type() || dst.size() != src.size() || !tablesFit) {
        Log(log, "ERROR 13 : type or size of images ");
        return false;
    }
    if (!lum && !blue && !green && !red) {
        src.copyTo(dst);
        return true;
    }
    if (src.depth() == CV_8U)
        MapColour<uchar>(src, dst, tables, flags);
    else
        MapColour<ushort>(src, dst, tables, flags);
    return true;
}

bool ApplyOneLUT(const cv::Mat& src, const cv::Mat& table, cv::Mat& dst, const LogCallback& log)
{
    const bool eight = src.type() == CV_8UC1 && HasLevels(table, 256);
    const bool sixteen = src.type() == CV_16UC1 && HasLevels(table, 65536);
    if (!eight && !sixteen) {
        Log(log, "ERROR : in ApplyOneLUT");
        return false;
    }
    if (eight) {
        cv::Mat values;
        // The look-up yields float values, which the conversion scales, rounds and saturates: 0.5
        // gives 128, while 0.99999 gives 255.997, rounds to 256 and is held at 255.
        cv::LUT(src, table, values);
        // convertTo keeps dst's storage when its size and type fit.
        values.convertTo(dst, CV_8U, 256.0);
        return true;
    }
    // Rounded and saturated like convertTo, once per level.
    const float* entry = table.ptr<float>(0);
    // Working out each level once leaves a single integer look-up per pixel.
    std::vector<ushort> chain(65536);
    for (int v = 0; v < 65536; ++v)
        chain[size_t(v)] = cv::saturate_cast<ushort>(65536.0f * entry[v]);
    if (dst.size() != src.size() || dst.type() != src.type())
        dst.create(src.size(), src.type());
    for (int y = 0; y < src.rows; ++y) {
        const ushort* in = src.ptr<ushort>(y);
        ushort* out = dst.ptr<ushort>(y);
        for (int x = 0; x < src.cols; ++x)
            out[x] = chain[in[x]];
    }
    return true;
}

bool FrameCurveCreate(const cv::Mat& table, int channel, cv::Mat& picture, const LogCallback& log)
{
    picture = cv::Mat(256, 256, CV_8UC3, cv::Scalar(10, 10, 10));
    // The step picks 256 evenly spaced entries from either width: with 65536 entries, column 255
    // reads entry 65280.
    int step = 0;
    if (HasLevels(table, 256))
        step = 1;
    else if (HasLevels(table, 65536))
        step = 256;
    if (step == 0) {
        Log(log, "Error :  in FrameCurveCreate() ");
        return false;
    }
    const cv::Scalar guide(75, 75, 75);
    cv::line(picture, {0, 255}, {255, 0}, guide, 1, cv::LINE_8);
    cv::line(picture, {0, 127}, {255, 127}, guide, 1, cv::LINE_8);
    cv::line(picture, {127, 0}, {127, 255}, guide, 1, cv::LINE_8);

    static const cv::Scalar colours[4] = {{255, 255, 255}, {255, 130, 0}, {0, 255, 0}, {0, 0, 255}};
    // A channel outside 0 .. 3 is drawn in white, like luminance.
    const cv::Scalar colour = colours[channel >= 0 && channel < 4 ? channel : 0];
    const float* entry = table.ptr<float>(0);
    cv::Point previous(0, 256);
    for (int i = 0; i < 256; ++i) {
        // Rows count downwards, so the value is subtracted: 0.5 lands on row 128. A value of 0
        // gives row 256, just below the picture, where cv::line clips it.
        const cv::Point point(i, 256 - static_cast<int>(256.0f * entry[i * step]));
        cv::line(picture, previous, point, colour, 1, cv::LINE_8);
        previous = point;
    }

    const cv::Scalar band(100, 100, 100);
    // The bottom band is added before the other sides so that the ticks can still use the curve's
    // own x coordinates. Adding the left band first would shift them by 12 pixels.
    cv::copyMakeBorder(picture, picture, 0, 12, 0, 0, cv::BORDER_CONSTANT, band);
    for (int x : {0, 32, 64, 96, 127, 160, 192, 224, 255})
        cv::line(picture, {x, 256}, {x, 268}, cv::Scalar(0, 255, 255), 1, cv::LINE_8);
    // The remaining bands complete the size: 256 + 12 + 12 = 280 in both directions.
    cv::copyMakeBorder(picture, picture, 12, 0, 12, 12, cv::BORDER_CONSTANT, band);
    return true;
}

} // namespace Calculate
