#pragma once
#include <opencv2/core.hpp>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Parallel.h"

// Tile matching and accumulation of the multi-point registration, and the
// blend of the tile mean into the plain mean. Each tile sums the content found
// for it over the frames, unweighted, in exact integers, and counts the frames;
// its pyramid weights multiply the sum and the count once, when the tile sum and
// weight of the frame are formed. Every value is an integer, so the sums are
// exact and do not depend on how the tiles were shared between tasks.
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

// What one tile gathered over the frames: the sum of the content found for it,
// unweighted, and the number of frames that added it.
struct TileSum {
    cv::Mat sum;        // the tile's size; CV_16UC / CV_32SC(channels) for 8 / 16-bit frames, else CV_64FC(channels)
    cv::Mat carry;      // CV_64FC(channels): the 16/32-bit sums moved here before they could overflow
    int frames = 0;
    int sinceCarry = 0; // frames in sum since the last move
};
// Empty sums for the tiles, cut to frame, of frames of type (8/16-bit or float,
// 1 or 3 channels); a tile outside the frame gets an empty sum.
std::vector<TileSum> TileSums_Create(const std::vector<cv::Rect>& tiles, const cv::Rect& frame, int type);
// Adds content (the size and type of the tile's frames) to one tile's sum.
void TileSum_Add(const cv::Mat& content, TileSum& tile);
// Adds the tiles' sums times their pyramid weights (T x T tiles the T x T
// pyramid, cut ones their own, all 1 for a small planet) into sum
// (CV_64FC(channels)) and the weights times the frame counts into weight
// (CV_64FC1), each tile (cut to frame) at its place moved by at.
void TileSums_AddInto(const std::vector<TileSum>& sums, const std::vector<cv::Rect>& tiles, const cv::Rect& frame,
                      int T, bool smallPlanet, cv::Mat& sum, cv::Mat& weight, const cv::Point& at = cv::Point());

// The tasks the parallel mode runs at once: QThread::idealThreadCount(), but no more than the
// processors this process may run on (its affinity, which Qt 5 does not count), at least 1.
int MultiPoint_ThreadCount();

// Task record of one share of the tiles of one frame. Everything a task reads
// is in here: the window's coverage rectangle, target size and share count are
// copied in before the tasks start.
struct Sparams {
    cv::Mat frame;                          // shifted, calibrated frame (or part), read only
    cv::Mat frameGray;                      // its grey copy
    cv::Mat referenceGray;                  // grey tile reference (or the same part of it)
    std::vector<TileSum>* sums = nullptr;   // one per tile; this task writes those of its share only
    const std::vector<cv::Rect>* tiles = nullptr; // in frame coordinates
    double tileSize = 48;
    int matchScale = 1;                     // MatchFrame pre-scaling code
    int taskNumber = 0;                     // 0: every tile; k >= 1: tiles k - 1, k - 1 + N, ...
    int taskCount = 1;                      // N
    bool smallPlanet = false;               // add tiles unsearched, weight 1
    cv::Rect coverage;                      // search windows' limit; empty: the frame
    // Optional, prepared once: each tile's reference content (empty where MatchFrame
    // searches it), and frameGray for the searches (none: each search prepares its window).
    const std::vector<SqDiffTemplate>* templates = nullptr;
    const SqDiffImage* frameSearch = nullptr;
};

// The tiles of tiles, cut to frame, whose search (no pre-scaling) goes by the
// exact sums (SqDiff_MatchesDirectly) get their reference content prepared;
// the others an empty template.
std::vector<SqDiffTemplate> Tiles_PrepareTemplates(const cv::Mat& referenceGray, const std::vector<cv::Rect>& tiles,
                                                   int T, const cv::Rect& coverage);

// What a task reports.
enum TileTaskResult { TileTask_NoWork = 0, TileTask_Done = 1, TileTask_SearchFailed = 2 };

// Searches each tile of the share in a window around its place and adds the
// content found, weighted by the pyramid, at the tile's reference place.
TileTaskResult TilesRegister_ShiftAndAdd(const Sparams& p);
// NoWork for no tiles or grey images with several channels; otherwise the
// result of TilesRegister_ShiftAndAdd.
TileTaskResult TilesRegister_Task(const Sparams& p);

// Accumulators of a multi-point stack over frames of one size and type: the
// plain sum of the whole-frame-aligned frames and the tiles' sums (one set, each
// tile written by the one task whose share it is, or one set per part of a large
// frame in big mode). A few frames are in flight: a pool task prepares each
// (its shift, grey copy and search image), several at once; then, in order,
// task k of the frame starts as soon as task k of the frame before has ended
// (each task adds into its own tiles, and one more lane into the plain sum,
// frame after frame in order, so the sums are those of frames stacked one at a
// time), not when the whole frame before has.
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
        double memoryBudget = 0;     // bytes for the frames' search images in flight; 0: no limit
        bool smallPlanet = false;
        cv::Rect coverage;
    };
    enum InitResult { Init_Ok = 0, Init_NoTiles = 1, Init_SplitFailed = 2, Init_BadReference = 3 };

    // Allocates the accumulators (zero).
    InitResult Init(const Setup& setup);
    // Tasks the parallel mode runs (threads), or 8.
    int TaskCount() const { return int(TaskLanes()); }
    // Tiles before the split and the sum of the eight parts' counts (big mode).
    int TilesBefore() const { return int(setup.tiles.size()); }
    int TilesAfter() const { return tilesAfter; }

    // Runs the tile tasks on the frame (shifted and calibrated, the reference's
    // type and size) and adds it to the plain sum, and waits for them. Returns how
    // many tasks stopped on a failed search. A task's exception is raised here.
    int AddFrame(const cv::Mat& frame);
    // As AddFrame, returning at once; it waits only while the frames in flight are
    // too many. The frame's pixels must not change while it is in flight. A frame
    // given with a whole-pixel shift is stacked as TranslateMat(frame, shift) (moved
    // by it, zero where it uncovers), shifted by a pool task.
    void Submit(const cv::Mat& frame, const cv::Point& shift = cv::Point());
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
        cv::Point shift;
        SqDiffImage search;
        std::vector<Sparams> records;
        int remaining = 0; // its preparation, its tasks and its plain sum not yet ended
        int failed = 0;
        bool prepared = false, queued = false; // queued: given to the lanes
        std::exception_ptr raised;
    };
    // The frames waiting for task k (the last lane: for their plain sum), and
    // whether a pool task runs them.
    struct Lane {
        std::deque<std::shared_ptr<InFlight>> waiting;
        bool running = false;
    };
    void RunLane(std::size_t k);
    // Prepares f, then gives the prepared frames at the front, in order, to the lanes.
    void RunPreparation(const std::shared_ptr<InFlight>& f);
    // Shift, grey copy, search image and task records of a frame.
    void Prepare(InFlight& f);
    // Under the lock: queues f for lane k; true when a pool task must start for it.
    bool Queue(std::size_t k, const std::shared_ptr<InFlight>& f);
    void Start(std::size_t k);
    // A pool task, kept for the waits until it has ended.
    void Launch(const std::function<void()>& work);
    // Under the lock: waits until done(), running here the tasks where the
    // pool has no thread to begin them.
    void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
    // Under the lock: the counts of the ended frames at the front, in order.
    std::vector<int> TakeEnded(std::unique_lock<std::mutex>& lock);
    // Under the lock: waits until no frame in flight has tiles left.
    void WaitForAllInFlight(std::unique_lock<std::mutex>& lock);
    // Until no lane and no preparation runs.
    void WaitForLanes();
    std::size_t TaskLanes() const { return setup.bigMode ? parts.size() : std::size_t(taskCount); }

    // Frames in flight in parallel mode, and the most bytes their search images may take.
    static constexpr int kMostInFlight = 4;
    static constexpr double kSearchImagesMost = 512.0 * 1024 * 1024;

    std::mutex mutex;
    std::condition_variable ended;
    std::deque<std::shared_ptr<InFlight>> inFlight;
    std::vector<Lane> lanes; // the task lanes, then the plain sum's
    int preparing = 0;       // preparations running or starting their lanes
    std::deque<Parallel_Task<void>> started; // tasks started and perhaps not begun
    std::vector<SqDiffImage> spareSearches; // of frames ended, their buffers kept for the next
    bool abandon = false;

    Setup setup;
    cv::Mat referenceGray;
    std::vector<cv::Rect> parts;                 // big mode: grown parts
    std::vector<std::vector<cv::Rect>> partTiles;
    std::vector<std::vector<TileSum>> tileSums;  // per part, or one set
    std::vector<std::vector<SqDiffTemplate>> templates;
    cv::Rect tileArea;                           // bounding box of the tiles
    cv::Rect work;                               // parallel mode: what the tasks see
    std::vector<cv::Rect> workTiles;             // the tiles in work's coordinates
    cv::Rect workCoverage;
    bool searchEachFrame = false;                // a search image per frame (else per search)
    int taskCount = 0;
    cv::Mat plainSum;                            // as TileSum::sum, frame-sized
    cv::Mat plainCarry;                          // CV_64FC(channels)
    int plainSinceCarry = 0;
    int added = 0;
    int tilesAfter = 0;
    bool pauseBetweenStarts = false;
};

} // namespace Calculate
