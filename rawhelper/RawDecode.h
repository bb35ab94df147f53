#pragma once
// The RAW decoding that runs inside the helper process (and in the RAW fuzz
// target): LibRaw opened, its declared sizes checked before anything is
// unpacked, then developed into 16-bit blue-green-red samples.
#include "rawhelper/RawHelperProtocol.h"

#include <cstdint>
#include <functional>
#include <string>

class LibRaw;

// The most pixels a RAW file may declare (as for image files).
constexpr std::int64_t kRawMaxPixels = 750000000;
// LibRaw's own ceiling on one raw buffer, well below its default of 2048.
constexpr unsigned kRawMaxMemoryMb = 1024;

// open_file, then the sizes: raw and visible sizes above 0, at most
// kRawMaxPixels, and no more pixels than the file can plausibly hold (a
// quarter of a bit per pixel at least). False with the reason otherwise.
bool RawDecode_Open(LibRaw& raw, const char* path, std::int64_t fileBytes, RawHelper::Information& information,
                    std::string& reason);
bool RawDecode_Unpack(LibRaw& raw, std::string& reason);

// Processes the unpacked file with the settings. destination(width, height)
// gives room for height rows of width x 3 16-bit samples (nullptr: no room),
// which receive the image in blue-green-red order; custom white balance (3)
// scales by the coefficients relative to the largest one.
bool RawDecode_Develop(LibRaw& raw, const RawHelper::Settings& settings,
                       const std::function<std::uint16_t*(int width, int height)>& destination, double multipliers[3],
                       std::string& reason);

// Open, checks, unpack and develop of one file in this process.
bool RawDecode_File(const char* path, std::int64_t fileBytes, const RawHelper::Settings& settings,
                    const std::function<std::uint16_t*(int width, int height)>& destination,
                    RawHelper::Information& information, double multipliers[3], std::string& reason);
