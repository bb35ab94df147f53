/*
 * Develops small synthetic DNG files and compares the results sample by sample with LibRaw's
 * dcraw_emu run on the same file. The settings table drives both sides: each row is turned into
 * command line switches for the tool and into arguments for RawImageFile, so the two translations
 * must stay in step. Other tests cover who owns the developed pixels, the camera fields and their
 * reset, refusal of damaged files, the nine-value parameter list with its file form, and the names
 * and formats of saved images. The comparisons need dcraw_emu on the machine and fail without it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>

#include <cmath>

#include "io/ImageFile.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "support/DngWriter.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// The sides differ, so a quarter turn shows as swapped dimensions, and both are even, so half size
// divides without a remainder.
constexpr int kRawWidth = 64;
constexpr int kRawHeight = 48;

// The scene is made for the white level in the options, so the samples fit what the file declares.
// An empty string reports a failed write.
QString WriteDng(const TestFolder& folder, const QString& name, const DngOptions& options)
{
    const QString path = folder.file(name);
    const cv::Mat mosaic = Dng_MosaicRGGB(Dng_TestSceneRGB(kRawWidth, kRawHeight, options.whiteLevel));
    if (!Dng_WriteCfa(path, mosaic, options))
        return QString();
    return path;
}

// One row of settings. gammaPreset and interpolation are indexes into the tables of
// DevelopWithDcrawEmu, not LibRaw's own numbers. orientation is what the development asks for,
// while orientationTag is what the file itself says; the two are kept apart to test which one
// wins.
struct Development {
    const char* name;
    double gain;
    int gammaPreset;
    int interpolation;
    int whiteBalance;
    double red, green, blue;
    int halfSize;
    int orientation;
    bool asShotNeutral;
    int orientationTag;
};

void PrintTo(const Development& d, std::ostream* os)
{
    *os << d.name;
}

// The same development by LibRaw's own dcraw emulator, as blue-green-red.
cv::Mat DevelopWithDcrawEmu(const QString& dng, const Development& d, const QString& output)
{
    // Power and toe slope for the -g switch: linear, then the sRGB curve, then BT.709.
    static const char* gamma[][2] = {{"1", "1"}, {"2.4", "12.92"}, {"2.222", "4.5"}};
    // LibRaw's numbers for linear, PPG, AHD and DHT interpolation. They have gaps, so index 3 must
    // become 11 and cannot be passed on as it is.
    static const int quality[] = {0, 2, 3, 11};
    // 16-bit output in the camera's own colours. -W turns off the automatic brightening, which
    // would otherwise scale the peer by its histogram and spoil an exact comparison. -t is given
    // even for 0, so that the file's orientation tag is overridden.
    QStringList arguments{"-6", "-o", "0", "-W", "-b", QString::number(d.gain, 'g', 10), "-g",
                          gamma[d.gammaPreset][0], gamma[d.gammaPreset][1], "-q",
                          QString::number(quality[d.interpolation]), "-t", QString::number(d.orientation)};
    // Balance 0 and 3 add no switch. For 3 the caller scales the peer's output afterwards, since
    // the coefficients are not LibRaw's to apply.
    if (d.whiteBalance == 1)
        arguments << "-w";
    if (d.whiteBalance == 2)
        arguments << "-a";
    if (d.halfSize)
        arguments << "-h";
    arguments << "-Z" << output << dng;
    const ExternalToolResult run = ExternalTool_Run(QStringLiteral("dcraw_emu"), arguments);
    // ADD_FAILURE records the tool's own message and lets the function return; the empty Mat then
    // makes the caller stop.
    if (!run.started || run.exitCode != 0) {
        ADD_FAILURE() << "dcraw_emu failed: " << run.err.toStdString();
        return cv::Mat();
    }
    return Ppm_ReadAsBGR(output);
}

class RawDevelopment : public ::testing::TestWithParam<Development>
{
};

TEST_P(RawDevelopment, MatchesDcrawEmuWithTheSameSettings)
{
    // A missing tool is a failure and not a skip, so the comparison cannot drop out unnoticed.
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("dcraw_emu")).isEmpty()) << "dcraw_emu missing: run scripts/deps.sh";
    const Development& d = GetParam();
    TestFolder folder;
    DngOptions options;
    options.asShotNeutral = d.asShotNeutral;
    options.orientation = d.orientationTag;
    const QString dng = WriteDng(folder, QStringLiteral("scene.dng"), options);
    ASSERT_FALSE(dng.isEmpty());

    cv::Mat expected = DevelopWithDcrawEmu(dng, d, folder.file(QStringLiteral("peer.ppm")));
    ASSERT_FALSE(expected.empty());
    if (d.whiteBalance == 3) {
        // Custom coefficients act after decoding, relative to the largest one.
        const double largest = std::max({d.red, d.green, d.blue});
        // Blue comes first, as the samples are stored. For custom_mixed, with 0.8, 1.2 and 1.6 for
        // red, green and blue, the factors are 1, 0.75 and 0.5, so no channel is raised and none
        // can clip.
        const double factor[3] = {d.blue / largest, d.green / largest, d.red / largest};
        for (int y = 0; y < expected.rows; ++y)
            for (int x = 0; x < expected.cols; ++x)
                for (int c = 0; c < 3; ++c) {
                    uint16_t& v = expected.at<cv::Vec3w>(y, x)[c];
                    v = cv::saturate_cast<uint16_t>(v * factor[c]);
                }
    }

    RawImageFile raw;
    cv::Mat image;
    ASSERT_TRUE(raw.DecodeToMat_WithSettings(dng, image, d.gain, d.gammaPreset, d.interpolation, d.whiteBalance,
                                             d.red, d.green, d.blue, d.halfSize, d.orientation));
    ASSERT_EQ(image.type(), CV_16UC3);
    ASSERT_EQ(image.size(), expected.size());
    // Custom coefficients: the products may round apart by one at halves.
    EXPECT_LE(cv::norm(image, expected, cv::NORM_INF), d.whiteBalance == 3 ? 1 : 0);
    EXPECT_GT(cv::mean(image)[1], 100);  // a real picture, not black

    // These fields keep the size of the sensor image, whatever turn or halving the developed image
    // went through.
    EXPECT_EQ(raw.imageWidth, kRawWidth);
    EXPECT_EQ(raw.imageHeight, kRawHeight);
    // 5 and 6 are the quarter turns and swap the sides; 3 is a half turn and leaves them. For
    // flip_90ccw_half the image has 48 / 2 = 24 columns and 64 / 2 = 32 rows.
    const bool turned = d.orientation == 5 || d.orientation == 6;
    const int divisor = d.halfSize ? 2 : 1;
    EXPECT_EQ(image.cols, (turned ? kRawHeight : kRawWidth) / divisor);
    EXPECT_EQ(image.rows, (turned ? kRawWidth : kRawHeight) / divisor);
    // The multipliers are scaled so that the smallest of the three is 1, which keeps white balance
    // from darkening a channel.
    const double smallest = std::min({raw.appliedMultipliers[0], raw.appliedMultipliers[1], raw.appliedMultipliers[2]});
    EXPECT_NEAR(smallest, 1.0, 1e-6);
}

// Most rows move one setting away from the defaults, so a failure points at its cause.
// camera_wb_without_neutral asks for a camera balance the file does not carry, and both sides must
// fall back alike. In flip_90ccw_half the request 5 has to win over the tag 6. The last argument
// builds the test names from the rows, so these must stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Settings, RawDevelopment,
    ::testing::Values(
        Development{"defaults", 1, 0, 0, 0, 1, 1, 1, 0, 0, false, 0},
        Development{"camera_wb", 1, 0, 0, 1, 1, 1, 1, 0, 0, true, 0},
        Development{"camera_wb_without_neutral", 1, 0, 0, 1, 1, 1, 1, 0, 0, false, 0},
        Development{"auto_wb", 1, 0, 0, 2, 1, 1, 1, 0, 0, true, 0},
        Development{"custom_2_1_1", 1, 0, 0, 3, 2, 1, 1, 0, 0, false, 0},
        Development{"custom_equal", 1, 0, 0, 3, 1.5, 1.5, 1.5, 0, 0, false, 0},
        Development{"custom_mixed", 1.3, 1, 0, 3, 0.8, 1.2, 1.6, 0, 0, false, 0},
        Development{"srgb_gain", 2.5, 1, 0, 0, 1, 1, 1, 0, 0, false, 0},
        Development{"bt709", 1, 2, 0, 1, 1, 1, 1, 0, 0, true, 0},
        Development{"ppg", 1, 0, 1, 0, 1, 1, 1, 0, 0, false, 0},
        Development{"ahd", 1, 0, 2, 0, 1, 1, 1, 0, 0, false, 0},
        Development{"dht", 1, 0, 3, 0, 1, 1, 1, 0, 0, false, 0},
        Development{"half_size", 1, 0, 0, 1, 1, 1, 1, 1, 0, true, 0},
        Development{"flip_180", 1, 0, 0, 0, 1, 1, 1, 0, 3, false, 0},
        Development{"flip_90cw", 1, 0, 0, 0, 1, 1, 1, 0, 6, false, 6},
        Development{"flip_90ccw_half", 1, 1, 0, 1, 1, 1, 1, 1, 5, true, 6},
        // Orientation 0 keeps the sensor orientation whatever the file says.
        Development{"tag_ignored", 1, 0, 0, 0, 1, 1, 1, 0, 0, false, 6}),
    [](const ::testing::TestParamInfo<Development>& info) { return std::string(info.param.name); });

TEST(RawImageFile, MonochromeSensorComesOutAsThreeEqualPlanes)
{
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("dcraw_emu")).isEmpty()) << "dcraw_emu missing: run scripts/deps.sh";
    TestFolder folder;
    DngOptions options;
    options.monochrome = true;
    cv::Mat planes[3];
    // The green plane serves as the sensor data directly, without a colour mosaic.
    cv::split(Dng_TestSceneRGB(kRawWidth, kRawHeight, options.whiteLevel), planes);
    const QString dng = folder.file(QStringLiteral("mono.dng"));
    ASSERT_TRUE(Dng_WriteCfa(dng, planes[1], options));
    // Gain 1.5 and gamma preset 1 must match the call below; they are written out twice because
    // the tool and the decoder take them separately.
    const Development linear{"mono", 1.5, 1, 0, 0, 1, 1, 1, 0, 0, false, 0};
    const cv::Mat expected = DevelopWithDcrawEmu(dng, linear, folder.file(QStringLiteral("peer.pgm")));
    ASSERT_FALSE(expected.empty());
    RawImageFile raw;
    cv::Mat image;
    ASSERT_TRUE(raw.DecodeToMat_WithSettings(dng, image, 1.5, 1, 0, 0, 1, 1, 1, 0, 0));
    // The file has one colour although the image has three channels, so colorCount does not tell
    // the channel count of the Mat.
    EXPECT_EQ(raw.colorCount, 1);
    ASSERT_EQ(image.type(), CV_16UC3);
    EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0);
    EXPECT_GT(cv::mean(image)[0], 100);
}

// The developed image lives in the helper's memory file, mapped as the Mat's
// own data: it outlives the decoder, takes writes, and each decoding has its own.
TEST(RawImageFile, DevelopedImageIsTheCallersOwn)
{
    TestFolder folder;
    const QString dng = WriteDng(folder, QStringLiteral("own.dng"), DngOptions());
    ASSERT_FALSE(dng.isEmpty());
    // Declared outside the two blocks, so both decoders are gone before the pixels are looked at.
    cv::Mat first, second;
    {
        RawImageFile raw;
        ASSERT_TRUE(raw.DecodeToMat_WithSettings(dng, first, 1.0, 0, 0, 0, 1, 1, 1, 0, 0)) << raw.LastRefusal().toStdString();
    }
    {
        RawImageFile raw;
        ASSERT_TRUE(raw.DecodeToMat_WithSettings(dng, second, 1.0, 0, 0, 0, 1, 1, 1, 0, 0)) << raw.LastRefusal().toStdString();
    }
    ASSERT_EQ(first.type(), CV_16UC3);
    ASSERT_EQ(first.size(), cv::Size(kRawWidth, kRawHeight));
    EXPECT_TRUE(first.isContinuous());
    // The same content in different memory: a buffer shared between decodings would let the write
    // below change both images.
    EXPECT_NE(first.data, second.data);
    EXPECT_EQ(cv::norm(first, second, cv::NORM_INF), 0);
    // A deep copy taken before second is overwritten, to show afterwards that first did not
    // change.
    const cv::Mat kept = first.clone();
    second.setTo(cv::Scalar::all(65535));
    EXPECT_EQ(cv::norm(first, kept, cv::NORM_INF), 0);
    // countNonZero takes a single channel, so the three are laid out as one wide plane first.
    EXPECT_EQ(cv::countNonZero(second.reshape(1) != 65535), 0);
    // A header copy keeps the samples after the first one is gone.
    cv::Mat header = first;
    // This drops one reference; the memory must live on until header lets go of it as well.
    first.release();
    EXPECT_EQ(cv::norm(header, kept, cv::NORM_INF), 0);
}

TEST(RawImageFile, ReadsCameraInformation)
{
    TestFolder folder;
    DngOptions options;
    options.blackLevel = 64;
    const QString dng = WriteDng(folder, QStringLiteral("info.dng"), options);
    RawImageFile raw;
    // Opening alone fills these fields; nothing is developed here.
    ASSERT_TRUE(raw.Open(dng, 0));
    EXPECT_EQ(raw.fileName, dng);
    EXPECT_EQ(raw.cameraMake, QLatin1String("Velmor"));
    EXPECT_EQ(raw.cameraModel, QLatin1String("Quasin One"));
    EXPECT_EQ(raw.imageWidth, kRawWidth);
    EXPECT_EQ(raw.imageHeight, kRawHeight);
    EXPECT_EQ(raw.whiteLevel, 4095);
    EXPECT_EQ(raw.blackLevel, 64);
    EXPECT_EQ(raw.colorCount, 3);
    EXPECT_EQ(raw.outputBits, 16);
    EXPECT_NEAR(raw.shutter, 0.004, 1e-6);
    EXPECT_NEAR(raw.aperture, 5.6, 1e-4);
    EXPECT_NEAR(raw.focalLength, 135, 1e-4);

    // Nine different settings are stored so that the reset has something to clear. The eighth goes
    // to spareSetting and the ninth to orientation.
    raw.SetAll(2.0, 1, 2, 3, 2, 1, 1, 7, 6);
    EXPECT_EQ(raw.spareSetting, 7);
    // The reset covers the settings as well as what was read from the file: gain goes back to 1
    // and not to 0, as do the coefficients. Of the fields checked here, cameraMake alone keeps its
    // value.
    raw.ResetInfos();
    EXPECT_TRUE(raw.fileName.isEmpty());
    EXPECT_TRUE(raw.cameraModel.isEmpty());
    EXPECT_EQ(raw.cameraMake, QLatin1String("Velmor"));
    EXPECT_EQ(raw.imageWidth, 0);
    EXPECT_EQ(raw.focalLength35mm, 0);
    EXPECT_EQ(raw.gain, 1.0);
    EXPECT_EQ(raw.whiteBalance, 0);
    EXPECT_EQ(raw.coefficients[0], 1.0);
    EXPECT_EQ(raw.spareSetting, 0);
    EXPECT_EQ(raw.orientation, 0);
}

TEST(RawImageFile, RefusesCorruptAndMissingFiles)
{
    TestFolder folder;
    const QString dng = WriteDng(folder, QStringLiteral("good.dng"), DngOptions());
    const QByteArray bytes = TestFile_Read(dng);
    ASSERT_FALSE(bytes.isEmpty());
    // Returns the path even when the write fails, so the list below can be built in one
    // expression; the failure is still recorded.
    const auto write = [&](const QString& name, const QByteArray& content) {
        EXPECT_TRUE(TestFile_Write(folder.file(name), content));
        return folder.file(name);
    };
    // Damage of different depth: no file, no RAW format, a header cut short, samples missing at
    // the end, and no bytes at all. half_strip loses 64 * 48 = 3072 bytes.
    const QStringList bad = {
        folder.file(QStringLiteral("missing.dng")),
        write(QStringLiteral("text.cr2"), "this is no raw file at all\n"),
        write(QStringLiteral("header_only.dng"), bytes.left(300)),
        write(QStringLiteral("half_strip.dng"), bytes.left(bytes.size() - kRawWidth * kRawHeight)),
        write(QStringLiteral("empty.nef"), QByteArray()),
    };
    for (const QString& path : bad) {
        RawImageFile raw;
        cv::Mat image;
        EXPECT_FALSE(raw.DecodeToMat_WithSettings(path, image, 1, 0, 0, 0, 1, 1, 1, 0, 0)) << path.toStdString();
        QString base, suffix, where;
        int width = 0, height = 0;
        QDateTime born;
        // Reading the information is checked for these two alone. A file cut later may still have
        // a header that can be read, so no answer is asserted for it.
        if (path.contains(QLatin1String("missing")) || path.contains(QLatin1String("text"))) {
            EXPECT_FALSE(RawFile_ReadInfos(path, base, suffix, width, height, born, where)) << path.toStdString();
        }
        EXPECT_FALSE(RawFile_DecodeAndSave(path, {}, QString(), 0, 1)) << path.toStdString();
    }
    // Processing before any open is refused by LibRaw, not run on stale data.
    RawImageFile fresh;
    cv::Mat image;
    // The decoder must refuse by itself when Decode comes without a successful Open before it.
    EXPECT_FALSE(fresh.Decode(image, 1, 0, 0, 0, 1, 1, 1, 0));
    // Only the files the test wrote are there: no output for a failed decode.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 5);
}

TEST(RawParameters, ListOfNineValuesOrDefaults)
{
    // The starting values differ from the defaults where the outputs are integers or factors, so
    // an output left untouched would show.
    double gain = 0, red = 0, green = 0, blue = 0;
    int gamma = -1, interpolation = -1, balance = -1, format = -1, orientation = -1;
    const QVariantList nine{2.5, 1, 2, 3, 1.5, 0.5, 0.25, 2, 6};
    RawParameters_FromList(nine, gain, gamma, interpolation, balance, red, green, blue, format, orientation);
    EXPECT_EQ(gain, 2.5);
    EXPECT_EQ(gamma, 1);
    EXPECT_EQ(interpolation, 2);
    EXPECT_EQ(balance, 3);
    EXPECT_EQ(red, 1.5);
    EXPECT_EQ(green, 0.5);
    EXPECT_EQ(blue, 0.25);
    EXPECT_EQ(format, 2);
    EXPECT_EQ(orientation, 6);
    EXPECT_EQ(RawParameters_ToRecord(nine).toValues(), nine);
    // Values stored as text in parameter files convert as well.
    EXPECT_EQ(RawParameters_ToRecord({"2.5", "1", "2", "3", "1.5", "0.5", "0.25", "2", "6"}).toValues(), nine);

    // One value short, and the whole list is given up: the first eight are not used either. The
    // variables still hold the nine values from above, so each default must really be written.
    const QVariantList eight{2.5, 1, 2, 3, 1.5, 0.5, 0.25, 2};
    RawParameters_FromList(eight, gain, gamma, interpolation, balance, red, green, blue, format, orientation);
    EXPECT_EQ(gain, 1.0);
    EXPECT_EQ(gamma, 0);
    EXPECT_EQ(interpolation, 0);
    EXPECT_EQ(balance, 0);
    EXPECT_EQ(red, 1.0);
    EXPECT_EQ(green, 1.0);
    EXPECT_EQ(blue, 1.0);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(orientation, 0);

    // Format 1, 2 and 3 have their own suffix; 0 and numbers outside the range give png.
    const struct {
        QVariant format;
        const char* suffix;
    } suffixes[] = {{1, "fit"}, {2, "tif"}, {3, "jpg"}, {0, "png"}, {4, "png"}, {-1, "png"}};
    for (const auto& s : suffixes) {
        // The format is the eighth of the nine values.
        QVariantList list = nine;
        list[7] = s.format;
        EXPECT_EQ(RawParameters_OutputSuffix(list), QLatin1String(s.suffix));
    }
    EXPECT_EQ(RawParameters_OutputSuffix(eight), QLatin1String("png"));
    // A value that is no number: all defaults, as for a short list.
    QVariantList text = nine;
    // One bad value spoils the list: the other eight are good, yet the record equals a default
    // one.
    text[0] = QStringLiteral("bright");
    EXPECT_EQ(RawParameters_ToRecord(text).toValues(), RawParameters().toValues());
}

TEST(RawParameters, ParameterFileRoundTrip)
{
    TestFolder folder;
    RawParameters p;
    p.gain = 1.75;
    p.gammaPreset = 2;
    p.whiteBalance = 3;
    p.red = 2.0;
    p.blue = 0.5;
    p.fileFormat = 1;
    p.orientation = 5;
    const QString path = folder.file(QStringLiteral("settings.") + RawParameters::fileExtension());
    // The count 9 has to agree with the number of keys and values, here and in the reading below.
    ASSERT_TRUE(ParametersFile_SaveToFile(path, RawParameters::sectionLine(), 9, p.toValues(), RawParameters::keys()));
    const QByteArray text = TestFile_Read(path);
    EXPECT_TRUE(text.startsWith("[raw_parameters]"));
    // A whole number is written without decimals, so 2.0 appears as 2.
    EXPECT_TRUE(text.contains("coefficientred=2"));
    EXPECT_TRUE(text.contains("orientation=5"));
    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(path, RawParameters::sectionLine(), 9, values));
    RawParameters read;
    ASSERT_TRUE(RawParameters::fromValues(values, read));
    EXPECT_EQ(read.toValues(), p.toValues());
}

TEST(RawImage, ApplyCoefficientsScalesBelowTheLargest)
{
    cv::Mat rgb(1, 3, CV_16UC3);
    rgb.at<cv::Vec3w>(0, 0) = {1000, 2000, 3000};
    rgb.at<cv::Vec3w>(0, 1) = {65535, 65535, 65535};
    rgb.at<cv::Vec3w>(0, 2) = {0, 1, 65534};
    // The input is red, green, blue and the expected pixels are blue, green, red. For 1, 4, 2 the
    // largest is 4, giving factors 0.25, 1 and 0.5: 1000, 2000, 3000 becomes 250, 2000, 1500,
    // stored as 1500, 2000, 250. Coefficients as small as 0.0001 to 0.0003 are not scaled by their
    // ratio; the pixel is only reordered.
    const struct {
        double r, g, b;
        cv::Vec3w first, second;
    } cases[] = {
        {2, 1, 1, {1500, 1000, 1000}, {32768, 32768, 65535}},  // red kept, green and blue halved (rounded)
        {1, 1, 1, {3000, 2000, 1000}, {65535, 65535, 65535}},  // only reordered
        {3, 3, 3, {3000, 2000, 1000}, {65535, 65535, 65535}},
        {0.0001, 0.0002, 0.0003, {3000, 2000, 1000}, {65535, 65535, 65535}},
        {1, 4, 2, {1500, 2000, 250}, {32768, 65535, 16384}},
    };
    for (const auto& c : cases) {
        cv::Mat bgr;
        ASSERT_TRUE(RawImage_ApplyCoefficients(rgb, bgr, c.r, c.g, c.b));
        ASSERT_EQ(bgr.type(), CV_16UC3);
        EXPECT_EQ(bgr.at<cv::Vec3w>(0, 0), c.first) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(bgr.at<cv::Vec3w>(0, 1), c.second) << c.r << " " << c.g << " " << c.b;
    }
    cv::Mat out;
    // An empty image and one with a single channel are refused.
    EXPECT_FALSE(RawImage_ApplyCoefficients(cv::Mat(), out, 2, 1, 1));
    EXPECT_FALSE(RawImage_ApplyCoefficients(cv::Mat(2, 2, CV_16UC1), out, 2, 1, 1));
}

TEST(RawFile, DecodeAndSaveKeepsTheWholeBaseName)
{
    TestFolder folder;
    const QString source = WriteDng(folder, QStringLiteral("scene.dng"), DngOptions());
    ASSERT_FALSE(source.isEmpty());
    // Only the last suffix is replaced, so the date in M42.2023-01-05 survives. JPEG holds 8 bits
    // a sample, the TIFF and PNG here 16. A depth of -1 means the file is checked for existence
    // and not read back.
    const struct {
        const char* input;
        int format;
        const char* output;
        int depth;
    } cases[] = {
        {"IMG_0001.CR2", 2, "IMG_0001.tif", CV_16U},
        {"M42.2023-01-05.CR2", 0, "M42.2023-01-05.png", CV_16U},
        {"a.b.dng", 3, "a.b.jpg", CV_8U},
        {"moon.raw", 1, "moon.fit", -1},
    };
    for (const auto& c : cases) {
        const QString input = folder.file(QLatin1String(c.input));
        // The copies keep their DNG content under other suffixes, so the decoder has to go by the
        // content and not by the name.
        ASSERT_TRUE(QFile::copy(source, input));
        const QVariantList parameters{1.0, 0, 0, 0, 1.0, 1.0, 1.0, c.format, 0};
        // The name foretold for an empty output name must be the one that saving uses, beside the
        // input file.
        EXPECT_EQ(RawFile_OutputName(input, parameters, QString()), folder.file(QLatin1String(c.output)));
        ASSERT_TRUE(RawFile_DecodeAndSave(input, parameters, QString(), 0, 1)) << c.input;
        const QString output = folder.file(QLatin1String(c.output));
        ASSERT_TRUE(QFile::exists(output)) << c.output;
        if (c.depth >= 0) {
            cv::Mat back;
            ASSERT_TRUE(ReadImageFile_ToMat(output, back));
            EXPECT_EQ(back.depth(), c.depth);
            EXPECT_EQ(back.channels(), 3);
            EXPECT_EQ(back.cols, kRawWidth);
        }
    }
    // An explicit output name wins; half size halves the picture.
    const QString named = folder.file(QStringLiteral("chosen.png"));
    // The empty list means default settings, and the 1 after the name asks for half size: 32 x 24
    // from 64 x 48.
    ASSERT_TRUE(RawFile_DecodeAndSave(source, {}, named, 1, 1));
    cv::Mat back;
    ASSERT_TRUE(ReadImageFile_ToMat(named, back));
    EXPECT_EQ(back.cols, kRawWidth / 2);
    EXPECT_EQ(back.rows, kRawHeight / 2);

    QString base, suffix, where;
    int width = 0, height = 0;
    QDateTime born;
    ASSERT_TRUE(RawFile_ReadInfos(folder.file(QStringLiteral("M42.2023-01-05.CR2")), base, suffix, width, height, born, where));
    // The base name keeps its inner dots here too, and the suffix keeps its capitals and comes
    // without the dot.
    EXPECT_EQ(base, QLatin1String("M42.2023-01-05"));
    EXPECT_EQ(suffix, QLatin1String("CR2"));
    EXPECT_EQ(width, kRawWidth);
    EXPECT_EQ(height, kRawHeight);
    EXPECT_TRUE(born.isValid());
    EXPECT_EQ(where, QFileInfo(folder.path()).absoluteFilePath());
}

TEST(RawFile, CameraRawSuffixes)
{
    // Case does not matter, and the last suffix alone counts: y.z.3fr is accepted and d.nef.bak is
    // not. A bare nef has no dot and so no suffix.
    for (const char* yes : {"a.NEF", "b.x3F", "c.cr3", "d.CR2", "e.dng", "f.srw", "/x/y.z.3fr", "g.RW2"})
        EXPECT_TRUE(IsCameraRawSuffix(QLatin1String(yes))) << yes;
    for (const char* no : {"a.jpg", "b.png", "c.tif", "nef", "d.nef.bak", "e."})
        EXPECT_FALSE(IsCameraRawSuffix(QLatin1String(no))) << no;
}
}  // namespace
