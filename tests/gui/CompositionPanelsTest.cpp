// The composition panels and the new-image panel, through their actions,
// buttons, spin boxes and move pads on files written here: the opening offer,
// the inputs and their refusals, the results, Save with its question, Reset
// and Exit.
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <opencv2/imgproc.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Geometry.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "support/TestImages.h"

namespace {

// An 8-bit image as Pillow decodes it, in our channel order; empty on failure.
cv::Mat ComposePillowRead8(const QString& path)
{
    // The fixed path is preferred when it exists; otherwise the bare name leaves the search to
    // PATH.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    // The script prints two lines, the mode with width and height, then the pixels in hex, so raw
    // bytes cannot be mistaken for line ends. A 16 x 12 RGB image gives "RGB 16 12" and 576 bytes
    // as 1152 hex digits.
    const ExternalToolResult run = ExternalTool_Run(
        python, {QStringLiteral("-c"),
                 QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                "print(im.mode, im.size[0], im.size[1])\nprint(im.tobytes().hex())\n"),
                 path});
    // The final line end leaves an empty third element after the split, hence the test for fewer
    // than two lines rather than for exactly two.
    const QList<QByteArray> lines = run.out.split('\n');
    if (run.exitCode != 0 || lines.size() < 2)
        return cv::Mat();
    const QList<QByteArray> head = lines[0].split(' ');
    if (head.size() != 3)
        return cv::Mat();
    // Only 8-bit RGB and grey are accepted. Any other mode gives 0 channels and so an empty
    // result, which is why 16-bit files are compared by digest in the merge test.
    const int channels = head[0] == "RGB" ? 3 : head[0] == "L" ? 1 : 0;
    const QByteArray bytes = QByteArray::fromHex(lines[1]);
    const int width = head[1].toInt(), height = head[2].toInt();
    // The byte count must match before the matrix below is laid over the buffer, because that
    // matrix trusts width, height and channels and would read past a shorter one.
    if (channels == 0 || bytes.size() != width * height * channels)
        return cv::Mat();
    // This matrix only borrows the memory of bytes, which dies with the function. Both branches
    // below therefore put the pixels into a matrix that owns them.
    cv::Mat read(height, width, CV_8UC(channels), const_cast<char*>(bytes.constData()));
    cv::Mat ours;
    if (channels == 3)
        cv::cvtColor(read, ours, cv::COLOR_RGB2BGR);
    else
        ours = read.clone();
    return ours;
}

// Shared steps for the panel tests. The dialog steps made by SaveAs and Answered run while RunWith
// carries out the action, and leave what they saw in proposed and titles, so a test reads those
// two only after RunWith has returned.
class CompositionPanelsTest : public PanelTest
{
protected:
    // Returns the full path even if saving failed. The failure is recorded with EXPECT because a
    // fatal ASSERT cannot be used in a function that returns a value.
    QString Write(const cv::Mat& image, const QString& name)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(SaveMatToFile(image, path, 1)) << name.toStdString();
        return path;
    }
    // Presses a load button and chooses path in its open dialog.
    void LoadThrough(QAbstractButton* button, const QString& path)
    {
        // The assertion leaves only this helper, not the test that called it: a missing button is
        // reported and the test goes on without the file.
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(button, Qt::LeftButton); }));
    }
    // Finds the button by its caption and hands it to the overload above, which also reports a
    // caption that matches nothing.
    void LoadThrough(userWidgets* panel, const QString& caption, const QString& path)
    {
        LoadThrough(Button(panel, caption), path);
    }
    // The save dialog's step: remembers the name proposed, chooses path.
    ModalScript::Step SaveAs(const QString& path)
    {
        // The path is captured by value because the step runs later, when the dialog is open. A
        // box of another kind is left alone and proposed keeps its former value.
        return [this, path](QWidget* box) {
            if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
                // This has to be read before the choice below replaces the selection. With nothing
                // selected, value(0) gives an empty string instead of failing.
                proposed = dialog->selectedFiles().value(0);
                GuiTest_ChooseFileAndAccept(dialog, path);
            }
        };
    }
    // A message box's step: remembers its title, then presses the button.
    ModalScript::Step Answered(int button)
    {
        // The title is taken first, since pressing the button may close the box. Titles are
        // appended and never cleared here, so titles.value(0) is the first box answered in the
        // whole test, not the latest.
        return [this, button](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                titles << message->windowTitle();
            Answer(button)(box);
        };
    }
    // Checks file name and folder separately, against the start folder as it is at the time of
    // this call. Call it after a SaveAs step has run; before that proposed is empty.
    bool ProposedInCurrentFolder(const QString& name)
    {
        return QFileInfo(proposed).fileName() == name &&
               QFileInfo(proposed).absolutePath() == QFileInfo(window->DialogStartFolder()).absoluteFilePath();
    }

    // Overwritten by each SaveAs step, so it holds the latest proposal only.
    QString proposed;
    QStringList titles;
};

// ---- opening ----

class CompositionOpeningTest : public CompositionPanelsTest, public ::testing::WithParamInterface<const char*>
{
};

// Runs the same three openings for each action: refused with a file loaded, accepted with a file
// loaded, and with nothing loaded.
TEST_P(CompositionOpeningTest, OffersToCloseWhatIsLoadedAndOpensOnAnEmptyApplication)
{
    const char* slot = GetParam();
    ASSERT_TRUE(LoadImage(TestImage_Random(16, 12, CV_8UC3, 7)));
    // A deep copy, since a plain matrix copy would share its pixels with the current image and the
    // comparison after Abort could miss a change.
    const cv::Mat loaded = Current().clone();
    // Abort must leave no panel behind and keep both the loaded state and the pixels.
    EXPECT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))}, [&] { OpenPanel(slot); }));
    EXPECT_TRUE(window->toolPanel.isNull());
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), loaded));

    userWidgets* panel = nullptr;
    EXPECT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))}, [&] { panel = OpenPanel(slot); }));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    // The panel has to be gone before the next opening, otherwise the last part would not start
    // from an empty application.
    panel->LRGB2RGB_Exit();
    ASSERT_TRUE(WaitPanelClosed());

    // Nothing loaded: no question (a box would be answered "Abort"), the panel opens at once.
    ModalScript guard({ClickButton(QStringLiteral("Abort"))});
    panel = OpenPanel(slot);
    // The Abort step must still be waiting: had a question appeared, the guard would have used it
    // up.
    EXPECT_FALSE(guard.Done());
    ASSERT_NE(panel, nullptr);
    panel->LRGB2RGB_Exit();
    EXPECT_TRUE(WaitPanelClosed());
}

INSTANTIATE_TEST_SUITE_P(Actions, CompositionOpeningTest,
                         ::testing::Values("on_actionLColor_to_RGB_triggered", "on_actionLRGB_to_RGB_triggered",
                                           "on_actionAlign_2_images_triggered", "on_actionMerge2files_triggered",
                                           "on_actionNew_File_triggered"));

// ---- L + colour ----

TEST_F(CompositionPanelsTest, LuminanceAndColourComposeOnceBothAreLoaded)
{
    // Both images have the same size and depth, which this panel requires of the pair.
    const cv::Mat luminance = TestImage_Random(16, 12, CV_8UC1, 7), colour = TestImage_Random(16, 12, CV_8UC3, 7);
    const QString lumPath = Write(luminance, QStringLiteral("lum.png"));
    const QString colourPath = Write(colour, QStringLiteral("colour.png"));
    userWidgets* panel = OpenPanel("on_actionLColor_to_RGB_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Conversion  L(RGB)  to  RGB "));

    LoadThrough(panel, QStringLiteral("Lum"), lumPath);
    // One file is not enough: nothing is computed and Save stays disabled until the second one
    // arrives, which triggers exactly one run.
    EXPECT_EQ(panel->compositionRuns, 0);
    EXPECT_FALSE(panel->composeSave->isEnabled());
    EXPECT_EQ(panel->composeFiles[0]->text(), QStringLiteral("lum.png"));
    LoadThrough(panel, QStringLiteral("RGB"), colourPath);
    EXPECT_EQ(panel->compositionRuns, 1);
    EXPECT_TRUE(panel->composeSave->isEnabled());

    // The reference: Lab in float, L from the luminance x 100/256 rounded.
    cv::Mat scaled, lab, expected, floatColour;
    // For float input OpenCV expects BGR between 0 and 1 and returns L between 0 and 100, so the
    // levels are divided by 255 here and multiplied back at the end.
    colour.convertTo(floatColour, CV_32F, 1.0 / 255.0);
    cv::cvtColor(floatColour, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    // Going through CV_8U makes L a whole number: a luminance of 200 gives 78.125 and becomes 78,
    // while 255 gives 99.6 and becomes 100. Only then is it turned to float to replace the L
    // plane.
    luminance.convertTo(scaled, CV_8U, 100.0 / 256.0);
    scaled.convertTo(planes[0], CV_32F);
    cv::merge(planes, lab);
    cv::cvtColor(lab, floatColour, cv::COLOR_Lab2BGR);
    floatColour.convertTo(expected, CV_8U, 255.0);
    // One level of difference is allowed for rounding between the two computations.
    EXPECT_LE(TestImage_MaxDiff(Current(), expected), 1.0);

    // The move pad: one computation per press, "0" one more.
    for (int i = 0; i < 3; ++i)
        Click(panel->composeMovePad, QStringLiteral("R"));
    // Three presses add up to 0.6, so each moves by 0.2. The tolerance covers binary fractions,
    // and the count goes from 1 to 4, one run per press.
    EXPECT_NEAR(panel->composeDx->value(), 0.6, 1e-9);
    EXPECT_EQ(panel->compositionRuns, 4);
    Click(panel->composeMovePad, QStringLiteral("0"));
    EXPECT_EQ(panel->composeDx->value(), 0.0);
    EXPECT_EQ(panel->compositionRuns, 5);

    Click(panel, QStringLiteral("Exit"));
    EXPECT_TRUE(WaitPanelClosed());
    // Exit leaves the application empty, not with the composed image.
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_TRUE(Current().empty());
}

TEST_F(CompositionPanelsTest, SixteenBitLuminanceOfFullScaleGivesLightnessHundred)
{
    const QString lumPath = Write(cv::Mat(12, 16, CV_16UC1, cv::Scalar(65535)), QStringLiteral("lum16.tif"));
    // A neutral colour: a and b are 0, so L = 100 is full white.
    const QString colourPath = Write(cv::Mat(12, 16, CV_16UC3, cv::Scalar::all(30000)), QStringLiteral("colour16.tif"));
    userWidgets* panel = OpenPanel("on_actionLColor_to_RGB_triggered");
    ASSERT_NE(panel, nullptr);
    // The colour file goes first here, so it is the luminance that completes the pair and starts
    // the composition.
    LoadThrough(panel, QStringLiteral("RGB"), colourPath);
    LoadThrough(panel, QStringLiteral("Lum"), lumPath);
    ASSERT_EQ(Current().type(), CV_16UC3);
    cv::Mat planes[3];
    ASSERT_TRUE(Calculate::ColorSpace_Split(Current(), planes));
    double low = 0, high = 0;
    cv::minMaxLoc(planes[0], &low, &high);
    EXPECT_NEAR(low, 100.0, 0.05);
    EXPECT_NEAR(high, 100.0, 0.05);
    // Viewing the three channels as one lets a single minimum cover them all. Accepting 65534
    // leaves room for one level of rounding.
    cv::minMaxLoc(Current().reshape(1), &low, &high);
    EXPECT_GE(low, 65534.0);
    panel->LRGB2RGB_Exit();
}

struct ComposeRefusalCase {
    // An empty string means that no file is loaded before the refused one.
    const char* firstButton;
    const char* firstFile;
    const char* button;
    const char* file;
    // The complete log line expected, compared as a whole and found exactly once.
    const char* line;
};

class LuminanceColourRefusalTest : public CompositionPanelsTest, public ::testing::WithParamInterface<ComposeRefusalCase>
{
};

// Loads at most one good file, then one that must be refused, and compares the panel's names,
// images and run count with those from before the refusal.
TEST_P(LuminanceColourRefusalTest, RefusedFileChangesNothing)
{
    const ComposeRefusalCase c = GetParam();
    Write(TestImage_Random(16, 12, CV_8UC1, 7), QStringLiteral("mono.png"));
    Write(TestImage_Random(16, 12, CV_8UC3, 7), QStringLiteral("colour.png"));
    Write(TestImage_Random(20, 12, CV_8UC1, 7), QStringLiteral("wide.png"));
    Write(TestImage_Random(16, 12, CV_16UC1, 7), QStringLiteral("mono16.tif"));
    userWidgets* panel = OpenPanel("on_actionLColor_to_RGB_triggered");
    ASSERT_NE(panel, nullptr);
    // Tests the first character, so the cases with an empty caption skip this load.
    if (*c.firstButton)
        LoadThrough(panel, QLatin1String(c.firstButton), folder.file(QLatin1String(c.firstFile)));
    const QString lumName = panel->composeFiles[0]->text(), colourName = panel->composeFiles[1]->text();
    // These copies share the pixel buffers and keep them alive, so an equal data pointer later
    // really means the same buffer and not a new one at a reused address. For a slot with no image
    // both pointers are null.
    const cv::Mat lum = panel->firstWorkImage, colour = panel->secondWorkImage;
    LoadThrough(panel, QLatin1String(c.button), folder.file(QLatin1String(c.file)));
    EXPECT_EQ(LogLines().count(QLatin1String(c.line)), 1) << LogLines().join('|').toStdString();
    EXPECT_EQ(panel->composeFiles[0]->text(), lumName);
    EXPECT_EQ(panel->composeFiles[1]->text(), colourName);
    EXPECT_EQ(panel->firstWorkImage.data, lum.data);
    EXPECT_EQ(panel->secondWorkImage.data, colour.data);
    EXPECT_EQ(panel->compositionRuns, 0);
    panel->LRGB2RGB_Exit();
}

// The first two cases put a file with the wrong number of channels in each slot. The third shows
// that even reloading the same slot is held to the size already there, 20 x 12 against 16 x 12.
// The fourth differs in depth only, 16 bits against 8.
INSTANTIATE_TEST_SUITE_P(
    Files, LuminanceColourRefusalTest,
    ::testing::Values(ComposeRefusalCase{"", "", "Lum", "colour.png", "ERROR : load a monochrome image !"},
                      ComposeRefusalCase{"", "", "RGB", "mono.png", "ERROR : load RGB image !"},
                      ComposeRefusalCase{"Lum", "mono.png", "Lum", "wide.png", "ERROR : size or depth are different !"},
                      ComposeRefusalCase{"RGB", "colour.png", "Lum", "mono16.tif", "ERROR : size or depth are different !"}));

TEST_F(CompositionPanelsTest, LuminanceColourSaveProposesItsNameAndYesLoadsTheFile)
{
    const QString lumPath = Write(TestImage_Random(16, 12, CV_8UC1, 7), QStringLiteral("lum.png"));
    const QString colourPath = Write(TestImage_Random(16, 12, CV_8UC3, 7), QStringLiteral("colour.png"));
    userWidgets* panel = OpenPanel("on_actionLColor_to_RGB_triggered");
    ASSERT_NE(panel, nullptr);
    LoadThrough(panel, QStringLiteral("Lum"), lumPath);
    LoadThrough(panel, QStringLiteral("RGB"), colourPath);
    // Copied because answering Yes later closes the panel and loads a file, and the result must
    // still be comparable after that.
    const cv::Mat composed = Current().clone();

    const QString first = folder.file(QStringLiteral("composed.png"));
    // Answering No still writes the file but keeps the panel open, so the second Save below can
    // use the same composition.
    ASSERT_TRUE(RunWith({SaveAs(first), Answered(QMessageBox::No)}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_TRUE(ProposedInCurrentFolder(QStringLiteral("outRGB.png")));
    EXPECT_EQ(titles.value(0), QStringLiteral(" Saved file "));
    EXPECT_FALSE(window->toolPanel.isNull());
    // Pillow reads the file back, so an error shared by the program's own writer and reader would
    // still show.
    EXPECT_EQ(TestImage_MaxDiff(ComposePillowRead8(first), composed), 0.0);

    const QString second = folder.file(QStringLiteral("composed2.png"));
    ASSERT_TRUE(RunWith({SaveAs(second), Answered(QMessageBox::Yes)}, [&] { Click(panel, QStringLiteral("Save")); }));
    // Yes closes the panel and loads the file just written, whose pixels must equal the
    // composition.
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), composed));
}

// ---- L+R+G+B ----

TEST_F(CompositionPanelsTest, LayersComposeWithTheirOwnGainsAndShifts)
{
    // Two levels in the red layer let one gain show both outcomes: at 1.5 the left half goes from
    // 100 to 150, and the right half from 200 to 300, which is clipped to 255.
    cv::Mat red(12, 16, CV_8UC1, cv::Scalar(100));
    red.colRange(8, 16).setTo(200);
    const QString redPath = Write(red, QStringLiteral("red.png"));
    const QString greenPath = Write(cv::Mat(12, 16, CV_8UC1, cv::Scalar(60)), QStringLiteral("green.png"));
    const QString bluePath = Write(cv::Mat(12, 16, CV_8UC1, cv::Scalar(30)), QStringLiteral("blue.png"));
    const QString widePath = Write(cv::Mat(12, 20, CV_8UC1, cv::Scalar(30)), QStringLiteral("wide.png"));
    userWidgets* panel = OpenPanel("on_actionLRGB_to_RGB_triggered");
    ASSERT_NE(panel, nullptr);

    LoadThrough(panel, QStringLiteral("LoadFile"), redPath);
    // LoadFile fills the layer selected at that moment, which is red when the panel opens, so the
    // layer button must be pressed before each further load.
    Click(panel, QStringLiteral("Green"));
    LoadThrough(panel, QStringLiteral("LoadFile"), greenPath);
    EXPECT_EQ(panel->compositionRuns, 0);
    EXPECT_TRUE(Current().empty());
    Click(panel, QStringLiteral("Blue"));
    LoadThrough(panel, QStringLiteral("LoadFile"), bluePath);
    EXPECT_EQ(panel->compositionRuns, 1);
    ASSERT_EQ(Current().type(), CV_8UC3);
    // The pixel order is blue, green, red, so the red layer's 100 comes last.
    EXPECT_EQ(Current().at<cv::Vec3b>(0, 0), cv::Vec3b(30, 60, 100));

    Click(panel, QStringLiteral("Red"));
    panel->composeGain->setValue(1.5);
    EXPECT_EQ(Current().at<cv::Vec3b>(0, 0), cv::Vec3b(30, 60, 150));
    EXPECT_EQ(Current().at<cv::Vec3b>(0, 15), cv::Vec3b(30, 60, 255));
    const int runs = panel->compositionRuns;

    // Selecting a layer shows its values and computes nothing.
    Click(panel, QStringLiteral("Green"));
    // Green still shows 1.0 although red was set to 1.5: each layer keeps its own gain.
    EXPECT_EQ(panel->composeGain->value(), 1.0);
    EXPECT_EQ(panel->compositionRuns, runs);
    EXPECT_FALSE(panel->composeSave->isEnabled());
    Click(panel->composeMovePad, QStringLiteral("R"));
    EXPECT_EQ(panel->compositionRuns, runs + 1);
    EXPECT_FALSE(panel->composeSave->isEnabled());
    EXPECT_EQ(Current().at<cv::Vec3b>(0, 15), cv::Vec3b(30, 60, 255)) << "only green moves";

    // Green is still the selected layer, so the 20-column file is aimed at green's slot. It is
    // refused with two log lines and the old name stays.
    LoadThrough(panel, QStringLiteral("LoadFile"), widePath);
    EXPECT_EQ(LinesFrom(QStringLiteral("ERROR :  size or depth are different !")),
              QStringList({QStringLiteral("ERROR :  size or depth are different !"),
                           QStringLiteral("TIP :  for file size adjustment : use  ' Working Area '  in Geometry menu ")}));
    EXPECT_EQ(panel->composeFiles[1]->text(), QStringLiteral("green.png"));

    // Reset answered No keeps the layers and recomputes with no gain or shift.
    ASSERT_TRUE(RunWith({Answered(QMessageBox::No)}, [&] { Click(panel, QStringLiteral("Reset")); }));
    EXPECT_EQ(titles.value(0), QStringLiteral("RESET"));
    EXPECT_EQ(panel->composeStep->value(), 5.0);
    // The right half is back at 200, so the gain of 1.5 is gone while the layers are still there.
    EXPECT_EQ(Current().at<cv::Vec3b>(0, 15), cv::Vec3b(30, 60, 200));
    ASSERT_TRUE(RunWith({Answered(QMessageBox::Yes)}, [&] { Click(panel, QStringLiteral("Reset")); }));
    // After Yes no layer counts as loaded, and both the image and the file name are cleared.
    EXPECT_EQ(panel->LRGB2RGB_TestWhichFilesAreLoaded(), 0);
    EXPECT_TRUE(Current().empty());
    EXPECT_TRUE(panel->composeFiles[0]->text().isEmpty());
    panel->LRGB2RGB_Exit();
}

// ---- alignment ----

TEST_F(CompositionPanelsTest, IdenticalImagesGiveBlackDifferencesAndMagentaOverlay)
{
    // With random pixels a shift of even one column would leave non-zero differences, so black
    // views show that the two images lie exactly on each other.
    const cv::Mat grey = TestImage_Random(40, 30, CV_8UC1, 7);
    const QString refPath = Write(grey, QStringLiteral("ref.png"));
    const QString imagePath = Write(grey, QStringLiteral("image.png"));
    userWidgets* panel = OpenPanel("on_actionAlign_2_images_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->alignAngle->isEnabled());
    LoadThrough(panel, QStringLiteral("REF"), refPath);
    // Each load switches to the view of the file just loaded: view 0 for the reference, view 1 for
    // the image.
    EXPECT_TRUE(panel->alignViews[0]->isChecked());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    LoadThrough(panel, QStringLiteral("IMAGE"), imagePath);
    EXPECT_TRUE(panel->alignViews[1]->isChecked());
    EXPECT_TRUE(panel->composeDx->isEnabled());

    // Both are difference views, with a single channel as countNonZero requires. Identical images
    // must give zero everywhere.
    for (int view : {4, 5}) {
        QTest::mouseClick(panel->alignViews[view], Qt::LeftButton);
        EXPECT_EQ(cv::countNonZero(Current()), 0) << view;
    }
    QTest::mouseClick(panel->alignViews[2], Qt::LeftButton);
    ASSERT_EQ(Current().channels(), 3);
    cv::Mat planes[3];
    cv::split(Current(), planes);
    // Blue equals red and green is empty, so every lit pixel is magenta. A misplaced image would
    // make the two planes differ.
    EXPECT_TRUE(Calculate::Mat_IsEqual(planes[0], planes[2]));
    EXPECT_EQ(cv::countNonZero(planes[1]), 0);
    panel->LRGB2RGB_Exit();
}

TEST_F(CompositionPanelsTest, ColourImageOnGreyReferenceIsSavedMovedInItsColours)
{
    const cv::Mat colour = TestImage_Random(40, 30, CV_8UC3, 7);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    const QString refPath = Write(grey, QStringLiteral("ref.png"));
    const QString imagePath = Write(colour, QStringLiteral("image.png"));
    userWidgets* panel = OpenPanel("on_actionAlign_2_images_triggered");
    ASSERT_NE(panel, nullptr);
    // The image is loaded before its reference: it is recognised as RGB, but nothing is shown
    // until the reference follows.
    LoadThrough(panel, QStringLiteral("IMAGE"), imagePath);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Info :   IMAGE is RGB")));
    EXPECT_TRUE(Current().empty());
    LoadThrough(panel, QStringLiteral("REF"), refPath);

    // The REF view: no moves.
    EXPECT_FALSE(panel->alignAngle->isEnabled());
    EXPECT_FALSE(panel->composeDx->isEnabled());
    EXPECT_FALSE(panel->composeMovePad->isEnabled());
    // Called directly because a click on the disabled pad would never arrive. The method itself
    // must refuse the move in this view, leaving the shift at 0.
    panel->Align2Images_ButtonMoveChannelRight();
    EXPECT_EQ(panel->composeDx->value(), 0.0);

    QTest::mouseClick(panel->alignViews[1], Qt::LeftButton);
    ASSERT_TRUE(panel->composeMovePad->isEnabled());
    // A step of whole pixels needs no interpolation, which allows the exact comparison with the
    // saved file below.
    panel->composeStep->setValue(3.0);
    Click(panel->composeMovePad, QStringLiteral("R"));
    EXPECT_EQ(panel->composeDx->value(), 3.0);
    EXPECT_EQ(Current().channels(), 1) << "the views are grey";

    const QString path = folder.file(QStringLiteral("moved.png"));
    ASSERT_TRUE(RunWith({SaveAs(path)}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_TRUE(ProposedInCurrentFolder(QStringLiteral("aligned.png")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Ok :  image saved    %1").arg(path)));
    // A move of 3 to the right puts columns 0 to cols - 4 at 3 to cols - 1 and leaves the first
    // three columns black, in the colours of the file rather than the grey of the views.
    cv::Mat expected = cv::Mat::zeros(colour.size(), colour.type());
    colour.colRange(0, colour.cols - 3).copyTo(expected.colRange(3, colour.cols));
    EXPECT_EQ(TestImage_MaxDiff(ComposePillowRead8(path), expected), 0.0);
    // Unlike the composition panels, this Save is followed by no question and the panel stays
    // open.
    EXPECT_FALSE(window->toolPanel.isNull());
    panel->LRGB2RGB_Exit();
}

// ---- merge ----

struct ComposeMergeCase {
    // Index into the panel's mergeMethods buttons.
    int method;
    int opacity;
    // The 16-bit level that every pixel of the result must have.
    int expected;
};

class MergeMethodTest : public CompositionPanelsTest, public ::testing::WithParamInterface<ComposeMergeCase>
{
};

TEST_P(MergeMethodTest, EightBitFilesMergeIntoSixteenBits)
{
    const ComposeMergeCase c = GetParam();
    // Widening to 16 bits multiplies by 257, so 100 becomes 25700 and 200 becomes 51400, the
    // levels from which most expected results follow.
    const QString target = Write(cv::Mat(12, 16, CV_8UC1, cv::Scalar(100)), QStringLiteral("t.png"));
    const QString merged = Write(cv::Mat(12, 16, CV_8UC1, cv::Scalar(200)), QStringLiteral("s.png"));
    userWidgets* panel = OpenPanel("on_actionMerge2files_triggered");
    ASSERT_NE(panel, nullptr);
    LoadThrough(panel, QStringLiteral("LoadFile"), target);
    // The first load moves the choice on to the other slot, so the same button then loads the
    // second file.
    EXPECT_TRUE(panel->mergeToMerge->isChecked());
    LoadThrough(panel, QStringLiteral("LoadFile"), merged);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("REF image is converted :  8 --> 16 bits")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("IMAGE is converted :  8 --> 16 bits")));
    ASSERT_EQ(Current().type(), CV_16UC1);
    QTest::mouseClick(panel->mergeMethods[c.method], Qt::LeftButton);
    panel->mergeOpacitySlider->setValue(c.opacity);
    EXPECT_EQ(panel->mergeOpacity->value(), c.opacity);
    double low = 0, high = 0;
    cv::minMaxLoc(Current(), &low, &high);
    // Both inputs are uniform, so equal minimum and maximum prove that the whole image has the
    // expected level.
    EXPECT_EQ(low, c.expected);
    EXPECT_EQ(high, c.expected);
    panel->Merge2files_Exit();
}

// Method 0 blends: opacity 50 gives (25700 + 51400) / 2 = 38550. Methods 1 and 2 yield the lower
// and the higher level. In method 3, 20000 is 100 x 200, the product of the 8-bit levels, and
// opacity 0 leaves 100. Method 4 is the difference, 51400 - 25700 = 25700, halved to 12850 at
// opacity 50.
INSTANTIATE_TEST_SUITE_P(Methods, MergeMethodTest,
                         ::testing::Values(ComposeMergeCase{0, 50, 38550}, ComposeMergeCase{0, 0, 25700}, ComposeMergeCase{0, 100, 51400},
                                           ComposeMergeCase{1, 100, 25700}, ComposeMergeCase{2, 100, 51400},
                                           ComposeMergeCase{3, 100, 20000}, ComposeMergeCase{3, 0, 100},
                                           ComposeMergeCase{4, 100, 25700}, ComposeMergeCase{4, 50, 12850}));

TEST_F(CompositionPanelsTest, MergeRefusesAnotherSizeAndSaveLeavesThePanel)
{
    const QString grey = Write(cv::Mat(12, 16, CV_8UC1, cv::Scalar(100)), QStringLiteral("a.png"));
    const QString wide = Write(cv::Mat(12, 20, CV_8UC1, cv::Scalar(100)), QStringLiteral("wide.png"));
    userWidgets* panel = OpenPanel("on_actionMerge2files_triggered");
    ASSERT_NE(panel, nullptr);
    LoadThrough(panel, QStringLiteral("LoadFile"), grey);
    LoadThrough(panel, QStringLiteral("LoadFile"), grey);
    QTest::mouseClick(panel->mergeMethods[4], Qt::LeftButton);
    panel->mergeOpacitySlider->setValue(100);
    EXPECT_EQ(cv::countNonZero(Current()), 0) << "Diff of identical files";

    // After two loads the target slot has to be chosen again, so that the wide file is checked as
    // the reference.
    panel->mergeTarget->setChecked(true);
    LoadThrough(panel, QStringLiteral("LoadFile"), wide);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR for REF image :  size or numbert of channels are different !")));
    // cv::Size takes the width first, so this is the 12-row, 16-column file loaded before the
    // refusal.
    EXPECT_EQ(panel->firstWorkImage.size(), cv::Size(16, 12));
    EXPECT_EQ(panel->composeFiles[0]->text(), QStringLiteral("a.png"));
    EXPECT_TRUE(panel->composeSave->isEnabled());

    const QString first = folder.file(QStringLiteral("m1.png"));
    ASSERT_TRUE(RunWith({SaveAs(first), Answered(QMessageBox::No)}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_TRUE(ProposedInCurrentFolder(QStringLiteral("merged.png")));
    EXPECT_EQ(titles.value(0), QStringLiteral(" Saved merged file "));
    // This panel closes even after No, and then leaves nothing loaded.
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    // The difference of identical files is saved as 16-bit black, so the digest covers the depth
    // as well as the pixels.
    EXPECT_EQ(PillowDigest(first), MatDigest(cv::Mat(12, 16, CV_16UC1, cv::Scalar(0))));

    panel = OpenPanel("on_actionMerge2files_triggered");
    ASSERT_NE(panel, nullptr);
    LoadThrough(panel, QStringLiteral("LoadFile"), grey);
    LoadThrough(panel, QStringLiteral("LoadFile"), grey);
    const QString second = folder.file(QStringLiteral("m2.png"));
    ASSERT_TRUE(RunWith({SaveAs(second), Answered(QMessageBox::Yes)}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    // Both inputs are 100 x 257 = 25700, and the loaded file keeps that 16-bit level.
    EXPECT_EQ(Current().at<ushort>(0, 0), 25700);
}

// ---- new image ----

TEST_F(CompositionPanelsTest, NewImageFollowsTypeColourAndSize)
{
    userWidgets* panel = OpenPanel("on_actionNew_File_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Current().size(), cv::Size(640, 480));
    EXPECT_EQ(Current().type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(Current()), 0);
    // The blank image is displayed without counting as an opened file.
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());

    // With a grey type the red box drives the other two.
    panel->newFileRed->setValue(200);
    EXPECT_EQ(panel->newFileGreen->value(), 200);
    EXPECT_EQ(panel->newFileBlue->value(), 200);
    // The comparison gives a mask that is non-zero where a pixel differs from 200, so a count of 0
    // means the whole image has the new level.
    EXPECT_EQ(cv::countNonZero(Current() != 200), 0);

    panel->newFileWidth->setValue(20000);
    // 20000 x 20000 is 400 million pixels and is refused with a message, whereas 20000 x 480 just
    // before was accepted. The box shows up inside setValue, so the call must run under RunWith.
    EXPECT_TRUE(RunWith({Answered(QMessageBox::Ok)}, [&] { panel->newFileHeight->setValue(20000); }));
    EXPECT_EQ(titles.value(0), QStringLiteral(" Not done ! "));
    EXPECT_FALSE(panel->composeSave->isEnabled());
    EXPECT_EQ(Current().size(), cv::Size(20000, 480)) << "the image shown stays";
    // An acceptable height lifts the refusal without any other action: Save is enabled and the
    // image follows again.
    panel->newFileHeight->setValue(10);
    EXPECT_TRUE(panel->composeSave->isEnabled());
    EXPECT_EQ(Current().size(), cv::Size(20000, 10));
    panel->newFileWidth->setValue(64);

    // Type 3 is 16-bit colour. Changing the type sets the level back to 0 and frees the green box.
    panel->newFileType->setCurrentIndex(3);
    EXPECT_EQ(panel->newFileRed->value(), 0);
    EXPECT_TRUE(panel->newFileGreen->isEnabled());
    auto white = [](QWidget* box) {
        if (auto* dialog = qobject_cast<QColorDialog*>(box)) {
            dialog->setCurrentColor(Qt::white);
            // Queued so that the dialog accepts only after this step has returned to the dialog's
            // event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    };
    ASSERT_TRUE(RunWith({white}, [&] { Click(panel, QStringLiteral("Select")); }));
    // White in the dialog must arrive as 65535, full scale of the 16-bit type, not as 255.
    for (QSpinBox* box : {panel->newFileRed, panel->newFileGreen, panel->newFileBlue})
        EXPECT_EQ(box->value(), 65535);
    ASSERT_EQ(Current().type(), CV_16UC3);
    EXPECT_EQ(Current().at<cv::Vec3w>(5, 5), cv::Vec3w(65535, 65535, 65535));

    panel->newFileType->setCurrentIndex(0);
    EXPECT_EQ(panel->newFileRed->value(), 0);
    EXPECT_FALSE(panel->newFileGreen->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Current().empty());
}

TEST_F(CompositionPanelsTest, NewImageSaveProposesItsNameAndYesLoadsItAsRecent)
{
    userWidgets* panel = OpenPanel("on_actionNew_File_triggered");
    ASSERT_NE(panel, nullptr);
    panel->newFileWidth->setValue(30);
    panel->newFileHeight->setValue(20);
    panel->newFileRed->setValue(77);
    const QString path = folder.file(QStringLiteral("blank.png"));
    // Noted before Save because Yes also loads the file, so the comparison does not depend on what
    // loading does to the start folder.
    const QString start = QFileInfo(window->DialogStartFolder()).absoluteFilePath();
    ASSERT_TRUE(RunWith({SaveAs(path), Answered(QMessageBox::Yes)}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("newfile.png"));
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), start);
    EXPECT_EQ(titles.value(0), QStringLiteral(" New file "));
    EXPECT_TRUE(WaitPanelClosed());
    // Rows come first in cv::Mat, so width 30 and height 20 are written as 20, 30.
    EXPECT_EQ(TestImage_MaxDiff(ComposePillowRead8(path), cv::Mat(20, 30, CV_8UC1, cv::Scalar(77))), 0.0);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    ASSERT_FALSE(window->recentFileActions.isEmpty());
    // The newest entry comes first and carries the full path in its data.
    EXPECT_EQ(window->recentFileActions[0]->data().toString(), path);
}

}  // namespace
