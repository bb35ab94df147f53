/*
 * Takes snapshots of the kernel's read counters for this process and subtracts one from another.
 * The counters cover every thread, so reads made elsewhere in the process during the scope are
 * counted as well.
 */
#include "support/ProcessReads.h"

#include <QByteArray>
#include <QFile>
#include <QList>

ProcessReads ProcessReads_SoFar()
{
    ProcessReads reads;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return reads;
    const QByteArray text = io.readAll();
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> field = line.split(':');
        // The text ends in a newline, so the last piece is empty and is skipped here.
        if (field.size() != 2)
            continue;
        if (field[0] == "rchar")
            reads.bytes = field[1].trimmed().toLongLong();
        else if (field[0] == "syscr")
            reads.calls = field[1].trimmed().toLongLong();
    }
    return reads;
}

ProcessReadsSince::ProcessReadsSince() : start(ProcessReads_SoFar()) {}

ProcessReads ProcessReadsSince::Reads() const
{
    const ProcessReads now = ProcessReads_SoFar();
    // The read of /proc/self/io that gave `start` is counted in `now`.
    return {now.bytes - start.bytes, now.calls - start.calls};
}
