#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The palettes of an AVI palette source, chunk by chunk, however many changes
// the file holds: each change is kept as the runs of entries it changed, with
// the whole palette now and then to start from, so the memory follows the
// entries changed (a change of one entry costs a few bytes). Palettes are
// FFmpeg's: 256 entries of 4 bytes.
class AviPalettes
{
public:
    // Forgets every change; `initial` is the palette before the first one.
    void Reset(const QByteArray& initial);
    // The palette in force from the chunk at `position` on; positions come
    // in increasing order. A palette equal to the one in force adds nothing.
    void Add(qint64 position, const QByteArray& palette);
    // The palette in force at the chunk at `position`: the initial one, then
    // every change added at or before it.
    const QByteArray& At(qint64 position);

private:
    struct Run {
        qint64 position;
        quint32 offset;  // of its entries in `entries`
        quint16 first;
        quint16 count;
    };
    // The palette after the runs before `run`.
    struct Whole {
        size_t run;
        QByteArray palette;
    };
    QByteArray initial;
    QByteArray last;  // the palette after every change added
    std::vector<Run> runs;
    QByteArray entries;
    std::vector<Whole> wholes;
    size_t entriesSinceWhole = 0;
    // The palette At() gave last, after the runs before `builtRuns`.
    QByteArray built;
    size_t builtRuns = 0;
};
