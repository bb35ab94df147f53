#pragma once
#include <QtGlobal>

// The process's peak resident memory in kB (VmHWM) since the last reset, -1
// when it cannot be read.
qint64 PeakMemory_ResidentKb();
// The process's address space now in kB (VmSize), -1 when it cannot be read.
qint64 PeakMemory_AddressSpaceKb();
// Brings the peak back to what is resident now.
void PeakMemory_Reset();
// For a death test's child: limits the address space to what the process
// holds and spareKb more (less than a thread's stack), so that no thread can
// be started; false, said on stderr, when no limit could be set or a thread
// still starts.
bool PeakMemory_LimitSoNoThreadStarts(qint64 spareKb = 1024);

// How much the peak grows over a scope: the peak is reset when it is made.
class PeakMemoryGrowth
{
public:
    PeakMemoryGrowth();
    qint64 Kb() const { return PeakMemory_ResidentKb() - start; }

private:
    qint64 start;
};
