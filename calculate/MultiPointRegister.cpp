/*
 * Stacks frames by tiles: each reference tile is searched for in the frame near its own place, the
 * patch found is added to that tile's sum, and the tile sums are at last feathered together and
 * blended into the plain mean. The stacker needs Init first, then Submit or AddFrame for the
 * frames, then Result. Submit launches a preparation, which queues prepared frames in order on the
 * lanes: one for each task and a last one for the plain sum. A lane handles one frame at a time,
 * so its sums need no lock; queues, counters and flags are shared under the mutex.
 */
#include "calculate/MultiPointRegister.h"

#include <opencv2/imgproc.hpp>

#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Planet.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/MultiPointTiles.h"

namespace Calculate {

// How far a tile may move in a search, in steps by tile size: T = 50 gives 8 pixels, T = 20 gives
// 5.
int Tiles_SearchMargin(int T)
{
    if (T >= 120)
        return 14;
    if (T >= 80)
        return 12;
    if (T >= 64)
        return 10;
    if (T >= 48)
        return 8;
    if (T >= 32)
        return 6;
    return 5;
}

// A coverage that is not empty replaces the frame as the limit of the window. Where the window is
// clipped, the tile has less room to move on that side.
cv::Rect Tiles_SearchRect(const cv::Rect& tile, int T, const cv::Rect& frame, const cv::Rect& coverage)
{
    const int m = Tiles_SearchMargin(T);
    const cv::Rect grown = Rect_Inflate(tile, m, m);
    return Rect_Intersection(grown, coverage.area() > 0 ? coverage : frame);
}

// The ramp stays below half of the shorter side, so ramps from opposite edges do not cross: 64 x
// 64 gives 13, 20 x 20 gives 9.
int Tiles_FeatherWidth(const cv::Size& size)
{
    return std::min(13, (std::min(size.width, size.height) - 1) / 2);
}

// Each weight is 1 plus the distance to the nearest edge, capped at ramp. With a ramp of 13 the
// edge pixels weigh 1 and those 13 or more pixels inside weigh 14. No weight is 0, so a pixel
// covered by just one tile still gets a mean.
cv::Mat Tiles_FeatherWeights(const cv::Size& size, int ramp)
{
    cv::Mat weights(size, CV_32FC1);
    const int h = size.height, w = size.width;
    for (int i = 0; i < h; ++i) {
        float* row = weights.ptr<float>(i);
        for (int j = 0; j < w; ++j)
            row[j] = float(1 + std::min({ramp, i, h - 1 - i, j, w - 1 - j}));
    }
    return weights;
}

// x is the target's area counted in tiles. The weight falls in a straight line from 1 at 75 tiles
// to 0.5 at 375: a 480 x 480 target with T = 32 holds 225 tiles and gets 0.75. Tile sizes outside
// 24 to 64 keep weight 1.
double Tiles_TargetWeight(const cv::Rect& target, int T)
{
    if (target.width <= 0 || target.height <= 0 || T < 24 || T > 64)
        return 1;
    const double x = double(target.width) * target.height / (double(T) * T);
    if (x <= 75)
        return 1;
    if (x >= 375)
        return 0.5;
    return 1 - 0.5 * (x - 75) / 300;
}

// ring receives the pixels that the erosion takes away. The replicated border keeps the image's
// own edge from eroding a mask that touches it. The erosion goes to a local image first, because
// ring still needs the old mask when eroded is the same Mat.
void Mask_InnerRing(const cv::Mat& mask, cv::Mat& eroded, cv::Mat& ring, int iterations)
{
    cv::Mat out;
    cv::erode(mask, out, cv::Mat(), cv::Point(-1, -1), iterations, cv::BORDER_REPLICATE);
    cv::subtract(mask, out, ring);
    eroded = out;
}

// Replaces plainMean by the tile mean where tiles cover it, fading in over the nine outermost
// pixels of the covered area. plainMean must already be 16-bit; if an image is empty or the sizes
// or channels differ, it stays as it is.
void Tiles_BlendIntoMean(int depth, const cv::Mat& tileMean, const cv::Mat& coverage, cv::Mat& plainMean, double d)
{
    if (tileMean.empty() || coverage.empty() || plainMean.empty() || tileMean.size() != plainMean.size()
        || coverage.size() != plainMean.size() || tileMean.channels() != plainMean.channels())
        return;
    cv::Mat A16;
    ConvertTo16U(depth, tileMean, A16);
    // A d below 1 weakens the tile mean everywhere before the edge ramp is applied: d = 0.75 keeps
    // three quarters of it and takes one quarter from the plain mean.
    if (d < 1)
        cv::addWeighted(A16, d, plainMean, 1 - d, 0, A16, CV_16U);

    // Coverage may come as double weights with three equal channels; cvtColor does not take
    // doubles, hence the step through float.
    cv::Mat grey = coverage;
    if (coverage.channels() > 1) {
        cv::Mat c32;
        coverage.convertTo(c32, CV_32F);
        cv::cvtColor(c32, grey, cv::COLOR_BGR2GRAY);
    }
    cv::Mat M = grey > 0;
    cv::Mat Wt;
    // The comparison gives 0 or 255, so the scale turns it into weights of 0 and 1.
    M.convertTo(Wt, CV_32F, 1.0 / 255);
    // Each pass peels one ring of pixels off the mask: the outermost gets 0.1, the ninth 0.9, and
    // what is left inside keeps 1.
    for (int i = 1; i <= 9; ++i) {
        cv::Mat eroded, ring;
        Mask_InnerRing(M, eroded, ring, 1);
        Wt.setTo(cv::Scalar(0.1 * i), ring);
        M = eroded;
    }
    if (plainMean.channels() == 3)
        cv::merge(std::vector<cv::Mat>{Wt, Wt, Wt}, Wt);

    // The difference can be negative, which unsigned samples would clip to 0, so the blend is done
    // in float. With p = 1000, a = 2000 and the third ring's weight 0.3 the result is 1300.
    cv::Mat a, p;
    A16.convertTo(a, CV_32F);
    plainMean.convertTo(p, CV_32F);
    cv::Mat blended = p + (a - p).mul(Wt);
    // Size and type already match, so convertTo writes into the existing buffer. A plainMean that
    // is a view into a larger image therefore updates that image, and Result relies on this.
    blended.convertTo(plainMean, plainMean.type());
}

namespace {
// The tile and plain sums of 8-bit frames are 16-bit, of 16-bit frames 32-bit; they take this
// many frames of full-scale samples before they could overflow, and are moved to double sums
// then.
int FramesBeforeCarry(int depth)
{
    // 8-bit: 257 frames, as 257 x 255 = 65535 just fills the sum. 16-bit: 32768 frames, as one
    // more of full scale would pass 2147483647.
    return depth == CV_8U ? int(65535 / 255) : int(2147483647 / 65535);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_TILES_AVX2 1
// to[j] += from[j] over n samples: 8-bit ones into 16-bit sums, 16-bit ones into 32-bit sums.
template <typename T, typename S>
__attribute__((target("avx2"))) void AddRow_Avx2(const T* from, S* to, int n)
{
    // The CPU must have AVX2, which AddRows checks before it calls. Loads and stores are unaligned
    // because rows of a view can start anywhere. The last loop takes what does not fill a vector:
    // of 35 8-bit samples, 32 go by vectors and 3 singly.
    int j = 0;
    if constexpr (sizeof(T) == 1) {
        for (; j + 16 <= n; j += 16) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j)));
            __m256i* at = reinterpret_cast<__m256i*>(to + j);
            _mm256_storeu_si256(at, _mm256_add_epi16(_mm256_loadu_si256(at), v));
        }
    } else {
        for (; j + 8 <= n; j += 8) {
            const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j)));
            __m256i* at = reinterpret_cast<__m256i*>(to + j);
            _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), v));
        }
    }
    for (; j < n; ++j)
        to[j] = S(to[j] + S(from[j]));
}
#endif

template <typename T, typename S>
void AddRows(const cv::Mat& content, cv::Mat& sum)
{
    // Samples, not pixels: the channels are interleaved and summed alike. Rows are addressed one
    // by one, since content is often a view with gaps between its rows.
    const int n = content.cols * content.channels();
#ifdef VMQ_TILES_AVX2
    // Static, so the CPU is asked once for each instance of the template.
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    for (int i = 0; i < content.rows; ++i) {
        const T* f = content.ptr<T>(i);
        S* s = sum.ptr<S>(i);
#ifdef VMQ_TILES_AVX2
        if (avx2) {
            AddRow_Avx2<T, S>(f, s, n);
            continue;
        }
#endif
        for (int j = 0; j < n; ++j)
            s[j] = S(s[j] + S(f[j]));
    }
}

// sum += content: 8/16-bit samples into 16/32-bit sums, moved into carry (double) every
// FramesBeforeCarry frames; other depths straight into double sums.
void AddExactly(const cv::Mat& content, cv::Mat& sum, cv::Mat& carry, int& sinceCarry)
{
    const int depth = content.depth();
    if (depth != CV_8U && depth != CV_16U) {
        cv::Mat d;
        content.convertTo(d, sum.type());
        sum += d;
        return;
    }
    // The sums are moved before the addition, not after it: the 258th 8-bit frame first empties
    // the full sums into carry and is then added to zeros.
    if (sinceCarry == FramesBeforeCarry(depth)) {
        if (carry.empty())
            carry = cv::Mat::zeros(sum.size(), CV_MAKETYPE(CV_64F, sum.channels()));
        cv::Mat d;
        sum.convertTo(d, carry.type());
        carry += d;
        sum.setTo(cv::Scalar::all(0));
        sinceCarry = 0;
    }
    if (depth == CV_8U)
        AddRows<uchar, ushort>(content, sum);
    else
        AddRows<ushort, std::int32_t>(content, sum);
    ++sinceCarry;
}

// sum + carry in double.
cv::Mat ExactSum(const cv::Mat& sum, const cv::Mat& carry)
{
    // Works on a copy and leaves both sums as they are, so more frames can be added after a result
    // has been taken.
    cv::Mat d;
    sum.convertTo(d, CV_MAKETYPE(CV_64F, sum.channels()));
    if (!carry.empty())
        d += carry;
    return d;
}

// Must agree with AddExactly, which chooses its row types from the frame's depth and writes to the
// sums through raw pointers.
int SumType(int frameType)
{
    const int depth = CV_MAT_DEPTH(frameType), channels = CV_MAT_CN(frameType);
    return CV_MAKETYPE(depth == CV_8U ? CV_16U : depth == CV_16U ? CV_32S : CV_64F, channels);
}
} // namespace

// The list keeps one entry for each tile, so the same index serves both. A tile that lies outside
// the frame keeps an empty sum, which the later steps pass over.
std::vector<TileSum> TileSums_Create(const std::vector<cv::Rect>& tiles, const cv::Rect& frame, int type)
{
    std::vector<TileSum> sums(tiles.size());
    for (std::size_t n = 0; n < tiles.size(); ++n) {
        const cv::Rect tile = Rect_Intersection(tiles[n], frame);
        if (tile.area() > 0)
            sums[n].sum = cv::Mat::zeros(tile.size(), SumType(type));
    }
    return sums;
}

// frames counts just the patches really added, so a tile that missed some frames is still averaged
// over the right number.
void TileSum_Add(const cv::Mat& content, TileSum& tile)
{
    AddExactly(content, tile.sum, tile.carry, tile.sinceCarry);
    ++tile.frames;
}

// Adds weight x sum and weight x frames, so that sum / weight is the feathered mean. Where a tile
// of weight 3 holds 1000 from 10 frames and one of weight 1 holds 1400 from 10, the pixel becomes
// (3000 + 1400) / 40 = 110. Both targets must be double images.
void TileSums_AddInto(const std::vector<TileSum>& sums, const std::vector<cv::Rect>& tiles, const cv::Rect& frame,
                      int T, bool smallPlanet, cv::Mat& sum, cv::Mat& weight, const cv::Point& at)
{
    const cv::Mat pyramid = Tiles_FeatherWeights(cv::Size(T, T), Tiles_FeatherWidth(cv::Size(T, T)));
    const int channels = sum.channels();
    for (std::size_t n = 0; n < tiles.size() && n < sums.size(); ++n) {
        const TileSum& t = sums[n];
        const cv::Rect tile = Rect_Intersection(tiles[n], frame);
        if (t.frames == 0 || tile.area() <= 0)
            continue;
        // A small planet's tiles all weigh 1. A tile cut by the frame's edge gets a pyramid of its
        // own size, as the shared one fits full T x T tiles only.
        cv::Mat w;
        if (smallPlanet)
            w = cv::Mat(tile.size(), CV_32FC1, cv::Scalar(1));
        else if (tile.width == T && tile.height == T)
            w = pyramid;
        else
            w = Tiles_FeatherWeights(tile.size(), Tiles_FeatherWidth(tile.size()));
        const cv::Mat s = ExactSum(t.sum, t.carry);
        // The place is not clipped: each tile moved by at must lie inside sum and weight.
        const cv::Rect place = tile + at;
        for (int i = 0; i < tile.height; ++i) {
            const float* wr = w.ptr<float>(i);
            const double* sr = s.ptr<double>(i);
            double* to = sum.ptr<double>(place.y + i) + std::size_t(place.x) * channels;
            double* wt = weight.ptr<double>(place.y + i) + place.x;
            for (int j = 0; j < tile.width; ++j) {
                const double wj = wr[j];
                wt[j] += wj * t.frames;
                for (int c = 0; c < channels; ++c)
                    to[j * channels + c] += wj * sr[j * channels + c];
            }
        }
    }
}

// Takes the smaller of Qt's count and the number of CPUs this process may run on: with 16 reported
// and 4 allowed it gives 4. The result is at least 1.
int MultiPoint_ThreadCount()
{
    int threads = QThread::idealThreadCount();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        threads = threads > 0 ? std::min(threads, int(CPU_COUNT(&set))) : int(CPU_COUNT(&set));
#endif
    return std::max(1, threads);
}

// Prepares the reference side once for all frames. Entries stay empty for tiles that are too small
// or are not matched directly, and TilesRegister_ShiftAndAdd then uses MatchFrame.
std::vector<SqDiffTemplate> Tiles_PrepareTemplates(const cv::Mat& referenceGray, const std::vector<cv::Rect>& tiles,
                                                   int T, const cv::Rect& coverage)
{
    std::vector<SqDiffTemplate> templates(tiles.size());
    const cv::Rect frame = Mat_GetRect(referenceGray);
    for (std::size_t n = 0; n < tiles.size(); ++n) {
        const cv::Rect tile = Rect_Intersection(tiles[n], frame);
        if (tile.area() <= 5)
            continue;
        // The window must be worked out as in TilesRegister_ShiftAndAdd, with the same T and
        // coverage, because its size decides whether the tile is matched directly.
        const cv::Rect search = Tiles_SearchRect(tile, T, frame, coverage);
        if (search.area() > 0 && SqDiff_MatchesDirectly(search.size(), tile.size()))
            templates[n].Prepare(referenceGray(tile));
    }
    return templates;
}

TileTaskResult TilesRegister_ShiftAndAdd(const Sparams& p)
{
    if (!p.tiles || p.tiles->empty() || p.frameGray.channels() > 1 || p.referenceGray.channels() > 1 || !p.sums)
        return TileTask_NoWork;
    const std::vector<cv::Rect>& tiles = *p.tiles;
    std::vector<TileSum>& sums = *p.sums;
    const cv::Rect frameRect = Mat_GetRect(p.frameGray);
    // Tasks take the tiles in turn, so no tile belongs to two of them and the sums need no lock:
    // of 10 tiles and 4 tasks, task 2 takes the indices 1, 5 and 9. Task number 0 takes every
    // tile.
    const size_t first = p.taskNumber >= 1 ? size_t(p.taskNumber - 1) : 0;
    const size_t step = p.taskNumber >= 1 ? size_t(std::max(1, p.taskCount)) : 1;
    const int T = int(p.tileSize);
    const bool direct = p.matchScale == MATCH_SCALE_NONE && p.templates && p.templates->size() == tiles.size();
    SqDiffImage window; // the search window, when the frame has no search image
    for (size_t n = first; n < tiles.size() && n < sums.size(); n += step) {
        const cv::Rect tile = Rect_Intersection(tiles[n], frameRect);
        if (tile.area() <= 0 || sums[n].sum.size() != tile.size())
            continue;
        // No search here: the patch is taken at the tile's own place.
        if (p.smallPlanet) {
            TileSum_Add(p.frame(tile), sums[n]);
            continue;
        }
        if (tile.area() <= 5)
            continue;
        const cv::Rect search = Tiles_SearchRect(tile, T, frameRect, p.coverage);
        // A failed search ends this task for this frame: its later tiles get nothing from the
        // frame, while patches already added stay in their sums.
        if (search.area() <= 0)
            return TileTask_SearchFailed;
        cv::Point at;
        if (direct && !(*p.templates)[n].Empty()) {
            // The place MatchFrame finds without pre-scaling, from the template prepared once.
            const SqDiffTemplate& templ = (*p.templates)[n];
            bool found = false;
            // Both branches give a position relative to the search window. The frame's search
            // image is shared and read at search; the local one holds the window alone, so its
            // whole rectangle is searched.
            if (p.frameSearch)
                found = SqDiff_BestPosition(*p.frameSearch, search, templ, at);
            else
                found = window.Prepare(p.frameGray(search))
                        && SqDiff_BestPosition(window, Mat_GetRect(p.frameGray(search)), templ, at);
            if (!found)
                return TileTask_SearchFailed;
        } else {
            cv::Point2d position;
            if (!MatchFrame(p.frameGray(search), p.referenceGray(tile), position, cv::TM_SQDIFF_NORMED, p.matchScale))
                return TileTask_SearchFailed;
            // Patches are added at whole pixels, so a position of 7.6 becomes 8.
            at = cv::Point(int(std::lround(position.x)), int(std::lround(position.y)));
        }
        const cv::Rect found(search.x + at.x, search.y + at.y, tile.width, tile.height);
        // A patch that reaches over the frame's edge is left out for this tile only and is not
        // counted as a failed search.
        if (!IsRectInRect(found, frameRect))
            continue;
        TileSum_Add(p.frame(found), sums[n]);
    }
    return TileTask_Done;
}

TileTaskResult TilesRegister_Task(const Sparams& p)
{
    if (!p.tiles || p.tiles->empty() || p.frameGray.channels() > 1 || p.referenceGray.channels() > 1)
        return TileTask_NoWork;
    return TilesRegister_ShiftAndAdd(p);
}

// Starts a new run and may be called again on a used stacker. The tasks hold pointers into the
// tile lists, sums and templates, so the old run must have ended before these are cleared.
MultiPointStacker::InitResult MultiPointStacker::Init(const Setup& s)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        abandon = true;
    }
    WaitForLanes();
    inFlight.clear();
    lanes.clear();
    spareSearches.clear();
    // abandon is lowered only here. After a task has thrown, further frames pass through without
    // work until the next Init.
    abandon = false;
    setup = s;
    parts.clear();
    partTiles.clear();
    tileSums.clear();
    templates.clear();
    added = 0;
    tilesAfter = 0;
    taskCount = 0;
    plainSinceCarry = 0;
    plainCarry.release();
    if (setup.tiles.empty())
        return Init_NoTiles;
    const cv::Mat& ref = setup.tileReference;
    if (ref.empty() || ref.channels() == 2 || ref.channels() > 3)
        return Init_BadReference;
    ConvertToGray(ref, referenceGray);
    if (referenceGray.empty())
        return Init_BadReference;
    const int channels = ref.channels();
    // The plain sum covers the whole reference, whereas the tile sums exist only inside the work
    // area.
    plainSum = cv::Mat::zeros(ref.size(), SumType(ref.type()));
    tileArea = cv::Rect();
    for (const cv::Rect& t : setup.tiles)
        tileArea = tileArea.area() > 0 ? (tileArea | t) : t;
    tileArea = Rect_Intersection(tileArea, Mat_GetRect(ref));

    // The tasks see the frame only over the tiles and their search windows:
    // nothing outside can be read or written.
    const int T = int(setup.tileSize);
    const int searchMargin = Tiles_SearchMargin(T) + 1;
    work = Rect_Intersection(Rect_Inflate(tileArea, searchMargin, searchMargin), Mat_GetRect(ref));
    if (work.area() <= 0)
        return Init_NoTiles;

    // Large frames are split into parts, and each part is one task with its own tiles, sums and
    // templates under the same index. Otherwise all tasks share one set and divide its tiles.
    if (setup.bigMode) {
        const int margin = int(1.05 * T + 6);
        std::vector<cv::Rect> topGrown, topInner, bottomGrown, bottomInner;
        if (RectanglesDividedBy8(Mat_GetRect(ref), topGrown, topInner, bottomGrown, bottomInner, 8000000.0, margin)
            != TileSplit_Tiles)
            return Init_SplitFailed;
        std::vector<cv::Rect> grown = topGrown;
        grown.insert(grown.end(), bottomGrown.begin(), bottomGrown.end());
        partTiles.resize(grown.size());
        for (size_t i = 0; i < grown.size(); ++i) {
            tilesAfter += Rects_ForPart(setup.tiles, partTiles[i], grown[i]);
            // Each part's task searches inside its part only: its share of work.
            const cv::Rect place = Rect_Intersection(grown[i], work);
            // Moves the tiles from the grown part's corner to that of the clipped place: with the
            // part at x = 100 and the place at 130, a tile at 50 goes to 20.
            Rects_Offset(partTiles[i], partTiles[i], grown[i].x - place.x, grown[i].y - place.y);
            // A part that no tile reaches is still stored, with an empty place, so that indices
            // and lanes stay in step.
            parts.push_back(place);
            const cv::Rect partRect(0, 0, place.width, place.height);
            tileSums.push_back(TileSums_Create(partTiles[i], partRect, ref.type()));
            templates.push_back(place.area() > 0 && !setup.smallPlanet && setup.matchScale == MATCH_SCALE_NONE
                                    ? Tiles_PrepareTemplates(referenceGray(place), partTiles[i], T, cv::Rect())
                                    : std::vector<SqDiffTemplate>());
        }
        // Measured in bytes of one frame: 6000 x 4000 with three 8-bit channels is 72 million and
        // gets the pauses, one 16-bit channel is 48 million and does not.
        pauseBetweenStarts = double(ref.total()) * channels * (ref.depth() == CV_16U ? 2 : 1) > 50000000.0;
        // Large frames: each search prepares its own window.
        searchEachFrame = false;
        lanes.resize(parts.size() + 1);
        return Init_Ok;
    }

    // From here tiles and coverage count from the corner of work, as do the images cut out for the
    // tasks.
    Rects_Offset(setup.tiles, workTiles, -work.x, -work.y);
    workCoverage = setup.coverage.area() > 0 ? Rect_Intersection(setup.coverage, work) - work.tl() : cv::Rect();
    taskCount = std::max(1, setup.threads);
    const cv::Rect workRect(0, 0, work.width, work.height);
    tileSums.push_back(TileSums_Create(workTiles, workRect, ref.type()));
    templates.push_back(!setup.smallPlanet && setup.matchScale == MATCH_SCALE_NONE
                            ? Tiles_PrepareTemplates(referenceGray(work), workTiles, T, workCoverage)
                            : std::vector<SqDiffTemplate>());
    // One task: a search image for each frame in flight (15 bytes a sample for 8-bit frames,
    // 22 for 16-bit ones), within the budget; otherwise each search prepares its window. With
    // more tasks the image, made by one of them, would hold the others back: the windows,
    // each prepared by the task that searches it, cost no more than the image's reads.
    const double searchBytes = double(work.area()) * (ref.depth() == CV_16U ? 22 : 15) * kMostInFlight;
    searchEachFrame = taskCount == 1 && ref.depth() != CV_32F
                      && (setup.memoryBudget <= 0 || searchBytes <= setup.memoryBudget)
                      && searchBytes <= kSearchImagesMost;
    lanes.resize(std::size_t(taskCount) + 1);
    return Init_Ok;
}

MultiPointStacker::~MultiPointStacker()
{
    {
        // Frames still queued then pass through without work. The wait below is needed because
        // running tasks use this object.
        std::lock_guard<std::mutex> lock(mutex);
        abandon = true;
    }
    WaitForLanes();
}

void MultiPointStacker::WaitForLanes()
{
    std::unique_lock<std::mutex> lock(mutex);
    WaitUntil(lock, [this] {
        for (const Lane& lane : lanes)
            if (lane.running)
                return false;
        // Idle lanes are not enough: a preparation still under way may start them again.
        return preparing == 0;
    });
}

// Adds a frame and waits for it. The count of failed tasks also includes earlier submitted frames
// that nobody has collected yet.
int MultiPointStacker::AddFrame(const cv::Mat& frame)
{
    Submit(frame);
    int failed = 0;
    for (const int f : Drain())
        failed += f;
    return failed;
}

void MultiPointStacker::Submit(const cv::Mat& frame, const cv::Point& shift)
{
    auto f = std::make_shared<InFlight>();
    // Copies the Mat header, not the pixels: the caller must leave them unchanged until the frame
    // has ended.
    f->frame = frame;
    f->shift = shift;
    // Its preparation, its tasks and its plain sum.
    f->remaining = int(TaskLanes()) + 2;
    // Large frames one at a time; others a few ahead.
    const std::size_t mostInFlight = setup.bigMode ? 1 : std::size_t(kMostInFlight);
    {
        std::unique_lock<std::mutex> lock(mutex);
        WaitUntil(lock, [this, mostInFlight] {
            std::size_t busy = 0;
            // Ended frames stay in the list until they are collected, so only those with work left
            // count against the limit.
            for (const auto& g : inFlight)
                busy += g->remaining > 0 ? 1 : 0;
            return busy < mostInFlight;
        });
        inFlight.push_back(f);
        // Counted before the launch, so that WaitForLanes cannot miss a preparation that has not
        // begun.
        ++preparing;
    }
    Launch([this, f] { RunPreparation(f); });
    ++added;
}

void MultiPointStacker::RunPreparation(const std::shared_ptr<InFlight>& f)
{
    bool skip = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        skip = abandon;
    }
    std::exception_ptr raised;
    if (!skip) {
        try {
            Prepare(*f);
        } catch (...) {
            raised = std::current_exception();
        }
    }
    // Lanes are noted under the lock and started after it, because Launch takes the same mutex,
    // which cannot be locked twice by one thread.
    std::vector<std::size_t> starts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (raised) {
            abandon = true;
            if (!f->raised)
                f->raised = raised;
        }
        f->prepared = true;
        --f->remaining;
        // The prepared frames at the front go to the lanes in order: task k of a frame
        // follows task k of the frames before (records in the same order).
        for (const std::shared_ptr<InFlight>& g : inFlight) {
            if (g->queued)
                continue;
            // If frame 2 is ready before frame 1, it stops here; the preparation of frame 1 then
            // queues both.
            if (!g->prepared)
                break;
            g->queued = true;
            if (g->records.size() < TaskLanes())
                g->records.resize(TaskLanes()); // a frame left unprepared: its tasks do nothing
            for (std::size_t k = 0; k < lanes.size(); ++k)
                if (Queue(k, g))
                    starts.push_back(k);
        }
    }
    ended.notify_all();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (i > 0 && pauseBetweenStarts)
            QThread::msleep(2);
        Start(starts[i]);
    }
    // A preparation counts until it has started its lanes: the stacker lives
    // on until then, and this is the last it touches of it.
    std::lock_guard<std::mutex> lock(mutex);
    --preparing;
    ended.notify_all();
}

// The caller must hold the mutex, and must start the lane when this returns true. Setting running
// at once keeps a second frame from starting the same lane again, so a lane never has two runners.
bool MultiPointStacker::Queue(std::size_t k, const std::shared_ptr<InFlight>& f)
{
    lanes[k].waiting.push_back(f);
    const bool start = !lanes[k].running;
    lanes[k].running = true;
    return start;
}

void MultiPointStacker::Start(std::size_t k)
{
    Launch([this, k] { RunLane(k); });
}

// Must be called without the mutex. The handle is kept in started so that a waiting thread can
// pick the task up; handles of ended tasks are swept out on the way.
void MultiPointStacker::Launch(const std::function<void()>& work)
{
    // (started by the stacker's owner, or by a preparation, which keeps it)
    Parallel_Task<void> task = Parallel_Run(work);
    std::lock_guard<std::mutex> lock(mutex);
    started.erase(std::remove_if(started.begin(), started.end(), [](const Parallel_Task<void>& t) { return t.Ended(); }),
                  started.end());
    started.push_back(std::move(task));
    ended.notify_all();
}

// Waits until done holds, testing it under the lock. Meanwhile this thread goes through the
// started tasks and offers to run those without a thread, so that waiting does not depend on a
// free pool thread.
void MultiPointStacker::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done)
{
    while (!done()) {
        if (started.empty()) {
            ended.wait(lock);
            continue;
        }
        const Parallel_Task<void> task = std::move(started.front());
        started.pop_front();
        // The task may run right here and takes the same mutex, so the lock is given up; done is
        // tested again afterwards.
        lock.unlock();
        task.RunIfNoThread();
        lock.lock();
    }
}

// Runs without the lock: it writes to its own frame and otherwise reads what Init set up, apart
// from the spare search images.
void MultiPointStacker::Prepare(InFlight& f)
{
    // The shifted image replaces the frame, so the tiles and the plain sum see the same shift.
    if (f.shift != cv::Point())
        f.frame = TranslateMat(f.frame, f.shift.x, f.shift.y);
    const cv::Mat& frame = f.frame;
    // The tasks only read the grey frame: a grey frame is used as it is.
    f.gray = frame;
    if (frame.channels() != 1)
        ConvertToGray(frame, f.gray);
    const cv::Mat& gray = f.gray;
    if (searchEachFrame) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!spareSearches.empty()) {
                // Only the exchange is locked; the slow preparation of the image runs outside, so
                // the lanes are not held up.
                f.search = std::move(spareSearches.back());
                spareSearches.pop_back();
            }
        }
        f.search.Prepare(gray(work));
    }
    std::vector<Sparams>& records = f.records;
    if (setup.bigMode) {
        for (size_t i = 0; i < parts.size(); ++i) {
            Sparams p;
            if (parts[i].area() > 0) { // a part no tile reaches adds nothing
                p.frame = frame(parts[i]);
                p.frameGray = gray(parts[i]);
                p.referenceGray = referenceGray(parts[i]);
                p.sums = &tileSums[i];
                p.tiles = &partTiles[i];
                p.templates = &templates[i];
            }
            p.tileSize = setup.tileSize;
            p.matchScale = setup.matchScale;
            // Number 0 makes the task take every tile of its part.
            p.taskNumber = 0;
            p.smallPlanet = setup.smallPlanet;
            records.push_back(p);
        }
    } else {
        for (int k = 0; k < taskCount; ++k) {
            Sparams p;
            // These cuts are views, not copies. A frame too small to hold them makes OpenCV throw,
            // which RunPreparation catches and turns into the end of the run.
            p.frame = frame(work);
            p.frameGray = gray(work);
            p.referenceGray = referenceGray(work);
            p.sums = &tileSums[0];
            p.tiles = &workTiles;
            p.tileSize = setup.tileSize;
            p.matchScale = setup.matchScale;
            p.taskNumber = k + 1;
            p.taskCount = taskCount;
            p.smallPlanet = setup.smallPlanet;
            p.coverage = workCoverage;
            p.templates = &templates[0];
            // Points into the frame record itself, which must stay where it is until its tasks
            // have ended.
            p.frameSearch = searchEachFrame ? &f.search : nullptr;
            records.push_back(p);
        }
    }
}

// Works through the lane's queue and returns when it is empty. The last lane adds whole frames to
// the plain sum, each other lane k runs record k.
void MultiPointStacker::RunLane(std::size_t k)
{
    const bool plain = k + 1 == lanes.size();
    for (;;) {
        std::shared_ptr<InFlight> f;
        bool skip = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (lanes[k].waiting.empty()) {
                // Cleared under the same lock as the test for an empty queue. Otherwise a frame
                // queued in between would find the lane running and never be taken up.
                lanes[k].running = false;
                ended.notify_all();
                return;
            }
            f = lanes[k].waiting.front();
            lanes[k].waiting.pop_front();
            skip = abandon;
        }
        int result = TileTask_NoWork;
        std::exception_ptr raised;
        // A skipped frame is still counted off below, or those waiting for it would never wake.
        if (!skip) {
            try {
                if (plain)
                    AddExactly(f->frame, plainSum, plainCarry, plainSinceCarry);
                else
                    result = int(TilesRegister_Task(f->records[k]));
            } catch (...) {
                raised = std::current_exception();
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counts tasks, not tiles: a frame split among 4 tasks adds at most 4.
            if (result == TileTask_SearchFailed)
                ++f->failed;
            if (raised) {
                abandon = true;
                if (!f->raised)
                    f->raised = raised;
            }
            // A frame whose tasks have all ended leaves its search image to the next ones.
            if (--f->remaining == 0 && !f->search.Empty() && spareSearches.size() < std::size_t(kMostInFlight)) {
                spareSearches.push_back(std::move(f->search));
                f->search = SqDiffImage();
            }
        }
        ended.notify_all();
    }
}

// Takes ended frames from the front only, so the counts come in the order of submission. The
// caller must hold the lock, which the parameter stands for.
std::vector<int> MultiPointStacker::TakeEnded(std::unique_lock<std::mutex>&)
{
    std::vector<int> counts;
    std::exception_ptr raised;
    while (!inFlight.empty() && inFlight.front()->remaining == 0) {
        counts.push_back(inFlight.front()->failed);
        if (inFlight.front()->raised && !raised)
            raised = inFlight.front()->raised;
        inFlight.pop_front();
    }
    // The ended frames are already removed, so the error is raised once and their counts are lost
    // with it.
    if (raised)
        std::rethrow_exception(raised);
    return counts;
}

// Does not wait: with frames 1 and 3 ended and 2 still running it gives the count of frame 1
// alone.
std::vector<int> MultiPointStacker::Finished()
{
    std::unique_lock<std::mutex> lock(mutex);
    return TakeEnded(lock);
}

void MultiPointStacker::WaitForAllInFlight(std::unique_lock<std::mutex>& lock)
{
    WaitUntil(lock, [this] {
        for (const auto& g : inFlight)
            if (g->remaining > 0)
                return false;
        return true;
    });
}

std::vector<int> MultiPointStacker::Drain()
{
    std::unique_lock<std::mutex> lock(mutex);
    WaitForAllInFlight(lock);
    return TakeEnded(lock);
}

// The result is a 16-bit image of the whole frame, with the tile mean blended in over the work
// area. With release the tile sums are freed, so this suits the last call of a run only.
bool MultiPointStacker::Result(cv::Mat& result, double d, bool release)
{
    if (added < 1)
        return false;
    {
        // The ended frames' counts stay for Finished.
        std::unique_lock<std::mutex> lock(mutex);
        WaitForAllInFlight(lock);
    }
    // The tile sum and weight over the tiled area grown by one pixel: the
    // blend's rings then see the same uncovered border as on the whole frame.
    const cv::Rect area = work;
    const int channels = plainSum.channels();
    cv::Mat S = cv::Mat::zeros(area.size(), CV_MAKETYPE(CV_64F, channels));
    cv::Mat W = cv::Mat::zeros(area.size(), CV_64FC1);
    const int T = int(setup.tileSize);
    for (size_t i = 0; i < tileSums.size(); ++i) {
        const cv::Rect place = setup.bigMode ? parts[i] : work;
        if (place.area() <= 0)
            continue;
        const std::vector<cv::Rect>& tiles = setup.bigMode ? partTiles[i] : workTiles;
        // Every tile lies in its place, and every place in the area.
        TileSums_AddInto(tileSums[i], tiles, cv::Rect(0, 0, place.width, place.height), T, setup.smallPlanet, S, W,
                         place.tl() - area.tl());
        if (release)
            std::vector<TileSum>().swap(tileSums[i]);
    }
    // The division works channel by channel, so three channels need the weight three times.
    cv::Mat W3 = W;
    if (channels == 3)
        cv::merge(std::vector<cv::Mat>{W, W, W}, W3);
    cv::Mat tileMean;
    cv::divide(S, W3, tileMean, 1, CV_32F);
    // Pixels that no tile reached have weight 0 and no usable quotient; they are set to 0.
    tileMean.setTo(cv::Scalar::all(0), W3 <= 0);

    const int depth = setup.tileReference.depth();
    cv::Mat mean16;
    ConvertTo16U(depth, ExactSum(plainSum, plainCarry) * (1.0 / added), mean16);
    // A view into mean16, not a copy: the blend below writes through it into the full image.
    cv::Mat blended = mean16(area);
    Tiles_BlendIntoMean(depth, tileMean, W3, blended, d);
    result = mean16;
    return true;
}

} // namespace Calculate
