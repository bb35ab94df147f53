#include "detect/GlobalStack.h"
#include "io/OpenedStream.h"

#include <gtest/gtest.h>

#include <cmath>

#include "StreamFixtures.h"
#include "support/TestImages.h"

// Sigma clipping adds its frames a chunk at a time, band by band and in the
// background; the result must be that of adding frame after frame. The
// reference below does it pixel by pixel, in doubles, from the definition.
namespace {

struct SigmaStackCase
{
    int type;               // CV_8UC1 (exact integer sums) or CV_16UC1 (double sums)
    bool crop;              // crop placement instead of the overlap one
    int frames;             // more than one chunk holds
    unsigned second;        // N2, inside a chunk
    std::size_t budget = 0; // 0: the first walk's frames are kept; 1: the second walk reads again
    int stopAt = 0;         // the first walk is stopped at this progress step (0: never)
    bool narrow = false;    // samples in a narrow band: low limits above 0 where frames do not reach
};

struct Placed
{
    cv::Mat frame;
    cv::Rect source, destination;
};

// The 16-bit mean and deviation of the first limited frames, then the
// clipped mean of the first used ones, where a value outside mean +- k sigma
// counts as the mean.
cv::Mat ReferenceSigmaStack(const OpenedStream& stream, const std::vector<Placed>& placed, std::size_t limited,
                            std::size_t used, const cv::Size& size, double k, double scale)
{
    cv::Mat n = cv::Mat::zeros(size, CV_64F), s = n.clone(), q = n.clone();
    for (std::size_t i = 0; i < limited; ++i) {
        const Placed& p = placed[i];
        cv::Mat v;
        p.frame(p.source).convertTo(v, CV_64F);
        cv::Mat d = v.mul(v);
        n(p.destination) += 1.0;
        s(p.destination) += v;
        q(p.destination) += d;
    }
    cv::Mat mean16(size, CV_16UC1), deviation16(size, CV_16UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double c = n.at<double>(y, x);
            const double m = c > 0 ? s.at<double>(y, x) / c : 0.0;
            const double sq = c > 0 ? q.at<double>(y, x) / c : 0.0;
            mean16.at<quint16>(y, x) = cv::saturate_cast<quint16>(m * scale);
            deviation16.at<quint16>(y, x) = cv::saturate_cast<quint16>(std::sqrt(std::abs(sq - m * m)) * scale);
        }
    cv::Mat low, high;
    stream.SigmaClip_Limits(mean16, low, high, deviation16, k, k);
    cv::Mat total = cv::Mat::zeros(size, CV_64F), m = cv::Mat::zeros(size, CV_64F);
    for (std::size_t i = 0; i < used; ++i) {
        const Placed& p = placed[i];
        m(p.destination) += 1.0;
        const cv::Mat f = p.frame(p.source);
        for (int y = 0; y < f.rows; ++y)
            for (int x = 0; x < f.cols; ++x) {
                const int oy = p.destination.y + y, ox = p.destination.x + x;
                const double v = f.depth() == CV_8U ? f.at<uchar>(y, x) : f.at<quint16>(y, x);
                const double on16 = v * scale;
                const bool out = on16 < low.at<quint16>(oy, ox) || on16 > high.at<quint16>(oy, ox);
                total.at<double>(oy, ox) += out ? mean16.at<quint16>(oy, ox) / scale : v;
            }
    }
    cv::Mat result(size, CV_16UC1);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double c = m.at<double>(y, x);
            result.at<quint16>(y, x) =
                c > 0 ? cv::saturate_cast<quint16>(total.at<double>(y, x) / c * scale) : quint16(0);
        }
    return result;
}

class GlobalStackSigmaTest : public ::testing::TestWithParam<SigmaStackCase>
{
protected:
    void SetUp() override { Fixture_EnsureGuiApplication(); }
    TestFolder folder;
};

TEST_P(GlobalStackSigmaTest, ChunkedBandsGiveTheFrameByFrameResult)
{
    const SigmaStackCase c = GetParam();
    const cv::Size size(37, 23);
    std::vector<cv::Mat> frames = Fixture_RandomFrames(c.frames, size.width, size.height, c.type, 18);
    if (c.narrow)
        for (cv::Mat& f : frames)
            f = f / 8 + (c.type == CV_8UC1 ? 100 : 25000);
    // Outliers well past 2 sigma in some frames, so that clipping happens.
    const double top = c.type == CV_8UC1 ? 255.0 : 65000.0;
    for (int i = 0; i < c.frames; i += 7)
        frames[size_t(i)](cv::Rect(10 + i % 5, 8, 3, 3)).setTo(cv::Scalar(top));
    const QString ser = folder.file(QStringLiteral("sigma.ser"));
    ASSERT_TRUE(Fixture_WriteSer(ser, frames, 0));
    OpenedStream stream(nullptr);
    ASSERT_EQ(stream.OpenVideoSER(ser, 1), unsigned(c.frames));
    stream.FramesList_Init(stream.framesList, unsigned(c.frames));
    stream.SetLoadMode(SER_IS_LOADED);
    ASSERT_TRUE(stream.GetOneFrameFromStream(0, stream.currentImage));

    // Whole-pixel jitter of up to 3 pixels; every third frame is left out.
    const cv::Rect target(12, 6, 10, 10);
    Fixture_JitterTargets(stream.framesList, target, 7);
    for (StructImageInVideo& r : stream.framesList) {
        r.valid = r.checked = true;
        r.best = r.index % 3 != 1;
    }
    GlobalStackRequest request;
    request.reference = cv::Point2d(target.x + target.width / 2.0, target.y + target.height / 2.0);
    request.stopAllowed = false;
    request.count = 1000;
    request.secondCount = c.second;
    request.outputRect = c.crop ? cv::Rect(4, 4, 29, 15) : cv::Rect();
    request.memoryBudget = c.budget;
    // A stopped first walk: its frames make the limits, and the second walk
    // still goes on to every frame.
    GlobalStackReport report;
    int steps = 0;
    std::size_t limited = 0;
    if (c.stopAt > 0) {
        request.stopAllowed = true;
        report.stopRequested = [&steps, &c] { return ++steps == c.stopAt; };
        report.message = [&limited](const QString&, const QString& text, bool) {
            limited = std::size_t(text.section(QLatin1Char(':'), -1).trimmed().toInt());
        };
    }
    GlobalStackResult result;
    const unsigned stacked = GlobalStack_SigmaClipping(stream, request, result, report);

    const cv::Rect output = c.crop ? request.outputRect : cv::Rect(cv::Point(), size);
    std::vector<Placed> placed;
    for (unsigned i = 0; i < stream.framesList.size(); ++i) {
        const StructImageInVideo& r = stream.framesList[i];
        if (!r.best)
            continue;
        const cv::Point shift = GlobalStack_Shift(request.reference, stream.GetFramePosition_Subpixel(i));
        Placed p;
        p.frame = frames[size_t(r.index)];
        if (GlobalStack_Placement(output, size, shift.x, shift.y, c.crop, p.source, p.destination))
            placed.push_back(p);
    }
    ASSERT_GT(placed.size(), size_t(c.second));
    ASSERT_EQ(stacked, unsigned(placed.size()));
    const double scale = c.type == CV_8UC1 ? 257.0 : 1.0;
    if (c.stopAt > 0)
        ASSERT_GT(limited, std::size_t(1));
    else
        limited = placed.size();
    const cv::Mat expected =
        ReferenceSigmaStack(stream, placed, limited, placed.size(), output.size(), request.sigmaFactor, scale);
    ASSERT_EQ(result.image.size(), expected.size());
    EXPECT_EQ(cv::norm(result.image, expected, cv::NORM_INF), 0.0);
    // The second result: limits from every frame, the clipped mean of the first N2.
    ASSERT_EQ(result.secondFrames, c.second);
    const cv::Mat second =
        ReferenceSigmaStack(stream, placed, limited, c.second, output.size(), request.sigmaFactor, scale);
    ASSERT_EQ(result.second.size(), second.size());
    EXPECT_EQ(cv::norm(result.second, second, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::norm(result.second, expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Sums, GlobalStackSigmaTest,
                         ::testing::Values(SigmaStackCase{CV_8UC1, false, 60, 21},
                                           SigmaStackCase{CV_16UC1, false, 60, 21},
                                           SigmaStackCase{CV_8UC1, true, 60, 33},
                                           SigmaStackCase{CV_16UC1, true, 45, 17},
                                           SigmaStackCase{CV_8UC1, false, 60, 21, 1},
                                           SigmaStackCase{CV_16UC1, true, 45, 17, 1},
                                           SigmaStackCase{CV_8UC1, false, 60, 21, 0, 25},
                                           SigmaStackCase{CV_16UC1, true, 45, 17, 0, 20},
                                           SigmaStackCase{CV_8UC1, false, 60, 21, 0, 0, true},
                                           SigmaStackCase{CV_8UC1, false, 60, 21, 1, 0, true},
                                           SigmaStackCase{CV_16UC1, false, 45, 17, 0, 0, true}));

// Colour 8-bit frames in the overlap placement: the first walk's mean (each
// channel) and grey deviation are those of double sums frame by frame.
TEST_F(GlobalStackSigmaTest, ColourFirstWalkIsThatOfDoubleSums)
{
    const cv::Size size(41, 23);
    const int count = 30;
    std::vector<cv::Mat> frames = Fixture_RandomFrames(count, size.width, size.height, CV_8UC3, 21);
    for (int i = 0; i < count; i += 4)
        frames[size_t(i)](cv::Rect(9, 7, 4, 3)).setTo(cv::Scalar(255, 0, 255));
    const QString ser = folder.file(QStringLiteral("colour.ser"));
    ASSERT_TRUE(Fixture_WriteSer(ser, frames, 101));
    OpenedStream stream(nullptr);
    ASSERT_EQ(stream.OpenVideoSER(ser, 0), unsigned(count));
    stream.FramesList_Init(stream.framesList, unsigned(count));
    stream.SetLoadMode(SER_IS_LOADED);
    ASSERT_TRUE(stream.GetOneFrameFromStream(0, stream.currentImage));
    const cv::Rect target(12, 6, 10, 10);
    Fixture_JitterTargets(stream.framesList, target, 5);
    for (StructImageInVideo& r : stream.framesList)
        r.valid = r.checked = r.best = true;
    GlobalStackRequest request;
    request.reference = cv::Point2d(target.x + target.width / 2.0, target.y + target.height / 2.0);
    request.stopAllowed = false;
    request.count = unsigned(count);
    cv::Mat deviation, mean;
    ASSERT_EQ(GlobalStack_StdDeviationOnePass(stream, request, deviation, mean, {}), unsigned(count));

    // The frames as the stream gives them, placed by their shifts.
    cv::Mat n = cv::Mat::zeros(size, CV_64FC1), s = cv::Mat::zeros(size, CV_64FC3), q = s.clone();
    for (unsigned i = 0; i < stream.framesList.size(); ++i) {
        cv::Mat frame;
        ASSERT_TRUE(stream.GetOneFrameFromStream(stream.framesList[i].index, frame));
        const cv::Point shift = GlobalStack_Shift(request.reference, stream.GetFramePosition_Subpixel(i));
        cv::Rect source, destination;
        ASSERT_TRUE(GlobalStack_Placement(cv::Rect(cv::Point(), size), size, shift.x, shift.y, false, source,
                                          destination));
        cv::Mat v;
        frame(source).convertTo(v, CV_64FC3);
        n(destination) += 1.0;
        s(destination) += v;
        cv::Mat d = v.mul(v);
        q(destination) += d;
    }
    int wrong = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double c = n.at<double>(y, x);
            double sd[3];
            for (int k = 0; k < 3; ++k) {
                const double m = c > 0 ? s.at<cv::Vec3d>(y, x)[k] / c : 0.0;
                const double sq = c > 0 ? q.at<cv::Vec3d>(y, x)[k] / c : 0.0;
                sd[k] = std::sqrt(std::abs(sq - m * m));
                wrong += mean.at<cv::Vec3w>(y, x)[k] != cv::saturate_cast<quint16>(m * 257.0);
            }
            const double grey = sd[0] * 0.114 + sd[1] * 0.587 + sd[2] * 0.299;
            wrong += deviation.at<quint16>(y, x) != cv::saturate_cast<quint16>(grey * 257.0);
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
