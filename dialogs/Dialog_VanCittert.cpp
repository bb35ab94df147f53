/*
 * Sharpens the loaded image by one or two iterative deconvolution passes, each with its own
 * kernel, and lets the user compare, accept or drop the result. An ImageDialogSession keeps the
 * initial image, decides between whole-image and region work, shows results and handles Ok and
 * Cancel, while this class owns the controls and the two kernels. The Calculate button goes
 * through the session to Compute, which starts from the initial image and, on success, stores the
 * settings as the last parameters. LoadKernels is the gate before that: it enables Calculate only
 * when both kernels could be built, and has to run again after a change of image or kernel size.
 * VanCittertBatch carries the settings between controls and files.
 */
#include "dialogs/Dialog_VanCittert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "dialogs/ImageDialogSession.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/VanCittertParams.h"
#include "ui_Dialog_VanCittert.h"
#include "view/Scene.h"

namespace {

const QString kTitle = QStringLiteral("Deconvolution Van Cittert :  LUNAR and SOLAR images");
const QString kLibraryError = QStringLiteral("ERROR :  in  VanCittertDeconvolution() !");
const QString kNoImage = QStringLiteral("Open a file !");

// Saving, loading and creating the default file all take their path from here, so they cannot
// drift apart.
QString LastParamsPath()
{
    return ParametersFile_LastParamsPath(VanCittertBatch::fileExtension());
}

}  // namespace

// The order matters. The session must hold the initial image before the kernels are built, since
// they are tested against it, and the signals must be connected before the stored parameters are
// applied, since the sliders' slots update the colours and the linked gain control.
Dialog_VanCittert::Dialog_VanCittert(MainWindow* parent)
    : QDialog(parent), ui(new Ui::Dialog_VanCittert), mainWindow(parent)
{
    // An accepted close deletes the dialog, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);

    ImageDialogSession::Settings settings;
    settings.contextActions = {12, 10, 8, 2, 0};
    settings.conversionLine = QStringLiteral("--->  OK :   Image conversion  8 to 16 bits !");
    settings.cancelConversionLine = QStringLiteral("--->  Cancel :   Conversion back  16 --> 8 bits ");
    settings.wholeMinSize = 5;
    settings.regionMinSize = 5;
    settings.regionMaxSize = 1250;
    settings.regionWarning = QStringLiteral("Select a ROI before Calculate\nthen use DoAll...");
    settings.regionWarningTitle = QStringLiteral(" Large image ! ");
    settings.regionWarningIcon = QMessageBox::Information;
    settings.runOnRectangle = false;
    session = new ImageDialogSession(this, mainWindow, settings);
    // Reset stays available: the dialog never turns it off.
    session->SetRoles({ui->pushButton_Ok, ui->pushButton_DoAll, nullptr, nullptr, ui->checkBox_preview});
    // Compute is handed over as a callback: the button calls session->Run(), and the session
    // decides when the calculation itself is run.
    session->SetRun([this] { Compute(); });
    session->Lock();

    SetStyleButton_Standard(ui->pushButton_loadParams, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_saveParams, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_LoadFile, 0, 0, 255);
    SetStyleButton_Yellow(ui->pushButton_Calculate);
    ui->groupBox_deconvolution->setStyleSheet(greenStyle);
    // The second pass starts switched off. Setting a check box by code does not emit released(),
    // the signal its slot is connected to, so the slot is called by hand here and wherever else
    // the box is set.
    ui->checkBox_enable_2->setChecked(false);
    EnableSecondDeconvolution();
    Label_SetTextForDisplayScale(ui->label_NoisePrefilter,
                                 QStringLiteral("0      0.5    1.0    1.5    2.0    2.5    3.0"),
                                 QStringLiteral("0     0.5    1.0   1.5    2.0   2.5    3.0"));
    for (QLabel* ticks : {ui->label_iterations, ui->label_iterations_2})
        Label_SetTextForDisplayScale(ticks, QStringLiteral("1  3   5   7   9  11 13 15  17   20"),
                                     QStringLiteral("1  3  5   7   9  11 13 15 17  20"));

    mainWindow->TextDisplayClear();
    session->TakeInitialImage();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->currentImage.empty())
        mainWindow->TextDisplay(kNoImage);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);

    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &Dialog_VanCittert::Cancel);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &Dialog_VanCittert::Ok);
    connect(ui->pushButton_LoadFile, &QPushButton::clicked, this, &Dialog_VanCittert::LoadFile);
    connect(ui->pushButton_Calculate, &QPushButton::clicked, this, &Dialog_VanCittert::Calculate);
    connect(ui->pushButton_DoAll, &QPushButton::clicked, this, &Dialog_VanCittert::DoAll);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &Dialog_VanCittert::ResetAll);
    connect(ui->pushButton_loadParams, &QPushButton::clicked, this, &Dialog_VanCittert::LoadParameters);
    connect(ui->pushButton_saveParams, &QPushButton::clicked, this, &Dialog_VanCittert::SaveParameters);
    // Names the overload that carries a double. In Qt versions where valueChanged also exists with
    // a text argument, its bare address would be ambiguous.
    const auto spinDouble = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(ui->doubleSpinBox_gain, spinDouble, this, &Dialog_VanCittert::DoubleSpinBoxGainChanged);
    connect(ui->slider_gain, &QSlider::valueChanged, this, &Dialog_VanCittert::SliderGainChanged);
    connect(ui->pushButton_gain, &QPushButton::clicked, this, &Dialog_VanCittert::GainReset);
    connect(ui->checkBox_preview, &QCheckBox::released, this, &Dialog_VanCittert::Preview);
    connect(ui->checkBox_enable_2, &QCheckBox::released, this, &Dialog_VanCittert::EnableSecondDeconvolution);
    connect(ui->doubleSpinBox_psf, spinDouble, this, &Dialog_VanCittert::DoubleSpinBoxPsfChanged);
    connect(ui->doubleSpinBox_psf_2, spinDouble, this, &Dialog_VanCittert::DoubleSpinBoxPsfChanged_2);
    connect(ui->slider_gaussianPrefilter, &QSlider::valueChanged, this, &Dialog_VanCittert::SliderPrefilterChanged);
    connect(ui->pushButton_prefilterMoins, &QPushButton::clicked, this, &Dialog_VanCittert::PrefilterMoins);
    connect(ui->pushButton_prefilterPlus, &QPushButton::clicked, this, &Dialog_VanCittert::PrefilterPlus);
    connect(ui->pushButton_plus_psf, &QPushButton::clicked, this, &Dialog_VanCittert::PsfPlus);
    connect(ui->pushButton_moins_psf, &QPushButton::clicked, this, &Dialog_VanCittert::PsfMoins);
    connect(ui->pushButton_plus_psf_2, &QPushButton::clicked, this, &Dialog_VanCittert::PsfPlus_2);
    connect(ui->pushButton_moins_psf_2, &QPushButton::clicked, this, &Dialog_VanCittert::PsfMoins_2);
    connect(ui->pushButton_prefilterReset, &QPushButton::clicked, this, &Dialog_VanCittert::PrefilterReset);

    Initialize();
    // Builds kernels from the controls' start values first, so that the dialog is usable even when
    // no stored parameters can be applied below.
    LoadKernels();
    // Without an image the stored parameters are left alone, and the controls keep their start
    // values.
    if (!stream->currentImage.empty()) {
        if (LoadDefautParameters())
            mainWindow->TextDisplay(QStringLiteral("--> INFO :    The latest parameters have been loaded !"));
        else
            mainWindow->TextDisplay(QStringLiteral("Warning :  No parameters loaded from file !"));
    }
    mainWindow->TextDisplay(QStringLiteral("--> Can compute one or two deconvolutions."));
    mainWindow->TextDisplay(QStringLiteral("--> For the second optional deconvolution reduce Kernel size."));
    mainWindow->TextDisplay(QStringLiteral("--> Use ' Prefilter ' to reduce noise ans artifacts !"));
    mainWindow->TextDisplay(QStringLiteral("--> Press  ' Calculate '  after any adjustment..."));
}

Dialog_VanCittert::~Dialog_VanCittert()
{
    delete ui;
}

void Dialog_VanCittert::keyPressEvent(QKeyEvent*) {}

void Dialog_VanCittert::closeEvent(QCloseEvent* event)
{
    // The session's close (cursor, drawing mode, unlock; a close by the
    // window manager restores the image first) has run before this.
    event->accept();
}

// ---------------------------------------------------------------------------
// Mode and kernels

void Dialog_VanCittert::Initialize()
{
    // The session's answer sets the title, the Do All button and the region mode together. Do All
    // is hidden for whole-image work, where Calculate already covers everything.
    if (session->DecideWholeImage()) {
        setWindowTitle(kTitle);
        ui->pushButton_DoAll->hide();
        session->SetRegionMode(false);
    } else {
        setWindowTitle(kTitle + QStringLiteral("  ( use ROI )"));
        ui->pushButton_DoAll->show();
        session->SetRegionMode(true);
    }
    CheckQuietly(ui->checkBox_preview, true);
    Scene* scene = mainWindow->GetScene();
    // A rectangle drawn earlier belongs to the previous image or mode, so the view starts without
    // one.
    scene->RemoveOverlayItems();
    scene->ClearROI();
}

// Builds the kernel for one size and draws its picture in the label. On failure it says why in the
// log and returns false, and the caller has to release the kernel. The model must fit the image in
// both directions: a 15 x 15 model is refused for an image 200 wide and 12 high. Without an image
// this test is skipped and the kernel is still built.
bool Dialog_VanCittert::BuildKernel(double size, QLabel* picture, cv::Mat& kernel)
{
    const cv::Mat model = Calculate::PSF_DeconvolutionModel(size);
    const cv::Mat& image = session->initialImage;
    if (!image.empty() && (image.rows < model.rows || image.cols < model.cols)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :    PSF image is bigger than image ! "));
        return false;
    }
    cv::Mat shown;
    // Scales the longer side of the model to the label's width: a 15 x 15 model in a label 120
    // wide gives 8 and a picture of 120 x 120. The cast to double keeps the fraction that an
    // integer division would lose.
    const double factor = double(picture->width()) / std::max(model.rows, model.cols);
    // Nearest neighbour keeps the model's pixels visible as plain squares instead of blending
    // them.
    cv::resize(model, shown, cv::Size(), factor, factor, cv::INTER_NEAREST);
    QPixmap pixmap;
    if (!MatToQPixmap(shown, pixmap)) {
        mainWindow->TextDisplay(QStringLiteral("--->  Error ( qpixmap )  :   Do a Reset !"));
        return false;
    }
    picture->setPixmap(pixmap);
    // Taken from the model itself, not from the enlarged picture, which serves the display alone.
    kernel = Calculate::Kernel_MinMaxToFloat(model);
    return !kernel.empty();
}

void Dialog_VanCittert::LoadKernels()
{
    // Everything is emptied and both buttons are switched off first, so an early return below
    // leaves Calculate and Ok disabled and no outdated kernel or picture behind.
    kernel1.release();
    kernel2.release();
    ui->label_psf->clear();
    ui->label_psf_2->clear();
    ui->pushButton_Ok->setEnabled(false);
    ui->pushButton_Calculate->setEnabled(false);
    if (!BuildKernel(ui->doubleSpinBox_psf->value(), ui->label_psf, kernel1)) {
        kernel1.release();
        return;
    }
    // The second kernel is built even while the second pass is off, so enabling that pass later
    // needs no rebuild. It also means that a second size that does not fit the image keeps
    // Calculate disabled.
    if (!BuildKernel(ui->doubleSpinBox_psf_2->value(), ui->label_psf_2, kernel2)) {
        kernel2.release();
        return;
    }
    ui->pushButton_Calculate->setEnabled(true);
    // A result on screen was made with earlier kernels, so Do All and Preview stay off until the
    // next Calculate.
    ui->pushButton_DoAll->setEnabled(false);
    ui->checkBox_preview->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Calculate and the steps around it

void Dialog_VanCittert::Calculate()
{
    session->Run();
}

// The calculation proper, for the whole image or the selected region. Each refusal or failure
// returns before the last line, so only settings that produced a result are stored as the last
// parameters.
void Dialog_VanCittert::Compute()
{
    const OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->currentImage.empty() || session->initialImage.empty()) {
        mainWindow->TextDisplay(kNoImage);
        return;
    }
    ui->pushButton_Ok->setEnabled(false);
    ui->checkBox_preview->setEnabled(false);
    mainWindow->TextDisplayClear();
    const bool twoPasses = ui->checkBox_enable_2->isChecked();
    // The second kernel is required only when its pass is enabled.
    if (kernel1.empty() || (twoPasses && kernel2.empty())) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :   no  PSF loaded  !"));
        return;
    }
    // One snapshot of the controls supplies the prefilter and iteration counts to the calculation
    // and to the message after it. The gain is read separately below, because the record holds it
    // in hundredths: 125 in the record is 1.25 here.
    const VanCittertBatch values = RecordFromControls();
    const QString passes = twoPasses ? QStringLiteral(" +  %1").arg(values.iterations2) : QString();
    try {
        WaitCursor cursor;
        // Every run starts from the initial image; the dialog's gain enters
        // as a multiplication of the image, the library's own stays 1.
        const double gain = ui->doubleSpinBox_gain->value();
        // An empty matrix stands for a run with a single pass.
        const cv::Mat second = twoPasses ? kernel2 : cv::Mat();
        int failedPass = 0;
        cv::Mat result;
        if (session->wholeImageMode) {
            if (!Calculate::VanCittert_PrefilteredPasses(session->initialImage, result, kernel1, second,
                                                         values.prefilter, gain, values.iterations,
                                                         values.iterations2, failedPass, Calculate::RoiFactor_Get())) {
                session->ShowFailure(kLibraryError);
                return;
            }
            session->ShowWholeResult(result);
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(
                QStringLiteral("--->  OK :  Deconvolution done :  iterations :   %1 ").arg(values.iterations) + passes);
        } else {
            cv::Rect roi;
            // Without a usable region the run ends here, and the last parameters stay as they
            // were.
            if (!session->GetRegion(roi))
                return;
            // The first kernel has to fit in the region both ways: with a 15 x 15 kernel, a region
            // of 40 x 12 is refused.
            if (roi.width < kernel1.cols || roi.height < kernel1.rows) {
                mainWindow->TextDisplay(QStringLiteral("Warning :   ROI selection must be larger than PSF image !"));
                return;
            }
            // The rectangle on its own: on a region the gain follows the blur.
            if (!Calculate::VanCittert_PrefilteredPasses(session->initialImage(roi).clone(), result, kernel1, second,
                                                         values.prefilter, gain, values.iterations,
                                                         values.iterations2, failedPass, Calculate::RoiFactor_Get(),
                                                         true)) {
                session->ShowFailure(kLibraryError);
                return;
            }
            session->ShowRegionResult(roi, result);
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(
                QStringLiteral("--->  OK :  Deconvolution done :  iterations    %1 ").arg(values.iterations) + passes);
        }
    } catch (const std::exception&) {
        // The WaitCursor object has already been destroyed when this handler runs; the loop
        // removes any override cursor that is still left on Qt's stack.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        session->ShowFailure(QString());
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" Deconvolution_VanCittert "),
                                        QMessageBox::Critical, QPoint(500, 190));
        return;
    }
    Save_LastParameters();
}

void Dialog_VanCittert::Preview()
{
    session->Preview();
    // Read after the session has handled the click. While the box is unchecked, no other file can
    // be loaded; checking it again enables both Load and Calculate.
    const bool after = ui->checkBox_preview->isChecked();
    if (after)
        ui->pushButton_Calculate->setEnabled(true);
    ui->pushButton_LoadFile->setEnabled(after);
}

void Dialog_VanCittert::DoAll()
{
    session->DoAll();
    // From now on every Calculate covers the whole image.
    session->wholeImageMode = true;
}

void Dialog_VanCittert::Ok()
{
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("---> OK :   Van Cittert Deconvolution done ! "));
    session->Ok();
}

void Dialog_VanCittert::Cancel()
{
    // Cleared first, so that lines the session writes while cancelling, such as the one about the
    // conversion back to 8 bits, remain visible.
    mainWindow->TextDisplayClear();
    session->Cancel();
}

// Returns image and controls to their neutral state. The prefilter and gain use plain setValue, so
// their slots also turn the group boxes grey; the kernel sizes are set quietly, so that the
// kernels are rebuilt once, at the end, and not after each change.
void Dialog_VanCittert::ResetAll()
{
    mainWindow->TextDisplayClear();
    // The initial image back, Ok and Do All off, Preview checked and off.
    session->ShowNeutral();
    ui->slider_gaussianPrefilter->setValue(0);
    ui->doubleSpinBox_gain->setValue(1.0);
    SetQuietly(ui->doubleSpinBox_psf, 2.5);
    SetQuietly(ui->doubleSpinBox_psf_2, 1.3);
    SetQuietly(ui->slider_iterations, 5);
    SetQuietly(ui->slider_iterations_2, 5);
    ui->checkBox_enable_2->setChecked(false);
    EnableSecondDeconvolution();
    LoadKernels();
}

void Dialog_VanCittert::LoadFile()
{
    // The file is read first; only then is what was loaded replaced.
    if (!session->ChooseAndOpenFile(true))
        return;
    if (mainWindow->GetOpenedStream()->currentImage.empty())
        mainWindow->TextDisplay(kNoImage);
    // The new image may call for the other mode, so that choice is made again. The controls keep
    // their values: loading an image does not reload the stored parameters.
    Initialize();
    // The kernels are tested against the new image at once.
    LoadKernels();
}

// ---------------------------------------------------------------------------
// Small slots

void Dialog_VanCittert::SetGroupActive(QGroupBox* group, bool active)
{
    // Changes the colour alone; a grey group can still be operated.
    SetSheet(group, active ? greenStyle : greyStyle);
}

void Dialog_VanCittert::EnableSecondDeconvolution()
{
    // Unlike the other groups, this one is really disabled when off, and coloured to match. The
    // kernels are not touched, since the second one exists in either state.
    const bool on = ui->checkBox_enable_2->isChecked();
    ui->groupBox_deconvolution_2->setEnabled(on);
    SetGroupActive(ui->groupBox_deconvolution_2, on);
}

void Dialog_VanCittert::SliderPrefilterChanged(int value)
{
    // Zero means no prefilter, shown in grey.
    SetGroupActive(ui->groupBox_prefilter, value != 0);
}

void Dialog_VanCittert::DoubleSpinBoxGainChanged(double value)
{
    // Rounded, so that the value used, shown and stored agree.
    SetQuietly(ui->slider_gain, Hundredths(value));
    // Compared on the slider's whole number, which avoids an equality test between doubles.
    SetGroupActive(ui->groupBox_gain, ui->slider_gain->value() != 100);
}

// The opposite direction of the same link: slider 130 puts 1.30 in the spin box, quietly for the
// same reason.
void Dialog_VanCittert::SliderGainChanged(int value)
{
    SetGroupActive(ui->groupBox_gain, value != 100);
    SetQuietly(ui->doubleSpinBox_gain, value / 100.0);
}

void Dialog_VanCittert::GainReset()
{
    // Goes through the spin box's slot, which brings the slider back to 100 and greys the group.
    // If the gain is already 1, no signal is sent and nothing needs to change.
    ui->doubleSpinBox_gain->setValue(1.0);
}

void Dialog_VanCittert::PrefilterReset()
{
    ui->slider_gaussianPrefilter->setValue(0);
}

// Moves the slider by two of its units; Qt holds the value at the end of the range. The kernels do
// not depend on the prefilter, but LoadKernels also switches Ok, Do All and Preview off, so a new
// Calculate is needed before the result can be accepted.
void Dialog_VanCittert::PrefilterPlus()
{
    ui->slider_gaussianPrefilter->setValue(ui->slider_gaussianPrefilter->value() + 2);
    LoadKernels();
}

void Dialog_VanCittert::PrefilterMoins()
{
    ui->slider_gaussianPrefilter->setValue(ui->slider_gaussianPrefilter->value() - 2);
    LoadKernels();
}

// A changed value already rebuilds the kernels through the spin box's slot. At the end of the
// range the value stays, no signal is sent, and the explicit call does the rebuild.
void Dialog_VanCittert::PsfPlus()
{
    ui->doubleSpinBox_psf->setValue(ui->doubleSpinBox_psf->value() + 0.5);
    LoadKernels();
}

void Dialog_VanCittert::PsfMoins()
{
    ui->doubleSpinBox_psf->setValue(ui->doubleSpinBox_psf->value() - 0.5);
    LoadKernels();
}

// Steps the second size alone, yet both kernels are rebuilt, because LoadKernels treats them as a
// pair and enables Calculate for the two together.
void Dialog_VanCittert::PsfPlus_2()
{
    ui->doubleSpinBox_psf_2->setValue(ui->doubleSpinBox_psf_2->value() + 0.5);
    LoadKernels();
}

void Dialog_VanCittert::PsfMoins_2()
{
    ui->doubleSpinBox_psf_2->setValue(ui->doubleSpinBox_psf_2->value() - 0.5);
    LoadKernels();
}

// Also reached when a size is typed. The new value needs no argument, since LoadKernels reads both
// spin boxes itself.
void Dialog_VanCittert::DoubleSpinBoxPsfChanged()
{
    LoadKernels();
}

void Dialog_VanCittert::DoubleSpinBoxPsfChanged_2()
{
    LoadKernels();
}

// ---------------------------------------------------------------------------
// Parameter files

VanCittertBatch Dialog_VanCittert::RecordFromControls() const
{
    // The one place where controls become a record; the calculation and both ways of saving use
    // it. A new setting has to be added here and in ParametersFromFile_Apply, or it would be saved
    // but not restored, or the reverse.
    VanCittertBatch p;
    p.prefilter = ui->slider_gaussianPrefilter->value();
    // Stored as the slider's whole number: a gain of 1.25 becomes 125, and
    // ParametersFromFile_Apply puts it back on the same slider.
    p.gain = ui->slider_gain->value();
    p.kernelsize = ui->doubleSpinBox_psf->value();
    p.iterations = ui->slider_iterations->value();
    p.enabledeconvolution2 = ui->checkBox_enable_2->isChecked();
    p.kernelsize2 = ui->doubleSpinBox_psf_2->value();
    p.iterations2 = ui->slider_iterations_2->value();
    return p;
}

void Dialog_VanCittert::ParametersFromGUI(QVariantList& list)
{
    // The order of the values is that of the record's toValues(), and fromValues() has to read
    // them back in the same order.
    list = RecordFromControls().toValues();
}

// All or nothing: the count and the conversion are checked before the first control is touched, so
// a refused list leaves the dialog as it was.
bool Dialog_VanCittert::ParametersFromFile_Apply(int nbparams, QVariantList list)
{
    VanCittertBatch p;
    if (nbparams != list.size() || !VanCittertBatch::fromValues(list, p))
        return false;
    // Each control holds a value to its own range.
    ui->slider_gaussianPrefilter->setValue(p.prefilter);
    // The slider's slot carries the gain over to the spin box, from which Compute reads it; a
    // quiet set here would leave the old gain in use.
    ui->slider_gain->setValue(p.gain);
    // Quiet, because each signal would rebuild the kernels from a half-applied record. The single
    // LoadKernels below sees both new sizes.
    SetQuietly(ui->doubleSpinBox_psf, p.kernelsize);
    ui->slider_iterations->setValue(p.iterations);
    ui->checkBox_enable_2->setChecked(p.enabledeconvolution2);
    EnableSecondDeconvolution();
    SetQuietly(ui->doubleSpinBox_psf_2, p.kernelsize2);
    ui->slider_iterations_2->setValue(p.iterations2);
    LoadKernels();
    return true;
}

void Dialog_VanCittert::SaveParameters()
{
    QVariantList list;
    ParametersFromGUI(list);
    // The file is written with a fixed number of values and matching keys, so a list of another
    // length is refused before the file dialog opens.
    if (list.size() != VanCittertBatch::count()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #100 :     SaveParameters() "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, VanCittertBatch::fileExtension(),
                                      QStringLiteral(" Save Van Cittert Parameters "), VanCittertBatch::sectionLine(),
                                      VanCittertBatch::count(), list, VanCittertBatch::keys(),
                                      QStringLiteral("parameters")))
        mainWindow->TextDisplay(QStringLiteral("Ok :   Van Cittert deconvolution parameters saved !"));
    else
        mainWindow->TextDisplay(QStringLiteral("Van Cittert parameters not saved !"));
}

void Dialog_VanCittert::LoadParameters()
{
    // Parameters are not loaded without an image, as the kernel sizes they bring are to be tested
    // against one.
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Warning ;  first open a file !"));
        return;
    }
    QVariantList values;
    QString path;
    if (!ParametersRecord_LoadValuesFromDialog<VanCittertBatch>(
            this, QStringLiteral(" Load Van Cittert Deconvolution parameters "), values, path)) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  No parameters loaded from file !"));
        return;
    }
    // Reading the file has changed no control so far; they change here, and only if the whole
    // record is accepted.
    if (ParametersFromFile_Apply(VanCittertBatch::count(), values))
        mainWindow->TextDisplay(QStringLiteral("Parameters have been loaded :    %1").arg(QFileInfo(path).fileName()));
    else
        mainWindow->TextDisplay(QStringLiteral("Warning :  no parameters applied from file !"));
}

// Runs after each successful calculation and stores the current controls in the last-parameters
// file. If that write fails, the user is told the reason and the default file is attempted
// instead, while the computed result stays on screen.
void Dialog_VanCittert::Save_LastParameters()
{
    QVariantList list;
    ParametersFromGUI(list);
    QString reason;
    if (!ParametersFile_UpdateValues(LastParamsPath(), VanCittertBatch::sectionLine(), VanCittertBatch::count(),
                                     list, &reason)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   writing  ' lastParams.qv1'  file to disk !"));
        ParametersFile_TellNotSaved(this, LastParamsPath(), reason);
        ParametersCreate_Default_File();
    }
}

// Supplies the loader with two callbacks, one that applies the values to the controls and one that
// creates the default file. Any outcome other than Refused counts as success.
bool Dialog_VanCittert::LoadDefautParameters()
{
    return ParametersFile_LoadLast(
               VanCittertBatch::fileExtension(), VanCittertBatch::sectionLine(), VanCittertBatch::count(),
               [this](const QVariantList& values) { return ParametersFromFile_Apply(VanCittertBatch::count(), values); },
               [this] { return ParametersCreate_Default_File(); })
           != LastParamsRead::Refused;
}

// Writes the record's default values, not the controls' current ones, so it also works before the
// user has set anything.
bool Dialog_VanCittert::ParametersCreate_Default_File()
{
    // Written through a temporary name: a failed write leaves the old file.
    return ParametersFile_SaveToFile(LastParamsPath(), VanCittertBatch::sectionLine(), VanCittertBatch::count(),
                                     VanCittertBatch::defaultFileValues(), VanCittertBatch::keys());
}
