#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>
#include <opencv2/core.hpp>

// Decodes an ordinary image file (not FITS) into 8- or 16-bit unsigned samples
// of 1 or 3 channels: alpha is dropped, float samples (0 to 1, 32 or 64 bits)
// become 16-bit (x 65535). Refused before any decoding: a file whose first
// bytes are not those of the format its suffix names (PNG, TIFF, JPEG, BMP,
// PNM), or whose header declares more than 750 Mpixels, more than 2^31 - 1
// samples in the channels it is decoded into, or more than the file can hold.
// Refused after decoding: signed or 32-bit integer samples, other channel
// counts, no data. On false the image is untouched and reason, when
// given, holds a one-line explanation.
bool ReadImageFile_ToMat(const QString& path, cv::Mat& image, QString* reason = nullptr);

// Size, channels and depth of an image file. FITS files report from their
// header (depth = BITPIX); other files are decoded with ReadImageFile_ToMat
// (depth = OpenCV depth code). On false, reason (when given) says why.
bool ImageFile_ReadInfos(const QString& path, int& height, int& width, int& channels, int& depth,
                         QString* reason = nullptr);

// The colour step of image files (single files and lists): one-channel data
// demosaicked by colorID 3..6 (channels 3), kept for 1 and 2 (channels 1);
// three-channel data made grey for colorID 1 (channels 1), else kept
// (channels 3). channels is left as it was for one-channel data with another
// colorID. False, image untouched, when the conversion fails.
bool ImageFile_ApplyColorId(cv::Mat& image, int colorID, int& channels, QString* reason = nullptr);

// The FITS branch of ImageFile_ReadInfos: NAXIS2, NAXIS1, 3 channels when
// an axis past the second is longer than 1, BITPIX. The values are not
// validated beyond the cards the FITS reader refuses (a layout card missing
// or no integer, BZERO or BSCALE not finite or scaling past a finite number).
bool FitsFile_ReadInfos(const QString& path, int& height, int& width, int& channels, int& depth);

// Writes an image by the name's suffix: FITS names through SaveMatToFits with
// fitsOrientation; JPEG at quality 100, PNG and TIFF uncompressed keeping
// 16 bits, 16-bit images divided by 257 for BMP and JPEG. Written through a
// temporary name; false (old file intact) for an empty image or path, an
// unknown suffix or a failed encoder, reason (when given) then saying why in
// the words of what failed: the system's for a folder that cannot be written
// or a full disk, the writer's for a suffix it has no encoder for.
bool SaveMatToFile(const cv::Mat& image, const QString& path, int fitsOrientation, QString* reason = nullptr);

// As SaveMatToFile for a non-FITS name, straight into a file this process has
// just created for itself (no old content to keep, so no temporary name).
// False for an empty image or path, a FITS name or a failed encoder.
bool SaveMatToNewFile(const cv::Mat& image, const QString& path);

// 8, 16, 32 or 64 bits per sample by depth; 0 for an empty image or 16-bit float.
int BitsPerChannel_OfMat(const cv::Mat& image);

// 8/16-bit images of 1 or 3 channels as a deep-copied QImage (grey Indexed8
// or RGB888; 16-bit divided by 257). False for any other type, out unchanged.
bool MatToQImage(const cv::Mat& image, QImage& out);

// As MatToQImage, then a QPixmap (GUI thread only).
bool MatToQPixmap(const cv::Mat& image, QPixmap& out);

// A 32-bit-per-pixel QImage as an 8-bit blue-green-red image (the fourth byte
// dropped); other formats are converted to RGB32 first. Empty for a null image.
cv::Mat QImageToMat(const QImage& image);
