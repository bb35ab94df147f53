/*
 * Takes an image apart into channels, has a caller's function process each one, and builds an
 * image of the original depth from the results. Planes_ProcessRaw holds the whole loop;
 * Planes_ProcessScaled only wraps its function in one that makes the float plane first.
 */
#include "calculate/Calculate_Planes.h"

#include "calculate/Calculate_Memory.h"

#include <vector>

namespace Calculate {

bool Planes_ProcessRaw(const cv::Mat& image, cv::Mat& out, double gain, double offset, bool stretch,
                       const RawPlaneFunction& plane)
{
    if (image.empty() || (image.channels() != 1 && image.channels() != 3))
        return false;
    const double full = image.depth() == CV_16U ? 65535.0 : 255.0;
    std::vector<cv::Mat> planes;
    if (image.channels() == 1)
        planes.push_back(image);
    else
        cv::split(image, planes);
    for (cv::Mat& p : planes) {
        cv::Mat result;
        if (!plane(p, gain / full, offset, result) || result.size() != image.size())
            return false;
        // A fresh buffer: p may share the caller's pixels.
        cv::Mat back;
        // Must be set before the conversion below, because the buffer is allocated there.
        back.allocator = Memory_LargeFrameAllocator();
        if (stretch)
            cv::normalize(result, back, 0, full, cv::NORM_MINMAX, image.depth());
        else
            result.convertTo(back, image.depth(), full);
        p = back;
    }
    if (planes.size() == 1) {
        out = planes[0];
    } else {
        // Merging into a local Mat lets the allocator be chosen and leaves out alone until the
        // merge is complete.
        cv::Mat merged;
        merged.allocator = Memory_LargeFrameAllocator();
        cv::merge(planes, merged);
        out = merged;
    }
    return true;
}

bool Planes_ProcessScaled(const cv::Mat& image, cv::Mat& out, double gain, double offset, bool stretch,
                          const PlaneFunction& plane)
{
    return Planes_ProcessRaw(image, out, gain, offset, stretch,
                             [&](const cv::Mat& p, double scale, double add, cv::Mat& result) {
                                 // Local to the callback, so the float copy is gone before the
                                 // output buffer of this plane is allocated.
                                 cv::Mat scaled;
                                 p.convertTo(scaled, CV_32F, scale, add);
                                 return plane(scaled, result);
                             });
}

} // namespace Calculate
