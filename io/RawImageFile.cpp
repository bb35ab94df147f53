/*
 * Turns camera RAW files into images by driving a helper process, and carries the nine decoding
 * settings between variant lists, a parameter file and the decoder. Open starts the helper and
 * copies the camera information from its reply; Decode sends the settings, takes the image and
 * drops the helper, so another decoding needs another Open. Both report a failure by returning
 * false and leave the log line in refusal when the helper was the cause. The free functions at the
 * end build on this for batch work: they read file table details, choose an output name, and
 * decode and save in one call.
 */
#include "io/RawImageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/ParametersFile.h"
#include "io/RawHelperProcess.h"
#include "io/RecordValues.h"
#include "io/SafeFile.h"

// The order here is a contract: fromValues reads by the same positions and keys() names them in
// the same sequence, so a new setting has to be added in all three places and in count().
QVariantList RawParameters::toValues() const
{
    return {gain, gammaPreset, bayerInterpolation, whiteBalance, red, green, blue, fileFormat, orientation};
}

bool RawParameters::fromValues(const QVariantList& values, RawParameters& out)
{
    // Checked first, because the reads below index up to values[8].
    if (values.size() != count())
        return false;
    // Reading goes into a local record, and the chain stops at the first value that fails. A list
    // whose eighth value is bad has already filled seven fields of p by then, yet out keeps its
    // old contents.
    RawParameters p;
    const bool read = RecordValue_FiniteReal(values[0], p.gain) && RecordValue_Int(values[1], p.gammaPreset) &&
                      RecordValue_Int(values[2], p.bayerInterpolation) && RecordValue_Int(values[3], p.whiteBalance) &&
                      RecordValue_FiniteReal(values[4], p.red) && RecordValue_FiniteReal(values[5], p.green) &&
                      RecordValue_FiniteReal(values[6], p.blue) && RecordValue_Int(values[7], p.fileFormat) &&
                      RecordValue_Int(values[8], p.orientation);
    if (!read)
        return false;
    out = p;
    return true;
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

namespace {
// Returns whether the value changed. With the gain's limits 0.01 to 100, 250 becomes 100 and gives
// true, while 100 stays and gives false.
bool IntoRange(double& value, double lowest, double highest)
{
    const double before = value;
    // Has to come before the clamp: comparisons with NaN are false, so max and min would hand it
    // through unchanged. Infinity also becomes 1 here instead of landing on the highest value.
    if (!std::isfinite(value))
        value = 1.0;
    value = std::min(std::max(value, lowest), highest);
    // Written as a negated equality so that a NaN, which equals nothing, counts as moved.
    return !(value == before);
}

// Valid choices run from 0 to last inclusive. An outside value falls back to 0 rather than to the
// nearest choice: with last 3, both 4 and -1 become 0.
bool IntoChoices(int& value, int last)
{
    if (value >= 0 && value <= last)
        return false;
    value = 0;
    return true;
}
}  // namespace

bool RawParameters::BringIntoRanges()
{
    bool moved = IntoRange(gain, 0.01, 100.0);
    // The |= operator does not short-circuit, so the remaining fields are still corrected after an
    // earlier one has moved.
    for (double* c : {&red, &green, &blue})
        moved |= IntoRange(*c, 0.001, 10.0);
    moved |= IntoChoices(gammaPreset, 2);
    moved |= IntoChoices(bayerInterpolation, 3);
    moved |= IntoChoices(whiteBalance, 3);
    moved |= IntoChoices(fileFormat, 3);
    if (orientation != 0 && orientation != -1) {
        orientation = -1;
        moved = true;
    }
    return moved;
}

bool RawParameters_WriteDefaultFile()
{
    // Keys and values are paired by index. The keys already end in "=", so the first lines come
    // out as "[raw_parameters]", "gain=1" and "gammapreset=0".
    const QStringList keys = RawParameters::keys();
    const QVariantList values = RawParameters().toValues();
    QStringList lines{RawParameters::sectionLine()};
    for (int i = 0; i < keys.size(); ++i)
        lines << keys[i] + values[i].toString();
    return SafeWrite_Bytes(ParametersFile_LastParamsPath(RawParameters::fileExtension()),
                           lines.join(QLatin1Char('\n')).toLatin1());
}

RawParameters RawParameters_ToRecord(const QVariantList& list)
{
    // The result of fromValues can be ignored, since a failed read leaves p with its defaults.
    RawParameters p;
    RawParameters::fromValues(list, p);
    return p;
}

// All nine outputs are overwritten in every case; a list that does not convert sets them to the
// defaults instead of leaving the caller's values.
void RawParameters_FromList(const QVariantList& list, double& gain, int& gammaPreset, int& bayerInterpolation,
                            int& whiteBalance, double& red, double& green, double& blue, int& fileFormat,
                            int& orientation)
{
    const RawParameters p = RawParameters_ToRecord(list);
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
    // A list of nine that does not convert arrives here as a default record with file format 0,
    // and so also gives "png".
    switch (RawParameters_ToRecord(list).fileFormat) {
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

RawImageFile::RawImageFile() = default;

RawImageFile::~RawImageFile() = default;

QString RawFile_StoppedLine(const QString& path)
{
    return QStringLiteral("STOPPED :   RAW decoding stopped :  %1").arg(QDir::toNativeSeparators(path));
}

// The hook is handed to the helper inside Open, so it must be set before Open; a later change
// takes effect with the next one.
void RawImageFile::SetWaitHook(RawHelperWaitHook hook)
{
    waitHook = std::move(hook);
}

// Asks the helper whether the hook stopped it, so callers must run this before they reset the
// helper. Without a helper it writes the ordinary refusal line.
void RawImageFile::Refuse(const QString& path, const QString& reason)
{
    refusal = helper && helper->WasStopped() ? RawFile_StoppedLine(path) : ImageFile_RefusalLine(path, reason);
}

bool RawImageFile::Open(const QString& path, int halfSize)
{
    refusal.clear();
    // Replaces a helper left from an earlier Open that was never decoded; destroying that object
    // tells its process to end.
    helper = std::make_unique<RawHelperProcess>();
    helper->SetWaitHook(waitHook);
    RawHelper::Reply reply;
    QString reason;
    // On failure the information fields are not touched and still describe the file opened before.
    if (!helper->Start(path, RawHelper::Open, reply, reason)) {
        Refuse(path, reason);
        helper.reset();
        return false;
    }
    // Kept for Decode, which sends it with the other settings; the Open command itself does not
    // carry it.
    openedHalfSize = halfSize;
    const RawHelper::Information& i = reply.information;
    SetInfos(path, QString::fromLatin1(i.make), QString::fromLatin1(i.model), i.width, i.height, i.whiteLevel,
             i.colorCount, i.blackLevel, i.outputBits, i.shutter, i.iso, i.aperture, i.focalLength,
             i.focalLength35mm);
    return true;
}

// The name stored is the whole path given to Open. Decode uses it in its refusal line, so a call
// between the two changes which file that line names.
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
    // The camera make is the one information field that survives the reset.
    const QString make = cameraMake;
    SetInfos(QString(), make, QString(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    gain = 1.0;
    gammaPreset = bayerInterpolation = whiteBalance = 0;
    coefficients[0] = coefficients[1] = coefficients[2] = 1.0;
    spareSetting = 0;
    orientation = 0;
}

// The settings travel to the helper with the decoding.
void RawImageFile::SetBrightness(double value)
{
    gain = value;
}

void RawImageFile::SetOrientation(int value)
{
    orientation = value;
}

void RawImageFile::SetGammaPreset(int preset)
{
    gammaPreset = preset;
}

void RawImageFile::SetWhiteBalance(int mode, double red, double green, double blue, int outputColor)
{
    Q_UNUSED(outputColor);  // always the camera's colour space
    whiteBalance = mode;
    coefficients[0] = red;
    coefficients[1] = green;
    coefficients[2] = blue;
}

void RawImageFile::SetInterpolation(int interpolation)
{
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
    SetWhiteBalance(balance, red, green, blue, 0);
    SetSpareSetting(spare);
}

// Stores the settings in the object first, even when nothing is open, and sets the spare setting
// to 0. With no helper it returns false without writing a new refusal line. On failure image keeps
// its previous contents.
bool RawImageFile::Decode(cv::Mat& image, double gainValue, int gamma, int interpolation, int balance, double red,
                          double green, double blue, int flip)
{
    SetAll(gainValue, gamma, interpolation, balance, red, green, blue, 0, flip);
    if (!helper)
        return false;
    RawHelper::Settings settings;
    settings.gain = gain;
    settings.gammaPreset = gammaPreset;
    settings.bayerInterpolation = bayerInterpolation;
    settings.whiteBalance = whiteBalance;
    settings.red = coefficients[0];
    settings.green = coefficients[1];
    settings.blue = coefficients[2];
    settings.orientation = orientation;
    settings.halfSize = openedHalfSize;
    RawHelper::Reply reply;
    QString reason;
    cv::Mat developed;
    const bool ok = helper->Develop(settings, developed, reply, reason);
    // Must precede the reset below, because the stopped state is read from the helper.
    if (!ok)
        Refuse(fileName, reason);
    // One decoding per open, as LibRaw recycles after it.
    helper.reset();
    if (!ok)
        return false;
    // Reached only after success, so a failed decoding keeps the multipliers of the last good one.
    for (int c = 0; c < 3; ++c)
        appliedMultipliers[c] = reply.multipliers[c];
    // Assigning a cv::Mat shares the pixels instead of copying them, and they stay valid after the
    // helper object is gone.
    image = developed;
    return true;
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
    // A list that does not convert is not refused: the file is decoded with the default settings.
    const RawParameters p = RawParameters_ToRecord(parameters);
    return Decode(image, p.gain, p.gammaPreset, p.bayerInterpolation, p.whiteBalance, p.red, p.green, p.blue,
                  p.orientation);
}

// Uses Identify, which reports the sizes without unpacking the image. On failure the outputs other
// than refusal stay as they were; on success refusal is left alone.
bool RawFile_ReadInfos(const QString& path, QString& baseName, QString& suffix, int& width, int& height,
                       QDateTime& birthTime, QString& folder, QString* refusal, const RawHelperWaitHook& waitHook)
{
    RawHelperProcess helper;
    helper.SetWaitHook(waitHook);
    RawHelper::Reply reply;
    QString reason;
    if (!helper.Start(path, RawHelper::Identify, reply, reason)) {
        if (refusal)
            *refusal = helper.WasStopped() ? RawFile_StoppedLine(path) : ImageFile_RefusalLine(path, reason);
        return false;
    }
    const QFileInfo info(path);
    // The whole base name, as the output names use it.
    baseName = info.completeBaseName();
    suffix = info.suffix();
    width = reply.information.width;
    height = reply.information.height;
    birthTime = info.birthTime();
    if (!birthTime.isValid())
        birthTime = info.lastModified();  // file systems without a birth time
    folder = info.absolutePath();
    return true;
}

// A given output path is used as it stands, and its own suffix then decides the saved format,
// whatever file format the list holds.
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
        // The inner scope destroys the decoder before saving starts; image is declared outside it
        // because the pixels are still needed.
        RawImageFile raw;
        if (!raw.DecodeToMat_WithParameters(inputPath, image, parameters, halfSize))
            return false;
    }
    return SaveMatToFile(image, RawFile_OutputName(inputPath, parameters, outputPath), fitsOrientation);
}

bool IsCameraRawSuffix(const QString& path)
{
    // Entries must be lower case and without a dot, to match the lowered suffix below.
    static const char* const suffixes[] = {"cr3", "cr2", "arw", "crw", "nef", "dng", "mos", "bay", "erf", "raf", "3fr",
                                           "kdc", "dcr", "mef", "mrw", "orf", "raw", "rw2", "pef", "ptx", "x3f", "srw"};
    // Looks at the name alone, after its last dot: "IMG_1.CR2" gives "cr2" and matches,
    // "IMG_1.cr2.jpg" gives "jpg" and does not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* s : suffixes)
        if (suffix == QLatin1String(s))
            return true;
    return false;
}
