// A tool's windows share its chain: the panel or dialog and the batch dialog
// of each tool give the same pixels for the same record on the same image file.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>

#include "BatchTestSupport.h"
#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "batch/Dialog_AddText.h"
#include "batch/Dialog_BatchWavelets.h"
#include "batch/Dialog_batch_Local_Contrast.h"
#include "batch/Dialog_batch_Rotation.h"
#include "batch/Dialog_batch_Sharpen.h"
#include "batch/Dialog_batch_Vancittert.h"
#include "batch/Dialog_batch_hdr.h"
#include "batch/Dialog_batch_offsetDarkFlat.h"
#include "batch/Dialog_batch_richardsonLucy.h"
#include "batch/Dialog_batchwiener.h"
#include "dialogs/DialogSharpen.h"
#include "dialogs/Dialog_VanCittert.h"
#include "dialogs/Wavelets.h"
#include "io/HdrParams.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "panels/userWidgets.h"
#include "support/DecoderPanelAnswer.h"
#include "support/TestImages.h"
#include "ui_DialogSharpen.h"
#include "ui_Dialog_AddText.h"
#include "ui_Dialog_BatchWavelets.h"
#include "ui_Dialog_VanCittert.h"
#include "ui_Dialog_batch_Local_Contrast.h"
#include "ui_Dialog_batch_Rotation.h"
#include "ui_Dialog_batch_Sharpen.h"
#include "ui_Dialog_batch_Vancittert.h"
#include "ui_Dialog_batch_hdr.h"
#include "ui_Dialog_batch_offsetDarkFlat.h"
#include "ui_Dialog_batch_richardsonLucy.h"
#include "ui_Dialog_batchwiener.h"
#include "ui_MainWindow.h"
#include "ui_Wavelets.h"

namespace {

// Runs a tool twice on one image, first in its panel or dialog and then in its batch dialog, and
// compares the pixels. A test sets the controls, clones the result from the main window, closes
// the tool window and feeds the batch the same settings, mostly through a record file. That file
// is either the last-parameters file of the tool or one written into the test folder. Rotation
// sets the batch's controls directly, and Add Text opens its batch from the panel while the panel
// is still open. The helpers keep the order: result and record are taken first, the window is
// closed next, and the batch opens after that.
class ToolChainsTest : public BatchDialogTest
{
protected:
    void SetUp() override
    {
        // The Wiener, Richardson-Lucy and local contrast tests later load these same three files
        // into their batches. Clearing them for every test means that the record a batch reads
        // there comes from the panel run in that test, not from an earlier one.
        BatchDialogTest::SetUp();
        // The panels start from their built-in values.
        for (const char* extension : {"qd1", "qd2", "ql1"})
            QFile::remove(ParametersFile_LastParamsPath(QLatin1String(extension)));
    }

    // The panel's result on the image, then the panel cancelled.
    cv::Mat PanelResult(userWidgets* panel)
    {
        // Cloned before Cancel: copying a cv::Mat only copies its header, so without the clone the
        // result could share pixels with an image the main window goes on to change.
        const cv::Mat result = Current().clone();
        Click(panel, QStringLiteral("Cancel"));
        // EXPECT rather than ASSERT, because the ASSERT macros of GoogleTest return without a
        // value and compile only in void functions. The same holds for the other helpers that
        // return something.
        EXPECT_TRUE(WaitPanelClosed());
        return result;
    }

    // The image dialog a slot of the main window opens.
    template <class D>
    D* OpenDialog(const char* slot)
    {
        // Dialogs of this type that already exist are noted first, so that one which is closed but
        // not yet deleted is not mistaken for the new one.
        const QList<D*> before = window->findChildren<D*>();
        // The slot is looked up by its name at run time, without parentheses. A renamed slot still
        // compiles and shows up here as a false return.
        EXPECT_TRUE(QMetaObject::invokeMethod(window.data(), slot));
        for (D* dialog : window->findChildren<D*>())
            if (!before.contains(dialog))
                return dialog;
        // Reached when the slot added no dialog of this type; the callers stop on the null with
        // ASSERT_NE.
        return nullptr;
    }

    // The dialog's result and its record as Save P writes it, then the dialog cancelled.
    template <class D, class Record>
    cv::Mat DialogResult(D* dialog, const Record& record, const QString& file)
    {
        // The callers build the record from the controls as an argument, so it is complete before
        // this body runs and while the dialog still exists. The file it goes to is the one the
        // batch loads afterwards.
        EXPECT_TRUE(ParametersRecord_Save(file, record));
        const cv::Mat result = Current().clone();
        // The pointer turns null if the dialog is deleted on closing, so the wait below accepts
        // both a deleted and a merely hidden dialog without touching freed memory.
        QPointer<D> guard(dialog);
        QTest::mouseClick(dialog->Form()->pushButton_Cancel, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&guard]() { return guard.isNull() || !guard->isVisible(); }));
        return result;
    }

    // The batch dialog of the action, the image the panel had given back first.
    template <class D>
    D* OpenBatch(QAction* Ui_MainWindow::*action)
    {
        // The action comes as a pointer to member. uic declares the members in Ui_MainWindow and
        // derives Ui::MainWindow from it, so &Ui::MainWindow::actionBatch_HDR has exactly this
        // parameter type.
        const auto trigger = [this, action]() { (window->Form()->*action)->trigger(); };
        // With an image loaded, the trigger is run together with an answer to the question about
        // closing it; the spaces around the button's text are part of the match. With nothing
        // loaded the action is triggered directly.
        if (window->GetOpenedStream()->IsAnythingLoaded())
            EXPECT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))}, trigger));
        else
            trigger();
        // Null when the window that opened is of another type or when none opened, so the callers
        // check it before using the form.
        return qobject_cast<D*>(window->OpenedToolWindow);
    }

    // The batch's record, its two files of image and the output of the first.
    template <class Form>
    cv::Mat BatchResult(Form* form, const QString& record, const cv::Mat& image, const QString& output)
    {
        // An empty path leaves the dialog's controls as they stand.
        if (!record.isEmpty()) {
            EXPECT_TRUE(ChooseThrough(form->pushButton_LoadParameters, record));
        }
        // Both names receive the same image. The second gives the batch a list to work through,
        // while only the output of the first is compared.
        LoadThrough(form->pushButton_Files, {QStringLiteral("b_1.tif"), QStringLiteral("b_2.tif")}, image);
        ProcessTo(form->comboBox_filenameFormat, form->pushButton_Start, QStringLiteral("tif"));
        // The output name is the input's base name, an underscore and the suffix of the tool: WNR
        // gives b_1_WNR.tif.
        return Saved(QStringLiteral("b_1_%1.tif").arg(output));
    }

    // A factor of 257 stretches the 8-bit range over the whole 16-bit one: 255 becomes 65535 and
    // 128 becomes 32896.
    static cv::Mat Smooth16(int width, int height, uint64_t seed)
    {
        cv::Mat image;
        TestImage_SmoothRandom(width, height, seed).convertTo(image, CV_16U, 257.0);
        return image;
    }
};

TEST_F(ToolChainsTest, WienerPanelAndBatchGiveTheSamePixels)
{
    const cv::Mat image = Smooth16(80, 60, 3);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("w.tif")));
    userWidgets* panel = OpenPanel("on_actionDeconvolution_triggered");
    ASSERT_NE(panel, nullptr);
    panel->psfSizeBox->setValue(1.2);
    panel->deconvolutionNoise->setValue(0.6);
    panel->deconvolutionGain->setValue(85.0);
    panel->wienerNoiseFactorSlider->setValue(66);
    Click(panel, QStringLiteral("Calculate"));
    const cv::Mat panelResult = PanelResult(panel);
    // Guards against an empty success: if neither window changed the image, the comparison at the
    // end would pass without proving anything.
    ASSERT_FALSE(TestImage_Same(panelResult, image));

    auto* dialog = OpenBatch<Dialog_batchwiener>(&Ui::MainWindow::actionBatch_Deconvolution_Wiener);
    ASSERT_NE(dialog, nullptr);
    const cv::Mat batchResult =
        BatchResult(dialog->Form(), ParametersFile_LastParamsPath(QStringLiteral("qd1")), image, QStringLiteral("WNR"));
    EXPECT_TRUE(TestImage_Same(batchResult, panelResult));
    dialog->close();
}

TEST_F(ToolChainsTest, RichardsonLucyPanelAndBatchGiveTheSamePixels)
{
    const cv::Mat image = Smooth16(70, 50, 4);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("r.tif")));
    userWidgets* panel = OpenPanel("on_actionDeconvolution_RLucy_triggered");
    ASSERT_NE(panel, nullptr);
    panel->rlIterations->setValue(4);
    // A simulated click also emits clicked(), which setChecked() would not do.
    QTest::mouseClick(panel->rlReduceArtifacts, Qt::LeftButton);
    panel->rlFactor->setValue(0.03);
    panel->deconvolutionNoise->setValue(0.4);
    panel->deconvolutionGain->setValue(120.0);
    Click(panel, QStringLiteral("Calculate"));
    const cv::Mat panelResult = PanelResult(panel);
    ASSERT_FALSE(TestImage_Same(panelResult, image));

    auto* dialog = OpenBatch<Dialog_batch_richardsonLucy>(&Ui::MainWindow::actionBatch_Deconvolutio_Richarson_Lucy);
    ASSERT_NE(dialog, nullptr);
    const cv::Mat batchResult =
        BatchResult(dialog->Form(), ParametersFile_LastParamsPath(QStringLiteral("qd2")), image, QStringLiteral("RL"));
    EXPECT_TRUE(TestImage_Same(batchResult, panelResult));
    dialog->close();
}

TEST_F(ToolChainsTest, LocalContrastPanelAndBatchGiveTheSamePixels)
{
    // SetUp runs once for both passes, so the second may find the ql1 file of the first. The mode
    // button and the slider are therefore set explicitly in each pass.
    for (const bool equalize : {false, true}) {
        const cv::Mat image = TestImage_Random(64, 48, CV_16UC3, equalize ? 6 : 5);
        ASSERT_TRUE(LoadImage(image, QStringLiteral("c.tif")));
        userWidgets* panel =
            OpenPanel(equalize ? "on_actionEqualize_histogram_triggered" : "on_actionContrast_Local_Contrast_triggered");
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(equalize ? panel->contrastEqualize : panel->contrastLocal, Qt::LeftButton);
        panel->contrastSlider->setValue(8);
        // There is no Calculate step here; the result is read once the changed controls have
        // settled.
        Settle();
        const cv::Mat panelResult = PanelResult(panel);
        ASSERT_FALSE(TestImage_Same(panelResult, image));

        auto* dialog = OpenBatch<Dialog_batch_Local_Contrast>(&Ui::MainWindow::actionBatch_Local_Contrast);
        ASSERT_NE(dialog, nullptr);
        const cv::Mat batchResult = BatchResult(dialog->Form(), ParametersFile_LastParamsPath(QStringLiteral("ql1")),
                                                image, QStringLiteral("LC"));
        // The streamed flag tells which of the two passes failed.
        EXPECT_TRUE(TestImage_Same(batchResult, panelResult)) << equalize;
        dialog->close();
        // close() may only schedule the deletion. Delivering the deferred deletes now keeps a
        // closed window of this pass from lingering into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ToolChainsTest, HdrPanelAndBatchGiveTheSamePixels)
{
    const cv::Mat image = TestImage_Random(72, 54, CV_8UC3, 7);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("h.png")));
    userWidgets* panel = OpenPanel("on_actionHigh_Dynamic_triggered");
    ASSERT_NE(panel, nullptr);
    panel->hdrIntensityValue->setValue(24);
    panel->hdrRangeValue->setValue(30);
    panel->hdrSaturationValue->setValue(15);
    Settle();
    // The panel's record, as its Save P writes it.
    QVariantList values;
    // Read while the panel is open, because PanelResult cancels it. The values go through
    // HdrParams into a file, and the batch loads that file like any saved record.
    panel->HighDynamic_ParametersFromGUI(values);
    HdrParams record;
    ASSERT_TRUE(HdrParams::fromValues(values, record));
    const QString file = folder.file(QStringLiteral("panel.qh1"));
    ASSERT_TRUE(ParametersRecord_Save(file, record));
    const cv::Mat panelResult = PanelResult(panel);
    ASSERT_FALSE(TestImage_Same(panelResult, image));

    auto* dialog = OpenBatch<Dialog_batch_hdr>(&Ui::MainWindow::actionBatch_HDR);
    ASSERT_NE(dialog, nullptr);
    const cv::Mat batchResult = BatchResult(dialog->Form(), file, image, QStringLiteral("CH"));
    EXPECT_TRUE(TestImage_Same(batchResult, panelResult));
    dialog->close();
}

// The quarter-turn preset, then 15 degrees on the grown canvas with a grey fill.
TEST_F(ToolChainsTest, RotatePanelAndRotationBatchGiveTheSamePixels)
{
    const cv::Mat image = TestImage_Random(50, 34, CV_8UC3, 8);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("t.png")));
    userWidgets* panel = OpenPanel("on_actionRotate_triggered");
    ASSERT_NE(panel, nullptr);
    // Index 1 of the panel's operations is matched by index 1 of the batch's combo box below; the
    // two lists have to keep the same order.
    QTest::mouseClick(panel->rotateOperations[1], Qt::LeftButton);
    QTest::mouseClick(panel->rotateIncreaseArea, Qt::LeftButton);
    panel->rotateFill->setValue(100);
    panel->rotateAngle->setValue(15.0);
    Settle();
    const cv::Mat panelResult = PanelResult(panel);
    // Takes the place of the pixel check in the other tests: the turns on a grown canvas must
    // change the size. The quarter turn alone makes 34 x 50 out of 50 x 34.
    ASSERT_NE(panelResult.size(), image.size());

    auto* dialog = OpenBatch<Dialog_batch_Rotation>(&Ui::MainWindow::actionBatch_Rotation);
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_batch_Rotation* form = dialog->Form();
    LoadThrough(form->pushButton_Files, {QStringLiteral("b_1.png"), QStringLiteral("b_2.png")}, image);
    // No record is loaded in this test, so these four values must repeat the panel's settings one
    // by one.
    form->comboBox_rotation->setCurrentIndex(1);
    form->doubleSpinBox_degrees->setValue(15.0);
    form->checkBox_increaseArea->setChecked(true);
    form->spinBox_ADU->setValue(100);
    // The root text becomes the output's suffix, hence b_1_turned.png below.
    form->lineEdit_root->setText(QStringLiteral("turned"));
    ProcessTo(form->comboBox_filenameFormat, form->pushButton_Start, QStringLiteral("png"));
    const cv::Mat batchResult = Saved(QStringLiteral("b_1_turned.png"));
    EXPECT_TRUE(TestImage_Same(batchResult, panelResult));
    dialog->close();
}

// The panel's frame and text, committed by OK, against its batch of the same
// record on the same 8-bit image.
TEST_F(ToolChainsTest, AddTextPanelAndBatchGiveTheSamePixels)
{
    const cv::Mat image = TestImage_Random(90, 60, CV_8UC3, 9);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("a.png")));
    userWidgets* panel = OpenPanel("on_actionAdd_Text_triggered");
    ASSERT_NE(panel, nullptr);
    panel->addTextTop->setValue(12);
    panel->addTextBottom->setValue(4);
    panel->addTextSide->setValue(6);
    panel->addTextFill->setValue(90);
    panel->addTextPane->setPlainText(QStringLiteral("M42"));
    panel->addTextX->setValue(20);
    panel->addTextY->setValue(10);
    Click(panel, QStringLiteral("Update"));
    ASSERT_TRUE(panel->addTextOk->isEnabled());

    // The batch is opened from the panel, which stays open with its text not yet committed.
    // OpenBatch is not used, since nothing has to be closed first.
    Click(panel, QStringLiteral("BATCH"));
    QPointer<Dialog_AddText> dialog = window->findChild<Dialog_AddText*>();
    ASSERT_FALSE(dialog.isNull());
    Ui::Dialog_AddText* form = dialog->Form();
    form->radioButton_list_any->setChecked(true);
    LoadThrough(form->pushButton_Files, {QStringLiteral("b_1.png"), QStringLiteral("b_2.png")}, image);
    ProcessTo(form->comboBox_filenameFormat, form->pushButton_Start, QStringLiteral("png"));
    const cv::Mat batchResult = Saved(QStringLiteral("b_1_AT.png"));
    QTest::mouseClick(form->pushButton_Exit, Qt::LeftButton);
    // Waits for the dialog to be destroyed, not just hidden, before going back to the panel.
    ASSERT_TRUE(QTest::qWaitFor([&dialog]() { return dialog.isNull(); }));

    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    // The frame adds the side margin twice and the top and bottom once each: 90 + 6 + 6 = 102 wide
    // and 60 + 12 + 4 = 76 high.
    EXPECT_EQ(Current().size(), cv::Size(102, 76));
    EXPECT_TRUE(TestImage_Same(batchResult, Current()));
}

TEST_F(ToolChainsTest, SharpenDialogAndBatchGiveTheSamePixels)
{
    const cv::Mat image = TestImage_Random(64, 48, CV_16UC3, 10);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("s.tif")));
    auto* dialog = OpenDialog<DialogSharpen>("SharpenOnly_triggered");
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = dialog->Form();
    f->spinBox_offset->setValue(-500);
    f->slider_prefilter->setValue(10);
    f->spinBox_strength->setValue(80);
    f->doubleSpinBox_size->setValue(1.5);
    f->spinBox_saturation->setValue(5);
    Settle();
    const QString file = folder.file(QStringLiteral("dialog.qs1"));
    // ParamsFromControls() is evaluated before DialogResult starts, so the record holds the
    // settings that produced the pixels being cloned.
    const cv::Mat dialogResult = DialogResult(dialog, dialog->ParamsFromControls(), file);
    ASSERT_FALSE(TestImage_Same(dialogResult, image));

    auto* batch = OpenBatch<Dialog_batch_Sharpen>(&Ui::MainWindow::actionBatch_Sharpen);
    ASSERT_NE(batch, nullptr);
    const cv::Mat batchResult = BatchResult(batch->Form(), file, image, QStringLiteral("SH"));
    EXPECT_TRUE(TestImage_Same(batchResult, dialogResult));
    batch->close();
}

// Wiener with the model PSF, the fine layer and the colour page.
TEST_F(ToolChainsTest, WaveletsDialogAndBatchGiveTheSamePixels)
{
    const cv::Mat image = Smooth16(72, 56, 11);
    cv::Mat colour;
    // The three channels get different levels, so swapped channels would show in the comparison.
    // Scaling by 0.8 and 0.6 only lowers values and cannot overflow 16 bits.
    cv::merge(std::vector<cv::Mat>{image, image * 0.8, image * 0.6}, colour);
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("v.tif")));
    auto* dialog = OpenDialog<Wavelets>("on_actionWavelets_triggered");
    ASSERT_NE(dialog, nullptr);
    Ui::Wavelets* f = dialog->Form();
    f->doubleSpinBox_psf->setValue(1.2);
    f->slider_noiseFactor->setValue(75);
    f->spinBox_szFine->setValue(1);
    f->spinBox_offsetR->setValue(300);
    Settle();
    const QString file = folder.file(QStringLiteral("dialog.qw1"));
    const cv::Mat dialogResult = DialogResult(dialog, dialog->ParamsFromControls(), file);
    ASSERT_FALSE(TestImage_Same(dialogResult, colour));

    auto* batch = OpenBatch<Dialog_BatchWavelets>(&Ui::MainWindow::actionBatch_Wavelets);
    ASSERT_NE(batch, nullptr);
    const cv::Mat batchResult = BatchResult(batch->Form(), file, colour, QStringLiteral("WD"));
    EXPECT_TRUE(TestImage_Same(batchResult, dialogResult));
    batch->close();
}

// Gain, prefilter and two passes. The dialog's kernels are its model scaled
// from its minimum and maximum, the batch's the 16-bit model itself: the two
// roundings of the kernel part by at most one count.
TEST_F(ToolChainsTest, VanCittertDialogAndBatchGiveTheSamePixels)
{
    const cv::Mat image = Smooth16(60, 44, 12);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("k.tif")));
    auto* dialog = OpenDialog<Dialog_VanCittert>("on_actionDeconvolution_VanCittert_triggered");
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_VanCittert* f = dialog->Form();
    f->slider_gaussianPrefilter->setValue(4);
    f->doubleSpinBox_gain->setValue(1.3);
    f->doubleSpinBox_psf->setValue(1.4);
    f->slider_iterations->setValue(3);
    f->checkBox_enable_2->setChecked(true);
    f->doubleSpinBox_psf_2->setValue(0.8);
    f->slider_iterations_2->setValue(2);
    Settle();
    // The result is taken after an explicit Calculate, unlike in the sharpen and wavelet tests,
    // which only let the controls settle.
    QTest::mouseClick(f->pushButton_Calculate, Qt::LeftButton);
    const QString file = folder.file(QStringLiteral("dialog.qv1"));
    const cv::Mat dialogResult = DialogResult(dialog, dialog->RecordFromControls(), file);
    ASSERT_FALSE(TestImage_Same(dialogResult, image));

    auto* batch = OpenBatch<Dialog_batch_Vancittert>(&Ui::MainWindow::actionBatch_DeconvolutionVanCittert);
    ASSERT_NE(batch, nullptr);
    const cv::Mat batchResult = BatchResult(batch->Form(), file, image, QStringLiteral("VC"));
    // cv::norm throws when types or sizes differ, so both are checked first to get a plain test
    // failure instead.
    ASSERT_EQ(batchResult.type(), dialogResult.type());
    ASSERT_EQ(batchResult.size(), dialogResult.size());
    // NORM_INF is the largest absolute difference over all pixels and channels: 20000 against
    // 20001 passes, while a single pixel at 20002 fails.
    EXPECT_LE(cv::norm(batchResult, dialogResult, cv::NORM_INF), 1.0);
    batch->close();
}

// A 16-bit median flat of one SER: the master panel's result against the
// batch's master with the stream's decoding.
TEST_F(ToolChainsTest, FlatPanelAndBatchGiveTheSamePixels)
{
    std::vector<cv::Mat> frames;
    // Dividing by 4 and adding 9000 keeps the frames between 9000 and about 25384, far from both
    // ends of the 16-bit range. Each frame has its own seed, and with five of them the median is
    // the third value in order, with no averaging of two middle ones.
    for (int n = 0; n < 5; ++n)
        frames.push_back(Smooth16(32, 24, uint64_t(20 + n)) / 4 + cv::Scalar(9000));
    const QString ser = folder.file(QStringLiteral("flats.ser"));
    ASSERT_TRUE(WriteSerFile(ser, frames, 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(ser));
    ASSERT_TRUE(DecoderPanel_PressOk(window));
    const OpenedStream* stream = window->GetOpenedStream();
    // The decoding is taken from the opened stream after its decoder panel was accepted, and is
    // written as parameter text for the batch. This has to happen before OpenBatch, which closes
    // what is loaded.
    const QByteArray decoding = QStringLiteral("[color_id_parameter]\ncolor_id=%1\nnormalizefactor=%2\n"
                                               "fits_orientation=%3\n")
                                    .arg(stream->GetColorId())
                                    .arg(int(stream->ScaleFactor))
                                    .arg(stream->FitsOrientation)
                                    .toLatin1();
    userWidgets* panel = OpenPanel("on_actionMake_a_flat_triggered");
    ASSERT_NE(panel, nullptr);
    panel->masterMedian->setChecked(true);
    // In this test the panel closes by itself after Calculate, so PanelResult with its Cancel is
    // not used. The guard covers a panel that is deleted as well as one that is hidden.
    QPointer<userWidgets> guard(panel);
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_TRUE(QTest::qWaitFor([&guard]() { return guard.isNull() || !guard->isVisible(); }, 20000));
    const cv::Mat panelResult = Current().clone();
    ASSERT_EQ(panelResult.type(), CV_16UC1);

    auto* dialog = OpenBatch<Dialog_batch_offsetDarkFlat>(&Ui::MainWindow::actionOffset_Dark_Flat_Batch);
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_batch_offsetDarkFlat* form = dialog->Form();
    LoadProgramFile(form->pushButton_loadParameters, decoding, QStringLiteral("decode.qc2"));
    QTest::mouseClick(form->radioButton_video, Qt::LeftButton);
    ASSERT_TRUE(ChooseThrough(form->pushButton_loadData_Flat, ser));
    form->comboBox_filenameFormat->setCurrentText(QStringLiteral("tif"));
    // The batch's own master, not one the panel left.
    const QString master = folder.file(QStringLiteral("master_flat.tif"));
    // With the file gone, the load below succeeds only if the batch has written a master.
    QFile::remove(master);
    // Nothing waits between this click and the reading of the file, so the test relies on the
    // processing being finished when the click returns.
    QTest::mouseClick(form->pushButton_process, Qt::LeftButton);
    cv::Mat batchResult;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(batchResult, master, 1, 1.0));
    EXPECT_TRUE(TestImage_Same(batchResult, panelResult));
    dialog->close();
}

}  // namespace
