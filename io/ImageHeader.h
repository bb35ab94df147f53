#pragma once
#include <QString>

#include <cstdint>

// The most pixels (columns x rows) an image file may declare.
constexpr std::int64_t kImageFileMaxPixels = 750000000;

// The most samples (columns x rows x channels) of an image as a file reader
// makes it: OpenCV counts a matrix's samples in an int (a larger matrix is
// not continuous, and its image decoders and ours give none).
constexpr std::int64_t kImageMaxSamples = 2147483647;

// Why an image of width x height pixels read into that many channels is not
// read: its size, its samples and kImageMaxSamples; empty within the limit.
QString ImageSamples_Refusal(std::int64_t width, std::int64_t height, std::int64_t channels);

// The decoder a file goes to: OpenCV's, or ours for the layouts OpenCV
// decodes wrong: libtiff's reading of the samples for separate planes, for
// unassociated alpha of 8 bits and for MinIsWhite or grey with alpha of more
// than 8 bits (as libtiff reads the tags), our run-length decoder for RLE BMP.
enum class ImageDecoder { OpenCV, LibTiff, BmpRunLength };

// What an image file's header declares, read before any decoder sees the file.
struct ImageHeaderInfo {
    QString format;  // "PNG", "TIFF", "JPEG", "BMP", "PNM" or "FITS"
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t samplesPerPixel = 0;
    std::int64_t bitsPerSample = 0;
    ImageDecoder decoder = ImageDecoder::OpenCV;
    // The most memory the decoder takes, as the check counts it: the decoded
    // image and, for TIFF, its strip or tile buffers (a TIFF strip or tile
    // much larger than its image is refused).
    std::int64_t decodeBytes = 0;
};

// The format its suffix names (as ImageHeaderInfo::format), empty for a suffix
// that no reader of ours takes.
QString ImageHeader_FormatOfSuffix(const QString& path);

// True when the file starts with the signature of the format its suffix names
// and its header declares a size that the file can hold and that lies within
// kImageFileMaxPixels, and within kImageMaxSamples in the channels its
// decoder reads it into. False with a short reason ("not a PNG file", "image
// too large: W x H pixels", ImageSamples_Refusal's line, "not a regular file"
// for a pipe or a folder, ...) otherwise; nothing of the file is decoded.
bool ImageHeader_Check(const QString& path, ImageHeaderInfo& info, QString& reason);

// The size the header of an image file declares, so that a use of the image
// can refuse it before it is decoded; a FITS file's from the FITS reader's
// header read. False when the header gives none: a header the check or the
// FITS reader refuses (the reader then says why).
bool ImageHeader_DeclaredSize(const QString& path, int& width, int& height);

// The log line of a refused file: its name and the reason.
QString ImageFile_RefusalLine(const QString& path, const QString& reason);
