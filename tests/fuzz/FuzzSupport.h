#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>

// The input's bytes as a file of the given name in this process's own
// temporary folder (the readers take paths, not buffers).
QString Fuzz_WriteFile(const std::uint8_t* data, std::size_t size, const QString& name);

// "png", "tif", "jpg", "bmp", "ppm" or "fits" by the input's first bytes, so
// that most inputs reach a decoder; "png" when none fits.
QString Fuzz_ImageSuffix(const std::uint8_t* data, std::size_t size);

// The program's side of a RAW file: its table information, then a
// development (halfSize as given) read whole, through the RAW helper.
void Fuzz_RawThroughHelper(const QString& path, int halfSize);

// The records of the records target, by the value of an input's first byte
// (modulo the count), in the order of their files' extensions.
enum FuzzRecord {
    FuzzRecord_Raw,
    FuzzRecord_Curves,
    FuzzRecord_Decoder,
    FuzzRecord_Wiener,
    FuzzRecord_RLucy,
    FuzzRecord_Hdr,
    FuzzRecord_LocalContrast,
    FuzzRecord_Noise,
    FuzzRecord_Psf,
    FuzzRecord_Sharpen,
    FuzzRecord_VanCittert,
    FuzzRecord_Wavelets,
    FuzzRecord_AnalyzeDS,
    FuzzRecord_Analyze,
    FuzzRecord_Count
};
