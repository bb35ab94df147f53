// The current image: zoom, pixel read-out, invert with undo and redo, and
// saving with the levels and region questions.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "support/ExternalTools.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Each test starts from a 40 x 30 colour ramp written as a PNG and opened in the window. It then
// works the window through clicks, shortcuts and scripted dialogs, and checks the outcome in the
// current image, the labels, the log and the bytes or pixels on disk. The save and zoom-colour
// fixtures derive from this one and so begin with the same loaded file. The tests that concern no
// image or a video use the base fixture instead.
class MainWindowImageTest : public MainWindowFilesTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the folder and the window are both used right below.
        // A failed ASSERT in here keeps the test body from running.
        MainWindowFilesTest::SetUp();
        original = TestImage_Ramp(40, 30, CV_8UC3);
        path = folder.file(QStringLiteral("moon.png"));
        ASSERT_TRUE(SaveMatToFile(original, path, 1));
        ASSERT_TRUE(window->GetDisplayOneFileFromDisk(path));
    }

    // Decodes the file into a fresh matrix, so a save is judged by what reached the disk and not
    // by what the window holds.
    cv::Mat ReadBack(const QString& name)
    {
        cv::Mat image;
        ReadImageFile_ToMat(name, image);
        return image;
    }

    // Holds the pixels that path was written with. Once a test saves over path, the two differ.
    cv::Mat original;
    QString path;
};

// Takes every channel from 255, so 0 becomes 255 and 200 becomes 55. This is a negative for 8-bit
// images only. The result goes into its own matrix, which leaves the argument usable for later
// comparisons.
cv::Mat Inverted(const cv::Mat& image)
{
    cv::Mat out;
    cv::subtract(cv::Scalar::all(255), image, out);
    return out;
}
}  // namespace

TEST_F(MainWindowImageTest, ZoomStepsFitAndPixelReadOut)
{
    Ui::MainWindow* ui = window->Form();
    // One click changes the factor by the square root of 2: from 1 to 1.414, then two clicks the
    // other way pass through 1 to 0.707.
    QTest::mouseClick(ui->pushButton_ZoomOut, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1.414"));
    QTest::mouseClick(ui->pushButton_ZoomIn, Qt::LeftButton);
    QTest::mouseClick(ui->pushButton_ZoomIn, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("0.707"));
    QTest::mouseClick(ui->pushButton_ZoomFullScreen, Qt::LeftButton);
    const QRect viewport = ui->graphicsView->viewport()->rect();
    // The fit takes the smaller of the two ratios so that the whole image stays in view, capped at
    // 64. A viewport of 400 x 600 would give min(10, 20, 64) = 10.
    EXPECT_NEAR(window->GetZoomFactor(), std::min({viewport.width() / 40.0, viewport.height() / 30.0, 64.0}), 1e-9);
    QTest::mouseClick(ui->pushButton_Zoom1X, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1"));
    EXPECT_EQ(ui->groupBox_Zoom->styleSheet(), QStringLiteral("background-color: rgb(220, 220, 220);"));

    // Scene positions are cut down, not rounded: 3.7 and 2.2 belong to column 3, row 2. The matrix
    // is indexed row first and stores blue first, hence at(2, 3) and the channel order 2, 1, 0.
    window->DisplayPixelInfo_UnderCurson(QPointF(3.7, 2.2));
    const cv::Vec3b pixel = original.at<cv::Vec3b>(2, 3);
    EXPECT_EQ(ui->label_cursor->text(), QStringLiteral("RGB=  %1_%2_%3").arg(pixel[2]).arg(pixel[1]).arg(pixel[0]));
    EXPECT_EQ(ui->label_cursor_1->text(), QStringLiteral("XY=  3 : 2"));
    // Columns run from 0 to 39, so x = 40 is just outside and the former read-out stays.
    window->DisplayPixelInfo_UnderCurson(QPointF(40, 1));
    EXPECT_EQ(ui->label_cursor_1->text(), QStringLiteral("XY=  3 : 2"));
}

TEST_F(MainWindowImageTest, InvertUndoRedoAndTheCounter)
{
    Ui::MainWindow* ui = window->Form();
    EXPECT_EQ(ui->label_stepUndoRedo->text(), QStringLiteral("0"));
    EXPECT_FALSE(ui->pushButton_undo->isEnabled());
    // The first change takes the counter from 0 straight to 2, because the history receives the
    // image before the change as well as the one after it.
    ui->actionInvert->trigger();
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->GetOpenedStream()->currentImage, Inverted(original)));
    EXPECT_EQ(ui->label_stepUndoRedo->text(), QStringLiteral("2 / 2"));
    EXPECT_EQ(ui->label_stepUndoRedo->styleSheet(), QStringLiteral("background-color: rgb(230, 230, 230); color: rgb(0, 0, 0); "));
    EXPECT_TRUE(ui->pushButton_undo->isEnabled());
    EXPECT_FALSE(ui->pushButton_redo->isEnabled());
    EXPECT_TRUE(ui->pushButton_fadeBefore->isEnabled());

    // Undo moves the position and keeps the count, which is what leaves redo possible.
    PressKeys(QStringLiteral("Ctrl+U"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->GetOpenedStream()->currentImage, original));
    EXPECT_EQ(ui->label_stepUndoRedo->text(), QStringLiteral("1 / 2"));
    EXPECT_EQ(ui->label_stepUndoRedo->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 0); color: rgb(0, 0, 255); "));
    EXPECT_FALSE(ui->pushButton_undo->isEnabled());
    EXPECT_TRUE(ui->pushButton_redo->isEnabled());
    EXPECT_FALSE(ui->pushButton_fadeBefore->isEnabled());
    // At the oldest step a further undo only logs a warning. The redo below still lands on step 2,
    // so the position did not move.
    PressKeys(QStringLiteral("Ctrl+U"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   Undo not done !"));

    PressKeys(QStringLiteral("Ctrl+R"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->GetOpenedStream()->currentImage, Inverted(original)));
    EXPECT_EQ(ui->label_stepUndoRedo->text(), QStringLiteral("2 / 2"));

    // Clearing drops both steps but leaves the shown image alone, here the negative.
    QTest::mouseClick(ui->pushButton_clearHistoric, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :   Undo-Redo  2  steps are removed."));
    EXPECT_EQ(ui->label_stepUndoRedo->text(), QStringLiteral("0"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->GetOpenedStream()->currentImage, Inverted(original)));
}

TEST_F(MainWindowFilesTest, InvertWantsOneImage)
{
    window->Form()->actionInvert->trigger();
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single image !"));
}

struct SaveCase {
    bool levels;   // answer to the levels question
    bool region;   // answer to the region question
};

class MainWindowSaveTest : public MainWindowImageTest, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(MainWindowSaveTest, SaveAsWritesWhatWasAnswered)
{
    const SaveCase& param = GetParam();
    window->GetVisu()->SetSpinBoxesVal(10, 2.0);
    const cv::Rect roi(5, 4, 12, 9);
    window->GetScene()->SetROI(roi);
    const QString target = folder.file(QStringLiteral("saved.tif"));
    // The answers are used in the order the dialogs appear: levels, region, file name. They must
    // be queued before the action is triggered. Both questions come up because the levels and the
    // region were set above; with neither set, only the file dialog asks.
    ModalScript script({Answer(param.levels ? QMessageBox::Yes : QMessageBox::No),
                        Answer(param.region ? QMessageBox::Yes : QMessageBox::No), ChooseFile(target)});
    window->Form()->actionSave_a_file->trigger();
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(script.Seen().value(0), QStringLiteral("Save a file||Save with viewer levels ?"));
    EXPECT_EQ(script.Seen().value(1), QStringLiteral("Save image or ROI||Save only ROI ?"));

    cv::Mat expected = original;
    // Levels are applied to the full image and the region is cut afterwards.
    if (param.levels)
        Calculate::ApplyOffsetGain(original, expected, 10, 2.0, false);
    if (param.region)
        expected = expected(roi);
    // A region is a view with the row stride of its parent, 12 columns within rows of 40. The
    // clone gives it rows of its own.
    EXPECT_TRUE(Calculate::Mat_IsEqual(ReadBack(target), expected.clone()));
    // Saving a region leaves the window on moon.png, since the file holds only a part of what is
    // loaded. Saving the full image reloads the new file, so the title and the stream's file name
    // move to it.
    if (param.region) {
        EXPECT_EQ(LogLines().last(), QString());
        EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Saved ROI  :     %1").arg(target)));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("moon.png"));
    } else {
        EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Saved-Reloaded  :    %1").arg(target)));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("saved.tif"));
        EXPECT_EQ(window->GetOpenedStream()->fileName, target);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, MainWindowSaveTest,
                         ::testing::Values(SaveCase{true, true}, SaveCase{true, false}, SaveCase{false, true},
                                           SaveCase{false, false}));

// A FITS name through Save As: a file that astropy takes without a word,
// holding the image (8 bits times 257).
TEST_F(MainWindowImageTest, SaveAsFitsPassesAstropysVerify)
{
    const QString target = folder.file(QStringLiteral("saved.fits"));
    // Default levels and no region: only the save dialog asks.
    ModalScript script({ChooseFile(target)});
    window->Form()->actionSave_a_file->trigger();
    ASSERT_TRUE(script.Done());
    cv::Mat back;
    ASSERT_TRUE(ReadFitsFile(target, back, window->GetOpenedStream()->FitsOrientation, 1.0));
    cv::Mat expected;
    // The factor 257 maps full scale to full scale: 255 * 257 = 65535.
    original.convertTo(expected, CV_16U, 257.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(back, expected));
    const QStringList verdict = Astropy_Verify({target});
    // An empty verdict stands for a missing tool, not a bad file. The pixel check above has run by
    // then, so a skip loses only the outside opinion.
    if (verdict.isEmpty())
        GTEST_SKIP() << "astropy not available";
    EXPECT_EQ(verdict, QStringList{QStringLiteral("ok")});
}

TEST_F(MainWindowImageTest, SaveOverwritesTheLoadedFile)
{
    // Inverting first makes the new content differ from the old, so a save that wrote nothing
    // would be noticed.
    window->Form()->actionInvert->trigger();
    PressKeys(QStringLiteral("Ctrl+S"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :  File saved !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(ReadBack(path), Inverted(original)));
}

// A folder that cannot be written keeps the old file and says so.
TEST_F(MainWindowImageTest, FailedSaveKeepsTheOldFile)
{
    // Raw bytes rather than pixels, so even a rewrite with equal pixels but another encoding would
    // show.
    const QByteArray before = [this]() {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    window->Form()->actionInvert->trigger();
    // The lock comes after the loading and the inverting, and the object lives to the end of the
    // test so that the folder stays locked during the save.
    ImmutablePath locked(folder.path());
    if (!locked.Ok())
        GTEST_SKIP() << "the file system cannot lock the folder";
    PressKeys(QStringLiteral("Ctrl+S"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   while file saving"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Nothing but the old file may remain, so a failed save must not leave a partial or temporary
    // file behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("moon.png")});
}

TEST_F(MainWindowFilesTest, SaveWithoutDialogWantsOneImageFile)
{
    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(2, 8, 6, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    const QByteArray before = [&video]() {
        QFile file(video);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // The action is enabled and its slot called directly, so the refusal comes from the slot's own
    // check and not from a greyed-out menu entry.
    window->Form()->actionSaveWithoutDialog_Image->setEnabled(true);
    window->on_actionSaveWithoutDialog_Image_triggered();
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single image !"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// The zoom group is neutral only within 0.999 to 1.001, both ends included.
struct ZoomColourCase {
    double factor;
    const char* label;
    bool neutral;
};

class MainWindowZoomColourTest : public MainWindowImageTest, public ::testing::WithParamInterface<ZoomColourCase>
{
};

TEST_P(MainWindowZoomColourTest, GroupColourFollowsTheFactor)
{
    Ui::MainWindow* ui = window->Form();
    // Starting from exactly 1 makes the factor passed in and the factor shown the same number.
    QTest::mouseClick(ui->pushButton_Zoom1X, Qt::LeftButton);
    window->ZoomDisplayWithFactor(GetParam().factor);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QLatin1String(GetParam().label));
    EXPECT_EQ(ui->groupBox_Zoom->styleSheet(), GetParam().neutral
                                                   ? QStringLiteral("background-color: rgb(220, 220, 220);")
                                                   : QStringLiteral("background-color: rgb(225, 210, 210);"));
}

// Each end of the neutral range is paired with a value 0.001 outside it.
INSTANTIATE_TEST_SUITE_P(Boundaries, MainWindowZoomColourTest,
                         ::testing::Values(ZoomColourCase{0.998, "0.998", false}, ZoomColourCase{0.999, "0.999", true},
                                           ZoomColourCase{1.001, "1.001", true}, ZoomColourCase{1.002, "1.002", false}));
