/*
 * Filters images in the frequency domain by blanking marked rectangles of their spectrum.
 * FourierFilter_Main picks the one-plane or three-channel path, and the latter sends each channel
 * through FourierFilter_Plane. There the plane is transformed, the rectangles are moved from the
 * centred view to the transform's own layout, their coefficients are set to zero and the inverse
 * is stretched into 16 bits. The magnitude, quadrant swap, mirrored rectangle and level functions
 * prepare a spectrum or an image for viewing and marking. Nothing is kept between calls.
 */
#include "calculate/Calculate_Fourier.h"

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

#include <opencv2/imgproc.hpp>

namespace Calculate {

void FourierFilter_Magnitude(const cv::Mat& spectrum, cv::Mat& out)
{
    std::vector<cv::Mat> planes;
    cv::split(spectrum, planes);
    cv::magnitude(planes[0], planes[1], out);
}

void FourierFilter_SwapQuadrants(cv::Mat& image)
{
    // And-ing with -2 clears the lowest bit, so 101 columns become 100 and the four quadrants are
    // of equal size. The crop is a view, so the exchange works on the caller's pixels.
    image = image(cv::Rect(0, 0, image.cols & -2, image.rows & -2));
    QuadrantsExchanged(image, image);
}

bool FourierFilter_FillRectAndMirror(const cv::Rect& area, const cv::Rect& drawn, cv::Rect& twin)
{
    if (Rect_Area(drawn) <= 1 || area.width <= 9 || area.height <= 9 || Rect_Area(area) < 40)
        return false;
    // The overlap is as large as the drawn rectangle only when no part of it sticks out of area.
    if ((drawn & area).area() != drawn.area())
        return false;
    const int cy = cvRound((2.0 * drawn.y + drawn.height) / 2.0);
    const int CY = cvRound((2.0 * area.y + area.height) / 2.0);
    const int cx = cvRound((2.0 * drawn.x + drawn.width) / 2.0);
    const int CX = cvRound((2.0 * area.x + area.width) / 2.0);
    // Moving by twice the distance between the centres reflects the rectangle. With area 0..100
    // and drawn x 10, width 20, cx is 20 and CX is 50, so the twin starts at 10 + 60 = 70.
    const cv::Rect mirrored(drawn.x - 2 * (cx - CX), drawn.y - 2 * (cy - CY), drawn.width, drawn.height);
    const cv::Rect cut = Rect_Intersection(mirrored, area);
    if (cut.height <= 0)
        return false;
    twin = cut;
    return true;
}

void DFT_InverseNormalize(const cv::Mat& spectrum, cv::Mat& out, bool normalize)
{
    // Without DFT_SCALE the values come back multiplied by the number of pixels; the optional
    // stretch to 0..1 removes that factor.
    cv::dft(spectrum, out, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT);
    if (normalize)
        cv::normalize(out, out, 0, 1, cv::NORM_MINMAX);
}

void FourierFilter_InverseDFT(const cv::Mat& spectrum, cv::Mat& out, bool stretch)
{
    DFT_InverseNormalize(spectrum, out, stretch);
}

bool FourierFilter_ImageLevels(const cv::Mat& image, std::vector<double>& levels)
{
    if (image.empty())
        return false;
    if (image.channels() == 1) {
        int black = 0, white = 0;
        GetMinMaxLevels_Blurred(image, black, white, 0);
        levels.push_back(black);
        levels.push_back(white);
        return true;
    }
    double v[6] = {0, 0, 0, 0, 0, 0};
    if (image.channels() == 3)
        MinMax_ThreePlanes(image, v[0], v[1], v[2], v[3], v[4], v[5]);
    // For channel counts other than 3 the array still holds its zeros.
    levels.insert(levels.end(), v, v + 6);
    return true;
}

void MinMax_ThreePlanes(const cv::Mat& image, double& min2, double& max2, double& min1, double& max1,
                        double& min0, double& max0)
{
    if (image.empty() || image.channels() != 3)
        return;
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    cv::minMaxLoc(planes[2], &min2, &max2);
    cv::minMaxLoc(planes[1], &min1, &max1);
    cv::minMaxLoc(planes[0], &min0, &max0);
}

void FourierFilter_ComputeDFT(const cv::Mat& image, cv::Mat& spectrum, bool pad)
{
    cv::Mat plane = image;
    if (pad) {
        // Halving, rounding up to a fast size and doubling gives an even side: 101 rows give 51,
        // then 54, then 108.
        const int rows = 2 * cv::getOptimalDFTSize((image.rows + 1) / 2);
        const int cols = 2 * cv::getOptimalDFTSize((image.cols + 1) / 2);
        cv::copyMakeBorder(image, plane, 0, rows - image.rows, 0, cols - image.cols, cv::BORDER_CONSTANT,
                           cv::Scalar::all(0));
    }
    cv::Mat real;
    plane.convertTo(real, CV_32F);
    // The real transform with complex output is the transform of (real, 0).
    cv::dft(real, spectrum, cv::DFT_COMPLEX_OUTPUT);
}

int FourierFilter_MapAreas(const cv::Rect& spectrum, const std::vector<cv::Rect>& areas, std::vector<cv::Rect>& out)
{
    const int width = spectrum.width, height = spectrum.height;
    if (areas.empty() || width <= 7 || height <= 7 || double(width) * height < 40)
        return 0;
    const int c = width / 2, d = height / 2;
    // Diagonal quadrants trade places. On a 100 pixel wide spectrum, x = 60 lies in a right
    // quadrant and moves by -50 to 10.
    const cv::Rect quadrants[4] = {cv::Rect(0, 0, c, d), cv::Rect(c, 0, width - c, d),
                                   cv::Rect(0, d, c, height - d), cv::Rect(c, d, width - c, height - d)};
    const cv::Point shifts[4] = {cv::Point(c, d), cv::Point(-c, d), cv::Point(c, -d), cv::Point(-c, -d)};
    for (const cv::Rect& area : areas)
        for (int q = 0; q < 4; ++q) {
            const cv::Rect part = Rect_Intersection(area, quadrants[q]);
            if (part.width <= 0 || part.height <= 0 || (part.width == 1 && part.height == 1))
                continue;
            out.push_back(part + shifts[q]);
        }
    // The count includes rectangles that out held before the call, so callers start with an empty
    // vector.
    return int(out.size());
}

bool FourierFilter_Plane(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas, bool pad)
{
    if (image.empty() || image.channels() != 1)
        return false;
    if (areas.empty()) {
        // 257 takes 255 exactly to 65535; deeper samples are converted unscaled.
        image.convertTo(out, CV_16U, image.depth() == CV_8U ? 257.0 : 1.0);
        return true;
    }
    cv::Mat spectrum;
    FourierFilter_ComputeDFT(image, spectrum, pad);
    std::vector<cv::Rect> mapped;
    if (FourierFilter_MapAreas(cv::Rect(0, 0, spectrum.cols, spectrum.rows), areas, mapped) == 0)
        return false;
    for (const cv::Rect& r : mapped)
        spectrum(r).setTo(cv::Scalar::all(0));
    cv::Mat filtered;
    DFT_InverseNormalize(spectrum, filtered, true);
    spectrum.release();
    // The stretch was measured on the padded plane, and only then is the padding cut off.
    filtered(cv::Rect(0, 0, image.cols, image.rows)).convertTo(out, CV_16U, 65500.0);
    return true;
}

bool FourierFilter_Color(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas, bool pad)
{
    if (image.empty() || image.channels() != 3)
        return false;
    // Written only when every channel was filtered, so a failure leaves out as it was.
    cv::Mat result(image.size(), CV_16UC3);
    for (int c = 0; c < 3; ++c) {
        cv::Mat plane, filtered;
        cv::extractChannel(image, plane, c);
        // Each channel is stretched over its own range, so the balance between channels is not
        // kept once areas are marked.
        if (!FourierFilter_Plane(plane, filtered, areas, pad))
            return false;
        cv::insertChannel(filtered, result, c);
    }
    out = result;
    return true;
}

bool FourierFilter_Main(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas, bool pad)
{
    if (image.channels() == 1)
        return FourierFilter_Plane(image, out, areas, pad);
    return FourierFilter_Color(image, out, areas, pad);
}

} // namespace Calculate
