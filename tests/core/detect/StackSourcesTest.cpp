// Every stack of Calculate2 on every kind of source, on five frames whose
// results are known: the mean, the exact median, the median of group means
// (five frames are five groups of one) and the sigma-clipped mean.
#include "detect/Calculate2.h"
#include "io/FitsFile.h"
#include "io/OpenedStream.h"

#include <QFile>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>

#include "StreamFixtures.h"
#include "support/TestImages.h"

namespace {

constexpr int kSourcesMono = 1;

enum class Source { Png, Tiff, Fits, Ser, Avi };

// The background takes values 1 1 1 1 6 and pixel (1, 2) 1 9 3 2 4, times
// unit: the outlier decides the sigma clipping and the order of the frames
// the median.
const int kBackground[5] = {1, 1, 1, 1, 6};
const int kSpecial[5] = {1, 9, 3, 2, 4};

std::vector<cv::Mat> KnownFrames(int depth, int unit)
{
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 5; ++i) {
        cv::Mat f(5, 7, CV_MAKETYPE(depth, 1), cv::Scalar(kBackground[i] * unit));
        if (depth == CV_8U)
            f.at<uchar>(1, 2) = uchar(kSpecial[i] * unit);
        else
            f.at<ushort>(1, 2) = ushort(kSpecial[i] * unit);
        frames.push_back(f);
    }
    return frames;
}

struct Expected
{
    int background;
    int special;
};

struct SourceCase
{
    const char* name;
    Source source;
    int depth;
    int unit;
    Expected mean;      // 16-bit
    Expected median;    // the frames' depth
    Expected ofMeans;   // 16-bit
    Expected clipped;   // 16-bit, k = 1
};

// 16-bit, unit 1000 and 100: mean 2000 / 380; median 1000 / 300; clipped: the
// background's 6000 lies beyond 2000 + 2000 and becomes 2000, (4 x 1000 +
// 2000) / 5 = 1200; the special pixel's 100 and 900 lie outside 380 -+ 279
// and become 380: (380 + 380 + 300 + 200 + 400) / 5 = 332.
// 8-bit, unit 10: the same in 8-bit units, spread by 257: mean 20 x 257,
// 38 x 257; clipped 12 x 257, 33.2 x 257 rounded.
std::vector<SourceCase> Cases()
{
    const Expected mean8{5140, 9766}, median8{10, 30}, ofMeans8{2570, 7710}, clipped8{3084, 8532};
    return {
        {"png16", Source::Png, CV_16U, 0, {}, {}, {}, {}},
        {"png8", Source::Png, CV_8U, 10, mean8, median8, ofMeans8, clipped8},
        {"tiff16", Source::Tiff, CV_16U, 0, {}, {}, {}, {}},
        {"fits16", Source::Fits, CV_16U, 0, {}, {}, {}, {}},
        {"ser16", Source::Ser, CV_16U, 0, {}, {}, {}, {}},
        {"ser8", Source::Ser, CV_8U, 10, mean8, median8, ofMeans8, clipped8},
        {"avi8", Source::Avi, CV_8U, 10, mean8, median8, ofMeans8, clipped8},
    };
}

// 16-bit rows share their figures: background unit 1000, special pixel unit 100.
SourceCase Completed(SourceCase c)
{
    if (c.depth == CV_16U)
        c = {c.name, c.source, c.depth, 0, {2000, 380}, {1000, 300}, {1000, 300}, {1200, 332}};
    return c;
}

std::ostream& operator<<(std::ostream& os, const SourceCase& c)
{
    return os << c.name;
}

class StackSourcesTest : public ::testing::TestWithParam<SourceCase>
{
protected:
    void SetUp() override { Fixture_EnsureGuiApplication(); }

    std::vector<cv::Mat> Frames(const SourceCase& c)
    {
        if (c.depth == CV_8U)
            return KnownFrames(CV_8U, c.unit);
        // Background in thousands, the special pixel in hundreds.
        std::vector<cv::Mat> frames = KnownFrames(CV_16U, 1000);
        for (int i = 0; i < 5; ++i)
            frames[size_t(i)].at<ushort>(1, 2) = ushort(kSpecial[i] * 100);
        return frames;
    }

    // The list's names, or the one video's name as a list of one.
    QStringList Write(const SourceCase& c, const std::vector<cv::Mat>& frames)
    {
        QStringList names;
        switch (c.source) {
        case Source::Png:
            return Fixture_WritePngList(folder.path(), frames);
        case Source::Tiff:
        case Source::Fits:
            for (size_t i = 0; i < frames.size(); ++i) {
                const QString name =
                    folder.file(QStringLiteral("frame_%1.%2").arg(i).arg(c.source == Source::Tiff ? "tif" : "fits"));
                const bool written = c.source == Source::Tiff
                    ? cv::imwrite(QFile::encodeName(name).toStdString(), frames[i])
                    : SaveMatToFits(frames[i], name, 1);
                if (!written)
                    return {};
                names << name;
            }
            return names;
        case Source::Ser:
            return Fixture_WriteSer(folder.file("video.ser"), frames, 0) ? QStringList{folder.file("video.ser")}
                                                                           : QStringList();
        case Source::Avi:
            return Fixture_WriteAviGrey(folder.file("video.avi"), frames) ? QStringList{folder.file("video.avi")}
                                                                            : QStringList();
        }
        return names;
    }

    TestFolder folder;
    QStringList lines;
};

bool IsVideo(Source s)
{
    return s == Source::Ser || s == Source::Avi;
}

void ExpectPixels(const cv::Mat& image, int depth, const Expected& expected, const char* what)
{
    ASSERT_EQ(image.type(), CV_MAKETYPE(depth, 1)) << what;
    if (depth == CV_8U) {
        EXPECT_EQ(image.at<uchar>(0, 0), expected.background) << what;
        EXPECT_EQ(image.at<uchar>(4, 6), expected.background) << what;
        EXPECT_EQ(image.at<uchar>(1, 2), expected.special) << what;
    } else {
        EXPECT_EQ(image.at<ushort>(0, 0), expected.background) << what;
        EXPECT_EQ(image.at<ushort>(4, 6), expected.background) << what;
        EXPECT_EQ(image.at<ushort>(1, 2), expected.special) << what;
    }
}

} // namespace

TEST_P(StackSourcesTest, EveryStackGivesTheKnownValues)
{
    const SourceCase c = Completed(GetParam());
    const QStringList names = Write(c, Frames(c));
    ASSERT_FALSE(names.isEmpty());
    Calculate2 stacker([this](const QString& line) { lines << line; });
    const bool video = IsVideo(c.source);
    cv::Mat out;

    ASSERT_TRUE(video ? stacker.MeanOfVideo(names[0], 0, out, kSourcesMono, 1, cv::Mat(), 1.0)
                      : stacker.MeanOfFiles(names, 0, out, kSourcesMono, 1, cv::Mat(), 1.0))
        << lines.join('\n').toStdString();
    ExpectPixels(out, CV_16U, c.mean, "mean");

    out.release();
    ASSERT_TRUE(video ? stacker.MedianOfVideo(names[0], 0, out, kSourcesMono, 1, cv::Mat(), 1.0)
                      : stacker.MedianOfFiles(names, 0, out, kSourcesMono, 1, cv::Mat(), 1.0))
        << lines.join('\n').toStdString();
    ExpectPixels(out, c.depth, c.median, "median");

    out.release();
    lines.clear();
    ASSERT_TRUE(video ? stacker.MedianOfVideo_withMean(names[0], out, kSourcesMono, 1, cv::Mat(), 0, 1.0)
                      : stacker.MedianOfFiles_withMean(names, out, kSourcesMono, 1, cv::Mat(), 0, 1.0))
        << lines.join('\n').toStdString();
    ExpectPixels(out, CV_16U, c.ofMeans, "median of means");
    EXPECT_TRUE(lines.contains(QStringLiteral("Inserted mats :  5 / 5 ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("OK :   Median of mean of  5 files      1  x   5")));

    out.release();
    ASSERT_TRUE(video ? stacker.StdDevOfVideo(names[0], out, kSourcesMono, 1, cv::Mat(), 1.0, 0, 1.0)
                      : stacker.StdDevOfFiles(names, out, kSourcesMono, 1, cv::Mat(), 1.0, 0, 1.0))
        << lines.join('\n').toStdString();
    ExpectPixels(out, CV_16U, c.clipped, "sigma-clipped mean");
}

INSTANTIATE_TEST_SUITE_P(Sources, StackSourcesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// A FITS file of the list that cannot be read (its first card broken, its
// size that of the others) is skipped by the median of means with its line;
// the other four are stacked.
TEST(StackSources, UnreadableFitsInAListIsSkippedByTheMedianOfMeans)
{
    Fixture_EnsureGuiApplication();
    TestFolder folder;
    QStringList names;
    const int values[5] = {100, 500, 900, 200, 400};
    for (int i = 0; i < 5; ++i) {
        const QString name = folder.file(QStringLiteral("light_%1.fits").arg(i));
        ASSERT_TRUE(SaveMatToFits(cv::Mat(6, 8, CV_16UC1, cv::Scalar(values[i])), name, 1));
        names << name;
    }
    {
        QFile broken(names[2]);
        ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
        ASSERT_EQ(broken.write("SIMPLX"), 6);
    }
    QStringList lines;
    Calculate2 stacker([&lines](const QString& line) { lines << line; });
    cv::Mat out;
    ASSERT_TRUE(stacker.MedianOfFiles_withMean(names, out, kSourcesMono, 1, cv::Mat(), 0, 1.0)) << lines.join('\n').toStdString();
    // 100, 500, 200, 400: the mean of the two middle values.
    EXPECT_EQ(out.at<ushort>(3, 4), 300);
    EXPECT_EQ(lines.count(QStringLiteral("ERROR :  opening a file of list  :   2 ")), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("light_2.fits")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Inserted mats :  4 / 5 ")));
    // The plain mean cannot skip a frame: it refuses the run.
    lines.clear();
    EXPECT_FALSE(stacker.MeanOfFiles(names, 0, out, kSourcesMono, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR :  during first File reading !"))) << lines.join('\n').toStdString();
}

namespace {

// Per-pixel median of saturate(frame x scale - offset), rows flipped when asked.
cv::Mat ExpectedMedian(const std::vector<cv::Mat>& frames, const cv::Mat& offset, double scale, bool flip)
{
    cv::Mat out(frames[0].size(), CV_16UC1);
    std::vector<ushort> values(frames.size());
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x) {
            const int sy = flip ? out.rows - 1 - y : y;
            for (size_t i = 0; i < frames.size(); ++i) {
                const int scaled = cv::saturate_cast<ushort>(frames[i].at<ushort>(sy, x) * scale);
                values[i] = cv::saturate_cast<ushort>(scaled - (offset.empty() ? 0 : offset.at<ushort>(y, x)));
            }
            std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
            out.at<ushort>(y, x) = values[values.size() / 2];
        }
    return out;
}

} // namespace

// 21 frames of 1001 x 457 hold more than one band of rows: FITS lists and SER
// videos are taken a band at a time, with the offset, the row order and the
// scale of the whole frames.
TEST(StackSources, MedianOfLargeFramesEqualsTheMedianOfEachPixel)
{
    Fixture_EnsureGuiApplication();
    TestFolder folder;
    const std::vector<cv::Mat> frames = Fixture_RandomFrames(21, 1001, 457, CV_16UC1, 17);
    const cv::Mat offset = TestImage_Random(1001, 457, CV_16UC1, 3) / 64;
    QStringList fits;
    for (size_t i = 0; i < frames.size(); ++i) {
        fits << folder.file(QStringLiteral("light_%1.fits").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(SaveMatToFits(frames[i], fits.last(), 1));
    }
    const QString ser = folder.file("light.ser");
    ASSERT_TRUE(Fixture_WriteSer(ser, frames, 0));
    QStringList lines;
    Calculate2 stacker([&lines](const QString& line) { lines << line; });
    cv::Mat out;

    ASSERT_TRUE(stacker.MedianOfFiles(fits, 0, out, kSourcesMono, 1, offset, 1.0)) << lines.join('\n').toStdString();
    EXPECT_EQ(TestImage_MaxDiff(out, ExpectedMedian(frames, offset, 1.0, false)), 0.0);
    ASSERT_TRUE(stacker.MedianOfFiles(fits, 0, out, kSourcesMono, 0, cv::Mat(), 2.0));
    EXPECT_EQ(TestImage_MaxDiff(out, ExpectedMedian(frames, cv::Mat(), 2.0, true)), 0.0);
    ASSERT_TRUE(stacker.MedianOfVideo(ser, 0, out, kSourcesMono, 1, offset, 1.0));
    EXPECT_EQ(TestImage_MaxDiff(out, ExpectedMedian(frames, offset, 1.0, false)), 0.0);
    ASSERT_TRUE(stacker.MedianOfVideo(ser, 0, out, kSourcesMono, 1, cv::Mat(), 3.0));
    EXPECT_EQ(TestImage_MaxDiff(out, ExpectedMedian(frames, cv::Mat(), 3.0, false)), 0.0);

    // The stream is left on the last frame, as after reading every frame whole.
    OpenedStream stream(nullptr);
    ASSERT_EQ(stream.OpenVideoSER(ser, kSourcesMono), 21u);
    stream.SetLoadMode(SER_IS_LOADED);
    stream.SetColorId(kSourcesMono);
    ASSERT_TRUE(stream.GetOneFrameFromSER(0, stream.currentImage));
    ASSERT_TRUE(stream.MedianOf_OpenedFiles(21, out, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(stream.currentImage, frames.back()), 0.0);

    // A file cut short fails the median with a line.
    QFile::resize(fits[7], 2880 + 1001 * 200 * 2);
    lines.clear();
    EXPECT_FALSE(stacker.MedianOfFiles(fits, 0, out, kSourcesMono, 1, cv::Mat(), 1.0));
    EXPECT_FALSE(lines.isEmpty());
}
