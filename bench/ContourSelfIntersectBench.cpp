// The self-intersection test of a long contour (the 20,000 points a contour
// file may hold, and five times that), against its floor: sorting the ends of
// its edges in the sweep's order, which any sort-based test does first.
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "calculate/Calculate_Contour.h"

static void BM_ContourSelfIntersects_vs_SortingItsEnds(benchmark::State& state)
{
    const int n = int(state.range(0));
    Calculate::ContourF circle;
    for (int i = 0; i < n; ++i)
        circle << QPointF(500 + 400 * std::cos(2 * M_PI * i / n), 500 + 400 * std::sin(2 * M_PI * i / n));
    bool crossed = true;
    Bench_RunRatio(
        state, [&]() { crossed = Calculate::Contour_SelfIntersects(circle); },
        [&]() {
            std::vector<QPointF> ends;
            ends.reserve(size_t(2 * n));
            for (int k = 0; k < n; ++k) {
                ends.push_back(circle[k]);
                ends.push_back(circle[(k + 1) % n]);
            }
            std::sort(ends.begin(), ends.end(), [](const QPointF& a, const QPointF& b) {
                return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
            });
            benchmark::DoNotOptimize(ends.data());
        });
    if (crossed)
        state.SkipWithError("a circle does not cross itself");
}
BENCHMARK(BM_ContourSelfIntersects_vs_SortingItsEnds)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
