#pragma once
// What the program and its RAW helper (velmorquasin-raw) exchange over the
// socket the helper finds as descriptor 3; the decoded image goes into the
// memory file at descriptor 4. Both sides are built from this header.
#include <cstdint>

namespace RawHelper {

constexpr std::uint32_t kMagic = 0x31574152;  // "RAW1"
constexpr int kSocketDescriptor = 3;
constexpr int kImageDescriptor = 4;

enum Command : std::int32_t {
    Identify = 1,  // open the file and report its information, then end
    Open = 2,      // open and unpack, report, then wait for Develop
    Develop = 3,   // process the unpacked file into the image memory file
};

struct Settings {
    double gain = 1.0;
    std::int32_t gammaPreset = 0;
    std::int32_t bayerInterpolation = 0;
    std::int32_t whiteBalance = 0;
    double red = 1.0, green = 1.0, blue = 1.0;
    std::int32_t orientation = 0;
    std::int32_t halfSize = 0;
};

struct Request {
    std::uint32_t magic = kMagic;
    std::int32_t command = Identify;
    Settings settings;
    std::int32_t pathBytes = 0;  // followed by the path, in the local encoding
};

struct Information {
    char make[64] = {};
    char model[64] = {};
    std::int32_t width = 0, height = 0;  // visible area, full resolution
    std::int32_t whiteLevel = 0, colorCount = 0, blackLevel = 0, outputBits = 0;
    double shutter = 0, iso = 0, aperture = 0, focalLength = 0, focalLength35mm = 0;
    // Width over height of a pixel: the development stretches non-square
    // pixels, so the image may be wider (above 1) or taller (below 1).
    double pixelAspect = 1.0;
};

struct Reply {
    std::uint32_t magic = kMagic;
    std::int32_t ok = 0;
    char reason[240] = {};
    Information information;
    double multipliers[3] = {0, 0, 0};    // applied by Develop
    std::int32_t imageWidth = 0;          // of the developed image: rows of
    std::int32_t imageHeight = 0;         // imageWidth x 3 16-bit samples, BGR
};

}  // namespace RawHelper
