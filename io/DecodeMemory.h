#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The line of an image whose decoding cannot get the memory it needs.
QString DecodeMemory_RefusalReason(std::int64_t width, std::int64_t height);

// Memory asked for before a file is read, for the steps after the read that
// make a second image: so that a file whose decoding cannot get it is refused
// before a read that may take many seconds, and the step finds the memory let
// go just before it. Its pages are never touched: it costs no resident memory.
class DecodeReservation
{
public:
    // False when the bytes cannot be had; 0 bytes always can.
    bool Reserve(std::int64_t bytes);
    void Release() { blocks.clear(); }

private:
    // In blocks of 256 MB at most, none a larger request than the steps make.
    std::vector<std::unique_ptr<char[]>> blocks;
};
