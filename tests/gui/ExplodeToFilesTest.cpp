// The export of a stream's frames to image files: range, numbering and
// folders, crop, resize, dark and flat, viewer levels, colour split, formats,
// and the refusals.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "MainWindowFiles.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "dialogs/DialogExplodeToFiles.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_DialogExplodeToFiles.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Frame n of a colour video: blue, green and red planes apart, a ramp across.
cv::Mat ColourFrame(int n, int width, int height)
{
    // The tests use n from 0 to 4 at 20 x 12, so blue stays within 20 to 79, green within 100 to
    // 151 and red within 160 to 200: nothing wraps in uchar, and swapped planes or a neighbouring
    // frame give a visible difference.
    cv::Mat frame(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(20 + 10 * n + x), uchar(100 + 10 * n + y), uchar(200 - 10 * n));
    return frame;
}

// Size and type are compared first because cv::norm throws when they differ. NORM_INF is the
// largest difference of a single channel value, so the default tolerance of 0 asks for identical
// pixels.
bool SameImage(const cv::Mat& a, const cv::Mat& b, double tolerance = 0)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) <= tolerance;
}

// Each test starts with a five-frame colour video already open in the main window. The dialog
// counts images from 1 while frames and the exported file numbers count from 0: image 4 is
// frames[3] and is written as jupiter_3.
class ExplodeToFilesTest : public MainWindowFilesTest
{
protected:
    void SetUp() override
    {
        // The base class supplies window and folder, which the lines below use, so its SetUp comes
        // first. A failed ASSERT in SetUp keeps the test body from running, but TearDown is still
        // called.
        MainWindowFilesTest::SetUp();
        for (int n = 0; n < 5; ++n)
            frames.push_back(ColourFrame(n, 20, 12));
        video = folder.file(QStringLiteral("jupiter.ser"));
        ASSERT_TRUE(WriteSerFile(video, frames, 101));
        ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    }

    void TearDown() override
    {
        // The QPointer becomes null by itself when the dialog is destroyed, so for a test that
        // closed it with Exit or never opened it this deletes null, which does nothing.
        delete dialog.data();
        MainWindowFilesTest::TearDown();
    }

    // Goes through the menu action as a user would, then looks the dialog up among the window's
    // children. The result is null when none was opened, so callers wrap it in ASSERT_TRUE before
    // they use Form().
    DialogExplodeToFiles* OpenDialog()
    {
        window->Form()->actionAVI_SER_to_Files->trigger();
        dialog = window->findChild<DialogExplodeToFiles*>();
        return dialog;
    }

    // Needs an open dialog: the pointer is not checked here.
    Ui::DialogExplodeToFiles* Form() const { return dialog->Form(); }

    // Both ends are image numbers counted from 1 and are included. min may be larger than max,
    // which the backward range test relies on.
    void SetRange(int min, int max)
    {
        Form()->spinBox_min->setValue(min);
        Form()->spinBox_max->setValue(max);
    }

    // Process, answered Save, then the closing box; the boxes' texts.
    QStringList Process(std::vector<ModalScript::Step> steps = {Answer(QMessageBox::Save), Answer(QMessageBox::Ok)})
    {
        // The script has to exist before the click, because the click can open modal boxes that
        // hold up this function until they are answered. The list needs one answer for each
        // expected box, otherwise Done() is not reached and the wait fails after 5 seconds.
        ModalScript script(std::move(steps));
        QTest::mouseClick(Form()->pushButton, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&script]() { return script.Done(); }, 5000));
        return script.Seen();
    }

    // The path ends with a slash so that callers can append a file name or a colour folder
    // directly.
    QString Exported(int n) const { return folder.file(QStringLiteral("Exported_%1/").arg(n)); }

    cv::Mat Read(const QString& path) const
    {
        cv::Mat image;
        // ASSERT cannot be used in a function that returns a value. After a failed read the test
        // goes on with whatever image holds, and the path is printed to identify the file.
        EXPECT_TRUE(GetMatFromOneFileFromDisk(image, path, 1, 1.0)) << path.toStdString();
        return image;
    }

    // Sorted by name so that the result can be compared with a fixed list. Subfolders are left
    // out, and a missing folder gives an empty list just like an empty one, so tests that care
    // about the difference also check QDir::exists().
    QStringList Files(const QString& path) const { return QDir(path).entryList(QDir::Files, QDir::Name); }

    std::vector<cv::Mat> frames;
    QString video;
    QPointer<DialogExplodeToFiles> dialog;
};
}  // namespace

TEST_F(ExplodeToFilesTest, OpensWithTheStreamsRangeAndLocksTheMenusUntilExit)
{
    ASSERT_TRUE(OpenDialog());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Export to Files "));
    EXPECT_EQ(dialog->size(), QSize(334, 394));
    EXPECT_EQ(Form()->label_images->text(), QStringLiteral("Images :  5        ( 1 to 5 ) "));
    EXPECT_EQ(Form()->spinBox_min->value(), 1);
    EXPECT_EQ(Form()->spinBox_max->value(), 5);
    EXPECT_EQ(Form()->spinBox_max->maximum(), 5);
    EXPECT_TRUE(Form()->checkBox_splitColors->isEnabled());
    // This box is ticked but greyed out: the user sees the setting and cannot change it.
    EXPECT_FALSE(Form()->checkBox_sub->isEnabled());
    EXPECT_TRUE(Form()->checkBox_sub->isChecked());
    EXPECT_DOUBLE_EQ(Form()->doubleSpinBox_Resize->value(), 1.0);
    QStringList formats;
    for (int i = 0; i < Form()->comboBox_format->count(); ++i)
        formats << Form()->comboBox_format->itemText(i);
    EXPECT_EQ(formats, (QStringList{".png", ".tif", ".fit", ".jpg", ".bmp"}));
    EXPECT_EQ(Form()->comboBox_format->currentText(), QStringLiteral(".png"));
    EXPECT_EQ(LogLines(), (QStringList{"Method :  Export to files",
                                       "--->  You can also create ( rename ) a new List of Files !",
                                       "--->  Dark and Flat must be loaded before the method !",
                                       "--->  For Binning see the specific Export method."}));
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());

    // Escape does not close it; Exit unlocks the main window and closes it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // QDialog closes on Escape by default, so this fails if the dialog stops handling the key
    // itself.
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(Form()->pushButton_Cancel, Qt::LeftButton);
    // Waits for the dialog to be destroyed, not just hidden; the destruction may need a turn of
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this]() { return dialog.isNull(); }, 5000));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(window->Form()->textEdit_Output->toPlainText().isEmpty());
}

TEST_F(ExplodeToFilesTest, WithoutAStreamTheActionOnlyLogs)
{
    // SetUp has opened a video, so it must be closed first to reach the refusal.
    window->CloseAnyFileLoaded();
    window->Form()->actionAVI_SER_to_Files->trigger();
    EXPECT_EQ(window->findChild<DialogExplodeToFiles*>(), nullptr);
    // Just the last two lines are compared, the message and the empty line after it, since opening
    // and closing the video may have logged others.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2), (QStringList{"ERROR :   not for one image ! ", ""}));
}

TEST_F(ExplodeToFilesTest, OneChannelLongVideoLimitsTheRangeAndTheSplit)
{
    // The 150 entries share one pixel buffer, because copying a cv::Mat copies its header. That is
    // fine here as the frames are only read.
    std::vector<cv::Mat> grey(150, cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)));
    const QString name = folder.file(QStringLiteral("long.ser"));
    ASSERT_TRUE(WriteSerFile(name, grey, 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(name));
    ASSERT_TRUE(OpenDialog());
    // The preset end stops at 100 although the spin box accepts up to 150: a long video is not
    // exported whole unless the user raises it.
    EXPECT_EQ(Form()->spinBox_max->value(), 100);
    EXPECT_EQ(Form()->spinBox_max->maximum(), 150);
    EXPECT_FALSE(Form()->checkBox_splitColors->isEnabled());
    EXPECT_EQ(Form()->label_images->text(), QStringLiteral("Images :  150        ( 1 to 150 ) "));
}

TEST_F(ExplodeToFilesTest, BackwardRangeExportsInOrderNumberedFromZeroIntoFreeFolders)
{
    ASSERT_TRUE(OpenDialog());
    // Images 4 down to 2 are taken as 2, 3, 4, that is frames[1] to frames[3]. The files carry the
    // same numbers, 1 to 3, so they follow the position in the video and do not restart at 0 for
    // each export.
    SetRange(4, 2);
    const QStringList seen = Process();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], QStringLiteral("||Save 3 file(s) ?"));
    EXPECT_EQ(seen[1], QStringLiteral(" Ok | Conversion done ! |"));
    EXPECT_EQ(Files(Exported(1)), (QStringList{"jupiter_1.png", "jupiter_2.png", "jupiter_3.png"}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(SameImage(Read(Exported(1) + QStringLiteral("jupiter_%1.png").arg(n)), frames[n])) << n;
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{"Files saved :  3", QStringLiteral("Output directory is :   %1").arg(Exported(1))}));
    EXPECT_EQ(dialog->OutputFolder(), Exported(1));

    // The first free number is taken; the dialog stays open for the next run.
    ASSERT_TRUE(QDir().mkdir(Exported(3)));
    SetRange(1, 1);
    Process();
    EXPECT_EQ(Files(Exported(2)), QStringList{"jupiter_0.png"});
    Process();
    EXPECT_EQ(Files(Exported(4)), QStringList{"jupiter_0.png"});
}

TEST_F(ExplodeToFilesTest, CancelledConfirmationWritesNothing)
{
    ASSERT_TRUE(OpenDialog());
    // One answer is enough, as no closing box follows. The folder is made after the confirmation,
    // so a cancelled run leaves none behind.
    Process({Answer(QMessageBox::Cancel)});
    EXPECT_FALSE(QDir(Exported(1)).exists());
}

TEST_F(ExplodeToFilesTest, CropResizeDarkFlatAndViewerLevelsAreApplied)
{
    OpenedStream* stream = window->GetOpenedStream();
    // Calibration frames as the main window keeps them (loaded beforehand).
    cv::Mat dark(12, 20, CV_8UC3, cv::Scalar(5, 10, 15));
    cv::Mat flat(12, 20, CV_8UC3, cv::Scalar::all(100));
    flat(cv::Rect(10, 0, 10, 12)).setTo(cv::Scalar::all(200));
    // Set before the dialog opens, because it logs the loaded calibration frames on opening; these
    // two lines follow its four fixed ones.
    stream->darkImage = dark;
    stream->flatImage = flat;
    ASSERT_TRUE(OpenDialog());
    EXPECT_EQ(LogLines().mid(4), (QStringList{"--->  INFO :  Dark image is loaded", "--->  INFO :  Flat image is loaded"}));

    // Columns 6 to 13 straddle the flat's step at column 10, so the region holds four columns of
    // 100 and four of 200. After scaling by 1.5 the step lies in the middle of the 12 output
    // columns.
    const cv::Rect roi(6, 2, 8, 6);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // The region is taken over at the moment the box is ticked, so it has to be drawn before this
    // click.
    QTest::mouseClick(Form()->checkBox_useROI, Qt::LeftButton);
    ASSERT_TRUE(dialog->IsRoiUsed());
    EXPECT_EQ(dialog->Roi(), roi);
    // A region drawn later is not taken while the box stays checked.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(0, 0, 4, 4)));
    EXPECT_EQ(dialog->Roi(), roi);

    Form()->doubleSpinBox_Resize->setValue(1.5);
    Form()->checkBox_applyLevels->setChecked(true);
    window->GetVisu()->SetSpinBoxesVal(-10, 2.0);
    SetRange(2, 2);
    Process();

    // The region of 8 x 6 times 1.5.
    const cv::Size size(12, 9);
    // The expected image repeats the export's steps in order: crop, resize, subtract the dark,
    // divide by the flat, then offset and gain. Dark and flat are cropped and resized like the
    // frame so that they still match it pixel by pixel. The comparison is exact, so a changed
    // order or interpolation can fail it through rounding alone.
    cv::Mat expected, darkUsed, flatUsed;
    cv::resize(frames[1](roi), expected, size, 0, 0, cv::INTER_LINEAR);
    cv::resize(dark(roi), darkUsed, size, 0, 0, cv::INTER_LINEAR);
    cv::resize(flat(roi), flatUsed, size, 0, 0, cv::INTER_LINEAR);
    ASSERT_TRUE(Calculate::Dark_Subtract(expected, darkUsed, expected));
    ASSERT_TRUE(Calculate::Flat_Divide(expected, flatUsed, expected));
    ASSERT_TRUE(Calculate::ApplyOffsetGain(expected, expected, -10, 2.0, false));
    const cv::Mat written = Read(Exported(1) + QStringLiteral("jupiter_1.png"));
    EXPECT_EQ(written.size(), size);
    EXPECT_TRUE(SameImage(written, expected));
    // The flat's two halves do not give one plain scale: it was applied.
    EXPECT_GT(written.at<cv::Vec3b>(4, 0)[0], written.at<cv::Vec3b>(4, 11)[0] + 20);
    // The last log line, the output directory, is left out by taking two of the last three.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 3, 2),
              (QStringList{"CROP ROI size is :  8  x 6", "Files saved :  1"}));
}

TEST_F(ExplodeToFilesTest, LevelsAtTheirDefaultAndADarkOfAnotherSizeChangeNothing)
{
    // Half the frame's width and height: a dark that does not match is ignored and not scaled to
    // fit. The frame must come out unchanged, which also shows that the ticked levels box does
    // nothing while the viewer is at its defaults.
    window->GetOpenedStream()->darkImage = cv::Mat(6, 10, CV_8UC3, cv::Scalar::all(50));
    ASSERT_TRUE(OpenDialog());
    Form()->checkBox_applyLevels->setChecked(true);
    SetRange(3, 3);
    Process();
    EXPECT_TRUE(SameImage(Read(Exported(1) + QStringLiteral("jupiter_2.png")), frames[2]));
}

TEST_F(ExplodeToFilesTest, SplitWritesBlueGreenAndRedPlanesIntoTheirFolders)
{
    ASSERT_TRUE(OpenDialog());
    Form()->checkBox_splitColors->setChecked(true);
    Form()->comboBox_format->setCurrentText(QStringLiteral(".tif"));
    SetRange(4, 5);
    const QStringList seen = Process();
    ASSERT_FALSE(seen.isEmpty());
    // The question counts frames, not files: 2 frames are announced and 6 files are written, which
    // the closing log line gives as 2 x 3.
    EXPECT_EQ(seen[0], QStringLiteral("||Save 2 file(s) ?"));
    // Nothing lies directly in the export folder; the colour folders do not count, as Files()
    // lists plain files.
    EXPECT_TRUE(Files(Exported(1)).isEmpty());
    const struct {
        const char* folder;
        const char* tag;
        // Channel index in OpenCV's blue, green, red order.
        int plane;
    } colours[] = {{"Blue/", "_B", 0}, {"Green/", "_G", 1}, {"Red/", "_R", 2}};
    for (const auto& colour : colours) {
        const QString sub = Exported(1) + QLatin1String(colour.folder);
        const QString stem = QStringLiteral("jupiter") + QLatin1String(colour.tag);
        // In split names the number follows the colour tag without a second underscore: image 4
        // gives jupiter_B3.tif.
        EXPECT_EQ(Files(sub), (QStringList{stem + QStringLiteral("3.tif"), stem + QStringLiteral("4.tif")}));
        cv::Mat plane;
        cv::extractChannel(frames[3], plane, colour.plane);
        EXPECT_TRUE(SameImage(Read(sub + stem + QStringLiteral("3.tif")), plane)) << colour.folder;
    }
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2, 1), QStringList{"Files saved :  2  x  3 RGB"});
}

TEST_F(ExplodeToFilesTest, OnlySelectedFramesAreExported)
{
    // Images 2 and 3 are unticked. The others keep their own numbers, so the files are 0, 3 and 4
    // with a gap and are not renumbered 0 to 2.
    window->GetOpenedStream()->CheckFramesInRange(2, 3, false);
    ASSERT_TRUE(OpenDialog());
    Form()->checkBox_onlySelected->setChecked(true);
    const QStringList seen = Process();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0], QStringLiteral("||Save 3 file(s) ?"));
    EXPECT_EQ(Files(Exported(1)), (QStringList{"jupiter_0.png", "jupiter_3.png", "jupiter_4.png"}));

    // Both images of this range are unticked, so nothing is left to export. The refusal replaces
    // the confirmation, hence the single answer, and comes before any folder is made.
    SetRange(2, 3);
    const QStringList refused = Process({Answer(QMessageBox::Ok)});
    EXPECT_EQ(refused, QStringList{" Error |No files to process \nSee options !|"});
    EXPECT_FALSE(QDir(Exported(2)).exists());
}

TEST_F(ExplodeToFilesTest, RegionAskedForWithoutOneIsRefused)
{
    ASSERT_TRUE(OpenDialog());
    window->GetScene()->ClearROI();
    // Process() does not fit here: the box is raised by ticking the check box, not by the export
    // button.
    ModalScript script({Answer(QMessageBox::Ok)});
    QTest::mouseClick(Form()->checkBox_useROI, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&script]() { return script.Done(); }, 5000));
    EXPECT_EQ(script.Seen(), QStringList{" User warning | Select a ROI and check after ! |"});
    EXPECT_FALSE(Form()->checkBox_useROI->isChecked());
    EXPECT_FALSE(dialog->IsRoiUsed());
}

namespace {
struct ExplodeSizeCase {
    double factor;
    bool refused;
};
}  // namespace

// Deriving from the fixture gives each factor its own SetUp, with a freshly opened video and a
// dialog opened anew.
class ExplodeToFilesSizeTest : public ExplodeToFilesTest, public ::testing::WithParamInterface<ExplodeSizeCase>
{
};

// 20 x 12 frames: 0.2 gives 4 x 2, below 3; 0.25 gives 5 x 3.
TEST_P(ExplodeToFilesSizeTest, OutputSidesBelowThreeAreRefusedAfterTheFolderIsMade)
{
    ASSERT_TRUE(OpenDialog());
    Form()->doubleSpinBox_Resize->setValue(GetParam().factor);
    SetRange(1, 1);
    const QStringList seen = Process();
    // Two boxes appear in either case: the confirmation, then the closing box or the refusal. The
    // size is therefore checked after the user has answered Save.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(QDir(Exported(1)).exists());
    if (GetParam().refused) {
        EXPECT_EQ(seen[1], QStringLiteral(
                               " Information |Each image is too small or too large !\n---> Modify Resize factor or Roi|"));
        EXPECT_TRUE(Files(Exported(1)).isEmpty());
    } else {
        // The small addition keeps a product that falls just under a whole number from being
        // truncated to one less. A factor of 0.25 gives 5 x 3, and 2.5 gives 50 x 30.
        const cv::Size size(int(20 * GetParam().factor + 1e-9), int(12 * GetParam().factor + 1e-9));
        EXPECT_EQ(Read(Exported(1) + QStringLiteral("jupiter_0.png")).size(), size);
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, ExplodeToFilesSizeTest,
                         ::testing::Values(ExplodeSizeCase{0.2, true}, ExplodeSizeCase{0.25, false}, ExplodeSizeCase{0.5, false},
                                           ExplodeSizeCase{0.1, true}, ExplodeSizeCase{2.5, false}));

namespace {
struct ExplodeSideCase {
    const char* name;
    cv::Size frame;
    cv::Rect region;  // empty: the whole frame
    double factor;
    cv::Size written;  // empty: refused
};
}  // namespace

class ExplodeToFilesSideTest : public ExplodeToFilesTest, public ::testing::WithParamInterface<ExplodeSideCase>
{
};

// Sides times the factor are truncated; a side outside 3 to 30000, also from
// a region, is refused after the folder was made.
TEST_P(ExplodeToFilesSideTest, SidesAreTruncatedAndCheckedAgainstTheirLimits)
{
    const ExplodeSideCase& c = GetParam();
    const QString name = folder.file(QStringLiteral("side.ser"));
    const cv::Mat frame(c.frame, CV_8UC1, cv::Scalar(77));
    ASSERT_TRUE(WriteSerFile(name, {frame, frame}, 0));
    // This replaces the video opened in SetUp, so the exported name begins with side.
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(name));
    ASSERT_TRUE(OpenDialog());
    if (!c.region.empty()) {
        ASSERT_TRUE(window->GetScene()->SetROI(c.region));
        QTest::mouseClick(Form()->checkBox_useROI, Qt::LeftButton);
        ASSERT_TRUE(dialog->IsRoiUsed());
    }
    Form()->doubleSpinBox_Resize->setValue(c.factor);
    SetRange(1, 1);
    const QStringList seen = Process();
    ASSERT_EQ(seen.size(), 2);
    ASSERT_TRUE(QDir(Exported(1)).exists());
    if (c.written.empty()) {
        EXPECT_EQ(seen[1], QStringLiteral(
                               " Information |Each image is too small or too large !\n---> Modify Resize factor or Roi|"));
        EXPECT_TRUE(Files(Exported(1)).isEmpty());
    } else {
        EXPECT_EQ(Read(Exported(1) + QStringLiteral("side_0.png")).size(), c.written);
    }
}

// 101 x 7 halved is 50.5 x 3.5, written as 50 x 3 with the height exactly on the lower limit.
// 20000 doubled is 40000, above 30000. The region of 25 x 10 at 0.1 gives 2 x 1, below 3.
INSTANTIATE_TEST_SUITE_P(
    Sides, ExplodeToFilesSideTest,
    ::testing::Values(ExplodeSideCase{"OddSideHalved", cv::Size(101, 7), cv::Rect(), 0.5, cv::Size(50, 3)},
                      ExplodeSideCase{"WideFrameDoubled", cv::Size(20000, 3), cv::Rect(), 2.0, cv::Size()},
                      ExplodeSideCase{"NarrowRegionReduced", cv::Size(30, 12), cv::Rect(0, 0, 25, 10), 0.1, cv::Size()}),
    [](const ::testing::TestParamInfo<ExplodeSideCase>& info) { return std::string(info.param.name); });

TEST_F(ExplodeToFilesTest, FolderThatCannotBeMadeIsReported)
{
    ASSERT_TRUE(OpenDialog());
    // Stays alive to the end of the test, so the folder is locked during the whole export. Where
    // locking does not work the test is skipped, since the folder would then be made normally.
    ImmutablePath locked(folder.path());
    if (!locked.Ok())
        GTEST_SKIP() << "the file system cannot lock a folder";
    const QStringList seen = Process({Answer(QMessageBox::Save), Answer(QMessageBox::Ok)});
    // value(1) gives an empty string when no second box came, so the comparison fails without
    // reading past the end of the list.
    EXPECT_EQ(seen.value(1), QStringLiteral(" Error | Sub-directory not created ! |"));
    EXPECT_FALSE(QDir(Exported(1)).exists());
}

TEST_F(ExplodeToFilesTest, UnreadableFrameEndsTheExportKeepingTheFilesWritten)
{
    ASSERT_TRUE(OpenDialog());
    // The video loses its last three frames after it was opened.
    QFile file(video);
    // A SER file has a 178-byte header, then the frames at 20 x 12 x 3 = 720 bytes each. Cutting
    // it to 1618 bytes keeps exactly two frames.
    ASSERT_TRUE(file.resize(178 + 2 * 20 * 12 * 3));
    const QStringList seen = Process({Answer(QMessageBox::Save)});
    // The failure shows no box of its own, only the log line, which counts from 1: image 3 is the
    // first one lost.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(Files(Exported(1)), (QStringList{"jupiter_0.png", "jupiter_1.png"}));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   reading image :  3"));
    // The export sets a wait cursor, which must also be taken back when it ends early.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExplodeToFilesTest, ExitDuringTheExportStopsItAndClosesAfterwards)
{
    ASSERT_TRUE(OpenDialog());
    // Exit is pressed as soon as the loop runs (the wait cursor is up).
    QTimer exitPress;
    // An interval of 0 fires whenever the event loop runs, including while the export handles
    // events. The three conditions hold back the click until the confirmation is gone and the wait
    // cursor is up; stopping the timer first prevents a second press.
    QObject::connect(&exitPress, &QTimer::timeout, [this, &exitPress]() {
        if (dialog && QApplication::overrideCursor() && !GuiTest_ActiveModalBox()) {
            exitPress.stop();
            QTest::mouseClick(Form()->pushButton_Cancel, Qt::LeftButton);
        }
    });
    exitPress.start(0);
    ModalScript script({Answer(QMessageBox::Save)});
    QTest::mouseClick(Form()->pushButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this]() { return dialog.isNull(); }, 5000));
    // The export stops within its first frame or just after it, so there is one file at most.
    EXPECT_LE(Files(Exported(1)).size(), 1);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

struct FormatCase {
    const char* extension;
    // OpenCV depth expected when the written file is read back.
    int storedDepth;
};

class ExplodeToFilesFormatTest : public ExplodeToFilesTest, public ::testing::WithParamInterface<FormatCase>
{
};

// 16-bit frames: PNG, TIFF and FITS keep 16 bits, JPEG and BMP store 8.
TEST_P(ExplodeToFilesFormatTest, FormatsKeepOrReduceTheDepth)
{
    // 51400 is 200 x 257, so it becomes 200 when the 16-bit range is mapped to 8 bits, and 200.8
    // if divided by 256. Both lie within the tolerance of 1 below, which also leaves room for
    // JPEG's loss.
    const cv::Mat frame(8, 10, CV_16UC1, cv::Scalar(51400));
    const QString name = folder.file(QStringLiteral("saturn.ser"));
    ASSERT_TRUE(WriteSerFile(name, {frame, frame}, 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(name));
    ASSERT_TRUE(OpenDialog());
    Form()->comboBox_format->setCurrentText(QLatin1String(GetParam().extension));
    SetRange(2, 2);
    Process();
    const cv::Mat written = Read(Exported(1) + QStringLiteral("saturn_1") + QLatin1String(GetParam().extension));
    ASSERT_EQ(written.depth(), GetParam().storedDepth);
    const double expected = GetParam().storedDepth == CV_16U ? 51400.0 : 200.0;
    EXPECT_NEAR(cv::mean(written)[0], expected, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ExplodeToFilesFormatTest,
                         ::testing::Values(FormatCase{".png", CV_16U}, FormatCase{".tif", CV_16U},
                                           FormatCase{".fit", CV_16U}, FormatCase{".jpg", CV_8U},
                                           FormatCase{".bmp", CV_8U}));

TEST_F(ExplodeToFilesTest, X11_ExportDialogCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Applied before the dialog is created, so that its captions are measured with the look the
    // application uses.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(OpenDialog());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(dialog, 3, &walked);
    // Guards the next check: a walk that found no captions would report no overflow either.
    EXPECT_GT(walked, 10);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
}

// A file sequence: each file is named after its own frame's file, and a FITS
// sequence preselects ".fit".
TEST_F(ExplodeToFilesTest, SequenceFilesAreNamedAfterEachFrameFile)
{
    QStringList list;
    std::vector<cv::Mat> images;
    for (int n = 1; n <= 3; ++n) {
        // Each file has its own grey value, 1000, 2000 or 3000, so a mixed-up order shows in the
        // pixels.
        images.emplace_back(8, 10, CV_16UC1, cv::Scalar(1000 * n));
        list << folder.file(QStringLiteral("m42.%1.fit").arg(n));
        ASSERT_TRUE(SaveMatToFile(images.back(), list.back(), 1));
    }
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(list));
    ASSERT_TRUE(window->GetOpenedStream()->IsFilesListLoaded());
    ASSERT_TRUE(OpenDialog());
    EXPECT_EQ(Form()->comboBox_format->currentText(), QStringLiteral(".fit"));
    EXPECT_FALSE(Form()->checkBox_splitColors->isEnabled());
    SetRange(2, 3);
    Process();
    // The base name ends at the first dot of the frame's own file name.
    EXPECT_EQ(Files(Exported(1)), (QStringList{"m42_1.fit", "m42_2.fit"}));
    // Image 3 is images[2], and FITS returns its 16-bit values exactly.
    EXPECT_TRUE(SameImage(Read(Exported(1) + QStringLiteral("m42_2.fit")), images[2]));
}
