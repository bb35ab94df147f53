// Convolution of the whole image by a kernel read from a file, or its basic
// regularised deconvolution by the same kernel.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Restoration.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// Six significant digits without trailing zeros: 1234.5678 gives 1234.57 and 0.50 gives 0.5.
// Values from a million up switch to the exponent form.
QString ShortNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// One message serves the size tests and also a kernel that cannot be converted or normalised.
void KernelRefused(MainWindow* w, QWidget* asker)
{
    w->TextDisplayMsgBasic(asker, QStringLiteral(" Selection Error "),
                           QStringLiteral(" Kernel size too small or \n\nbigger than image ! "), QMessageBox::Warning,
                           QPoint(500, 190));
}

// At least 7 pixels a side, and no larger than the image.
bool KernelSizeTaken(const cv::Mat& image, int width, int height)
{
    // All limits are inclusive: 7 x 7 is taken, 6 x 20 is refused, and a kernel exactly as large
    // as the image still passes.
    return height <= image.rows && height >= 7 && width >= 7 && width <= image.cols;
}

}  // namespace

// The argument only picks the method selected at the start; the user can change it later with the
// radio buttons. Until a kernel has been loaded and a calculation has succeeded, there is no
// result to accept or to preview.
void userWidgets::CreateGUI_Convolution(bool convolution)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(450, 370), QStringLiteral(" Convolution  &  Deconvolution "));
    setStyleSheet(QStringLiteral("background-color: rgb(235, 235, 235);"));

    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("--> TIP :  Convolutions or Deconvolutions are very slow for large images !"));
    TextDisplay_MainWindow(QStringLiteral("--> You can crop image before...\n"));

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(360, 10, 80, 355);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    session->ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    loadKernelButton = new StandardButton(QStringLiteral("Load K"), 55, 20);
    calculateButton = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(calculateButton);
    session->cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    auto* column = new QVBoxLayout(buttons);
    column->addWidget(session->ok);
    column->addWidget(loadKernelButton);
    column->addWidget(calculateButton);
    column->addWidget(session->cancel);
    column->addStretch();
    column->addWidget(session->preview);
    column->addSpacing(10);

    auto* method = new QGroupBox(QStringLiteral(" Method "), this);
    method->setGeometry(10, 10, 340, 60);
    method->setStyleSheet(QStringLiteral("background-color: rgb(220, 230, 220);"));
    convolutionRadio = new ClassQRadioButton(QStringLiteral("Convolution"));
    deconvolutionRadio = new ClassQRadioButton(QStringLiteral("Deconvolution"));
    auto* methodRow = new QHBoxLayout(method);
    methodRow->addWidget(convolutionRadio);
    methodRow->addSpacing(12);
    methodRow->addWidget(deconvolutionRadio);
    methodRow->addStretch();

    regularizationBox = new QGroupBox(QStringLiteral(" Deconvolution Regularization "), this);
    regularizationBox->setGeometry(10, 80, 340, 70);
    regularizationBox->setStyleSheet(QLatin1String(kGroupGrey));
    regularizationSlider = new ClassQSlider(Qt::Horizontal);
    regularizationSlider->setFixedSize(320, 22);
    regularizationSlider->setTickPosition(QSlider::TicksBelow);
    regularizationSlider->setTickInterval(5);
    regularizationSlider->setRange(10, 90);
    regularizationSlider->setSingleStep(1);
    regularizationSlider->setValue(50);
    auto* scale = new QLabel;
    // The scale's text is a little wider than the slider.
    scale->setFixedWidth(336);
    // The scale runs against the slider: its value 10, at the left, stands at 9, and 90, at the
    // right, at 1. The figure shown is 10 minus a tenth of the value, so the start value 50 reads
    // 5.
    Label_SetTextForDisplayScale(
        scale,
        QStringLiteral("9            8            7           6          5           4           3          2          1"),
        QStringLiteral("9          8          7         6          5         4          3         2         1"));
    auto* regularizationColumn = FilterPanel_ScaleLayout(regularizationBox);
    regularizationColumn->addWidget(regularizationSlider);
    regularizationColumn->addWidget(scale);

    auto* fileBox = new QGroupBox(QStringLiteral(" Kernel file  ( size max 100 pixels for Convolution ) "), this);
    fileBox->setGeometry(10, 160, 340, 60);
    fileBox->setStyleSheet(QLatin1String(kGroupGrey));
    kernelFileEdit = new QLineEdit;
    kernelFileEdit->setFixedSize(320, 22);
    kernelFileEdit->setReadOnly(true);
    kernelFileEdit->setFocusPolicy(Qt::NoFocus);
    kernelFileEdit->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255); color: rgb(0, 0, 255)"));
    auto* fileColumn = new QVBoxLayout(fileBox);
    fileColumn->addWidget(kernelFileEdit);
    fileColumn->addSpacing(8);

    kernelInfoLabel = new QLabel(QStringLiteral(" Kernel size :   ? "), this);
    kernelInfoLabel->setGeometry(175, 230, 175, 50);
    kernelInfoLabel->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255)"));
    kernelPreviewLabel = new QLabel(QStringLiteral("Load a Kernel file"), this);
    kernelPreviewLabel->setGeometry(10, 220, 150, 150);

    // This deep copy is the source of each calculation and the picture shown when Preview is off,
    // so its pixels must stay unchanged while the panel is open.
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {ContextAction_StarFWHM, ContextAction_Histogram, ContextAction_ZoomRoi, ContextAction_CenterView})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    scene->SetDrawingMode(0, 0, 99999);

    // The start state has no kernel, so Calculate is off, and no result, so Ok and Preview are off
    // too. Preview is nevertheless checked, because the stream's current image is what is on view.
    convolutionKernel = cv::Mat();
    session->preview->setChecked(true);
    session->preview->setEnabled(false);
    session->ok->setEnabled(false);
    calculateButton->setEnabled(false);
    convolutionRadio->setChecked(convolution);
    deconvolutionRadio->setChecked(!convolution);
    // Setting a radio button from code does not emit released, so the two method slots do not run
    // here and the regularisation box has to be matched to the method by hand.
    regularizationBox->setEnabled(!convolution);
    if (convolution)
        SetStyleSlider(regularizationSlider, 230, 230, 230);
    else
        SetStyleSlider(regularizationSlider, 235, 255, 235);

    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :    Convolution / Deconvolution done !");
    session->SetFamily(family);
    // This gives foreignClose the same path as the Cancel button.
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    connect(session->ok, &QPushButton::clicked, this, &userWidgets::Convolution_Ok);
    connect(loadKernelButton, &QPushButton::clicked, this, &userWidgets::Convolution_LoadKernel);
    connect(calculateButton, &QPushButton::clicked, this, &userWidgets::Convolution_Calculate);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    // These three use released, which follows a user's click but not setChecked, so only the
    // user's own action starts the slots.
    connect(session->preview, &QCheckBox::released, this, &userWidgets::ConvolutionPreview);
    connect(convolutionRadio, &QRadioButton::released, this, &userWidgets::Convolution_MethodConvolution);
    connect(deconvolutionRadio, &QRadioButton::released, this, &userWidgets::Convolution_MethodDeConvolution);
}

// Changing the method only adapts the controls. The image on view stays as it is until Calculate
// is pressed, and the slider keeps its value for a return to deconvolution.
void userWidgets::Convolution_MethodConvolution()
{
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("Convolution method  :   Kernel size max 100 pixels"));
    regularizationBox->setEnabled(false);
    SetStyleSlider(regularizationSlider, 230, 230, 230);
}

void userWidgets::Convolution_MethodDeConvolution()
{
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("Deconvolution method :   Kernel size max is image size"));
    regularizationBox->setEnabled(true);
    SetStyleSlider(regularizationSlider, 230, 230, 230);
}

// The old kernel and its display are cleared first, and the new one is stored only after the last
// test. Each early return thus leaves convolutionKernel empty, a state that Convolution_Calculate
// checks for and refuses.
void userWidgets::Convolution_LoadKernel()
{
    convolutionKernel = cv::Mat();
    kernelInfoLabel->setText(QStringLiteral(" Kernel size :   ? "));
    kernelPreviewLabel->clear();
    kernelFileEdit->clear();

    // A small file can declare a huge kernel: its header's size is refused
    // before anything is decoded.
    const auto sizeTaken = [this](const QString& path) {
        int width = 0, height = 0;
        // A header whose size cannot be read lets the file through at this point. The decoded
        // image is measured again below, so such a file does not escape the size limits.
        if (!ImageHeader_DeclaredSize(path, width, height) || KernelSizeTaken(initialImage, width, height))
            return true;
        KernelRefused(mainWindow, this);
        return false;
    };
    cv::Mat read;
    QString name;
    // No message is needed here for a kernel refused by its header, since sizeTaken has already
    // shown one.
    if (!mainWindow->GetFrameFromFileFromDisk_Dialog_WithNoSettings(read, name, sizeTaken))
        return;
    // This second test uses the size actually decoded, which also covers files whose header gave
    // no size.
    if (!KernelSizeTaken(initialImage, read.cols, read.rows)) {
        KernelRefused(mainWindow, this);
        return;
    }
    mainWindow->DefaultDir_ModifyIfRequired(name);
    kernelFileEdit->setText(QFileInfo(name).fileName());

    cv::Mat grey16;
    double background = 0.0;
    if (!Calculate::Kernel_ToGrey16WithoutBackground(read, grey16, background)) {
        kernelFileEdit->clear();
        KernelRefused(mainWindow, this);
        return;
    }
    // The user is told only when a level was really subtracted; a kernel on a zero background
    // passes without a message.
    if (background != 0.0)
        mainWindow->TextDisplayMsgBasic(
            this, QStringLiteral("Warning"),
            QStringLiteral("Kernel background level ajusted :  %1  (16 bits)").arg(ShortNumber(background)),
            QMessageBox::Warning, QPoint(500, 190));

    // The longer side is brought to the 150 pixels of the preview label: a 50 x 30 kernel is
    // enlarged 3 times to 150 x 90, and one of 300 x 200 is halved to 150 x 100. The divisor
    // cannot be zero, as the size was checked above. Nearest-neighbour keeps the kernel's pixels
    // visible as plain blocks.
    const double factor = 150.0 / std::max(grey16.rows, grey16.cols);
    cv::Mat shown;
    cv::resize(grey16, shown, cv::Size(), factor, factor, cv::INTER_NEAREST);
    QPixmap pixmap;
    if (!MatToQPixmap(shown, pixmap)) {
        kernelFileEdit->clear();
        return;
    }
    // Nothing left after the background: no unit-sum form, so the kernel is refused.
    const cv::Mat normalized = Calculate::Kernel_NormalizeToFloat(grey16);
    if (normalized.empty()) {
        kernelFileEdit->clear();
        KernelRefused(mainWindow, this);
        return;
    }
    // The picture is set only now that the kernel is accepted, so a refused one never shows a
    // preview.
    kernelPreviewLabel->setPixmap(pixmap);
    // The normalised float form is what gets stored, while the 16-bit version serves only for the
    // preview and as input to the normalisation.
    convolutionKernel = normalized;
    kernelInfoLabel->setText(QStringLiteral(" Kernel size :  %1 x %2 pixels \n Background level :  %3 (16 bits)")
                                 .arg(convolutionKernel.cols)
                                 .arg(convolutionKernel.rows)
                                 .arg(ShortNumber(background)));
    calculateButton->setEnabled(true);
}

// The source is always initialImage and not the current image, so pressing Calculate again
// replaces the last result instead of filtering it a second time.
void userWidgets::Convolution_Calculate()
{
    mainWindow->TextDisplayClear();
    if (convolutionKernel.empty()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  load a valid kernel file !"));
        return;
    }
    const bool convolution = convolutionRadio->isChecked();
    // The slider sets a power of ten: 10 gives 0.01, 50 gives 0.000001 and 90 gives 1e-10. Ten
    // slider units therefore change K by a factor of ten, and a higher figure on the scale means a
    // larger K. Convolution does not use it.
    const double K = std::pow(10.0, -regularizationSlider->value() / 10.0 - 1.0);
    // The events are processed once so that the waiting cursor can appear before the long
    // calculation blocks the interface. Override cursors are stacked, so each way out below has to
    // restore exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    try {
        OpenedStream* stream = mainWindow->GetOpenedStream();
        cv::Mat result;
        const bool done = convolution ? Calculate::ConvolutionDFT_MainBig(initialImage, result, convolutionKernel,
                                                                          Calculate::RoiFactor_Get())
                                      : Calculate::Deconvolution_Basic(initialImage, result, convolutionKernel, K, true);
        if (!done) {
            mainWindow->TextDisplay(convolution ? QStringLiteral("ERROR :   in ConvolutionDFT_MainBig !")
                                                : QStringLiteral("ERROR :   in Deconvolution_Basic !"));
            QApplication::restoreOverrideCursor();
            return;
        }
        // The current image is replaced only after success. A failed run leaves the previous
        // result in place, along with the state of Ok and Preview.
        stream->currentImage = result;
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        session->ok->setEnabled(true);
        session->preview->setEnabled(true);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception&) {
        // The cursor is restored before the message box opens, so the user does not answer it
        // under a waiting cursor.
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in Convolution-Deconvolution"), QMessageBox::Critical,
                                        QPoint(500, 190));
    }
}

void userWidgets::ConvolutionPreview()
{
    // Shared by the panels whose Preview turns every other button on or off
    // with it (those a panel lacks are null).
    session->FlushCalculate();
    const bool on = session->preview->isChecked();
    // The casts give the list a single element type, which the loop needs because the members are
    // of different button classes. Turning Ok off with Preview means that a result cannot be
    // accepted while the initial image is on view.
    for (QWidget* button : {static_cast<QWidget*>(session->ok), static_cast<QWidget*>(session->reset),
                            static_cast<QWidget*>(session->doAll), static_cast<QWidget*>(loadKernelButton),
                            static_cast<QWidget*>(calculateButton)})
        if (button)
            button->setEnabled(on);
    // Only the display and the histogram change; neither image is modified, so Preview can be
    // switched back and forth without a new calculation.
    session->DisplayAndFeedHistogram(on ? mainWindow->GetOpenedStream()->currentImage : initialImage);
}

void userWidgets::Convolution_Ok()
{
    // The result already is the stream's current image, put there by Convolution_Calculate, so no
    // further calculation is needed here.
    session->Ok();
}
