#include "support/PeakMemory.h"

#include <QFile>

namespace {
// The value in kB of a line of /proc/self/status ("VmHWM:"), -1 for none.
qint64 StatusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
}  // namespace

qint64 PeakMemory_ResidentKb()
{
    return StatusKb("VmHWM:");
}

qint64 PeakMemory_AddressSpaceKb()
{
    return StatusKb("VmSize:");
}

void PeakMemory_Reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

PeakMemoryGrowth::PeakMemoryGrowth()
{
    PeakMemory_Reset();
    start = PeakMemory_ResidentKb();
}
