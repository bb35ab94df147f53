#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace Calculate {

// Magnitude of a two-channel float spectrum as a one-channel float image.
void FourierFilter_Magnitude(const cv::Mat& spectrum, cv::Mat& out);

// In place: cut to even width and height, then exchange the diagonal quadrants
// (zero frequency to the centre and back).
void FourierFilter_SwapQuadrants(cv::Mat& image);

// The drawn rectangle reflected through the centre of area, cut to area, into twin.
// False (twin untouched) for a drawn area of 1 or less, an area side of 9 or less, an
// area under 40 pixels, a drawn rectangle not wholly inside area, or an empty twin.
bool FourierFilter_FillRectAndMirror(const cv::Rect& area, const cv::Rect& drawn, cv::Rect& twin);

// Real inverse transform (unscaled) of a two-channel spectrum; stretch maps it to 0..1.
void FourierFilter_InverseDFT(const cv::Mat& spectrum, cv::Mat& out, bool stretch);

// Minimum and maximum of planes 2, 1 and 0 of a three-channel image, in that order;
// other images leave the outputs unchanged.
void MinMax_ThreePlanes(const cv::Mat& image, double& min2, double& max2, double& min1, double& max1,
                        double& min0, double& max0);

} // namespace Calculate
