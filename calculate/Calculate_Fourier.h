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

// Real inverse transform (unscaled) of a two-channel spectrum into CV_32F; normalize maps it
// to 0..1 between its minimum and maximum.
void DFT_InverseNormalize(const cv::Mat& spectrum, cv::Mat& out, bool normalize);
// The same, as the Fourier-filter panel calls it.
void FourierFilter_InverseDFT(const cv::Mat& spectrum, cv::Mat& out, bool stretch);

// Appends the levels of the image the filter starts from: minimum and maximum for one
// channel; those of planes 2, 1, 0 for three channels; six zeros otherwise. False when empty.
bool FourierFilter_ImageLevels(const cv::Mat& image, std::vector<double>& levels);

// Minimum and maximum of planes 2, 1 and 0 of a three-channel image, in that order;
// other images leave the outputs unchanged.
void MinMax_ThreePlanes(const cv::Mat& image, double& min2, double& max2, double& min1, double& max1,
                        double& min0, double& max0);

// Forward transform of one plane (converted to CV_32F unscaled) into a two-channel spectrum;
// with pad, first extended with zeros at the bottom and right to the padded size
// (2 * getOptimalDFTSize((n + 1) / 2) on each side).
void FourierFilter_ComputeDFT(const cv::Mat& image, cv::Mat& spectrum, bool pad);

// Areas marked on the centred spectrum, cut by its four quadrants and moved to the transform's
// own layout (single pixels dropped). Returns the number of rectangles in out; 0 for no area,
// a side of 7 or less or fewer than 40 pixels.
int FourierFilter_MapAreas(const cv::Rect& spectrum, const std::vector<cv::Rect>& areas, std::vector<cv::Rect>& out);

// Sets the marked areas of the plane's spectrum to zero and transforms back, stretched over
// 0..65500 in 16 bits. No area: the plane in 16 bits (8-bit times 257). False (out untouched)
// for an empty or multi-channel plane or when no area maps to a rectangle.
bool FourierFilter_Plane(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas, bool pad);

// FourierFilter_Plane on each channel of a three-channel image into a 16-bit three-channel out;
// false (out untouched) when a channel fails.
bool FourierFilter_Color(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas, bool pad);

// One channel to FourierFilter_Plane, more to FourierFilter_Color.
bool FourierFilter_Main(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas, bool pad);

} // namespace Calculate
