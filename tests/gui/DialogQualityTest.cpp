// The quality window: default cut, sliders and go-to controls, "OK" and the
// best flags, the "_qual.txt" list, the estimator swap and the graph.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>

#include <cmath>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "analyze/Analyze.h"
#include "analyze/DialogQuality.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "view/Player.h"
#include "io/SERWriter.h"
#include "support/TestImages.h"
#include "ui_Analyze.h"
#include "ui_DialogQuality.h"
#include "ui_MainWindow.h"

namespace {
// Frame i of the test videos is uniform at i % 256, so the frame shown tells
// which stream index the viewer reads.
bool WriteNumberedSer(const QString& path, int frames)
{
    // Open is told the frame count before the first frame is written, and the result of Close
    // counts too, so true means that every step of the writing succeeded.
    SERWriter writer;
    if (!writer.Open(path, 64, 64, 1, 8, frames))
        return false;
    for (int i = 0; i < frames; ++i)
        if (!writer.WriteFrame(cv::Mat(64, 64, CV_8UC1, cv::Scalar(i % 256))))
            return false;
    // Indices from 256 on repeat earlier grey levels: frame 300 would look like frame 44. A pixel
    // check identifies a frame without doubt only below index 256.
    return writer.Close();
}

// n values from first to last, evenly spaced.
std::vector<double> Ramp(int n, double first, double last)
{
    // The first value is at index 0 and the last at n - 1. Ramp(100, 40, 20) has 40 - 20 * 49 / 99
    // = 30.101 at index 49. A single value is taken from first, because n - 1 would be a division
    // by zero.
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = n == 1 ? first : first + (last - first) * i / (n - 1);
    return v;
}

QByteArray ReadAll(const QString& path)
{
    // A file that cannot be opened gives an empty array, so a comparison with expected contents
    // fails instead of the helper stopping the test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void QualityAnswerBox(QWidget* box, QMessageBox::StandardButton button)
{
    // The function returns void because the ASSERT macros need that. The requested button must be
    // one the box really has, since the pointer from button() is used directly.
    auto* message = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(message, nullptr);
    message->button(button)->click();
}
}  // namespace

// Fixture for a quality window opened over a small graded video. A test calls LoadGraded, which
// brings up the analysis window, then Open, which brings up the quality window. Both are held in
// QPointer, which turns null when Qt destroys the window, so waiting for null is how the tests
// detect the end of a window.
class DialogQualityTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // The quality window goes first: while it is open the analysis window is disabled, and
        // click() on a button of a disabled window does nothing. The wait is needed because
        // destruction may come only when the event loop runs.
        if (dialog)
            dialog->close();
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
        // Null when a test ended before LoadGraded got as far as opening the analysis window.
        if (analyze) {
            analyze->Form()->pushButton_close->click();
            EXPECT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }, 2000));
        }
        MainWindowTest::TearDown();
    }

    OpenedStream* Stream() const { return window->GetOpenedStream(); }
    QString SerPath() const { return folder.file(QStringLiteral("jupiter.ser")); }

    // A video of `frames` frames whose first q.size() frames are graded with
    // q and q2 (estimator code 2), as a finished analysis leaves them.
    void LoadGraded(const std::vector<double>& q, const std::vector<double>& q2, int frames = 0)
    {
        // The default of 0 frames means a video exactly as long as the graded list. With a larger
        // count the remaining frames stay ungraded: 100 grades and 400 frames leave 300 without
        // one. q2 needs at least as many values as q.
        const int graded = int(q.size());
        frames = std::max(frames, graded);
        ASSERT_TRUE(WriteNumberedSer(SerPath(), frames));
        OpenedStream* stream = Stream();
        ASSERT_EQ(stream->OpenVideoSER(SerPath(), 0), unsigned(frames));
        // The list must have its entries before the grading loop below writes into them by index,
        // and the video is marked as loaded before the analysis window is requested.
        stream->FramesList_Init(stream->framesList, frames);
        stream->SetLoadMode(SER_IS_LOADED);
        window->GetDisplayOneFrameOfOpenedStream(0);
        window->Form()->actionRegister->trigger();
        analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
        ASSERT_NE(analyze, nullptr);
        // Grades are written after the analysis window exists, directly into the stream's list, so
        // no real analysis runs and each test knows the exact values.
        for (int i = 0; i < graded; ++i) {
            StructImageInVideo& r = stream->framesList[std::size_t(i)];
            r.valid = true;
            r.quality = q[std::size_t(i)];
            r.quality2 = q2[std::size_t(i)];
        }
        // The stream is marked as registered, with an estimator and a reference defined, to stand
        // for a finished analysis. The reference is a flat image of the frame size.
        stream->registered = true;
        stream->qualityAlgo = 2;
        stream->reference.image = cv::Mat(64, 64, CV_8UC1, cv::Scalar(1));
        stream->reference.defined = true;
    }

    // Opens the window through the analysis window, as the program does, and returns null when no
    // quality window was created. A previous one must be gone before the call, or findChild could
    // return the old window.
    DialogQuality* Open(bool sequential = false)
    {
        // The order is chosen before opening, and the log is emptied so that a following
        // LogLines() does not include the lines of the loading steps.
        analyze->Form()->checkBox_sequentialSort->setChecked(sequential);
        window->TextDisplayClear();
        analyze->LimitBestImages_WITHGUI();
        dialog = window->findChild<DialogQuality*>();
        return dialog;
    }

    Ui::DialogQuality* Ui() const { return dialog->Form(); }
    // The cut is a zero-based position in the list, while the edit field and the labels count from
    // one: cut 49 means 50 images.
    int Cut() const { return Ui()->horizontalSlider->value(); }
    // Takes the one-based number a user would type. Selecting the old text first makes the keys
    // replace it. An empty text sends no character, so Return then submits the number already
    // shown.
    void TypeCut(const QString& text)
    {
        QLineEdit* edit = Ui()->lineEdit_CurrentFrame;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString DataPath() const { return folder.file(QStringLiteral("jupiter_qual.txt")); }

    TestFolder folder;
    QPointer<Analyze> analyze;
    QPointer<DialogQuality> dialog;
};

// --- opening ------------------------------------------------------------------

TEST_F(DialogQualityTest, HundredOfFourHundredFramesOpenAtTheHalf)
{
    // Both ramps fall with the index, so quality order equals stream order and list position 49 is
    // stream frame 49. The 300 ungraded frames make the share of the list differ from the share of
    // the video: 50 of 100 is 50 %, 50 of 400 is 12.5 %.
    LoadGraded(Ramp(100, 40, 20), Ramp(100, 5, 1), 400);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(dialog->NumberOfFramesInList(), 100u);
    EXPECT_EQ(Cut(), 49);
    // At 180 the threshold lies below the smallest blue value, so the cut alone decides how many
    // images are counted.
    EXPECT_EQ(Ui()->verticalSlider->value(), 180);
    EXPECT_EQ(Ui()->label_displayBest->text(), QStringLiteral("50  images     50 % Available"));
    EXPECT_EQ(Ui()->label_displayBestInfo->text(), QStringLiteral("( 12.5 % of Video )"));
    EXPECT_EQ(Ui()->lineEdit_CurrentFrame->text(), QStringLiteral("50"));
    EXPECT_EQ(Ui()->label_info->text(), QStringLiteral("is  50th  video frame"));
    EXPECT_EQ(Ui()->label_currentQuality->text(), QStringLiteral("30.1"));
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Quality estimator  S is RED :  C is blue    S is best for small objects, Stars, Deep-Sky"));
    EXPECT_FALSE(Ui()->label_Sequential->isVisible());
    // Identical-shaped curves: n / (n - 1) times a correlation of 1.
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral(" Correlation = 1.0101"), QStringLiteral(" Correlation = 1.0101")}));
    EXPECT_FALSE(analyze->isEnabled());
    EXPECT_TRUE(window->GetPlayer()->IsLocked());
    // The viewer shows the frame at the cut.
    EXPECT_EQ(Stream()->currentImage.at<uchar>(0, 0), 49);

    // Keys do nothing: Escape does not close, Return triggers no button.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A dialog normally closes on Escape and may press a default button on Return, so both the
    // window and the cut are checked afterwards.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(Cut(), 49);

    // Closing without "OK" must still give back what opening took: the analysis window is enabled
    // again and the player unlocked.
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(analyze->isEnabled());
    EXPECT_FALSE(window->GetPlayer()->IsLocked());
}

// A memorised cut of -1 stands for none. Then up to 4 frames the cases expect the last frame, and
// from 5 on they expect n / 2 - 1 in integer division: 5 gives 1, 10 gives 4. A memorised 500 in a
// list of 20 is brought down to 19.
struct DefaultCutCase {
    int frames;
    int memorisedCut;
    int expected;
};

class DialogQualityDefaultCutTest : public DialogQualityTest, public ::testing::WithParamInterface<DefaultCutCase>
{
};

TEST_P(DialogQualityDefaultCutTest, StartsAtTheMemorisedOrDefaultCut)
{
    const DefaultCutCase c = GetParam();
    LoadGraded(Ramp(c.frames, 9, 3), Ramp(c.frames, 1, 2));
    // Memorised before opening, since the window takes its starting cut from there. The second
    // value, the threshold, stays at -1, so only the cut is under test.
    analyze->SlidersOfQuality_MemoriseValues(c.memorisedCut, -1);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Cut(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogQualityDefaultCutTest,
                         ::testing::Values(DefaultCutCase{2, -1, 1}, DefaultCutCase{4, -1, 3}, DefaultCutCase{5, -1, 1},
                                           DefaultCutCase{10, -1, 4}, DefaultCutCase{100, 29, 29},
                                           DefaultCutCase{20, 500, 19}));

// --- moving the cut -----------------------------------------------------------

struct GotoCase {
    // The percent buttons aim at the last frame of the share, so 25 % of 100 is position 24. Small
    // lists stop at 0: 25 % of 2 frames is less than one frame. A typed number above the list ends
    // at the last frame, while 0, nothing or letters leave the default cut, 149 for 300 frames.
    int frames;
    const char* control;  // button name, or "=" and a typed value
    int expected;
};

class DialogQualityGotoTest : public DialogQualityTest, public ::testing::WithParamInterface<GotoCase>
{
};

TEST_P(DialogQualityGotoTest, MovesTheCut)
{
    const GotoCase c = GetParam();
    LoadGraded(Ramp(c.frames, 9, 3), Ramp(c.frames, 1, 2));
    ASSERT_NE(Open(), nullptr);
    const QString control = QString::fromLatin1(c.control);
    // The control string does double duty: a leading "=" is stripped and the rest typed, possibly
    // nothing, and other strings are looked up as the object name of a button.
    if (control.startsWith(QLatin1Char('='))) {
        TypeCut(control.mid(1));
    } else {
        auto* button = dialog->findChild<QAbstractButton*>(control);
        ASSERT_NE(button, nullptr);
        // With 2 frames the default cut is already the last position, so the right button must
        // leave it at 1.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(Cut(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogQualityGotoTest,
    ::testing::Values(GotoCase{100, "pushButton_gotoFirst", 0}, GotoCase{100, "pushButton_goto5", 4},
                      GotoCase{100, "pushButton_goto10", 9}, GotoCase{100, "pushButton_goto25", 24},
                      GotoCase{100, "pushButton_goto50", 49}, GotoCase{100, "pushButton_goto75", 74},
                      GotoCase{100, "pushButton_gotoLast", 99}, GotoCase{100, "pushButton_left", 48},
                      GotoCase{100, "pushButton_right", 50}, GotoCase{2, "pushButton_right", 1},
                      GotoCase{2, "pushButton_goto50", 0}, GotoCase{2, "pushButton_goto25", 0},
                      GotoCase{10, "pushButton_goto5", 0}, GotoCase{300, "=5000", 299}, GotoCase{300, "=17", 16},
                      GotoCase{300, "=0", 149}, GotoCase{300, "=", 149}, GotoCase{300, "=ab", 149}));

TEST_F(DialogQualityTest, CutShowsItsFrameAndValues)
{
    // Stream order 0..9 with qualities that sort it as 3, 1, 4, ...
    const std::vector<double> q = {5, 8, 1, 9, 7, 2, 6, 4, 3, 0};
    // The second position holds stream frame 1, with quality 8 and second value 1 + 1 / 9 = 1.11.
    // List position and stream index differ for most frames here, which shows up any mix of the
    // two.
    LoadGraded(q, Ramp(10, 1, 2));
    ASSERT_NE(Open(), nullptr);
    TypeCut(QStringLiteral("2"));
    // The number is the stream index plus one. The ending is "th" for 2 as well, and the
    // comparison relies on that exact text.
    EXPECT_EQ(Ui()->label_info->text(), QStringLiteral("is  2th  video frame"));
    EXPECT_EQ(Stream()->currentImage.at<uchar>(0, 0), 1);
    EXPECT_EQ(Ui()->label_currentQuality->text(), QStringLiteral("8"));
    EXPECT_EQ(Ui()->label_currentQualityTwo->text(), QStringLiteral("1.11"));
    EXPECT_EQ(Ui()->label_displayBest->text(), QStringLiteral("2  images     20 % Available"));
    // Ten frames span the 500 units of the graph in nine steps, so position 1 lies at 500 / 9,
    // about 55.6.
    EXPECT_EQ(dialog->CutLine()->pos(), QPointF(1 * 500.0 / 9, 0));
}

// --- the threshold slider -------------------------------------------------------

TEST_F(DialogQualityTest, ThresholdRemovesFramesBelowTheBlueLevel)
{
    // Blue values 10, 20, ..., 100 in quality order.
    LoadGraded(Ramp(10, 50, 5), Ramp(10, 10, 100));
    // Blue rises while quality falls. With the cut moved to the last frame the whole list is
    // chosen, so every later change of the count comes from the threshold.
    ASSERT_NE(Open(), nullptr);
    QTest::mouseClick(Ui()->pushButton_gotoLast, Qt::LeftButton);
    EXPECT_EQ(Ui()->label_displayBest->text(), QStringLiteral("10  images     100 % Available"));

    struct Row {
        int slider;
        double threshold;
        const char* best;
        const char* info;
    };
    // T = 100 - v * 90 / 152.
    const Row rows[] = {
        {180, 100 - 180 * 90.0 / 152, "10  images     100 % Available", "( 100 % of Video )"},
        {76, 55, "5  images     50 % Available", "( 50 % of Video )"},
        {17, 100 - 17 * 90.0 / 152, "2  images     20 % Available", "( 20 % of Video )"},
        {0, 100, "ONLY ONE IMAGE !", "-------------------"},
    };
    for (const Row& row : rows) {
        // The line marks the threshold at the slider's own value, one scene unit for each slider
        // step. At 0 the threshold equals the top value 100 and that frame still counts, so a
        // frame equal to the threshold is kept.
        Ui()->verticalSlider->setValue(row.slider);
        EXPECT_NEAR(dialog->ThresholdOfVerticalSlider(), row.threshold, 1e-9) << row.slider;
        EXPECT_EQ(dialog->ThresholdLine()->pos(), QPointF(0, row.slider));
        EXPECT_EQ(Ui()->label_displayBest->text(), QString::fromLatin1(row.best)) << row.slider;
        EXPECT_EQ(Ui()->label_displayBestInfo->text(), QString::fromLatin1(row.info)) << row.slider;
    }
    // No frame at all: the cut on a frame below the threshold.
    QTest::mouseClick(Ui()->pushButton_gotoFirst, Qt::LeftButton);
    // The first frame has blue 10, below the threshold of 55, so the single frame inside the cut
    // is removed and the count is zero, which has a caption of its own.
    Ui()->verticalSlider->setValue(76);
    EXPECT_EQ(Ui()->label_displayBest->text(), QStringLiteral("-------------------"));
}

// --- "OK" ---------------------------------------------------------------------

TEST_F(DialogQualityTest, OkFlagsTheChosenFramesAndHandsTheirNumberBack)
{
    // The odd frames run from 99.9 down to 94.1 and the even ones from 50 down to 44.2, so the
    // best 30 of 60 are exactly the odd indices. The second value is a tenth of the first, which
    // keeps the same order.
    const int n = 60;
    // Odd stream indices are the better frames.
    std::vector<double> q(static_cast<std::size_t>(n)), q2(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        q[std::size_t(i)] = (i % 2 ? 100 : 50) - i * 0.1;
        q2[std::size_t(i)] = q[std::size_t(i)] / 10;
    }
    LoadGraded(q, q2);
    ASSERT_NE(Open(), nullptr);
    TypeCut(QStringLiteral("30"));
    QTest::mouseClick(Ui()->pushButton_set, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));

    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("---> OK :  For next process :   30 images")});
    // Flags are checked for the whole list, so a frame outside the choice that kept its flag would
    // fail as well as a chosen one without it.
    for (const StructImageInVideo& r : Stream()->framesList)
        EXPECT_EQ(r.best, r.index % 2 == 1) << r.index;
    EXPECT_EQ(Stream()->CountBestFrames(), 30u);
    // The cut is memorised zero-based, 29, while the counts handed to the analysis window are
    // numbers of images, 30.
    EXPECT_EQ(analyze->memorisedCut, 29);
    EXPECT_EQ(analyze->memorisedThreshold, 180);
    EXPECT_EQ(analyze->bestImagesCount, 30);
    EXPECT_EQ(analyze->Form()->spinBox_limitBest->value(), 30);
    EXPECT_TRUE(analyze->Form()->groupBox_stackingMode->isEnabled());
    EXPECT_TRUE(analyze->Form()->groupBox_stacking->isEnabled());
    EXPECT_TRUE(analyze->isEnabled());

    // The memorised cut and threshold open the window again where it was left.
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Cut(), 29);
}

TEST_F(DialogQualityTest, OkWithOneFrameLeftWarnsAndDisablesTheStack)
{
    LoadGraded(Ramp(10, 50, 5), Ramp(10, 10, 100));
    ASSERT_NE(Open(), nullptr);
    // The groups are switched on first, so that finding them disabled at the end is an effect of
    // "OK" and not their starting state.
    analyze->SetGroupBoxState(3, true);
    analyze->SetGroupBoxState(4, true);
    QTest::mouseClick(Ui()->pushButton_gotoLast, Qt::LeftButton);
    // Threshold 100 with the cut at the end leaves stream frame 9 alone, whose blue value is
    // exactly 100.
    Ui()->verticalSlider->setValue(0);
    QString title, text;
    // The handler is set before the click, because a modal box can run its own event loop and hold
    // the click until it is answered. Title and text are copied out, as the box may be gone when
    // they are compared.
    GuiTest_OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        text = qobject_cast<QMessageBox*>(box)->text();
        QualityAnswerBox(box, QMessageBox::Ok);
    });
    QTest::mouseClick(Ui()->pushButton_set, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    EXPECT_EQ(title, QStringLiteral("  Only one image !  "));
    EXPECT_EQ(text, QStringLiteral(" Selection by default ! "));
    // The frame with the highest blue value (the last in quality order) keeps its flag.
    EXPECT_EQ(Stream()->CountBestFrames(), 1u);
    EXPECT_TRUE(Stream()->framesList[9].best);
    // Nothing is memorised from this choice: -1 in both places means the next opening starts from
    // the defaults again.
    EXPECT_EQ(analyze->memorisedCut, -1);
    EXPECT_EQ(analyze->memorisedThreshold, -1);
    EXPECT_FALSE(analyze->Form()->groupBox_stackingMode->isEnabled());
    EXPECT_FALSE(analyze->Form()->groupBox_stacking->isEnabled());
}

TEST_F(DialogQualityTest, WithoutListsOnlyTheErrorIsShown)
{
    // One graded frame: no list of two.
    LoadGraded({7.0}, {3.0}, 5);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :  CreateListsOfFrames_ValidNotRejected")});
    EXPECT_EQ(dialog->NumberOfFramesInList(), 0u);
    EXPECT_EQ(dialog->CutLine(), nullptr);
    GuiTest_OnNextModal([](QWidget* box) { QualityAnswerBox(box, QMessageBox::Ok); });
    QTest::mouseClick(Ui()->pushButton_set, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    EXPECT_EQ(Stream()->CountBestFrames(), 0u);
}

// --- "Data" and the swap ----------------------------------------------------------

TEST_F(DialogQualityTest, DataWritesTheListAndTheSwapExchangesItsColumns)
{
    // Stream order; quality order is 2, 0, 3, 1.
    LoadGraded({12.5, 0.00001, 1234567.0, 3.0}, {0.25, 7.0, 2.0, 100000.0});
    {
        // The old file is longer than the four new lines, so any "x" left behind after the
        // overwrite would show in the comparison. The block closes the file before the window
        // works with it.
        QFile old(DataPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500, 'x'));
    }
    ASSERT_NE(Open(), nullptr);
    // Declining the question leaves the old file.
    GuiTest_OnNextModal([](QWidget* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Output Data File"));
        QualityAnswerBox(box, QMessageBox::No);
    });
    QTest::mouseClick(Ui()->pushButton_saveData, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Operation aborted !")});
    EXPECT_EQ(ReadAll(DataPath()).size(), 500);

    // Accepting replaces the old contents. Each line holds the list position, the stream index and
    // the two values, red first, and ends in CR LF.
    GuiTest_OnNextModal([](QWidget* box) { QualityAnswerBox(box, QMessageBox::Yes); });
    QTest::mouseClick(Ui()->pushButton_saveData, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Data File is :   %1").arg(DataPath())});
    EXPECT_EQ(ReadAll(DataPath()), QByteArray("index_streamPos_quality_quality2  0   2   1.23457e+06   2\r\n"
                                              "index_streamPos_quality_quality2  1   0   12.5   0.25\r\n"
                                              "index_streamPos_quality_quality2  2   3   3   100000\r\n"
                                              "index_streamPos_quality_quality2  3   1   1e-05   7\r\n"));

    // Both controls are moved off their defaults before the swap, to tell what it keeps from what
    // it resets: the cut stays at position 1, the threshold returns to 180.
    TypeCut(QStringLiteral("2"));
    Ui()->verticalSlider->setValue(20);
    QTest::mouseClick(Ui()->pushButton_swapAlgo, Qt::LeftButton);
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Quality estimator  C is RED :  S is blue    C is best for Disks or Surfaces with details"));
    // The estimator code goes from 2 to 3 with the swap, and the title names the colours the other
    // way round.
    EXPECT_EQ(Stream()->qualityAlgo, 3);
    EXPECT_EQ(Cut(), 1);
    EXPECT_EQ(Ui()->verticalSlider->value(), 180);
    // The former blue values are the red, sorted list: 100000, 7, 2, 0.25.
    EXPECT_EQ(Ui()->label_currentQuality->text(), QStringLiteral("7"));
    // Position 1 is now stream frame 1, whose other value is 0.00001. The label rounds it to 0,
    // while the data file keeps 1e-05.
    EXPECT_EQ(Ui()->label_currentQualityTwo->text(), QStringLiteral("0"));
    GuiTest_OnNextModal([](QWidget* box) { QualityAnswerBox(box, QMessageBox::Yes); });
    QTest::mouseClick(Ui()->pushButton_saveData, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(ReadAll(DataPath()), QByteArray("index_streamPos_quality_quality2  0   3   100000   3\r\n"
                                              "index_streamPos_quality_quality2  1   1   7   1e-05\r\n"
                                              "index_streamPos_quality_quality2  2   2   2   1.23457e+06\r\n"
                                              "index_streamPos_quality_quality2  3   0   0.25   12.5\r\n"));
}

TEST_F(DialogQualityTest, DataInSequentialOrderFollowsTheStream)
{
    // The qualities 1, 3, 2 would sort as frames 1, 2, 0, so rows in the order 0, 1, 2 prove that
    // no sorting took place.
    LoadGraded({1.0, 3.0, 2.0}, {6.0, 5.0, 4.0});
    ASSERT_NE(Open(true), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("------    IMAGES IN SEQUENTIAL ORDER    ------"));
    EXPECT_TRUE(Ui()->label_Sequential->isVisible());
    // The threshold slider and its line are both hidden in this mode.
    EXPECT_FALSE(Ui()->verticalSlider->isVisible());
    EXPECT_FALSE(dialog->ThresholdLine()->isVisible());
    // No modal handler is needed here: the folder has no data file yet, so there is nothing to ask
    // about overwriting.
    QTest::mouseClick(Ui()->pushButton_saveData, Qt::LeftButton);
    EXPECT_EQ(ReadAll(DataPath()), QByteArray("index_streamPos_quality_quality2  0   0   1   6\r\n"
                                              "index_streamPos_quality_quality2  1   1   3   5\r\n"
                                              "index_streamPos_quality_quality2  2   2   2   4\r\n"));
}

TEST_F(DialogQualityTest, DataOnAnUnwritableFolderFails)
{
    LoadGraded({1.0, 3.0}, {6.0, 5.0});
    ASSERT_NE(Open(), nullptr);
    // The folder is locked after the video was written and the window opened, so the data file is
    // the first thing that fails. Where the lock is not possible the test is skipped, as the write
    // would succeed.
    ImmutablePath locked(folder.path());
    if (!locked.Ok())
        GTEST_SKIP() << "the file system cannot lock the folder";
    // A QPointer, so that the later comparison sees null and not a stale address if the owner were
    // destroyed in between.
    QPointer<QWidget> owner;
    QString title;
    ModalWatcher watcher([&](QWidget* box) {
        owner = box->parentWidget();
        title = box->windowTitle();
        box->close();
    });
    QTest::mouseClick(Ui()->pushButton_saveData, Qt::LeftButton);
    // The window's line, then which file and why, in the log and a box of its own.
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("ERROR :  Opening Data file !"));
    // Only the beginning is compared, because the reason after the colon depends on the system.
    // Giving both paths to one arg() call keeps a percent sign in the first from being taken as a
    // place marker.
    EXPECT_TRUE(lines[1].startsWith(
        QStringLiteral("ERROR :   file not saved :  %1   ( cannot create a file in %2: ").arg(DataPath(), folder.path())))
        << lines[1].toStdString();
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(title, QStringLiteral(" File not saved "));
    // The box must belong to the quality window the user clicked in, not to the main window behind
    // it.
    EXPECT_EQ(owner, window->findChild<DialogQuality*>());
    EXPECT_FALSE(QFile::exists(DataPath()));
}

// --- the graph ----------------------------------------------------------------

TEST_F(DialogQualityTest, GraphHoldsGridCurvesAndMarkers)
{
    // 101 frames give 100 steps of exactly 5 units over the width of 500. The default cut is 101 /
    // 2 - 1 = 49, so its line stands at 245.
    LoadGraded(Ramp(101, 40, 20), Ramp(101, 0, 1));
    ASSERT_NE(Open(), nullptr);
    QGraphicsScene* scene = Ui()->graphicsView->scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->sceneRect(), QRectF(0, 0, 502, 202));
    // Run once after opening and once after the swap. The fixed count of 16 items also shows that
    // the swap leaves no old curves or markers behind. Ascending order is the drawing order, so
    // the last item lies on top.
    const auto check = [&] {
        // 13 grid lines, the curves pixmap, then the two markers, cut line on top.
        const QList<QGraphicsItem*> items = scene->items(Qt::AscendingOrder);
        ASSERT_EQ(items.size(), 16);
        int grid = 0;
        for (int i = 0; i < 13; ++i)
            if (auto* line = qgraphicsitem_cast<QGraphicsLineItem*>(items[i]))
                grid += line->pen().style() == Qt::DashDotLine && line->pen().color() == QColor(150, 150, 150, 127);
        EXPECT_EQ(grid, 13);
        auto* pixmapItem = qgraphicsitem_cast<QGraphicsPixmapItem*>(items[13]);
        ASSERT_NE(pixmapItem, nullptr);
        EXPECT_EQ(pixmapItem->pos(), QPointF(0, 0));
        EXPECT_EQ(items[14], dialog->ThresholdLine());
        EXPECT_EQ(items[15], dialog->CutLine());
        // The markers keep the same line in their own coordinates and are moved through pos(),
        // which is why shape and position are checked apart.
        EXPECT_EQ(dialog->CutLine()->line(), QLineF(0, 0, 0, 199));
        EXPECT_EQ(dialog->ThresholdLine()->line(), QLineF(0, 0, 499, 0));
        EXPECT_EQ(dialog->CutLine()->pen().style(), Qt::DashLine);
        EXPECT_EQ(dialog->CutLine()->pen().color(), QColor(Qt::white));
    };
    check();
    EXPECT_DOUBLE_EQ(dialog->StepX(), 5.0);
    EXPECT_EQ(dialog->CutLine()->pos(), QPointF(49 * 5.0, 0));
    EXPECT_EQ(dialog->ThresholdLine()->pos(), QPointF(0, 180));

    // Pens of 2 (red) and 1 (blue) widen the 500 x 152 area by one pixel on each side.
    const QImage image =
        qgraphicsitem_cast<QGraphicsPixmapItem*>(scene->items(Qt::AscendingOrder)[13])->pixmap().toImage();
    EXPECT_NEAR(image.width(), 502, 1);
    EXPECT_NEAR(image.height(), 154, 1);
    // Takes graph coordinates and adds 1 for the margin of the image. Three rows are searched, as
    // smoothing and pen width can put the strongest colour one row off. The callers pass a
    // difference of two channels, so that grey or white counts as 0.
    const auto strongest = [&](int x, int y, auto channel) {
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            best = std::max(best, channel(image.pixel(x + 1, y + 1 + dy)));
        return best;
    };
    // Red at the middle: q = 30 between 20 / 1.5 and 40 lies at y = 57; blue at the middle lies at y = 76.
    EXPECT_GT(strongest(250, 57, [](QRgb p) { return qRed(p) - qBlue(p); }), 150);
    EXPECT_GT(strongest(250, 76, [](QRgb p) { return qBlue(p) - qRed(p); }), 100);
    // The red curve ends at y = 114, above the bottom of the area; nothing is drawn below the blue end.
    EXPECT_GT(strongest(498, 114, [](QRgb p) { return qRed(p) - qBlue(p); }), 100);
    EXPECT_EQ(qAlpha(image.pixel(250, 140)), 0);

    // The swap rebuilds the same scene, grid included.
    QTest::mouseClick(Ui()->pushButton_swapAlgo, Qt::LeftButton);
    // The swap exchanges the curves' values, so only the structure is checked again, not the
    // pixels.
    check();
}

// Points run from x = 0 to 500 in equal steps, with upper at y = 0 and lower at y = 152. For 30
// between 13.33 and 40 that is 10 / 26.67 * 152 = 57. When lower equals upper there is no scale,
// and each point goes to the centre, (250, 76).
struct CurveCase {
    std::vector<double> values;
    double lower;
    double upper;
    std::vector<QPointF> points;
};

class QualityCurveTest : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(QualityCurveTest, PlacesThePoints)
{
    const CurveCase c = GetParam();
    const QPolygonF points =
        QualityCurve_Points(QList<double>(c.values.begin(), c.values.end()), c.lower, c.upper, 500.0, 152.0);
    // The sizes must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(points.size(), int(c.points.size()));
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x(), c.points[std::size_t(i)].x(), 1e-9) << i;
        EXPECT_NEAR(points[i].y(), c.points[std::size_t(i)].y(), 1e-9) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QualityCurveTest,
    ::testing::Values(CurveCase{{3, 1}, 1, 3, {{0, 0}, {500, 152}}},                         // N = 2
                      CurveCase{{40, 30, 20}, 20 / 1.5, 40, {{0, 0}, {250, 57}, {500, 114}}},  // main, 20 to 40
                      CurveCase{{4, 4, 4}, 4, 4, {{250, 76}, {250, 76}, {250, 76}}},            // all equal
                      CurveCase{{0, 0}, 0, 0, {{250, 76}, {250, 76}}},                          // all zero
                      CurveCase{{9}, 9, 9, {{250, 76}}}));                                      // one value

// The expected values fit a covariance divided by n - 1 over deviations divided by n, hence the
// factor n / (n - 1). For 1, 2, 3 against 3, 2, 1 the covariance is -1 and both variances are 2 /
// 3, which gives -1.5. Empty lists and lists of unequal length give 0.
struct CorrelationCase {
    std::vector<double> a;
    std::vector<double> b;
    double expected;
};

class CorrelationOfCurvesTest : public ::testing::TestWithParam<CorrelationCase>
{
};

TEST_P(CorrelationOfCurvesTest, IsTheScaledPearsonCoefficient)
{
    const CorrelationCase c = GetParam();
    // The tolerance is far below the 0.000001 expected for the nearly flat list, so that case is
    // told apart both from 0 and from the scaled coefficient of 1.5.
    EXPECT_NEAR(CorrelationOfCurves(QList<double>(c.a.begin(), c.a.end()), QList<double>(c.b.begin(), c.b.end())),
                c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, CorrelationOfCurvesTest,
                         ::testing::Values(CorrelationCase{Ramp(100, 1, 50), Ramp(100, 1, 50), 100.0 / 99},
                                           CorrelationCase{{1, 2, 3}, {3, 2, 1}, -1.5},
                                           // a constant list: the covariance, 0
                                           CorrelationCase{{2, 2, 2}, {1, 5, 9}, 0.0},
                                           // a nearly flat list: the covariance
                                           CorrelationCase{{0, 0.000001, 0.000002}, {0, 1, 2}, 0.000001},
                                           CorrelationCase{{}, {}, 0.0}, CorrelationCase{{1, 2}, {1, 2, 3}, 0.0}));

// --- what is drawn on screen ----------------------------------------------------------

TEST_F(DialogQualityTest, X11_QualityWindowCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The look is applied before the quality window is created, so its captions are measured as
    // the program shows them.
    ApplyApplicationLook(*qApp);
    LoadGraded(Ramp(100, 40, 20), Ramp(100, 5, 1), 400);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // The two positions bring up different captions: at 180 the count of 50 images, at 0 the
    // one-image text, since only the first frame reaches the top blue value of 5.
    for (int slider : {180, 0}) {
        Ui()->verticalSlider->setValue(slider);
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(dialog, 3, &walked);
        // Guards against an empty result that means nothing: without captions visited, the list of
        // overflows would be empty too.
        EXPECT_GT(walked, 20);
        EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    }
}
