/*
 * Computes an Airy diffraction kernel from the form's telescope, wavelength and sampling values,
 * previews it scaled to the label and writes it to an image file. The controls hold the settings:
 * RecordFromControls() reads them into one record, from which the calculation, the proposed file
 * name and the parameter file all work. CalculatePSF() leaves the unscaled kernel in psfImage,
 * which SavePSF() writes later. The sampling calculator stands apart and reaches the kernel only
 * through CopyUpAndCalculate(). Loading parameters goes the other way, from file values to
 * controls and then to a new calculation.
 */
#include "dialogs/dialogPSF.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPixmap>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Psf.h"
#include "dialogs/ImageDialogSession.h"
#include "io/ImageFile.h"
#include "io/PsfParams.h"
#include "ui_dialogPSF.h"

namespace {
// Labels by combo index, which must stay in step with the percents from
// PsfGenerate_ObstructionPercent(). The constructor reads as many entries as
// PsfGenerate_ObstructionCount() reports, so a new obstruction needs its text here at the same
// position.
const char* const kObstructionTexts[] = {" 0 %", " 20 %", " 25 %", " 30 % ", " 35 % ",
                                         " 40 % ", " 45 % ", " 50 % ", " 60 % "};
}

dialogPSF::dialogPSF(MainWindow* parent) : QDialog(parent), ui(new Ui::dialogPSF), mainWindow(parent)
{
    WindowFrame_Set(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    setWindowTitle(QStringLiteral(" PSF Airy generate "));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ScreenPlacement_Move(this, QPoint(300, 200));

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("PSF Kernel generate :  to create PSF files for Deconvolutions"));
    mainWindow->TextDisplay(QStringLiteral("- Inform parameters then Calculate and SavePSF file."));
    mainWindow->TextDisplay(QStringLiteral("- SaveP and LoadP buttons to remember parameters."));
    Label_SetTextForDisplayScale(ui->label_lambda,
                                 QStringLiteral("350   450    540      650     750     850         1000"),
                                 QStringLiteral("350   450   540     650    750    850       1000"));
    // The percent travels as the item's data, so RecordFromControls() does not have to parse the
    // label.
    for (int i = 0; i < PsfGenerate_ObstructionCount(); ++i)
        ui->comboBox_obstruction->insertItem(i, QString::fromLatin1(kObstructionTexts[i]),
                                             PsfGenerate_ObstructionPercent(i));
    // Index 3 is the 30 % label; Reset() goes back to the same entry.
    ui->comboBox_obstruction->setCurrentIndex(3);

    // The lock alone: the window takes no image, so a close restores none.
    ImageDialogSession::Settings settings;
    settings.contextActions = {2, 0};
    settings.work8BitsAs16 = false;
    session = new ImageDialogSession(this, mainWindow, settings);
    session->Lock();

    SetStyleButton_Yellow(ui->pushButton_Calculate);
    SetStyleButton_Standard(ui->pushButton_CalculateSampling, 25, 0, 255);
    SetStyleButton_Standard(ui->pushButton_LoadParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_SaveParameters, 170, 0, 255);

    // No parameter control is connected to CalculatePSF(), so an edit takes effect at the next
    // Calculate, copy-up, reset or load.
    connect(ui->spinBox_lambda, qOverload<int>(&QSpinBox::valueChanged), this, &dialogPSF::SpinBoxLambda);
    connect(ui->horizontalSlider_lambda, &QSlider::valueChanged, this, &dialogPSF::SliderLambda);
    connect(ui->pushButton_CopyUp, &QPushButton::clicked, this, &dialogPSF::CopyUpAndCalculate);
    connect(ui->pushButton_CalculateSampling, &QPushButton::clicked, this, &dialogPSF::CalculateSampling);
    connect(ui->pushButton_Exit, &QPushButton::clicked, this, &dialogPSF::Exit);
    connect(ui->pushButton_Calculate, &QPushButton::clicked, this, &dialogPSF::CalculatePSF);
    connect(ui->pushButton_SaveAs, &QPushButton::clicked, this, &dialogPSF::SavePSF);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &dialogPSF::Reset);
    connect(ui->pushButton_LoadParameters, &QPushButton::clicked, this, &dialogPSF::PSF_LoadParameters_FromFile);
    connect(ui->pushButton_SaveParameters, &QPushButton::clicked, this, &dialogPSF::PSF_SaveParameters_ToFile);

    // A first run on the form's values fills psfImage and the sampling field, so saving and
    // copying up have something to work on at once.
    CalculatePSF();
    CalculateSampling();
}

dialogPSF::~dialogPSF()
{
    delete ui;
}

// Keys that reach the dialog are dropped here. QDialog's own handler would close it on Escape and
// press the default button on Enter.
void dialogPSF::keyPressEvent(QKeyEvent*) {}

void dialogPSF::closeEvent(QCloseEvent* event)
{
    // The session has given the main window back (menus for what is loaded).
    event->accept();
}

void dialogPSF::Exit()
{
    mainWindow->TextDisplay(QStringLiteral("PSF dialog closed !"));
    close();
}

// Values keep the units of the form: diameter in millimetres, wavelength in nanometres,
// obstruction and resize in percent. CalculatePSF() converts them where it needs metres or ratios.
PsfGenerateParams dialogPSF::RecordFromControls() const
{
    PsfGenerateParams p;
    p.telescope_diameter = ui->spinBox_diameter->value();
    p.obstruction_percent = ui->comboBox_obstruction->currentData().toInt();
    p.wavelength = ui->spinBox_lambda->value();
    p.sampling = ui->doubleSpinBox_sampling->value();
    p.resize_percent = ui->spinBox_ResizeFactor->value();
    p.user_comment = ui->lineEdit_comment->text();
    return p;
}

QString dialogPSF::CreateName()
{
    const PsfGenerateParams p = RecordFromControls();
    return PsfGenerate_Name(p.telescope_diameter, p.obstruction_percent, p.wavelength, p.sampling, p.resize_percent);
}

void dialogPSF::CalculatePSF()
{
    const PsfGenerateParams p = RecordFromControls();
    // A resize after capture is a finer sampling: RF 200 halves it.
    cv::Mat psf;
    // Lengths go in as metres: 540 nm becomes 540e-9 and a 250 mm diameter 0.25. A sampling of 0.1
    // with a resize of 200 % is passed as 0.1 / 2 = 0.05.
    Calculate::PSF_AiryCreate(Calculate::PSF_ModelMat(), psf, p.obstruction_percent, p.wavelength * 1e-9,
                              p.telescope_diameter / 1000.0, p.sampling / (p.resize_percent / 100.0));
    // Kept before scaling, so the file gets the kernel's own pixels and not the preview's, even
    // when the preview conversion below fails.
    psfImage = psf;
    // The longer side is fitted to the label's width: a 100-pixel kernel in a 300-pixel label is
    // drawn at factor 3. Nearest-neighbour scaling shows the kernel's pixels as plain blocks,
    // without blending them.
    const double factor = double(ui->label_DisplayImage->width()) / std::max(psf.rows, psf.cols);
    cv::Mat shown;
    cv::resize(psf, shown, cv::Size(), factor, factor, cv::INTER_NEAREST);
    QPixmap pixmap;
    if (!MatToQPixmap(shown, pixmap))
        return;
    ui->label_DisplayImage->setPixmap(pixmap);
    mainWindow->TextDisplay(QStringLiteral("Ok :  Done      %1 ").arg(CreateName()));
}

void dialogPSF::CalculateSampling()
{
    // Works only on the calculator's three inputs and changes no PSF setting. The field holds six
    // significant digits, and that text is what CopyUpAndCalculate() reads back.
    const double sampling = PsfGenerate_Sampling(ui->doubleSpinBox_pixelSize->value(), ui->spinBox_focale->value(),
                                                 ui->doubleSpinBox_Barlow->value());
    ui->lineEdit_Sampling->setText(QString::number(sampling, 'g', 6));
}

void dialogPSF::CopyUpAndCalculate()
{
    ui->doubleSpinBox_sampling->setValue(ui->lineEdit_Sampling->text().toDouble());
    CalculateSampling();
    CalculatePSF();
}

void dialogPSF::SavePSF()
{
    mainWindow->TextDisplayClear();
    if (psfImage.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  do a Calculate !"));
        return;
    }
    const QString proposed = mainWindow->DialogStartFolder() + QLatin1Char('/') + CreateName() + QStringLiteral(".png");
    QString chosen;
    if (mainWindow->SaveMatToFile_withDialog(this, psfImage, proposed, chosen))
        mainWindow->TextDisplay(
            QStringLiteral("PSF File saved :  %1    %2 x %3 pixels").arg(chosen).arg(psfImage.cols).arg(psfImage.rows));
    else
        mainWindow->TextDisplay(QStringLiteral("WARNING : file not saved"));
}

// Only the PSF settings return to these defaults; the comment and the calculator's inputs stay.
// Setting the wavelength box moves the slider too, through SpinBoxLambda().
void dialogPSF::Reset()
{
    mainWindow->TextDisplayClear();
    ui->spinBox_diameter->setValue(250);
    ui->doubleSpinBox_sampling->setValue(0.1);
    ui->spinBox_lambda->setValue(540);
    ui->spinBox_ResizeFactor->setValue(100);
    ui->comboBox_obstruction->setCurrentIndex(3);
    CalculatePSF();
}

// Together with SliderLambda() this keeps the two wavelength controls equal. SetQuietly() stands
// in for setValue() so that one slot does not set off the other.
void dialogPSF::SpinBoxLambda(int value)
{
    SetQuietly(ui->horizontalSlider_lambda, value);
}

void dialogPSF::SliderLambda(int value)
{
    SetQuietly(ui->spinBox_lambda, value);
}

void dialogPSF::PSF_GetParametersFromGUI(QVariantList& list)
{
    list = RecordFromControls().toValues();
}

// The list is checked in full before the first control is touched, so a refused one leaves the
// form and psfImage as they were. On success the kernel is recalculated at once.
bool dialogPSF::PSF_ParametersFromFile_Apply(int nbparams, QVariantList list)
{
    PsfGenerateParams p;
    if (nbparams != list.size() || !PsfGenerateParams::fromValues(list, p)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #105 :     PSF_ParametersFromFile_Apply() "));
        return false;
    }
    ui->spinBox_diameter->setValue(p.telescope_diameter);
    ui->comboBox_obstruction->setCurrentIndex(PsfGenerate_ObstructionIndex(p.obstruction_percent));
    // Through the slider (350 to 1000 nm): the spin box follows when it moves.
    ui->horizontalSlider_lambda->setValue(p.wavelength);
    ui->doubleSpinBox_sampling->setValue(p.sampling);
    ui->spinBox_ResizeFactor->setValue(p.resize_percent);
    ui->lineEdit_comment->clear();
    // A comment longer than the field allows is cut to its first characters.
    ui->lineEdit_comment->insert(p.user_comment.left(ui->lineEdit_comment->maxLength()));
    CalculatePSF();
    return true;
}

void dialogPSF::PSF_SaveParameters_ToFile()
{
    QVariantList list;
    PSF_GetParametersFromGUI(list);
    // Values and keys are handed to the writer as parallel lists, so a count that differs from the
    // record's stops the save before the file dialog opens.
    if (list.size() != PsfGenerateParams::count()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #100 :     PSF_SaveParameters_ToFile() "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, PsfGenerateParams::fileExtension(),
                                      QStringLiteral(" Save PSF simulator parameters "),
                                      PsfGenerateParams::sectionLine(), PsfGenerateParams::count(), list,
                                      PsfGenerateParams::keys(), QStringLiteral("parameters")))
        mainWindow->TextDisplay(QStringLiteral("Psf parameters saved !"));
    else
        mainWindow->TextDisplay(QStringLiteral("Psf parameters not saved !"));
}

void dialogPSF::PSF_LoadParameters_FromFile()
{
    QVariantList values;
    QString path;
    if (!ParametersRecord_LoadValuesFromDialog<PsfGenerateParams>(this, QStringLiteral(" Load PSF parameters "), values,
                                                                  path)) {
        mainWindow->TextDisplay(QStringLiteral("No PSF parameters loaded !"));
        return;
    }
    // The record's own count is passed as the expected size, which makes the size test in
    // PSF_ParametersFromFile_Apply() reject a list that is too short or too long.
    if (!PSF_ParametersFromFile_Apply(PsfGenerateParams::count(), values))
        mainWindow->TextDisplay(QStringLiteral("Warning :  no parameters applied from file !"));
}
