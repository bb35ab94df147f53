// The decoder settings panel: opened by itself after every stream load and
// from its action; its controls by what is loaded, a new decoding applied at
// once, the ".qc2" file, and the ways out.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest/QTest>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "analyze/Analyze.h"
#include "deepsky/AnalyzeDS.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/ColorIdCodes.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "support/DecoderPanelAnswer.h"
#include "support/TestFiles.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"

namespace {

// Drives the decoder settings panel through the main window and checks its effect on the opened
// stream, the log, the menus and the stored row order. A test loads a generated SER or image,
// fetches the panel from the window, clicks its controls and reads the result back from the
// stream. The panel has to be fetched again after a further load or a reopening, since another
// panel object then takes its place. Leaving the panel is what stores the row order and gives the
// menus back, so tests wait for it to close before checking those. Codes are counted from 1 while
// the button lists start at 0, and the helpers convert between them.
class DecoderPanelTest : public PanelTest
{
protected:
    // The open decoder panel, or null.
    userWidgets* Decoder() const
    {
        // The cast yields null for an empty pointer or another class. Visibility rules out a panel
        // that has closed but still exists, and the object name rules out the other panels built
        // from the same class, such as those the caption test opens.
        auto* panel = qobject_cast<userWidgets*>(window->toolPanel.data());
        return panel && panel->isVisible() && panel->objectName() == QLatin1String("DecoderSettingsPanel") ? panel
                                                                                                         : nullptr;
    }
    // Writes a SER of `frames` frames and opens it; the panel opens with it.
    bool LoadSer(int serColorId, int type, int frames = 3, int width = 64, int height = 64,
                 const QString& name = QStringLiteral("video.ser"))
    {
        // The && stops at a failed write, so the window is not asked to open a file that was not
        // written. True means both steps worked; the panel is then open and a test fetches it with
        // Decoder().
        const QString path = folder.file(name);
        return WriteSerFile(path, VideoFrames(frames, width, height, type), serColorId) &&
               window->GetDisplayVideoFile_FromDisk(path);
    }
    OpenedStream* Stream() const { return window->GetOpenedStream(); }
    static QList<int> EnabledCodes(userWidgets* panel)
    {
        // Walks the buttons in order, so the codes come out ascending and can be compared directly
        // with a list such as {1, 3, 4, 5, 6}. Button 0 gives code 1. With no button enabled the
        // list is empty, as the "Nothing" row expects.
        QList<int> codes;
        for (int i = 0; i < panel->colorsCodeButtons.size(); ++i)
            if (panel->colorsCodeButtons[i]->isEnabled())
                codes.append(i + 1);
        return codes;
    }
    static int CheckedCode(userWidgets* panel)
    {
        // Returns the code of the first checked button, index plus one. 0 means that no button is
        // checked, which is the state expected with nothing loaded.
        for (int i = 0; i < panel->colorsCodeButtons.size(); ++i)
            if (panel->colorsCodeButtons[i]->isChecked())
                return i + 1;
        return 0;
    }
    static int CheckedFactor(userWidgets* panel)
    {
        // The place in this list is the button's index: a check on button 2 returns 16. The result
        // 0 is no factor and means that no button is checked.
        const int factors[4] = {1, 4, 16, 64};
        for (int i = 0; i < 4; ++i)
            if (panel->colorsFactorButtons[i]->isChecked())
                return factors[i];
        return 0;
    }
    // True needs all the buttons enabled, so one disabled button is enough for false. An expected
    // false therefore does not show that the whole group is disabled.
    static bool FactorsEnabled(userWidgets* panel)
    {
        for (QRadioButton* b : panel->colorsFactorButtons)
            if (!b->isEnabled())
                return false;
        return true;
    }
    // Takes the code, not the index: code 4 presses button 3. The code must lie between 1 and the
    // number of buttons, as nothing checks it here. A simulated mouse click is used so that the
    // panel reacts as it does to a user, which setting the check mark in code need not bring
    // about.
    static void ClickCode(userWidgets* panel, int code) { QTest::mouseClick(panel->colorsCodeButtons[code - 1], Qt::LeftButton); }
    // Takes the index, not the factor: 1 presses the button of factor 4 and 2 that of factor 16.
    static void ClickFactor(userWidgets* panel, int index) { QTest::mouseClick(panel->colorsFactorButtons[index], Qt::LeftButton); }
    // The values are passed as text so that a test can write one that is out of range or no number
    // at all, such as "100" or "nan". The write is not checked here, so a failure would only show
    // in the load that follows.
    QString WriteQc2(const QString& name, const QString& code, const QString& factor, const QString& orientation)
    {
        const QString path = folder.file(name);
        TestFile_Write(path, QStringLiteral("[color_id_parameter]\ncolor_id=%1\nnormalizefactor=%2\nfits_orientation=%3\n")
                                 .arg(code, factor, orientation)
                                 .toLatin1());
        return path;
    }
    // LoadP on the open panel with the file chosen in its dialog; the boxes seen.
    QStringList LoadP(userWidgets* panel, const QString& path, std::vector<ModalScript::Step> more = {})
    {
        // The file dialog is the first modal window to appear, so its step has to come first; the
        // steps in `more` then answer the boxes that the loading itself brings up.
        std::vector<ModalScript::Step> steps{ChooseFile(path)};
        for (auto& step : more)
            steps.push_back(step);
        // The script must exist before the click: the dialog is modal and holds the click until
        // something answers it.
        ModalScript script(steps);
        Click(panel, QStringLiteral("LoadP"));
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns from the function without
        // a value and so does not compile in one that returns a list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.Done(); }, 5000));
        // One entry for each window answered, in order: entry 0 belongs to the file dialog, and a
        // box that follows it is entry 1.
        return script.Seen();
    }
};

// One row of the state table: the first fields say what to load, the rest what the panel must then
// show.
struct StateCase {
    const char* name;
    // "nothing", "ser" or "png".
    const char* source;
    // The OpenCV type of the generated frames or image. It is not used to load anything in the
    // "nothing" row.
    int type;
    // The colour id written into the SER file, read for "ser" rows alone. It is not the panel's
    // code: the table pairs id 100 with code 7 and id 8 with code 3.
    int serColorId;
    // The codes whose buttons must be enabled, ascending, because they are compared as a list with
    // what EnabledCodes returns.
    QList<int> codes;
    // Whether all the factor buttons are enabled. In the table this holds for the 16-bit mono SER
    // and for no other row.
    bool factors;
    // The code checked on opening, or 0 for none.
    int checkedCode;
    // Expected state of both "Register" and "RegisterDS", which the table enables for the SER rows
    // and not for a single file or an empty window.
    bool streamButtons;
};

// Adds the table row to the panel fixture; the body stays empty because loading, clicking and
// reading back are all inherited.
class DecoderStateTest : public DecoderPanelTest, public ::testing::WithParamInterface<StateCase>
{
};

}  // namespace

TEST_P(DecoderStateTest, ControlsFollowWhatIsLoaded)
{
    const StateCase& c = GetParam();
    const QString source = QLatin1String(c.source);
    if (source == QLatin1String("ser")) {
        // Loading a stream opens the panel by itself, so the action is not called in this branch.
        // A single image or an empty window does not bring it up, hence the explicit call in the
        // other one.
        ASSERT_TRUE(LoadSer(c.serColorId, c.type));
    } else {
        if (source == QLatin1String("png")) {
            ASSERT_TRUE(LoadImage(TestImage_Ramp(40, 30, c.type)));
        }
        window->on_actionColor_decoder_triggered();
    }
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Decoder for Video and Files"));
    EXPECT_EQ(EnabledCodes(panel), c.codes);
    EXPECT_EQ(FactorsEnabled(panel), c.factors);
    // Factor 1 is checked for each source, even where the factor buttons are disabled.
    EXPECT_EQ(CheckedFactor(panel), 1);
    EXPECT_EQ(CheckedCode(panel), c.checkedCode);
    // "LoadP", "SaveP" and "Abort" need something loaded, be it a stream or a single file, while
    // the two register buttons have a column of their own because a single file does not enable
    // them.
    const bool loaded = source != QLatin1String("nothing");
    EXPECT_EQ(Button(panel, QStringLiteral("LoadP"))->isEnabled(), loaded);
    EXPECT_EQ(Button(panel, QStringLiteral("SaveP"))->isEnabled(), loaded);
    EXPECT_EQ(Button(panel, QStringLiteral("Register"))->isEnabled(), c.streamButtons);
    EXPECT_EQ(Button(panel, QStringLiteral("RegisterDS"))->isEnabled(), c.streamButtons);
    EXPECT_EQ(Button(panel, QStringLiteral("Abort"))->isEnabled(), loaded);
    // These stay enabled for each source in the table. The button name is streamed into the
    // message because the loop would otherwise not tell which one failed.
    for (const char* always : {"OK", "Open Video", "Open Files", "?", "1: Default top-down", "0: As IRIS soft."})
        EXPECT_TRUE(Button(panel, QLatin1String(always))->isEnabled()) << always;
    // The one row left out is the 16-bit SER, the row in which the factor buttons can be used.
    if (source != QLatin1String("ser") || c.type != CV_16UC1) {
        EXPECT_EQ(Stream()->ScaleFactor, 1.0);
    }
    // The menus stay locked while the panel is open.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // With nothing loaded an orientation change applies nothing.
    if (!loaded) {
        // The change is tried on an empty window: the click must not write a "Settings :" line,
        // the line a setting that was really applied leaves in the log.
        QTest::mouseClick(panel->colorsOrientationIris, Qt::LeftButton);
        EXPECT_FALSE(LogLines().join('\n').contains(QStringLiteral("Settings :")));
    }
    Click(panel, QStringLiteral("OK"));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// The name in each row becomes the suffix of the test's name through the function at the end, so
// it has to be unique and made of letters, digits or underscores. The rows show how the opening
// code is chosen: a mono SER with id 0 starts at 1, the 8-bit one with id 8 at 3, the colour SER
// with id 100 at 7 and the colour image at 2.
INSTANTIATE_TEST_SUITE_P(
    Sources, DecoderStateTest,
    ::testing::Values(StateCase{"Nothing", "nothing", 0, 0, {}, false, 0, false},
                      StateCase{"ColourSer", "ser", CV_8UC3, 100, {1, 7, 8}, false, 7, true},
                      StateCase{"MonoSer16", "ser", CV_16UC1, 0, {1, 3, 4, 5, 6}, true, 1, true},
                      StateCase{"RawSer8", "ser", CV_8UC1, 8, {1, 3, 4, 5, 6}, false, 3, true},
                      StateCase{"MonoFile", "png", CV_8UC1, 0, {1, 3, 4, 5, 6}, false, 1, false},
                      StateCase{"ColourFile", "png", CV_16UC3, 0, {1, 2}, false, 2, false}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(DecoderPanelTest, OpensAfterEveryStreamLoadFromTheMenus)
{
    const QString path = folder.file(QStringLiteral("menu.ser"));
    ASSERT_TRUE(WriteSerFile(path, VideoFrames(3, 64, 64, CV_8UC1), 0));
    // The slot opens a modal file dialog, so it runs inside RunWith, which has the answer ready
    // before the dialog appears.
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [this] { window->LoadVideo_SERorAVI_dialog(); }));
    ASSERT_NE(Decoder(), nullptr);
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // "Open Video" leaves this panel and the next load opens another.
    QPointer<userWidgets> first = Decoder();
    // The pointer has to be a QPointer: the panel is deleted some time after this click, and a
    // plain pointer would then dangle instead of turning null.
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(first, QStringLiteral("Open Video")); }));
    // Waits for both halves of the change. The first panel must be really deleted, not just
    // hidden, and another one must be visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull() && Decoder(); }));
    EXPECT_TRUE(DecoderPanel_PressOk(window));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(DecoderPanelTest, AnAnalysisWindowIsDisabledUntilOk)
{
    // The planetary window is opened before anything is loaded, so the decoder panel later comes
    // up on top of it.
    window->on_actionRegister_triggered();
    QPointer<QDialog> analyze = window->analysisWindow;
    ASSERT_FALSE(analyze.isNull());
    // Loaded from the analysis window's own button.
    const QString path = folder.file(QStringLiteral("planet.ser"));
    ASSERT_TRUE(WriteSerFile(path, VideoFrames(3, 64, 64, CV_8UC1), 0));
    auto* analyzeForm = qobject_cast<Analyze*>(analyze.data())->Form();
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(analyzeForm->pushButton_LoadVideo, Qt::LeftButton); }));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(analyze->isEnabled());
    // With a SER loaded these two are normally enabled, as the state table shows. Opened from an
    // analysis window, the panel offers neither a further analysis nor unloading, which leaves OK
    // as the way back.
    EXPECT_FALSE(Button(panel, QStringLiteral("Register"))->isEnabled());
    EXPECT_FALSE(Button(panel, QStringLiteral("Abort"))->isEnabled());
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(analyze->isEnabled());
    // The analysis window keeps the menus locked.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // Two windows lock the menus here, one after the other. OK on the decoder panel is not enough
    // to free them; they come back when the analysis window closes as well.
    analyze->close();
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(DecoderPanelTest, A16BitFactorIsShownAndKeptWhenTheCodeChanges)
{
    ASSERT_TRUE(LoadSer(0, CV_16UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // Index 1 is factor 4. The click takes effect at once, without OK: both the stream and the log
    // have the new factor on the next lines.
    ClickFactor(panel, 1);
    EXPECT_EQ(Stream()->ScaleFactor, 4.0);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Settings :   FitsOrientation = 1    ScaleFactor = 4.0  ( for SER 16 "
                                                "bits or FITS 16 bits )    ColorID =  1"));
    // The factor already in force changes nothing and says nothing.
    const int lines = LogLines().size();
    ClickFactor(panel, 1);
    EXPECT_EQ(LogLines().size(), lines);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());

    // The panel opened here is another object, so the pointer is fetched again. Its checked factor
    // has to come from the stream, which kept 4, and not from the default of 1.
    window->Form()->actionColor_decoder->trigger();
    panel = Decoder();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(CheckedFactor(panel), 4);
    // Code 3 turns the grey frame into a colour one, hence three channels. The new decoding must
    // not set the factor back to 1 on the way.
    ClickCode(panel, 3);
    EXPECT_EQ(Stream()->GetColorId(), 3);
    EXPECT_EQ(Stream()->ScaleFactor, 4.0);
    EXPECT_EQ(Stream()->currentImage.channels(), 3);
}

TEST_F(DecoderPanelTest, TheCodeInForceOnlyWritesTheLoadedLine)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // Copying a cv::Mat shares its pixels. Equal data pointers at the end thus mean that the frame
    // was not decoded again, and holding this copy keeps the buffer alive, so a new frame could
    // not land at the same address.
    const cv::Mat before = Stream()->currentImage;
    ClickCode(panel, 1);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Loaded :     ColorID =  1      ScaleFactor = 1.0  ( only for SER 16 bits  "
                                                "or  FITS 16 bits )    FitsOrientation = 1"));
    EXPECT_EQ(Stream()->currentImage.data, before.data);
}

TEST_F(DecoderPanelTest, ABayerCodeDecodesTheRawFrameAgain)
{
    // The frames are kept, instead of using LoadSer, because the expected image is computed from
    // the first of them. Width and height differ so that swapping them would show.
    const std::vector<cv::Mat> frames = VideoFrames(3, 64, 48, CV_8UC1);
    const QString path = folder.file(QStringLiteral("raw.ser"));
    ASSERT_TRUE(WriteSerFile(path, frames, 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(path));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    ClickCode(panel, 4);
    cv::Mat expected;
    // The expected image is made from the raw frame with the OpenCV code that belongs to panel
    // code 4. Equality shows that the panel starts from the frame in the file and not from the
    // image on display.
    cv::demosaicing(frames[0], expected, ColorId_VideoBayerCode(4));
    ASSERT_EQ(Stream()->currentImage.type(), CV_8UC3);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Stream()->currentImage, expected));
    EXPECT_EQ(Stream()->GetColorId(), 4);
}

TEST_F(DecoderPanelTest, SavesTheThreeValuesAsQc2)
{
    ASSERT_TRUE(LoadSer(0, CV_16UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // Index 2 is factor 16. With the orientation click below, two of the three saved values differ
    // from their defaults, so the file must hold the panel's present state: code 1, factor 16,
    // orientation 0.
    ClickFactor(panel, 2);
    QTest::mouseClick(panel->colorsOrientationIris, Qt::LeftButton);
    const QString path = folder.file(QStringLiteral("decode.qc2"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("SaveP")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Decode parameters :  file saved !"));
    EXPECT_EQ(QString::fromLatin1(TestFile_Read(path)),
              QStringLiteral("[color_id_parameter]\ncolor_id=1\nnormalizefactor=16\nfits_orientation=0\n"));
    // The setting is written only when leaving.
    EXPECT_EQ(window->GetFitsOrientation(), 1);
    // The cancelled save is checked through its own log line, which differs from the one for a
    // finished save above.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("SaveP")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Decode parameters :  file not saved !"));
}

TEST_F(DecoderPanelTest, LoadingQc2FollowsTheSource)
{
    // A code the mono SER does not take: the box, nothing changes.
    ASSERT_TRUE(LoadSer(0, CV_16UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // The extra step answers the box that follows the file dialog, which makes two entries in
    // `seen`. Code 7 is not among those enabled for a mono source, so the stream has to stay at
    // code 1.
    QStringList seen = LoadP(panel, WriteQc2(QStringLiteral("seven.qc2"), "7", "1", "1"), {Answer(QMessageBox::Ok)});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral(" Parameter incompatibility !|No Decode parameters loaded :\n---> codeID= 7")));
    EXPECT_EQ(Stream()->GetColorId(), 1);

    // A factor outside 1 to 64 is 1, with its button.
    ClickFactor(panel, 2);
    ASSERT_EQ(Stream()->ScaleFactor, 16.0);
    // Only the factor is replaced: 100 becomes 1, while code 3 from the same file is still
    // applied.
    LoadP(panel, WriteQc2(QStringLiteral("hundred.qc2"), "3", "100", "1"));
    EXPECT_EQ(Stream()->ScaleFactor, 1.0);
    EXPECT_EQ(CheckedFactor(panel), 1);
    EXPECT_EQ(Stream()->GetColorId(), 3);

    // "nan" passed the range test once, and every 16-bit sample became 0;
    // it is no number, and such a file is not loaded.
    ClickFactor(panel, 2);
    LoadP(panel, WriteQc2(QStringLiteral("nan.qc2"), "3", "nan", "1"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   Decode parameters not loaded !"));
    EXPECT_EQ(Stream()->ScaleFactor, 16.0);
    EXPECT_EQ(CheckedFactor(panel), 16);

    // Any other factor in range applies with the buttons as they were.
    LoadP(panel, WriteQc2(QStringLiteral("two.qc2"), "3", "2", "0"));
    EXPECT_EQ(Stream()->ScaleFactor, 2.0);
    EXPECT_EQ(CheckedFactor(panel), 16);
    EXPECT_EQ(Stream()->FitsOrientation, 0);
    EXPECT_TRUE(panel->colorsOrientationIris->isChecked());

    // Code 0 and a cancelled dialog.
    LoadP(panel, WriteQc2(QStringLiteral("zero.qc2"), "0", "1", "1"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   no parameters loaded   codeID = 0  ! "));
    // The line expected after the cancel differs from the last one of code 0 above, so it must
    // have been written by this click.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("LoadP")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   Decode parameters not loaded !"));
}

TEST_F(DecoderPanelTest, An8BitSourceTakesOnlyTheCodeFromQc2)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // Factor 16 and orientation 0 are both valid values, yet an 8-bit source leaves them aside:
    // the scale stays at 1.0 and the row order at 1, while code 5 is applied.
    LoadP(panel, WriteQc2(QStringLiteral("bayer.qc2"), "5", "16", "0"));
    EXPECT_EQ(Stream()->GetColorId(), 5);
    EXPECT_EQ(Stream()->ScaleFactor, 1.0);
    EXPECT_EQ(Stream()->FitsOrientation, 1);
    EXPECT_TRUE(panel->colorsOrientationTopDown->isChecked());
}

TEST_F(DecoderPanelTest, OneLoadAfterAnotherLeavesOnePanelAndClosingTheFileNone)
{
    // Counts visible panels only, because a closed panel may still be a child of the window until
    // Qt deletes it.
    auto openPanels = [this] {
        int open = 0;
        for (QDialog* panel : window->findChildren<QDialog*>(QStringLiteral("DecoderSettingsPanel")))
            open += panel->isVisible() ? 1 : 0;
        return open;
    };
    ASSERT_TRUE(LoadSer(0, CV_8UC1));
    QPointer<userWidgets> first = Decoder();
    ASSERT_NE(first, nullptr);
    // Changes the row order without pressing OK, so that storing it is left to the load that
    // follows.
    QTest::mouseClick(first->colorsOrientationIris, Qt::LeftButton);
    // The next load leaves the first panel as its OK does: the row order is kept.
    ASSERT_TRUE(LoadSer(0, CV_8UC1, 4, 64, 64, QStringLiteral("second.ser")));
    EXPECT_EQ(openPanels(), 1);
    userWidgets* second = Decoder();
    ASSERT_NE(second, nullptr);
    // By now `first` may already be null if the panel was deleted; the comparison holds in that
    // case too.
    EXPECT_NE(second, first.data());
    EXPECT_EQ(window->GetFitsOrientation(), 0);
    EXPECT_TRUE(second->colorsOrientationIris->isChecked());
    // The panel goes with the file.
    window->CloseAnyFileLoaded();
    EXPECT_EQ(openPanels(), 0);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(DecoderPanelTest, AbortUnloads)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // The orientation is changed so that Abort has something to drop. OK would store 0, as the
    // next test shows; Abort has to leave both the setting and the stream at 1.
    QTest::mouseClick(panel->colorsOrientationIris, Qt::LeftButton);
    Click(panel, QStringLiteral("Abort"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_FALSE(Stream()->IsAnythingLoaded());
    // The stream takes the setting's row order back.
    EXPECT_EQ(Stream()->FitsOrientation, 1);
    EXPECT_EQ(window->GetFitsOrientation(), 1);
}

TEST_F(DecoderPanelTest, OkSavesTheOrientationAndLabelsThePlayer)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->colorsOrientationIris, Qt::LeftButton);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(window->GetFitsOrientation(), 0);
    // The label sums up the three values the panel leaves behind: row order 0 from the click,
    // factor 1 and code 1 as loaded.
    EXPECT_EQ(window->Form()->label_infoDecodeParams->text(), QStringLiteral("Fits=0    Scale=1X    IDc=1"));
}

TEST_F(DecoderPanelTest, RegisterOpensThePlanetaryWindow)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1, 3, 64, 64));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // The row order is changed first because "Register" has to store it on leaving, just as OK
    // does.
    QTest::mouseClick(panel->colorsOrientationIris, Qt::LeftButton);
    Click(panel, QStringLiteral("Register"));
    ASSERT_TRUE(WaitPanelClosed());
    ASSERT_FALSE(window->analysisWindow.isNull());
    // `analysisWindow` holds either kind of analysis window, so the cast is what tells the
    // planetary one from the deep-sky one.
    EXPECT_NE(qobject_cast<Analyze*>(window->analysisWindow.data()), nullptr);
    EXPECT_EQ(window->GetFitsOrientation(), 0);
    window->analysisWindow->close();
}

TEST_F(DecoderPanelTest, RegisterDSOpensTheDeepSkyWindow)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1, 3, 64, 64));
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);
    // As with "Register", the changed row order shows that this way out stores the setting too.
    QTest::mouseClick(panel->colorsOrientationIris, Qt::LeftButton);
    Click(panel, QStringLiteral("RegisterDS"));
    ASSERT_TRUE(WaitPanelClosed());
    ASSERT_FALSE(window->analysisWindow.isNull());
    EXPECT_NE(qobject_cast<AnalyzeDS*>(window->analysisWindow.data()), nullptr);
    EXPECT_EQ(window->GetFitsOrientation(), 0);
    window->analysisWindow->close();
}

TEST_F(DecoderPanelTest, RefusedAfterAnAnalysis)
{
    ASSERT_TRUE(LoadSer(0, CV_8UC1));
    // The panel opened by the load has to go first; Decoder() would otherwise still return it and
    // the null checks below would fail.
    ASSERT_TRUE(DecoderPanel_PressOk(window));
    ASSERT_TRUE(WaitPanelClosed());
    // The flag is set by hand in place of running an analysis; the panel's action refuses to open
    // while it is set.
    Stream()->registered = true;
    window->Form()->actionColor_decoder->trigger();
    EXPECT_EQ(Decoder(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR : not allowed after ANALYZE :   --> Click on Reload ?"));
    // Cleared again so that the second refusal comes from the selected area alone, which its
    // different message confirms.
    Stream()->registered = false;
    Stream()->target.w = 10;
    Stream()->target.h = 12;
    window->Form()->actionColor_decoder->trigger();
    EXPECT_EQ(Decoder(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR : not allowed after ANALYZE ROI selection :   --> Click on Reload ?"));
}

TEST_F(DecoderPanelTest, ReloadingAFileWithUndoStepsAsksFirst)
{
    const cv::Mat image = TestImage_Ramp(40, 30, CV_8UC1);
    ASSERT_TRUE(LoadImage(image));
    const cv::Mat changed = image + 1;
    // Adding the first step stores the image before and the one after, which is why the count
    // expected below is 2 and not 1.
    ASSERT_TRUE(window->GetUndoRedoHistory()->AddStep(image, changed));
    window->on_actionColor_decoder_triggered();
    userWidgets* panel = Decoder();
    ASSERT_NE(panel, nullptr);

    // The question comes up in the middle of the click, so its answer must be in place beforehand.
    ModalScript no({Answer(QMessageBox::No)});
    ClickCode(panel, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return no.Done(); }));
    EXPECT_EQ(no.Seen().value(0), QStringLiteral(" Decoder settings |Reloading the file clears the Undo history !\nContinue ?|"));
    EXPECT_EQ(Stream()->GetColorId(), 1);
    // The click had already moved the check mark to code 3. After No it must be back at code 1, or
    // the panel would show a decoding that was not applied.
    EXPECT_EQ(CheckedCode(panel), 1);
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);

    // The same click with Yes: the file is read again in code 3 and the history is emptied, as the
    // question says.
    ModalScript yes({Answer(QMessageBox::Yes)});
    ClickCode(panel, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return yes.Done(); }));
    EXPECT_EQ(Stream()->GetColorId(), 3);
    EXPECT_EQ(Stream()->currentImage.channels(), 3);
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(DecoderPanelTest, X11_DecoderAndMasterPanelCaptionsFit)
{
    // Whether a caption fits depends on the fonts of the platform, so the check is skipped on any
    // other than "xcb".
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The look is applied before any panel opens, so that the captions are measured in the
    // application's own style.
    ApplyApplicationLook(*qApp);
    for (const char* slot : {"on_actionColor_decoder_triggered", "on_actionMake_an_Offset_triggered",
                             "on_actionMake_Dark_from_AVI_triggered", "on_actionMake_a_flat_triggered"}) {
        // Adds the slot's name to any failure below, since the loop runs the same checks on four
        // panels.
        SCOPED_TRACE(slot);
        userWidgets* panel = OpenPanel(slot);
        ASSERT_NE(panel, nullptr);
        // The captions are measured once the window is on screen, when its layout has given the
        // widgets their sizes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(panel, 3, &walked);
        // Guards the check itself: a walk that found hardly any captions would report no overflow
        // and pass without having tested much.
        EXPECT_GT(walked, 6);
        EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
        panel->close();
        ASSERT_TRUE(WaitPanelClosed());
    }
}
