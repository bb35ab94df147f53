#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <memory>
#include <vector>

class QFile;
class QIODevice;

// True when the suffix, in lower case, is "fit", "fts" or "fits".
bool IsFitsFile(const QString& path);

// Reads the header cards (trimmed, Latin-1, END last). headerBytes is the
// header size in whole 2880-byte blocks. The device is closed on failure and,
// with closeAfter, on success; otherwise it stays just after the END card.
// Refused: a short card, no END within 287 cards, a first card not SIMPLE = T
// (its T in column 30 or, free format, anywhere after "= "); a closed file
// that is no regular file is not opened.
bool FitsHeader_Read(QIODevice& device, QStringList& cards, int& headerBytes, bool closeAfter);

// The values the application uses; absent keywords keep their defaults
// (0, BZERO 0.0, BSCALE 1.0, flags false). Keywords are read as astropy's
// data have them: upper-cased, the last card of a keyword given more than
// once, the axis cards past NAXIS left out (NAXIS3 is 0 for NAXIS 2). A value is the whole token after
// "= ", in fixed or free format anywhere in the card, up to a blank or a "/";
// exponents may be written with E or D. A value that cannot be taken keeps
// the default; refusal, when given, receives a line naming the first card
// the reader cannot use (BITPIX, NAXIS, NAXIS1 to NAXISn not an integer,
// BZERO or BSCALE not a finite number), and is empty otherwise.
void FitsHeader_ParseCards(const QStringList& cards, int& bitpix, int& naxis, int& naxis1, int& naxis2, int& naxis3,
                           int& mipsHi, int& mipsLo, double& bzero, double& bscale, bool& bzeroPresent,
                           bool& bayerPresent, QString* refusal = nullptr);

// The image the layout cards of a header declare, as ReadFitsFile reads
// them, without judging the values: NAXIS1, NAXIS2, the planes (1 when no
// axis past the second is longer than 1: a cube of one plane is grey, else
// the length of the first that is) and BITPIX. False, with refusal naming
// the card, when the reader cannot use one: a layout card missing or no
// integer, BZERO or BSCALE not finite or scaling integer samples past a
// finite number.
bool FitsHeader_Layout(const QStringList& cards, int& width, int& height, int& planes, int& bitpix,
                       QString* refusal = nullptr);

// The "Warning :" line for a file read although its header breaks the
// standard's fixed format (a SIMPLE card whose T is not in column 30);
// empty for none, or for a file whose header does not read.
QString FitsFile_HeaderWarning(const QString& path);

// Reads 8/16/32-bit integer or 32-bit float data of one or three planes into
// a 16-bit unsigned image of 1 or 3 channels (planes red, green, blue become
// channels 2, 1, 0); axes past the second of length 1 read as the plane they
// hold. Refused with a line naming the card: a layout card missing or not
// valid, a BSCALE or BZERO that scales the samples past a finite number (of
// the type that holds them scaled: float up to 16 bits and for float data,
// double for 32-bit integers). Refused from the header: more than 750
// Mpixels, or more than 2^31 - 1 samples in its planes (ImageSamples_Refusal). fitsOrientation 1: the first stored row is the top row;
// otherwise the bottom row. scaleFactor multiplies all but 8-bit data.
// False for a refused or short file, or a path that is no regular file (not
// opened: "not a regular file"); the image is then left as it was and,
// when reason is given, it receives a one-line explanation.
bool ReadFitsFile(const QString& path, cv::Mat& image, int fitsOrientation, double scaleFactor,
                  QString* reason = nullptr);

// The size of the image a FITS file's header declares, read and checked as
// ReadFitsFile reads it, without its data: so that a use of the image can
// refuse it unread. False, with ReadFitsFile's reason, for a file it refuses.
bool FitsFile_DeclaredSize(const QString& path, int& width, int& height, QString* reason = nullptr);

// One plane of big-endian samples (sampleType CV_16S, CV_32S or CV_32F) into a
// 16-bit unsigned image in the row order of fitsOrientation. The bytes may be
// changed (swapped in place). Non-finite float samples (NaN, +Inf, -Inf) count
// as 0, left out of the scaling. Other types, and a BSCALE or BZERO that
// scales the samples past a finite number, do nothing.
void FitsData_ToMat(QByteArray& bytes, cv::Mat& image, int rows, int cols, double bscale, double bzero,
                    int sampleType, int fitsOrientation);

// Merges exactly three one-channel planes of one size and type (in the order
// given) into a three-channel image; false otherwise.
bool FitsPlanes_Merge(const std::vector<cv::Mat>& planes, cv::Mat& image);

// Writes a 1- or 3-channel image as a 16-bit FITS file (BZERO 32768, BSCALE 1).
// 16-bit unsigned samples are stored as they are, other depths times 257.
// Written through a temporary name: a failure leaves an old file intact.
// False for an empty image, other channel counts or a failed write, reason
// (when given) then saying why (the system's word for a failed write).
bool SaveMatToFits(const cv::Mat& image, const QString& path, int fitsOrientation, QString* reason = nullptr);

// Exchanges the two bytes of each consecutive pair; a last odd byte stays.
void SwapBytePairs(char* buffer, qint64 length);

// Row bands of one FITS file read on demand, the header read once and the
// file kept open: stacks of many frames work on a band of every frame at a
// time. Only the common camera data: one plane of 16-bit unsigned samples
// (BITPIX 16, BZERO 32768, BSCALE 1); ReadFitsFile reads any other file whole.
class FitsRowsReader
{
public:
    FitsRowsReader();
    ~FitsRowsReader();
    FitsRowsReader(const FitsRowsReader&) = delete;
    FitsRowsReader& operator=(const FitsRowsReader&) = delete;

    // False for a file of another kind, or short, or no regular file.
    bool Open(const QString& path);
    int Rows() const { return rows; }
    int Cols() const { return cols; }
    // count image rows from first, in the row order ReadFitsFile gives for
    // fitsOrientation, into out (CV_16UC1, count x Cols(), made when it is
    // not), times scaleFactor when that is not 1: the same samples as those
    // rows of ReadFitsFile's image. False for rows outside the image or a short read.
    bool ReadRows(int first, int count, int fitsOrientation, double scaleFactor, cv::Mat& out);

private:
    std::unique_ptr<QFile> file;
    qint64 dataStart = 0;
    int rows = 0;
    int cols = 0;
};
