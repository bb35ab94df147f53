/*
 * Reads the process's own memory figures from /proc, resets the peak, and can cap the address
 * space so that no thread starts. Growth is measured by resetting the peak first and then taking
 * it as the start.
 */
#include "support/PeakMemory.h"

#include <QFile>

#include <sys/resource.h>

#include <cstdio>
#include <system_error>
#include <thread>

namespace {
// The value in kB of a line of /proc/self/status ("VmHWM:"), -1 for none.
qint64 StatusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // From "VmHWM:   5120 kB" the key is cut off and the first word left, 5120, is the value.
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

bool PeakMemory_LimitSoNoThreadStarts(qint64 spareKb)
{
    const qint64 held = PeakMemory_AddressSpaceKb() * 1024;
    rlimit limit;
    // The hard limit drops too, so an unprivileged process cannot raise it again: call this only
    // in a process about to end.
    limit.rlim_cur = limit.rlim_max = rlim_t(held + spareKb * 1024);
    if (held < 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fprintf(stderr, "no limit set\n");
        return false;
    }
    try {
        std::thread([] {}).join();
        std::fprintf(stderr, "a thread still starts\n");
        return false;
    } catch (const std::system_error&) {
    }
    return true;
}

PeakMemoryGrowth::PeakMemoryGrowth()
{
    PeakMemory_Reset();
    start = PeakMemory_ResidentKb();
}
