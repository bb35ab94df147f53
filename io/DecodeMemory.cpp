#include "io/DecodeMemory.h"

#include <limits>
#include <new>

QString DecodeMemory_RefusalReason(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("not enough memory to decode %1 x %2 pixels").arg(width).arg(height);
}

bool DecodeReservation::Reserve(std::int64_t bytes)
{
    block.reset();
    if (bytes <= 0)
        return true;
    if (std::uint64_t(bytes) > std::numeric_limits<std::size_t>::max())
        return false;
    block.reset(new (std::nothrow) char[std::size_t(bytes)]);
    return block != nullptr;
}
