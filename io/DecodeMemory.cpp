/*
 * Words the refusal of an image too large to decode, and holds memory in blocks until it is
 * released.
 */
#include "io/DecodeMemory.h"

#include <algorithm>
#include <new>

QString DecodeMemory_RefusalReason(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("not enough memory to decode %1 x %2 pixels").arg(width).arg(height);
}

bool DecodeReservation::Reserve(std::int64_t bytes)
{
    blocks.clear();
    constexpr std::int64_t kBlock = std::int64_t(256) << 20;
    // 600 MB is asked for as 256, 256 and 88 MB; if one block fails, those already held are let
    // go.
    for (std::int64_t left = bytes; left > 0; left -= kBlock) {
        const std::size_t size = std::size_t(std::min(left, kBlock));
        blocks.emplace_back(new (std::nothrow) char[size]);
        if (!blocks.back()) {
            blocks.clear();
            return false;
        }
    }
    return true;
}
