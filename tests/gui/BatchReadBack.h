#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

// Outputs of the batch dialogs read back by independent decoders of the
// system interpreter, as "dtype shape... md5" of the samples packed as
// little-endian 16-bit; empty when the decoder is not there or fails.

// A line for each file, all read in one run of the interpreter (its start
// and the readers' imports cost more than the reading): a PNG or TIFF through
// scikit-image (colour comes back in RGB order; its PNG reader keeps 16 bits
// for grey images only), a FITS file (.fit, .fits) through astropy, its
// BITPIX first, then the same line.
QStringList ReadBack_Files(const QStringList& paths);
// The line for a 16-bit image in memory; colour given in our blue-green-red
// order is written as RGB, as the decoders give it.
QString ReadBack_Expected(const cv::Mat& image16);
