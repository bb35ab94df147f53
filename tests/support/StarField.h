#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Synthetic star fields for the deep-sky tests: Gaussian stars on a flat sky
// with Gaussian noise, each frame moved by a known shift and turn.
struct FieldStar
{
    double x = 0.0;
    double y = 0.0;
    double peak = 0.0;  // ADU above the sky
    double sigma = 1.8; // pixels
};

// count stars (fewer when they do not fit 40 pixels apart) at reproducible
// random places, margin pixels inside the field.
std::vector<FieldStar> StarField_Stars(int count, const cv::Size& size, int margin, unsigned seed);

// Where a field point p lands in a frame turned by angle degrees about centre
// and then shifted: R(angle) (p - centre) + centre + shift, R rotating
// (x, y) to (x cos - y sin, x sin + y cos) in image coordinates.
cv::Point2d StarField_Move(const cv::Point2d& p, const cv::Point2d& shift, double angle, const cv::Point2d& centre);

// The shift (translation) of that same motion written about the origin:
// frame = R(angle) reference + translation.
cv::Point2d StarField_Translation(const cv::Point2d& shift, double angle, const cv::Point2d& centre);

// A 16-bit one-channel frame: sky + the moved stars + noise (seeded; none
// for noise 0).
cv::Mat StarField_Render(const std::vector<FieldStar>& stars, const cv::Size& size, double sky, double noise,
                         const cv::Point2d& shift, double angle, unsigned noiseSeed);
