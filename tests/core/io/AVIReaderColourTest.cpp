// Colour AVIs, as FFmpeg's command line writes them from a picture of sharp
// colour edges (untagged, or tagged with the matrix and range of HD or UHD
// video) and as the program exports them, read back: every sample within 3
// levels of ffmpeg's own decode, and on average no farther from the picture
// than that decode.
#include <gtest/gtest.h>

#include <QFile>
#include <opencv2/imgcodecs.hpp>

#include "io/AVIReader.h"
#include "io/AVIWriter.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// The reading order 2, 0, 1 in the test is written out for three frames and has to follow a change
// here.
constexpr int kEdgeFrames = 3;

// Blocks of 5 x 3 pixels in saturated colours, a picture that differs a
// little from frame to frame.
cv::Mat ColourEdges(int width, int height, int n)
{
    // Blue, green, red, the channel order of OpenCV.
    static const cv::Vec3b colours[] = {{0, 0, 255},   {0, 255, 0},     {255, 0, 0}, {0, 255, 255}, {255, 255, 0},
                                        {255, 0, 255}, {255, 255, 255}, {0, 0, 0},   {200, 64, 128}};
    cv::Mat picture(height, width, CV_8UC3);
    // A block to the right moves one colour on, a block down three, and a later frame one. Pixel
    // (12, 4) of frame 1 takes 2 + 3 + 1 = 6, white. Blocks of odd width and height also put some
    // edges inside the 2 x 2 pixels that share one chroma sample in 4:2:0.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec3b>(y, x) = colours[(x / 5 + (y / 3) * 3 + n) % 9];
    return picture;
}

struct AviColourCase {
    const char* name;
    int width, height;
    QStringList codec;  // ffmpeg's encoder arguments; empty: the program's own export
    const char* pixelFormat = "yuv420p";  // what ffmpeg encodes
    const char* readAs = "AV_PIX_FMT_YUV420P";
};

const QStringList kHdColour{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
const QStringList kUhdColour{"-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "bt2020-10"};

// Lets GoogleTest show the case's name in its messages instead of the raw bytes of the struct.
void PrintTo(const AviColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderColour : public ::testing::TestWithParam<AviColourCase>
{
protected:
    // A fatal failure here keeps the test body from running. The program's own export needs ffmpeg
    // too, for the decode it is compared with.
    void SetUp() override
    {
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg missing: run scripts/deps.sh";
    }
    TestFolder folder;
};
}  // namespace

TEST_P(AVIReaderColour, IsWithinThreeLevelsOfFfmpegsDecode)
{
    const AviColourCase& c = GetParam();
    std::vector<cv::Mat> pictures;
    for (int n = 0; n < kEdgeFrames; ++n)
        pictures.push_back(ColourEdges(c.width, c.height, n));
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    if (c.codec.isEmpty()) {
        AVIWriter writer;
        ASSERT_TRUE(writer.Open(QFile::encodeName(video).constData(), c.width, c.height, false));
        for (int n = 0; n < kEdgeFrames; ++n)
            ASSERT_TRUE(writer.WriteMat(pictures[size_t(n)], n, false));
        // Ends the writing before ffmpeg decodes the file below.
        writer.Close();
    } else {
        // PNG is lossless, so ffmpeg encodes exactly these pixels; the names p0, p1, p2 fit its
        // p%d pattern.
        for (int n = 0; n < kEdgeFrames; ++n)
            ASSERT_TRUE(cv::imwrite(folder.file(QStringLiteral("p%1.png").arg(n)).toStdString(), pictures[size_t(n)]));
        // ffmpeg applies options to the file named after them: the frame rate belongs to the
        // pictures, the codec and pixel format to the video, whose name must come last.
        const ExternalToolResult made =
            ExternalTool_Run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-framerate", "25", "-i",
                                                                   folder.file(QStringLiteral("p%d.png"))}
                                                           + c.codec
                                                           + QStringList{"-pix_fmt", QLatin1String(c.pixelFormat), "-y", video});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    const std::vector<cv::Mat> own = Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), c.width, c.height, QString());
    ASSERT_EQ(int(own.size()), kEdgeFrames);

    AVIReader reader;
    // Open sets the colour id, and GetFrame is given it unchanged.
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kEdgeFrames);
    EXPECT_EQ(AVIReader::PixelFormatName(reader.GetSourcePixelFormat()), QLatin1String(c.readAs));
    // Starting with the last frame and then going back tests reads that do not follow the frame
    // before, which matters where a codec predicts frames from earlier ones.
    for (int n : {2, 0, 1}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << n;
        ASSERT_EQ(image.type(), CV_8UC3);
        EXPECT_LE(TestImage_MaxDiff(image, own[size_t(n)]), 3.0) << "frame " << n;
        // Both decodes are measured against the original picture. reshape(1) lays the three
        // channels side by side, 66 x 44 becoming 198 x 44, so the first element of cv::mean
        // covers every sample and not blue alone. The 1e-9 absorbs rounding when both means are
        // equal.
        cv::Mat ours, theirs;
        cv::absdiff(image, pictures[size_t(n)], ours);
        cv::absdiff(own[size_t(n)], pictures[size_t(n)], theirs);
        EXPECT_LE(cv::mean(ours.reshape(1))[0], cv::mean(theirs.reshape(1))[0] + 1e-9) << "frame " << n;
    }
}

// Low quantisers keep the coding loss small. At 66 x 44 the 4:2:0 chroma planes are exactly 33 x
// 22; at 67 x 45 they round up to 34 x 23, and the last chroma column and row cover a single
// pixel's width.
INSTANTIATE_TEST_SUITE_P(
    Sources, AVIReaderColour,
    ::testing::Values(AviColourCase{"h264", 66, 44, {"-c:v", "libx264", "-qp", "4"}},
                      AviColourCase{"mpeg4", 66, 44, {"-c:v", "mpeg4", "-q:v", "2"}},
                      AviColourCase{"utvideo", 66, 44, {"-c:v", "utvideo"}},
                      AviColourCase{"i420", 66, 44, {"-c:v", "rawvideo"}},
                      AviColourCase{"i420_odd_size", 67, 45, {"-c:v", "rawvideo"}},
                      AviColourCase{"own_export", 66, 44, {}},
                      AviColourCase{"h264_bt601", 66, 44, {"-c:v", "libx264", "-qp", "4", "-colorspace", "smpte170m"}},
                      AviColourCase{"h264_bt709", 320, 240, QStringList{"-c:v", "libx264", "-qp", "4"} + kHdColour},
                      AviColourCase{"h264_bt2020", 320, 240, QStringList{"-c:v", "libx264", "-qp", "4"} + kUhdColour},
                      // H.264 4:4:4 of full range decodes as YUVJ444P.
                      AviColourCase{"h264_444_full_range_bt709", 66, 44,
                                    QStringList{"-c:v", "libx264", "-qp", "4", "-color_range", "pc"} + kHdColour,
                                    "yuv444p", "AV_PIX_FMT_YUVJ444P"}),
    [](const ::testing::TestParamInfo<AviColourCase>& info) { return std::string(info.param.name); });
