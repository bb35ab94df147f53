#include <gtest/gtest.h>

#include "calculate/Calculate_Parallel.h"
#include "support/PeakMemory.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Calculate;

namespace {
// In the death test's child: OpenCV's loops under an address-space limit,
// with room for threads or with none for a thread: each stripe runs once, and
// a blur is the blur of one thread. The outcome said on stderr; an alarm ends
// a child that waits.
[[noreturn]] void OpenCvLoopsUnderALimit(bool threadsStart)
{
    alarm(60);
    // The output made before the limit, which the blur reuses.
    cv::Mat image(600, 800, CV_32FC1), blurred(image.size(), image.type()), alone;
    cv::RNG(5).fill(image, cv::RNG::UNIFORM, 0, 1);
    // (OpenCV's own threading starts none of its threads for it)
    cv::setNumThreads(1);
    cv::GaussianBlur(image, alone, cv::Size(9, 9), 2.0);
    cv::setNumThreads(-1);
    rlimit roomy;
    roomy.rlim_cur = roomy.rlim_max = rlim_t(PeakMemory_AddressSpaceKb() * 1024 + (qint64(64) << 30));
    if (threadsStart ? setrlimit(RLIMIT_AS, &roomy) != 0 : !PeakMemory_LimitSoNoThreadStarts())
        std::_Exit(1);
    Parallel_ConfigureOpenCv();
    std::vector<int> runs(1000, 0);
    cv::parallel_for_(cv::Range(0, int(runs.size())), [&runs](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            ++runs[size_t(i)];
    });
    cv::GaussianBlur(image, blurred, cv::Size(9, 9), 2.0);
    const bool once = std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; });
    std::fprintf(stderr, once && cv::norm(blurred, alone, cv::NORM_INF) == 0 ? "loops ended\n" : "loops wrong\n");
    std::_Exit(0);
}
} // namespace

// Every piece once, never more at a time than asked, the calling thread among
// them; a map inside a piece (its pool then busy) ends too.
TEST(ParallelMap, RunsEachPieceOnceAtMostAtOnceAtATime)
{
    for (const int atOnce : {1, 3, 0}) {
        std::vector<std::atomic<int>> runs(200);
        std::atomic<int> running{0}, most{0}, inner{0};
        Parallel_Map(
            int(runs.size()),
            [&](int i) {
                const int now = ++running;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                volatile double x = 0;
                for (int k = 0; k < 20000; ++k)
                    x = x + std::sqrt(double(k + i));
                if (i % 50 == 0)
                    Parallel_Map(8, [&](int) { ++inner; });
                ++runs[size_t(i)];
                --running;
            },
            atOnce);
        for (const std::atomic<int>& r : runs)
            EXPECT_EQ(r.load(), 1) << atOnce;
        EXPECT_LE(most.load(), atOnce > 0 ? atOnce : Parallel_Threads()) << atOnce;
        EXPECT_EQ(inner.load(), 4 * 8) << atOnce;
    }
}

// OpenCV's own threading (TBB) ended the process, or threw from any OpenCV
// call, when it could not start a thread.
TEST(ParallelMap, RunsOpenCvLoopsUnderAnAddressSpaceLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool threadsStart : {true, false})
        EXPECT_EXIT(OpenCvLoopsUnderALimit(threadsStart), ::testing::ExitedWithCode(0), "loops ended")
            << threadsStart;
}
