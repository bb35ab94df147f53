#pragma once
#include <opencv2/core.hpp>

// Moving images: resizing and binning, sub-pixel translation, rotation and
// mirroring, and the canvas on which shifted and rotated frames are stacked.
// Angles are degrees, positive turns clockwise as displayed. Results keep the
// source's type unless stated; the functions share nothing.
namespace Calculate {

// Presets of the batch rotation.
enum RotateMat_Choice {
    RotateMat_Choice_180 = 0,
    RotateMat_Choice_90 = 1,
    RotateMat_Choice_270 = 2,
    RotateMat_Choice_MirrorX = 3,
    RotateMat_Choice_MirrorY = 4
};

// cv::resize by the factors. False (dst untouched) for an empty source or a
// factor that is not positive.
bool Resize_ByFactor(const cv::Mat& src, cv::Mat& dst, double fx, double fy, int interpolation);
// cv::resize to width x height. False for an empty source or a side < 1.
bool Resize_ToSize(const cv::Mat& src, cv::Mat& dst, int width, int height, int interpolation);
// The size Resize_ByFactor gives: int(f * side + 0.5).
void Resize_NewSize(const cv::Mat& image, double fx, double fy, int& widthOut, int& heightOut);
// Longer side becomes n, bilinear. Nothing for an empty image or n < 1.
void Resize_ToMaxSide(const cv::Mat& src, cv::Mat& dst, int n);
// n x n binning (sum or mean) of 8/16-bit, 1/3-channel images; n = 1 copies
// any type. to16Bits turns an 8-bit source into 16 bits (x 257).
bool BinningOrMean(const cv::Mat& src, cv::Mat& dst, int n, bool sumMode, bool to16Bits);

// Bands added on the four sides: level on every channel, or the outermost
// rows and columns repeated. False (dst untouched) for an empty source or a
// negative band.
bool AddBorders(const cv::Mat& src, cv::Mat& dst, int top, int bottom, int left, int right, double level,
                bool replicate);

// Shift by (dx, dy), bilinear, zero border; an empty image for an empty source.
cv::Mat TranslateMat(const cv::Mat& src, double dx, double dy);
// Shift, bicubic, border of background; dst keeps its size (the source's when
// empty). Nothing for an empty source.
void TranslateMat_Background(const cv::Mat& src, cv::Mat& dst, double dx, double dy, int background);
// Mean of four copies shifted by (+-d, +-d); d <= 0.1 copies.
void ShiftAverage4(const cv::Mat& src, cv::Mat& dst, double d);
// ShiftAverage4 with d = 0.2, then resized by factor (bilinear) unless 1.
void ShiftAverage4_Resize(const cv::Mat& src, cv::Mat& dst, double factor);

// Exact 0, 90, 180, 270 by transpose and flip; other angles by warpAffine,
// keeping the size or on the smallest canvas holding the turned image
// (then only within -180 .. 270, except -180 and -90).
bool RotateMat(const cv::Mat& src, cv::Mat& dst, double angle, bool keepSize, int background);
// About centre to the source's size; exact quarter turns as RotateMat.
bool RotateMat_AboutCenter(const cv::Mat& src, cv::Mat& dst, double angle, const cv::Point2d& centre,
                           int background);
// TranslateMat, then RotateMat_AboutCenter with background 0.
bool Translate_RotateMat(const cv::Mat& src, cv::Mat& dst, const cv::Point2d& centre, double dx, double dy,
                         double angle);
// cv::flip: 0 about the x axis, 1 about the y axis, -1 both.
bool FlipMat(const cv::Mat& src, cv::Mat& dst, int flipCode);
// Preset (RotateMat_Choice) then RotateMat by angle (-180 taken as 180).
bool RotateMat_Main(const cv::Mat& src, cv::Mat& dst, int choice, double angle, bool keepSize, int background);

// Bounds of rect shifted and turned about the origin, united with the shifted
// rect, rounded to whole values. False for sides below 1.
bool Rect_BoundsAfterShiftRotate(const cv::Rect2f& rect, cv::Rect2f& out, double dx, double dy, double angle);
// Canvas united with its shifted and turned bounds.
bool Rect_ExpandForShiftRotate(const cv::Rect2f& canvas, cv::Rect2f& out, double dx, double dy, double angle);
// Zero image of the canvas size with src at (-canvas.x, -canvas.y); offsetOut
// = canvas corner. False when src is empty or does not fit there.
bool Define_MatExpanded(const cv::Mat& src, cv::Mat& dst, cv::Point2d& offsetOut, const cv::Rect2f& canvas);
// View of image through rect moved by (to - from), when that lies inside.
bool Mat_CropShiftedRect(const cv::Rect& rect, const cv::Point& from, const cv::Mat& image, const cv::Point& to,
                         cv::Mat& out);

} // namespace Calculate
