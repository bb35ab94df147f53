#pragma once
#include <functional>
#include <opencv2/core.hpp>

// The frame shared by the strip and tile drivers and by the one-image filters
// that work plane by plane.
namespace Calculate {

// Processes one piece (a view of the image) into its own result; false when the piece failed.
using PieceFunction = std::function<bool(const cv::Mat& view, cv::Mat& result)>;

enum PieceLayout {
    PieceLayout_Strips4, // RectanglesDividedBy4, strips left to right
    PieceLayout_Tiles8   // RectanglesDividedBy8, column by column, top tile first
};

// Splits the image with pixelLimit and margin. With the full piece count, runs f on every grown
// piece, atOnce pieces at a time on the global thread pool (1 or less: one after the other on the
// calling thread), and joins the inner parts into out, which then has the image's size.
// Returns the split result (0, 1, 4 or 8); only with the full count is anything run. done is true
// when every piece succeeded with a result of its grown size and one common type; otherwise out is
// untouched. An exception of a piece is raised here again once every started piece has ended.
int Pieces_Run(const cv::Mat& image, cv::Mat& out, PieceLayout layout, double pixelLimit, int margin, int atOnce,
               const PieceFunction& f, bool& done);

// Processes one CV_32F plane into a CV_32F result of the same size; false when it failed.
using PlaneFunction = std::function<bool(const cv::Mat& plane, cv::Mat& result)>;

// One-image frame of the restoration filters: each plane (one channel, or planes 0, 1, 2 of a
// three-channel image) as CV_32F times gain / full scale (65535 for 16-bit, 255 otherwise) plus
// offset, processed, then times the full scale (or, with stretch, min-max spread over 0..full
// scale), rounded and saturated into the image's depth. False, out untouched, for an empty image,
// another channel count, or the first plane that fails.
bool Planes_ProcessScaled(const cv::Mat& image, cv::Mat& out, double gain, double offset, bool stretch,
                          const PlaneFunction& plane);

} // namespace Calculate
