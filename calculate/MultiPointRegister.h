#pragma once
#include <opencv2/core.hpp>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

// Tile matching and accumulation of the multi-point registration, and the
// blend of the tile mean into the plain mean. The tile sums are kept in
// double precision: every added value is an integer sample times an integer
// weight, so the sums are exact and do not depend on how the tiles were
// shared between tasks.
namespace Calculate {

// Pixels added on each side of a tile of size T to form its search window.
int Tiles_SearchMargin(int T);
// The tile grown by its margin, cut to coverage when that has an area, else
// to frame; the zero rectangle when nothing is left.
cv::Rect Tiles_SearchRect(const cv::Rect& tile, int T, const cv::Rect& frame, const cv::Rect& coverage);
// Ramp width of the pyramid weights: min(13, (min(w, h) - 1) / 2).
int Tiles_FeatherWidth(const cv::Size& size);
// One-channel float image, 1 + min(ramp, distance to the nearest border).
cv::Mat Tiles_FeatherWeights(const cv::Size& size, int ramp);
// Share of the tile result for a disk target (1 down to 0.5 for targets
// large against T; 1 outside 24 <= T <= 64).
double Tiles_TargetWeight(const cv::Rect& target, int T);
// eroded = mask eroded (3 x 3, replicated border); ring = mask - eroded.
void Mask_InnerRing(const cv::Mat& mask, cv::Mat& eroded, cv::Mat& ring, int iterations);
// plainMean (16-bit, 1/3 channels) takes tileMean (in stream units, float)
// where coverage is above 0, feathered over 9 pixels at the covered area's
// edge; depth is the stream's (CV_8U scales the tile mean by 255); d < 1
// mixes the plain mean into the tile mean first.
void Tiles_BlendIntoMean(int depth, const cv::Mat& tileMean, const cv::Mat& coverage, cv::Mat& plainMean, double d);

// Task record of one share of the tiles of one frame. Everything a task reads
// is in here: the window's coverage rectangle, target size and share count are
// copied in before the tasks start.
struct Sparams {
    cv::Mat frame;                          // shifted, calibrated frame (or part), read only
    cv::Mat frameGray;                      // its grey copy
    cv::Mat referenceGray;                  // grey tile reference (or the same part of it)
    cv::Mat* sum = nullptr;                 // CV_64F, channels of frame, written by this task only
    cv::Mat* weight = nullptr;              // CV_64FC1
    const std::vector<cv::Rect>* tiles = nullptr; // in frame coordinates
    double tileSize = 48;
    int matchScale = 1;                     // MatchFrame pre-scaling code
    int taskNumber = 0;                     // 0: every tile; k >= 1: tiles k - 1, k - 1 + N, ...
    int taskCount = 1;                      // N
    bool smallPlanet = false;               // add tiles unsearched, weight 1
    cv::Rect coverage;                      // search windows' limit; empty: the frame
};

// What a task reports.
enum TileTaskResult { TileTask_NoWork = 0, TileTask_Done = 1, TileTask_SearchFailed = 2 };

// Searches each tile of the share in a window around its place and adds the
// content found, weighted by the pyramid, at the tile's reference place.
TileTaskResult TilesRegister_ShiftAndAdd(const Sparams& p);
// NoWork for no tiles or grey images with several channels; otherwise the
// result of TilesRegister_ShiftAndAdd.
TileTaskResult TilesRegister_Task(const Sparams& p);

// Accumulators of a multi-point stack over frames of one size and type: the
// plain sum of the whole-frame-aligned frames and the tile sums and weights,
// one pair per task (parallel mode) or per part of a large frame (big mode).
// In parallel mode a few frames are in flight: task k of a frame starts as soon
// as task k of the frame before has ended (each task adds into its own
// accumulators, frame after frame in order, so the sums are those of frames
// stacked one at a time), not when the whole frame before has.
class MultiPointStacker
{
public:
    MultiPointStacker() = default;
    // Waits for the frames still in flight.
    ~MultiPointStacker();
    MultiPointStacker(const MultiPointStacker&) = delete;
    MultiPointStacker& operator=(const MultiPointStacker&) = delete;

    struct Setup {
        std::vector<cv::Rect> tiles; // reference-frame coordinates
        double tileSize = 48;
        int matchScale = 1;
        cv::Mat tileReference;       // the frames' type
        bool bigMode = false;        // 8 parts of 4 x 2
        int threads = 1;             // tasks in parallel mode
        double memoryBudget = 0;     // bytes for the task accumulators; 0: no limit
        bool smallPlanet = false;
        cv::Rect coverage;
    };
    enum InitResult { Init_Ok = 0, Init_NoTiles = 1, Init_SplitFailed = 2, Init_BadReference = 3 };

    // Allocates the accumulators (zero).
    InitResult Init(const Setup& setup);
    // Tasks the parallel mode runs (threads capped by the memory budget), or 8.
    int TaskCount() const { return int(sums.size()); }
    // Tiles before the split and the sum of the eight parts' counts (big mode).
    int TilesBefore() const { return int(setup.tiles.size()); }
    int TilesAfter() const { return tilesAfter; }

    // Runs the tile tasks on the frame (shifted and calibrated, the reference's
    // type and size), waits for them, then adds it to the plain sum. Returns how
    // many tasks stopped on a failed search. A task's exception is raised here.
    int AddFrame(const cv::Mat& frame);
    // As AddFrame, returning once the frame's tasks are started and it is in the
    // plain sum; it waits only while the frames in flight are too many.
    void Submit(const cv::Mat& frame);
    // For each frame whose tasks have all ended since the last call, in order, how
    // many stopped on a failed search. A task's exception is raised here.
    std::vector<int> Finished();
    // Waits until every frame's tasks have ended, then as Finished.
    std::vector<int> Drain();
    int FramesAdded() const { return added; }

    // 16-bit result of the frames so far: plain mean with the tile mean blended
    // in (weight d). With release, the task accumulators are freed as they are
    // summed (no frame may be added afterwards). False when no frame was added.
    // Waits for the frames in flight (their counts stay for Finished).
    bool Result(cv::Mat& result, double d, bool release);

private:
    // A frame whose tasks have not all been collected.
    struct InFlight {
        cv::Mat frame, gray;
        std::vector<Sparams> records;
        int remaining = 0;
        int failed = 0;
        std::exception_ptr raised;
    };
    // The frames waiting for task k, and whether a pool task runs them.
    struct Lane {
        std::deque<std::shared_ptr<InFlight>> waiting;
        bool running = false;
    };
    void RunLane(std::size_t k);
    // Under the lock: the counts of the ended frames at the front, in order.
    std::vector<int> TakeEnded(std::unique_lock<std::mutex>& lock);
    // Under the lock: waits until no frame in flight has tiles left.
    void WaitForAllInFlight(std::unique_lock<std::mutex>& lock);
    void WaitForLanes();

    std::mutex mutex;
    std::condition_variable ended;
    std::deque<std::shared_ptr<InFlight>> inFlight;
    std::vector<Lane> lanes;
    bool abandon = false;

    Setup setup;
    cv::Mat referenceGray;
    std::vector<cv::Rect> parts;                 // big mode: grown parts
    std::vector<std::vector<cv::Rect>> partTiles;
    cv::Rect tileArea;                           // bounding box of the tiles
    cv::Rect work;                               // parallel mode: what the tasks see
    std::vector<cv::Rect> workTiles;             // the tiles in work's coordinates
    cv::Rect workCoverage;
    std::vector<cv::Mat> sums, weights;
    cv::Mat plainSum;
    int added = 0;
    int tilesAfter = 0;
    bool pauseBetweenStarts = false;
};

} // namespace Calculate
