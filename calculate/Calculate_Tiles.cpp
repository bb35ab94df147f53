/*
 * Applies an image function to a large image in overlapping pieces and joins the results without
 * the overlaps. A layout comes first and pairs, by index, the grown rectangle read from the source
 * with the inner part that is kept. The pieces then run in parallel waves or one after another;
 * each result is checked against its grown rectangle before its inner part is copied into one
 * joined image. That image reaches the caller only after the last piece succeeds, so a failed
 * piece leaves the output as it was.
 */
#include "calculate/Calculate_Tiles.h"

#include "calculate/Calculate_Parallel.h"
#include "calculate/Calculate_Roi.h"

#include <algorithm>
#include <atomic>

namespace Calculate {

namespace {

// The inner rectangle is in the grown one's coordinates, so a result of another size would be
// cropped at the wrong place or past its edge. The type must equal that of the joined image, which
// the pieces share.
bool Piece_Fits(const cv::Mat& piece, const cv::Rect& grown, int type)
{
    return !piece.empty() && piece.cols == grown.width && piece.rows == grown.height && piece.type() == type;
}

// Copies the inner part of piece i into joined, which has the whole image's size.
void Piece_Place(const cv::Mat& piece, const PieceLayout& layout, size_t i, cv::Mat& joined)
{
    const cv::Rect& inner = layout.inner[i];
    // If the grown rectangle starts at x = 925 and its inner part at 75, the part lands at x =
    // 1000.
    const cv::Rect place(layout.grown[i].x + inner.x, layout.grown[i].y + inner.y, inner.width, inner.height);
    piece(inner).copyTo(joined(place));
}

} // namespace

int PieceLayout_EightTiles(const cv::Mat& image, double pixelLimit, int margin, PieceLayout& layout)
{
    std::vector<cv::Rect> topGrown, topInner, bottomGrown, bottomInner;
    const int split = RectanglesDividedBy8(cv::Rect(0, 0, image.cols, image.rows), topGrown, topInner, bottomGrown,
                                           bottomInner, pixelLimit, margin);
    if (split != TileSplit_Tiles)
        return split;
    layout.grown = topGrown;
    // Both lists take the top row first, so index i names the same tile in grown and inner.
    layout.grown.insert(layout.grown.end(), bottomGrown.begin(), bottomGrown.end());
    layout.inner = topInner;
    layout.inner.insert(layout.inner.end(), bottomInner.begin(), bottomInner.end());
    return split;
}

int PieceLayout_FourStrips(const cv::Mat& image, double pixelLimit, int margin, PieceLayout& layout)
{
    std::vector<cv::Rect> grown, inner;
    const int split = RectanglesDividedBy4(cv::Rect(0, 0, image.cols, image.rows), grown, inner, pixelLimit, margin);
    if (split != TileSplit_Strips)
        return split;
    layout.grown = grown;
    layout.inner = inner;
    return split;
}

bool Pool_RunInWaves(const std::vector<std::function<bool()>>& tasks, int perWave)
{
    // A step of 0 would never advance the loop, and a negative one would wrap in the conversion to
    // size_t.
    if (perWave < 1)
        perWave = 1;
    for (size_t first = 0; first < tasks.size(); first += perWave) {
        // The last wave may be smaller: 10 tasks at 4 per wave run as 4, 4 and 2.
        const int wave = int(std::min(tasks.size() - first, size_t(perWave)));
        // Every task of the wave begun ends before anything is raised: they
        // write into the caller's buffers.
        std::atomic<bool> allDone{true};
        Parallel_Map(
            wave, [&](int k) {
                // A failure does not stop the rest of its wave, it only keeps the next wave from
                // starting. Several tasks may store at once, hence the atomic flag.
                if (!tasks[first + size_t(k)]())
                    allDone = false;
            },
            wave);
        if (!allDone)
            return false;
    }
    return true;
}

bool Pieces_RunThreaded(const cv::Mat& src, cv::Mat& out, const PieceLayout& layout, int perWave,
                        const PieceFunction& op, int resultType)
{
    if (layout.grown.empty() || layout.inner.size() != layout.grown.size())
        return false;
    // Allocated before any task starts; each task copies its inner part to its own place,
    // so the pieces are joined in parallel and released as soon as they are placed.
    cv::Mat joined(src.size(), resultType == -1 ? src.type() : resultType);
    std::vector<std::function<bool()>> tasks;
    for (size_t i = 0; i < layout.grown.size(); ++i) {
        const cv::Mat view = src(layout.grown[i]);
        // view and i change with each pass and are captured by value. The references stay valid
        // because the tasks end before Pool_RunInWaves returns. No lock guards joined, so the
        // inner parts must not overlap.
        tasks.push_back([view, i, &layout, &joined, &op]() {
            cv::Mat result;
            if (!op(view, result) || !Piece_Fits(result, layout.grown[i], joined.type()))
                return false;
            Piece_Place(result, layout, i, joined);
            return true;
        });
    }
    if (!Pool_RunInWaves(tasks, perWave))
        return false;
    out = joined;
    return true;
}

bool Pieces_RunSequential(const cv::Mat& src, cv::Mat& out, const PieceLayout& layout, const PieceFunction& op)
{
    // Each piece goes to its place at once, so only one processed piece is alive.
    cv::Mat joined;
    for (size_t i = 0; i < layout.grown.size(); ++i) {
        cv::Mat result;
        if (!op(src(layout.grown[i]), result))
            return false;
        // The first result fixes the type, so op may change it as long as later pieces agree. An
        // empty first result is refused by the check below.
        if (joined.empty())
            joined.create(src.size(), result.type());
        if (!Piece_Fits(result, layout.grown[i], joined.type()))
            return false;
        Piece_Place(result, layout, i, joined);
    }
    out = joined;
    return true;
}

bool EightTiles_RunSequential(const cv::Mat& src, cv::Mat& out, const PieceFunction& op, double pixelLimit,
                              int margin)
{
    PieceLayout layout;
    // Without tiles op writes straight into out, so what out holds after a failure is up to op.
    if (PieceLayout_EightTiles(src, pixelLimit, margin, layout) != TileSplit_Tiles)
        return op(src, out);
    return Pieces_RunSequential(src, out, layout, op);
}

} // namespace Calculate
