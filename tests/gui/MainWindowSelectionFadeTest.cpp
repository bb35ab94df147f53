// The frame-selection dialog behind "Limit", the fade panel behind the fade
// button, a refused RAW file and the noise estimates of the current image.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>

#include "GuiTestSupport.h"
#include "MainWindowFiles.h"
#include "app/ImageNoise.h"
#include "calculate/Calculate_Calibration.h"
#include "app/MainWindow.h"
#include "dialogs/DialogStatusImages.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "ui_DialogStatusImages.h"
#include "ui_MainWindow.h"
#include "view/Player.h"

namespace {
// A SER of 10 frames, every frame selected and graded.
class FrameSelectionTest : public MainWindowFilesTest
{
protected:
    // Writes and loads ten frames of 8 x 6 pixels, then gives each record both grades. The
    // analysis that would normally grade them is not run, so the grades are set by hand.
    void SetUp() override
    {
        MainWindowFilesTest::SetUp();
        const QString video = folder.file(QStringLiteral("jupiter.ser"));
        ASSERT_TRUE(WriteSerFile(video, VideoFrames(10, 8, 6, CV_8UC1), 0));
        ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
        // The value 0.5 serves as a marker: a frame that still has it was never rejected, while a
        // rejected one reads -1.0.
        for (StructImageInVideo& record : Stream()->framesList)
            record.quality = record.quality2 = 0.5;
    }
    OpenedStream* Stream() const { return window->GetOpenedStream(); }
    // Returns positions counted from 0, while the dialog, the log and CheckFramesInRange count
    // from 1. The range 3 to 7 therefore comes back as {2, 3, 4, 5, 6}.
    std::vector<int> Checked() const
    {
        std::vector<int> positions;
        for (size_t p = 0; p < Stream()->framesList.size(); ++p)
            if (Stream()->framesList[p].checked)
                positions.push_back(int(p));
        return positions;
    }
    // Clicks "Limit" and runs `act` on the dialog, then its OK.
    void WithDialog(const std::function<void(DialogStatusImages*)>& act)
    {
        const bool done = RunWith({[&](QWidget* modal) {
                                      auto* dialog = qobject_cast<DialogStatusImages*>(modal);
                                      ASSERT_NE(dialog, nullptr);
                                      act(dialog);
                                      // The helper has to press OK itself, because the dialog
                                      // ignores Escape and would otherwise stay open. OK also
                                      // writes its own report to the log, so anything about the
                                      // log during the dialog must be read inside act.
                                      QTest::mouseClick(dialog->Form()->pushButton_ok, Qt::LeftButton);
                                  }},
                                  [this]() { QTest::mouseClick(window->Form()->pushButton_RANGEframes, Qt::LeftButton); });
        ASSERT_TRUE(done);
    }
};

// Both ends are frame numbers from 1 and belong to the range. Setting the values changes no frame;
// that takes one of the buttons.
void SetRange(Ui::DialogStatusImages* form, int first, int last)
{
    form->spinBox_min->setValue(first);
    form->spinBox_max->setValue(last);
}

// One dialog action and what it must leave behind. The action runs on the open dialog, before OK.
// The positions in checked and graded count from 0, and graded lists the frames that still have
// both grades from the set-up.
struct SelectionCase
{
    const char* name;
    std::function<void(Ui::DialogStatusImages*)> act;
    std::vector<int> checked;
    QString line;  // the log line the action wrote last
    std::vector<int> graded;
};

class FrameSelectionCaseTest : public FrameSelectionTest, public ::testing::WithParamInterface<SelectionCase>
{
};
}  // namespace

TEST_F(FrameSelectionTest, DialogOpensWithItsLinesAndIgnoresEscape)
{
    WithDialog([this](DialogStatusImages* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select-reject images : Viewer-Player disabled !"));
        EXPECT_EQ(dialog->Form()->label_nbmax->text(), QStringLiteral("Images :  10"));
        EXPECT_EQ(dialog->Form()->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   10"));
        EXPECT_EQ(dialog->Form()->label_firstChecked->text(), QStringLiteral("First selected at :  1"));
        EXPECT_EQ(dialog->Form()->spinBox_max->maximum(), 10);
        EXPECT_EQ(LogLines(), QStringList({QStringLiteral("TIP : to select only one range of images  ---> button  Select only"),
                                           QStringLiteral("WARNING : after changes, redo Analyze if already done !")}));
        // A plain QDialog closes on Escape; this one has to stay open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
        // NONE rejects the frame on display too; ALL brings it back.
        QTest::mouseClick(dialog->Form()->pushButton_none, Qt::LeftButton);
        EXPECT_FALSE(window->Form()->checkBox_selection->isChecked());
        EXPECT_EQ(Stream()->framesList[4].quality, -1.0);
        // The list has a single entry, so NONE replaces the log, opening tips included. ALL does
        // the same below, whereas the range buttons append their lines.
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("All images are rejected !")});
        QTest::mouseClick(dialog->Form()->pushButton_all, Qt::LeftButton);
        EXPECT_TRUE(window->Form()->checkBox_selection->isChecked());
        // After an action the label also carries the total, which it lacks when the dialog opens.
        EXPECT_EQ(dialog->Form()->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   10  /  10 "));
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("All images are selected !")});
    });
    // OK replaces the log as well. With 10 of 10 selected there is no warning line.
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("--->  Images selected :   10 /  10   =    100 %"),
                                       QStringLiteral("--->  First selected is   :   1")}));
}

TEST_F(FrameSelectionTest, OkWarnsBelowThreeQuartersAndCountFollows)
{
    WithDialog([](DialogStatusImages* dialog) {
        // Frames 3 to 7 are 5 of 10, so 50 %, below the limit of 75 % and therefore warned about.
        SetRange(dialog->Form(), 3, 7);
        QTest::mouseClick(dialog->Form()->pushButton_check_only, Qt::LeftButton);
        EXPECT_EQ(dialog->Form()->label_firstChecked->text(), QStringLiteral("First selected image :  3"));
    });
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("--->  Images selected :   5 /  10   =    50 %"),
                                       QStringLiteral("--->  First selected is   :   3"),
                                       QStringLiteral("--->  Warning                :    50 %  are selected !")}));
    window->on_pushButton_checkedInfo_clicked();
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> INFO :    Selected images    5 / 10 "));
    // The main window's own button selects all frames again without the dialog, which gives the
    // next part a full selection to reject.
    QTest::mouseClick(window->Form()->pushButton_ALLframes, Qt::LeftButton);
    EXPECT_EQ(Stream()->CountFramesChecked(), 10u);

    WithDialog([](DialogStatusImages* dialog) { QTest::mouseClick(dialog->Form()->pushButton_none, Qt::LeftButton); });
    // With nothing selected OK writes the count alone: there is no first frame to name, and the
    // warning is left out although 0 % is below the limit.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("--->  Images selected :   0 /  10   =    0 %")});
}

TEST_P(FrameSelectionCaseTest, ChangesTheRecordsAndSaysSo)
{
    const SelectionCase& c = GetParam();
    QString line;
    // The line is read while the dialog is still open, since OK would overwrite it with its
    // report. An empty log would give an empty string here and fail the comparison, not the
    // lookup.
    WithDialog([&](DialogStatusImages* dialog) {
        c.act(dialog->Form());
        line = LogLines().value(LogLines().size() - 1);
    });
    EXPECT_EQ(Checked(), c.checked);
    EXPECT_EQ(line, c.line);
    // Rejected frames lose their grades; selecting gives none back.
    std::vector<int> graded;
    // Both grades must have survived. Comparing with == is exact because 0.5 was assigned, not
    // calculated.
    for (size_t p = 0; p < Stream()->framesList.size(); ++p)
        if (Stream()->framesList[p].quality == 0.5 && Stream()->framesList[p].quality2 == 0.5)
            graded.push_back(int(p));
    EXPECT_EQ(graded, c.graded);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FrameSelectionCaseTest,
    ::testing::Values(
        SelectionCase{"OneOnFive",
                      [](Ui::DialogStatusImages* f) {
                          // One in five out of ten keeps positions 0 and 5. Even these two lose
                          // their grades, which is why the graded list is empty.
                          f->spinBox_1N->setValue(5);
                          QTest::mouseClick(f->pushButton_check1N, Qt::LeftButton);
                      },
                      {0, 5},
                      QStringLiteral("Selected  :    1 on 5  =  2 images"),
                      {}},
        SelectionCase{"OneOnSixRejectsAll",
                      [](Ui::DialogStatusImages* f) {
                          // Five, half the number of frames, is accepted in the case above. Six
                          // leaves every frame rejected and logs a warning instead of a count.
                          f->spinBox_1N->setValue(6);
                          QTest::mouseClick(f->pushButton_check1N, Qt::LeftButton);
                      },
                      {},
                      QStringLiteral("Warning :   no images selected !"),
                      {}},
        SelectionCase{"SelectAfterNone",
                      [](Ui::DialogStatusImages* f) {
                          // NONE empties the selection first, so the range is added to nothing.
                          // The grades were lost at that moment and selecting the frames again
                          // does not restore them.
                          QTest::mouseClick(f->pushButton_none, Qt::LeftButton);
                          SetRange(f, 3, 7);
                          QTest::mouseClick(f->pushButton_check, Qt::LeftButton);
                      },
                      {2, 3, 4, 5, 6},
                      QStringLiteral("Range selected :   3  to  7       Selected images  :   5  /  10 "),
                      {}},
        SelectionCase{"Reject",
                      [](Ui::DialogStatusImages* f) {
                          // Only the range is touched: the frames outside it, positions 0, 1, 7, 8
                          // and 9, stay selected and graded.
                          SetRange(f, 3, 7);
                          QTest::mouseClick(f->pushButton_uncheck, Qt::LeftButton);
                      },
                      {0, 1, 7, 8, 9},
                      QStringLiteral("Range rejected :   3  to  7       Selected images  :   5  /  10  "),
                      {0, 1, 7, 8, 9}},
        SelectionCase{"SelectOnly",
                      [](Ui::DialogStatusImages* f) {
                          // Ends with the same selection as NONE followed by a range, and with the
                          // same loss: the frames inside the range lose their grades too, not just
                          // those outside.
                          SetRange(f, 3, 7);
                          QTest::mouseClick(f->pushButton_check_only, Qt::LeftButton);
                      },
                      {2, 3, 4, 5, 6},
                      QStringLiteral("Range selected :   3  to  7       Selected images  :   5  /  10 "),
                      {}},
        SelectionCase{"SelectOnlyOneFrameIsRefused",
                      [](Ui::DialogStatusImages* f) {
                          // A range of one frame is refused before anything changes, so the
                          // selection and all grades are intact.
                          SetRange(f, 5, 5);
                          QTest::mouseClick(f->pushButton_check_only, Qt::LeftButton);
                      },
                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                      QStringLiteral("WARNING :  nothing done :   see FIRST and LAST limits !"),
                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// Opening stops the player and shows where the checked frames begin; a range
// of one frame is refused, ranges add their lines to the log, and the labels
// follow NONE and one every N.
TEST_F(FrameSelectionTest, OpeningStopsThePlayerAndTheLabelsFollowEachAction)
{
    // Rejects frames 1 to 3, positions 0 to 2. That leaves 7 selected, the first of them frame 4,
    // as the labels must say on opening.
    Stream()->CheckFramesInRange(1, 3, false);
    // With looping on, the short video cannot simply run out, so a stopped player in the dialog
    // means that opening it did the stopping.
    window->Form()->checkBox_loop->setChecked(true);
    QTest::mouseClick(window->Form()->pushButton_Play, Qt::LeftButton);
    ASSERT_TRUE(window->GetPlayer()->IsPlaying());
    WithDialog([this](DialogStatusImages* dialog) {
        Ui::DialogStatusImages* f = dialog->Form();
        EXPECT_FALSE(window->GetPlayer()->IsPlaying());
        EXPECT_EQ(f->label_firstChecked->text(), QStringLiteral("First selected at :  4"));
        EXPECT_EQ(f->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   7"));
        EXPECT_EQ(f->spinBox_min->minimum(), 1);
        EXPECT_EQ(f->spinBox_min->maximum(), 10);
        // The last frame starts at 2 and the first at 1, yet limits such as 5 and 5 can still be
        // entered. The buttons therefore need their own check.
        EXPECT_EQ(f->spinBox_max->minimum(), 2);
        EXPECT_EQ(f->spinBox_max->maximum(), 10);

        // Both buttons refuse the range 5 to 5, so the same warning appears twice and the
        // selection stays as it was.
        SetRange(f, 5, 5);
        QTest::mouseClick(f->pushButton_check, Qt::LeftButton);
        QTest::mouseClick(f->pushButton_uncheck, Qt::LeftButton);
        EXPECT_EQ(Checked(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
        // Rejecting 9 and 10 takes the count from 7 to 5, and selecting 1 and 2 brings it back to
        // 7. These are the totals in the last two log lines below.
        SetRange(f, 9, 10);
        QTest::mouseClick(f->pushButton_uncheck, Qt::LeftButton);
        SetRange(f, 1, 2);
        QTest::mouseClick(f->pushButton_check, Qt::LeftButton);
        // The whole log is compared: the opening tips are still on top, so the range buttons add
        // lines and clear nothing.
        EXPECT_EQ(LogLines(),
                  (QStringList{QStringLiteral("TIP : to select only one range of images  ---> button  Select only"),
                               QStringLiteral("WARNING : after changes, redo Analyze if already done !"),
                               QStringLiteral("WARNING :  nothing done :   see FIRST and LAST limits !"),
                               QStringLiteral("WARNING :  nothing done :   see FIRST and LAST limits !"),
                               QStringLiteral("Range rejected :   9  to  10       Selected images  :   5  /  10  "),
                               QStringLiteral("Range selected :   1  to  2       Selected images  :   7  /  10 ")}));
        EXPECT_EQ(f->label_firstChecked->text(), QStringLiteral("First selected image :  1"));

        QTest::mouseClick(f->pushButton_none, Qt::LeftButton);
        EXPECT_EQ(f->label_firstChecked->text(), QStringLiteral("All images are rejected !"));
        EXPECT_EQ(f->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   0  /  10 "));
        // One in four out of ten keeps positions 0, 4 and 8, three images, although the selection
        // was empty before.
        f->spinBox_1N->setValue(4);
        QTest::mouseClick(f->pushButton_check1N, Qt::LeftButton);
        EXPECT_EQ(Checked(), (std::vector<int>{0, 4, 8}));
        EXPECT_EQ(f->label_firstChecked->text(), QStringLiteral("First selected image :  1"));
        EXPECT_EQ(f->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   3  /  10 "));
        f->spinBox_1N->setValue(6);
        QTest::mouseClick(f->pushButton_check1N, Qt::LeftButton);
        // The wording differs from the one after NONE, "All images are rejected !", and matches
        // what the dialog shows when it is opened with nothing selected.
        EXPECT_EQ(f->label_firstChecked->text(), QStringLiteral("All rejected !"));
        EXPECT_EQ(f->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   0  /  10 "));
        // The check box in the main window follows the frame on display, which has just been
        // rejected.
        EXPECT_FALSE(window->Form()->checkBox_selection->isChecked());
    });
    // Opened again with every frame rejected.
    WithDialog([](DialogStatusImages* dialog) {
        // The rejection outlived the first dialog: a new one takes its labels from the frame
        // records.
        EXPECT_EQ(dialog->Form()->label_firstChecked->text(), QStringLiteral("All rejected !"));
        EXPECT_EQ(dialog->Form()->label_nbrImages_Checked->text(), QStringLiteral("Selected images  :   0"));
    });
}

namespace {
// A video of a given length with its first frames selected, and the complete log expected after
// OK.
struct FrameSelectionOkCase {
    const char* name;
    int frames;
    int checked;  // the first ones
    QStringList lines;
};

class FrameSelectionOkTest : public MainWindowFilesTest, public ::testing::WithParamInterface<FrameSelectionOkCase>
{
};
}  // namespace

// The percentage in the general format with six digits; the warning only
// below 75 %.
TEST_P(FrameSelectionOkTest, OkReportsThePercentage)
{
    const FrameSelectionOkCase& c = GetParam();
    const QString video = folder.file(QStringLiteral("short.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(c.frames, 8, 6, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    // Rejects everything after the first checked frames. For 3 of 4 that is the range 4 to 4: the
    // stream takes a range of one frame, which the dialog's buttons refuse.
    window->GetOpenedStream()->CheckFramesInRange(unsigned(c.checked + 1), unsigned(c.frames), false);
    ASSERT_TRUE(RunWith({[](QWidget* modal) {
                            auto* dialog = qobject_cast<DialogStatusImages*>(modal);
                            ASSERT_NE(dialog, nullptr);
                            QTest::mouseClick(dialog->Form()->pushButton_ok, Qt::LeftButton);
                        }},
                        [this]() { QTest::mouseClick(window->Form()->pushButton_RANGEframes, Qt::LeftButton); }));
    EXPECT_EQ(LogLines(), c.lines);
}

// Three of four is exactly 75 %, the limit itself, and gets no warning. Two of three prints as
// 66.6667 and does.
INSTANTIATE_TEST_SUITE_P(
    Counts, FrameSelectionOkTest,
    ::testing::Values(
        FrameSelectionOkCase{"ThreeOfFour", 4, 3,
                             {QStringLiteral("--->  Images selected :   3 /  4   =    75 %"),
                              QStringLiteral("--->  First selected is   :   1")}},
        FrameSelectionOkCase{"TwoOfThree", 3, 2,
                             {QStringLiteral("--->  Images selected :   2 /  3   =    66.6667 %"),
                              QStringLiteral("--->  First selected is   :   1"),
                              QStringLiteral("--->  Warning                :    66.6667 %  are selected !")}}),
    [](const ::testing::TestParamInfo<FrameSelectionOkCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowFilesTest, LimitWithOneImageOpensNothing)
{
    const QString path = folder.file(QStringLiteral("one.png"));
    ASSERT_TRUE(SaveMatToFile(cv::Mat(6, 8, CV_8UC1, cv::Scalar(9)), path, 1));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(path));
    // The slot is called directly and no handler waits for a dialog, since none may open for a
    // still image. No modal box may be active once it returns.
    window->on_pushButton_RANGEframes_clicked();
    EXPECT_EQ(GuiTest_ActiveModalBox(), nullptr);
}

namespace {
// An image inverted once: the history holds it and its negative.
class FadeTest : public MainWindowFilesTest
{
protected:
    // Inverting once is the least that makes fading possible, because the fade needs two steps to
    // mix: before, the image as loaded, and now, its negative.
    void SetUp() override
    {
        MainWindowFilesTest::SetUp();
        before = TestImage_Ramp(40, 30, CV_8UC3);
        const QString path = folder.file(QStringLiteral("saturn.png"));
        ASSERT_TRUE(SaveMatToFile(before, path, 1));
        ASSERT_TRUE(window->GetDisplayOneFileFromDisk(path));
        window->Form()->actionInvert->trigger();
        // The copy is needed because the fade slider changes the current image. Without the clone,
        // now could share those pixels and change along with them.
        now = window->GetOpenedStream()->currentImage.clone();
        ASSERT_TRUE(window->Form()->pushButton_fadeBefore->isEnabled());
    }
    // Gives null when no panel opened or when the open panel is of another type, so callers check
    // the result before using it.
    userWidgets* OpenPanel()
    {
        QTest::mouseClick(window->Form()->pushButton_fadeBefore, Qt::LeftButton);
        return qobject_cast<userWidgets*>(window->toolPanel.data());
    }
    // Refers to the live image, not to a snapshot. A test that wants to compare with it later has
    // to clone it first.
    const cv::Mat& Current() const { return window->GetOpenedStream()->currentImage; }
    // Finds the button by its visible text and clicks the first match. A missing button marks the
    // test as failed but does not end it.
    static void ClickPanelButton(userWidgets* panel, const QString& text)
    {
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    cv::Mat before, now;
};
}  // namespace

TEST_F(FadeTest, FortyPercentMixesAndOkRecordsOneStep)
{
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Last method :     Undo - Redo Fade "));
    EXPECT_EQ(panel->size(), QSize(345, 100));
    // Opening the panel changes no pixel: the fade starts fully on the newest step.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), now));
    // The file menu is disabled while the panel is open and must come back after OK, which is
    // checked further down.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(panel->isVisible());

    panel->fadeSlider->setValue(40);
    cv::Mat expected;
    // The slider gives the share of now in percent, so 40 means 0.6 of before plus 0.4 of now. A
    // pixel of 200 has the negative 55 and becomes 120 + 22 = 142. The match has to be exact, with
    // a largest difference of 0.
    cv::addWeighted(before, 0.6, now, 0.4, 0.0, expected);
    EXPECT_EQ(cv::norm(Current(), expected, cv::NORM_INF), 0.0);
    // The group is tinted while the image is a mix and grey at an end, as the swap test shows.
    EXPECT_EQ(panel->fadeGroup->styleSheet(), QStringLiteral("background-color: rgb(220, 230, 220);"));
    const cv::Mat mixed = Current().clone();

    ClickPanelButton(panel, QStringLiteral("Ok"));
    // The panel disappears only once events are processed, so the test waits for the pointer to
    // become null before it looks at the history.
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->toolPanel.isNull(); }));
    UndoRedoHistory* history = window->GetUndoRedoHistory();
    // The two steps from the set-up plus one for the mix. Moving the slider recorded nothing by
    // itself.
    EXPECT_EQ(history->GetCount(), 3);
    EXPECT_EQ(window->Form()->label_stepUndoRedo->text(), QStringLiteral("3 / 3"));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), mixed));
    // The step before the mix is the negative.
    QTest::mouseClick(window->Form()->pushButton_undo, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), now));
}

TEST_F(FadeTest, SwapShowsBeforeThenNowAndOkAtAnEndRecordsNothing)
{
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // From 100 the swap goes to 0 and shows before. From a mix, 70 below, it goes to 100 and shows
    // now.
    ClickPanelButton(panel, QStringLiteral("U <> R"));
    EXPECT_EQ(panel->fadeSlider->value(), 0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    EXPECT_EQ(panel->fadeGroup->styleSheet(), QStringLiteral("background-color: rgb(220, 220, 220);"));
    panel->fadeSlider->setValue(70);
    ClickPanelButton(panel, QStringLiteral("U <> R"));
    EXPECT_EQ(panel->fadeSlider->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), now));
    // At 100 the image equals the newest step, so OK has nothing to record and the count stays at
    // 2.
    ClickPanelButton(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->toolPanel.isNull(); }));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_EQ(window->Form()->label_stepUndoRedo->text(), QStringLiteral("2 / 2"));
}

TEST_F(FadeTest, IdenticalStepsOpenNoPanel)
{
    // A second push of the same pixels: the two newest steps are equal.
    ASSERT_TRUE(window->GetUndoRedoHistory()->AddStep(now, now));
    // The step went straight into the history, past the window, so the buttons and the counter
    // have to be refreshed by hand.
    window->UndoRedo_UpdateButtons();
    window->UndoRedoFade();
    EXPECT_EQ(LogLines().last(), QStringLiteral("Images are identical !"));
    EXPECT_TRUE(window->toolPanel.isNull());
}

// Until the RAW decoder window exists a RAW file is only opened to know
// whether it can be: a refused one is logged and what is loaded stays.
TEST_F(MainWindowFilesTest, RefusedRawFileIsLoggedAndKeepsWhatIsLoaded)
{
    const QString image = folder.file(QStringLiteral("kept.png"));
    ASSERT_TRUE(SaveMatToFile(cv::Mat(6, 8, CV_8UC1, cv::Scalar(9)), image, 1));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(image));
    const QString raw = folder.file(QStringLiteral("bad.CR2"));
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes, so that the file is complete before the window opens
    // it.
    file.close();
    ASSERT_TRUE(OpenFile(raw));
    ASSERT_FALSE(LogLines().isEmpty());
    // Just the start of the line and the file name are compared; the wording of the reason between
    // or after them is left open.
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("ERROR :  file refused :  "))) << LogLines().last().toStdString();
    EXPECT_TRUE(LogLines().last().contains(QStringLiteral("bad.CR2")));
    EXPECT_EQ(window->GetOpenedStream()->fileName, image);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
}

TEST(ImageNoise, ImmerkaerEstimateOfGaussianNoise)
{
    // A flat image has no noise: the weights of Immerkaer's mask add up to 0, so a constant 1000
    // gives exactly 0 in both modes.
    EXPECT_EQ(NoiseSigma_Estimate(cv::Mat(50, 60, CV_16UC1, cv::Scalar(1000)), false), 0.0);
    EXPECT_EQ(NoiseSigma_Estimate(cv::Mat(50, 60, CV_16UC1, cv::Scalar(1000)), true), 0.0);
    cv::Mat noisy(400, 400, CV_32FC1);
    // A fixed seed gives the same noise on every run, so the tolerances below cannot fail by
    // chance.
    cv::RNG rng(7);
    rng.fill(noisy, cv::RNG::NORMAL, 1000.0, 20.0);
    cv::Mat grey;
    // The mean of 1000 lies 50 sigmas above 0, so nothing is clipped. Rounding to whole numbers
    // adds far less than the tolerance of 1.
    noisy.convertTo(grey, CV_16U);
    EXPECT_NEAR(NoiseSigma_Estimate(grey, false), 20.0, 1.0);
    // With true the result is a percentage of the 16-bit range: 100 * 20 / 65535, about 0.031.
    EXPECT_NEAR(NoiseSigma_Estimate(grey, true), 2000.0 / 65535.0, 0.02);
    double red = -1, green = -1, blue = -1;
    // An empty image gives 0 and also resets the three channel values, which start at -1 to make
    // that visible.
    EXPECT_EQ(NoiseSigma_OfImage(cv::Mat(), red, green, blue, false), 0.0);
    EXPECT_EQ(red + green + blue, 0.0);
    red = green = blue = -1;
    // Four channels are not handled: the result is 0 as well, but the channel values are left
    // untouched, so red is still -1.
    EXPECT_EQ(NoiseSigma_OfImage(cv::Mat(4, 4, CV_8UC4), red, green, blue, false), 0.0);
    EXPECT_EQ(red, -1.0);
}

TEST(ImageNoise, GaussianBumpWeight)
{
    // A strength of 0 gives the neutral weight 1, whatever the first argument.
    EXPECT_EQ(Weight_GaussianBump(0.3, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(Weight_GaussianBump(0.0, 1.0), 1.0 + 4.0 * 1.001);
    // The strength is capped: 20 counts as 10. The fall-off is exp(-x * x / (2 * 0.25 * 0.25)),
    // which at x = 0.25 is exp(-0.5).
    EXPECT_DOUBLE_EQ(Weight_GaussianBump(0.25, 20.0), 1.0 + 4.0 * 10.0 * std::exp(-0.5));
    // The first argument is capped at 1: exp(-8) is the fall-off at 1, since 1 / 0.125 = 8,
    // whereas an uncapped 3 would give exp(-72).
    EXPECT_DOUBLE_EQ(Weight_GaussianBump(3.0, 1.0), 1.0 + 4.0 * 1.001 * std::exp(-8.0));
}

// Ok at 0 % keeps BEFORE shown and steps the history back with it.
TEST_F(FadeTest, OkAtZeroStepsBackSoRedoShowsNowAgain)
{
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ClickPanelButton(panel, QStringLiteral("U <> R"));
    ClickPanelButton(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(QTest::qWaitFor([this]() { return window->toolPanel.isNull(); }));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    // Both steps are still there and only the position moved, to 1 of 2. Recording before as a new
    // step would have made it 3 and left nothing to redo.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_EQ(window->Form()->label_stepUndoRedo->text(), QStringLiteral("1 / 2"));
    ASSERT_TRUE(window->Form()->pushButton_redo->isEnabled());
    QTest::mouseClick(window->Form()->pushButton_redo, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), now));
}
