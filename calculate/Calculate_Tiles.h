#pragma once
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

// Running a one-image function piece by piece: on the calling thread, or side by side
// (Parallel_Map). A piece is read over its grown rectangle (the piece plus a margin,
// cut to the image); only its inner part goes into the joined result.
namespace Calculate {

struct PieceLayout {
    std::vector<cv::Rect> grown; // what a task reads, in image coordinates
    std::vector<cv::Rect> inner; // the piece's own area, in its grown rectangle's coordinates
};

// One-image function of a piece: reads piece, writes result (of piece's size), false on failure.
using PieceFunction = std::function<bool(const cv::Mat& piece, cv::Mat& result)>;

// The 4 x 2 tiles of RectanglesDividedBy8 in task order: top row left to right, then the
// bottom row. Returns the split's result; layout is filled only when it is 8.
int PieceLayout_EightTiles(const cv::Mat& image, double pixelLimit, int margin, PieceLayout& layout);

// The 4 vertical strips of RectanglesDividedBy4, left to right. Returns the split's result;
// layout is filled only when it is 4.
int PieceLayout_FourStrips(const cv::Mat& image, double pixelLimit, int margin, PieceLayout& layout);

// Runs the tasks with Parallel_Map, perWave at a time; a wave starts when the previous one
// has finished. True when every task returned true. A task's exception is raised again
// here, once every started task has finished.
bool Pool_RunInWaves(const std::vector<std::function<bool()>>& tasks, int perWave);

// op on every piece side by side, perWave at a time, each task placing its piece's inner part
// in the joined result, which has src's size and type (or resultType when it is not -1). False,
// out untouched, when any piece fails or gives another size or type.
bool Pieces_RunThreaded(const cv::Mat& src, cv::Mat& out, const PieceLayout& layout, int perWave,
                        const PieceFunction& op, int resultType = -1);

// op on every piece one after another on the calling thread, each placed as soon as it is
// done. False, out untouched, when a piece fails.
bool Pieces_RunSequential(const cv::Mat& src, cv::Mat& out, const PieceLayout& layout, const PieceFunction& op);

// Large images as 8 tiles (pixel limit 20,000,000, margin 75), one after another on the
// calling thread; other images through one call of op. False, out untouched, when a tile
// fails; otherwise op's result.
bool EightTiles_RunSequential(const cv::Mat& src, cv::Mat& out, const PieceFunction& op,
                              double pixelLimit = 20000000.0, int margin = 75);

} // namespace Calculate
