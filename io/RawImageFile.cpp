#include "io/RawImageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <opencv2/imgproc.hpp>

#include <libraw/libraw.h>

#include <algorithm>

#include "io/ImageFile.h"

QVariantList RawParameters::toValues() const
{
    return {gain, gammaPreset, bayerInterpolation, whiteBalance, red, green, blue, fileFormat, orientation};
}

RawParameters RawParameters::fromValues(const QVariantList& values)
{
    RawParameters p;
    if (values.size() != 9)
        return p;
    p.gain = values[0].toDouble();
    p.gammaPreset = values[1].toInt();
    p.bayerInterpolation = values[2].toInt();
    p.whiteBalance = values[3].toInt();
    p.red = values[4].toDouble();
    p.green = values[5].toDouble();
    p.blue = values[6].toDouble();
    p.fileFormat = values[7].toInt();
    p.orientation = values[8].toInt();
    return p;
}

QString RawParameters::sectionLine()
{
    return QStringLiteral("[raw_parameters]");
}

QStringList RawParameters::keys()
{
    return {QStringLiteral("gain="),           QStringLiteral("gammapreset="),     QStringLiteral("bayerinterpol="),
            QStringLiteral("whitebalance="),   QStringLiteral("coefficientred="),  QStringLiteral("coefficientgreen="),
            QStringLiteral("coefficientblue="), QStringLiteral("fileformat="),     QStringLiteral("orientation=")};
}

QString RawParameters::fileExtension()
{
    return QStringLiteral("qr1");
}

RawParameters RawParameters_ToRecord(const QVariantList& list)
{
    return RawParameters::fromValues(list);
}

void RawParameters_FromList(const QVariantList& list, double& gain, int& gammaPreset, int& bayerInterpolation,
                            int& whiteBalance, double& red, double& green, double& blue, int& fileFormat,
                            int& orientation)
{
    const RawParameters p = RawParameters::fromValues(list);
    gain = p.gain;
    gammaPreset = p.gammaPreset;
    bayerInterpolation = p.bayerInterpolation;
    whiteBalance = p.whiteBalance;
    red = p.red;
    green = p.green;
    blue = p.blue;
    fileFormat = p.fileFormat;
    orientation = p.orientation;
}

QString RawParameters_OutputSuffix(const QVariantList& list)
{
    if (list.size() != 9)
        return QStringLiteral("png");
    switch (RawParameters::fromValues(list).fileFormat) {
    case 1:
        return QStringLiteral("fit");
    case 2:
        return QStringLiteral("tif");
    case 3:
        return QStringLiteral("jpg");
    default:
        return QStringLiteral("png");
    }
}

RawImageFile::RawImageFile() : decoder(std::make_unique<LibRaw>()) {}

RawImageFile::~RawImageFile() = default;

bool RawImageFile::Open(const QString& path, int halfSize)
{
    // LibRaw takes wide-character names on Windows only; here the local encoding.
    if (decoder->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return false;
    if (decoder->unpack() != LIBRAW_SUCCESS) {
        decoder->recycle();
        return false;
    }
    libraw_data_t& d = decoder->imgdata;
    d.params.output_bps = 16;
    d.params.half_size = halfSize != 0;
    SetInfos(path, QString::fromLatin1(d.idata.make), QString::fromLatin1(d.idata.model), d.sizes.width,
             d.sizes.height, int(d.color.maximum), d.idata.colors, int(d.color.black), d.params.output_bps,
             d.other.shutter, d.other.iso_speed, d.other.aperture, d.other.focal_len, d.lens.FocalLengthIn35mmFormat);
    return true;
}

void RawImageFile::SetInfos(const QString& name, const QString& make, const QString& model, int width, int height,
                            int white, int colors, int black, int bits, double shutterTime, double iso,
                            double fNumber, double focal, double focal35mm)
{
    fileName = name;
    cameraMake = make;
    cameraModel = model;
    imageWidth = width;
    imageHeight = height;
    whiteLevel = white;
    colorCount = colors;
    blackLevel = black;
    outputBits = bits;
    shutter = shutterTime;
    isoSpeed = iso;
    aperture = fNumber;
    focalLength = focal;
    focalLength35mm = focal35mm;
}

void RawImageFile::ResetInfos()
{
    const QString make = cameraMake;
    SetInfos(QString(), make, QString(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    gain = 1.0;
    gammaPreset = bayerInterpolation = whiteBalance = 0;
    coefficients[0] = coefficients[1] = coefficients[2] = 1.0;
    spareSetting = 0;
    orientation = 0;
}

void RawImageFile::SetBrightness(double value)
{
    decoder->imgdata.params.no_auto_bright = 1;
    decoder->imgdata.params.bright = float(value);
    gain = value;
}

void RawImageFile::SetOrientation(int value)
{
    decoder->imgdata.params.user_flip = value;
    orientation = value;
}

void RawImageFile::SetGammaPreset(int preset)
{
    double power = 1.0, slope = 1.0;
    if (preset == 1) {
        power = 1.0 / 2.4;
        slope = 12.92;
    } else if (preset == 2) {
        power = 1.0 / 2.222;
        slope = 4.5;
    }
    decoder->imgdata.params.gamm[0] = power;
    decoder->imgdata.params.gamm[1] = slope;
    gammaPreset = preset;
}

void RawImageFile::SetWhiteBalance(int mode, double red, double green, double blue, int outputColor)
{
    libraw_output_params_t& p = decoder->imgdata.params;
    if (mode == 0 || mode == 3) {
        p.use_auto_wb = 0;
        p.use_camera_wb = 0;
    } else if (mode == 1) {
        p.use_auto_wb = 0;
        p.use_camera_wb = 1;
    } else if (mode == 2) {
        p.use_auto_wb = 1;
        p.use_camera_wb = 0;
    }
    p.output_color = outputColor;
    whiteBalance = mode;
    coefficients[0] = red;
    coefficients[1] = green;
    coefficients[2] = blue;
}

void RawImageFile::SetInterpolation(int interpolation)
{
    static const int quality[] = {0, 2, 3, 11};  // linear, PPG, AHD, DHT
    if (interpolation >= 0 && interpolation < 4)
        decoder->imgdata.params.user_qual = quality[interpolation];
    bayerInterpolation = interpolation;
}

void RawImageFile::SetSpareSetting(int value)
{
    spareSetting = value;
}

void RawImageFile::SetAll(double gainValue, int gamma, int interpolation, int balance, double red, double green,
                          double blue, int spare, int flip)
{
    SetOrientation(flip);
    SetBrightness(gainValue);
    SetGammaPreset(gamma);
    SetInterpolation(interpolation);
    SetWhiteBalance(balance, red, green, blue, 0);  // camera colour space, no matrix conversion
    SetSpareSetting(spare);
}

bool RawImageFile::Decode(cv::Mat& image, double gainValue, int gamma, int interpolation, int balance, double red,
                          double green, double blue, int flip)
{
    SetAll(gainValue, gamma, interpolation, balance, red, green, blue, 0, flip);
    bool ok = decoder->dcraw_process() == LIBRAW_SUCCESS;
    libraw_processed_image_t* memory = nullptr;
    if (ok) {
        const float* multipliers = decoder->imgdata.color.pre_mul;
        for (int c = 0; c < 3; ++c)
            appliedMultipliers[c] = multipliers[c];
        int error = 0;
        memory = decoder->dcraw_make_mem_image(&error);
        ok = memory != nullptr;
    }
    if (ok) {
        // Only 16-bit bitmaps of three colours, or one (monochrome sensors), are taken.
        const size_t samples = size_t(memory->width) * memory->height * memory->colors;
        ok = memory->type == LIBRAW_IMAGE_BITMAP && memory->bits == 16 && (memory->colors == 3 || memory->colors == 1)
             && memory->width > 0 && memory->height > 0 && memory->data_size >= samples * 2;
    }
    if (ok) {
        // Read in place: every step below writes a new image before the bitmap is freed.
        cv::Mat rgb(memory->height, memory->width, CV_16UC(memory->colors), memory->data);
        if (memory->colors == 1)
            cv::cvtColor(rgb, rgb, cv::COLOR_GRAY2RGB);
        if (balance == 3) {
            ok = RawImage_ApplyCoefficients(rgb, image, red, green, blue);
        } else {
            cv::cvtColor(rgb, image, cv::COLOR_RGB2BGR);
        }
    }
    if (memory)
        LibRaw::dcraw_clear_mem(memory);
    decoder->recycle();
    return ok;
}

bool RawImageFile::DecodeToMat_WithSettings(const QString& path, cv::Mat& image, double gainValue, int gamma,
                                            int interpolation, int balance, double red, double green, double blue,
                                            int halfSize, int flip)
{
    if (!Open(path, halfSize))
        return false;
    return Decode(image, gainValue, gamma, interpolation, balance, red, green, blue, flip);
}

bool RawImageFile::DecodeToMat_WithParameters(const QString& path, cv::Mat& image, const QVariantList& parameters,
                                              int halfSize)
{
    if (!Open(path, halfSize))
        return false;
    const RawParameters p = RawParameters::fromValues(parameters);
    return Decode(image, p.gain, p.gammaPreset, p.bayerInterpolation, p.whiteBalance, p.red, p.green, p.blue,
                  p.orientation);
}

bool RawImage_ApplyCoefficients(const cv::Mat& input, cv::Mat& output, double red, double green, double blue)
{
    if (input.empty() || input.channels() != 3)
        return false;
    const double largest = std::max({red, green, blue});
    if ((red == green && green == blue) || largest < 0.001) {
        cv::cvtColor(input, output, cv::COLOR_RGB2BGR);
        return true;
    }
    cv::Mat planes[3];
    cv::split(input, planes);
    cv::Mat scaled[3];
    planes[2].convertTo(scaled[0], planes[2].type(), blue / largest);
    planes[1].convertTo(scaled[1], planes[1].type(), green / largest);
    planes[0].convertTo(scaled[2], planes[0].type(), red / largest);
    cv::merge(scaled, 3, output);
    return true;
}

bool RawFile_ReadInfos(const QString& path, QString& baseName, QString& suffix, int& width, int& height,
                       QDateTime& birthTime, QString& folder)
{
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return false;
    const QFileInfo info(path);
    // The whole base name, as the output names use it.
    baseName = info.completeBaseName();
    suffix = info.suffix();
    width = raw->imgdata.sizes.width;
    height = raw->imgdata.sizes.height;
    birthTime = info.birthTime();
    if (!birthTime.isValid())
        birthTime = info.lastModified();  // file systems without a birth time
    folder = info.absolutePath();
    raw->recycle();
    return true;
}

QString RawFile_OutputName(const QString& inputPath, const QVariantList& parameters, const QString& outputPath)
{
    if (!outputPath.isEmpty())
        return outputPath;
    const QFileInfo info(inputPath);
    return QDir(info.path()).filePath(info.completeBaseName() + QLatin1Char('.') + RawParameters_OutputSuffix(parameters));
}

bool RawFile_DecodeAndSave(const QString& inputPath, const QVariantList& parameters, const QString& outputPath,
                           int halfSize, int fitsOrientation)
{
    cv::Mat image;
    {
        RawImageFile raw;
        if (!raw.DecodeToMat_WithParameters(inputPath, image, parameters, halfSize))
            return false;
    }
    return SaveMatToFile(image, RawFile_OutputName(inputPath, parameters, outputPath), fitsOrientation);
}

bool IsCameraRawSuffix(const QString& path)
{
    static const char* const suffixes[] = {"cr3", "cr2", "arw", "crw", "nef", "dng", "mos", "bay", "erf", "raf", "3fr",
                                           "kdc", "dcr", "mef", "mrw", "orf", "raw", "rw2", "pef", "ptx", "x3f", "srw"};
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* s : suffixes)
        if (suffix == QLatin1String(s))
            return true;
    return false;
}
