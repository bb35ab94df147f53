#include "support/PeakMemory.h"

#include <QFile>

qint64 PeakMemory_ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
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
