#include "detect/GlobalStack.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>


#include "StreamFixtures.h"
#include "support/ScopedEnv.h"
#include "support/TestImages.h"

// Stacking shifts, the median's slices in memory or as files, and sigma
// clipping's second walk from the first walk's frames.
namespace {

// image moved by (nx, ny) whole pixels, zeros where nothing comes in.
cv::Mat Moved(const cv::Mat& image, int nx, int ny)
{
    cv::Mat out = cv::Mat::zeros(image.size(), image.type());
    const cv::Rect whole(cv::Point(), image.size());
    const cv::Rect to = whole & (whole + cv::Point(nx, ny));
    if (to.area() > 0)
        image(to - cv::Point(nx, ny)).copyTo(out(to));
    return out;
}

// A SER of frames opened as a stream with every frame valid, checked and best.
bool OpenSer(const TestFolder& folder, const std::vector<cv::Mat>& frames, OpenedStream& stream)
{
    const QString ser = folder.file(QStringLiteral("frames.ser"));
    if (!Fixture_WriteSer(ser, frames, frames[0].channels() == 3 ? 101 : 0)
        || stream.OpenVideoSER(ser, frames[0].channels() == 3 ? 0 : 1) != unsigned(frames.size()))
        return false;
    stream.FramesList_Init(stream.framesList, int(frames.size()));
    stream.SetLoadMode(SER_IS_LOADED);
    for (StructImageInVideo& r : stream.framesList)
        r.valid = r.checked = r.best = true;
    return stream.GetOneFrameFromStream(0, stream.currentImage);
}

cv::Point2d Centre(const cv::Rect& target)
{
    return cv::Point2d(target.x + target.width / 2.0, target.y + target.height / 2.0);
}

class GlobalStackMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { Fixture_EnsureGuiApplication(); }
    TestFolder folder;
};

TEST(GlobalStackShift, RoundsToTheNearestPixel)
{
    const struct {
        double shift;
        int expected;
    } rows[] = {{0.4, 0}, {-0.4, 0}, {0.6, 1}, {-0.6, -1}, {1.5, 2}, {-1.5, -2}, {0.9, 1}, {-0.9, -1}, {3.7, 4}};
    const cv::Point2d reference(100.25, 40.5);
    for (const auto& row : rows) {
        const cv::Point shift = GlobalStack_Shift(reference, reference - cv::Point2d(row.shift, -row.shift));
        EXPECT_EQ(shift, cv::Point(row.expected, -row.expected)) << row.shift;
    }
}

// Each frame is the reference image moved by its rounded shift, and its target
// found at the reference moved by the exact fractional shift: every method,
// placing each frame back by the nearest whole pixel, gives the image itself
// where all frames cover it.
struct ShiftCase
{
    int method;   // StackingMethod
    double scale; // 8-bit samples on the stack's 16-bit scale
};

class GlobalStackShiftTest : public GlobalStackMemoryTest, public ::testing::WithParamInterface<ShiftCase>
{
};

TEST_P(GlobalStackShiftTest, FractionalShiftsPlaceEveryFrameOnTheReference)
{
    const ShiftCase c = GetParam();
    const cv::Mat image = TestImage_Random(41, 29, CV_8UC1, 5);
    const double shifts[] = {0.4, -0.4, 0.6, -0.6, 1.5, -1.5};
    std::vector<cv::Mat> frames;
    for (const double s : shifts) {
        const int n = int(std::nearbyint(s));
        frames.push_back(Moved(image, -n, n));
    }
    OpenedStream stream(nullptr);
    ASSERT_TRUE(OpenSer(folder, frames, stream));
    const cv::Rect target(12, 6, 16, 16);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        StructImageInVideo& r = stream.framesList[i];
        r.x = target.x;
        r.y = target.y;
        r.w = target.width;
        r.h = target.height;
        // The stacking shift is (shifts[i], -shifts[i]).
        r.dx = target.width / 2.0 - shifts[i];
        r.dy = target.height / 2.0 + shifts[i];
    }
    GlobalStackRequest request;
    request.count = unsigned(frames.size());
    request.reference = Centre(target);
    request.stopAllowed = false;
    request.stackingMethod = c.method;
    GlobalStackResult result;
    const unsigned stacked = c.method == StackingMethod_Maximum ? GlobalStack_Maximum(stream, request, result, {})
                             : c.method == StackingMethod_SigmaClipping
                                 ? GlobalStack_SigmaClipping(stream, request, result, {})
                                 : GlobalStack_MeanOrMedian(stream, request, result, {});
    ASSERT_EQ(stacked, unsigned(frames.size()));
    cv::Mat expected;
    image.convertTo(expected, CV_16U, c.scale);
    // Two pixels in from each side every frame covers.
    const cv::Rect inner(2, 2, image.cols - 4, image.rows - 4);
    ASSERT_EQ(result.image.size(), image.size());
    EXPECT_EQ(cv::norm(result.image(inner), expected(inner), cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Methods, GlobalStackShiftTest,
                         ::testing::Values(ShiftCase{StackingMethod_Mean, 255.0}, ShiftCase{StackingMethod_Median, 257.0},
                                           ShiftCase{StackingMethod_Maximum, 255.0},
                                           ShiftCase{StackingMethod_SigmaClipping, 257.0}));

// The median's slices stay in memory within the budget and are written as
// "STACK_TMP" files beyond it; both give the same bytes, the second stack too.
class GlobalStackSliceTest : public GlobalStackMemoryTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(GlobalStackSliceTest, SlicesInMemoryAndAsFilesGiveTheSameBytes)
{
    const int type = GetParam();
    // 25 frames: groups of 2 in 12 slices, the 25th left out.
    std::vector<cv::Mat> frames = Fixture_RandomFrames(25, 37, 23, type, 11);
    OpenedStream stream(nullptr);
    ASSERT_TRUE(OpenSer(folder, frames, stream));
    const cv::Rect target(12, 6, 10, 10);
    Fixture_JitterTargets(stream.framesList, target, 3);
    const TestFolder temporary;
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
    auto slices = [&temporary] {
        return QDir(temporary.path()).entryList({QStringLiteral("STACK_TMP*")}, QDir::Files).size();
    };
    GlobalStackResult results[2];
    int mostSlices[2] = {0, 0};
    unsigned stacked[2] = {0, 0};
    for (int files = 0; files < 2; ++files) {
        GlobalStackRequest request;
        request.count = 25;
        request.secondCount = 14;
        request.reference = Centre(target);
        request.stopAllowed = false;
        request.stackingMethod = StackingMethod_Median;
        request.memoryBudget = files ? 1 : 0;
        GlobalStackReport report;
        report.progressStep = [&](int, int) { mostSlices[files] = std::max(mostSlices[files], slices()); };
        stacked[files] = GlobalStack_MeanOrMedian(stream, request, results[files], report);
        EXPECT_EQ(slices(), 0);
    }
    EXPECT_EQ(mostSlices[0], 0);
    EXPECT_GT(mostSlices[1], 0);
    EXPECT_EQ(stacked[0], 24u);
    EXPECT_EQ(stacked[1], 24u);
    ASSERT_FALSE(results[0].image.empty());
    ASSERT_EQ(results[0].image.type(), CV_MAKETYPE(CV_16U, CV_MAT_CN(type)));
    EXPECT_EQ(TestImage_MaxDiff(results[0].image, results[1].image), 0.0);
    EXPECT_EQ(results[0].secondFrames, 14u);
    EXPECT_EQ(results[1].secondFrames, 14u);
    ASSERT_FALSE(results[0].second.empty());
    EXPECT_EQ(TestImage_MaxDiff(results[0].second, results[1].second), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Types, GlobalStackSliceTest, ::testing::Values(CV_8UC1, CV_16UC1, CV_8UC3, CV_16UC3));

// Sigma clipping reads each frame once while its frames fit the budget: the
// files removed as the second walk starts change nothing. Beyond the budget
// the second walk reads them again, and fails without them.
TEST_F(GlobalStackMemoryTest, SigmaClippingReadsEachFrameOnceWhileTheBudgetHolds)
{
    std::vector<cv::Mat> frames = Fixture_RandomFrames(20, 37, 23, CV_16UC1, 4);
    for (int i = 0; i < 20; i += 6)
        frames[size_t(i)](cv::Rect(14, 9, 3, 3)).setTo(cv::Scalar(65000));
    const cv::Rect target(12, 6, 10, 10);
    OpenedStream stream(nullptr);
    QStringList files;
    auto open = [&] {
        for (const QString& name : files)
            QFile::remove(name);
        files = Fixture_WritePngList(folder.path(), frames);
        QStringList sorted = files;
        stream.CloseStream_ResetAll();
        if (stream.OpenListOfFiles(sorted, 0) != 1 || !stream.GetOneFrameFromFilesList(0, stream.currentImage))
            return false;
        stream.SetLoadMode(FILES_ARE_LOADED);
        stream.FramesList_Init(stream.framesList, int(stream.framesCount));
        for (StructImageInVideo& r : stream.framesList)
            r.valid = r.checked = r.best = true;
        Fixture_JitterTargets(stream.framesList, target, 9);
        return true;
    };
    GlobalStackRequest request;
    request.count = 20;
    request.reference = Centre(target);
    request.stopAllowed = false;
    QStringList log;
    int walks = 0;
    GlobalStackReport report;
    report.log = [&log](const QString& line) { log << line; };
    report.progressStart = [&](int) {
        if (++walks == 2)
            for (const QString& name : files)
                QFile::remove(name);
    };

    ASSERT_TRUE(open());
    request.memoryBudget = 1;
    GlobalStackResult read;
    ASSERT_EQ(GlobalStack_SigmaClipping(stream, request, read, {}), 20u);

    request.memoryBudget = 0;
    GlobalStackResult kept;
    EXPECT_EQ(GlobalStack_SigmaClipping(stream, request, kept, report), 20u);
    EXPECT_EQ(walks, 2);
    ASSERT_FALSE(kept.image.empty());
    EXPECT_EQ(TestImage_MaxDiff(kept.image, read.image), 0.0);
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(open());
    walks = 0;
    request.memoryBudget = 1;
    GlobalStackResult again;
    EXPECT_EQ(GlobalStack_SigmaClipping(stream, request, again, report), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR reading file at position :  1"))) << log.join(QLatin1Char('\n')).toStdString();
}

} // namespace
