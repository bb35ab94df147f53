#pragma once
#include <opencv2/core.hpp>

// Building one image from several image files: a luminance as the Lab
// lightness of a colour image, layers shifted and scaled, two images merged
// by a blend method, and the views that compare an image with a reference.
namespace Calculate {

// The luminance shifted by (dx, dy) (TranslateMat) and scaled onto the 0 to
// 100 range of L at gain 1: x gain x 100/256 (8 bits) or x gain x 100/65536
// (16 bits), rounded and clipped in the luminance's own depth, then float.
// Empty for an empty luminance.
cv::Mat Compose_LuminanceAsL(const cv::Mat& luminance, double gain, double dx, double dy);

// One layer shifted by (dx, dy) (TranslateMat) and multiplied by gain in its
// own depth (rounded, saturated). Empty for an empty layer.
cv::Mat Compose_ShiftAndGain(const cv::Mat& layer, double dx, double dy, double gain);

// The blends of two images of one size, type and 16-bit depth, with o the
// opacity in 0..1: "Add %" (1-o)T + oS, "Dark" (1-o)T + o min(T,S), "Light"
// (1-o)T + o max(T,S), "Mult" with A = T/257 and B = S/257 rounded
// (1-o)A + oAB, "Diff" o|T-S|; rounded and saturated. False when the images
// do not match or the method is unknown.
enum MergeMethod { Merge_Add = 0, Merge_Dark, Merge_Light, Merge_Mult, Merge_Diff };
bool Merge2Images(const cv::Mat& target, const cv::Mat& toMerge, int method, double opacity, cv::Mat& out);

// The image rotated about its centre by angle degrees counter-clockwise on
// screen (none at 0; bicubic, size kept, uncovered 0), then shifted by
// (dx, dy) (bicubic, uncovered 0). False when the rotation fails.
bool Align2Images_Move(const cv::Mat& image, double angle, double dx, double dy, cv::Mat& out);

// The views comparing a moved image M with a reference R of one size and
// type, both one channel: M itself; BGR (R, 0, M); BGR (|R-M|, M, R);
// |R-M| x 6 and x 2 (saturated). False for mismatched or empty images.
enum AlignView { AlignView_Image = 0, AlignView_Drgb1, AlignView_Drgb2, AlignView_Diff6x, AlignView_Diff2x };
bool Align2Images_View(const cv::Mat& ref, const cv::Mat& moved, int view, cv::Mat& out);

}  // namespace Calculate
