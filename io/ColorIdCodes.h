#pragma once
#include <QString>
#include <opencv2/core.hpp>

// OpenCV demosaicking code of a Bayer colorID (3..6) for video frames (SER,
// AVI); -1 for any other colorID.
int ColorId_VideoBayerCode(int colorID);

// The same for one-channel image files (single files and lists), whose
// colorIDs 3..6 follow their own table; -1 for any other colorID.
int ColorId_ImageFileBayerCode(int colorID);

// Which table turns a colorID into its Bayer pattern.
enum class BayerTable { Video, ImageFile };

// Every Bayer decoding of the program: a one-channel 8- or 16-bit mosaic
// demosaicked by colorID 3..6 (per table) into a new blue-green-red image of
// its depth. Frames up to kImageFileMaxPixels decode, in bands of rows where
// one OpenCV call would fail (its demosaicking breaks at 2^31 output
// samples); the result is that of one call. False, out untouched, with a
// one-line reason: another colorID, another type, a larger frame, no memory.
bool ColorId_Demosaic(const cv::Mat& mosaic, int colorID, BayerTable table, cv::Mat& out, QString* reason = nullptr);

// The banding itself: OpenCV Bayer code `code` applied bandRows rows at a
// time (an even count of at least 2; each band reads 2 rows beyond it on
// either side), equal to one cv::cvtColor call. As with that call, out is
// written in place when it has the size and type already, else made anew.
// Throws what OpenCV throws.
void ColorId_DemosaicInBands(const cv::Mat& mosaic, int code, int bandRows, cv::Mat& out);

// The band height ColorId_Demosaic uses for frames of this width: the most
// rows whose output stays well below OpenCV's limit; 0 when even 2 rows do not.
int ColorId_DemosaicBandRows(int cols);
