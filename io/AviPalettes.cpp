#include "io/AviPalettes.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kEntries = 256;
constexpr int kEntryBytes = 4;
// Unchanged entries between two changed ones that still join their runs: a
// run of its own costs about as much.
constexpr int kJoinedGap = 4;
// Changed entries after which the whole palette is kept again, so that a
// palette is made from at most this many entries past a whole one (and the
// whole ones take no more memory than the runs).
constexpr size_t kEntriesBetweenWholes = 256;

bool SameEntry(const char* a, const char* b, int k)
{
    return memcmp(a + kEntryBytes * k, b + kEntryBytes * k, kEntryBytes) == 0;
}
}  // namespace

void AviPalettes::Reset(const QByteArray& first)
{
    initial = last = first;
    runs.clear();
    entries.clear();
    wholes.clear();
    entriesSinceWhole = 0;
    built.clear();
    builtRuns = 0;
}

void AviPalettes::Add(qint64 position, const QByteArray& palette)
{
    if (palette.size() != kEntries * kEntryBytes || last.size() != palette.size())
        return;
    const char* before = last.constData();
    const char* after = palette.constData();
    bool changed = false;
    for (int k = 0; k < kEntries;) {
        if (SameEntry(before, after, k)) {
            ++k;
            continue;
        }
        int end = k + 1;  // one past the run's last changed entry
        for (int next = end; next < kEntries && next <= end + kJoinedGap; ++next)
            if (!SameEntry(before, after, next))
                end = next + 1;
        runs.push_back({position, quint32(entries.size()), quint16(k), quint16(end - k)});
        entries.append(after + kEntryBytes * k, kEntryBytes * (end - k));
        entriesSinceWhole += size_t(end - k);
        changed = true;
        k = end;
    }
    if (!changed)
        return;
    last = palette;
    if (entriesSinceWhole >= kEntriesBetweenWholes) {
        wholes.push_back({runs.size(), palette});
        entriesSinceWhole = 0;
    }
}

const QByteArray& AviPalettes::At(qint64 position)
{
    const size_t upTo = size_t(std::upper_bound(runs.begin(), runs.end(), position,
                                                [](qint64 p, const Run& run) { return p < run.position; })
                               - runs.begin());
    if (upTo == 0)
        return initial;
    if (!built.isEmpty() && upTo == builtRuns)
        return built;
    // From the last whole palette before, or on from the one built last
    // when that lies closer.
    const auto whole = std::upper_bound(wholes.begin(), wholes.end(), upTo,
                                        [](size_t run, const Whole& w) { return run < w.run; });
    const size_t wholeRun = whole == wholes.begin() ? 0 : (whole - 1)->run;
    size_t from = builtRuns;
    if (built.isEmpty() || builtRuns > upTo || builtRuns < wholeRun) {
        built = whole == wholes.begin() ? initial : (whole - 1)->palette;
        from = wholeRun;
    }
    char* palette = built.data();
    for (size_t r = from; r < upTo; ++r)
        memcpy(palette + kEntryBytes * runs[r].first, entries.constData() + runs[r].offset,
               size_t(kEntryBytes) * runs[r].count);
    builtRuns = upTo;
    return built;
}
