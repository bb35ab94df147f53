#pragma once
#include <opencv2/core.hpp>

// Synthetic planetary data for the multi-point tests: a textured truth, and
// frames of it bent by a smooth local warp, with noise.

// 16-bit one-channel truth of the given size: a textured disk of the given
// radius on a dark sky, or (radius 0) texture over the whole image.
cv::Mat WarpedVideo_Truth(int width, int height, int radius, unsigned seed);

// The truth moved by a smooth displacement field of at most amplitude pixels
// (a different field for every frame number), with Gaussian noise of sigma
// (16-bit units), as an 8-bit (scale 1/257) or 16-bit frame.
cv::Mat WarpedVideo_Frame(const cv::Mat& truth, int frame, double amplitude, double noise, bool eightBit);

// PSNR in dB of image against truth over mask (both scaled to 16-bit units).
double WarpedVideo_Psnr(const cv::Mat& image, const cv::Mat& truth, const cv::Mat& mask);
