#pragma once
#include <opencv2/core.hpp>
#include <vector>

// How much of an image one computation may take at once: the
// region-of-interest rule, size limits, and the strip and tile split.
namespace Calculate {

// Results of the strip and tile split.
enum TileSplit { TileSplit_Failed = 0, TileSplit_None = 1, TileSplit_Strips = 4, TileSplit_Tiles = 8 };

// True when the image may be processed whole: factor^2 * 6e6 strictly above
// rows * columns * weight (x2 for three channels, x2 for 16-bit). Empty: true.
bool RoiFactor_IsWholeImageAllowed(const cv::Mat& image, double factor);
// The stored "RoiFactorX100" (100 when missing, written then, or when the
// store cannot be used).
int RoiFactorX100_Read();
// RoiFactorX100_Read() / 100.
double RoiFactor_Get();

// width * height > pixelLimit, in 64 bits.
bool Size_Exceeds(int width, int height, double pixelLimit);
// rows * columns * element size > byteLimit; the element size counts only
// 8U, 16U and 32F with 1 to 4 channels, every other type weighs 0.
bool MatBytes_Exceed(const cv::Mat& image, double byteLimit);
// Megabytes (10^6 bytes) of frameCount frames like image; false and output
// untouched for an empty image.
bool Memory_StackExceeds(const cv::Mat& image, int frameCount, double& megabytesOut, double megabyteLimit);

// Four vertical strips of whole, each grown by margin and cut to whole
// (grown), with the strip's place inside its grown piece (inner).
// 0 failure (empty rectangle, negative margin), 1 no split needed, 4 done.
int RectanglesDividedBy4(const cv::Rect& whole, std::vector<cv::Rect>& grown, std::vector<cv::Rect>& inner,
                         double pixelLimit, int margin);
// 4 columns by 2 rows of tiles, top row into the first two lists.
// 0 failure, 1 no split needed, 8 done.
int RectanglesDividedBy8(const cv::Rect& whole, std::vector<cv::Rect>& topGrown, std::vector<cv::Rect>& topInner,
                         std::vector<cv::Rect>& bottomGrown, std::vector<cv::Rect>& bottomInner, double pixelLimit,
                         int margin);

} // namespace Calculate
