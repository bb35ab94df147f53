#pragma once
// The script a stand-in RAW helper follows (tests/fuzz/RawHelperStandIn.cpp):
// the file whose path the program sends is read as, in order,
//   one fate byte and a RawHelper::Reply   the answer to Open or Identify
//   4 bytes, little-endian                 the image memory file's size
//   one fate byte and a RawHelper::Reply   the answer to Develop
// Bytes missing at the end read as zero. A fate byte's low two bits: 0 the
// whole reply, 1 no reply (the helper ends), 2 half the reply then the end,
// 3 an abort; bit 2 keeps the magic of the script instead of the right one.
#include "rawhelper/RawHelperProtocol.h"

#include <cstdint>

namespace RawHelperStandIn {
constexpr std::uint32_t kMaxImageBytes = 16u << 20;  // the memory file's size is capped there
enum Fate : std::uint8_t { Whole = 0, None = 1, Half = 2, Abort = 3, KeepMagic = 4 };
}  // namespace RawHelperStandIn
