#pragma once
#include <functional>

// A step's pieces run side by side, the step waiting for them: the calling
// thread works too and takes every piece no other thread has taken, so the
// step ends even where the system can start no thread (under an
// address-space limit), never waiting for one.
namespace Calculate {

// The most pieces Parallel_Map runs at once by default: the ideal thread
// count of the machine, the calling thread among them.
int Parallel_Threads();

// work(0) to work(count - 1), each once, at most atOnce at a time (0:
// Parallel_Threads()), on the map's threads and the calling thread; returns
// when every piece has run. The first exception of a piece is raised again
// here once every piece has run.
void Parallel_Map(int count, const std::function<void(int)>& work, int atOnce = 0);

} // namespace Calculate
