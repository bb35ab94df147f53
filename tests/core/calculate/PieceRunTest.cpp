#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "calculate/Calculate_Memory.h"
#include "calculate/Calculate_Tiles.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

// A neighbourhood operation, so a seam would show when a margin is lost.
bool Blur5(const cv::Mat& piece, cv::Mat& result)
{
    cv::GaussianBlur(piece, result, cv::Size(5, 5), 0);
    return true;
}

} // namespace

TEST(PieceRun, ThreadedTilesEqualOnePassSeamsIncluded)
{
    const cv::Mat src = TestImage_Ramp(1003, 811, CV_16UC3);
    PieceLayout layout;
    ASSERT_EQ(PieceLayout_EightTiles(src, 0, 10, layout), 8);
    ASSERT_EQ(layout.grown.size(), 8u);
    for (int perWave : {1, 2, 4, 8}) {
        cv::Mat whole, tiled;
        Blur5(src, whole);
        ASSERT_TRUE(Pieces_RunThreaded(src, tiled, layout, perWave, Blur5));
        ASSERT_EQ(tiled.size(), src.size());
        // OpenCV's 16-bit blur may round a view differently by one step.
        EXPECT_LE(cv::norm(whole, tiled, cv::NORM_INF), 1.0) << perWave;
    }
}

TEST(PieceRun, SequentialTilesEqualOnePass)
{
    const cv::Mat src = TestImage_Ramp(1600, 900, CV_8UC1);
    cv::Mat whole, tiled;
    Blur5(src, whole);
    int calls = 0;
    ASSERT_TRUE(EightTiles_RunSequential(
        src, tiled, [&](const cv::Mat& p, cv::Mat& r) { ++calls; return Blur5(p, r); }, 1000000, 75));
    EXPECT_EQ(calls, 8);
    EXPECT_LE(cv::norm(whole, tiled, cv::NORM_INF), 1.0);
    // Below the pixel limit: one call on the whole image.
    calls = 0;
    ASSERT_TRUE(EightTiles_RunSequential(src, tiled, [&](const cv::Mat& p, cv::Mat& r) { ++calls; return Blur5(p, r); }));
    EXPECT_EQ(calls, 1);
}

TEST(PieceRun, AFailedPieceFailsTheRunAndLeavesTheOutput)
{
    const cv::Mat src = TestImage_Ramp(1000, 1000, CV_8UC1);
    PieceLayout layout;
    ASSERT_EQ(PieceLayout_EightTiles(src, 0, 75, layout), 8);
    std::atomic<int> calls{0};
    const PieceFunction failSixth = [&](const cv::Mat& p, cv::Mat& r) {
        const int n = ++calls;
        if (n == 6)
            return false;
        return Blur5(p, r);
    };
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(Pieces_RunThreaded(src, out, layout, 8, failSixth));
    EXPECT_EQ(out.size(), cv::Size(3, 3));
    calls = 0;
    EXPECT_FALSE(EightTiles_RunSequential(src, out, failSixth, 0, 75));
    EXPECT_EQ(out.size(), cv::Size(3, 3));
    // A piece of the wrong size cannot be joined.
    EXPECT_FALSE(Pieces_RunThreaded(src, out, layout, 4, [](const cv::Mat& p, cv::Mat& r) {
        r = cv::Mat(p.rows - 1, p.cols, p.type(), cv::Scalar(0));
        return true;
    }));
    EXPECT_EQ(out.size(), cv::Size(3, 3));
}

TEST(PieceRun, TaskExceptionIsRaisedAfterEveryTaskHasFinished)
{
    std::atomic<int> finished{0};
    std::vector<std::function<bool()>> tasks;
    for (int i = 0; i < 4; ++i)
        tasks.push_back([i, &finished]() -> bool {
            if (i == 0)
                throw std::runtime_error("task");
            cv::Mat m(400, 400, CV_32F);
            cv::randu(m, 0, 1);
            cv::GaussianBlur(m, m, cv::Size(31, 31), 0);
            ++finished;
            return true;
        });
    EXPECT_ANY_THROW(Pool_RunInWaves(tasks, 4));
    EXPECT_EQ(finished.load(), 3);
}

// Working frames from the large-frame allocator behave as any image: large and small ones hold
// what is written, outlive their maker through copies, and images created later in the same
// header come from it too.
TEST(LargeFrame, HoldsDataAndOutlivesCopies)
{
    cv::Mat kept;
    for (const cv::Size size : {cv::Size(4050, 3072), cv::Size(17, 5)}) {
        cv::Mat frame = Calculate::Memory_LargeFrame(size.height, size.width, CV_32FC1);
        ASSERT_EQ(frame.size(), size);
        ASSERT_TRUE(frame.isContinuous());
        cv::randu(frame, 0.0, 1.0);
        kept = frame;
        const cv::Mat copy = frame.clone();
        frame.release();
        EXPECT_EQ(cv::norm(kept, copy, cv::NORM_INF), 0.0);
    }
    cv::Mat converted;
    converted.allocator = Calculate::Memory_LargeFrameAllocator();
    cv::Mat(3000, 1000, CV_16UC3, cv::Scalar(1, 2, 65535)).convertTo(converted, CV_32F, 1.0 / 65535.0);
    EXPECT_EQ(converted.u->currAllocator, Calculate::Memory_LargeFrameAllocator());
    EXPECT_EQ(converted.at<cv::Vec3f>(2999, 999), cv::Vec3f(1.0f / 65535, 2.0f / 65535, 1.0f));
}

// A freed large frame is kept and serves the next one of about its size, not a much smaller
// one; kept buffers are whole again for their next user.
TEST(LargeFrame, FreedFramesServeTheNextOfTheirSize)
{
    const std::size_t before = Calculate::Memory_KeptBytes();
    cv::Mat first = Calculate::Memory_LargeFrame(3000, 1000, CV_32FC1); // 12 MB
    const uchar* data = first.data;
    first.release();
    EXPECT_GE(Calculate::Memory_KeptBytes(), before + std::size_t(12000000));
    cv::Mat small = Calculate::Memory_LargeFrame(1000, 1000, CV_32FC1); // 4 MB: not from it
    EXPECT_NE(small.data, data);
    cv::Mat again = Calculate::Memory_LargeFrame(2900, 1000, CV_32FC1);
    EXPECT_EQ(again.data, data);
    again.setTo(cv::Scalar(7));
    EXPECT_EQ(again.at<float>(2899, 999), 7.0f);
    EXPECT_EQ(Calculate::Memory_KeptBytes(), before);
}

// Medium images (64 KB up to 8 MB) come from the huge-page regions: each holds what is
// written while others of mixed sizes are made and freed on several threads, freed ranges
// serve later images, and the bytes in use return to what they were.
TEST(LargeFrame, MediumImagesShareTheirRegionsSafely)
{
    const std::size_t before = Calculate::Memory_MediumBytesInUse();
    cv::Mat small = Calculate::Memory_LargeFrame(100, 100, CV_8UC1); // 10 KB: not from them
    EXPECT_EQ(Calculate::Memory_MediumBytesInUse(), before);
    {
        cv::Mat medium = Calculate::Memory_LargeFrame(481, 640, CV_8UC1); // 76 granules of 4 KB
        EXPECT_EQ(Calculate::Memory_MediumBytesInUse(), before + std::size_t(76 * 4096));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(medium.data) % 4096, 0u);
    }
    EXPECT_EQ(Calculate::Memory_MediumBytesInUse(), before);
    std::atomic<int> wrong{0};
    cv::parallel_for_(cv::Range(0, 8), [&wrong](const cv::Range& range) {
        for (int t = range.start; t < range.end; ++t) {
            cv::RNG rng(unsigned(t + 1));
            std::vector<std::pair<cv::Mat, int>> held;
            for (int k = 0; k < 60; ++k) {
                const int rows = rng.uniform(20, 700), cols = rng.uniform(1000, 3000);
                cv::Mat m;
                m.allocator = Calculate::Memory_LargeFrameAllocator();
                m.create(rows, cols, CV_8UC1);
                const int value = (t * 60 + k) % 251;
                m.setTo(value);
                held.emplace_back(m, value);
                if (held.size() > 6) {
                    const std::size_t drop = std::size_t(rng.uniform(0, int(held.size())));
                    const auto& h = held[drop];
                    double low = 0, high = 0;
                    cv::minMaxLoc(h.first, &low, &high);
                    if (low != h.second || high != h.second)
                        ++wrong;
                    held.erase(held.begin() + std::ptrdiff_t(drop));
                }
            }
            for (const auto& h : held) {
                double low = 0, high = 0;
                cv::minMaxLoc(h.first, &low, &high);
                if (low != h.second || high != h.second)
                    ++wrong;
            }
        }
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Calculate::Memory_MediumBytesInUse(), before);
}
