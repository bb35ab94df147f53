#pragma once
#include <QString>
#include <opencv2/core.hpp>

// A minimal uncompressed CFA DNG (one IFD, 16-bit samples, one strip), so the
// RAW tests develop a file whose every sample they know.
struct DngOptions {
    bool asShotNeutral = false;
    double neutral[3] = {0.5, 1.0, 0.8};  // camera-neutral red, green, blue
    int orientation = 0;                  // TIFF Orientation tag; 0 writes none
    int whiteLevel = 4095;
    int blackLevel = 0;
    bool monochrome = false;  // a linear one-colour sensor instead of the RGGB filter
};

// A scene in red, green, blue (16-bit, values up to whiteLevel) of even size.
cv::Mat Dng_TestSceneRGB(int width, int height, int whiteLevel);
// The scene sampled through an RGGB colour filter (one 16-bit channel).
cv::Mat Dng_MosaicRGGB(const cv::Mat& sceneRGB);
bool Dng_WriteCfa(const QString& path, const cv::Mat& mosaic, const DngOptions& options);
// The small sound DNG most RAW tests open: the 64 x 48 scene, 12 bits, RGGB.
bool Dng_WriteSmallRggb(const QString& path);

// Reads a binary PPM (P6) or PGM (P5) of 8 or 16 bits (big-endian) as
// blue-green-red (three channels either way).
cv::Mat Ppm_ReadAsBGR(const QString& path);
