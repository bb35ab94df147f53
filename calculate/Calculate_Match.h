#pragma once
#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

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
// matching method number. 8/16-bit or float images of equal type; one-channel searches of
// up to 2.5e6 positions x template samples by TM_SQDIFF_NORMED from exact integer sums,
// others by cv::matchTemplate (16-bit data as float).
// A match up to 2 px beyond the valid range is pulled back; false when farther or unusable.
bool MatchFrame(const cv::Mat& image, const cv::Mat& templ, cv::Point2d& positionOut, int method, int scaleCode);

// cv::matchTemplate's TM_SQDIFF_NORMED of an 8- or 16-bit one-channel template (at most
// 128 x 128 samples) over an image of the same type at least as large, computed from the
// exact integer sums: 1 where the window or the template is all 0, as OpenCV gives. For
// 8-bit data these are OpenCV's values to float precision; 16-bit ones OpenCV matches as
// float. False, result untouched, for other inputs.
bool Match_SquaredDifferenceNormed(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result);

// A template prepared once for many searches by SqDiff_BestPosition: 8- or 16-bit, one
// channel, at most 128 x 128 samples.
class SqDiffTemplate
{
public:
    // False, and empty, for other templates.
    bool Prepare(const cv::Mat& templ);
    bool Empty() const { return rows == 0; }
    cv::Size Size() const { return cv::Size(cols, rows); }

private:
    friend class SqDiffSearch;
    int rows = 0, cols = 0, depth = -1, chunks = 0;
    std::vector<short> samples;                   // rows of 16 x chunks, the sample less the offset, then 0
    int byteChunks = 0;
    std::vector<std::int8_t> bytes;               // 8-bit: rows of 32 x byteChunks, the sample less 128, then 0
    std::vector<std::uint32_t> squares32, sums32; // sums of the squares and samples of the rows above, mod 2^32
    std::int64_t squaresTotal = 0;                // the sum of squares
    double norm = 0;                              // its root
    // Sums of the samples of its blocks of 4 rows x 16 columns, bands (rows / 4) of
    // blockCols (cols / 16) blocks, row after row, each eight times; the rest of the template
    // is in none.
    int bands = 0, blockCols = 0;
    std::vector<std::int32_t> blockSums;
};

// An image prepared once for many searches by SqDiff_BestPosition: 8- or 16-bit, one
// channel; the searches may read any part of it.
class SqDiffImage
{
public:
    // False, and empty, for other images.
    bool Prepare(const cv::Mat& image);
    bool Empty() const { return rows == 0; }
    cv::Size Size() const { return cv::Size(cols, rows); }

private:
    friend class SqDiffSearch;
    int rows = 0, cols = 0, depth = -1;
    std::size_t stride = 0, satStride = 0;
    std::vector<short> samples;                   // rows of stride, the sample less the offset, then 0
    std::size_t byteStride = 0;
    std::vector<std::uint8_t> bytes;              // 8-bit: rows of byteStride, the samples, then 0
    std::vector<std::uint32_t> squares32;         // integral image of the squares, modulo 2^32
    std::vector<std::int64_t> squares;            // 16-bit: the same, exact
    std::vector<std::uint32_t> sums32;            // integral image of the samples, modulo 2^32
    // Sums of the samples of the block of 4 rows x 16 columns from each place, rows of
    // satStride, rows - 3 of them; 0 where the block passes the last column.
    std::vector<std::uint32_t> boxes;
};

// Whether MatchFrame searches a one-channel 8- or 16-bit template of templ's size in an
// image of image's size (after any pre-scaling) by TM_SQDIFF_NORMED from the exact sums,
// as SqDiff_BestPosition does; larger searches go to cv::matchTemplate.
bool SqDiff_MatchesDirectly(const cv::Size& image, const cv::Size& templ);

// The instructions the direct searches may use: at most most, and only those the processor
// has (Plain: no vector instructions; Avx2; DotProducts: AVX-512 VNNI). Every way finds the same
// places; all are allowed unless limited. Returns the limit before.
enum class SqDiffInstructions { Plain = 0, Avx2 = 1, DotProducts = 2 };
SqDiffInstructions SqDiff_LimitInstructions(SqDiffInstructions most);
// The instructions the direct searches use now.
SqDiffInstructions SqDiff_Instructions();

// Top-left corner, in area of image, of the template's place of least TM_SQDIFF_NORMED
// value, the first in row order among equal values: where cv::minMaxLoc puts the minimum of
// Match_SquaredDifferenceNormed over that area. Places that cannot beat the best so far are
// left once their first rows show it. False when the depths differ, area is not inside the
// image or the template does not fit in it.
bool SqDiff_BestPosition(const SqDiffImage& image, const cv::Rect& area, const SqDiffTemplate& templ, cv::Point& at);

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
