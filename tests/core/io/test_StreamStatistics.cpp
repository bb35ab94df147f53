// Mean, deviation, sigma-clipped mean and median of real streams against
// values computed here, pixel by pixel.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "io/OpenedStream.h"
#include "StreamFixtures.h"
#include "support/TestImages.h"

namespace {
// Picks the container that StatisticsSource::Open writes and reads back, so one test body can run
// over several stream types.
enum class Kind { Ser, Avi, List };

// Holds an open stream together with the lines it logs, so that a test can check both the numbers
// and the messages. It has to stay where it was built, because the log callback captures this.
struct StatisticsSource {
    // Members are initialised in declaration order, so this runs the application fixture before
    // the OpenedStream below is constructed. The comma expression only turns the call into a value
    // to store.
    bool app = (Fixture_EnsureGuiApplication(), true);
    OpenedStream stream{nullptr};
    QStringList log;
    StatisticsSource() { stream.SetLogCallbacks([this](const QString& line) { log << line; }); }

    // Opens the frames as the main window does; AVI only for 8-bit grey.
    QStringList files;
    bool Open(const TestFolder& folder, const std::vector<cv::Mat>& frames, Kind kind)
    {
        // A test may call Open twice in one folder, and the video kinds reuse the same file name.
        // The earlier stream is therefore closed before its file is written again.
        stream.CloseStream_ResetAll();
        if (kind == Kind::Ser) {
            const QString path = folder.file(QStringLiteral("stream.ser"));
            // The conditions run left to right: the file must exist before it is opened, and be
            // open before frame 0 is read into currentImage. The first failure stops the chain.
            // frames must not be empty, since frames[0] decides the colour value.
            if (!Fixture_WriteSer(path, frames, frames[0].channels() == 3 ? 101 : 0) ||
                stream.OpenVideoSER(path, 0) == 0 || !stream.GetOneFrameFromSER(0, stream.currentImage))
                return false;
            // The statistics calls depend on the load mode, as the median refused under
            // FILE_IS_LOADED shows further down. It is set only once the first frame has been
            // read.
            stream.SetLoadMode(SER_IS_LOADED);
        } else if (kind == Kind::List) {
            // Images from an earlier Open are deleted, so a shorter second list leaves no old
            // files in the folder.
            for (const QString& old : files)
                QFile::remove(old);
            files = Fixture_WritePngList(folder.path(), frames);
            // The stream gets a copy, so files keeps the order in which the frames were written,
            // whatever the open does to its argument. The failure tests rely on files[3] being the
            // fourth frame.
            QStringList sorted = files;
            // Only a return of 1 counts as success here, while for the video openers any value but
            // 0 does.
            if (stream.OpenListOfFiles(sorted, 0) != 1 || !stream.GetOneFrameFromFilesList(0, stream.currentImage))
                return false;
            stream.SetLoadMode(FILES_ARE_LOADED);
        } else {
            const QString path = folder.file(QStringLiteral("stream.avi"));
            if (!Fixture_WriteAviGrey(path, frames) || stream.OpenVideoAVI(path, 0) == 0 ||
                !stream.GetOneFrameFromAVI(0, stream.currentImage))
                return false;
            stream.SetLoadMode(AVI_IS_LOADED);
        }
        // Comes last because the frame list is sized from framesCount, which has to belong to the
        // newly opened stream.
        stream.FramesList_Init(stream.framesList, int(stream.framesCount));
        return true;
    }
};

// Builds one flat frame per value, with every channel set to it, so expected results can be worked
// out by hand. With the default size the last pixel is at row 3, column 5.
std::vector<cv::Mat> Constant(const std::vector<int>& values, int type, int width = 6, int height = 4)
{
    std::vector<cv::Mat> frames;
    for (int v : values)
        frames.emplace_back(height, width, type, cv::Scalar::all(v));
    return frames;
}

// Per sample: sum of the first n frames (minus n x offset) x factor / n, rounded.
cv::Mat DirectMean(const std::vector<cv::Mat>& frames, unsigned n, double factor, const cv::Mat& offset = cv::Mat(),
                   double offsetScale = 1.0)
{
    cv::Mat out(frames[0].size(), CV_MAKETYPE(CV_16U, frames[0].channels()));
    // Channels count as separate samples. Running through them with one index from ptr() needs
    // matrices without gaps between rows, which holds for the freshly allocated ones used here.
    const int count = int(frames[0].total()) * frames[0].channels();
    for (int j = 0; j < count; ++j) {
        double sum = 0;
        for (unsigned k = 0; k < n; ++k) {
            cv::Mat f;
            frames[k].convertTo(f, CV_64F);
            sum += f.ptr<double>()[j];
            if (!offset.empty()) {
                cv::Mat o;
                offset.convertTo(o, CV_64F);
                sum -= o.ptr<double>()[j] * offsetScale;
            }
        }
        // saturate_cast rounds halves to the even neighbour and clamps to 0..65535. The division
        // comes last, so the sum of whole numbers is still exact when it is divided.
        out.ptr<unsigned short>()[j] = cv::saturate_cast<unsigned short>(sum * factor / n);
    }
    return out;
}

// Population deviation (divided by n) of each channel, from the sum and the sum of squares. For 10
// and 12 with factor 257: 244 / 2 - 11 x 11 = 1, so the result is 257.
cv::Mat DirectDeviation(const std::vector<cv::Mat>& frames, unsigned n, double factor)
{
    cv::Mat out(frames[0].size(), CV_MAKETYPE(CV_16U, frames[0].channels()));
    const int count = int(frames[0].total()) * frames[0].channels();
    // Each frame is converted to double once, before the loop over the samples.
    std::vector<cv::Mat> f(n);
    for (unsigned k = 0; k < n; ++k)
        frames[k].convertTo(f[k], CV_64F);
    for (int j = 0; j < count; ++j) {
        double s = 0, q = 0;
        for (unsigned k = 0; k < n; ++k) {
            const double v = f[k].ptr<double>()[j];
            s += v;
            q += v * v;
        }
        const double m = s / n;
        // Rounding can leave the difference slightly below zero when the samples are equal or
        // nearly so. fabs keeps sqrt from returning NaN then.
        out.ptr<unsigned short>()[j] = cv::saturate_cast<unsigned short>(std::sqrt(std::fabs(q / n - m * m)) * factor);
    }
    return out;
}

// Sorts the first n values of each sample. T has to match the depth of the frames, because it is
// used to read them, and n must be at least 1.
template <typename T>
cv::Mat DirectMedian(const std::vector<cv::Mat>& frames, unsigned n)
{
    cv::Mat out(frames[0].size(), frames[0].type());
    const int count = int(frames[0].total()) * frames[0].channels();
    for (int j = 0; j < count; ++j) {
        // The values are kept as int so that the sum of the two middle ones cannot overflow: 60000
        // + 60002 does not fit in 16 bits.
        std::vector<int> v;
        for (unsigned k = 0; k < n; ++k)
            v.push_back(frames[k].ptr<T>()[j]);
        std::sort(v.begin(), v.end());
        // An even count takes the mean of the two middle values, cut to a whole number: 20 and 31
        // give 25. An odd count takes the middle one.
        out.ptr<T>()[j] = T(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
    }
    return out;
}

// For tests on 8-bit grey frames, the one format that all three kinds can carry.
class StreamKinds : public ::testing::TestWithParam<Kind>
{
};
}  // namespace

// Means of 8-bit frames come out in 16 bits, multiplied by 257 so that 255 becomes 65535. The sum
// 10 + 11 gives exactly one half, where rounding halves up would return 2699 instead.
TEST_P(StreamKinds, MeanOfTwo8BitFramesRoundsHalfToEven)
{
    TestFolder folder;
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, Constant({10, 11}, CV_8UC1), GetParam()));
    cv::Mat mean;
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(2, mean, false, cv::Mat()));
    ASSERT_EQ(mean.type(), CV_16UC1);
    EXPECT_EQ(mean.at<unsigned short>(0, 0), 2698);  // 21 x 257 / 2 = 2698.5
    EXPECT_TRUE(s.log.isEmpty());
}

// Asking for 5 of the 6 frames checks that only the first n are used. The 5-frame median runs
// last, so the closing check on currentImage expects frames[4] and not frames[5].
TEST_P(StreamKinds, MeanDeviationAndMedianOfRandomFrames)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(6, 23, 15, CV_8UC1, 21);
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, frames, GetParam()));
    cv::Mat mean, deviation, median;
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(5, mean, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(mean, DirectMean(frames, 5, 257)), 0);
    // The deviation comes before the mean in this argument list, while MeanAndStdDev_TwoPass takes
    // the mean first. Both are cv::Mat, so a swap would compile.
    ASSERT_TRUE(s.stream.MeanAndStdDevOf_OpenedFiles(6, deviation, mean, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(mean, DirectMean(frames, 6, 257)), 0);
    EXPECT_EQ(TestImage_MaxDiff(deviation, DirectDeviation(frames, 6, 257)), 0);
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(6, median, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(median, DirectMedian<unsigned char>(frames, 6)), 0);
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(5, median, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(median, DirectMedian<unsigned char>(frames, 5)), 0);
    EXPECT_EQ(TestImage_MaxDiff(s.stream.currentImage, frames[4]), 0);  // the last frame read
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamKinds, ::testing::Values(Kind::Ser, Kind::Avi, Kind::List),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Ser ? "SER" : info.param == Kind::Avi ? "AVI" : "List";
                         });

// Leaves out Kind::Avi, because Open writes AVI files from 8-bit grey frames only.
class ColourStreamKinds : public ::testing::TestWithParam<Kind>
{
};

// 16-bit frames are already on the output scale, so the factor is 1 and not 257. Mean and median
// keep their three channels, while the deviation is reduced to one.
TEST_P(ColourStreamKinds, Colour16BitMeanDeviationAndMedian)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(5, 17, 11, CV_16UC3, 22);
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, frames, GetParam()));
    cv::Mat mean, deviation, median;
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(5, mean, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(mean, DirectMean(frames, 5, 1)), 0);
    ASSERT_TRUE(s.stream.MeanAndStdDevOf_OpenedFiles(5, deviation, mean, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(mean, DirectMean(frames, 5, 1)), 0);
    // The deviation of colour frames is their grey weighting, one channel.
    const cv::Mat d = DirectDeviation(frames, 5, 1);
    ASSERT_EQ(deviation.type(), CV_16UC1);
    for (int y = 0; y < d.rows; ++y)
        for (int x = 0; x < d.cols; ++x) {
            // OpenCV stores blue first, so v[2] is red and takes the weight 0.299.
            const cv::Vec3w v = d.at<cv::Vec3w>(y, x);
            // Each channel of d is already rounded and up to 0.5 off, which carries over to the
            // weighted sum. Rounding the result can add as much again, hence the tolerance of 1.
            EXPECT_NEAR(deviation.at<unsigned short>(y, x), 0.299 * v[2] + 0.587 * v[1] + 0.114 * v[0], 1.0);
        }
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(4, median, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(median, DirectMedian<unsigned short>(frames, 4)), 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, ColourStreamKinds, ::testing::Values(Kind::Ser, Kind::List),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Ser ? "SER" : "List";
                         });

TEST(StreamStatistics, DeviationOfLongStacksIsExact)
{
    // Float sums of 300 squares near 60000^2 lose whole units; doubles do not.
    std::vector<int> values;
    // Half the values lie 1 below the mean and half 1 above, so the variance is 1. The sum of
    // squares is near 1.08e12, where neighbouring floats are 65536 apart. That is about 218 per
    // frame and would swamp it.
    for (int i = 0; i < 300; ++i)
        values.push_back(i % 2 ? 60002 : 60000);
    TestFolder folder;
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, Constant(values, CV_16UC1, 2, 2), Kind::Ser));
    cv::Mat mean, deviation;
    ASSERT_TRUE(s.stream.MeanAndStdDevOf_OpenedFiles(300, deviation, mean, cv::Mat()));
    EXPECT_EQ(mean.at<unsigned short>(1, 1), 60001);
    EXPECT_EQ(deviation.at<unsigned short>(1, 1), 1);
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(300, mean, false, cv::Mat()));
    EXPECT_EQ(mean.at<unsigned short>(0, 1), 60001);
}

// Four values give the mean of the middle two, (20 + 30) / 2 = 25, so the uneven 41 has no effect.
// The second set is out of order and has to be sorted to give 7. The median keeps the depth of the
// frames.
TEST(StreamStatistics, MedianOfSmallSets)
{
    TestFolder folder;
    StatisticsSource s;
    cv::Mat median;
    ASSERT_TRUE(s.Open(folder, Constant({10, 20, 30, 41}, CV_8UC1), Kind::Ser));
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(4, median, false, cv::Mat()));
    EXPECT_EQ(median.at<unsigned char>(2, 3), 25);
    ASSERT_TRUE(s.Open(folder, Constant({5, 9, 7}, CV_16UC1), Kind::Ser));
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(3, median, false, cv::Mat()));
    EXPECT_EQ(median.type(), CV_16UC1);
    EXPECT_EQ(median.at<unsigned short>(0, 0), 7);
}

TEST(StreamStatistics, OffsetsAreBroughtToTheFramesScale)
{
    TestFolder folder;
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, Constant({10, 12}, CV_8UC1), Kind::Ser));
    // A 16-bit offset of 3 x 257 is 3 on the 8-bit frames.
    const cv::Mat offset(4, 6, CV_16UC1, cv::Scalar(3 * 257));
    cv::Mat mean, deviation, median;
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(2, mean, true, offset));
    // The offset is subtracted on the 8-bit scale before the result is spread to 16 bits: 11 - 3 =
    // 8, and 8 x 257 = 2056.
    EXPECT_EQ(mean.at<unsigned short>(0, 0), (11 - 3) * 257);
    EXPECT_EQ(s.log.value(0), QStringLiteral("--> Offset file used"));
    // This call has no flag for the offset: passing a matrix that is not empty is enough to apply
    // it.
    ASSERT_TRUE(s.stream.MeanAndStdDevOf_OpenedFiles(2, deviation, mean, offset));
    EXPECT_EQ(mean.at<unsigned short>(3, 5), (11 - 3) * 257);
    // Taking the same offset from every frame moves the mean but not the spread, so 10 and 12
    // still deviate by 1, or 257 in 16 bits.
    EXPECT_EQ(deviation.at<unsigned short>(3, 5), 257);
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(2, median, true, offset));
    EXPECT_EQ(median.type(), CV_8UC1);
    // Unlike the mean, the median stays on the frames' own scale: (10 + 12) / 2 - 3 = 8, with no
    // factor of 257.
    EXPECT_EQ(median.at<unsigned char>(0, 0), 8);
    EXPECT_EQ(s.log.last(), QStringLiteral("INFO :  Offset file used"));
    // An 8-bit offset on 16-bit frames counts 257 times.
    ASSERT_TRUE(s.Open(folder, Constant({1000, 1002}, CV_16UC1), Kind::Ser));
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(2, mean, true, cv::Mat(4, 6, CV_8UC1, cv::Scalar(2))));
    EXPECT_EQ(mean.at<unsigned short>(0, 0), 1001 - 514);
}

// Asking for 4 of 3 frames makes the three mean-based calls fail with one and the same line. The
// log is cleared between the groups so that positions count from 0 again.
TEST(StreamStatistics, RefusalsAndTheirLines)
{
    TestFolder folder;
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, Constant({1, 2, 3}, CV_8UC1), Kind::Ser));
    cv::Mat out, mean;
    EXPECT_FALSE(s.stream.MeanOf_OpenedFiles(4, out, false, cv::Mat()));
    EXPECT_EQ(s.log.value(0), QStringLiteral("ERROR :  Number of images > images available !"));
    EXPECT_FALSE(s.stream.MeanAndStdDevOf_OpenedFiles(4, out, mean, cv::Mat()));
    // One matrix stands in for the result and both limits. Its content does not matter, since the
    // count is what gets refused.
    EXPECT_FALSE(s.stream.StdDevOf_OpenedFiles_Calculate(4, out, out, out, mean, cv::Mat()));
    EXPECT_EQ(s.log.size(), 3);
    EXPECT_EQ(s.log.last(), s.log.first());

    s.log.clear();
    // Wrong in both channels and size. The pixels are left unset because only the shape is
    // compared. In the message below, the channels name the offset first (3 <> 1) but the sizes
    // name the frame first (6 <> 7, 4 <> 5).
    const cv::Mat offset(5, 7, CV_8UC3);
    EXPECT_FALSE(s.stream.MeanOf_OpenedFiles(2, out, true, offset));
    EXPECT_EQ(s.log.value(0), QStringLiteral("ERROR Compatibility:  in MeanOf_OpenedFiles()    Channels  3 <> 1    "
                                             "Sizes 6 <> 7   4 <> 5"));
    EXPECT_FALSE(s.stream.MedianOf_OpenedFiles(2, out, true, offset));
    EXPECT_EQ(s.log.last(), QStringLiteral("ERROR :  Offset file must have same format !"));

    // One image file is no stream: no median, no line.
    s.log.clear();
    // Only the mode changes, and the SER stream stays open. The refusal therefore depends on the
    // mode and not on whether frames could be read.
    s.stream.SetLoadMode(FILE_IS_LOADED);
    EXPECT_FALSE(s.stream.MedianOf_OpenedFiles(2, out, false, cv::Mat()));
    EXPECT_TRUE(s.log.isEmpty());
}

// 1001 frames of 1000 x 1000 pixels at 2 bytes make 2002 million bytes. The stream holds just two
// frames, yet the log shows only the memory lines, so the limit is enforced before any missing
// frame is noticed.
TEST(StreamStatistics, MedianRefusesMoreThan2000MegaBytes)
{
    TestFolder folder;
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, Constant({1, 2}, CV_16UC1, 1000, 1000), Kind::Ser));
    // The address is kept to show that a refused median leaves currentImage in the same buffer,
    // not in a copy with equal pixels.
    const uchar* before = s.stream.currentImage.data;
    cv::Mat median;
    EXPECT_FALSE(s.stream.MedianOf_OpenedFiles(1001, median, false, cv::Mat()));
    ASSERT_EQ(s.log.size(), 2);
    EXPECT_EQ(s.log[0], QStringLiteral("In MedianOf_OpenedFiles()  :   required MegaBytes   2002"));
    EXPECT_EQ(s.log[1], QStringLiteral("WARNING  :   Limit of Memory  :  operation is aborted ! "));
    EXPECT_EQ(s.stream.currentImage.data, before);
    EXPECT_EQ(s.stream.currentImage.at<unsigned short>(0, 0), 1);
}

TEST(StreamStatistics, ReadFailuresAreLoggedByStreamKind)
{
    TestFolder folder;
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, Constant({1, 2, 3}, CV_8UC1, 8, 8), Kind::Ser));
    // The file loses its last frame after the open.
    QFile file(folder.file(QStringLiteral("stream.ser")));
    // Keeps the 178-byte SER header and two frames of 8 x 8 bytes. The stream still counts the
    // three frames found at the open, so the request passes the count check and fails on reading
    // the third.
    ASSERT_TRUE(file.resize(178 + 2 * 64));
    cv::Mat out, deviation;
    EXPECT_FALSE(s.stream.MeanOf_OpenedFiles(3, out, false, cv::Mat()));
    EXPECT_EQ(s.log.value(0), QStringLiteral("ERROR :  during first SER file reading !"));
    EXPECT_FALSE(s.stream.MeanAndStdDevOf_OpenedFiles(3, deviation, out, cv::Mat()));
    EXPECT_EQ(s.log.value(1), QStringLiteral("ERROR :  during first SER file reading !"));
    EXPECT_FALSE(s.stream.MedianOf_OpenedFiles(3, out, false, cv::Mat()));
    EXPECT_EQ(s.log.value(2), QStringLiteral("ERROR :  during SER file reading !"));
    // The two frames that remain can still be read, so the earlier failures have not made the
    // stream unusable.
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(2, out, false, cv::Mat()));
}

// Works on matrices passed in, so no stream is opened. 100 - 2 x 80 = -60 is held at 0 and does
// not wrap round to a large 16-bit value, while the upper limit is 100 + 160 = 260.
TEST(StreamStatistics, SigmaClipLimitsSaturate)
{
    StatisticsSource s;
    const cv::Mat mean(3, 4, CV_16UC1, cv::Scalar(100));
    const cv::Mat deviation(3, 4, CV_16UC1, cv::Scalar(80));
    cv::Mat low, high;
    s.stream.SigmaClip_Limits(mean, low, high, deviation, 2, 2);
    EXPECT_EQ(low.at<unsigned short>(2, 3), 0);
    EXPECT_EQ(high.at<unsigned short>(2, 3), 260);
    // Sizes that differ leave the limits alone.
    cv::Mat untouched;
    s.stream.SigmaClip_Limits(mean, untouched, untouched, cv::Mat(2, 2, CV_16UC1), 2, 2);
    EXPECT_TRUE(untouched.empty());
}

TEST(StreamStatistics, SigmaClipMasksByGreyAndReplacesAllChannels)
{
    StatisticsSource s;
    // No stream is opened here, so currentImage is given the shape of the frame by hand.
    s.stream.currentImage = cv::Mat(2, 2, CV_16UC3);
    const cv::Mat mean(2, 2, CV_16UC3, cv::Scalar(1000, 1000, 1000));
    const cv::Mat low(2, 2, CV_16UC1, cv::Scalar(900)), high(2, 2, CV_16UC1, cv::Scalar(1100));
    cv::Mat frame(2, 2, CV_16UC3, cv::Scalar(1000, 1000, 1000));
    // Red alone is above the limit of 1100, but the grey value decides: 0.299 x 1300 + 0.701 x
    // 1000. With red at 2000 it passes the limit.
    frame.at<cv::Vec3w>(0, 1) = cv::Vec3w(1000, 1000, 1300);  // grey 1089.7: kept
    frame.at<cv::Vec3w>(1, 0) = cv::Vec3w(1000, 1000, 2000);  // grey 1299: clipped
    cv::Mat mask, result;
    s.stream.SigmaClip_MaskOutOfLimits(frame, mask, low, high);
    ASSERT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(mask.at<unsigned char>(0, 1), 0);
    // 255 marks a pixel to be replaced and 0 one that is kept.
    EXPECT_EQ(mask.at<unsigned char>(1, 0), 255);
    EXPECT_EQ(cv::countNonZero(mask), 1);
    s.stream.SigmaClip_ReplaceMasked(frame, result, mean, mask);
    EXPECT_EQ(result.at<cv::Vec3w>(1, 0), cv::Vec3w(1000, 1000, 1000));
    EXPECT_EQ(result.at<cv::Vec3w>(0, 1), cv::Vec3w(1000, 1000, 1300));
    // The result shares its memory with the frame, so the call changes the frame passed in. A
    // caller that still needs the original has to copy it first.
    EXPECT_EQ(result.data, frame.data);  // in the frame's own pixels
}

TEST(StreamStatistics, SigmaClippedMeanOfAStream)
{
    TestFolder folder;
    auto frames = Fixture_RandomFrames(7, 9, 5, CV_16UC1, 31);
    for (auto& f : frames)
        f = f / 64 + 1000;  // 1000 .. 2023
    frames[3].at<unsigned short>(2, 4) = 60000;  // a hot pixel in one frame
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, frames, Kind::Ser));
    cv::Mat mean, deviation, low, high, result;
    ASSERT_TRUE(s.stream.MeanAndStdDevOf_OpenedFiles(7, deviation, mean, cv::Mat()));
    // Among 7 values a single outlier can lie at most 6 / sqrt(7), about 2.27, population
    // deviations from the mean. A factor of 1.5 can catch it, but a factor of 3 never would.
    s.stream.SigmaClip_Limits(mean, low, high, deviation, 1.5, 1.5);
    // Despite its name, this call returns the clipped mean in result. It needs the mean and the
    // limits from the two calls before it.
    ASSERT_TRUE(s.stream.StdDevOf_OpenedFiles_Calculate(7, result, low, high, mean, cv::Mat()));
    ASSERT_EQ(result.type(), CV_16UC1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const double m = mean.at<unsigned short>(y, x);
            const double d = deviation.at<unsigned short>(y, x);
            const double lo = std::max(0.0, std::round(m - 1.5 * d)), hi = std::round(m + 1.5 * d);
            double sum = 0;
            for (const auto& f : frames) {
                const double v = f.at<unsigned short>(y, x);
                // A clipped value is replaced by the plain mean and not dropped, so the divisor
                // stays 7. Values equal to a limit are kept.
                sum += (v < lo || v > hi) ? m : v;
            }
            EXPECT_NEAR(result.at<unsigned short>(y, x), sum / 7, 0.5) << x << "," << y;
        }
    // The hot pixel is clipped: far below its plain mean.
    EXPECT_LT(result.at<unsigned short>(2, 4), mean.at<unsigned short>(2, 4));
}

TEST(StreamStatistics, TwoPassMeanAndDeviation)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(4, 7, 6, CV_8UC1, 41);
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, frames, Kind::Ser));
    cv::Mat mean, deviation;
    ASSERT_TRUE(s.stream.MeanAndStdDev_TwoPass(4, mean, deviation));
    EXPECT_EQ(TestImage_MaxDiff(mean, DirectMean(frames, 4, 257)), 0);
    // Sample deviation (N - 1).
    const cv::Mat d = DirectDeviation(frames, 4, 257);
    // DirectDeviation divides by n, so its variance is multiplied by 4 / 3 to compare with a
    // division by n - 1. Both sides are rounded, so they are compared with a tolerance.
    for (int j = 0; j < int(d.total()); ++j)
        EXPECT_NEAR(deviation.ptr<unsigned short>()[j], d.ptr<unsigned short>()[j] * std::sqrt(4.0 / 3.0), 1.0);
}

TEST(StreamStatistics, MedianOfShortAndLongStacks)
{
    // Odd and even counts, short and long stacks, 16 and 8 bits: exact.
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(70, 300, 3, CV_16UC1, 51);
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, frames, Kind::Ser));
    cv::Mat median;
    // Each count takes the first n frames of the same open stream, so a median must leave the
    // stream ready for the next one. The count is printed on failure to tell the rounds apart.
    for (unsigned n : {2u, 37u, 64u, 65u, 70u}) {
        ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(n, median, false, cv::Mat())) << n;
        EXPECT_EQ(TestImage_MaxDiff(median, DirectMedian<unsigned short>(frames, n)), 0) << n;
    }
    const auto bytes = Fixture_RandomFrames(33, 301, 2, CV_8UC3, 52);
    ASSERT_TRUE(s.Open(folder, bytes, Kind::Ser));
    for (unsigned n : {32u, 33u}) {
        ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(n, median, false, cv::Mat())) << n;
        EXPECT_EQ(TestImage_MaxDiff(median, DirectMedian<unsigned char>(bytes, n)), 0) << n;
    }
}

TEST(StreamStatistics, ListOfFilesDecodingAndFailures)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(5, 19, 7, CV_16UC3, 61);
    StatisticsSource s;
    ASSERT_TRUE(s.Open(folder, frames, Kind::List));
    cv::Mat mean, deviation, median;
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(5, median, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(s.stream.currentImage, frames[4]), 0);  // the fifth file

    // Colour decoding applies: "Monochrome" makes grey frames, a grey mean.
    s.stream.SetColorId(1);
    // A new colour id takes effect when a frame is decoded. Frame 0 is read again so that
    // currentImage has one channel before the mean is asked for.
    ASSERT_TRUE(s.stream.GetOneFrameFromFilesList(0, s.stream.currentImage));
    ASSERT_EQ(s.stream.currentImage.channels(), 1);
    ASSERT_TRUE(s.stream.MeanOf_OpenedFiles(5, mean, false, cv::Mat()));
    EXPECT_EQ(mean.type(), CV_16UC1);
    s.stream.SetColorId(2);
    // Frame 0 is read again after the second change too, so that currentImage follows the new
    // decoding before the failure checks.
    ASSERT_TRUE(s.stream.GetOneFrameFromFilesList(0, s.stream.currentImage));

    // A file that vanished after the open.
    ASSERT_TRUE(QFile::remove(s.files[3]));
    EXPECT_FALSE(s.stream.MeanOf_OpenedFiles(5, mean, false, cv::Mat()));
    EXPECT_EQ(s.log.value(0), QStringLiteral("ERROR :  during first File reading !"));
    EXPECT_FALSE(s.stream.MeanAndStdDevOf_OpenedFiles(5, deviation, mean, cv::Mat()));
    EXPECT_EQ(s.log.value(1), QStringLiteral("ERROR :  during first File reading !"));
    EXPECT_FALSE(s.stream.MedianOf_OpenedFiles(5, median, false, cv::Mat()));
    EXPECT_EQ(s.log.value(2), QStringLiteral("ERROR :  FILES_ARE_LOADED  cv::GetFrameFromOneFileFromDisk !"));
    EXPECT_FALSE(s.stream.currentImage.empty());  // given back after the failed median
    // A file replaced by one of another size.
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(s.files[3]).toStdString(), cv::Mat(3, 3, CV_16UC3, cv::Scalar::all(1))));
    EXPECT_FALSE(s.stream.MeanOf_OpenedFiles(5, mean, false, cv::Mat()));
    EXPECT_EQ(s.log.value(3), QStringLiteral("ERROR :  image 4 has not the size, channels or depth of the first image !"));
}

// List files are decoded ahead, several at a time: a list longer than one
// round gives the same median, and a file spoilt after the open, late in the
// list, still fails the median with its refusal and the list's read error.
TEST(StreamStatistics, MedianOfAListDecodedAheadIsExactAndReportsALateBadFile)
{
    TestFolder folder;
    StatisticsSource s;
    // The list grows with the number of OpenCV threads, so it stays longer than two files per
    // thread on any machine: 8 threads give 19 frames. The count is odd, so the median is one of
    // the stored values.
    const unsigned n = 2 * unsigned(std::max(1, cv::getNumThreads())) + 3;
    const std::vector<cv::Mat> frames = Fixture_RandomFrames(int(n), 9, 7, CV_16UC1, 5);
    ASSERT_TRUE(s.Open(folder, frames, Kind::List));
    cv::Mat median;
    ASSERT_TRUE(s.stream.MedianOf_OpenedFiles(n, median, false, cv::Mat()));
    EXPECT_EQ(TestImage_MaxDiff(median, DirectMedian<unsigned short>(frames, n)), 0);
    EXPECT_TRUE(s.log.isEmpty());

    // The last file but one, taken from the stream's own list because that is the order in which
    // it reads.
    QFile late(s.stream.filesList.value(int(n) - 2));
    // Truncating leaves the file in place but impossible to decode, which differs from the removed
    // file in the test above.
    ASSERT_TRUE(late.open(QIODevice::WriteOnly | QIODevice::Truncate));
    late.write("not an image");
    // Closing writes the buffered text to disk before the median reads the file.
    late.close();
    EXPECT_FALSE(s.stream.MedianOf_OpenedFiles(n, median, false, cv::Mat()));
    // The first median logged nothing, so both lines come from the failed one: first the read
    // error that names the file, then the refusal of the median.
    ASSERT_EQ(s.log.size(), 2);
    EXPECT_TRUE(s.log[0].contains(QFileInfo(late.fileName()).fileName()));
    EXPECT_EQ(s.log[1], QStringLiteral("ERROR :  FILES_ARE_LOADED  cv::GetFrameFromOneFileFromDisk !"));
}
