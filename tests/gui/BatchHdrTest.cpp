// The HDR batch from its menu action: its lock at the load, its crop drawn on
// the first file, its parameter files and its runs against the direct calls.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>

#include "BatchTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_hdr.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Tone.h"
#include "io/HdrBatch.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_hdr.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

const QStringList kHdrHelp = {QStringLiteral("Batch processing for :  Crop, Auto-Levels and HD  (one or more)."),
                              QStringLiteral("--> For HDR a parameters file is required."),
                              QStringLiteral("--> See in HDR method : LoadP and SaveP  buttons...")};

class BatchHdrTest : public BatchDialogTestOf<Dialog_batch_hdr>
{
protected:
    BatchHdrTest() : BatchDialogTestOf(&Ui::MainWindow::actionBatch_HDR, QStringLiteral("h.qh1")) {}

    // The Files menu stands for the whole lock: it is disabled while the batch holds loaded files.
    bool MenusLocked() const { return !window->Form()->menuFiles->isEnabled(); }
};

// The range of 40 is given on the 8-bit scale, as rangeisfor16bits is false. For 16-bit images it
// must be scaled by 257 before it is used.
const QByteArray kHdrFile = "[hdr_parameters]\nintensity=25\nadjustrange=40\nrangeisfor16bits=false\ncolorsaturation=20\n";

// Follows the dialog through its life: opening alone leaves the menus free, loading files locks
// them, and leaving with the Exit button frees them and closes the image too.
TEST_F(BatchHdrTest, OpensAndLocksWhenItsFilesAreLoaded)
{
    OpenFromMenu();
    Dialog_batch_hdr* dialog = Dialog();
    EXPECT_EQ(LogLines(), kHdrHelp);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Batch processing "));
    EXPECT_FALSE(MenusLocked());
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 7);
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("SER"));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // A QDialog closes on Escape by default; this one has to ignore the key and stay open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(60, 40, CV_8UC1));
    EXPECT_EQ(window->GetOpenedStream()->fileName, files.first());
    EXPECT_TRUE(MenusLocked());
    // The lock isn't total: with the files loaded, these contextual actions stay enabled while the
    // next group is disabled. The number is added to the message to tell which one failed.
    for (int action : {0, 2, 8, 10})
        EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    for (int action : {4, 6, 12})
        EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first()));

    // Exit must destroy the dialog, not just hide it. The QPointer turns null when that happens,
    // and qWaitFor keeps the event loop running meanwhile, so a deferred deletion is seen too. The
    // plain dialog pointer must not be used after this.
    QPointer<Dialog_batch_hdr> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_FALSE(MenusLocked());
    EXPECT_TRUE(window->Form()->actionBatch_HDR->isEnabled());
}

// Three ways to end up without a usable compression: values that switch it off, a cancelled load
// and a value out of range. With no crop or auto-levels chosen either, processing has nothing to
// do.
TEST_F(BatchHdrTest, ParameterFilesAndNothingToDo)
{
    OpenFromMenu();
    LoadFiles({QStringLiteral("n_1.png"), QStringLiteral("n_2.png")}, TestImage_Ramp(60, 40, CV_8UC1));
    // A range and a saturation of 0 leave the compression off, whatever the intensity.
    LoadParameters("[hdr_parameters]\nintensity=30\nadjustrange=0\nrangeisfor16bits=true\ncolorsaturation=0\n",
                   QStringLiteral("off.qh1"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
    EXPECT_EQ(Form()->lineEdit_parameters->text(), QStringLiteral("off.qh1"));
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Nothing to do !")});

    LoadParameters(kHdrFile);
    // One entry for each key of the file; the section header isn't counted.
    EXPECT_EQ(Dialog()->ListParameters.size(), 4);
    // A cancelled load forgets the file loaded before.
    ASSERT_TRUE(RunWith({CancelDialog()}, [this]() { QTest::mouseClick(Form()->pushButton_LoadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  HDR parameters not loaded !"));
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
    EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Nothing to do !")});

    // Values the panel could not hold.
    LoadParameters("[hdr_parameters]\nintensity=25\nadjustrange=300\nrangeisfor16bits=false\ncolorsaturation=0\n");
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  HDR parameters not loaded !"));
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
}

// Valid parameters are loaded first, so there is something to do and the missing files are the
// only reason left to refuse the run.
TEST_F(BatchHdrTest, NoFilesNoRun)
{
    OpenFromMenu();
    LoadParameters(kHdrFile);
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("WARNING :  load files !    Any files / any format or a Sequence of Files. ")});
}

// The crop box takes a selection of 10 x 10 at least; unchecking it removes it.
TEST_F(BatchHdrTest, CropOfTheDrawnRectangleIntoTheSer)
{
    OpenFromMenu();
    const cv::Mat image = TestImage_Random(300, 200, CV_16UC1, 4);
    const QStringList files = LoadFiles({QStringLiteral("c_1.png"), QStringLiteral("c_2.png"), QStringLiteral("c_3.png")}, image);
    Scene* scene = window->GetScene();
    // Only the width of 9 is below the minimum while the height of 50 is ample, so one short side
    // is enough to be refused. The click then leaves the box unchecked.
    ASSERT_TRUE(scene->SetROI(cv::Rect(20, 20, 9, 50)));
    QTest::mouseClick(Form()->checkBox_crop, Qt::LeftButton);
    EXPECT_FALSE(Form()->checkBox_crop->isChecked());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :  select a ROI before  (size min 10 pixels) !")});
    EXPECT_FALSE(Dialog()->Parameters().HasCrop());

    ASSERT_TRUE(scene->SetROI(cv::Rect(30, 40, 200, 100)));
    QTest::mouseClick(Form()->checkBox_crop, Qt::LeftButton);
    EXPECT_TRUE(Form()->checkBox_crop->isChecked());
    // The crop is kept in image coordinates, exactly as drawn. It ends at 230 x 140, inside the
    // image of 300 x 200.
    EXPECT_EQ(Dialog()->Parameters().crop, cv::Rect(30, 40, 200, 100));
    Process(QStringLiteral("SER"));
    // The single SER takes its name from the first file of the list, with _CH added.
    const QString ser = folder.file(QStringLiteral("c_1_CH.ser"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Batch  output is :    %1").arg(ser));
    const SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.width, 200);
    EXPECT_EQ(seen.height, 100);
    // The input has 16 bits and one channel, and cropping must change neither; only the frame size
    // becomes that of the rectangle.
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.colorId, 0);
    EXPECT_EQ(seen.frames, 3);

    Process(QStringLiteral("tif"));
    cv::Mat saved;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(QStringLiteral("c_2_CH.tif")), 1, 1.0));
    // With only the crop active, the pixels must come back unchanged. The second file is read,
    // which shows that the rectangle drawn on the first is applied to the others too.
    EXPECT_TRUE(TestImage_Same(saved, image(cv::Rect(30, 40, 200, 100))));

    QTest::mouseClick(Form()->checkBox_crop, Qt::LeftButton);
    EXPECT_FALSE(Form()->checkBox_crop->isChecked());
    EXPECT_FALSE(Dialog()->Parameters().HasCrop());
    // Unchecking must clear the selection drawn in the scene as well as the stored crop.
    cv::Rect left;
    EXPECT_FALSE(scene->GetROI(left));
}

// Auto-levels and the compression of the file, each output equal to the
// direct library calls; a different file ends a sequence but not any files.
TEST_F(BatchHdrTest, ImageFilesEqualTheDirectCalls)
{
    OpenFromMenu();
    // Parameters may be loaded before the files; loading the files afterwards keeps them.
    LoadParameters(kHdrFile);
    const cv::Mat image = TestImage_Random(80, 60, CV_16UC3, 7);
    const QStringList files = LoadFiles({QStringLiteral("h_1.png"), QStringLiteral("h_2.png")}, image);
    QTest::mouseClick(Form()->checkBox_autoLevels, Qt::LeftButton);
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);

    cv::Mat levelled, expected;
    // The expected image repeats the order of the batch: auto-levels first, then the compression
    // with the black and white of the levelled image. Limits taken from the original image would
    // give other pixels.
    Calculate::AutoLevels_Inner(image, levelled);
    double black = 0, white = 0;
    // minMaxLoc finds limits only in single-channel data, so the three channels are viewed as one.
    // This gives one black and one white for all colours together.
    cv::minMaxLoc(levelled.reshape(1), &black, &white);
    // 25 and 20 are the intensity and saturation of kHdrFile. Its range of 40 on the 8-bit scale
    // becomes 40 * 257 = 10280 for this 16-bit image.
    ASSERT_TRUE(Calculate::HighDynamicRange(levelled, expected, 25, 20, black, white, 40 * 257));
    // Both files were written from the same image, so one expected result serves for the two
    // outputs.
    for (const QString& name : {QStringLiteral("h_1_CH.png"), QStringLiteral("h_2_CH.png")}) {
        cv::Mat saved;
        ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(name), 1, 1.0));
        EXPECT_TRUE(TestImage_Same(saved, expected)) << name.toStdString();
    }

    // Any files: a file unlike the first is processed after the warning.
    ASSERT_TRUE(SaveMatToFile(TestImage_Random(40, 30, CV_16UC3, 2), files.last(), 1));
    // The last file was replaced on disk after the list was loaded, 40 x 30 instead of 80 x 60.
    // The warning shows that a run reads the files again and doesn't use what was seen at the
    // load.
    Process(QStringLiteral("png"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :   no file compatibility  %1").arg(files.last())));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
    // A sequence stops there.
    Form()->radioButton_list_sequence->setChecked(true);
    Process(QStringLiteral("png"));
    // Only the last two lines are compared: the warning naming the file, then the stop. No summary
    // may follow them, unlike in the run with any files just before.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{QStringLiteral("WARNING :   no file compatibility  %1").arg(files.last()),
                           QStringLiteral("and input is a Sequence of files :    Batch is stopped !")}));
    // The bar must be hidden again when a run is broken off.
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
}

}  // namespace
