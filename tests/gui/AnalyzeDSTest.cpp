// The deep-sky window's opening, modes, small controls, loading, parameter
// file, reference stars and refusals, through its real controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <opencv2/imgcodecs.hpp>

#include "AnalyzeDSFixture.h"
#include "AnalyzeFixture.h"
#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "io/SERWriter.h"
#include "ui_AnalyzeDS.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Shared by two triggers that warn with the same words when nothing is loaded: changing the
// tracking shift and asking for a reference. The process button words its warning differently
// ("List Of Files"), so that test spells out its own text.
const QString kOpenWarning = QStringLiteral("Warning :   Open a List of Files (sequence) or a Video !");

// Three frames of 320 x 240 with the test's stars, unmoved.
std::vector<FieldMotion> Still(int n = 3)
{
    return std::vector<FieldMotion>(std::size_t(n));
}

// Writes flat grey frames of value 20, 21, 22 and so on, so a reader can tell them apart but finds
// no star in them. A false from opening, from any frame or from closing means the file must not be
// used; callers assert on it.
bool WriteSer(const QString& path, int width, int height, int frames)
{
    SERWriter writer;
    if (!writer.Open(path, width, height, 1, 8, frames))
        return false;
    for (int i = 0; i < frames; ++i)
        if (!writer.WriteFrame(cv::Mat(height, width, CV_8UC1, cv::Scalar(20 + i))))
            return false;
    return writer.Close();
}

QString FileText(const QString& path)
{
    // A file that can't be opened gives an empty string, which fails the comparison in the caller.
    // It is opened without the Text flag, so line ends are compared as the bytes on disk.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

TEST_F(AnalyzeDSTest, OpensWithNothingLoadedInGlobalModeAndLocksTheMainWindow)
{
    // An assertion, not an expectation: the lines below go through ds and Ui(), which need an open
    // window.
    ASSERT_TRUE(Open());
    EXPECT_EQ(ds->windowTitle(), QStringLiteral(" Analyze and Register   Multi-Stars  Rotation"));
    EXPECT_EQ(ds->objectName(), QStringLiteral("AnalyzeDS"));
    EXPECT_EQ(ds->minimumSize(), QSize(450, 531));
    EXPECT_EQ(ds->maximumSize(), QSize(450, 531));
    EXPECT_EQ(LogLines().first(),
              QStringLiteral("REGISTRATION  MULTI-STARS  :    use when  FIELD ROTATION  because it is slow !"));
    EXPECT_EQ(LogLines().size(), 4);
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    for (QWidget* hidden : {Ui()->pushButton_doAnalyze, Ui()->pushButton_doRegister, Ui()->pushButton_doStack,
                            Ui()->pushButton_quickTest})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(Ui()->progressBar_1->isHidden());
    EXPECT_TRUE(Ui()->spinBox_wantStars->isEnabled());
    // The casts are needed because the list mixes button and spin box pointers, and a braced list
    // in a range-for must deduce one element type. The list above holds push buttons only and
    // needs none.
    for (QWidget* off : {static_cast<QWidget*>(Ui()->pushButton_star1), static_cast<QWidget*>(Ui()->pushButton_reset),
                         static_cast<QWidget*>(Ui()->pushButton_validateStars),
                         static_cast<QWidget*>(Ui()->spinBox_searchPixels)})
        EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(Ui()->label_globalAlign->styleSheet(), QStringLiteral("color: Blue;"));
    EXPECT_EQ(Ui()->comboBox_filenameFormat->currentText(), QStringLiteral("png"));
    EXPECT_TRUE(Ui()->radioButton_median->isChecked());

    // setValue() emits its change signal even on a disabled spin box, but only if the value
    // differs; 30 is not the 15 shown at opening. The log then holds the warning alone, so the
    // four opening lines have been replaced.
    Ui()->spinBox_searchPixels->setValue(30);
    EXPECT_EQ(LogLines(), QStringList({kOpenWarning}));

    // The three-star mode turns the enabled state round: star buttons on, number of stars off. The
    // scene parameter of 30 checked below is the shift set above, so the value was kept although
    // changing it only logged a warning.
    Click(Ui()->radioButton_align3Stars);
    EXPECT_TRUE(Ui()->pushButton_star2->isEnabled());
    EXPECT_FALSE(Ui()->spinBox_wantStars->isEnabled());
    EXPECT_EQ(Ui()->label_3starsAlign->styleSheet(), QStringLiteral("color: Blue;"));
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::StarBox));
    EXPECT_EQ(window->GetScene()->GetDrawingModeParam1(), 30);

    // Nothing to process: each step says so.
    window->TextDisplayClear();
    Click(Ui()->pushButton_process);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Warning :   Open a List Of Files (sequence) or a Video !")}));
    Click(Ui()->pushButton_doReference);
    EXPECT_EQ(LogLines(), QStringList({kOpenWarning}));

    // Escape does not close; Exit does and unlocks the main window.
    QTest::keyClick(ds, Qt::Key_Escape);
    EXPECT_TRUE(ds->isVisible());
    Click(Ui()->pushButton_close);
    // ds turns null when the window is destroyed, not merely hidden. That need not happen within
    // the click, hence the wait.
    EXPECT_TRUE(GuiTest_WaitFor([this] { return ds.isNull(); }, 2000));
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("----> OK  :     Analyze-Register Multi-Stars closed.")}));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    // The scene was left in StarBox mode by the three-star choice above, so Rect here shows that
    // closing puts the drawing mode back.
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::Rect));
}

TEST_F(AnalyzeDSTest, SmallControlsHelpPrefixAndRectangleTest)
{
    ASSERT_TRUE(Open());
    Ui()->lineEdit_filenamePrefix->setFocus();
    // Typed as keys because setText() would bypass a validator on the line edit. The slash is
    // refused while the "a" before it stays, so the prefix can't add a folder level to the output
    // name.
    QTest::keyClicks(Ui()->lineEdit_filenamePrefix, QStringLiteral("a/"));
    EXPECT_EQ(Ui()->lineEdit_filenamePrefix->text(), QStringLiteral("a"));
    QString title, text;
    // Registered before the click, since a modal box holds up the click until it is closed. The
    // ASSERT inside leaves only the lambda; the test itself goes on, so title and text would stay
    // empty and fail below.
    GuiTest_OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    Click(Ui()->pushButton_helpFilenames);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" INFO "));
    EXPECT_EQ(text, QStringLiteral(" The text will be inserted \nin the output filename"));
    // The first case reaches x = 90 + 20 = 110, past the right edge at 100. The second lies inside
    // but is only 5 wide, and its height of 7 does not make up for it. The third, 6 x 6, is
    // accepted.
    EXPECT_FALSE(ds->Test_RectSearch({0, 0, 100, 100}, {90, 0, 20, 20}));
    EXPECT_FALSE(ds->Test_RectSearch({0, 0, 100, 100}, {0, 0, 5, 7}));
    EXPECT_TRUE(ds->Test_RectSearch({0, 0, 100, 100}, {0, 0, 6, 6}));
}

TEST_F(AnalyzeDSTest, ASingleLoadedFileIsOfferedForClosingAndAbortOpensNothing)
{
    const QString file = folder.file(QStringLiteral("one.png"));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(file).toStdString(), cv::Mat(80, 80, CV_8UC1, cv::Scalar(9))));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(file));
    QString asked;
    GuiTest_OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        asked = box->informativeText();
        // The button is found by its caption, so renaming "Abort" in the program means changing it
        // here too; otherwise nothing is clicked and the box is left unanswered.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("Abort"))
                b->click();
    });
    EXPECT_EQ(Open(), nullptr);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(asked, QStringLiteral(" What to do ? "));
    // Aborting must leave the file as it was: no window opens and nothing is closed on the user's
    // behalf.
    EXPECT_TRUE(Stream()->IsFileLoaded());
}

TEST_F(AnalyzeDSTest, TooSmallOrTooLargeStreamsOpenNoWindow)
{
    const QString ser = folder.file(QStringLiteral("low.ser"));
    // Only the height is below the limit: 64 passes and 40 does not, so one short side is enough
    // for a refusal.
    ASSERT_TRUE(WriteSer(ser, 64, 40, 3));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(ser));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("NOT LOADED :    image width or height <  50 pixels !")}));
    // Width times height above 250 megapixels (a stream with no file behind it).
    // Only the size is read: a header over one byte.
    static uchar byte = 0;
    // 12501 x 20000 is 250,020,000 pixels, just over the limit; 12500 rows would give exactly
    // 250,000,000. The Mat neither owns nor copies the byte, so any code that reads pixels before
    // the size check would run out of bounds here.
    Stream()->currentImage = cv::Mat(12501, 20000, CV_8UC1, &byte, 0);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines(),
              QStringList({QStringLiteral("NOT LOADED :     images too large for operation  > 250 Mpixels !")}));
    // Drops the header before the fixture is torn down, so nothing later meets an image that
    // claims 250 million pixels over one byte.
    Stream()->currentImage.release();
}

struct VideoCase
{
    int width;
    int height;
    bool loaded;
};

// WithParamInterface is added to the fixture instead of deriving from TestWithParam, which would
// bring in a second ::testing::Test base.
class AnalyzeDSVideoTest : public AnalyzeDSTest, public ::testing::WithParamInterface<VideoCase>
{
};

TEST_P(AnalyzeDSVideoTest, OpenVideoKeepsFramesOf50PixelsOrMore)
{
    const VideoCase c = GetParam();
    ASSERT_TRUE(Open());
    const QString ser = folder.file(QStringLiteral("video.ser"));
    ASSERT_TRUE(WriteSer(ser, c.width, c.height, 4));
    ChooseInNextFileDialog(ser);
    Click(Ui()->pushButton_LoadVideo);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(Stream()->IsStreamLoaded(), c.loaded);
    // The decoder panel shows the loaded frames and holds this window until OK;
    // refused frames take it away with them.
    EXPECT_EQ(!window->toolPanel.isNull() && window->toolPanel->isVisible(), c.loaded);
    EXPECT_EQ(ds->isEnabled(), !c.loaded);
    EXPECT_EQ(LogLines().last(),
              c.loaded ? QStringLiteral("--->  Loaded Video :   4 files    ( Player is in position 1 )")
                       : QStringLiteral("NOT LOADED :    images width or height <  50 pixels !"));
    if (c.loaded) {
        // Accepting the panel gives the window back its input, which the next line checks. The
        // refused case has no panel to accept.
        ASSERT_TRUE(AcceptDecoderPanel());
        EXPECT_TRUE(ds->isEnabled());
    }
}

// 40 x 30 is below the limit on both sides; 50 x 50 lies exactly on it and must load, so the limit
// itself is allowed.
INSTANTIATE_TEST_SUITE_P(Sizes, AnalyzeDSVideoTest,
                         ::testing::Values(VideoCase{40, 30, false}, VideoCase{50, 50, true}));

TEST_F(AnalyzeDSTest, ParameterFileSavesTheSevenChoicesAndLoadsThemBack)
{
    ASSERT_TRUE(Open());
    const QString path = GuiTest_ProgramFolder() + QStringLiteral("/deep.qz2");
    GuiTest_OnNextModal([&](QWidget* w) { GuiTest_ChooseFileAndAccept(qobject_cast<QFileDialog*>(w), path); });
    Click(Ui()->pushButton_saveParameters);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("AnalyzeDS parameters saved !"));
    // The whole text is compared, so key names, their order and the line ends are all fixed. The
    // values are those shown at opening: method 0 is global alignment, stacking 1 is median and
    // format 0 is png.
    EXPECT_EQ(FileText(path), QStringLiteral("[analyze_ds_parameters]\nalign_method=0\nwant_stars=20\n"
                                             "tracking_shift_max=15\nstacking_method=1\nsigma_stdev=2\n"
                                             "output_size=0\noutput_format=0\n"));
    // A cancelled dialog must be reported as not saved, not passed over in silence.
    GuiTest_OnNextModal([&](QWidget* w) { qobject_cast<QFileDialog*>(w)->reject(); });
    Click(Ui()->pushButton_saveParameters);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("AnalyzeDS parameters not saved !"));

    // A sigma factor that is no number: the file is not loaded.
    Ui()->radioButton_maximum->setChecked(true);
    // Maximum and format 1 differ from the opening's median and png. When a later load must keep
    // what is shown, this tells keeping apart from falling back to the defaults.
    Ui()->comboBox_filenameFormat->setCurrentIndex(1);
    QFile file(path);
    // WriteOnly truncates, so each rewrite below replaces the former text completely.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[analyze_ds_parameters]\nalign_method=1\nwant_stars=50\ntracking_shift_max=25\nstacking_method=7\n"
               "sigma_stdev=x\noutput_size=1\noutput_format=5\n");
    // Closing flushes the text to disk; the load below opens the file by its path and could
    // otherwise read it incomplete.
    file.close();
    GuiTest_OnNextModal([&](QWidget* w) { GuiTest_ChooseFileAndAccept(qobject_cast<QFileDialog*>(w), path); });
    Click(Ui()->pushButton_loadParameters);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  no AnalyzeDS parameters loaded !"));
    // The alignment method and star count stand before the bad sigma in the file, yet neither has
    // been applied: the load is all or nothing when a value can't be read.
    EXPECT_TRUE(Ui()->radioButton_alignGlobal->isChecked());
    EXPECT_EQ(Ui()->spinBox_wantStars->value(), 20);

    // Out of range values: 50 stars shows 30, method 7 and format 5 keep what
    // is shown, a sigma factor of 0 shows the spin box's minimum.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[analyze_ds_parameters]\nalign_method=1\nwant_stars=50\ntracking_shift_max=25\nstacking_method=7\n"
               "sigma_stdev=0\noutput_size=1\noutput_format=5\n");
    file.close();
    GuiTest_OnNextModal([&](QWidget* w) { GuiTest_ChooseFileAndAccept(qobject_cast<QFileDialog*>(w), path); });
    Click(Ui()->pushButton_loadParameters);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  AnalyzeDS parameters loaded."));
    EXPECT_TRUE(Ui()->radioButton_align3Stars->isChecked());
    // A mode that comes from a file must have the same effects as a click on it: star buttons
    // enabled and the scene in StarBox mode.
    EXPECT_TRUE(Ui()->pushButton_star1->isEnabled());
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::StarBox));
    EXPECT_EQ(Ui()->spinBox_wantStars->value(), 30);
    EXPECT_EQ(Ui()->spinBox_searchPixels->value(), 25);
    EXPECT_TRUE(Ui()->radioButton_maximum->isChecked());
    EXPECT_EQ(Ui()->doubleSpinBox_sigma->value(), 0.5);
    EXPECT_TRUE(Ui()->radioButton_expandSize->isChecked());
    EXPECT_EQ(Ui()->comboBox_filenameFormat->currentIndex(), 1);

    // Saved again: maximum is method 2.
    QVariantList values;
    // The list follows the order of the keys in the file, so index 3 is the stacking method. A
    // list with only two values is refused by the call after it.
    ds->ParametersFromGUI(values);
    EXPECT_EQ(values.value(3).toInt(), 2);
    EXPECT_FALSE(ds->ParametersFromFile_Apply(7, {1, 2}));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The key is a known one but stands under another section name, so it must not be picked up.
    file.write("[other]\nalign_method=1\n");
    file.close();
    GuiTest_OnNextModal([&](QWidget* w) { GuiTest_ChooseFileAndAccept(qobject_cast<QFileDialog*>(w), path); });
    Click(Ui()->pushButton_loadParameters);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  no AnalyzeDS parameters loaded !"));
}

// ---- reference stars and setREF ------------------------------------------

class AnalyzeDSReferenceTest : public AnalyzeDSTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture first, then the frames, then the window, which opens
        // on what is already loaded. The star buttons work only after the three-star mode is
        // chosen. A failed ASSERT here makes the test body be skipped.
        AnalyzeDSTest::SetUp();
        LoadFiles(WriteField(Still(), cv::Size(320, 240), 0.0));
        ASSERT_TRUE(Open());
        Click(Ui()->radioButton_align3Stars);
    }

    // Validates the star of the box with the button; the last log line.
    QString Validate(QPushButton* button, const cv::Rect& box)
    {
        // EXPECT, because a fatal assertion can't be used in a function that returns a value.
        EXPECT_TRUE(window->GetScene()->SetROI(box));
        Click(button);
        return LogLines().last();
    }

    // The position is cut to whole pixels: a star at (100.7, 50.2) gets the box from (90, 40), 20
    // pixels each way. Stars nearer than 10 pixels to the left or top edge would give a negative
    // corner.
    cv::Rect BoxAround(const FieldStar& s) const { return cv::Rect(int(s.x) - 10, int(s.y) - 10, 20, 20); }
};

TEST_F(AnalyzeDSReferenceTest, StarsAreMeasuredInTheirBoxesAndNeedThreeForATriangle)
{
    EXPECT_TRUE(Validate(Ui()->pushButton_star2, BoxAround(stars[0]))
                    .startsWith(QStringLiteral("OK  Star 2 :   xy  (")));
    // The measured position lies half a pixel beyond the one in the star list: for x = 100,
    // results from 100.2 to 100.8 pass.
    EXPECT_NEAR(ds->star2.x, stars[0].x + 0.5, 0.3);
    EXPECT_EQ(ds->star2.searchRect.size(), cv::Size(50, 50));
    // The same button with another star replaces the first measurement instead of adding to it.
    Validate(Ui()->pushButton_star2, BoxAround(stars[1]));
    EXPECT_NEAR(ds->star2.x, stars[1].x + 0.5, 0.3);
    // An empty box of sky, then no box at all.
    EXPECT_EQ(Validate(Ui()->pushButton_star1, cv::Rect(2, 2, 14, 14)),
              QStringLiteral("Warning :   no star detected :   improve ROI selection around the star !"));
    QString title;
    GuiTest_OnNextModal([&](QWidget* w) {
        title = w->windowTitle();
        qobject_cast<QMessageBox*>(w)->accept();
    });
    // No new box is drawn after the refusal above, and the answer is now a message box, not a log
    // line.
    Click(Ui()->pushButton_star1);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" Star selection "));

    Validate(Ui()->pushButton_star1, BoxAround(stars[2]));
    // Stars 1 and 2 are measured but star 3 is not, so validation must refuse. The reference
    // button then refuses as well, since this mode needs a validated triangle.
    Click(Ui()->pushButton_validateStars);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Warning :   need 3 stars !")}));
    EXPECT_FALSE(ds->listImagesDS.referenceIsValid);
    Click(Ui()->pushButton_doReference);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   No valid Triangle defined  ( 3 stars ) !"));
}

TEST_F(AnalyzeDSReferenceTest, StarOrderOnScreenDoesNotChangeTheTriangle)
{
    const cv::Rect boxes[3] = {BoxAround(stars[0]), BoxAround(stars[1]), BoxAround(stars[2])};
    // Star 1 keeps its box while the other two swap theirs, then validation builds the triangle.
    // Validation also writes the vertices back, so star2 and star3 may change places compared with
    // the buttons used.
    auto triangleFor = [&](int second, int third) {
        Validate(Ui()->pushButton_star1, boxes[0]);
        Validate(Ui()->pushButton_star2, boxes[second]);
        Validate(Ui()->pushButton_star3, boxes[third]);
        Click(Ui()->pushButton_validateStars);
        EXPECT_TRUE(ds->triangleUser.IsValid());
        // star2 holds vertex B and star3 vertex C whatever the order chosen.
        EXPECT_NEAR(ds->star2.x, ds->triangleUser.pointB.x, 1e-9);
        EXPECT_NEAR(ds->star3.x, ds->triangleUser.pointC.x, 1e-9);
        return ds->triangleUser;
    };
    const StructTriangle a = triangleFor(1, 2);
    const StructTriangle b = triangleFor(2, 1);
    // Exact equality is fair: both rounds measure the same boxes on the same frame, so only the
    // ordering of the vertices could make a difference.
    EXPECT_EQ(a.pointB, b.pointB);
    EXPECT_EQ(a.pointC, b.pointC);

    Click(Ui()->pushButton_doReference);
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("OK :   REFERENCE image  is  1  :    Selected images  3")));
    ASSERT_TRUE(ds->listImagesDS.referenceIsValid);
    EXPECT_EQ(ds->listImagesDS.referenceMode, 1);
    // The image shown, as it is.
    EXPECT_EQ(ds->listImagesDS.referenceImage.data, Stream()->currentImage.data);
    EXPECT_EQ(ds->listImagesDS.referenceTriangles.size(), 1u);

    // Three stars on one line make no triangle.
    ds->star1.x = 50, ds->star1.y = 50;
    // Set directly, past the measurement. (50, 50), (100, 100) and (150, 150) all lie on y = x, so
    // the triangle has no area.
    ds->star2.x = 100, ds->star2.y = 100;
    ds->star3.x = 150, ds->star3.y = 150;
    Click(Ui()->pushButton_validateStars);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   no valid Triangle of Stars :  too small or same vertex ?"));
    // The reference was valid a moment ago; a failed validation withdraws it, so no analysis can
    // go on with a triangle the user has just replaced.
    EXPECT_FALSE(ds->listImagesDS.referenceIsValid);
}

TEST_F(AnalyzeDSReferenceTest, TrackingShiftRedrawsTheSelection)
{
    ASSERT_TRUE(window->GetScene()->SetROI(BoxAround(stars[0])));
    // With a sequence loaded, the same change that only warned in the opening test is now
    // confirmed, and the scene takes the new value.
    Ui()->spinBox_searchPixels->setValue(30);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("--->  OK    Tracking shift max (pixels) =   30 ")}));
    EXPECT_EQ(window->GetScene()->GetDrawingModeParam1(), 30);
}

TEST_F(AnalyzeDSReferenceTest, SetRefRefusalsAndTheCalibratedGlobalReference)
{
    Click(Ui()->radioButton_alignGlobal);
    // The current frame unchecked.
    Stream()->framesList[0].checked = false;
    Click(Ui()->pushButton_doReference);
    // Frames are numbered from 1 in the log: entry 0 is unchecked, so the first one left is entry
    // 1, shown as 2.
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Warning :   Current image is rejected, see Player  ' select ' "),
                                       QStringLiteral("Warning :   First not rejected is :  2 ")}));
    EXPECT_EQ(ds->listImagesDS.Size(), 3);
    // One checked frame only: the records are refilled all the same.
    Stream()->framesList[1].checked = false;
    // Emptied by hand, so a size of 3 afterwards can only come from a refill. Frames 0 and 1 are
    // now unchecked, leaving one of three, and the count warning appears alone although the
    // current frame is rejected too.
    ds->listImagesDS.frames.clear();
    Click(Ui()->pushButton_doReference);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Warning :   < 2 images are selected, see Player !")}));
    EXPECT_EQ(ds->listImagesDS.Size(), 3);
    Stream()->framesList[0].checked = Stream()->framesList[1].checked = true;

    // With a dark, the global reference is the frame calibrated once.
    const cv::Mat dark(240, 320, CV_16UC1, cv::Scalar(100));
    Stream()->darkImage = dark;
    Click(Ui()->pushButton_doReference);
    ASSERT_TRUE(ds->listImagesDS.referenceIsValid) << LogLines().join('\n').toStdString();
    EXPECT_EQ(ds->listImagesDS.referenceMode, 0);
    cv::Mat raw, expected;
    ASSERT_TRUE(Stream()->GetOneFrameFromStream(0, raw));
    // Computed independently from the raw frame. A pixel of 1000 must become 900; subtracting the
    // dark twice would give 800 and a maximum difference of 100 instead of 0.
    cv::subtract(raw, dark, expected);
    EXPECT_EQ(cv::norm(ds->listImagesDS.referenceImage, expected, cv::NORM_INF), 0.0);
    Stream()->darkImage.release();
}

TEST_F(AnalyzeDSTest, GlobalReferenceWithoutStarsKeepsTheReferenceBefore)
{
    // Frame 1 is overwritten with a flat 1000, so no star can be found in it, while frames 0 and 2
    // keep theirs.
    LoadFiles(WriteField(Still(), cv::Size(320, 240), 0.0,
                         [](int i, cv::Mat& f) { if (i == 1) f.setTo(cv::Scalar(1000)); }));
    ASSERT_TRUE(Open());
    Click(Ui()->pushButton_doReference);
    ASSERT_TRUE(ds->listImagesDS.referenceIsValid);
    window->GetDisplayOneFrameOfOpenedStream(1);
    Click(Ui()->pushButton_doReference);
    const QStringList log = LogLines();
    EXPECT_EQ(log.mid(log.size() - 2),
              QStringList({QStringLiteral("STOPPED :    REFERENCE image is not valid : no stars found (<3) !"),
                           QStringLiteral("Move Player to another image and try again ?")}));
    EXPECT_TRUE(ds->listImagesDS.referenceIsValid);
    // Index 0 is the first reference: the failed attempt on frame 1 has neither cleared nor
    // replaced it.
    EXPECT_EQ(ds->listImagesDS.referenceIndex, 0);
}

TEST_F(AnalyzeDSTest, ADarkThatNoLongerFitsEndsTheAnalysisAndNothingIsStacked)
{
    LoadFiles(WriteField(Still(4), cv::Size(320, 240), 0.0));
    ASSERT_TRUE(Open());
    Click(Ui()->pushButton_doReference);
    // Set only after the reference was made, so that the mismatch of 100 x 100 against 320 x 240
    // is met during the analysis and not already at the reference step.
    Stream()->darkImage = cv::Mat(100, 100, CV_16UC1, cv::Scalar(1));
    Click(Ui()->pushButton_process);
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR :  Analyze reduced :  last processed is  2")))
        << log.join('\n').toStdString();
    for (const QString& line : log)
        EXPECT_FALSE(line.startsWith(QStringLiteral("File saved"))) << line.toStdString();
    Stream()->darkImage.release();
}

TEST_F(AnalyzeDSTest, ExitCountsTheFramesSelectedInThePlayer)
{
    LoadFiles(WriteField(std::vector<FieldMotion>(10), cv::Size(160, 120), 0.0));
    // Unchecked before the window opens: 10 frames less these 3 gives the 7 / 10 reported at
    // closing. With nothing loaded, the opening test gets no such line.
    for (int i : {2, 5, 8})
        Stream()->framesList[std::size_t(i)].checked = false;
    ASSERT_TRUE(Open());
    Click(Ui()->pushButton_close);
    EXPECT_TRUE(GuiTest_WaitFor([this] { return ds.isNull(); }, 2000));
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("----> OK  :     Images selected by user :   7 / 10"),
                                       QStringLiteral("----> OK  :     Analyze-Register Multi-Stars closed.")}));
    EXPECT_TRUE(Stream()->IsStreamLoaded());
}

// Captions fit their controls with the application font (X11 only).
TEST_F(AnalyzeDSTest, X11_CaptionsFitTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The look comes before Open(), so the window is built with the font whose widths are being
    // checked.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ds));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(ds, 3, &walked);
    // Guards against an empty pass: if the walk visited no controls, the list of overflows would
    // be empty as well.
    EXPECT_GT(walked, 40);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    // A picture of the window is saved only when this variable names a folder; ordinary runs write
    // nothing.
    const QString grab = qEnvironmentVariable("VMQ_GRAB_DIR");
    if (!grab.isEmpty())
        ds->grab().save(grab + QStringLiteral("/AnalyzeDS.png"));
}

} // namespace
