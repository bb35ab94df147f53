/*
 * Stacks small frames of known values, from PNG lists and SER videos, by mean, median, median of
 * group means and sigma-clipped mean, and compares single pixels with results worked out by hand.
 * The frames go to the fixture's temporary folder, and its stackers log into the fixture's lines,
 * where the tests look for exact texts. After a median of group means the tests also look for
 * slice files left behind.
 */
#include "detect/Calculate2.h"
#include "io/ImageFile.h"
#include "io/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>

#include "StreamFixtures.h"
#include "support/TestImages.h"

namespace {

constexpr int kMono = 1;

// Frame i holds value values[i] everywhere except pixel (1, 2), which holds
// values[i] + i: so a wrong frame order or count shows.
std::vector<cv::Mat> ValueFrames(const std::vector<int>& values, int type = CV_16UC1, int w = 7, int h = 5)
{
    std::vector<cv::Mat> frames;
    for (size_t i = 0; i < values.size(); ++i) {
        cv::Mat f(h, w, type, cv::Scalar::all(values[i]));
        // Written as an unsigned short at row 1, column 2: type has to stay single-channel 16-bit,
        // and the frames at least 3 wide and 2 high.
        f.at<unsigned short>(1, 2) = static_cast<unsigned short>(values[i] + int(i));
        frames.push_back(f);
    }
    return frames;
}

class Calculate2Fixture : public ::testing::Test
{
protected:
    void SetUp() override { Fixture_EnsureGuiApplication(); }

    // Makes a new stacker for each call, so only the log carries over from one stack to the next.
    // The callback holds this: a stacker must not outlive its test.
    Calculate2 Stacker()
    {
        return Calculate2([this](const QString& line) { lines << line; });
    }
    QStringList Files(const std::vector<cv::Mat>& frames) { return Fixture_WritePngList(folder.path(), frames); }
    // Returns an empty string when the SER could not be written. The name is fixed, so a second
    // call in one test writes to the same path.
    QString Ser(const std::vector<cv::Mat>& frames)
    {
        const QString path = folder.file(QStringLiteral("video.ser"));
        return Fixture_WriteSer(path, frames, 0) ? path : QString();
    }
    bool Logged(const QString& line) const { return lines.contains(line); }
    static QStringList OwnSlices()
    {
        QStringList own;
        // The folder is cut off first, as the prefix would not match a full path.
        for (const QString& f : TemporaryFiles_Own())
            if (QFileInfo(f).fileName().startsWith(QLatin1String("STACK_TMP")))
                own << f;
        return own;
    }

    TestFolder folder;
    QStringList lines;
};

} // namespace

TEST_F(Calculate2Fixture, MeanOfFilesAndMaximumCount)
{
    const QStringList files = Files(ValueFrames({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}));
    cv::Mat mean;
    ASSERT_TRUE(Stacker().MeanOfFiles(files, 0, mean, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(mean.type(), CV_16UC1);
    EXPECT_EQ(mean.at<unsigned short>(0, 0), 650);
    // With a limit of 5 the first five frames are taken: (100 + ... + 500) / 5 = 300, less than
    // any other five could give. At (1, 2) their added 0 to 4 raise the mean by 2. A limit of 20,
    // above the 12 frames, takes them all, as 0 does.
    ASSERT_TRUE(Stacker().MeanOfFiles(files, 5, mean, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(mean.at<unsigned short>(0, 0), 300);
    EXPECT_EQ(mean.at<unsigned short>(1, 2), 302);
    ASSERT_TRUE(Stacker().MeanOfFiles(files, 20, mean, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(mean.at<unsigned short>(0, 0), 650);
}

TEST_F(Calculate2Fixture, ExactMedianOfFewFilesWithOffset)
{
    const QStringList files = Files(ValueFrames({10, 41, 20, 30}));
    cv::Mat median;
    // An even count takes the mean of the two middle values: 10, 20, 30, 41 gives 25. Below, a
    // limit of 3 leaves 10, 41, 20 with median 20, and the offset of 5 is subtracted: 15.
    ASSERT_TRUE(Stacker().MedianOfFiles(files, 0, median, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(median.at<unsigned short>(0, 0), 25);
    const cv::Mat offset(5, 7, CV_16UC1, cv::Scalar(5));
    ASSERT_TRUE(Stacker().MedianOfFiles(files, 3, median, kMono, 1, offset, 1.0));
    EXPECT_EQ(median.at<unsigned short>(0, 0), 15);
}

TEST_F(Calculate2Fixture, MedianOfGroupMeansOfManyFilesLeavesNoSlice)
{
    // 25 files: split 2 x 12, the 25th is counted and ignored. Group means
    // are 15, 35, ..., 235 (pairs of 10 and 20 steps); their median of 12 is 125.
    std::vector<int> values;
    for (int i = 0; i < 25; ++i)
        values.push_back(10 + 10 * i);
    const QStringList files = Files(ValueFrames(values));
    // Bears the slice prefix but does not come from a stacker, so the clean-up has to leave it in
    // place. It lies in the system's temporary folder, outside the test's own, hence the removal
    // by hand at the end.
    const QString foreign = QDir(QDir::tempPath()).filePath(QStringLiteral("STACK_TMPnotours0001.png"));
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    cv::Mat median;
    ASSERT_TRUE(Stacker().MedianOfFiles_withMean(files, median, kMono, 1, cv::Mat(), 0, 1.0));
    EXPECT_EQ(median.type(), CV_16UC1);
    // The plain median of the 25 values would be 130, so 125 shows that groups were averaged.
    EXPECT_EQ(median.at<unsigned short>(0, 0), 125);
    EXPECT_TRUE(Logged(QStringLiteral("Inserted mats :  25 / 25 "))) << lines.join('\n').toStdString();
    EXPECT_TRUE(Logged(QStringLiteral("OK :   Median of mean of  25 files      2  x   12")));
    EXPECT_TRUE(OwnSlices().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(foreign));
    QFile::remove(foreign);
}

TEST_F(Calculate2Fixture, EightBitMedianOfMeansComesOutIn16Bits)
{
    std::vector<cv::Mat> frames;
    for (int v : {10, 50, 20})
        frames.push_back(cv::Mat(4, 6, CV_8UC1, cv::Scalar(v)));
    cv::Mat median;
    ASSERT_TRUE(Stacker().MedianOfFiles_withMean(Files(frames), median, kMono, 1, cv::Mat(), 0, 1.0));
    EXPECT_EQ(median.type(), CV_16UC1);
    // The median of 10, 20 and 50, widened by 257 so that 8-bit white, 255, becomes 65535.
    EXPECT_EQ(median.at<unsigned short>(2, 2), 20 * 257);
}

TEST_F(Calculate2Fixture, SigmaClippedMeanReplacesTheOutlier)
{
    // Nine frames at 1000 and one at 11000: mean 2000, deviation 3000; with
    // k = 1 the outlier (above 5000) becomes the mean: (9 x 1000 + 2000) / 10.
    std::vector<int> values(9, 1000);
    values.push_back(11000);
    const std::vector<cv::Mat> frames = ValueFrames(values);
    cv::Mat clipped;
    ASSERT_TRUE(Stacker().StdDevOfFiles(Files(frames), clipped, kMono, 1, cv::Mat(), 1.0, 0, 1.0));
    EXPECT_EQ(clipped.type(), CV_16UC1);
    EXPECT_EQ(clipped.at<unsigned short>(0, 0), 1100);
    const QString ser = Ser(frames);
    ASSERT_TRUE(Stacker().StdDevOfVideo(ser, clipped, kMono, 1, cv::Mat(), 1.0, 0, 1.0));
    EXPECT_EQ(clipped.at<unsigned short>(0, 0), 1100);
}

TEST_F(Calculate2Fixture, VideoMeanMedianAndMedianOfMeans)
{
    std::vector<int> values;
    // Steps of 5 modulo 21 visit each number from 0 to 20 once, out of order: 1000, 1500, 2000,
    // 2500, 3000, 1400 and so on. Mean and median are both 2000.
    for (int i = 0; i < 21; ++i)
        values.push_back(1000 + 100 * ((i * 5) % 21));
    const QString ser = Ser(ValueFrames(values));
    ASSERT_FALSE(ser.isEmpty());
    cv::Mat out;
    ASSERT_TRUE(Stacker().MeanOfVideo(ser, 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(out.at<unsigned short>(0, 0), 2000);
    ASSERT_TRUE(Stacker().MedianOfVideo(ser, 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(out.at<unsigned short>(0, 0), 2000);
    ASSERT_TRUE(Stacker().MedianOfVideo(ser, 3, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_EQ(out.at<unsigned short>(0, 0), 1500);  // 1000, 1500, 2000
    // 21 frames: 3 x 7 groups of consecutive frames.
    std::vector<double> means;
    for (int g = 0; g < 7; ++g)
        means.push_back((values[3 * g] + values[3 * g + 1] + values[3 * g + 2]) / 3.0);
    std::sort(means.begin(), means.end());
    ASSERT_TRUE(Stacker().MedianOfVideo_withMean(ser, out, kMono, 1, cv::Mat(), 0, 1.0));
    // The group means are 1500, 2300, 2400, 1800, 1900, 2000 and 2100 in frame order, so the
    // middle one is 2000.
    EXPECT_NEAR(out.at<unsigned short>(0, 0), means[3], 0.5);
    EXPECT_TRUE(OwnSlices().isEmpty());
}

TEST_F(Calculate2Fixture, RefusalsWriteTheirLines)
{
    const QStringList one = Files(ValueFrames({1}));
    cv::Mat out;
    Calculate2 c = Stacker();
    EXPECT_FALSE(c.MeanOfFiles(one, 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_FALSE(c.MedianOfFiles(one, 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_FALSE(c.MedianOfFiles_withMean(one, out, kMono, 1, cv::Mat(), 0, 1.0));
    EXPECT_FALSE(c.StdDevOfFiles(one, out, kMono, 1, cv::Mat(), 2.0, 0, 1.0));
    EXPECT_EQ(lines.count(QStringLiteral("Error :   images available < 2 !)")), 4);

    lines.clear();
    EXPECT_FALSE(c.MeanOfFiles({folder.file("a.fits"), folder.file("b.fits")}, 0, out, 0, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(Logged(QStringLiteral("Warning :   no Decode parameters are defined for  FITS List oF Files !")));

    const QString ser = Ser(ValueFrames({10, 20, 30}));
    EXPECT_FALSE(c.MeanOfVideo(ser, 0, out, 0, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(Logged(QStringLiteral("ERROR :   SER or AVI :  Decoder not defined !")));
    EXPECT_FALSE(c.MeanOfVideo(folder.file("missing.ser"), 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(Logged(QStringLiteral("Warning :   Video File not found !")));
    // The same bytes are refused as .mov and accepted as .SER: the name's ending decides, in
    // capitals too.
    QFile::copy(ser, folder.file("video.mov"));
    EXPECT_FALSE(c.MeanOfVideo(folder.file("video.mov"), 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(Logged(QStringLiteral("Warning :   Video File not loaded !")));
    QFile::copy(ser, folder.file("upper.SER"));
    EXPECT_TRUE(c.MeanOfVideo(folder.file("upper.SER"), 0, out, kMono, 1, cv::Mat(), 1.0));
    // Written beside the first video and not through Ser(), which would overwrite the three frames
    // still needed below.
    const QString single = folder.file("single.ser");
    ASSERT_TRUE(Fixture_WriteSer(single, ValueFrames({5}), 0));
    EXPECT_FALSE(c.MedianOfVideo(single, 0, out, kMono, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(Logged(QStringLiteral("ERROR :    opening SER file    number of images < 2")));

    const cv::Mat wrongOffset(3, 3, CV_16UC1, cv::Scalar(1));
    lines.clear();
    EXPECT_FALSE(c.MedianOfVideo_withMean(ser, out, kMono, 1, wrongOffset, 0, 1.0));
    EXPECT_FALSE(c.StdDevOfFiles(Files(ValueFrames({1, 2, 3})), out, kMono, 1, wrongOffset, 2.0, 0, 1.0));
    EXPECT_EQ(lines.count(QStringLiteral("ERROR :  Auxiliary file must have same number of channels and size !")), 2);
}

TEST_F(Calculate2Fixture, ListWithAnOddFrameIsRefusedWithALine)
{
    std::vector<cv::Mat> frames = ValueFrames({10, 20, 30});
    // The middle frame is 9 x 9 among frames of 7 x 5, so the mismatch comes after a good first
    // frame. Some line must be logged, whatever its words.
    frames[1] = cv::Mat(9, 9, CV_16UC1, cv::Scalar(20));
    const QStringList files = Files(frames);
    cv::Mat out;
    Calculate2 c = Stacker();
    EXPECT_FALSE(c.MedianOfFiles_withMean(files, out, kMono, 1, cv::Mat(), 0, 1.0));
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_TRUE(OwnSlices().isEmpty());
}

TEST_F(Calculate2Fixture, TruncatedSerStacksTheWholeFramesItHolds)
{
    const QString ser = Ser(ValueFrames({1, 2, 3, 4, 5, 6, 7, 8}));
    // Cut the file inside the 7th frame; the header still announces 8.
    QFile f(ser);
    // 178 bytes of SER header, six whole frames of 7 x 5 x 2 = 70 bytes and 10 bytes of the
    // seventh: 608 in all. The log must then say 6 / 6, counted from the bytes held.
    ASSERT_TRUE(f.resize(178 + 6 * 7 * 5 * 2 + 10));
    cv::Mat out;
    ASSERT_TRUE(Stacker().MedianOfVideo_withMean(ser, out, kMono, 1, cv::Mat(), 0, 1.0));
    EXPECT_TRUE(Logged(QStringLiteral("Inserted mats :  6 / 6 ")));
    EXPECT_EQ(out.at<unsigned short>(0, 0), 3);
    EXPECT_TRUE(OwnSlices().isEmpty());
}
