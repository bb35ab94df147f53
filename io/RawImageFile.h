#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <opencv2/core.hpp>

#include "io/RawHelperProcess.h"
#include "rawhelper/RawCoefficients.h"

#include <cstdint>
#include <memory>


// The nine RAW decoding settings, in the order of the parameter list.
struct RawParameters {
    double gain = 1.0;           // brightness factor
    int gammaPreset = 0;         // 0 linear, 1 sRGB, 2 BT.709
    int bayerInterpolation = 0;  // 0 linear, 1 PPG, 2 AHD, 3 DHT
    int whiteBalance = 0;        // 0 none, 1 camera, 2 automatic, 3 custom coefficients
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
    int fileFormat = 0;  // batch output: 1 FITS, 2 TIFF, 3 JPEG, other PNG
    int orientation = 0; // LibRaw's user flip, 0 keeps the sensor orientation

    QVariantList toValues() const;
    // False, out untouched, unless the list holds exactly nine numbers of
    // their fields' kinds (io/RecordValues.h): reals for the gain and the
    // coefficients, whole numbers for the rest.
    static bool fromValues(const QVariantList& values, RawParameters& out);
    // The parameter file: "[raw_parameters]", the nine keys in list order, ".qr1".
    static int count() { return 9; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();

    // The decoder dialog's ranges: gain 0.01 to 100, coefficients 0.001 to
    // 10 (not a number: 1), the choices of each group (outside: the first),
    // orientation 0 or -1 (any other value: -1). True when a value moved.
    bool BringIntoRanges();
};

// Replaces "LastParams.qr1" in the program's folder by the default settings:
// the section line and the nine "key=value" lines, the last without a line
// end, written through a temporary name. False when it cannot be written.
bool RawParameters_WriteDefaultFile();

// Decodes camera RAW files with LibRaw into 16-bit three-channel images in
// blue-green-red order, and keeps the camera information of the file opened
// last. LibRaw runs in the RAW helper process (RawHelperProcess), started by
// Open and ended by Decode: a file that makes LibRaw crash is a refused file.
class RawImageFile
{
public:
    RawImageFile();
    ~RawImageFile();
    RawImageFile(const RawImageFile&) = delete;
    RawImageFile& operator=(const RawImageFile&) = delete;

    // Opens and unpacks; halfSize non-zero decodes at half width and height.
    // Refused (false, LastRefusal tells why): what LibRaw cannot open or
    // unpack, sizes over 750 Mpixels or more than the file can hold, a
    // helper that crashed, did not answer or answered impossible sizes.
    bool Open(const QString& path, int halfSize);
    // The log line of the last refused open or decoding: file name and
    // reason, or a "STOPPED :" line when the wait hook ended it.
    QString LastRefusal() const { return refusal; }
    // Called while Open and Decode wait for the helper (see RawHelperProcess);
    // none by default: the wait then blocks.
    void SetWaitHook(RawHelperWaitHook hook);
    void SetAll(double gain, int gammaPreset, int bayerInterpolation, int whiteBalance, double red, double green,
                double blue, int spareSetting, int orientation);
    void SetBrightness(double gain);
    void SetOrientation(int orientation);
    void SetGammaPreset(int preset);
    void SetWhiteBalance(int mode, double red, double green, double blue, int outputColor);
    void SetInterpolation(int interpolation);
    void SetSpareSetting(int value);
    void SetInfos(const QString& fileName, const QString& make, const QString& model, int width, int height,
                  int whiteLevel, int colorCount, int blackLevel, int outputBits, double shutter, double iso,
                  double aperture, double focalLength, double focalLength35mm);
    void ResetInfos();

    // Processes the opened file into a 16-bit BGR image (once per Open). False
    // on a LibRaw failure or an output that is neither three nor one 16-bit colours.
    bool Decode(cv::Mat& image, double gain, int gammaPreset, int bayerInterpolation, int whiteBalance, double red,
                double green, double blue, int orientation);
    bool DecodeToMat_WithSettings(const QString& path, cv::Mat& image, double gain, int gammaPreset,
                                  int bayerInterpolation, int whiteBalance, double red, double green, double blue,
                                  int halfSize, int orientation);
    // The list as RawParameters; its file format is not used here.
    bool DecodeToMat_WithParameters(const QString& path, cv::Mat& image, const QVariantList& parameters, int halfSize);

    QString fileName;
    QString cameraMake;
    QString cameraModel;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t whiteLevel = 0;
    int32_t colorCount = 0;
    int32_t blackLevel = 0;
    int32_t outputBits = 0;
    double shutter = 0;
    double isoSpeed = 0;
    double aperture = 0;
    double focalLength = 0;
    double focalLength35mm = 0;
    double appliedMultipliers[3] = {0, 0, 0};  // red, green, blue of the last decoding
    double gain = 1.0;
    int32_t gammaPreset = 0;
    int32_t bayerInterpolation = 0;
    int32_t whiteBalance = 0;
    double coefficients[3] = {1.0, 1.0, 1.0};
    int32_t spareSetting = 0;
    int32_t orientation = 0;

private:
    void Refuse(const QString& path, const QString& reason);

    std::unique_ptr<RawHelperProcess> helper;
    RawHelperWaitHook waitHook;
    int openedHalfSize = 0;
    QString refusal;
};

// The line of a RAW decoding that the user stopped.
QString RawFile_StoppedLine(const QString& path);

void RawParameters_FromList(const QVariantList& list, double& gain, int& gammaPreset, int& bayerInterpolation,
                            int& whiteBalance, double& red, double& green, double& blue, int& fileFormat,
                            int& orientation);
// The list as a record; all defaults when it does not make one.
RawParameters RawParameters_ToRecord(const QVariantList& list);
// "fit", "tif", "jpg" or "png" by the file format of the list.
QString RawParameters_OutputSuffix(const QVariantList& list);


// File table information of a RAW file (through the RAW helper, waiting
// with waitHook when given); false when LibRaw cannot open it or the file is
// refused, refusal (when given) then holds the log line.
bool RawFile_ReadInfos(const QString& path, QString& baseName, QString& suffix, int& width, int& height,
                       QDateTime& birthTime, QString& folder, QString* refusal = nullptr,
                       const RawHelperWaitHook& waitHook = {});

// The output name of a decoded RAW file: outputPath when given, else the
// input's folder and whole base name (all before the last suffix) with the
// list's output suffix, so "M42.2023-01-05.CR2" gives "M42.2023-01-05.png".
QString RawFile_OutputName(const QString& inputPath, const QVariantList& parameters, const QString& outputPath);
// Decodes with the list and saves by the output name's suffix (SaveMatToFile).
bool RawFile_DecodeAndSave(const QString& inputPath, const QVariantList& parameters, const QString& outputPath,
                           int halfSize, int fitsOrientation);

// True for the camera RAW suffixes (in any case).
bool IsCameraRawSuffix(const QString& path);
