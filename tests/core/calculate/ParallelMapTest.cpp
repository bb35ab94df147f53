#include <gtest/gtest.h>

#include "calculate/Calculate_Parallel.h"

#include <atomic>
#include <cmath>
#include <vector>

using namespace Calculate;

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
