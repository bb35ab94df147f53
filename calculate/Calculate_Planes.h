#pragma once
#include <functional>
#include <opencv2/core.hpp>

// The frame of the one-image restoration filters that work plane by plane.
namespace Calculate {

// Processes one CV_32F plane into a CV_32F result of the same size; false when it failed.
using PlaneFunction = std::function<bool(const cv::Mat& plane, cv::Mat& result)>;

// The same for a plane in the image's own depth, processed as CV_32F plane * scale + offset:
// for filters that build their working frame straight from it, without a float copy.
using RawPlaneFunction = std::function<bool(const cv::Mat& plane, double scale, double offset, cv::Mat& result)>;

// One-image frame of the restoration filters: each plane (one channel, or planes 0, 1, 2 of a
// three-channel image) as CV_32F times gain / full scale (65535 for 16-bit, 255 otherwise) plus
// offset, processed, then times the full scale (or, with stretch, min-max spread over 0..full
// scale), rounded and saturated into the image's depth. False, out untouched, for an empty image,
// another channel count, or the first plane that fails.
bool Planes_ProcessScaled(const cv::Mat& image, cv::Mat& out, double gain, double offset, bool stretch,
                          const PlaneFunction& plane);
bool Planes_ProcessRaw(const cv::Mat& image, cv::Mat& out, double gain, double offset, bool stretch,
                       const RawPlaneFunction& plane);

} // namespace Calculate
