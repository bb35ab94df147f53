// The "Stack" button of the planetary window on SER files the tests write:
// the registration switch, the four stacking methods and their geometries,
// the output name in "Aligned", the second stack, the colour alignment and
// the file view of the result.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>

#include "MainWindowFixture.h"
#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "io/FitsFile.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/ExternalTools.h"
#include "support/TestImages.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"

namespace {

// Whole-pixel jitter of frame i: the frame shows the scene moved by -j.
using Jitter = std::function<cv::Point(int i)>;

// Frame 0 stays in place, so it can serve as the unmoved reference and as the expected image. The
// others move by -3 to 3 pixels on each axis: frame 1 by (0, 2), frame 2 by (3, 0), frame 7 by
// (-3, -3).
cv::Point SmallJitter(int i)
{
    return i == 0 ? cv::Point(0, 0) : cv::Point((i * 3) % 7 - 3, (i * 5) % 7 - 3);
}

cv::Point NoJitter(int)
{
    return cv::Point(0, 0);
}

// Spare pixels on each side of the canvas. A jitter larger than this would push the window of
// JitterFrames() off the canvas, and OpenCV would throw.
const int kBorder = 8;

// A noiseless planet with bands on a dark sky; values stay integers.
cv::Mat SceneCanvas(int width, int height, int type)
{
    cv::Mat canvas(height + 2 * kBorder, width + 2 * kBorder, CV_8UC1, cv::Scalar(10));
    const cv::Point centre(canvas.cols / 2, canvas.rows / 2);
    // A third of the shorter side: a 160 x 120 frame gets a disk of radius 40, which stays well
    // inside the frame under a jitter of 3 pixels.
    const int radius = std::min(width, height) / 3;
    cv::circle(canvas, centre, radius, cv::Scalar(150), cv::FILLED);
    // The bands slope by 4 pixels over the width of the disk and lie 9 rows apart, so a shift
    // along either axis changes the picture.
    for (int b = -radius; b < radius; b += 9)
        cv::line(canvas, centre + cv::Point(-radius, b), centre + cv::Point(radius, b + 4), cv::Scalar(220), 3);
    cv::Mat out;
    if (CV_MAT_CN(type) == 3)
        cv::cvtColor(canvas, out, cv::COLOR_GRAY2BGR);
    else
        out = canvas;
    // The brightest sample, 220, becomes 22000 and the sky 1000, so nothing saturates in 16 bits.
    if (CV_MAT_DEPTH(type) == CV_16U)
        out.convertTo(out, CV_MAKETYPE(CV_16U, out.channels()), 100.0);
    return out;
}

// The frames of a video: the canvas seen through a window moved by the jitter.
std::vector<cv::Mat> JitterFrames(const cv::Mat& canvas, int frames, int width, int height, const Jitter& jitter)
{
    std::vector<cv::Mat> out;
    for (int i = 0; i < frames; ++i) {
        const cv::Point j = jitter(i);
        // The crop is only a view into the canvas; clone() gives the frame pixels of its own,
        // stored without gaps.
        out.push_back(canvas(cv::Rect(kBorder + j.x, kBorder + j.y, width, height)).clone());
    }
    return out;
}

bool StackWriteSer(const QString& path, const std::vector<cv::Mat>& frames)
{
    SERWriter writer;
    // The size, the channels and the depth for the whole file come from the first frame, so the
    // list must not be empty and its frames must be alike.
    const cv::Mat& first = frames.front();
    if (!writer.Open(path, first.cols, first.rows, first.channels(), first.depth() == CV_16U ? 16 : 8,
                     int(frames.size())))
        return false;
    for (const cv::Mat& frame : frames)
        if (!writer.WriteFrame(frame))
            return false;
    return writer.Close();
}

cv::Mat StackReadBack(const QString& path)
{
    // Without IMREAD_UNCHANGED OpenCV would convert the image to 8-bit colour, and the exact
    // 16-bit comparisons would be lost. A file that cannot be read gives an empty image, which
    // callers catch through its type, its size or empty().
    return cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
}

} // namespace

class AnalyzeStackTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // The analysis window is closed and seen to be gone before the base class takes down the
        // main window. The pointer is null when a test stopped before Load() opened the window.
        if (analyze) {
            analyze->Form()->pushButton_close->click();
            EXPECT_TRUE(GuiTest_WaitFor([this] { return analyze.isNull(); }, 2000));
        }
        MainWindowTest::TearDown();
    }

    OpenedStream* Stream() const { return window->GetOpenedStream(); }

    // Writes and opens "<name>.ser" and opens the analysis window on it.
    void Load(const std::vector<cv::Mat>& frames, const QString& name = QStringLiteral("synthetic"))
    {
        // The base name of the video comes back in the output names, so the default gives files
        // that start with "synthetic_".
        videoPath = folder.file(name + QStringLiteral(".ser"));
        ASSERT_TRUE(StackWriteSer(videoPath, frames));
        ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(videoPath));
        window->Form()->actionRegister->trigger();
        analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
        ASSERT_NE(analyze, nullptr);
    }

    // The state an analysis leaves: every frame valid and graded, the first
    // `best` frames best, the target found at the reference position moved by
    // each frame's jitter, the reference on frame 0.
    void SetAnalysed(int best, const Jitter& jitter, const cv::Rect& target = cv::Rect(40, 30, 60, 50))
    {
        OpenedStream* s = Stream();
        StructReference& reference = s->reference;
        ASSERT_TRUE(s->GetOneFrameFromStream(0, reference.image));
        reference.defined = true;
        reference.x = target.x;
        reference.y = target.y;
        reference.w = target.width;
        reference.h = target.height;
        reference.dx = target.width / 2.0;
        reference.dy = target.height / 2.0;
        s->target.x = target.x;
        s->target.y = target.y;
        s->target.w = target.width;
        s->target.h = target.height;
        for (std::size_t i = 0; i < s->framesList.size(); ++i) {
            StructImageInVideo& r = s->framesList[i];
            // The jitter follows the frame's number in the video, while the best mark follows its
            // place in the list. The target moves against the window: with the default x of 40,
            // frame 2 with jitter (3, 0) has its target at 37.
            const cv::Point j = jitter(int(r.index));
            r.valid = true;
            r.best = int(i) < best;
            r.x = target.x - j.x;
            r.y = target.y - j.y;
            r.w = target.width;
            r.h = target.height;
            r.dx = reference.dx;
            r.dy = reference.dy;
            // Falls by 0.001 from entry to entry, so the list is already in order of quality and
            // the best frames are its head.
            r.quality = 1.0 - 0.001 * double(i);
            r.quality2 = r.quality;
        }
        // The stack button refuses to work without this flag, as the refusal test below shows. The
        // group boxes are set by hand because no analysis runs here, and Stack() expects its
        // button to be enabled.
        s->registered = true;
        analyze->SetGroupBoxState(0, false);
        analyze->SetGroupBoxState(2, true);
        analyze->SetGroupBoxState(3, true);
        analyze->SetGroupBoxState(4, true);
    }

    // "Detect" and "Analyze" through their buttons, the best frames chosen
    // without the quality window.
    void Analyse()
    {
        // The target has to be found before the analysis is started. With the graph box unchecked
        // no quality window waits for an answer, and the registered flag is checked as soon as the
        // click returns.
        QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
        ASSERT_TRUE(analyze->diskTargetSet) << LogLines().join('\n').toStdString();
        Ui()->checkBox_usegraph->setChecked(false);
        QTest::mouseClick(Ui()->pushButton_doREF, Qt::LeftButton);
        ASSERT_TRUE(Stream()->registered) << LogLines().join('\n').toStdString();
    }

    Ui::Analyze* Ui() const { return analyze->Form(); }

    // Presses "Stack" and returns the log lines it wrote.
    QStringList Stack()
    {
        // A disabled button ignores the click, so without this check a wrong window state would
        // show up merely as missing log lines.
        EXPECT_TRUE(Ui()->pushButton_Register->isEnabled());
        QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
        return LogLines();
    }

    QString Aligned(const QString& name) const { return folder.path() + QStringLiteral("/Aligned/") + name; }

    TestFolder folder;
    QString videoPath;
    QPointer<Analyze> analyze;
};

// --- the default stack, end to end --------------------------------------------

TEST_F(AnalyzeStackTest, DefaultStackIsTheMeanOfTheLimitInAlignedAndShowsIt)
{
    const cv::Mat canvas = SceneCanvas(160, 120, CV_8UC1);
    const std::vector<cv::Mat> frames = JitterFrames(canvas, 40, 160, 120, SmallJitter);
    Load(frames);
    Analyse();
    EXPECT_EQ(Stream()->CountBestFramesChecked(), 40u);
    EXPECT_EQ(Ui()->spinBox_limitBest->value(), 20);

    const QStringList log = Stack();
    // The name carries the method, the resize factor in per cent and the number of frames stacked:
    // 20, the value found in the limit box, although all 40 frames are marked best.
    const QString name = Aligned(QStringLiteral("synthetic_mean_100R_20Reg.png"));
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Registration of images :  20")));
    EXPECT_TRUE(log.contains(QStringLiteral("SIZE = 160  x  120")));
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(name))) << log.join('\n').toStdString();
    const cv::Mat stacked = StackReadBack(name);
    ASSERT_EQ(stacked.type(), CV_16UC1);
    ASSERT_EQ(stacked.size(), cv::Size(160, 120));
    // Every jitter is within 3 pixels: inside that margin each frame covers.
    const cv::Rect inner(3, 3, 160 - 6, 120 - 6);
    cv::Mat expected;
    // The mean is written as the 8-bit level times 255, so the disk level of 150 becomes 38250.
    // Frame 0 is unmoved, so it is what the aligned frames must average to, and the infinity norm
    // of 0 asks for equality at each pixel of the margin-free part.
    frames[0].convertTo(expected, CV_16U, 255.0);
    EXPECT_EQ(cv::norm(stacked(inner), expected(inner), cv::NORM_INF), 0.0);
    EXPECT_TRUE(window->FileView_IsOpened(name));
    // Pillow reads the file as the image the file view shows.
    FileViewDialog* view = nullptr;
    // Entries may be null or other kinds of window; qobject_cast turns both into null, and the
    // last file view found is kept.
    for (const QPointer<QWidget>& w : window->fileViewWindows)
        if (auto* v = qobject_cast<FileViewDialog*>(w.data()))
            view = v;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->FileName(), name);
    EXPECT_EQ(PillowDigest(name), MatDigest(view->Image()));
    // Together with the check above, this ties three readings of the file to the same samples:
    // Pillow's, the file view's and OpenCV's.
    EXPECT_EQ(MatDigest(view->Image()), MatDigest(stacked));
    EXPECT_TRUE(Ui()->pushButton_Register->isEnabled());
    EXPECT_FALSE(analyze->busy);
}

// A stack written as FITS: the same samples, in a file astropy takes without a word.
TEST_F(AnalyzeStackTest, AFitsStackPassesAstropysVerify)
{
    const cv::Mat canvas = SceneCanvas(160, 120, CV_8UC1);
    Load(JitterFrames(canvas, 12, 160, 120, SmallJitter));
    Analyse();
    Ui()->comboBox_filenameFormat->setCurrentText(QStringLiteral("fit"));
    const QStringList log = Stack();
    // The count is taken from the limit box, so the test does not depend on how many of the 12
    // frames the analysis selects.
    const QString name = Aligned(QStringLiteral("synthetic_mean_100R_%1Reg.fit").arg(Ui()->spinBox_limitBest->value()));
    ASSERT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(name))) << log.join('\n').toStdString();
    cv::Mat stacked;
    ASSERT_TRUE(ReadFitsFile(name, stacked, Stream()->FitsOrientation, 1.0));
    EXPECT_EQ(stacked.size(), cv::Size(160, 120));
    // Asked after the file has been read back, so the size check still counts on a machine where
    // astropy cannot be run and the rest is skipped.
    const QStringList verdict = Astropy_Verify({name});
    if (verdict.isEmpty())
        GTEST_SKIP() << "astropy not available";
    EXPECT_EQ(verdict, QStringList{QStringLiteral("ok")});
}

// --- the four methods on identical frames ----------------------------------------

namespace {
// The radio button's object name, the method's part of the file name and the factor on the
// samples. White, 255, becomes 65025 with the factor 255 and the full 65535 with 257.
struct StackMethodCase {
    const char* radio;
    const char* tag;
    double scale; // of an 8-bit pixel in the 16-bit result
};
}  // namespace

class AnalyzeStackMethodTest : public AnalyzeStackTest, public ::testing::WithParamInterface<StackMethodCase>
{
};

TEST_P(AnalyzeStackMethodTest, IdenticalFramesGiveTheFrameOnTheMethodsScale)
{
    const StackMethodCase c = GetParam();
    const cv::Mat canvas = SceneCanvas(120, 90, CV_8UC1);
    const std::vector<cv::Mat> frames = JitterFrames(canvas, 8, 120, 90, NoJitter);
    Load(frames);
    SetAnalysed(8, NoJitter);
    // Six of the eight frames, so the count in the name has to come from the limit and not from
    // the length of the video.
    Ui()->spinBox_limitBest->setValue(6);
    analyze->findChild<QRadioButton*>(QString::fromLatin1(c.radio))->setChecked(true);
    const QStringList log = Stack();
    const QString name = Aligned(QStringLiteral("synthetic_%1_100R_6Reg.png").arg(QString::fromLatin1(c.tag)));
    ASSERT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(name))) << log.join('\n').toStdString();
    const cv::Mat stacked = StackReadBack(name);
    ASSERT_EQ(stacked.type(), CV_16UC1);
    cv::Mat expected;
    // With identical, unmoved frames all four methods must return the frame itself, so the whole
    // image is compared without a margin. A level of 150 gives 38250 for mean and maximum, and
    // 38550 for median and sigma.
    frames[0].convertTo(expected, CV_16U, c.scale);
    EXPECT_EQ(cv::norm(stacked, expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Methods, AnalyzeStackMethodTest,
                         ::testing::Values(StackMethodCase{"radioButton_mean", "mean", 255.0},
                                           StackMethodCase{"radioButton_median", "med", 257.0},
                                           StackMethodCase{"radioButton_maximum", "max", 255.0},
                                           StackMethodCase{"radioButton_sigma", "sigma", 257.0}));

// --- sigma clipping and the exact median -----------------------------------------

TEST_F(AnalyzeStackTest, SigmaClippingRemovesAnOutlierBlobThatTheMeanKeeps)
{
    // The vector is filled with copies of one matrix header that share a single buffer. The clones
    // in the loop separate them; without those, the blob drawn below would appear in all ten
    // frames.
    std::vector<cv::Mat> frames(10, cv::Mat(80, 100, CV_8UC1, cv::Scalar(100)));
    for (cv::Mat& f : frames)
        f = f.clone();
    frames[4](cv::Rect(50, 40, 3, 3)).setTo(cv::Scalar(250));
    Load(frames);
    SetAnalysed(10, NoJitter, cv::Rect(20, 20, 40, 30));
    Ui()->spinBox_limitBest->setValue(10);

    Ui()->radioButton_mean->setChecked(true);
    Stack();
    const cv::Mat mean = StackReadBack(Aligned(QStringLiteral("synthetic_mean_100R_10Reg.png")));
    ASSERT_FALSE(mean.empty());
    // Row 41, column 51 is the centre of the blob. Its mean is (9 x 100 + 250) / 10 = 115, written
    // as 255 x 115 = 29325.
    EXPECT_EQ(mean.at<quint16>(41, 51), quint16(255 * 115));

    Ui()->radioButton_sigma->setChecked(true);
    Stack();
    const cv::Mat sigma = StackReadBack(Aligned(QStringLiteral("synthetic_sigma_100R_10Reg.png")));
    ASSERT_FALSE(sigma.empty());
    // The blob leaves mean + 2 sigma (115 + 2 x 45) and is replaced by the
    // mean, 115: (9 x 100 + 115) / 10 = 101.5; everything else stays 100.
    cv::Mat blob(80, 100, CV_8UC1, cv::Scalar(0));
    blob(cv::Rect(50, 40, 3, 3)).setTo(cv::Scalar(255));
    // The inverted mask limits the comparison to pixels outside the blob, where clipping must
    // leave the level of 100 untouched, that is 25700.
    EXPECT_EQ(cv::norm(sigma, cv::Mat(80, 100, CV_16UC1, cv::Scalar(257 * 100)), cv::NORM_INF, ~blob), 0.0);
    // 257 x 101.5 is 26085.5, which no integer sample can hold, so rounding either way is
    // accepted.
    EXPECT_NEAR(sigma.at<quint16>(41, 51), 257 * 101.5, 1.0);
    EXPECT_NEAR(mean.at<quint16>(40, 50), 255 * 115, 0.0);
}

// One flat video with a single outlier. The scale is 257 for 8-bit frames, which are stretched to
// 16 bits, and 1 for frames that already have 16.
struct SigmaCase {
    int type;
    double base;  // every pixel of every frame
    double blob;  // the 3 x 3 blob of one frame
    double scale; // of a frame's sample in the 16-bit result
};

class AnalyzeStackSigmaTest : public AnalyzeStackTest, public ::testing::WithParamInterface<SigmaCase>
{
};

TEST_P(AnalyzeStackSigmaTest, TheBlobIsReplacedByTheMeanInEveryFrameType)
{
    const SigmaCase c = GetParam();
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 10; ++i) {
        cv::Mat f(80, 100, c.type, cv::Scalar::all(c.base));
        if (i == 4)
            f(cv::Rect(50, 40, 3, 3)).setTo(cv::Scalar::all(c.blob));
        frames.push_back(f);
    }
    Load(frames);
    SetAnalysed(10, NoJitter, cv::Rect(20, 20, 40, 30));
    Ui()->spinBox_limitBest->setValue(10);
    // Keeps the colour planes where they are, so that clipping is the one step that can change the
    // three-channel cases.
    Ui()->checkBox_alignRGB->setChecked(false);
    Ui()->radioButton_sigma->setChecked(true);
    const QStringList log = Stack();
    const QString name = Aligned(QStringLiteral("synthetic_sigma_100R_10Reg.png"));
    ASSERT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(name))) << log.join('\n').toStdString();
    const cv::Mat sigma = StackReadBack(name);
    ASSERT_EQ(sigma.type(), CV_MAKETYPE(CV_16U, CV_MAT_CN(c.type)));
    // The blob leaves mean + 2 sigma in its frame; the mean takes its place.
    const double mean = (9.0 * c.base + c.blob) / 10.0;
    // For the 16-bit cases the mean is (9 x 10000 + 25000) / 10 = 11500 and sigma is 4500. The
    // limit is thus 20500, which 25000 exceeds, and the result becomes (9 x 10000 + 11500) / 10 =
    // 10150.
    const double replaced = (9.0 * c.base + mean) / 10.0;
    cv::Mat blob(80, 100, CV_8UC1, cv::Scalar(0));
    blob(cv::Rect(50, 40, 3, 3)).setTo(cv::Scalar(255));
    const cv::Mat flat(80, 100, sigma.type(), cv::Scalar::all(c.base * c.scale));
    EXPECT_EQ(cv::norm(sigma, flat, cv::NORM_INF, ~blob), 0.0);
    const cv::Mat inBlob = sigma(cv::Rect(50, 40, 3, 3));
    const cv::Mat expected(3, 3, sigma.type(), cv::Scalar::all(replaced * c.scale));
    EXPECT_LE(cv::norm(inBlob, expected, cv::NORM_INF), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Types, AnalyzeStackSigmaTest,
                         ::testing::Values(SigmaCase{CV_8UC1, 100, 250, 257.0},
                                           SigmaCase{CV_16UC1, 10000, 25000, 1.0},
                                           SigmaCase{CV_8UC3, 100, 250, 257.0},
                                           SigmaCase{CV_16UC3, 10000, 25000, 1.0}));

// The frame levels, in any order, and the median expected from them. For an even count this is the
// average of the two middle levels.
struct MedianCase {
    std::vector<int> values;
    int median;
};

class AnalyzeStackMedianTest : public AnalyzeStackTest, public ::testing::WithParamInterface<MedianCase>
{
};

TEST_P(AnalyzeStackMedianTest, MedianOfFlatFramesIsTheMiddleValue)
{
    const MedianCase c = GetParam();
    std::vector<cv::Mat> frames;
    for (int v : c.values)
        frames.push_back(cv::Mat(64, 72, CV_8UC1, cv::Scalar(v)));
    const int n = int(frames.size());
    Load(frames);
    // The positions are given, not detected, so frames without any detail can be stacked.
    SetAnalysed(n, NoJitter, cv::Rect(10, 10, 30, 30));
    Ui()->spinBox_limitBest->setValue(n);
    Ui()->radioButton_median->setChecked(true);
    Stack();
    const cv::Mat median = StackReadBack(Aligned(QStringLiteral("synthetic_med_100R_%1Reg.png").arg(n)));
    ASSERT_FALSE(median.empty());
    // The expected level is scaled by 257, so the even case of 25 must come out as 6425 over the
    // whole image.
    EXPECT_EQ(cv::norm(median, cv::Mat(64, 72, CV_16UC1, cv::Scalar(257 * c.median)), cv::NORM_INF), 0.0);
}

// An odd and an even count, both unsorted: 10, 50, 20, 40, 30 has the middle value 30, while 10,
// 40, 20, 30 lies between 20 and 30 and gives 25.
INSTANTIATE_TEST_SUITE_P(Counts, AnalyzeStackMedianTest,
                         ::testing::Values(MedianCase{{10, 50, 20, 40, 30}, 30}, MedianCase{{10, 40, 20, 30}, 25}));

// --- geometry, resize, names ----------------------------------------------------

TEST_F(AnalyzeStackTest, CropAndExpandGiveTheCommonAndEnclosingAreasWithTheirTags)
{
    const cv::Mat canvas = SceneCanvas(160, 120, CV_8UC1);
    const std::vector<cv::Mat> frames = JitterFrames(canvas, 40, 160, 120, SmallJitter);
    Load(frames);
    SetAnalysed(40, SmallJitter);
    cv::Rect common, enclosing;
    unsigned found = 0;
    // Asked for the same 20 frames that the file names below require, so the rectangles describe
    // the stacks that are made.
    ASSERT_TRUE(Stream()->RectanglesOfAll_BestFrames(common, enclosing, found, 20, true));

    Ui()->radioButton_cropSize->setChecked(true);
    Stack();
    const cv::Mat cropped = StackReadBack(Aligned(QStringLiteral("synthetic_cro_mean_100R_20Reg.png")));
    ASSERT_EQ(cropped.size(), common.size());
    cv::Mat expected;
    // The common area can be cut straight from frame 0 because that frame has no jitter. All
    // stacked frames cover it, so here the edges must match as well.
    frames[0](common).convertTo(expected, CV_16U, 255.0);
    EXPECT_EQ(cv::norm(cropped, expected, cv::NORM_INF), 0.0);

    Ui()->radioButton_expandSize->setChecked(true);
    Stack();
    const cv::Mat expanded = StackReadBack(Aligned(QStringLiteral("synthetic_exp_mean_100R_20Reg.png")));
    EXPECT_EQ(expanded.size(), enclosing.size());
    // Guards the test itself: with no movement both areas would be equal, and cropping could not
    // be told from expanding.
    EXPECT_GT(enclosing.area(), common.area());
}

TEST_F(AnalyzeStackTest, ResizeQuestionAnsweredNoStacksNothingAndYesResizes)
{
    const cv::Mat canvas = SceneCanvas(100, 80, CV_8UC1);
    Load(JitterFrames(canvas, 6, 100, 80, NoJitter));
    SetAnalysed(6, NoJitter, cv::Rect(20, 20, 40, 30));
    Ui()->spinBox_limitBest->setValue(6);
    // Entry 1 is the 150% factor, as the title of the question shows. It turns 100 x 80 into 150 x
    // 120 and puts "150R" in the file name.
    Ui()->comboBox_resample->setCurrentIndex(1);
    QString title;
    auto answer = [&title](QMessageBox::StandardButton button) {
        // The handler has to be in place before the stack button is pressed, because the modal
        // question holds up that click until it is answered.
        GuiTest_OnNextModal([&title, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            EXPECT_EQ(box->text(), QStringLiteral("Continue for Stack ?"));
            box->button(button)->click();
        });
    };
    answer(QMessageBox::No);
    window->TextDisplayClear();
    Stack();
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral("Resize factor is  150% !"));
    // Answering no must stop the work before the output folder is created, not just before the
    // file is written.
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("/Aligned")).exists());

    answer(QMessageBox::Yes);
    Stack();
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    const cv::Mat resized = StackReadBack(Aligned(QStringLiteral("synthetic_mean_150R_6Reg.png")));
    EXPECT_EQ(resized.size(), cv::Size(150, 120));
}

TEST_F(AnalyzeStackTest, UserTextIsFilteredIntoTheNameAndTheSecondStackHasItsOwnCount)
{
    const cv::Mat canvas = SceneCanvas(100, 80, CV_8UC1);
    Load(JitterFrames(canvas, 12, 100, 80, SmallJitter));
    SetAnalysed(12, SmallJitter, cv::Rect(20, 20, 40, 30));
    Ui()->spinBox_limitBest->setValue(12);
    Ui()->lineEdit_filenamePrefix->setFocus();
    // Typed key by key, as a user would enter it; the dot and the slash are dropped, which keeps
    // them out of the file name.
    QTest::keyClicks(Ui()->lineEdit_filenamePrefix, QStringLiteral("UV.fil/ter"));
    EXPECT_EQ(Ui()->lineEdit_filenamePrefix->text(), QStringLiteral("UVfilter"));
    Ui()->checkBox_limit2->setChecked(true);
    Ui()->spinBox_limitBest2->setValue(5);
    const QStringList log = Stack();
    const QString main = Aligned(QStringLiteral("synthetic_mean_100R_12Reg_UVfilter.png"));
    // The second stack has the same name as the first except for its own count, 5 instead of 12.
    const QString second = Aligned(QStringLiteral("synthetic_mean_100R_5Reg_UVfilter.png"));
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Registration of images :  5")));
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(main))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(second)));
    EXPECT_TRUE(QFileInfo::exists(second));

    // Unchecked: no second file, whatever the spin box holds.
    Ui()->checkBox_limit2->setChecked(false);
    // A new limit gives the main stack a new name, so the folder ends with three files: those of
    // 12, 5 and 11 frames.
    Ui()->spinBox_limitBest->setValue(11);
    Stack();
    EXPECT_TRUE(QFileInfo::exists(Aligned(QStringLiteral("synthetic_mean_100R_11Reg_UVfilter.png"))));
    EXPECT_EQ(QDir(folder.path() + QStringLiteral("/Aligned")).entryList(QDir::Files).size(), 3);
}

TEST_F(AnalyzeStackTest, NoAnalysisAndTooFewBestFramesAreRefused)
{
    const cv::Mat canvas = SceneCanvas(100, 80, CV_8UC1);
    Load(JitterFrames(canvas, 6, 100, 80, NoJitter));
    SetAnalysed(1, NoJitter, cv::Rect(20, 20, 40, 30));
    // With one best frame the count is what stops the stack. Comparing the whole list also shows
    // that no other line was logged. The flag is cleared afterwards, so the second refusal has a
    // different cause.
    EXPECT_EQ(Stack(), QStringList{QStringLiteral("ERROR :  < 2 images for Stacking/Registrer !")});
    Stream()->registered = false;
    EXPECT_EQ(Stack(), QStringList{QStringLiteral("Warning :   no Analyze done !")});
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("/Aligned")).exists());
}

TEST_F(AnalyzeStackTest, AFolderThatCannotTakeAlignedGetsOneErrorLineAndNoFile)
{
    const cv::Mat canvas = SceneCanvas(100, 80, CV_8UC1);
    Load(JitterFrames(canvas, 6, 100, 80, NoJitter));
    SetAnalysed(6, NoJitter, cv::Rect(20, 20, 40, 30));
    // Held until the end of the test, so the folder stays locked while the stack is tried and the
    // checks are made.
    ImmutablePath locked(folder.path());
    if (!locked.Ok())
        GTEST_SKIP() << "the file system cannot make the folder immutable";
    const QStringList log = Stack();
    EXPECT_EQ(log, QStringList{QStringLiteral("ERROR :   output folder not created or not writable :   %1/Aligned")
                                   .arg(folder.path())});
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("/Aligned")).exists());
    // A path built from an empty folder name would land here, at the root, so this place must stay
    // empty as well.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Aligned")));
}

// --- colour alignment -------------------------------------------------------------

namespace {
// Centroid of the pixels of a plane above half its maximum.
cv::Point2d BrightCentroid(const cv::Mat& plane)
{
    double low = 0, high = 0;
    cv::minMaxLoc(plane, &low, &high);
    // In a stacked plane the disk is at 200 x 255 = 51000, so the threshold is 25500. The sky at
    // 2550 and the dark bar at 22950 both fall below it.
    cv::Mat mask = plane > high / 2;
    // Passing true counts the mask's pixels as 1 each, so m00 is their number and the brightness
    // has no weight. The plane must have a sample above zero, or m00 is 0 and the division gives
    // no usable point.
    const cv::Moments m = cv::moments(mask, true);
    return cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
}
} // namespace

class AnalyzeStackColourTest : public AnalyzeStackTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AnalyzeStackColourTest, RedAndBlueAreAlignedOnGreenOnlyWhenAsked)
{
    const bool alignOn = GetParam();
    const int w = 120, h = 100;
    cv::Mat planes[3];
    const cv::Point centre((w + 2 * kBorder) / 2, (h + 2 * kBorder) / 2);
    const cv::Point offsets[3] = {cv::Point(-2, 3), cv::Point(0, 0), cv::Point(3, -2)}; // blue, green, red
    for (int c = 0; c < 3; ++c) {
        // The sky and the disk are the same in the three planes; the offsets are the one
        // difference between them. The bar above the centre gives the disk some detail inside its
        // edge.
        planes[c] = cv::Mat(h + 2 * kBorder, w + 2 * kBorder, CV_8UC1, cv::Scalar(10));
        cv::circle(planes[c], centre + offsets[c], 26, cv::Scalar(200), cv::FILLED);
        cv::rectangle(planes[c], cv::Rect(centre + offsets[c] + cv::Point(-8, -20), cv::Size(16, 6)), cv::Scalar(90),
                      cv::FILLED);
    }
    cv::Mat canvas;
    cv::merge(planes, 3, canvas);
    Load(JitterFrames(canvas, 6, w, h, SmallJitter));
    // The target is in frame coordinates, so the canvas border is taken off: the centre (68, 58)
    // becomes (60, 50) and the square starts at (25, 15). With a half side of 35 it holds the
    // radius of 26 plus the largest offset of 3 in all planes.
    const cv::Rect target(centre.x - kBorder - 35, centre.y - kBorder - 35, 70, 70);
    SetAnalysed(6, SmallJitter, target);
    Ui()->spinBox_limitBest->setValue(6);
    Ui()->checkBox_alignRGB->setChecked(alignOn);
    Stack();
    const cv::Mat stacked = StackReadBack(Aligned(QStringLiteral("synthetic_mean_100R_6Reg.png")));
    ASSERT_EQ(stacked.type(), CV_16UC3);
    cv::Mat out[3];
    cv::split(stacked, out);
    const cv::Point2d blue = BrightCentroid(out[0]), green = BrightCentroid(out[1]), red = BrightCentroid(out[2]);
    // Aligned planes must share the green centroid within half a pixel. Without alignment the
    // drawn offsets must survive the stack, red at (3, -2) and blue at (-2, 3) from green, which
    // shows that the frame registration alone does not remove them.
    if (alignOn) {
        EXPECT_LE(cv::norm(red - green), 0.5);
        EXPECT_LE(cv::norm(blue - green), 0.5);
    } else {
        EXPECT_NEAR(red.x - green.x, 3.0, 0.5);
        EXPECT_NEAR(red.y - green.y, -2.0, 0.5);
        EXPECT_NEAR(blue.x - green.x, -2.0, 0.5);
        EXPECT_NEAR(blue.y - green.y, 3.0, 0.5);
    }
}

// Runs the test once with the alignment off and once with it on.
INSTANTIATE_TEST_SUITE_P(AlignRGB, AnalyzeStackColourTest, ::testing::Bool());
