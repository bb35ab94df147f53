#include "calculate/MultiPointRegister.h"

#include <opencv2/imgproc.hpp>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Planet.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/MultiPointTiles.h"

namespace Calculate {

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

cv::Rect Tiles_SearchRect(const cv::Rect& tile, int T, const cv::Rect& frame, const cv::Rect& coverage)
{
    const int m = Tiles_SearchMargin(T);
    const cv::Rect grown = Rect_Inflate(tile, m, m);
    return Rect_Intersection(grown, coverage.area() > 0 ? coverage : frame);
}

int Tiles_FeatherWidth(const cv::Size& size)
{
    return std::min(13, (std::min(size.width, size.height) - 1) / 2);
}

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

void Mask_InnerRing(const cv::Mat& mask, cv::Mat& eroded, cv::Mat& ring, int iterations)
{
    cv::Mat out;
    cv::erode(mask, out, cv::Mat(), cv::Point(-1, -1), iterations, cv::BORDER_REPLICATE);
    cv::subtract(mask, out, ring);
    eroded = out;
}

void Tiles_BlendIntoMean(int depth, const cv::Mat& tileMean, const cv::Mat& coverage, cv::Mat& plainMean, double d)
{
    if (tileMean.empty() || coverage.empty() || plainMean.empty() || tileMean.size() != plainMean.size()
        || coverage.size() != plainMean.size() || tileMean.channels() != plainMean.channels())
        return;
    cv::Mat A16;
    ConvertTo16U(depth, tileMean, A16);
    if (d < 1)
        cv::addWeighted(A16, d, plainMean, 1 - d, 0, A16, CV_16U);

    cv::Mat grey = coverage;
    if (coverage.channels() > 1) {
        cv::Mat c32;
        coverage.convertTo(c32, CV_32F);
        cv::cvtColor(c32, grey, cv::COLOR_BGR2GRAY);
    }
    cv::Mat M = grey > 0;
    cv::Mat Wt;
    M.convertTo(Wt, CV_32F, 1.0 / 255);
    for (int i = 1; i <= 9; ++i) {
        cv::Mat eroded, ring;
        Mask_InnerRing(M, eroded, ring, 1);
        Wt.setTo(cv::Scalar(0.1 * i), ring);
        M = eroded;
    }
    if (plainMean.channels() == 3)
        cv::merge(std::vector<cv::Mat>{Wt, Wt, Wt}, Wt);

    cv::Mat a, p;
    A16.convertTo(a, CV_32F);
    plainMean.convertTo(p, CV_32F);
    cv::Mat blended = p + (a - p).mul(Wt);
    blended.convertTo(plainMean, plainMean.type());
}

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_TILES_AVX2 1
// One row of a grey tile: s += w * f and wa += w over n samples, four at a time. Every
// product and sum is an integer far below 2^53, so exactly the sums of the plain loop.
template <typename T>
__attribute__((target("avx2"))) void AddWeightedRow_Avx2(const T* f, const float* w, double* s, double* wa, int n)
{
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        __m128i v;
        if constexpr (sizeof(T) == 1) {
            std::int32_t four;
            std::memcpy(&four, f + j, 4);
            v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(four));
        } else {
            v = _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + j)));
        }
        const __m256d wv = _mm256_cvtps_pd(_mm_loadu_ps(w + j));
        const __m256d product = _mm256_mul_pd(wv, _mm256_cvtepi32_pd(v));
        _mm256_storeu_pd(s + j, _mm256_add_pd(_mm256_loadu_pd(s + j), product));
        _mm256_storeu_pd(wa + j, _mm256_add_pd(_mm256_loadu_pd(wa + j), wv));
    }
    for (; j < n; ++j) {
        const double wj = w[j];
        wa[j] += wj;
        s[j] += wj * double(f[j]);
    }
}
#endif

// sum(tile) += weights * frame(found) per channel; weight(tile) += weights.
template <typename T>
void AddWeighted(const cv::Mat& frame, const cv::Rect& found, const cv::Mat& weights, cv::Mat& sum, cv::Mat& weight,
                 const cv::Rect& tile)
{
    const int channels = frame.channels();
#ifdef VMQ_TILES_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if constexpr (!std::is_same_v<T, float>) {
        if (avx2 && channels == 1) {
            for (int i = 0; i < tile.height; ++i)
                AddWeightedRow_Avx2<T>(frame.ptr<T>(found.y + i) + found.x, weights.ptr<float>(i),
                                       sum.ptr<double>(tile.y + i) + tile.x, weight.ptr<double>(tile.y + i) + tile.x,
                                       tile.width);
            return;
        }
    }
#endif
    for (int i = 0; i < tile.height; ++i) {
        const T* f = frame.ptr<T>(found.y + i) + found.x * channels;
        const float* w = weights.ptr<float>(i);
        double* s = sum.ptr<double>(tile.y + i) + tile.x * channels;
        double* wa = weight.ptr<double>(tile.y + i) + tile.x;
        for (int j = 0; j < tile.width; ++j) {
            const double wj = w[j];
            wa[j] += wj;
            for (int c = 0; c < channels; ++c)
                s[j * channels + c] += wj * double(f[j * channels + c]);
        }
    }
}

void AddTile(const cv::Mat& frame, const cv::Rect& found, const cv::Mat& weights, cv::Mat& sum, cv::Mat& weight,
             const cv::Rect& tile)
{
    if (frame.depth() == CV_8U)
        AddWeighted<uchar>(frame, found, weights, sum, weight, tile);
    else if (frame.depth() == CV_16U)
        AddWeighted<ushort>(frame, found, weights, sum, weight, tile);
    else
        AddWeighted<float>(frame, found, weights, sum, weight, tile);
}
} // namespace

TileTaskResult TilesRegister_ShiftAndAdd(const Sparams& p)
{
    if (!p.tiles || p.tiles->empty() || p.frameGray.channels() > 1 || p.referenceGray.channels() > 1 || !p.sum
        || !p.weight)
        return TileTask_NoWork;
    const std::vector<cv::Rect>& tiles = *p.tiles;
    const cv::Rect frameRect = Mat_GetRect(p.frameGray);
    const size_t first = p.taskNumber >= 1 ? size_t(p.taskNumber - 1) : 0;
    const size_t step = p.taskNumber >= 1 ? size_t(std::max(1, p.taskCount)) : 1;
    const int T = int(p.tileSize);
    const cv::Mat pyramid = Tiles_FeatherWeights(cv::Size(T, T), Tiles_FeatherWidth(cv::Size(T, T)));
    for (size_t n = first; n < tiles.size(); n += step) {
        const cv::Rect tile = Rect_Intersection(tiles[n], frameRect);
        if (tile.area() <= 0)
            continue;
        if (p.smallPlanet) {
            const cv::Mat flat(tile.size(), CV_32FC1, cv::Scalar(1));
            AddTile(p.frame, tile, flat, *p.sum, *p.weight, tile);
            continue;
        }
        if (tile.area() <= 5)
            continue;
        const cv::Rect search = Tiles_SearchRect(tile, T, frameRect, p.coverage);
        cv::Point2d position;
        if (search.area() <= 0
            || !MatchFrame(p.frameGray(search), p.referenceGray(tile), position, cv::TM_SQDIFF_NORMED, p.matchScale))
            return TileTask_SearchFailed;
        const cv::Rect found(search.x + int(std::lround(position.x)), search.y + int(std::lround(position.y)),
                             tile.width, tile.height);
        if (!IsRectInRect(found, frameRect))
            continue;
        if (tile.width == T && tile.height == T)
            AddTile(p.frame, found, pyramid, *p.sum, *p.weight, tile);
        else
            AddTile(p.frame, found, Tiles_FeatherWeights(tile.size(), Tiles_FeatherWidth(tile.size())), *p.sum,
                    *p.weight, tile);
    }
    return TileTask_Done;
}

TileTaskResult TilesRegister_Task(const Sparams& p)
{
    if (!p.tiles || p.tiles->empty() || p.frameGray.channels() > 1 || p.referenceGray.channels() > 1)
        return TileTask_NoWork;
    return TilesRegister_ShiftAndAdd(p);
}

MultiPointStacker::InitResult MultiPointStacker::Init(const Setup& s)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        abandon = true;
    }
    WaitForLanes();
    inFlight.clear();
    lanes.clear();
    abandon = false;
    setup = s;
    sums.clear();
    weights.clear();
    parts.clear();
    partTiles.clear();
    added = 0;
    tilesAfter = 0;
    if (setup.tiles.empty())
        return Init_NoTiles;
    const cv::Mat& ref = setup.tileReference;
    if (ref.empty() || ref.channels() == 2 || ref.channels() > 3)
        return Init_BadReference;
    ConvertToGray(ref, referenceGray);
    if (referenceGray.empty())
        return Init_BadReference;
    const int channels = ref.channels();
    const int sumType = CV_MAKETYPE(CV_64F, channels);
    plainSum = cv::Mat::zeros(ref.size(), sumType);
    tileArea = cv::Rect();
    for (const cv::Rect& t : setup.tiles)
        tileArea = tileArea.area() > 0 ? (tileArea | t) : t;
    tileArea = Rect_Intersection(tileArea, Mat_GetRect(ref));

    // The tasks see the frame only over the tiles and their search windows:
    // nothing outside can be read or written, and the accumulators stay small.
    const int searchMargin = Tiles_SearchMargin(int(setup.tileSize)) + 1;
    work = Rect_Intersection(Rect_Inflate(tileArea, searchMargin, searchMargin), Mat_GetRect(ref));
    if (work.area() <= 0)
        return Init_NoTiles;

    if (setup.bigMode) {
        const int T = int(setup.tileSize);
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
            Rects_Offset(partTiles[i], partTiles[i], grown[i].x - place.x, grown[i].y - place.y);
            parts.push_back(place);
            sums.push_back(cv::Mat::zeros(place.size(), sumType));
            weights.push_back(cv::Mat::zeros(place.size(), CV_64FC1));
        }
        pauseBetweenStarts = double(ref.total()) * channels * (ref.depth() == CV_16U ? 2 : 1) > 50000000.0;
        return Init_Ok;
    }

    Rects_Offset(setup.tiles, workTiles, -work.x, -work.y);
    workCoverage = setup.coverage.area() > 0 ? Rect_Intersection(setup.coverage, work) - work.tl() : cv::Rect();
    int tasks = std::max(1, setup.threads);
    if (setup.memoryBudget > 0) {
        const double pairBytes = double(work.area()) * (channels + 1) * sizeof(double);
        tasks = std::max(1, std::min(tasks, int(setup.memoryBudget / pairBytes)));
    }
    for (int k = 0; k < tasks; ++k) {
        sums.push_back(cv::Mat::zeros(work.size(), sumType));
        weights.push_back(cv::Mat::zeros(work.size(), CV_64FC1));
    }
    return Init_Ok;
}

MultiPointStacker::~MultiPointStacker()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        abandon = true;
    }
    WaitForLanes();
}

void MultiPointStacker::WaitForLanes()
{
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [this] {
        for (const Lane& lane : lanes)
            if (lane.running)
                return false;
        return true;
    });
}

int MultiPointStacker::AddFrame(const cv::Mat& frame)
{
    Submit(frame);
    int failed = 0;
    for (const int f : Drain())
        failed += f;
    return failed;
}

void MultiPointStacker::Submit(const cv::Mat& frame)
{
    auto f = std::make_shared<InFlight>();
    f->frame = frame;
    // The tasks only read the grey frame: a grey frame is used as it is.
    f->gray = frame;
    if (frame.channels() != 1)
        ConvertToGray(frame, f->gray);
    const cv::Mat& gray = f->gray;
    std::vector<Sparams>& records = f->records;
    if (setup.bigMode) {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].area() <= 0)
                continue; // a part no tile reaches adds nothing
            Sparams p;
            p.frame = frame(parts[i]);
            p.frameGray = gray(parts[i]);
            p.referenceGray = referenceGray(parts[i]);
            p.sum = &sums[i];
            p.weight = &weights[i];
            p.tiles = &partTiles[i];
            p.tileSize = setup.tileSize;
            p.matchScale = setup.matchScale;
            p.taskNumber = 0;
            p.smallPlanet = setup.smallPlanet;
            records.push_back(p);
        }
    } else {
        for (size_t k = 0; k < sums.size(); ++k) {
            Sparams p;
            p.frame = frame(work);
            p.frameGray = gray(work);
            p.referenceGray = referenceGray(work);
            p.sum = &sums[k];
            p.weight = &weights[k];
            p.tiles = &workTiles;
            p.tileSize = setup.tileSize;
            p.matchScale = setup.matchScale;
            p.taskNumber = int(k) + 1;
            p.taskCount = int(sums.size());
            p.smallPlanet = setup.smallPlanet;
            p.coverage = workCoverage;
            records.push_back(p);
        }
    }
    // Large frames one at a time; others a few ahead.
    const std::size_t mostInFlight = setup.bigMode ? 1 : 4;
    {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [this, mostInFlight] {
            std::size_t busy = 0;
            for (const auto& g : inFlight)
                busy += g->remaining > 0 ? 1 : 0;
            return busy < mostInFlight;
        });
        if (lanes.size() < records.size())
            lanes.resize(records.size());
        f->remaining = int(records.size());
        inFlight.push_back(f);
    }
    // Task k follows task k of the frames before (records in the same order).
    for (size_t k = 0; k < records.size(); ++k) {
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            lanes[k].waiting.push_back(f);
            start = !lanes[k].running;
            lanes[k].running = lanes[k].running || start;
        }
        if (start) {
            if (k > 0 && pauseBetweenStarts)
                QThread::msleep(2);
            QtConcurrent::run([this, k] { RunLane(k); });
        }
    }
    cv::accumulate(frame, plainSum);
    ++added;
}

void MultiPointStacker::RunLane(std::size_t k)
{
    for (;;) {
        std::shared_ptr<InFlight> f;
        bool skip = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (lanes[k].waiting.empty()) {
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
        if (!skip) {
            try {
                result = int(TilesRegister_Task(f->records[k]));
            } catch (...) {
                raised = std::current_exception();
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (result == TileTask_SearchFailed)
                ++f->failed;
            if (raised) {
                abandon = true;
                if (!f->raised)
                    f->raised = raised;
            }
            --f->remaining;
        }
        ended.notify_all();
    }
}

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
    if (raised)
        std::rethrow_exception(raised);
    return counts;
}

std::vector<int> MultiPointStacker::Finished()
{
    std::unique_lock<std::mutex> lock(mutex);
    return TakeEnded(lock);
}

void MultiPointStacker::WaitForAllInFlight(std::unique_lock<std::mutex>& lock)
{
    ended.wait(lock, [this] {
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
    cv::Mat S = cv::Mat::zeros(area.size(), plainSum.type());
    cv::Mat W = cv::Mat::zeros(area.size(), CV_64FC1);
    for (size_t i = 0; i < sums.size(); ++i) {
        const cv::Rect place = setup.bigMode ? parts[i] : work;
        if (place.area() <= 0)
            continue;
        const cv::Rect common = Rect_Intersection(place, area);
        if (common.area() > 0) {
            S(common - area.tl()) += sums[i](common - place.tl());
            W(common - area.tl()) += weights[i](common - place.tl());
        }
        if (release) {
            sums[i].release();
            weights[i].release();
        }
    }
    const int channels = plainSum.channels();
    cv::Mat W3 = W;
    if (channels == 3)
        cv::merge(std::vector<cv::Mat>{W, W, W}, W3);
    cv::Mat tileMean;
    cv::divide(S, W3, tileMean, 1, CV_32F);
    tileMean.setTo(cv::Scalar::all(0), W3 <= 0);

    const int depth = setup.tileReference.depth();
    cv::Mat mean16;
    ConvertTo16U(depth, plainSum * (1.0 / added), mean16);
    cv::Mat blended = mean16(area);
    Tiles_BlendIntoMean(depth, tileMean, W3, blended, d);
    result = mean16;
    return true;
}

} // namespace Calculate
