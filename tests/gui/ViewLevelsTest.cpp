// The main viewer's display levels: what is drawn for a black level, a gain
// and an inversion, the group box's state, the channel buttons and the
// automatic levels L1, L2, L3 and LM.
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QGraphicsPixmapItem>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include "MainWindowFixture.h"
#include "ViewTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "support/TestImages.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// One row gives a flat test image, the levels set in the viewer and the 8-bit colour expected on
// screen. The expected values follow one order: add the black level, multiply by the gain, clip to
// the range of the depth, then invert. 16-bit results are divided by 257 for display, since 65535
// / 257 = 255.
struct LevelsCase {
    const char* name;
    int type;
    cv::Scalar sample;  // blue, green, red for colour
    int blackLevel;
    double gain;
    bool invert;
    // For a one-channel type only the first element is filled in; the test compares the other
    // drawn colours with that same element.
    cv::Scalar shown;  // the 8-bit value drawn (blue, green, red)
    bool levelled;     // the group box turns pinkish grey
};

// Worked rows: Mono8Saturated is (200 - 50) x 2 = 300, clipped to 255, and inverting that gives 0.
// Mono16Levels is (30000 - 4300) x 2 = 51400, drawn as 51400 / 257 = 200. Mono16Inverted is 65535
// - 10280 = 55255, drawn as 215. In Colour16Levels the red sample gives (51400 - 2570) x 2 =
// 97660, which clips to 65535 and is drawn as 255.
const LevelsCase kLevelsCases[] = {
    {"Mono8Default", CV_8UC1, {100}, 0, 1.0, false, {100}, false},
    {"Mono8Saturated", CV_8UC1, {200}, -50, 2.0, false, {255}, true},
    {"Mono8SaturatedInverted", CV_8UC1, {200}, -50, 2.0, true, {0}, true},
    {"Mono8SumSaturatedFirst", CV_8UC1, {200}, -250, 7.0, false, {0}, true},
    {"Mono8Gain", CV_8UC1, {100}, 10, 1.5, false, {165}, true},
    {"Mono8InvertedOnly", CV_8UC1, {100}, 0, 1.0, true, {155}, true},
    {"Mono16Default", CV_16UC1, {51400}, 0, 1.0, false, {200}, false},
    {"Mono16Levels", CV_16UC1, {30000}, -4300, 2.0, false, {200}, true},
    {"Mono16Inverted", CV_16UC1, {10280}, 0, 1.0, true, {215}, true},
    {"Colour8Default", CV_8UC3, {10, 100, 200}, 0, 1.0, false, {10, 100, 200}, false},
    {"Colour8Levels", CV_8UC3, {10, 100, 200}, 20, 1.0, true, {225, 135, 35}, true},
    {"Colour16Default", CV_16UC3, {2570, 25700, 51400}, 0, 1.0, false, {10, 100, 200}, false},
    {"Colour16Levels", CV_16UC3, {2570, 25700, 51400}, -2570, 2.0, false, {0, 180, 255}, true},
};

// MainWindowTest already brings the GoogleTest base class, so only the parameter interface is
// added here; deriving from TestWithParam as well would bring in that base a second time.
class ViewLevelsTest : public MainWindowTest, public ::testing::WithParamInterface<LevelsCase>
{
};

// Returns the drawn pixel in blue, green, red order, so that it can be compared index by index
// with the samples of an OpenCV colour image. The arguments are x then y, the reverse of the row
// and column order of cv::Mat::at.
cv::Scalar ShownAt(MainWindow* window, int x, int y)
{
    const QImage shown = ViewTest_Shown(window);
    const QRgb pixel = shown.pixel(x, y);
    return cv::Scalar(qBlue(pixel), qGreen(pixel), qRed(pixel));
}

TEST_P(ViewLevelsTest, DrawsTheLevelledImageAndKeepsTheCurrentOne)
{
    const LevelsCase& c = GetParam();
    Ui::MainWindow* ui = window->Form();
    const cv::Mat image(7, 9, c.type, c.sample);
    ViewTest_ShowImage(window, image);
    // The levels go in through the widgets themselves, so this also covers the path from a changed
    // spin box to a new drawing. No display call is made here.
    ui->spinBox_minLevel->setValue(c.blackLevel);
    ui->doubleSpinBox_Gain->setValue(c.gain);
    if (c.invert)
        QTest::mouseClick(ui->pushButton_Invert, Qt::LeftButton);

    // The image has 7 rows and 9 columns, so x = 4, y = 3 is its centre.
    const cv::Scalar shown = ShownAt(window, 4, 3);
    const int channels = CV_MAT_CN(c.type);
    for (int k = 0; k < channels; ++k)
        EXPECT_EQ(shown[k], c.shown[k]) << "channel " << k;
    // A mono image must come out grey. Comparing green with the single expected value catches a
    // plane drawn into one colour only.
    if (channels == 1) {
        EXPECT_EQ(shown[1], c.shown[0]) << "grey";
    }
    // The style must turn as soon as one of the three settings leaves its default:
    // Mono8InvertedOnly has black level 0 and gain 1, yet counts as levelled.
    EXPECT_EQ(ui->groupBox_Visu->styleSheet(),
              QString::fromLatin1(c.levelled ? Visu::kStyleLevelled : Visu::kStyleNeutral));
    // Displaying never changes the current image.
    const cv::Mat& current = window->GetOpenedStream()->currentImage;
    // The infinity norm is the largest absolute difference over all samples, so 0 means that the
    // stored image is identical to the one shown, not just close to it.
    EXPECT_EQ(cv::norm(current, image, cv::NORM_INF), 0.0);
    EXPECT_EQ(window->GetVisu()->IsViewerInDefaultState(), !c.levelled);
}

// The case name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, which new rows must respect.
INSTANTIATE_TEST_SUITE_P(Cases, ViewLevelsTest, ::testing::ValuesIn(kLevelsCases),
                         [](const ::testing::TestParamInfo<LevelsCase>& info) { return std::string(info.param.name); });

// Whole images with random samples: what is drawn equals the levels applied
// to the image and the result converted for display, sample for sample, for
// images small enough for one pass, large enough to be drawn in strips, and
// a region of a larger image (rows not contiguous).
struct ChainCase {
    const char* name;
    int type;
    cv::Size size;
    // When true, the image is a window cut out of a larger matrix, so its rows are separated by
    // samples that do not belong to it.
    bool region;
    int blackLevel;
    double gain;
    bool invert;
};

// Odd widths and heights are mixed with round ones so that row padding and uneven last strips are
// met. Colour16Default keeps neutral levels and so takes the branch where nothing is applied
// before the conversion.
const ChainCase kChainCases[] = {
    {"Mono8Odd", CV_8UC1, {7, 5}, false, -31, 1.37, false},
    {"Mono8Strips", CV_8UC1, {1031, 777}, false, 12, 0.83, true},
    {"Colour8Strips", CV_8UC3, {613, 509}, false, -40, 2.5, false},
    {"Mono16Strips", CV_16UC1, {701, 499}, false, -3000, 1.71, true},
    {"Colour16Odd", CV_16UC3, {9, 3}, false, 1200, 0.5, false},
    {"Colour16Strips", CV_16UC3, {640, 480}, false, -2570, 3.33, true},
    {"Colour16Default", CV_16UC3, {640, 480}, false, 0, 1.0, false},
    {"Colour16Region", CV_16UC3, {500, 400}, true, -500, 1.25, false},
};

class ViewChainTest : public MainWindowTest, public ::testing::WithParamInterface<ChainCase>
{
};

TEST_P(ViewChainTest, DrawnPixelsAreTheLevelledImage)
{
    const ChainCase& c = GetParam();
    cv::Mat image(c.size, c.type);
    // The upper bound of randu is exclusive, so 256 and 65536 let the largest sample, 255 or
    // 65535, occur. The clipped ends of the range are therefore exercised too.
    cv::randu(image, 0, CV_MAT_DEPTH(c.type) == CV_16U ? 65536 : 256);
    if (c.region) {
        cv::Mat larger(c.size.height + 20, c.size.width + 30, c.type);
        // The bound of 65536 suits 16-bit samples, the depth of the one region row in the table.
        // An 8-bit region row would need 256 here, as above.
        cv::randu(larger, 0, 65536);
        // This takes a view, not a copy: the rows keep the step of the larger matrix. The margins
        // of 30 columns and 20 rows leave room for the offset, as 17 + 500 = 517 of 530 columns
        // and 9 + 400 = 409 of 420 rows. Code that walks the data as one block would read the
        // margin and fail the comparison.
        image = larger(cv::Rect(17, 9, c.size.width, c.size.height));
    }
    ViewTest_ShowImage(window, image);
    Visu* visu = window->GetVisu();
    visu->SetSpinBoxesVal(c.blackLevel, c.gain);
    // Both branches end in a redraw with the values just set: the click on the invert button
    // switches the inversion and draws, while the other branch asks for the drawing directly.
    if (c.invert)
        QTest::mouseClick(window->Form()->pushButton_Invert, Qt::LeftButton);
    else
        visu->DisplayWithLevels();

    // In the default state the image itself is the reference. Otherwise the reference is computed
    // on the whole image at once, so a seam or an offset between strips in the viewer shows up as
    // a difference.
    cv::Mat levelled = image;
    if (!visu->IsViewerInDefaultState()) {
        ASSERT_TRUE(Calculate::ApplyOffsetGain(image, levelled, c.blackLevel, c.gain, c.invert));
    }
    QImage expected;
    ASSERT_TRUE(MatToQImage(levelled, expected));
    // Both pictures are brought to the same format, so that a grey or indexed image and a 32-bit
    // one compare by colour and not by storage.
    expected = expected.convertToFormat(QImage::Format_RGB32);
    const QImage shown = ViewTest_Shown(window).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), expected.size());
    // Differences are counted and checked once at the end. An expectation per pixel could print
    // hundreds of thousands of failures for the larger images.
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(cv::norm(window->GetOpenedStream()->currentImage, image, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewChainTest, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

using ViewDisplayTest = MainWindowTest;

// The gain of 2 makes the picture 40 x 2 = 80. The empty image must leave those pixels alone,
// while the group box goes back to its neutral style even though the gain was set to 2.
TEST_F(ViewDisplayTest, EmptyImageLogsAndKeepsThePicture)
{
    ViewTest_ShowImage(window, cv::Mat(5, 5, CV_8UC1, cv::Scalar(40)));
    window->Form()->doubleSpinBox_Gain->setValue(2.0);
    window->GetVisu()->DisplayWithViewerLevels_Mat(cv::Mat());
    EXPECT_EQ(LogLines().last(), QStringLiteral("No image to display !"));
    EXPECT_EQ(window->Form()->groupBox_Visu->styleSheet(), QString::fromLatin1(Visu::kStyleNeutral));
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(2, 2)), 80);
}

// A float image is refused on two separate paths, told apart by the error number: 2 when levels
// have to be applied, 1 when the levels are neutral and only the conversion for display remains.
TEST_F(ViewDisplayTest, FloatImageWithLevelsIsRefused)
{
    ViewTest_ShowImage(window, cv::Mat(5, 5, CV_8UC1, cv::Scalar(40)));
    window->Form()->doubleSpinBox_Gain->setValue(2.0);
    window->GetVisu()->DisplayWithViewerLevels_Mat(cv::Mat(5, 5, CV_32FC1, cv::Scalar(0.5)));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR 2 :  DisplayWithViewerLevels_Mat"));
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(2, 2)), 80) << "the previous picture stays";
    // Going back to gain 1 puts the viewer in its default state, which is what leads the same
    // float image to the other error.
    window->Form()->doubleSpinBox_Gain->setValue(1.0);
    window->GetVisu()->DisplayWithViewerLevels_Mat(cv::Mat(5, 5, CV_32FC1, cv::Scalar(0.5)));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR 1 :  DisplayWithViewerLevels_Mat"));
}

TEST_F(ViewDisplayTest, TypeLabelAndStepFollowTheImage)
{
    Ui::MainWindow* ui = window->Form();
    // The step of the black level depends on the depth alone, 2 for 8 bits and 200 for 16 bits,
    // and the channel buttons depend on the number of channels alone.
    struct Row { int type; const char* label; int step; bool channelButtons; };
    const Row rows[] = {{CV_8UC1, "Mono 8", 2, false}, {CV_16UC1, "Mono 16", 200, false},
                        {CV_8UC3, "RGB 8", 2, true},   {CV_16UC3, "RGB 16", 200, true}};
    for (const Row& row : rows) {
        ViewTest_ShowImage(window, cv::Mat(4, 6, row.type, cv::Scalar::all(3)));
        EXPECT_EQ(ui->label_typeOfFile->text(), QString::fromLatin1(row.label));
        EXPECT_EQ(ui->spinBox_minLevel->singleStep(), row.step);
        EXPECT_EQ(ui->pushButton_ViewRed->isEnabled(), row.channelButtons) << row.label;
        // Resetting the levels must not bring back a fixed step: a 16-bit image keeps 200 after
        // the reset.
        window->GetVisu()->ResetLevels_NoDisplay();
        EXPECT_EQ(ui->spinBox_minLevel->singleStep(), row.step);
    }
    // The last row of the table is a colour image, so the luminance button is enabled at this
    // point and the check below sees it really being switched off.
    window->GetVisu()->DisplayTypeOfMatInViewer(cv::Mat());
    EXPECT_EQ(ui->label_typeOfFile->text(), QStringLiteral(" ??? "));
    EXPECT_FALSE(ui->pushButton_ViewLuminance->isEnabled());
}

// At 37.9 the step is a tenth of the whole part, 37 / 10 = 3.7, and not 3.79. The same rule would
// give 0.1 at 1.95, so the expected 0.05 shows that small gains have a finer step of their own.
TEST_F(ViewDisplayTest, GainStepFollowsTheGain)
{
    Ui::MainWindow* ui = window->Form();
    ViewTest_ShowImage(window, cv::Mat(4, 6, CV_8UC1, cv::Scalar(3)));
    ui->doubleSpinBox_Gain->setValue(37.9);
    EXPECT_DOUBLE_EQ(ui->doubleSpinBox_Gain->singleStep(), 3.7);
    ui->doubleSpinBox_Gain->setValue(1.95);
    EXPECT_DOUBLE_EQ(ui->doubleSpinBox_Gain->singleStep(), 0.05);
    window->GetVisu()->SetSpinBoxesVal(0, 1.2345);
    EXPECT_DOUBLE_EQ(ui->doubleSpinBox_Gain->value(), 1.23) << "two decimals";
}

// The first click draws 255 - 30 = 225 and the second draws 30 again. The message belongs to
// switching the inversion on, so two clicks leave one line in the log.
TEST_F(ViewDisplayTest, InvertTwiceReturnsAndLogsOnce)
{
    Ui::MainWindow* ui = window->Form();
    ViewTest_ShowImage(window, cv::Mat(4, 6, CV_8UC1, cv::Scalar(30)));
    QTest::mouseClick(ui->pushButton_Invert, Qt::LeftButton);
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(1, 1)), 225);
    QTest::mouseClick(ui->pushButton_Invert, Qt::LeftButton);
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(1, 1)), 30);
    EXPECT_EQ(LogLines().filter(QStringLiteral("--->  Display inverted levels !")).size(), 1);
}

// Black level and inversion are both changed first, so the reset has to clear each of them. The
// logged range comes from the stored image: with the black level of -400 applied it would read 600
// to 2600.
TEST_F(ViewDisplayTest, ResetButtonRestoresTheDefaultAndLogsTheRange)
{
    Ui::MainWindow* ui = window->Form();
    cv::Mat image(4, 6, CV_16UC1, cv::Scalar(1000));
    image.at<unsigned short>(1, 1) = 3000;
    ViewTest_ShowImage(window, image);
    ui->spinBox_minLevel->setValue(-400);
    QTest::mouseClick(ui->pushButton_Invert, Qt::LeftButton);
    QTest::mouseClick(ui->pushButton_Reset, Qt::LeftButton);
    EXPECT_TRUE(window->GetVisu()->IsViewerInDefaultState());
    EXPECT_EQ(ui->groupBox_Visu->styleSheet(), QString::fromLatin1(Visu::kStyleNeutral));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Viewer is resetted !     Image ADU range is :  1000 --> 3000"));
}

TEST_F(ViewDisplayTest, LockedControlsDoNothing)
{
    Ui::MainWindow* ui = window->Form();
    ViewTest_ShowImage(window, cv::Mat(4, 6, CV_8UC1, cv::Scalar(30)));
    window->GetVisu()->LockVisuSlots(true);
    EXPECT_FALSE(ui->pushButton_Reset->isEnabled());
    EXPECT_FALSE(ui->pushButton_ViewBlue->isEnabled());
    // A value set from code reaches the spin box even when the widget is disabled, so this tests
    // the lock in the display path and not just the greyed controls. A redraw would give 30 x 3 =
    // 90.
    ui->doubleSpinBox_Gain->setValue(3.0);
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(1, 1)), 30) << "no redisplay while locked";
}

// The selection survives a redisplay without reset, and the histogram
// switches to it; with reset the frame is gone.
TEST_F(ViewDisplayTest, RedisplayKeepsAValidSelectionAndFeedsTheHistogram)
{
    ViewTest_ShowImage(window, cv::Mat(40, 60, CV_8UC1, cv::Scalar(30)));
    QWidget histogram;
    // The window holds a plain pointer to this local widget, so the pointer is set back to null at
    // the end of the test, before the widget goes out of scope.
    window->histogramWindow = &histogram;
    cv::Mat fed;
    bool fedRoi = false;
    int updates = 0;
    // The lambda stores its results in local variables by reference. The signal carries the matrix
    // and a flag that tells a selection from the whole image, and the checks below need both.
    QObject::connect(window.data(), &MainWindow::signalDataToHistogram, [&](cv::Mat image, bool isRoi) {
        fed = image;
        fedRoi = isRoi;
    });
    QObject::connect(window.data(), &MainWindow::signalViewerDisplayUpdated, [&]() { ++updates; });
    Scene* scene = window->GetScene();
    ASSERT_TRUE(scene->SetROI(cv::Rect(5, 6, 10, 8)));
    // The last argument asks for a reset of the selection. With false, the valid selection and its
    // frame stay, and the histogram receives the 10 x 8 part instead of the whole image.
    window->GetVisu()->DisplayWithViewerLevels_Mat(window->GetOpenedStream()->currentImage, true, false);
    EXPECT_EQ(scene->selection, QRectF(5, 6, 10, 8));
    EXPECT_EQ(scene->items().size(), 2) << "image and selection frame";
    EXPECT_TRUE(fedRoi);
    EXPECT_EQ(fed.size(), cv::Size(10, 8));
    EXPECT_EQ(updates, 1);

    // The same call with a reset: the frame leaves the scene, so one item remains, and the
    // histogram gets the full image of 60 columns by 40 rows.
    window->GetVisu()->DisplayWithViewerLevels_Mat(window->GetOpenedStream()->currentImage, true, true);
    EXPECT_TRUE(scene->selection.isNull());
    EXPECT_EQ(scene->items().size(), 1);
    EXPECT_FALSE(fedRoi);
    EXPECT_EQ(fed.size(), cv::Size(60, 40));

    // A selection partly outside the image counts as none, and is cleared.
    scene->selection = QRectF(50, 30, 20, 5);
    // The selection runs from x = 50 to 70 in an image 60 wide, while its height fits (30 + 5 = 35
    // of 40). Exceeding one side is enough to drop it, even though no reset is asked for.
    window->GetVisu()->DisplayWithViewerLevels_Mat(window->GetOpenedStream()->currentImage, true, false);
    EXPECT_TRUE(scene->selection.isNull());
    EXPECT_EQ(scene->items().size(), 1);
    window->histogramWindow = nullptr;
}

TEST_F(ViewDisplayTest, TemporaryPreviewHasNoSideEffects)
{
    Ui::MainWindow* ui = window->Form();
    ViewTest_ShowImage(window, cv::Mat(8, 8, CV_8UC1, cv::Scalar(30)));
    int updates = 0;
    QObject::connect(window.data(), &MainWindow::signalViewerDisplayUpdated, [&]() { ++updates; });
    ui->doubleSpinBox_Gain->setValue(2.0);
    // Changing the gain redraws the viewer and may emit the signal, so the count starts again here
    // and covers the preview alone.
    updates = 0;
    const int lines = LogLines().size();
    // The preview still uses the current levels: 257 x 50 x 2 = 25700, drawn as 25700 / 257 = 100.
    // It differs from the current image in depth and channels, so a type label wrongly updated by
    // the preview would no longer read Mono 8.
    window->GetVisu()->DisplayWithViewerLevels_Temporary(cv::Mat(8, 8, CV_16UC3, cv::Scalar::all(257 * 50)));
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(1, 1)), 100);
    EXPECT_EQ(ui->label_typeOfFile->text(), QStringLiteral("Mono 8"));
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(LogLines().size(), lines);
}

TEST_F(ViewDisplayTest, RestoreImageBisBecomesCurrent)
{
    ViewTest_ShowImage(window, cv::Mat(8, 8, CV_8UC1, cv::Scalar(30)));
    OpenedStream* stream = window->GetOpenedStream();
    stream->secondImage = cv::Mat(8, 8, CV_8UC1, cv::Scalar(77));
    window->GetVisu()->RestoreImageWithImageBisAndDisplay();
    EXPECT_EQ(stream->currentImage.at<uchar>(0, 0), 77);
    // With a shared buffer, later work on the current image would also alter the second image, and
    // a further restore would bring back the altered samples.
    EXPECT_NE(stream->currentImage.data, stream->secondImage.data) << "a deep copy";
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(1, 1)), 77);
}

TEST_F(ViewDisplayTest, NotDeclaredImagesAreShownUnchanged)
{
    TestFolder folder;
    Visu* visu = window->GetVisu();
    const cv::Mat picture(6, 10, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(SaveMatToFile(picture, folder.file(QStringLiteral("start.JPG")), 1));
    // The file is really written, so the refusal checked at the end is due to its type and not to
    // a missing file.
    ASSERT_TRUE(SaveMatToFile(picture, folder.file(QStringLiteral("start.fits")), 1));
    window->Form()->doubleSpinBox_Gain->setValue(3.0);
    EXPECT_TRUE(visu->DisplayImageNotDeclared(folder.file(QStringLiteral("start.JPG"))));
    EXPECT_EQ(ViewTest_Shown(window).size(), QSize(10, 6));
    // With the gain of 3 applied, red would be 90. The tolerance of 3 allows for the loss of JPEG
    // compression.
    EXPECT_NEAR(qRed(ViewTest_Shown(window).pixel(5, 3)), 30, 3) << "no levels";
    EXPECT_TRUE(window->GetOpenedStream()->currentImage.empty());
    EXPECT_FALSE(visu->DisplayImageNotDeclared(folder.file(QStringLiteral("start.fits"))));
    EXPECT_FALSE(visu->DisplayImageNotDeclared(folder.file(QStringLiteral("missing.png"))));
}

// Channel buttons show one plane while pressed and the image after release.
struct ChannelCase {
    // The object name of the button, looked up at run time; a renamed widget in the form stops the
    // test at the null check and not at compile time.
    const char* button;
    int grey;
};

class ViewChannelTest : public MainWindowTest, public ::testing::WithParamInterface<ChannelCase>
{
};

TEST_P(ViewChannelTest, ShowsThePlaneWhilePressed)
{
    ViewTest_ShowImage(window, cv::Mat(6, 6, CV_8UC3, cv::Scalar(10, 100, 200)));
    QPushButton* button = window->findChild<QPushButton*>(QString::fromLatin1(GetParam().button));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled());
    // Press and release are sent separately because the plane is visible only in between; a full
    // click would end with the normal picture already back.
    QTest::mousePress(button, Qt::LeftButton);
    const QRgb pressed = ViewTest_Shown(window).pixel(2, 2);
    EXPECT_EQ(qRed(pressed), GetParam().grey);
    // Red and blue must be equal: the red plane, for example, is drawn as grey 200 and not as a
    // red tint.
    EXPECT_EQ(qBlue(pressed), GetParam().grey) << "a grey view";
    EXPECT_EQ(window->Form()->label_typeOfFile->text(), QStringLiteral("RGB 8"));
    QTest::mouseRelease(button, Qt::LeftButton);
    const QRgb released = ViewTest_Shown(window).pixel(2, 2);
    EXPECT_EQ(qRed(released), 200);
    EXPECT_EQ(qGreen(released), 100);
    EXPECT_EQ(qBlue(released), 10);
}

// Grey: 0.299 x 200 + 0.587 x 100 + 0.114 x 10 = 119.6.
const ChannelCase kChannelCases[] = {
    {"pushButton_ViewLuminance", 120}, {"pushButton_ViewRed", 200}, {"pushButton_ViewGreen", 100},
    {"pushButton_ViewBlue", 10}};
// No name function is given, so GoogleTest numbers these cases 0 to 3 in the order of the table.
INSTANTIATE_TEST_SUITE_P(Buttons, ViewChannelTest, ::testing::ValuesIn(kChannelCases));

TEST_F(ViewDisplayTest, ChannelButtonsStayOffForMono)
{
    ViewTest_ShowImage(window, cv::Mat(6, 6, CV_8UC1, cv::Scalar(10)));
    Ui::MainWindow* ui = window->Form();
    for (QPushButton* button : {ui->pushButton_ViewLuminance, ui->pushButton_ViewRed, ui->pushButton_ViewGreen,
                                ui->pushButton_ViewBlue})
        EXPECT_FALSE(button->isEnabled());
}

TEST_F(ViewDisplayTest, FourChannelsShowTheirLuminanceOnly)
{
    ViewTest_ShowImage(window, cv::Mat(6, 6, CV_8UC1, cv::Scalar(33)));
    Ui::MainWindow* ui = window->Form();
    const cv::Mat image(6, 6, CV_8UC4, cv::Scalar(10, 100, 200, 255));
    // The four-channel image is placed straight into the stream without being drawn. The button
    // state then comes from the type display call, and the first drawing of this image comes from
    // the press.
    window->GetOpenedStream()->currentImage = image;
    window->GetVisu()->DisplayTypeOfMatInViewer(image);
    ASSERT_TRUE(ui->pushButton_ViewLuminance->isEnabled());
    QTest::mousePress(ui->pushButton_ViewLuminance, Qt::LeftButton);
    // The fourth channel, 255 here, takes no part: the grey is the same 120 as for the
    // three-channel image with these colours.
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(2, 2)), 120);
    EXPECT_EQ(qBlue(ViewTest_Shown(window).pixel(2, 2)), 120);
    // Still held: R, G and B find no plane to show and change nothing.
    Visu* visu = window->GetVisu();
    for (void (Visu::*pressed)() : {&Visu::ViewRedPressed, &Visu::ViewGreenPressed, &Visu::ViewBluePressed}) {
        (visu->*pressed)();
        EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(2, 2)), 120);
    }
}

// Automatic levels on the worked values.
struct OptimalCase {
    const char* name;
    const char* button;
    int type;
    double low, high;  // the image: one sample at high, the rest at low
    int blackLevel;
    double gain;
    const char* logLine;
};

// For LM the black level is minus the minimum and the gain is 256 or 65536 divided by the range,
// to two decimals: 256 / 240 = 1.07, 256 / 4 = 64, 65536 / 33 = 1985.94. When the range is too
// narrow, as with 3 in 8 bits or 20 in 16 bits, the level stays 0 and the gain is 50 or 1000. L3
// finds 10 to 10 despite the sample at 255, so it ends in that same narrow case.
const OptimalCase kOptimalCases[] = {
    {"LM_8bit", "pushButton_Optimal_4", CV_8UC1, 10, 250, -10, 1.07,
     "--->  Display exactly min - max levels of image :    10       250"},
    {"LM_8bitFullRange", "pushButton_Optimal_4", CV_8UC1, 0, 255, 0, 1.0,
     "--->  Display exactly min - max levels of image :    0       255"},
    {"LM_8bitUniform", "pushButton_Optimal_4", CV_8UC1, 40, 40, 0, 50,
     "--->  Display exactly min - max levels of image :    40       40"},
    {"LM_8bitRange3", "pushButton_Optimal_4", CV_8UC1, 40, 43, 0, 50,
     "--->  Display exactly min - max levels of image :    40       43"},
    {"LM_8bitRange4", "pushButton_Optimal_4", CV_8UC1, 40, 44, -40, 64,
     "--->  Display exactly min - max levels of image :    40       44"},
    {"LM_16bitNarrow", "pushButton_Optimal_4", CV_16UC1, 1000, 1020, 0, 1000,
     "--->  Display exactly min - max levels of image :    1000       1020"},
    {"LM_16bit", "pushButton_Optimal_4", CV_16UC1, 1000, 1033, -1000, 1985.94,
     "--->  Display exactly min - max levels of image :    1000       1033"},
    {"L1_Uniform16", "pushButton_Optimal", CV_16UC3, 5000, 5000, 0, 1000,
     "--->  Display levels range :   min max     5000       5000"},
    {"L3_HotPixelIgnored", "pushButton_Optimal_3", CV_8UC1, 10, 255, 0, 50,
     "--->  Display levels range :   min max     10       10"},
};

class ViewOptimalLevelsTest : public MainWindowTest, public ::testing::WithParamInterface<OptimalCase>
{
};

TEST_P(ViewOptimalLevelsTest, SetsBlackLevelAndGain)
{
    const OptimalCase& c = GetParam();
    Ui::MainWindow* ui = window->Form();
    // The one differing sample is 1 of 90000, few enough for L3 to ignore it while LM, which takes
    // the exact minimum and maximum, must find it.
    cv::Mat image(300, 300, c.type, cv::Scalar::all(c.low));
    image(cv::Rect(150, 150, 1, 1)).setTo(cv::Scalar::all(c.high));
    ViewTest_ShowImage(window, image);
    // The inversion is switched on first, so the later check proves that the automatic levels
    // switch it off.
    QTest::mouseClick(ui->pushButton_Invert, Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
    EXPECT_EQ(ui->spinBox_minLevel->value(), c.blackLevel);
    EXPECT_NEAR(ui->doubleSpinBox_Gain->value(), c.gain, 1e-9);
    EXPECT_FALSE(window->GetVisu()->WantInverted());
    EXPECT_EQ(LogLines().last(), QString::fromLatin1(c.logLine));
    EXPECT_EQ(ui->spinBox_minLevel->singleStep(), CV_MAT_DEPTH(c.type) == CV_8U ? 2 : 200);
    // LM_8bitFullRange is the neutral row: an image that already spans 0 to 255 gets level 0 and
    // gain 1, and the group box must not look levelled.
    const bool neutral = c.blackLevel == 0 && c.gain == 1.0;
    EXPECT_EQ(ui->groupBox_Visu->styleSheet(), QString::fromLatin1(neutral ? Visu::kStyleNeutral : Visu::kStyleLevelled));
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewOptimalLevelsTest, ::testing::ValuesIn(kOptimalCases),
                         [](const ::testing::TestParamInfo<OptimalCase>& info) { return std::string(info.param.name); });

// The levels are -10 and 1.07, so the maximum becomes 240 x 1.07 = 256.8, clipped to 255, and the
// minimum becomes 0. The sample at row 3, column 4 is read back as x = 4, y = 3.
TEST_F(ViewDisplayTest, OptimalLevelsShowTheMaximumAtTheTop)
{
    cv::Mat image(20, 20, CV_8UC1, cv::Scalar(10));
    image.at<uchar>(3, 4) = 250;
    ViewTest_ShowImage(window, image);
    QTest::mouseClick(window->Form()->pushButton_Optimal_4, Qt::LeftButton);
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(4, 3)), 255);
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(0, 0)), 0);
}

TEST_F(ViewDisplayTest, OptimalLevelsRefuseFourChannels)
{
    Ui::MainWindow* ui = window->Form();
    ViewTest_ShowImage(window, cv::Mat(20, 20, CV_8UC1, cv::Scalar(10)));
    // The image is swapped after a normal display, so the button is used on a type that the
    // calculation refuses.
    window->GetOpenedStream()->currentImage = cv::Mat(20, 20, CV_8UC4, cv::Scalar::all(10));
    // A value other than 0 is needed to tell levels left untouched from levels that were reset.
    ui->spinBox_minLevel->setValue(-4);
    QTest::mouseClick(ui->pushButton_Optimal_2, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("No image to CalculateOptimalLevels()"));
    EXPECT_EQ(ui->spinBox_minLevel->value(), -4);
    // Qt returns null when no override cursor is set, so this checks that the refusal leaves no
    // busy cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
