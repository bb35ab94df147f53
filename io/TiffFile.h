#pragma once
#include <QString>

#include <cstdint>
#include <opencv2/core.hpp>

// The tags of a TIFF's first image that choose its decoder, as libtiff reads
// them: of any integer type, with libtiff's defaults and its own mending
// (an ExtraSamples value of 999 is an unassociated alpha, ...).
struct TiffLayout {
    int photometric = -1;  // -1: no PhotometricInterpretation
    int planar = 1;        // PlanarConfiguration
    int samples = 1;       // SamplesPerPixel
    int bits = 1;          // BitsPerSample
    int sampleFormat = 1;  // SampleFormat
    bool unassociatedAlpha = false;  // an extra sample holds an unassociated alpha
};

// Reads the layout through libtiff's opening of the file (its directory, no
// sample). False, with libtiff's reason, for a file libtiff does not open:
// no decoder here can read it then.
bool TiffFile_ReadLayout(const QString& path, TiffLayout& layout, QString* reason = nullptr);

// Reads a TIFF file's samples through libtiff, for the layouts OpenCV decodes
// wrong: separate planes (PlanarConfiguration 2), 8-bit data with an
// unassociated alpha, MinIsWhite data and grey with alpha of more than 8
// bits. Grey gives one channel, MinIsWhite turned the right way round (the
// largest sample is black); RGB gives blue-green-red; an alpha sample is not
// kept. The samples are read straight into the image, planes and all, and
// the file is read, not mapped: one image in memory, two while it is turned
// by its Orientation tag, as OpenCV turns the TIFFs it decodes (5 to 8 swap
// width and height). laterBytes is what the caller's steps after the read
// take beside the image (a conversion): the image and the larger of that and
// a turned copy are had before the read, and a file that cannot have them
// is refused then with DecodeMemory_RefusalReason. Takes 8- and 16-bit
// unsigned and 32-bit float samples (float not MinIsWhite), grey or RGB,
// strips or tiles; refused with a line naming the layout otherwise. The size
// must have been checked from the header first (ImageHeader_Check). On false
// the image is untouched and reason, when given, says why.
bool TiffFile_ReadSamples(const QString& path, cv::Mat& image, QString* reason = nullptr,
                          std::int64_t laterBytes = 0);
