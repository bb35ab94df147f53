// Richardson-Lucy and Wiener deconvolution of the current image with a PSF
// from the built-in model, a file or a region drawn on the image. The two
// panels are twins: every step has one body here, and the Twin record holds
// what differs (texts, limits, the computation).
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/ToolRegion.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_RLucyChain.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WienerChain.h"
#include "io/DeconvolutionParams.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
namespace twins {

// Background colours of the controls. Pink marks a setting that changes the result, white one that
// leaves it alone (see SetPink); green is used for the PSF size and the integer boxes, grey for
// the group boxes and the PSF picture.
const char* const kGroupGrey = "background-color: rgb(210, 210, 210);";
const char* const kPink = "background-color: rgb(255, 230, 230);";
const char* const kWhite = "background-color: rgb(255, 255, 255);";
const char* const kGreen = "background-color: rgb(235, 255, 235);";
const QPoint kBoxPlace(500, 190);
// Above this many pixels the viewer lets the picture go during a whole-image run.
const qint64 kLargeImagePixels = 50000000;

// What differs between the two panels.
struct Twin {
    // RLucy() and Wiener() fill these fields by position, so a field added, removed or moved here
    // needs the same change at the same place in both lists. Two neighbouring QString fields
    // swapped in one list still compile and just show the wrong text. This flag also steers the
    // branches where the steps themselves differ.
    bool wiener;
    // titleRoiAfterMode is read only in the Wiener branch of Mode, which is why the
    // Richardson-Lucy record leaves it empty; elsewhere the region title is titleRoi.
    QString titleWhole, titleRoi, titleRoiAfterMode;
    QString noPsfLine;
    QString modelEditText;
    QString noAreaText, smallAreaText;
    QMessageBox::Icon boxIcon;
    QString areaLoadedLine;
    QString tooSmallLine, biggerLine;
    // Holds a %1 that LoadKernel fills with the background level; a text without the placeholder
    // would lose the number.
    QString backgroundLine;
    QString pixmapErrorLine;
    QString okModelLine, okDoneLine;
    QString exceptionText;
    QString lastParamsError;
    QString saveTitle, saveCountError;
    QString loadNoImageLine;
    QString applyError;
};

const Twin& RLucy()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid in lambdas and slots that run long after the panel was created.
    static const Twin t{false,
                        QStringLiteral(" Deconvolution Richardson-Lucy "),
                        QStringLiteral(" Deconvolution Richardson-Lucy ( use ROI )"),
                        QString(),
                        QStringLiteral("WARNING :   no  PSF loaded  !"),
                        QStringLiteral("---> Internal Airy PSF is loaded"),
                        QStringLiteral("Select an area ( PSF ) on image !"),
                        QStringLiteral("Select a ROI > 4 pixels !"),
                        QMessageBox::Information,
                        QStringLiteral("Ok :     PSF from image is loaded !"),
                        QStringLiteral("ERROR :    PSF image too small < 5 pixels !"),
                        QStringLiteral("ERROR :    PSF image is bigger than image ! "),
                        QStringLiteral("WARNING : PSF background level before adjustment :  %1 ADU (16 bits)"),
                        QStringLiteral("--->  Error ( qpixmap )  :   Do a Reset !"),
                        QStringLiteral("---> OK :   Internal PSF used "),
                        QStringLiteral("---> OK :   Richardson-Lucy Deconvolution done ! "),
                        QStringLiteral(" Deconvolution_RLucy_Calculate "),
                        QStringLiteral("ERROR :   writing  ' lastParams.qd2'  file to disk !"),
                        QStringLiteral(" Save Richardson-Lucy Parameters "),
                        QStringLiteral("ERROR #100 :     Deconvolution_RLucy_SaveParameters() "),
                        QStringLiteral("Open a file !"),
                        QStringLiteral("ERROR #105 :     Deconvolution_RLucy_ParametersFromFile_Apply() ")};
    return t;
}

const Twin& Wiener()
{
    static const Twin t{true,
                        QStringLiteral(" Deconvolution Wiener "),
                        QStringLiteral(" Deconvolution Wiener ( use ROI )"),
                        QStringLiteral(" Deconvolution Wiener ( use ROI ) "),
                        QStringLiteral("WARNING :   no  PSF file loaded  !"),
                        QStringLiteral("Internal Airy PSF is loaded"),
                        QStringLiteral("Select a PSF Area on image before !"),
                        QStringLiteral("Select a ROI > 4 pixels !"),
                        QMessageBox::Warning,
                        QStringLiteral("Ok :     PSF on image is loaded !"),
                        QStringLiteral("ERROR :    PSF file too small < 5 pixels !"),
                        QStringLiteral("ERROR :    PSF file is bigger than image ! "),
                        QStringLiteral("WARNING :  PSF background level before adjustment :  %1 ADU (16 bits)"),
                        QStringLiteral("---> Error ( qpixmap )  :   Do a Reset !"),
                        QStringLiteral("---> Ok :   Internal PSF used "),
                        QStringLiteral("---> OK :   Wiener Deconvolution done !"),
                        QStringLiteral(" Deconvolution_Wiener_Calculate "),
                        QStringLiteral("ERROR :   writing  ' lastParams.qd1'  file to disk !"),
                        QStringLiteral(" Save Wiener Parameters "),
                        QStringLiteral("ERROR #100 :     Deconvolution_Wiener_SaveParameters() "),
                        QStringLiteral("No file loaded !"),
                        QStringLiteral("ERROR #105 :     Deconvolution_Wiener_ParametersFromFile_Apply() ")};
    return t;
}

const Twin& TwinOf(const userWidgets* p)
{
    // Reads the flag on the panel, so CreateGUI_Deconvolution_RLucy and
    // CreateGUI_Deconvolution_Wiener set it before they call CreatePanel. If it changed during a
    // panel's life, the bodies would reach for controls that BuildPanel created for the other twin
    // alone, such as wienerNoiseFactorSlider or rlIterations.
    return p->deconvolutionWiener ? Wiener() : RLucy();
}

const QString kRightClickLine =
    QStringLiteral("--> Info :    by Right-Click on image, you can   < Save As >  a version, without closing dialog");

QString ShortNumber(double value)
{
    // Six significant digits without trailing zeros: 1.5 gives "1.5", and a 16 bits level such as
    // 65535 still fits without an exponent. SavePsf builds a file name from this text, so a change
    // of format changes the proposed names too.
    return QString::number(value, 'g', 6);
}

void SetEnabled(std::initializer_list<QWidget*> widgets, bool on)
{
    // Null entries are skipped, so a list may name a control that has not been created.
    for (QWidget* w : widgets)
        if (w)
            w->setEnabled(on);
}

// Preview checked without running its slot.
void CheckPreviewQuietly(QCheckBox* preview, bool enabled)
{
    // The former blocking state is put back instead of plain false, so a caller that had already
    // blocked the box keeps it blocked afterwards.
    const bool blocked = preview->blockSignals(true);
    preview->setChecked(true);
    preview->setEnabled(enabled);
    preview->blockSignals(blocked);
}

template <typename Control, typename Value>
void SetQuietly(Control* control, Value value)
{
    // Sets a slider or spin box without its valueChanged signal. Needed where two controls mirror
    // each other or where the slot would do work too early: a plain setValue on psfSizeBox, for
    // instance, runs LoadKernel and drops the current PSF.
    const bool blocked = control->blockSignals(true);
    control->setValue(value);
    control->blockSignals(blocked);
}

// The wait cursor of a computation, taken off once however the step ends.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. A second
    // restore would take off a cursor that some outer step had put there; the flag in Release
    // prevents that.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    void Release()
    {
        // Release may be called early and again by the destructor: the first call restores the
        // cursor and clears the flag, the second does nothing.
        if (on)
            QApplication::restoreOverrideCursor();
        on = false;
    }

private:
    bool on = true;
};

QDoubleSpinBox* DoubleBox(int width, int height, double minimum, double maximum, double step, int decimals,
                          double value, const char* style)
{
    // The order of the setters matters. A new QDoubleSpinBox runs from 0 to 99.99 with two
    // decimals, so the gain's 100.0 would be cut to 99.99 if it were set before the range, and a
    // start value with three decimals would be rounded if it came before setDecimals.
    auto* box = new QDoubleSpinBox;
    box->setFixedSize(width, height);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setValue(value);
    // With keyboard tracking valueChanged comes at each typed digit, not just when editing ends.
    // For psfSizeBox this means that the model PSF is rebuilt while the user types.
    box->setKeyboardTracking(true);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

QSpinBox* IntBox(int minimum, int maximum, int value)
{
    // Range before value here too, as a value outside the range in force is clamped. Both integer
    // boxes are the twin of a slider with the same limits: 10 to 80 for the noise factor, 1 to 50
    // for the iterations.
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    box->setValue(value);
    box->setKeyboardTracking(true);
    box->setStyleSheet(QLatin1String(kGreen));
    return box;
}

QGroupBox* Group(QWidget* parent, const QString& title, const QRect& place)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(place);
    box->setStyleSheet(QLatin1String(kGroupGrey));
    return box;
}

cv::Mat To16Bits(const cv::Mat& image)
{
    // An image that is not 8 bits comes back as the same cv::Mat, sharing its pixels with the
    // argument; a caller that needs its own copy must clone, as LoadKernel does for a region of
    // initialImage.
    if (image.depth() != CV_8U)
        return image;
    cv::Mat wide;
    // The factor 257 maps the whole 8 bits range onto the whole 16 bits range: 0 stays 0, 1
    // becomes 257 and 255 becomes 65535. BackTo8Bits divides by the same number, so an untouched
    // image returns to its exact values.
    image.convertTo(wide, CV_16U, 257.0);
    return wide;
}

// ---- the shared bodies ----

void BuildPanel(userWidgets* p)
{
    // Creates the controls and their start values, nothing more: no signal is connected yet, so
    // the setValue calls below start no slot. Controls common to both panels are fields of the
    // panel or of its session; those of one twin are created in its branch alone, and code outside
    // such a branch must not touch them.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    // The session must exist before the buttons below, because ok, doAll, reset, cancel and
    // preview are stored in its fields.
    p->session = new PanelSession(p, w);
    p->session->SetUpWindow(t.wiener ? QSize(450, 465) : QSize(450, 480), t.titleWhole);
    p->setStyleSheet(t.wiener ? QStringLiteral("background-color: rgb(230, 230, 230);")
                              : QStringLiteral("background-color: rgb(220, 220, 220);"));
    w->TextDisplayClear();

    QGroupBox* source = Group(p, QStringLiteral(" Airy PSF size                   Load a PSF File                On image PSF"),
                              QRect(10, 10, 350, 60));
    // Size of the model PSF, 0.4 to 4.0 with 1.5 at the start. Reset goes back to the same 1.5, so
    // the two places must be changed together.
    p->psfSizeBox = DoubleBox(60, 24, 0.4, 4.0, 0.1, 2, 1.5, kGreen);
    p->psfModelRadio = new ClassQRadioButton(QStringLiteral("pixels"));
    p->psfModelRadio->setMinimumWidth(60);
    p->loadPsfButton = new StandardButton(QStringLiteral("Load PSF"), 55, 20);
    p->psfFileRadio = new ClassQRadioButton(QString());
    p->psfFileRadio->setMinimumWidth(40);
    p->selectPsfButton = new StandardButton(QStringLiteral("Select"), 55, 20);
    p->psfRegionRadio = new ClassQRadioButton(QString());
    // Narrow spacings: the row's controls need nearly the whole width.
    QHBoxLayout* sourceRow = FilterPanel_RowLayout(source);
    sourceRow->addWidget(p->psfSizeBox);
    sourceRow->addSpacing(8);
    sourceRow->addWidget(p->psfModelRadio);
    sourceRow->addSpacing(10);
    sourceRow->addWidget(p->loadPsfButton);
    sourceRow->addSpacing(8);
    sourceRow->addWidget(p->psfFileRadio);
    sourceRow->addWidget(p->selectPsfButton);
    sourceRow->addSpacing(8);
    sourceRow->addWidget(p->psfRegionRadio);

    auto* buttons = new QGroupBox(p);
    buttons->setGeometry(365, 10, 80, t.wiener ? 450 : 464);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    // Buttons of the session and of the panel are mixed in one column; the order of the addWidget
    // calls below decides their place, not the order of creation.
    p->openFileButton = new StandardButton(QStringLiteral("OpenFile"), 55, 20);
    SetStyleButton_Standard(p->openFileButton, 0, 0, 255);
    p->session->ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    p->calculateButton = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(p->calculateButton);
    p->session->doAll = new StandardButton(QStringLiteral("DoAll"), 55, 20);
    p->session->doAll->setToolTip(QStringLiteral("Process All image"));
    p->session->reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    p->savePsfButton = new StandardButton(QStringLiteral("Save PSF"), 55, 20);
    p->session->cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    p->loadParametersButton = new StandardButton(QStringLiteral("Load P"), 55, 20);
    p->loadParametersButton->setToolTip(QStringLiteral("Load Deconvolution parameters"));
    SetStyleButton_Standard(p->loadParametersButton, 170, 0, 255);
    p->saveParametersButton = new StandardButton(QStringLiteral("Save P"), 55, 20);
    p->saveParametersButton->setToolTip(QStringLiteral("Save Deconvolution parameters"));
    SetStyleButton_Standard(p->saveParametersButton, 170, 0, 255);
    p->session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    QVBoxLayout* column = FilterPanel_ButtonLayout(buttons);
    column->addWidget(p->openFileButton);
    column->addSpacing(10);
    for (QWidget* b : {static_cast<QWidget*>(p->session->ok), static_cast<QWidget*>(p->calculateButton),
                       static_cast<QWidget*>(p->session->doAll), static_cast<QWidget*>(p->session->reset),
                       static_cast<QWidget*>(p->savePsfButton), static_cast<QWidget*>(p->session->cancel)})
        column->addWidget(b);
    column->addSpacing(15);
    column->addWidget(p->loadParametersButton);
    column->addWidget(p->saveParametersButton);
    column->addSpacing(20);
    column->addWidget(p->session->preview);
    column->addStretch();

    QGroupBox* loaded = Group(p, QStringLiteral(" PSF loaded "), QRect(10, 75, 350, 60));
    // Shows the source of the PSF in use: a text for the model or the region, the file name for a
    // file. It is display only; the path that goes into parameter files is kept in psfFileName.
    p->psfLoadedEdit = new QLineEdit;
    p->psfLoadedEdit->setFixedWidth(330);
    p->psfLoadedEdit->setReadOnly(true);
    p->psfLoadedEdit->setFocusPolicy(Qt::NoFocus);
    p->psfLoadedEdit->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255); color: rgb(0, 0, 0)"));
    QVBoxLayout* loadedColumn = FilterPanel_ScaleLayout(loaded);
    loadedColumn->addWidget(p->psfLoadedEdit);

    QGroupBox* noise = Group(p,
                             t.wiener ? QStringLiteral(" Noise prefilter  (0)                 Gain :  1.0 to 300 %")
                                      : QStringLiteral(" Noise prefilter  (0)                  Gain :  1.0 to 300 %"),
                             QRect(10, 140, 350, 60));
    // The start values 0.5 and 100.0 are repeated in Reset. At 100 the gain counts as neutral and
    // its box is white; any clear departure from it turns the box pink.
    p->deconvolutionNoise = DoubleBox(60, 24, 0.0, 5.0, 0.1, 1, 0.5, kWhite);
    p->deconvolutionGain = DoubleBox(70, 24, 1.0, 300.0, 1.0, 3, 100.0, kWhite);
    // The adaptive step follows the size of the value: about a tenth of its decade, so 100 moves
    // by 10 and 20 by 1, which makes the range of 1 to 300 quick to cross. It takes the place of
    // the step of 1.0 given to DoubleBox.
    p->deconvolutionGain->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    auto* pixels = new QLabel(QStringLiteral(" Pixels "));
    pixels->setFixedSize(40, 22);
    QHBoxLayout* noiseRow = FilterPanel_RowLayout(noise);
    noiseRow->addWidget(p->deconvolutionNoise);
    noiseRow->addWidget(pixels);
    noiseRow->addSpacing(t.wiener ? 40 : 50);
    noiseRow->addWidget(p->deconvolutionGain);
    if (t.wiener) {
        auto* percent = new QLabel(QStringLiteral(" % auto-step"));
        percent->setFixedSize(66, 20);
        noiseRow->addWidget(percent);
        noiseRow->addSpacing(5);
        noiseRow->addStretch();
    } else {
        auto* percent = new QLabel(QStringLiteral("%"));
        percent->setFixedSize(25, 22);
        noiseRow->addWidget(percent);
        noiseRow->addStretch();
    }

    // From here on each twin creates its own controls: the noise factor pair for Wiener, the
    // iterations pair and the regularization for Richardson-Lucy.
    if (t.wiener) {
        QGroupBox* factor =
            Group(p, QStringLiteral(" Noise factor    (  80 - 60 : normal range ) "), QRect(10, 200, 350, 100));
        p->wienerNoiseFactorSlider = new ClassQSlider(Qt::Horizontal);
        SetStyleSlider(p->wienerNoiseFactorSlider, 235, 255, 235);
        p->wienerNoiseFactorSlider->setFixedSize(330, 22);
        p->wienerNoiseFactorSlider->setTickPosition(QSlider::TicksBelow);
        p->wienerNoiseFactorSlider->setTickInterval(5);
        p->wienerNoiseFactorSlider->setRange(10, 80);
        // The scale is drawn from 80 on the left to 10 on the right, so the slider is inverted to
        // match its printed figures. Its value is not affected: value() still returns 10 to 80.
        p->wienerNoiseFactorSlider->setInvertedAppearance(true);
        p->wienerNoiseFactorSlider->setSingleStep(1);
        p->wienerNoiseFactorSlider->setValue(60);
        auto* scale = new QLabel;
        // The group's whole inner width: the scale's text needs it.
        scale->setFixedWidth(348);
        Label_SetTextForDisplayScale(
            scale,
            QStringLiteral("80            70           60          50          40 ?        30 ?         20 ?        10 ?"),
            QStringLiteral("80         70          60         50          40 ?        30 ?       20 ?      10 ?"));
        p->wienerNoiseFactor = IntBox(10, 80, 60);
        QVBoxLayout* factorColumn = FilterPanel_ScaleLayout(factor);
        factorColumn->addWidget(p->wienerNoiseFactorSlider);
        factorColumn->addWidget(scale);
        factorColumn->addWidget(p->wienerNoiseFactor);
    } else {
        QGroupBox* regularization = Group(p, QStringLiteral("Regularization option"), QRect(235, 210, 125, 100));
        p->rlReduceArtifacts = new ClassQCheckBox(QStringLiteral("Reduce artifacts"));
        // Regularization strength, 0.005 to 0.1 in steps of 0.005, which is why it needs three
        // decimals. Its box turns pink when "Reduce artifacts" is ticked, whatever the number is.
        p->rlFactor = DoubleBox(60, 22, 0.005, 0.1, 0.005, 3, 0.02, kWhite);
        QVBoxLayout* regularizationColumn = FilterPanel_ScaleLayout(regularization);
        regularizationColumn->addWidget(p->rlReduceArtifacts);
        regularizationColumn->addWidget(p->rlFactor);

        QGroupBox* iterations = Group(p, QStringLiteral(" Iterations "), QRect(10, 210, 220, 100));
        p->rlIterationsSlider = new ClassQSlider(Qt::Horizontal);
        SetStyleSlider(p->rlIterationsSlider, 235, 255, 235);
        p->rlIterationsSlider->setFixedSize(200, 22);
        p->rlIterationsSlider->setTickPosition(QSlider::TicksBelow);
        p->rlIterationsSlider->setTickInterval(10);
        p->rlIterationsSlider->setRange(1, 50);
        p->rlIterationsSlider->setSingleStep(1);
        // The start value 20 is shared by the slider, the box created below and Reset; the two
        // controls must begin equal because no signal is connected yet to bring them together.
        p->rlIterationsSlider->setValue(20);
        p->rlIterationsSlider->setTracking(true);
        auto* scale = new QLabel;
        scale->setFixedWidth(216);
        Label_SetTextForDisplayScale(scale, QStringLiteral(" 1         10        20        30         40        50"),
                                     QStringLiteral(" 1       10       20        30        40       50"));
        p->rlIterations = IntBox(1, 50, 20);
        QVBoxLayout* iterationsColumn = FilterPanel_ScaleLayout(iterations);
        iterationsColumn->addWidget(p->rlIterationsSlider);
        iterationsColumn->addWidget(scale);
        iterationsColumn->addWidget(p->rlIterations);
    }

    p->psfInfoLabel = new QLabel(t.wiener ? QStringLiteral(" Kernel size :   ? ") : QStringLiteral(" PSF size :   ? "), p);
    // Room for the four lines of a prepared PSF.
    p->psfInfoLabel->setGeometry(168, t.wiener ? 315 : 325, 192, 80);
    p->psfInfoLabel->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255)"));
    p->psfPictureLabel = new QLabel(p);
    // A square of 150 pixels. LoadKernel takes the label's width to scale the longer side of the
    // PSF, so a label less high than wide would cut the picture.
    p->psfPictureLabel->setGeometry(10, t.wiener ? 305 : 315, 150, 150);
    p->psfPictureLabel->setStyleSheet(QLatin1String(kGroupGrey));
}

void ConnectPanel(userWidgets* p)
{
    using U = userWidgets;
    // Every control is bound to the slot with its own twin's name. Those slots are thin and lead
    // back to the shared bodies, apart from the few that mirror a slider and its box or set a
    // colour.
    const bool wiener = p->deconvolutionWiener;
    // The PSF load slot reads its sender to know the "Load PSF" button; the
    // text form lets the signals without a name reach its default argument.
    const char* loadKernel =
        wiener ? SLOT(Deconvolution_Wiener_LoadKernel()) : SLOT(Deconvolution_RLucy_LoadKernel());
    QObject::connect(p->loadPsfButton, SIGNAL(clicked()), p, loadKernel);
    QObject::connect(p->selectPsfButton, SIGNAL(clicked()), p, loadKernel);
    QObject::connect(p->psfSizeBox, SIGNAL(valueChanged(double)), p, loadKernel);
    // The signal is released, not toggled: it comes when the user works the button, not when code
    // calls setChecked. So CheckModeRadio and CreatePanel can choose a radio button without
    // running Mode. Clicking the button that is already chosen does run Mode again and drops the
    // PSF.
    for (QRadioButton* radio : {p->psfModelRadio, p->psfFileRadio, p->psfRegionRadio})
        QObject::connect(radio, &QRadioButton::released, p, wiener ? &U::Deconvolution_Wiener_Mode : &U::Deconvolution_RLucy_Mode);
    QObject::connect(p->calculateButton, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_Calculate : &U::Deconvolution_RLucy_Calculate);
    QObject::connect(p->session->doAll, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_DoAll : &U::Deconvolution_RLucy_DoAll);
    // Also released, for the same reason: code may tick the box to reflect a state without
    // switching the picture shown.
    QObject::connect(p->session->preview, &QCheckBox::released, p,
                     wiener ? &U::Deconvolution_Wiener_Preview : &U::Deconvolution_RLucy_Preview);
    QObject::connect(p->session->ok, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_Ok : &U::Deconvolution_RLucy_Ok);
    QObject::connect(p->session->cancel, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_Cancel : &U::Deconvolution_RLucy_Cancel);
    QObject::connect(p->session->reset, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_Reset : &U::Deconvolution_RLucy_Reset);
    QObject::connect(p->openFileButton, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_LoadFile : &U::Deconvolution_RLucy_LoadFile);
    QObject::connect(p->savePsfButton, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_SavePsf : &U::Deconvolution_RLucy_SavePsf);
    QObject::connect(p->loadParametersButton, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_LoadParameters : &U::Deconvolution_RLucy_LoadParameters);
    QObject::connect(p->saveParametersButton, &QPushButton::clicked, p,
                     wiener ? &U::Deconvolution_Wiener_SaveParameters : &U::Deconvolution_RLucy_SaveParameters);
    QObject::connect(p->deconvolutionNoise, QOverload<double>::of(&QDoubleSpinBox::valueChanged), p,
                     wiener ? &U::Deconvolution_Wiener_DoubleSpinBox3_SetColor
                            : &U::Deconvolution_RLucy_DoubleSpinBox3_SetColor);
    // The numbers in the slot names differ between the twins: the gain is box 2 for Wiener but box
    // 4 for Richardson-Lucy, where box 2 is the regularization factor.
    QObject::connect(p->deconvolutionGain, QOverload<double>::of(&QDoubleSpinBox::valueChanged), p,
                     wiener ? &U::Deconvolution_Wiener_DoubleSpinBox2_SetColor
                            : &U::Deconvolution_RLucy_DoubleSpinBox4_SetColor);
    if (wiener) {
        QObject::connect(p->wienerNoiseFactorSlider, &QSlider::valueChanged, p, &U::Deconvolution_Wiener_SliderNoiseFactor);
        QObject::connect(p->wienerNoiseFactor, QOverload<int>::of(&QSpinBox::valueChanged), p,
                         &U::Deconvolution_Wiener_SpinBoxNoiseFactor);
    } else {
        QObject::connect(p->rlIterationsSlider, &QSlider::valueChanged, p, &U::Deconvolution_RLucy_SliderIterations);
        QObject::connect(p->rlIterations, QOverload<int>::of(&QSpinBox::valueChanged), p,
                         &U::Deconvolution_RLucy_SpinBoxIterations);
        QObject::connect(p->rlReduceArtifacts, &QCheckBox::released, p, &U::Deconvolution_RLucy_FactorChanged);
        QObject::connect(p->rlFactor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), p,
                         &U::Deconvolution_RLucy_FactorChanged);
    }
}

void CallMode(userWidgets* p)
{
    // The Call helpers below go through the slot named after the twin. For Mode and Initialize
    // that ends in the body of this namespace; for the PSF load the slot also works out whether
    // its sender is the "Load PSF" button.
    if (p->deconvolutionWiener)
        p->Deconvolution_Wiener_Mode();
    else
        p->Deconvolution_RLucy_Mode();
}

void CallLoadKernel(userWidgets* p, const QString& name)
{
    // Called from code rather than from the "Load PSF" click, so the slot finds another sender and
    // LoadKernel opens no file dialog; without a usable file it just writes a warning line.
    if (p->deconvolutionWiener)
        p->Deconvolution_Wiener_LoadKernel(name);
    else
        p->Deconvolution_RLucy_LoadKernel(name);
}

void CallInitialize(userWidgets* p)
{
    if (p->deconvolutionWiener)
        p->Deconvolution_Wiener_Initialize();
    else
        p->Deconvolution_RLucy_Initialize();
}

bool CallLoadDefault(userWidgets* p)
{
    return p->deconvolutionWiener ? p->Deconvolution_Wiener_LoadDefautParameters()
                                  : p->Deconvolution_RLucy_LoadDefautParameters();
}

// Declared ahead because the lambdas in CreatePanel call them, while their bodies need helpers
// that come later.
bool ComputeStep(userWidgets* p, const cv::Mat& source, cv::Mat& result);
void Shown(userWidgets* p, bool whole);

void CreatePanel(userWidgets* p)
{
    // The order counts. The controls must exist before they are connected, the session must know
    // its family before a computation can start, and Initialize must have taken the initial image
    // before LoadDefault reads the parameters, since that ends in a PSF that is checked against
    // the image size.
    BuildPanel(p);
    ConnectPanel(p);
    p->session->ReduceContextMenu();
    p->psfModelRadio->setChecked(true);
    SetEnabled({p->loadPsfButton, p->selectPsfButton}, false);
    const Twin& t = TwinOf(p);
    PanelSession::Family family;
    // The lambdas capture the panel pointer and look up its fields when they run, so they see the
    // PSF and the mode of that moment, not those at creation.
    family.compute = [p](const cv::Mat& source, cv::Mat& result) { return ComputeStep(p, source, result); };
    family.regionWarning = QStringLiteral("Select a ROI before Calculate\nthen use DoAll...");
    family.regionWarningTitle = QStringLiteral(" Large image ! ");
    family.regionWarningIcon = QMessageBox::Information;
    family.acceptRegion = [p](const cv::Rect& roi) {
        // The region must be at least as large as the PSF both ways, and equal is enough. With a
        // PSF of 31 x 31 a region of 31 x 200 passes and one of 30 x 200 is refused.
        if (roi.width >= p->psfImage.cols && roi.height >= p->psfImage.rows)
            return true;
        p->mainWindow->TextDisplay(QStringLiteral("Warning :   ROI selection must be larger than PSF image !"));
        return false;
    };
    family.shown = [p](bool whole) { Shown(p, whole); };
    family.thrown = [p] {
        p->mainWindow->TextDisplayMsgBasic(p, QStringLiteral(" Error "), TwinOf(p).exceptionText, QMessageBox::Critical,
                                           kBoxPlace);
    };
    family.doneLine = t.okDoneLine;
    p->session->SetFamily(family);
    // One lambda serves both panels, since the Cancel slots of the two twins share one body.
    p->foreignClose = [p] { p->Deconvolution_RLucy_Cancel(); };
    CallInitialize(p);
    if (p->mainWindow->GetOpenedStream()->currentImage.empty()) {
        p->mainWindow->TextDisplay(QStringLiteral("Open a file !"));
        // Nothing to compute or commit until OpenFile has loaded an image.
        SetEnabled({p->session->ok, p->calculateButton, p->session->doAll}, false);
        return;
    }
    // A true result covers two cases: the stored values were applied, or a default file had to be
    // used. Either way LoadDefault has already run Mode, so a PSF is in place when the model is
    // the chosen source; the line is written last because Mode clears the text area.
    if (CallLoadDefault(p))
        p->mainWindow->TextDisplay(QStringLiteral("--> Info :    The latest parameters have been loaded !"));
    else
        p->mainWindow->TextDisplay(QStringLiteral("No Deconvolution parameters loaded !"));
}

void SetTitleForMode(userWidgets* p, bool whole, const QString& roiTitle)
{
    const Twin& t = TwinOf(p);
    p->setWindowTitle(whole ? t.titleWhole : roiTitle);
}

void Initialize(userWidgets* p)
{
    // Takes the current image as the starting point of the panel. Runs once at creation and again
    // after LoadFile, so whatever depends on the previous image must be set anew here.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    OpenedStream* stream = w->GetOpenedStream();
    p->processAllImage = ToolRegion_WholeImageAllowed(stream->currentImage, 1.0);
    SetTitleForMode(p, p->processAllImage, t.titleRoi);
    // DoAll has a meaning only when Calculate works on a region; when the whole image is allowed,
    // Calculate covers it already.
    p->session->doAll->setVisible(!p->processAllImage);
    p->wholeImage = p->processAllImage;
    CheckPreviewQuietly(p->session->preview, p->session->preview->isEnabled());
    // Without an image there is nothing to convert or copy. initialImage is left as it is, and
    // Cancel, Reset and LoadFile test it for empty to recognise a panel opened without a picture.
    if (stream->currentImage.empty()) {
        p->psfImage = cv::Mat();
        p->psfFileName.clear();
        return;
    }
    // Cleared before the depth is tested, since the panel may hold the flag of a file opened
    // earlier. A flag left true would make Ok and Cancel reduce a real 16 bits image to 8 bits.
    p->convertedTo16Bit = false;
    if (stream->currentImage.depth() == CV_8U) {
        w->TextDisplay(QStringLiteral("--->  OK :   Image conversion  8 to 16 bits !"));
        // The conversion comes before initialImage is taken, so the source of the computation and
        // the displayed image have the same depth and the PSF background is expressed in 16 bits
        // levels for 8 bits files as well.
        const cv::Mat wide = To16Bits(stream->currentImage);
        w->Set_CurrentImageAndInfos(wide, false, false);
        w->GetVisu()->ResetLevels_NoDisplay();
        w->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        p->convertedTo16Bit = true;
    }
    // A deep copy: showing or replacing the current image must not reach the pixels that each
    // computation starts from. PSF regions are cut from this copy as well.
    p->initialImage = stream->currentImage.clone();
    w->GetScene()->RemoveOverlayItems();
    w->GetScene()->ClearROI();
}

void ShowInitial(userWidgets* p)
{
    // Puts the initial image back as the current one, which removes the result of an earlier run
    // from the display and from the stream.
    MainWindow* w = p->mainWindow;
    w->Set_CurrentImageAndInfos(p->initialImage, true, true);
    w->GetVisu()->DisplayWithViewerLevels_Mat(w->GetOpenedStream()->currentImage, true, false);
}

void DisconnectSelect(userWidgets* p)
{
    // Both twins' connections are removed, whichever panel this is. Disconnecting one that does
    // not exist is harmless, so no state has to be kept about it.
    Scene* scene = p->mainWindow->GetScene();
    QObject::disconnect(scene, &Scene::signal_RectDrawingFinishedByUser, p, &userWidgets::Deconvolution_RLucy_Select);
    QObject::disconnect(scene, &Scene::signal_RectDrawingFinishedByUser, p, &userWidgets::Deconvolution_Wiener_Select);
}

void Mode(userWidgets* p)
{
    // Restarts the panel for the PSF source now chosen: the result and the PSF are dropped, the
    // buttons go off, then the branch of the source turns on what it needs. The model gives a PSF
    // at once, while a file or a region waits for the user, with Calculate off until LoadKernel
    // succeeds.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    if (w->GetOpenedStream()->currentImage.empty())
        return;
    Scene* scene = w->GetScene();
    ShowInitial(p);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    CheckPreviewQuietly(p->session->preview, false);
    p->psfImage = cv::Mat();
    p->psfInfoLabel->setText(t.wiener ? QStringLiteral(" Kernel size :   ? ") : QStringLiteral(" PSF size :   ? "));
    p->psfLoadedEdit->clear();
    p->psfPictureLabel->clear();
    SetEnabled({p->session->ok, p->loadPsfButton, p->selectPsfButton, p->calculateButton, p->session->doAll}, false);
    // The result of an earlier run belongs to the former PSF; with the flag down Ok refuses to
    // commit it.
    p->lastResultWhole = false;
    // Must come before the branches: outside the region source a drawn rectangle is an area to
    // compute, and it must not raise the question about a PSF selection.
    DisconnectSelect(p);
    if (t.wiener) {
        p->processAllImage = ToolRegion_WholeImageAllowed(w->GetOpenedStream()->currentImage, 1.0);
        SetTitleForMode(p, p->processAllImage, t.titleRoiAfterMode);
    }
    if (p->processAllImage)
        scene->SetDrawingMode(SceneDrawingMode::Rect, 5, 99999);
    else
        scene->SetDrawingMode(SceneDrawingMode::RectSizeBounded, 5, 1250);
    // Goes back to what the image size allows. A large Wiener PSF may have forced the whole-image
    // run before, and that PSF has just been dropped.
    p->wholeImage = p->processAllImage;
    p->session->doAll->setVisible(!p->processAllImage);
    w->TextDisplayClear();

    const QString limitLine = QStringLiteral("--> Info :    RL Kernel size is limited :  maxi 100 pixels !");
    if (p->psfModelRadio->isChecked()) {
        p->psfSizeBox->setEnabled(true);
        // The load clears the text area and writes its own lines, so the advice for the user has
        // to be written after it.
        CallLoadKernel(p, QString());
        if (t.wiener) {
            w->TextDisplay(QStringLiteral(
                "--> Info :    An internal PSF is loaded :       adjust PSF and Noise Factor then Calculate.."));
        } else {
            w->TextDisplay(limitLine);
            w->TextDisplay(QStringLiteral(
                "--> Info :    An internal PSF is loaded :       adjust PSF and Iterations then Calculate."));
        }
        w->TextDisplay(kRightClickLine);
    } else if (p->psfFileRadio->isChecked()) {
        p->psfSizeBox->setEnabled(false);
        p->loadPsfButton->setEnabled(true);
        if (t.wiener) {
            w->TextDisplay(
                QStringLiteral("--> Info :    *****    Wiener Kernel should not be bigger than image !   *****"));
            w->TextDisplay(
                QStringLiteral("--> Info :    Load a PSF from a file :     adjust Noise Factor then Calculate..."));
        } else {
            w->TextDisplay(limitLine);
            w->TextDisplay(QStringLiteral("--> Info :    Load a PSF from a file :       adjust Iterations then Calculate.."));
        }
        w->TextDisplay(kRightClickLine);
    } else {
        p->psfSizeBox->setEnabled(false);
        p->selectPsfButton->setEnabled(true);
        // Replaces the drawing mode set above: here the rectangle outlines a PSF. The bounds 5 and
        // 100 agree with KernelSizeRefusal for Richardson-Lucy, so a drawn PSF is within the
        // limits from the start.
        scene->SetDrawingMode(SceneDrawingMode::RectSizeBounded, 5, 100);
        // Selecting is offered as soon as the rectangle is finished. The connection lasts until
        // the next Mode; once a PSF is loaded, Select returns at once and further rectangles are
        // left to the computation.
        QObject::connect(scene, &Scene::signal_RectDrawingFinishedByUser, p,
                         t.wiener ? &userWidgets::Deconvolution_Wiener_Select : &userWidgets::Deconvolution_RLucy_Select,
                         Qt::UniqueConnection);
        if (t.wiener) {
            w->TextDisplay(QStringLiteral(
                "--> Info :    Select an area on image as PSF :       adjust Noise Factor then Calculate..."));
        } else {
            w->TextDisplay(
                QStringLiteral("--> Info :    RL Kernel size is limited :  maxi 100 pixels !   ( use Wiener ? )"));
            w->TextDisplay(QStringLiteral(
                "--> Info :    Select an area on image as PSF :       adjust Iterations then Calculate.."));
        }
        w->TextDisplay(kRightClickLine);
    }
}

void UserWarning(userWidgets* p, const QString& text)
{
    p->mainWindow->TextDisplayMsgBasic(p, QStringLiteral(" User warning "), text, TwinOf(p).boxIcon, kBoxPlace);
}

// The line refusing a PSF of that size, empty when it is taken.
QString KernelSizeRefusal(const userWidgets* p, int width, int height)
{
    // Limits are inclusive: 5 pixels and, for Richardson-Lucy, 100 pixels are accepted, and a PSF
    // exactly as large as the image too. A PSF of 120 x 80 is refused by Richardson-Lucy but taken
    // by Wiener when the image is at least that large. The sizes are compared with initialImage,
    // which must therefore be set.
    const Twin& t = TwinOf(p);
    if (height < 5 || width < 5)
        return t.tooSmallLine;
    if (!t.wiener && (width > 100 || height > 100))
        return QStringLiteral("ERROR :    PSF image size  > 100 pixels !    ( Deconv. Wiener can do as large as image )");
    if (width > p->initialImage.cols || height > p->initialImage.rows)
        return t.biggerLine;
    return QString();
}

// The same refusal from the size the file's header declares, before the
// file is decoded (a small file can declare a huge image). Empty when the
// header gives no size (FITS, or a header the reader refuses): the size is
// checked after the read then.
QString KernelFileSizeRefusal(const userWidgets* p, const QString& path)
{
    int width = 0, height = 0;
    if (!ImageHeader_DeclaredSize(path, width, height))
        return QString();
    return KernelSizeRefusal(p, width, height);
}

// Takes the PSF from the chosen source, checks, prepares and shows it.
void LoadKernel(userWidgets* p, const QString& fileName, bool byLoadButton)
{
    // Everything about the former PSF is cleared before the new one is fetched, and psfImage is
    // assigned near the end, after the last check. So each early return leaves the panel without a
    // PSF and with Calculate off, not with a picture of one PSF and the data of another.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    OpenedStream* stream = w->GetOpenedStream();
    if (stream->currentImage.empty())
        return;
    Scene* scene = w->GetScene();
    p->psfImage = cv::Mat();
    p->psfFileName.clear();
    p->psfInfoLabel->setText(QStringLiteral(" Kernel size :   ? "));
    p->psfPictureLabel->clear();
    p->psfLoadedEdit->clear();
    w->TextDisplayClear();
    SetEnabled({p->session->ok, p->calculateButton}, false);
    // From now on a rectangle drawn on the image means an area to compute, so the limits of the
    // PSF selection are lifted. Wiener does this further down, where it also knows whether the PSF
    // forces a whole-image run.
    if (!t.wiener) {
        if (p->processAllImage)
            scene->SetDrawingMode(SceneDrawingMode::Rect, 5, 99999);
        else
            scene->SetDrawingMode(SceneDrawingMode::RectSizeBounded, 5, 1250);
    }

    cv::Mat psf;
    if (p->psfModelRadio->isChecked()) {
        // The model depends on the size box alone. Its result goes through the same checks and
        // background removal as a PSF from a file or the image.
        psf = Calculate::PSF_DeconvolutionModel(p->psfSizeBox->value());
        p->psfLoadedEdit->setText(t.modelEditText);
    } else if (p->psfFileRadio->isChecked()) {
        if (t.wiener) {
            scene->ClearROI();
            scene->RemoveOverlayItems();
        }
        p->psfLoadedEdit->clear();
        p->loadPsfButton->setEnabled(true);
        QString name = fileName;
        // A pipe or a folder is no PSF: reading it would wait for ever.
        if (!name.isEmpty() && QFileInfo(name).isFile()) {
            const QString tooLarge = KernelFileSizeRefusal(p, name);
            if (!tooLarge.isEmpty()) {
                w->TextDisplay(tooLarge);
                return;
            }
            if (!stream->GetFrameFromOneFileFromDisk(psf, name, false) || psf.empty()) {
                w->TextDisplay(QStringLiteral("---> WARNING   previous PSF file not loaded :   Load a PSF ! "));
                return;
            }
        } else {
            const QString notLoaded = QStringLiteral("---> WARNING  PSF file not loaded :    LoadPSF ! ");
            if (!byLoadButton) {
                w->TextDisplay(notLoaded);
                return;
            }
            w->TextDisplay(QStringLiteral(
                "--->   PLEASE :   Load a PSF- Kernel :   crop as small as possible to increase speed ! "));
            bool tooLarge = false;
            // The dialog calls this with the chosen path. The outer flag remembers that the
            // refusal was about the size, so the user reads that reason and not the general "not
            // loaded" line after it.
            const auto sizeTaken = [&](const QString& path) {
                const QString line = KernelFileSizeRefusal(p, path);
                tooLarge = !line.isEmpty();
                if (tooLarge)
                    w->TextDisplay(line);
                return !tooLarge;
            };
            if (!w->GetFrameFromFileFromDisk_Dialog_WithNoSettings(psf, name, sizeTaken) || psf.empty()) {
                if (!tooLarge)
                    w->TextDisplay(notLoaded);
                return;
            }
        }
        if (byLoadButton)
            w->DefaultDir_ModifyIfRequired(name);
        p->psfLoadedEdit->setText(QFileInfo(name).fileName());
        // The full path is kept for the parameter files; the text field shows the bare name.
        p->psfFileName = name;
        // 8 bits files are widened so that the background level is on the 16 bits scale announced
        // in the message.
        psf = To16Bits(psf);
    } else {
        cv::Rect roi;
        if (!scene->GetROI(roi)) {
            UserWarning(p, t.noAreaText);
            p->psfLoadedEdit->clear();
            return;
        }
        // The same limit as in KernelSizeRefusal, tested earlier so that the user gets a message
        // box about the selection: 4 pixels are refused, 5 pass.
        if (roi.width <= 4 || roi.height <= 4) {
            UserWarning(p, t.smallAreaText);
            p->psfLoadedEdit->clear();
            return;
        }
        // Cut from the initial image, not from the displayed one, which may be a deconvolved
        // result. The clone is needed: a region of a cv::Mat is a view, and To16Bits would return
        // that view unchanged, leaving the PSF tied to the pixels of initialImage.
        psf = To16Bits(p->initialImage(roi).clone());
        p->psfLoadedEdit->setText(QStringLiteral("your AREA selection used"));
        w->TextDisplay(t.areaLoadedLine);
        // The rectangle has done its work as a PSF outline; left in place, it could be taken as
        // the area to compute.
        scene->RemoveOverlayItems();
        scene->ClearROI();
    }

    // Writes the reason and empties the source field, so the panel does not name a PSF it has just
    // refused. The "return refuse(...)" below is allowed because both functions return void.
    auto refuse = [&](const QString& line) {
        w->TextDisplay(line);
        p->psfLoadedEdit->clear();
    };
    const int h = psf.rows, wd = psf.cols;
    // Checked on the decoded pixels for all three sources. For files this is the second check,
    // needed when the header gave no size.
    const QString sizeRefusal = KernelSizeRefusal(p, wd, h);
    if (!sizeRefusal.isEmpty())
        return refuse(sizeRefusal);
    const bool large = wd > 100 || h > 100;
    if (t.wiener) {
        p->processAllImage = ToolRegion_WholeImageAllowed(stream->currentImage, 1.0);
        // A PSF with a side above 100 makes Wiener work on the whole image even where regions are
        // the rule: with 101 x 40 the title, the drawing mode and wholeImage all switch. Title,
        // mode and flag must agree, or the user would draw a region that the run ignores.
        const bool whole = p->processAllImage || large;
        SetTitleForMode(p, whole, t.titleRoi);
        p->wholeImage = whole;
        if (whole)
            scene->SetDrawingMode(SceneDrawingMode::Rect, 5, 99999);
        else
            scene->SetDrawingMode(SceneDrawingMode::RectSizeBounded, 5, 1250);
    }

    cv::Mat grey16;
    double background = 0.0;
    // From here grey16 is the PSF as one grey channel in 16 bits with its background taken off,
    // and background holds the level that was removed, which is shown to the user below.
    if (!Calculate::Kernel_ToGrey16WithoutBackground(psf, grey16, background))
        return refuse(t.tooSmallLine);
    // Nothing above the background: there is no PSF to scale or normalise.
    if (cv::countNonZero(grey16) == 0)
        return refuse(QStringLiteral("ERROR :    PSF is flat :   nothing left above its background level !"));
    if (background != 0.0)
        w->TextDisplay(t.backgroundLine.arg(ShortNumber(background)));
    if (t.wiener && large)
        w->TextDisplay(QStringLiteral("WARNING :   To speed up Deconvolution  --->  crop PSF image ! "));
    // The longer side fills the label: a PSF of 25 x 25 is enlarged 6 times to 150 x 150, and one
    // of 300 x 100 is shown at half size as 150 x 50. Nearest-neighbour scaling keeps the pixels
    // visible as plain squares.
    const double scale = double(p->psfPictureLabel->width()) / std::max(h, wd);
    cv::Mat shown;
    cv::resize(grey16, shown, cv::Size(), scale, scale, cv::INTER_NEAREST);
    QPixmap picture;
    if (!MatToQPixmap(shown, picture)) {
        p->psfLoadedEdit->clear();
        if (t.wiener)
            w->TextDisplayClear();
        w->TextDisplay(t.pixmapErrorLine);
        return;
    }
    p->psfPictureLabel->setPixmap(picture);
    // The chain that will use the PSF also prepares it, so the kernel of one twin must not be
    // handed to the other's computation. Assigning psfImage is what marks the PSF as loaded for
    // Compute, Select and SavePsf.
    p->psfImage =
        t.wiener ? Calculate::WienerChain_KernelOfLevels(grey16) : Calculate::RLucyChain_KernelOfLevels(grey16);
    p->psfInfoLabel->setText(
        QStringLiteral(" Kernel size :  %1 x %2 pixels \n\n Background level :  %3 (16 bits)\n ---> Adjusted to 0 !")
            .arg(wd)
            .arg(h)
            .arg(ShortNumber(background)));
    // A new PSF calls for a new calculation: Calculate goes on, while DoAll and Preview wait, as
    // they refer to a result that does not exist yet for this PSF.
    p->calculateButton->setEnabled(true);
    p->session->doAll->setEnabled(false);
    const bool blocked = p->session->preview->blockSignals(true);
    p->session->preview->setEnabled(false);
    p->session->preview->blockSignals(blocked);
    w->TextDisplay(QStringLiteral("Ok :     PSF is loaded !"));
}

void Select(userWidgets* p)
{
    const Twin& t = TwinOf(p);
    // Runs at the end of each rectangle drawn while the region source is chosen. With a PSF
    // already loaded the rectangle is an area to compute, so nothing is asked; Mode empties
    // psfImage and so opens the selection again.
    if (!p->psfRegionRadio->isChecked() || !p->psfImage.empty())
        return;
    cv::Rect roi;
    if (!p->mainWindow->GetScene()->GetROI(roi)) {
        UserWarning(p, QStringLiteral("Select an area (ROI) on image !"));
        p->psfLoadedEdit->clear();
        return;
    }
    if (roi.width <= 4 || roi.height <= 4) {
        UserWarning(p, t.smallAreaText);
        p->psfLoadedEdit->clear();
        return;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Area PSF"), QStringLiteral("Valid your PSF selection ?"),
                    QMessageBox::Yes | QMessageBox::No, p);
    // No is the default, so a stray Enter does not take an unwanted area. After No the rectangle
    // stays, and the user may draw another or press Select.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes)
        CallLoadKernel(p, QString());
}

// Declared ahead: the computation and the lines after a result need the parameter records, whose
// bodies stand with the parameter files below.
bool SaveLastValues(userWidgets* p);
DeconvolutionWienerParams WienerRecord(const userWidgets* p);
DeconvolutionRLucyParams RLucyRecord(const userWidgets* p);

// The family's compute: the tool's chain on the initial image or its region.
bool ComputeStep(userWidgets* p, const cv::Mat& source, cv::Mat& result)
{
    // Returns true only with a usable result. On failure it puts a valid picture back on screen
    // and writes the error line itself, so the caller need not do it.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    OpenedStream* stream = w->GetOpenedStream();
    // Lets pending repaints through before the long computation holds the thread, otherwise the
    // lines just written would stay invisible until the end.
    QApplication::processEvents();
    // Read once and used throughout, so the messages, the chain and the checks of the result agree
    // on what was computed.
    const bool whole = p->wholeImage;
    if (whole) {
        w->TextDisplay(QStringLiteral("--->   Please wait...          Display may disappear for large images"));
        // The product is formed in 64 bits: 50000 x 50000 pixels would overflow an int. An image
        // of 8000 x 6000, 48 million pixels, stays on display, while one of 10000 x 6000 is taken
        // out for the time of the run.
        if (qint64(stream->currentImage.rows) * stream->currentImage.cols > kLargeImagePixels) {
            w->GetScene()->RemovePixmapItems();
            if (!t.wiener)
                QApplication::processEvents();
        }
    }
    bool done = false;
    if (t.wiener) {
        // The values are read from the controls through the same record that is written to
        // parameter files, so what is saved is what was computed. The region factor is not part of
        // the record and is added here.
        WienerChainValues values = WienerRecord(p).ChainValues(p->psfImage);
        values.regionFactor = Calculate::RoiFactor_Get();
        done = Calculate::WienerChain_Apply(source, result, values, whole);
    } else {
        RLucyChainValues values = RLucyRecord(p).ChainValues(p->psfImage);
        values.regionFactor = Calculate::RoiFactor_Get();
        done = Calculate::RLucyChain_Apply(source, result, values, whole);
    }
    if (whole) {
        if (done && !result.empty())
            return true;
        // The picture may have been taken out of the viewer.
        w->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
        w->TextDisplay(t.wiener ? QStringLiteral("MEMORY ERROR :   in Deconvolution_Wiener_Parallel ")
                                : QStringLiteral("ERROR :   in Deconvolution_RLucy_Calculate "));
        return false;
    }
    // A region result is meant to replace its source area, so the size and the type must match
    // exactly; anything else counts as a failure.
    if (done && result.size() == source.size() && result.type() == source.type())
        return true;
    // A failed region leaves the initial image.
    stream->currentImage = p->initialImage.clone();
    w->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    w->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    w->TextDisplay(t.wiener ? QStringLiteral("ERROR :   in Deconvolution_Wiener_Main :   ROI too small ?")
                            : QStringLiteral("ERROR :   in Deconvolution_RLucy_Calculate "));
    return false;
}

// The lines and buttons after a result is shown.
void Shown(userWidgets* p, bool whole)
{
    // A region result is a trial: the text area is cleared and nothing is stored. After a
    // whole-image run the values used become the last parameters, ready for the next time the
    // panel opens.
    MainWindow* w = p->mainWindow;
    w->TextDisplayClear();
    if (!whole)
        return;
    const bool wiener = TwinOf(p).wiener;
    if (wiener) {
        p->raise();
        p->setFocus();
    }
    w->TextDisplay(wiener ? QStringLiteral("Deconvolution done :    noise factor = %1")
                                .arg(p->wienerNoiseFactorSlider->value())
                          : QStringLiteral("--->  Ok :    Deconvolution All done    %1 iterations")
                                .arg(p->rlIterationsSlider->value()));
    // Saving may write an error line of its own. The Wiener panel clears the text area afterwards
    // and closes with its short line.
    SaveLastValues(p);
    if (wiener) {
        w->TextDisplayClear();
        w->TextDisplay(QStringLiteral("Ok :     Deconvolution all done !"));
    }
}

void Compute(userWidgets* p)
{
    // Common entry of Calculate and DoAll. It checks what the run needs, an image and a PSF, and
    // leaves the run to the session, which comes back through the family's compute, shown and
    // thrown functions.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    if (w->GetOpenedStream()->currentImage.empty()) {
        w->TextDisplay(QStringLiteral("Open a file !"));
        return;
    }
    // Switched off before the checks: from this moment an earlier result must not be committed or
    // compared, even if the run does not start.
    SetEnabled({p->session->ok, p->session->preview}, false);
    w->TextDisplayClear();
    if (p->psfImage.empty()) {
        w->TextDisplay(t.noPsfLine);
        return;
    }
    p->session->Calculate();
}

void CallCalculate(userWidgets* p)
{
    if (p->deconvolutionWiener)
        p->Deconvolution_Wiener_Calculate();
    else
        p->Deconvolution_RLucy_Calculate();
}

void Preview(userWidgets* p)
{
    MainWindow* w = p->mainWindow;
    if (w->GetOpenedStream()->currentImage.empty())
        return;
    // Ticked shows the current image, which holds the result; unticked shows the initial one. The
    // images themselves are not changed, so the user can switch back and forth.
    if (p->session->preview->isChecked()) {
        p->session->DisplayAndFeedHistogram(w->GetOpenedStream()->currentImage);
        p->calculateButton->setEnabled(true);
        p->loadPsfButton->setEnabled(p->psfFileRadio->isChecked());
        p->selectPsfButton->setEnabled(p->psfRegionRadio->isChecked());
        // Ok comes back only if the result covers the whole image; a region result may be looked
        // at but not committed.
        p->session->ok->setEnabled(p->lastResultWhole);
    } else {
        // While the initial image is shown, Ok and the PSF buttons are off, so the user cannot
        // commit or change the PSF while looking at the old picture.
        p->session->DisplayAndFeedHistogram(p->initialImage);
        SetEnabled({p->session->ok, p->loadPsfButton, p->selectPsfButton}, false);
    }
    p->session->doAll->setEnabled(!p->lastResultWhole);
}

void DoAll(userWidgets* p)
{
    MainWindow* w = p->mainWindow;
    // A PSF too large for a region keeps the panel whole after the run.
    const bool before = p->wholeImage;
    // Must be set before the call, as ComputeStep reads it to choose the whole image.
    p->wholeImage = true;
    // The histogram is held back during the run and fed once with the final image, instead of
    // following each intermediate display.
    w->Block_SignalDataToHistogram(true);
    CallCalculate(p);
    w->Block_SignalDataToHistogram(false);
    w->Emit_SignalDataToHistogram(w->GetOpenedStream()->currentImage, false);
    // Back to the state before the run: in region mode with a small PSF the flag returns to false,
    // so the next Calculate works on a region again.
    p->wholeImage = p->processAllImage || before;
}

void BackTo8Bits(cv::Mat& image)
{
    cv::Mat narrow;
    // The inverse of To16Bits: 65535 becomes 255 and 257 becomes 1. Values in between are rounded
    // to the nearest level, for instance 300 to 1, so only an image that came from 8 bits survives
    // the way there and back unchanged. The number of channels is kept.
    image.convertTo(narrow, CV_8U, 1.0 / 257.0);
    image = narrow;
}

void Ok(userWidgets* p)
{
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    // Only a whole-image result of an image is ever committed.
    if (w->GetOpenedStream()->currentImage.empty() || p->initialImage.empty() || !p->lastResultWhole)
        return;
    w->TextDisplayClear();
    // Written before the session's Ok, while the radio buttons can still be asked for the source
    // of the PSF.
    w->TextDisplay(p->psfModelRadio->isChecked() ? t.okModelLine : QStringLiteral("---> OK :   Image PSF used "));
    // Must precede the session's Ok, so that the initial image has the depth of the opened file
    // again when the panel ends.
    if (p->convertedTo16Bit)
        BackTo8Bits(p->initialImage);
    p->session->Ok();
}

void Cancel(userWidgets* p)
{
    MainWindow* w = p->mainWindow;
    w->TextDisplayClear();
    // The panel was opened without an image and no file has been loaded since: there is nothing to
    // restore, so it just closes.
    if (p->initialImage.empty()) {
        w->GetScene()->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
        // Cleared before close(), because the function stored there calls this same Cancel; with
        // it gone, closing cannot lead back here.
        p->foreignClose = nullptr;
        p->close();
        return;
    }
    // The flag tells that the conversion was made by this panel. An image opened in 16 bits skips
    // this step and keeps its depth.
    if (p->convertedTo16Bit) {
        BackTo8Bits(p->initialImage);
        w->TextDisplay(QStringLiteral("--->  Cancel :   Conversion back  16 --> 8 bits "));
    }
    p->psfImage.release();
    p->session->Cancel();
}

void SetPink(QWidget* box, bool pink)
{
    box->setStyleSheet(QLatin1String(pink ? kPink : kWhite));
}

void Reset(userWidgets* p)
{
    // Brings the values and the picture back to the start, but keeps the chosen source and a PSF
    // that came from a file or a region. Only the model PSF is rebuilt, as its size box is reset
    // too.
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    w->TextDisplayClear();
    if (!p->initialImage.empty())
        ShowInitial(p);
    if (t.wiener) {
        // Set with signals on, so the slider's slot carries the value to the box beside it; the
        // same holds for the iterations.
        p->wienerNoiseFactorSlider->setValue(60);
    } else {
        p->rlIterationsSlider->setValue(20);
        p->rlReduceArtifacts->setChecked(false);
        p->rlFactor->setValue(0.02);
    }
    p->deconvolutionNoise->setValue(0.5);
    p->deconvolutionGain->setValue(100.0);
    // The colours are refreshed by hand: setValue sends no signal when the value is already the
    // default, and setChecked does not send the released signal that the regularization listens
    // to.
    if (t.wiener) {
        p->Deconvolution_RLucy_DoubleSpinBox3_SetColor();
        p->Deconvolution_Wiener_DoubleSpinBox2_SetColor();
    } else {
        p->Deconvolution_RLucy_DoubleSpinBox2_SetColor();
        p->Deconvolution_RLucy_DoubleSpinBox3_SetColor();
        p->Deconvolution_RLucy_DoubleSpinBox4_SetColor();
    }
    // Ticked but disabled: the initial image is on display and there is no result to compare it
    // with.
    CheckPreviewQuietly(p->session->preview, false);
    SetEnabled({p->session->ok, p->loadPsfButton, p->selectPsfButton}, false);
    if (p->psfFileRadio->isChecked())
        p->loadPsfButton->setEnabled(true);
    if (p->psfRegionRadio->isChecked()) {
        w->GetScene()->SetDrawingMode(SceneDrawingMode::RectSizeBounded, 5, 100);
        p->selectPsfButton->setEnabled(true);
    }
    // Quiet on purpose. With the signal, LoadKernel would run for any source and drop a PSF taken
    // from a file or a region; the line after it rebuilds the PSF for the model alone.
    SetQuietly(p->psfSizeBox, 1.5);
    if (p->psfModelRadio->isChecked())
        CallLoadKernel(p, QString());
}

void LoadFile(userWidgets* p)
{
    MainWindow* w = p->mainWindow;
    // Must be read before the load, because Initialize fills initialImage and the difference would
    // be lost.
    const bool hadImage = !p->initialImage.empty();
    const QString name = QFileDialog::getOpenFileName(
        p, QStringLiteral("Open a file"), w->DialogStartFolder(),
        QStringLiteral("File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; PNG (*.png) ;; TIFF (*.tif "
                       "*.tiff) ;; FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) )"));
    if (name.isEmpty())
        return;
    bool loaded = false;
    {
        // The inner block ends the wait cursor before an error line or the initialisation follows,
        // and also if the read throws.
        WaitCursor cursor;
        QApplication::processEvents();
        // The file is read before anything loaded is closed.
        loaded = w->GetDisplayOneFileFromDisk(name);
    }
    if (!loaded) {
        w->TextDisplay(QStringLiteral("ERROR :  loading %1").arg(name));
        return;
    }
    w->RecentAdjustForCurrentFile(w->GetOpenedStream()->fileName);
    // Loading gave the menus back for the new file: the panel keeps them.
    w->ToolWindow_LockMainWindow();
    p->session->ReduceContextMenu();
    CallInitialize(p);
    // A region PSF belongs to the picture it was drawn on, so the selection starts again on the
    // new image.
    if (p->psfRegionRadio->isChecked())
        CallMode(p);
    // A panel opened without an image has no PSF yet, because LoadKernel returns at once while
    // there is no picture. It is loaded now, which also turns on the Calculate button that
    // CreatePanel had switched off.
    if (!hadImage)
        CallLoadKernel(p, p->psfFileName);
}

void SavePsf(userWidgets* p)
{
    MainWindow* w = p->mainWindow;
    if (p->psfImage.empty())
        return;
    // The point in the size becomes a dash so that it does not look like a file extension: 1.5
    // gives psf_1-5.png, proposed in the folder of the opened image.
    const QString base = QStringLiteral("psf_%1").arg(ShortNumber(p->psfSizeBox->value()).replace(QLatin1Char('.'), QLatin1Char('-')));
    const QString folder = QFileInfo(w->GetOpenedStream()->fileName).absolutePath();
    const QString proposed = folder + QLatin1Char('/') + base + QStringLiteral(".png");
    cv::Mat image;
    // The two chains keep kernels on different scales. The Wiener one is stretched so that its
    // lowest value becomes 0 and its highest 65535; the Richardson-Lucy one is multiplied by
    // 65535, so 0.2 becomes 13107 and anything above 1 is cut to the top level.
    if (p->deconvolutionWiener)
        cv::normalize(p->psfImage, image, 0.0, 65535.0, cv::NORM_MINMAX, CV_16U);
    else
        p->psfImage.convertTo(image, CV_16U, 65535.0);
    QString chosen;
    if (w->SaveMatToFile_withDialog(p, image, proposed, chosen))
        w->TextDisplay(QStringLiteral("PSF File saved :  %1").arg(chosen));
    else
        w->TextDisplay(QStringLiteral("WARNING : file not saved"));
}

// ---- parameter files ----

QString LastParamsPath(const userWidgets* p)
{
    // Each twin has its own extension, hence its own file of last values, and the two panels do
    // not overwrite each other's.
    return ParametersFile_LastParamsPath(p->deconvolutionWiener ? DeconvolutionWienerParams::fileExtension()
                                                                : DeconvolutionRLucyParams::fileExtension());
}

int PsfMode(const userWidgets* p)
{
    // Stored as a number in the parameter files: 1 for the model, 2 for a file, 3 for a region.
    // CheckModeRadio is the inverse, so the two must be changed together, and changed numbers
    // would misread files already saved.
    return p->psfFileRadio->isChecked() ? 2 : p->psfRegionRadio->isChecked() ? 3 : 1;
}

QString KernelNameToStore(const userWidgets* p)
{
    // Stored for the file source and while the file still exists; otherwise an empty name goes
    // into the record.
    return (p->psfFileRadio->isChecked() && QFileInfo::exists(p->psfFileName)) ? p->psfFileName : QString();
}

void CheckModeRadio(userWidgets* p, int mode)
{
    // An unknown number falls back to the model, the one source that needs nothing from the user.
    // setChecked does not send released, so the caller must run Mode itself.
    QRadioButton* radio = mode == 2 ? p->psfFileRadio : mode == 3 ? p->psfRegionRadio : p->psfModelRadio;
    radio->setChecked(true);
}

// The stored file of mode 2, or the load slot's warning when it is gone.
void ReloadStoredKernel(userWidgets* p, int mode, const QString& name)
{
    // Mode 1 has had its PSF built by the Mode slot, and mode 3 has to wait for a rectangle: a
    // drawn area is not stored in the record.
    if (mode != 2)
        return;
    CallLoadKernel(p, QFileInfo(name).isFile() ? name : QString());
}

DeconvolutionWienerParams WienerRecord(const userWidgets* p)
{
    // A snapshot of the controls, used for the computation as well as for the parameter files, so
    // a new setting belongs here once to reach both.
    DeconvolutionWienerParams r;
    r.psfsize = p->psfSizeBox->value();
    r.noisefactor = p->wienerNoiseFactorSlider->value();
    r.mode = PsfMode(p);
    r.gaussian_filter = p->deconvolutionNoise->value();
    r.gain_percent = p->deconvolutionGain->value();
    r.filename_kernel = KernelNameToStore(p);
    return r;
}

DeconvolutionRLucyParams RLucyRecord(const userWidgets* p)
{
    DeconvolutionRLucyParams r;
    r.psfsize = p->psfSizeBox->value();
    r.iterations = p->rlIterations->value();
    r.checkbox_factor = p->rlReduceArtifacts->isChecked();
    r.factor = p->rlFactor->value();
    r.mode = PsfMode(p);
    r.gaussian_filter = p->deconvolutionNoise->value();
    r.gain_percent = p->deconvolutionGain->value();
    r.filename_kernel = KernelNameToStore(p);
    return r;
}

QVariantList ValuesFromControls(const userWidgets* p)
{
    return p->deconvolutionWiener ? WienerRecord(p).toValues() : RLucyRecord(p).toValues();
}

bool Apply(userWidgets* p, int count, const QVariantList& values)
{
    // Nothing is touched until the count and the values have been accepted, so a refused file
    // leaves the controls as they were. Then the controls are set, Mode is run, and a stored PSF
    // file comes last: Mode drops the PSF, so a kernel loaded before it would be lost.
    const Twin& t = TwinOf(p);
    if (t.wiener) {
        DeconvolutionWienerParams r;
        if (count != DeconvolutionWienerParams::count() || !DeconvolutionWienerParams::fromValues(values, r)) {
            p->mainWindow->TextDisplay(t.applyError);
            return false;
        }
        p->psfSizeBox->setValue(r.psfsize);
        // With signals blocked the slider does not update its box, nor the box its slider, so both
        // are set here.
        SetQuietly(p->wienerNoiseFactorSlider, r.noisefactor);
        SetQuietly(p->wienerNoiseFactor, r.noisefactor);
        // The radio button and the size must be in place before the Mode slot runs, as it reads
        // them to decide which PSF to build.
        CheckModeRadio(p, r.mode);
        p->deconvolutionNoise->setValue(r.gaussian_filter);
        p->deconvolutionGain->setValue(r.gain_percent);
        p->Deconvolution_Wiener_Mode();
        ReloadStoredKernel(p, r.mode, r.filename_kernel);
        return true;
    }
    DeconvolutionRLucyParams r;
    if (count != DeconvolutionRLucyParams::count() || !DeconvolutionRLucyParams::fromValues(values, r)) {
        p->mainWindow->TextDisplay(t.applyError);
        return false;
    }
    p->psfSizeBox->setValue(r.psfsize);
    SetQuietly(p->rlIterationsSlider, r.iterations);
    SetQuietly(p->rlIterations, r.iterations);
    p->rlReduceArtifacts->setChecked(r.checkbox_factor);
    p->rlFactor->setValue(r.factor);
    // Called by hand because the released signal of the check box does not come from setChecked.
    p->Deconvolution_RLucy_DoubleSpinBox2_SetColor();
    CheckModeRadio(p, r.mode);
    p->deconvolutionNoise->setValue(r.gaussian_filter);
    // The Richardson-Lucy gain is applied as a whole number of per cent.
    p->deconvolutionGain->setValue(std::trunc(r.gain_percent));
    p->Deconvolution_RLucy_DoubleSpinBox4_SetColor();
    p->Deconvolution_RLucy_Mode();
    ReloadStoredKernel(p, r.mode, r.filename_kernel);
    return true;
}

bool CreateDefaultFile(const userWidgets* p)
{
    // Written whole through a temporary name: an older file stays until then.
    if (p->deconvolutionWiener)
        return ParametersFile_SaveToFile(LastParamsPath(p), DeconvolutionWienerParams::sectionLine(),
                                         DeconvolutionWienerParams::count(),
                                         DeconvolutionWienerParams::defaultFileValues(), DeconvolutionWienerParams::keys());
    return ParametersFile_SaveToFile(LastParamsPath(p), DeconvolutionRLucyParams::sectionLine(),
                                     DeconvolutionRLucyParams::count(), DeconvolutionRLucyParams::defaultFileValues(),
                                     DeconvolutionRLucyParams::keys());
}

QString SectionLine(const userWidgets* p)
{
    return p->deconvolutionWiener ? DeconvolutionWienerParams::sectionLine() : DeconvolutionRLucyParams::sectionLine();
}

int ValueCount(const userWidgets* p)
{
    return p->deconvolutionWiener ? DeconvolutionWienerParams::count() : DeconvolutionRLucyParams::count();
}

bool LoadDefault(userWidgets* p)
{
    const QString extension =
        p->deconvolutionWiener ? DeconvolutionWienerParams::fileExtension() : DeconvolutionRLucyParams::fileExtension();
    const int count = ValueCount(p);
    // The two functions are handed over for the reader to call: one puts accepted values into the
    // controls, the other writes a fresh default file. The answer tells which case occurred.
    const LastParamsRead read = ParametersFile_LoadLast(
        extension, SectionLine(p), count, [p, count](const QVariantList& values) { return Apply(p, count, values); },
        [p] { return CreateDefaultFile(p); });
    // Apply has already run Mode in this case; running it again would drop a PSF file just loaded.
    if (read == LastParamsRead::Applied)
        return true;
    // The controls keep their start values; the model PSF is built either way.
    CallMode(p);
    return read == LastParamsRead::Defaults;
}

bool SaveLastValues(userWidgets* p)
{
    QString reason;
    // The file of last values is updated after a whole-image run. If that fails, the user is told
    // the reason and a default file is written in its place, so that the next opening finds a file
    // it can read; false reports that the present values were not kept.
    if (ParametersFile_UpdateValues(LastParamsPath(p), SectionLine(p), ValueCount(p), ValuesFromControls(p), &reason))
        return true;
    p->mainWindow->TextDisplay(TwinOf(p).lastParamsError);
    ParametersFile_TellNotSaved(p, LastParamsPath(p), reason);
    CreateDefaultFile(p);
    return false;
}

void SaveParameters(userWidgets* p)
{
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    if (w->GetOpenedStream()->currentImage.empty()) {
        w->TextDisplay(QStringLiteral("Open a file !"));
        return;
    }
    const QVariantList values = ValuesFromControls(p);
    // The file format has a fixed number of values, and Apply refuses a file with another count. A
    // list of the wrong length is stopped here rather than written to a file that could not be
    // loaded again.
    if (values.size() != ValueCount(p)) {
        w->TextDisplay(t.saveCountError);
        return;
    }
    const QStringList keys = t.wiener ? DeconvolutionWienerParams::keys() : DeconvolutionRLucyParams::keys();
    const QString extension =
        t.wiener ? DeconvolutionWienerParams::fileExtension() : DeconvolutionRLucyParams::fileExtension();
    const bool saved = ParametersFile_SaveWithDialog(p, extension, t.saveTitle, SectionLine(p), ValueCount(p), values,
                                                     keys, QStringLiteral("parameters"));
    w->TextDisplay(saved ? QStringLiteral("Deconvolution parameters saved !")
                         : QStringLiteral("Deconvolution parameters not saved !"));
}

void LoadParameters(userWidgets* p)
{
    const Twin& t = TwinOf(p);
    MainWindow* w = p->mainWindow;
    if (w->GetOpenedStream()->currentImage.empty()) {
        w->TextDisplay(t.loadNoImageLine);
        return;
    }
    const QString extension =
        t.wiener ? DeconvolutionWienerParams::fileExtension() : DeconvolutionRLucyParams::fileExtension();
    QVariantList values;
    QString chosen;
    // A cancelled dialog and a file that cannot be read end alike: the controls are untouched and
    // one line says so.
    if (!ParametersFile_LoadWithDialog(p, extension, QStringLiteral(" Load Deconvolution parameters "), SectionLine(p),
                                       ValueCount(p), values, chosen)) {
        w->TextDisplay(QStringLiteral("No Deconvolution parameters loaded !"));
        return;
    }
    // Apply clears the text area by way of Mode, so the closing line is written after it.
    if (Apply(p, ValueCount(p), values))
        w->TextDisplay(QStringLiteral("Parameters have been loaded :    %1").arg(QFileInfo(chosen).fileName()));
    else
        w->TextDisplay(QStringLiteral("Warning :  no parameters applied from file !"));
}

}  // namespace twins
}  // namespace

// ---- Richardson-Lucy ----

void userWidgets::CreateGUI_Deconvolution_RLucy()
{
    // Set before CreatePanel, whose first step already asks TwinOf which panel to build.
    deconvolutionWiener = false;
    twins::CreatePanel(this);
}

void userWidgets::Deconvolution_RLucy_Initialize() { twins::Initialize(this); }
void userWidgets::Deconvolution_RLucy_Mode() { twins::Mode(this); }

void userWidgets::Deconvolution_RLucy_LoadKernel(QString fileName)
{
    // sender() is protected in QObject and has a meaning only while a slot runs for a signal, so
    // the question is settled here and passed on as a flag. The first test guards the case with no
    // button and no sender, where two null pointers would compare equal.
    twins::LoadKernel(this, fileName, loadPsfButton && sender() == loadPsfButton);
}

void userWidgets::Deconvolution_RLucy_Select() { twins::Select(this); }
void userWidgets::Deconvolution_RLucy_Calculate() { twins::Compute(this); }
void userWidgets::Deconvolution_RLucy_DoAll() { twins::DoAll(this); }
void userWidgets::Deconvolution_RLucy_Preview() { twins::Preview(this); }
void userWidgets::Deconvolution_RLucy_Ok() { twins::Ok(this); }
void userWidgets::Deconvolution_RLucy_Cancel() { twins::Cancel(this); }
void userWidgets::Deconvolution_RLucy_Reset() { twins::Reset(this); }
void userWidgets::Deconvolution_RLucy_LoadFile() { twins::LoadFile(this); }
void userWidgets::Deconvolution_RLucy_SavePsf() { twins::SavePsf(this); }
void userWidgets::Deconvolution_RLucy_LoadParameters() { twins::LoadParameters(this); }
void userWidgets::Deconvolution_RLucy_SaveParameters() { twins::SaveParameters(this); }

void userWidgets::Deconvolution_RLucy_SliderIterations(int value)
{
    // The box follows quietly, so its own slot does not run and answer back. The result on display
    // no longer fits the new number: Ok, DoAll and Preview go off and Calculate is offered again.
    twins::SetQuietly(rlIterations, value);
    session->ok->setEnabled(false);
    calculateButton->setEnabled(true);
    twins::SetEnabled({session->doAll, session->preview}, false);
}

void userWidgets::Deconvolution_RLucy_SpinBoxIterations(int value)
{
    // The mirror of the slot above, with the slider following the typed number. The limits of both
    // are 1 to 50, so no value is clamped on the way.
    twins::SetQuietly(rlIterationsSlider, value);
    session->ok->setEnabled(false);
    calculateButton->setEnabled(true);
    twins::SetEnabled({session->doAll, session->preview}, false);
}

void userWidgets::Deconvolution_RLucy_FactorChanged()
{
    calculateButton->setEnabled(true);
    twins::SetEnabled({session->doAll, session->preview}, false);
    // Serves the check box and the factor alike; the colour depends on the check box, so it is
    // refreshed whichever of the two changed.
    Deconvolution_RLucy_DoubleSpinBox2_SetColor();
}

void userWidgets::Deconvolution_RLucy_DoubleSpinBox2_SetColor()
{
    // Pink tells that the regularization is active, not that the factor was altered: 0.02 and 0.05
    // look the same, and both are white when the box is unticked.
    twins::SetPink(rlFactor, rlReduceArtifacts->isChecked());
}

void userWidgets::Deconvolution_RLucy_DoubleSpinBox3_SetColor()
{
    // The box has one decimal, so 0.1 is its smallest value above zero: white means no prefilter,
    // pink that one is applied.
    twins::SetPink(deconvolutionNoise, deconvolutionNoise->value() >= 0.1);
}

void userWidgets::Deconvolution_RLucy_DoubleSpinBox4_SetColor()
{
    // Compared with a small tolerance instead of exact equality of doubles. 100.0 is white, 99.5
    // and 120 are pink. The Wiener panel uses this slot for its gain too.
    twins::SetPink(deconvolutionGain, std::abs(deconvolutionGain->value() - 100.0) > 0.001);
}

bool userWidgets::Deconvolution_RLucy_ParametersFromGUI(QVariantList& values)
{
    // The list has the order of the record's toValues(), the same one that Apply expects back.
    // There is no failing case, hence the constant true.
    values = twins::ValuesFromControls(this);
    return true;
}

bool userWidgets::Deconvolution_RLucy_ParametersFromFile_Apply(int count, QVariantList values)
{
    return twins::Apply(this, count, values);
}

bool userWidgets::Deconvolution_RLucy_ParametersCreate_Default_File() { return twins::CreateDefaultFile(this); }
bool userWidgets::Deconvolution_RLucy_LoadDefautParameters() { return twins::LoadDefault(this); }
void userWidgets::Deconvolution_RLucy_SaveLastParameters() { twins::SaveLastValues(this); }

// ---- Wiener ----

void userWidgets::CreateGUI_Deconvolution_Wiener()
{
    deconvolutionWiener = true;
    twins::CreatePanel(this);
}

void userWidgets::Deconvolution_Wiener_Initialize() { twins::Initialize(this); }
void userWidgets::Deconvolution_Wiener_Mode() { twins::Mode(this); }

void userWidgets::Deconvolution_Wiener_LoadKernel(QString fileName)
{
    // The same sender test as in the Richardson-Lucy slot, needed again because sender() has to be
    // asked in the slot that the signal called.
    twins::LoadKernel(this, fileName, loadPsfButton && sender() == loadPsfButton);
}

void userWidgets::Deconvolution_Wiener_Select() { twins::Select(this); }
void userWidgets::Deconvolution_Wiener_Calculate() { twins::Compute(this); }
void userWidgets::Deconvolution_Wiener_DoAll() { twins::DoAll(this); }
void userWidgets::Deconvolution_Wiener_Preview() { twins::Preview(this); }
void userWidgets::Deconvolution_Wiener_Ok() { twins::Ok(this); }
// Goes through the other twin's slot, whose body reads nothing that depends on the twin.
void userWidgets::Deconvolution_Wiener_Cancel() { Deconvolution_RLucy_Cancel(); }
void userWidgets::Deconvolution_Wiener_Reset() { twins::Reset(this); }
void userWidgets::Deconvolution_Wiener_LoadFile() { twins::LoadFile(this); }
void userWidgets::Deconvolution_Wiener_SavePsf() { twins::SavePsf(this); }
void userWidgets::Deconvolution_Wiener_LoadParameters() { twins::LoadParameters(this); }
void userWidgets::Deconvolution_Wiener_SaveParameters() { twins::SaveParameters(this); }

void userWidgets::Deconvolution_Wiener_SliderNoiseFactor(int value)
{
    // Signals stay on here, yet the pair does not loop: moving the slider from 60 to 45 sets the
    // box to 45, whose slot sets the slider to 45, and as it is already there no further signal
    // follows.
    wienerNoiseFactor->setValue(value);
    session->ok->setEnabled(false);
    calculateButton->setEnabled(true);
    twins::SetEnabled({session->doAll, session->preview}, false);
}

void userWidgets::Deconvolution_Wiener_SpinBoxNoiseFactor(int value)
{
    // A number typed in the box moves the slider, and the slider's slot then runs too and switches
    // Preview off; that is why Preview is not named here.
    wienerNoiseFactorSlider->setValue(value);
    session->ok->setEnabled(false);
    calculateButton->setEnabled(true);
    session->doAll->setEnabled(false);
}

// Box 2 of this panel is the gain, which Richardson-Lucy counts as box 4; both use the same
// control, so the colour rule is shared.
void userWidgets::Deconvolution_Wiener_DoubleSpinBox2_SetColor() { Deconvolution_RLucy_DoubleSpinBox4_SetColor(); }

void userWidgets::Deconvolution_Wiener_DoubleSpinBox3_SetColor() { Deconvolution_RLucy_DoubleSpinBox3_SetColor(); }

bool userWidgets::Deconvolution_Wiener_ParametersFromGUI(QVariantList& values)
{
    values = twins::ValuesFromControls(this);
    return true;
}

bool userWidgets::Deconvolution_Wiener_ParametersFromFile_Apply(int count, QVariantList values)
{
    return twins::Apply(this, count, values);
}

bool userWidgets::Deconvolution_Wiener_ParametersCreate_Default_File() { return twins::CreateDefaultFile(this); }
bool userWidgets::Deconvolution_Wiener_LoadDefautParameters() { return twins::LoadDefault(this); }
void userWidgets::Deconvolution_Wiener_SaveLastParameters() { twins::SaveLastValues(this); }
