#pragma once
// Times our operation and its floor in the same iteration, so one run gives
// the ratio whatever else the machine is doing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

inline double Bench_Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reports ours as the iteration time, the floor's mean as "floor_s" and
// ours / floor as "ratio". Each runs once before the timed iterations: a
// process's first use of memory costs far more on this kind of machine (a
// page fault per 4 KB) than the work done in it, and would make the ratio
// depend on what ran before in the process. That first call is reported
// apart as "first_ratio" (and "first_s"). Register with UseManualTime().
inline void Bench_RunRatio(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& floor)
{
    const double firstOurs = Bench_Seconds(ours);
    const double firstFloor = Bench_Seconds(floor);
    state.counters["first_s"] = firstOurs;
    state.counters["first_ratio"] = firstFloor > 0 ? firstOurs / firstFloor : 0;
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        const double o = Bench_Seconds(ours);
        const double f = Bench_Seconds(floor);
        oursTotal += o;
        floorTotal += f;
        state.SetIterationTime(o);
    }
    state.counters["floor_s"] = state.iterations() > 0 ? floorTotal / state.iterations() : 0;
    state.counters["ratio"] = floorTotal > 0 ? oursTotal / floorTotal : 0;
}
