/*
 * Prepares and applies the filters of several panels, reporting refused input by returning false.
 * Thresholding and star detection work in two steps: a work image function fixes the depth and
 * scale, and the second function accepts only that form, so the two must change together. Contour
 * extraction likewise fills an ArtifactContours that ArtifactReduce_DrawContours then paints. No
 * state is kept between calls.
 */
#include "calculate/Calculate_Filters.h"

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Fourier.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/ToneCurveLUT.h"

namespace Calculate {

bool GaussianFilter_Apply(const cv::Mat& source, cv::Mat& out, double sigma)
{
    // Written as a negation so that NaN is refused too. With an empty kernel size OpenCV needs a
    // positive sigma to work one out.
    if (source.empty() || !(sigma > 0.0))
        return false;
    cv::GaussianBlur(source, out, cv::Size(0, 0), sigma, sigma);
    return true;
}

bool MedianFilter_Strength(const cv::Mat& source, cv::Mat& out, int strength)
{
    if (source.empty())
        return false;
    cv::Mat m3, m5;
    switch (strength) {
    case 2:
        cv::medianBlur(source, m3, 3);
        // The weights add up to 1, so flat areas keep their brightness: a median of 100 over a
        // source value of 200 gives 130.
        cv::addWeighted(m3, 0.7, source, 0.3, 0.0, out);
        return true;
    case 3:
        cv::medianBlur(source, out, 3);
        return true;
    case 4:
        cv::medianBlur(source, m3, 3);
        cv::medianBlur(source, m5, 5);
        cv::addWeighted(m5, 0.5, m3, 0.5, 0.0, out);
        return true;
    case 5:
        cv::medianBlur(source, out, 5);
        return true;
    case 6:
        cv::medianBlur(source, m3, 3);
        cv::medianBlur(m3, out, 5);
        return true;
    default:
        out = source.clone();
        return true;
    }
}

bool Threshold_WorkImage(const cv::Mat& image, cv::Mat& out)
{
    if (image.empty())
        return false;
    cv::Mat grey;
    ConvertToGray(image, grey);
    if (grey.empty())
        return false;
    if (grey.depth() == CV_16U)
        grey.convertTo(out, CV_32F, 1.0 / 65535.0);
    else
        out = grey;
    return true;
}

bool Threshold_Apply(const cv::Mat& work, cv::Mat& out, int type, double value)
{
    // Types 0 to 4 are OpenCV's plain modes. Higher values would bring in flags such as Otsu,
    // which ignores the given value.
    if (work.empty() || work.channels() != 1 || type < 0 || type > 4)
        return false;
    if (work.depth() == CV_8U) {
        cv::threshold(work, out, value, 255.0, type);
        return true;
    }
    if (work.depth() != CV_32F)
        return false;
    cv::Mat unit;
    // The value arrives on the 16-bit scale while the work image is 0..1, so both it and the
    // result are converted by 65535.
    cv::threshold(work, unit, value / 65535.0, 1.0, type);
    unit.convertTo(out, CV_16U, 65535.0);
    return true;
}

bool StarDetect_WorkImage(const cv::Mat& image, cv::Mat& grey)
{
    if (image.empty())
        return false;
    cv::Mat g;
    ConvertToGray(image, g);
    if (g.empty())
        return false;
    // White survives the division by 256: 65535 / 256 is 255.996, which rounds to 256 and
    // saturates at 255.
    if (g.depth() == CV_16U)
        g.convertTo(g, CV_8U, 1.0 / 256.0);
    cv::normalize(g, grey, 0, 255, cv::NORM_MINMAX);
    return true;
}

namespace {

bool ToneCurve17(const cv::Mat& in, cv::Mat& out)
{
    ToneCurveLUT curve(1, CV_8U);
    return curve.Apply_Preset(in, &out, 17);
}

}  // namespace

bool StarDetect_Mask(const cv::Mat& grey, int method, int offset, double sigma, cv::Mat& mask)
{
    if (grey.empty() || grey.type() != CV_8UC1 || method < 1 || method > 3)
        return false;
    if (method == 1) {
        // The threshold comes from the grey image before the tone curve, though it is compared
        // with the curved and blurred one. The mean is truncated: 41.8 with offset 10 gives 51.
        const int threshold = static_cast<int>(cv::mean(grey)[0]) + offset;
        cv::Mat curved, blurred;
        if (!ToneCurve17(grey, curved) || !GaussianFilter_Apply(curved, blurred, sigma))
            return false;
        cv::compare(blurred, cv::Scalar::all(threshold), mask, cv::CMP_GE);
        return true;
    }
    // M2 and M3 add the offset before thresholding: a positive one darkens.
    const int median = static_cast<int>(Median_ByHistogram(grey));
    cv::Mat shifted;
    // The sum saturates: with median 60 and offset 10, grey 200 becomes 250 and 230 becomes 255.
    cv::add(grey, cv::Scalar::all(median - offset), shifted);
    if (method == 3) {
        cv::threshold(shifted, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        return true;
    }
    cv::Mat curved, sharp;
    if (!ToneCurve17(shifted, curved) || !Sharpen_Unsharp(curved, sharp, 20.0, 3.0))
        return false;
    cv::Mat above, c;
    // For grey 200, a sharpened 255 gives above 255, then c 0, then 255. A sharpened 240 gives
    // 255, 255, 0, and 150 gives 0, 0, 0. A pixel already at 255 in grey is never marked, as
    // nothing can exceed it.
    cv::compare(sharp, grey, above, cv::CMP_GT);
    // 255 exactly where the sharpened image saturated above the grey image.
    cv::compare(sharp, above, c, cv::CMP_LT);
    cv::compare(c, above, c, cv::CMP_LT);
    cv::Mat smooth;
    cv::GaussianBlur(c, smooth, cv::Size(0, 0), 0.8, 0.8);
    cv::compare(smooth, cv::Scalar::all(30), mask, cv::CMP_GT);
    return true;
}

bool FourierFilter_View(const cv::Mat& magnitude, int mode, cv::Mat& out)
{
    if (magnitude.empty() || magnitude.type() != CV_32FC1)
        return false;
    cv::Mat view;
    if (mode == 1 || mode == 2) {
        // Strong magnitudes clip at full white: 0.02 gives 1.55 in mode 1, which saturates, but
        // 0.55 in mode 2. The added 0.05 keeps a zero magnitude slightly above black.
        magnitude.convertTo(view, CV_32F, mode == 1 ? 75.0 : 25.0, 0.05);
    } else {
        cv::pow(magnitude, 0.3, view);
        view *= 2.5;
    }
    view.convertTo(out, CV_16U, 65534.0);
    return true;
}

bool FourierFilter_Apply(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas)
{
    if (image.channels() != 3)
        return FourierFilter_Main(image, out, areas, true);
    if (image.cols < 2 || image.rows < 2)
        return false;
    // The markers go into a copy so that the caller's image keeps its corner pixels.
    cv::Mat marked = image.clone();
    const double top = image.depth() == CV_16U ? 65535.0 : 255.0;
    if (image.depth() == CV_16U) {
        marked.at<cv::Vec3w>(0, 0) = cv::Vec3w(0, 0, 0);
        marked.at<cv::Vec3w>(1, 1) = cv::Vec3w::all(ushort(top));
    } else {
        marked.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 0, 0);
        marked.at<cv::Vec3b>(1, 1) = cv::Vec3b::all(uchar(top));
    }
    cv::Mat result;
    // The type check guards the Vec3w access below, which is valid only for 16-bit samples in
    // three channels.
    if (!FourierFilter_Main(marked, result, areas, true) || result.type() != CV_16UC3)
        return false;
    // Indices are row, column. Neither neighbour is itself a marker, so no marker value is copied
    // back.
    result.at<cv::Vec3w>(0, 0) = result.at<cv::Vec3w>(1, 0);
    result.at<cv::Vec3w>(1, 1) = result.at<cv::Vec3w>(0, 1);
    out = result;
    return true;
}

bool ArtifactReduce_Contours(const cv::Mat& image, int lowThreshold, double sigma, double epsilon,
                             ArtifactContours& out)
{
    if (image.empty() || !(sigma > 0.0))
        return false;
    cv::Mat grey;
    ConvertToGray(image, grey);
    if (grey.empty())
        return false;
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), sigma, sigma);
    cv::threshold(grey, grey, lowThreshold, 255, cv::THRESH_BINARY);
    // The contour search takes 8 bits; the thresholded image is 0 or 255 in
    // any depth, so nothing is lost.
    if (grey.depth() != CV_8U)
        grey.convertTo(grey, CV_8U);
    out.grey = grey;
    out.found.clear();
    out.hierarchy.clear();
    out.simplified.clear();
    // out.grey shares its samples with grey, so the clone keeps the stored image out of the
    // contour search.
    cv::findContours(grey.clone(), out.found, out.hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);
    // Entry i must stay the simplified form of found[i], because the drawing step pairs this list
    // with the hierarchy of the found contours.
    out.simplified.resize(out.found.size());
    for (size_t i = 0; i < out.found.size(); ++i)
        cv::approxPolyDP(out.found[i], out.simplified[i], epsilon, true);
    return true;
}

void ArtifactReduce_DrawContours(const cv::Mat& image, const ArtifactContours& contours, cv::Mat& drawing)
{
    drawing = image.clone();
    // The fixed seed gives the same contours the same colours on every call.
    cv::RNG rng(12345);
    for (size_t i = 0; i < contours.simplified.size(); ++i) {
        // The three draws are separate statements because C++ does not fix the order in which
        // function arguments are evaluated; inside one call the colour components could change
        // places.
        const int first = rng.uniform(0, 255);
        const int second = rng.uniform(0, 255);
        const int third = rng.uniform(0, 255);
        cv::drawContours(drawing, contours.simplified, int(i), cv::Scalar(first, second, third), 1, cv::LINE_AA,
                         contours.hierarchy, 1);
    }
}

} // namespace Calculate
