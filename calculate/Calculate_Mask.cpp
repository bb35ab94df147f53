/*
 * Builds 8-bit masks from contours or a rotated rectangle and uses such masks as per-pixel weights
 * to darken, blur, brighten or tint an image. The blends share one size check and one conversion
 * of the mask to float weights, work in float, and round and saturate when converting back to the
 * image's type.
 */
#include "calculate/Calculate_Mask.h"
#include "calculate/Calculate_Rect.h"

#include <opencv2/imgproc.hpp>

namespace Calculate {

// On failure only codeOut is written. The box checks come after the invert branch, so an inverted
// mask is also returned for contours that are tiny or reach past the image.
bool Contours_CreateMask(const cv::Mat& image, const ContoursF& contours, cv::Mat& maskOut, cv::Rect& rectOut,
                         int softness, bool invert, int& codeOut)
{
    if (image.empty() || contours.isEmpty()) {
        codeOut = CONTOUR_MASK_EMPTY_INPUT;
        return false;
    }
    if (image.cols < 10 || image.rows < 10) {
        codeOut = CONTOUR_MASK_IMAGE_TOO_SMALL;
        return false;
    }
    for (const ContourF& c : contours) {
        if (c.size() < 3) {
            codeOut = CONTOUR_MASK_CONTOUR_TOO_SHORT;
            return false;
        }
    }
    const ContoursI points = Contours_ToIntPoints(contours);
    cv::Mat mask = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
    // All contours go into one call, so a contour lying inside another cuts a hole in it.
    cv::fillPoly(mask, points, cv::Scalar(255), cv::LINE_8);
    if (softness >= 1) {
        // Softness 1 gives a sigma of 0.6 and softness 4 one of 2.1; the empty kernel size lets
        // OpenCV derive it from sigma.
        const double sigma = 0.5 * softness + 0.1;
        cv::GaussianBlur(mask, mask, cv::Size(), sigma, sigma, cv::BORDER_REFLECT_101);
    }
    if (invert) {
        cv::subtract(cv::Scalar(255), mask, maskOut);
        rectOut = cv::Rect(0, 0, image.cols, image.rows);
        codeOut = CONTOUR_MASK_OK;
        return true;
    }
    const cv::Rect box = Contours_BoundingRect(points);
    if (box.height < 2 || box.width < 2) {
        codeOut = CONTOUR_MASK_BOX_TOO_SMALL;
        return false;
    }
    const cv::Rect imageRect(0, 0, image.cols, image.rows);
    if (!IsRectInRect(box, imageRect)) {
        codeOut = CONTOUR_MASK_BOX_OUTSIDE;
        return false;
    }
    // Grown by softness + 1 so that the whole blurred edge stays inside.
    const cv::Rect grown = Rect_Intersection(Rect_Inflate(box, softness + 1, softness + 1), imageRect);
    if (grown.width < 2 || grown.height < 2) {
        codeOut = CONTOUR_MASK_GROWN_BOX_TOO_SMALL;
        return false;
    }
    rectOut = grown;
    // The view keeps the full mask's buffer alive and has its row step, so its rows are not
    // contiguous unless it spans the full width.
    maskOut = mask(grown);
    codeOut = CONTOUR_MASK_OK;
    return true;
}

namespace {

// Sizes must match exactly: a mask cut to rectOut goes with the image cut to the same rectangle.
bool MaskFits(const cv::Mat& image, const cv::Mat& mask)
{
    return mask.type() == CV_8UC1 && mask.rows == image.rows && mask.cols == image.cols;
}

// The mask as a float weight in 0..1, repeated for every channel of the image.
cv::Mat Weight(const cv::Mat& mask, int channels)
{
    cv::Mat m;
    mask.convertTo(m, CV_32F, 1.0 / 255.0);
    if (channels == 1)
        return m;
    // OpenCV multiplies element by element, so a colour image needs the weight in each channel.
    std::vector<cv::Mat> planes(channels, m);
    cv::Mat merged;
    cv::merge(planes, merged);
    return merged;
}

} // namespace

bool ApplyMaskToImage(const cv::Mat& image, const cv::Mat& mask, cv::Mat& out)
{
    if (image.empty() || !MaskFits(image, mask)) {
        // Unlike the blends below, a refusal here clears out.
        out = cv::Mat();
        return false;
    }
    cv::Mat f;
    image.convertTo(f, CV_32F);
    cv::multiply(f, Weight(mask, image.channels()), f);
    f.convertTo(out, image.type());
    return true;
}

bool ApplyProgressiveMaskWithBlurAndGain(const cv::Mat& image, cv::Mat& out, const cv::Mat& mask, int blurTenths,
                                         double gain)
{
    if (image.empty() || !MaskFits(image, mask))
        return false;
    cv::Mat blurred;
    const double sigma = blurTenths / 10.0;
    if (sigma > 0)
        cv::GaussianBlur(image, blurred, cv::Size(), sigma, sigma, cv::BORDER_REFLECT);
    else
        blurred = image;
    if (gain != 1.0) {
        // Into a fresh buffer: without a blur, blurred still shares the caller's pixels.
        cv::Mat scaled;
        // The gain saturates in the image's own type before blending: an 8-bit 200 at gain 1.5
        // enters the blend as 255, not 300.
        blurred.convertTo(scaled, image.type(), gain);
        blurred = scaled;
    }
    cv::Mat i, b;
    image.convertTo(i, CV_32F);
    blurred.convertTo(b, CV_32F);
    // Float keeps negative differences, which 8-bit subtraction would cut to 0. With image 100,
    // processed value 160 and mask 51 (weight 0.2), the result is 100 + 60 x 0.2 = 112.
    cv::Mat d = b - i;
    cv::multiply(d, Weight(mask, image.channels()), d);
    cv::Mat r = i + d;
    r.convertTo(out, image.type());
    return true;
}

bool ApplyProgressiveMaskWithColorAndOpacity(const cv::Mat& image, cv::Mat& out, const cv::Mat& mask,
                                             const cv::Scalar& colour, double opacityPercent)
{
    if (image.empty() || !MaskFits(image, mask))
        return false;
    const int channels = image.channels();
    if (channels != 1 && channels != 3)
        return false;
    cv::Scalar c = colour;
    // Raises the 0..255 colour to the 16-bit scale: 255 becomes 65535.
    if (image.depth() == CV_16U)
        c *= 257.0;
    cv::Mat i;
    image.convertTo(i, CV_32F);
    cv::Mat fill;
    // The colour arrives as red, green, blue but the pixels are stored blue first; a grey image
    // takes the plain mean, so pure red fills with 85.
    if (channels == 3)
        fill = cv::Mat(image.size(), CV_32FC3, cv::Scalar(c[2], c[1], c[0]));
    else
        fill = cv::Mat(image.size(), CV_32FC1, cv::Scalar(static_cast<float>((c[0] + c[1] + c[2]) / 3.0)));
    const cv::Mat m = Weight(mask, channels);
    cv::Mat ones(m.size(), m.type(), cv::Scalar::all(1.0));
    cv::Mat r = fill.mul(m) + i.mul(ones - m);
    if (opacityPercent != 100.0) {
        const double h = opacityPercent / 100.0;
        // Opacity scales the mask's effect: image 100, fill 200 and weight 0.5 give 150, and at 40
        // percent 0.4 x 150 + 0.6 x 100 = 120.
        r = r * h + i * (1.0 - h);
    }
    r.convertTo(out, image.type());
    return true;
}

bool Mask_FromRotatedRect(const cv::RotatedRect& rotatedRect, cv::Mat& maskOut, int rows, int cols, double dx,
                          double dy)
{
    // Negative sizes count as 0; the mask is then empty, filling is skipped and the result is
    // still true.
    maskOut = cv::Mat::zeros(std::max(rows, 0), std::max(cols, 0), CV_8UC1);
    cv::Point2f corners[4];
    rotatedRect.points(corners);
    std::vector<cv::Point> polygon;
    // The shift is added before rounding, so fractions of corner and offset combine: 10.3 + 0.4
    // rounds to 11.
    for (const cv::Point2f& p : corners)
        polygon.emplace_back(cvRound(p.x + dx), cvRound(p.y + dy));
    const std::vector<std::vector<cv::Point>> polygons{polygon};
    if (!maskOut.empty())
        cv::fillPoly(maskOut, polygons, cv::Scalar(255), cv::LINE_8);
    return true;
}

} // namespace Calculate
