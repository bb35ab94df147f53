#pragma once
#include <opencv2/core.hpp>

// Noise estimates and a weight function offered with the current-image
// services; nothing calls them yet.

// Standard deviation of the noise of a one-channel image (Immerkaer's fast
// estimate), rounded to 2 decimals; asPercent gives it in % of full scale.
// 0 for an empty image, fewer than 3 rows or columns, or several channels.
double NoiseSigma_Estimate(const cv::Mat& image, bool asPercent);
// Per plane (blue, green, red) and of the luma plane for three channels;
// all the estimate of the image for one channel; 0 for an empty image.
// Other channel counts return 0 and leave the three outputs untouched.
double NoiseSigma_OfImage(const cv::Mat& image, double& red, double& green, double& blue, bool asPercent);
// A bump of height about 4 b over a floor of 1, centred on a = 0.
double Weight_GaussianBump(double a, double b);
