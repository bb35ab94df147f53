#include "calculate/Calculate_Fourier.h"

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

namespace Calculate {

void FourierFilter_Magnitude(const cv::Mat& spectrum, cv::Mat& out)
{
    std::vector<cv::Mat> planes;
    cv::split(spectrum, planes);
    cv::magnitude(planes[0], planes[1], out);
}

void FourierFilter_SwapQuadrants(cv::Mat& image)
{
    image = image(cv::Rect(0, 0, image.cols & -2, image.rows & -2));
    QuadrantsExchanged(image, image);
}

bool FourierFilter_FillRectAndMirror(const cv::Rect& area, const cv::Rect& drawn, cv::Rect& twin)
{
    if (Rect_Area(drawn) <= 1 || area.width <= 9 || area.height <= 9 || Rect_Area(area) < 40)
        return false;
    if ((drawn & area).area() != drawn.area())
        return false;
    const int cy = cvRound((2.0 * drawn.y + drawn.height) / 2.0);
    const int CY = cvRound((2.0 * area.y + area.height) / 2.0);
    const int cx = cvRound((2.0 * drawn.x + drawn.width) / 2.0);
    const int CX = cvRound((2.0 * area.x + area.width) / 2.0);
    const cv::Rect mirrored(drawn.x - 2 * (cx - CX), drawn.y - 2 * (cy - CY), drawn.width, drawn.height);
    const cv::Rect cut = Rect_Intersection(mirrored, area);
    if (cut.height <= 0)
        return false;
    twin = cut;
    return true;
}

void FourierFilter_InverseDFT(const cv::Mat& spectrum, cv::Mat& out, bool stretch)
{
    cv::dft(spectrum, out, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT);
    if (stretch)
        cv::normalize(out, out, 0, 1, cv::NORM_MINMAX);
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

} // namespace Calculate
