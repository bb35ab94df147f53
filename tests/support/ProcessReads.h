#pragma once

// What this process has read so far (/proc/self/io): the bytes read calls
// handed over and the calls; zeros when it cannot be read.
struct ProcessReads {
    long long bytes = 0;
    long long calls = 0;
};
ProcessReads ProcessReads_SoFar();

// The reads made over a scope, less the reads of /proc/self/io themselves.
class ProcessReadsSince
{
public:
    ProcessReadsSince();
    ProcessReads Reads() const;

private:
    ProcessReads start;
};
