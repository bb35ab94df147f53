#pragma once
#include <opencv2/core.hpp>

// Template matching between frames, regions with a margin, alignment of the
// red and blue planes on the green one, and level stretching.
namespace Calculate {

// Pre-scaling codes of MatchFrame: image and template are resized by the same factor.
enum MatchFrameScale {
    MATCH_SCALE_065 = 0, // only when both are larger than 23 px and the image exceeds the template by > 11 px
    MATCH_SCALE_NONE = 1,
    MATCH_SCALE_2 = 2,
    MATCH_SCALE_4 = 3,
    MATCH_SCALE_14 = 4,
};

// Position (x, y) of the template's top-left corner in the image, for OpenCV's
// matching method number. 8/16-bit (matched as float) or float images of equal type.
// A match up to 2 px beyond the valid range is pulled back; false when farther or unusable.
bool MatchFrame(const cv::Mat& image, const cv::Mat& templ, cv::Point2d& positionOut, int method, int scaleCode);

// cv::matchTemplate's TM_SQDIFF_NORMED of an 8-bit one-channel template (at most 128 x 128
// samples) over an 8-bit one-channel image at least as large, computed exactly from integer
// sums: 1 where the window or the template is all 0, as OpenCV gives. For small searches
// (the tiles of the multi-point registration) it is several times faster than the library's
// transform-based one, which MatchFrame uses for larger ones. False, result untouched, for
// other inputs.
bool Match_SquaredDifferenceNormed8(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result);
// Deep copy of region grown by margin; missing border filled with 0. False when the
// region is not inside the image or the output lacks the full grown size.
bool GetRoiOfImage_Specific(const cv::Mat& image, const cv::Rect& region, int margin, cv::Mat& out);
// Offsets of the red and blue planes from the green plane within region, searched
// within margin; true with zero shifts when a match fails or exceeds 0.95 x margin.
bool AlignRGBChannels_GetShift(const cv::Mat& image, const cv::Rect& region, int margin, cv::Point2d& redShift,
                               cv::Point2d& blueShift, int scaleCode);
// Moves each plane of a three-channel image by its (dx, dy); uncovered pixels get the
// fill level (255 means white, 65535, for 16-bit images).
bool AlignRGBChannels_Shift(const cv::Mat& image, cv::Mat& out, double redDx, double redDy, double greenDx,
                            double greenDy, double blueDx, double blueDy, int fillLevel);
// Measures and undoes the red and blue offsets; margin <= 0 picks one from the region size.
// out shares the input when the shifts could not be measured.
bool AlignRGBChannels_Auto(const cv::Mat& image, cv::Mat& out, const cv::Rect& region, cv::Point2d& redShift,
                           cv::Point2d& blueShift, int margin, int scaleCode);
// Maps the measured black level to 0 and the white level to whitePercent of full scale.
bool NormalizeLevel(cv::Mat& image, double whitePercent, int blurSize);

// New image in which black maps to 0 and full scale stays full scale.
cv::Mat BlackPoint_Stretch(const cv::Mat& image, double blackLevel);
// 1 - normalised squared difference of two images of equal size and type; 0 otherwise.
double Similarity_SqDiffNormed(const cv::Mat& a, const cv::Mat& b);
// Coarse-to-fine normalised correlation; values below 0.8 are cleared. 8-bit or float.
bool MatchTemplate_Pyramid(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result, int levels);
// Cross-correlation surface of two equal-size float images, zero shift in the centre.
bool CrossCorrelation_Dft(const cv::Mat& a, const cv::Mat& b, cv::Mat& surface, double* peak = nullptr);
// Swaps diagonal quadrants (halves for a single row or column) of every channel.
void Spectrum_SwapQuadrants(cv::Mat& spectrum);
// At least three channels with equal first, second and third planes.
bool IsGreyInColour(const cv::Mat& image);
// Shifts blue and red by whole pixels, then applies a gain and offset to each plane.
bool AlignRGBChannels_ShiftGainOffset(const cv::Mat& image, cv::Mat& out, int redDx, int redDy, int blueDx,
                                      int blueDy, double redOffset, double greenOffset, double blueOffset,
                                      double redGain, double greenGain, double blueGain, int fillLevel);

} // namespace Calculate
