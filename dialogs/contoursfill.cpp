/*
 * Fills or softens the area inside the user's contours, either with a colour at a chosen opacity
 * or with a blur and a gain. The control slots end in Calculate, which takes the untouched image
 * from the stream's secondImage, asks the main window for the contour mask and its rectangle, and
 * writes the blended result into currentImage. ShowResult then displays it and opens Ok and the
 * preview box. Paired sliders and spin boxes update each other with signals blocked, so one user
 * action gives one run. Opening, locking, Ok and Cancel go through the ImageDialogSession, and
 * closing clears the mask, secondImage and the main window's pointers.
 */
#include "dialogs/contoursfill.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QLocale>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Mask.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_contoursfill.h"
#include "view/Scene.h"
#include "view/Visu.h"

#include <opencv2/imgproc.hpp>

namespace {

// HSL lightness of a colour on the 0..255 scale.
int ContoursFillLightness(int red, int green, int blue)
{
    const int high = std::max({red, green, blue});
    const int low = std::min({red, green, blue});
    // The mean of the strongest and weakest channel, with halves rounded up: pure red (255, 0, 0)
    // gives 127.5 and so 128, and a grey (90, 90, 90) stays 90.
    return static_cast<int>(std::lround((high + low) / 2.0));
}

// The constructor hands these to the session once. Calculate, Preview and ColorSelect all read the
// initial image from secondImage, so they depend on initialIsSecondImage staying true.
ImageDialogSession::Settings ContoursFillSettings()
{
    ImageDialogSession::Settings settings;
    settings.contextActions = {ContextAction_CenterView, ContextAction_SaveCopy, ContextAction_Histogram,
                               ContextAction_StarFWHM};
    // The image keeps its depth; Cancel keeps the viewer's levels; a loaded
    // stream's player is left as it is.
    settings.work8BitsAs16 = false;
    settings.cancelResetsLevels = false;
    settings.locksPlayer = false;
    // ImageBis: where the contour editor finds the initial image.
    settings.initialIsSecondImage = true;
    return settings;
}

} // namespace

// Ranges and start values are set before the signals are connected, so building the dialog starts
// no calculation. The initial image is taken before the viewer is cleared and the main window
// locked.
contoursfill::contoursfill(MainWindow* parent) : QDialog(parent), ui(new Ui::contoursfill), mainWindow(parent)
{
    // Qt deletes the dialog once its close is accepted, so a pointer kept elsewhere must be
    // cleared in closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    ScreenPlacement_Move(this, QPoint(900, 300));
    setWindowTitle(QStringLiteral("Process"));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    session = new ImageDialogSession(this, mainWindow, ContoursFillSettings());

    SetStyleButton_Standard(ui->pushButton_LoadFile, 0, 0, 255);
    ui->groupBox_Blur->setEnabled(true);
    ui->groupBox_Fill->setEnabled(false);
    for (QSpinBox* box : {ui->spinBox_Red, ui->spinBox_Green, ui->spinBox_Blue}) {
        box->setRange(0, 255);
        box->setSingleStep(1);
        box->setValue(0);
        // With keyboard tracking on, each digit typed into a colour box emits valueChanged and
        // recalculates. The prefilter and gain boxes below have it off and wait for Enter, a step
        // or the loss of focus.
        box->setKeyboardTracking(true);
    }
    ui->spinBox_Opacity->setRange(2, 100);
    ui->spinBox_Opacity->setSingleStep(2);
    ui->spinBox_Opacity->setValue(100);
    ui->spinBox_Opacity->setKeyboardTracking(true);
    ui->spinBox_Prefilter->setRange(0, 40);
    ui->spinBox_Prefilter->setValue(0);
    ui->spinBox_Prefilter->setKeyboardTracking(false);
    ui->slider_Prefilter->setRange(0, 40);
    ui->slider_Prefilter->setSingleStep(1);
    ui->slider_Prefilter->setPageStep(5);
    ui->slider_Prefilter->setValue(0);
    // Without tracking a drag emits valueChanged only when the handle is released, so the image is
    // not recalculated for the positions in between.
    ui->slider_Prefilter->setTracking(false);
    ui->doubleSpinBox_gain->setDecimals(2);
    ui->doubleSpinBox_gain->setRange(0.10, 3.00);
    ui->doubleSpinBox_gain->setSingleStep(0.02);
    ui->doubleSpinBox_gain->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    ui->doubleSpinBox_gain->setValue(1.0);
    ui->doubleSpinBox_gain->setKeyboardTracking(false);
    // The slider counts hundredths of the gain: 10 to 300 stands for 0.10 to 3.00, and 100 is the
    // neutral gain 1.00. Both ranges must change together.
    ui->slider_gain->setRange(10, 300);
    ui->slider_gain->setSingleStep(2);
    ui->slider_gain->setValue(100);
    ui->slider_gain->setTracking(false);
    for (QSlider* slider : {static_cast<QSlider*>(ui->slider_Prefilter), static_cast<QSlider*>(ui->slider_gain)})
        SetStyleSlider(slider, 250, 250, 250);
    Label_SetTextForDisplayScale(ui->label_Prefilter, QStringLiteral("0     5   10  15   20   25  30  35  40"),
                                 QStringLiteral("0   5   10  15  20   25  30  35  40"));

    CheckQuietly(ui->checkBox_preview, true);
    // Preview and Ok stay disabled until ShowResult has a result to offer.
    ui->checkBox_preview->setEnabled(false);
    ui->pushButton_Ok->setEnabled(false);
    ui->pushButton_Reset->setEnabled(true);

    session->TakeInitialImage();

    session->ClearViewer();
    session->Lock();

    auto spinInt = qOverload<int>(&QSpinBox::valueChanged);
    connect(ui->pushButton_LoadFile, &QPushButton::clicked, this, &contoursfill::LoadFile);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &contoursfill::Ok);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &contoursfill::ResetAll);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &contoursfill::Cancel);
    connect(ui->checkBox_preview, &QCheckBox::clicked, this, &contoursfill::Preview);
    connect(ui->pushButton_SaveAs, &QPushButton::clicked, this, &contoursfill::SaveAs);
    connect(ui->radioButton_Fill, &QRadioButton::clicked, this, &contoursfill::ModeFill);
    connect(ui->radioButton_Blur, &QRadioButton::clicked, this, &contoursfill::ModeBlur);
    // On a click Qt switches the radio button first, then emits released and then clicked. The
    // released slot can therefore already read the new mode in Calculate; the clicked slot only
    // sets the two group boxes again.
    connect(ui->radioButton_Fill, &QRadioButton::released, this, &contoursfill::SetMode_Fill);
    connect(ui->radioButton_Blur, &QRadioButton::released, this, &contoursfill::SetMode_Blur);
    connect(ui->pushButton_Color, &QPushButton::clicked, this, &contoursfill::ColorSelect);
    connect(ui->spinBox_Red, spinInt, this, &contoursfill::RedChanged);
    connect(ui->spinBox_Green, spinInt, this, &contoursfill::GreenChanged);
    connect(ui->spinBox_Blue, spinInt, this, &contoursfill::BlueChanged);
    connect(ui->spinBox_Opacity, spinInt, this, &contoursfill::OpacityChanged);
    connect(ui->pushButton_Black, &QPushButton::clicked, this, &contoursfill::ColorBlack);
    connect(ui->pushButton_Grey, &QPushButton::clicked, this, &contoursfill::ColorGrey);
    connect(ui->pushButton_White, &QPushButton::clicked, this, &contoursfill::ColorWhite);
    connect(ui->pushButton_opacity100, &QPushButton::clicked, this, &contoursfill::Opacity100Changed);
    connect(ui->spinBox_Prefilter, spinInt, this, &contoursfill::SpinBoxPrefilterChanged);
    connect(ui->slider_Prefilter, &QSlider::valueChanged, this, &contoursfill::SliderPrefilterChanged);
    connect(ui->pushButton_ResetPrefilter, &QPushButton::clicked, this, &contoursfill::ResetPrefilter);
    connect(ui->doubleSpinBox_gain, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &contoursfill::DoubleSpinBoxGainChanged);
    connect(ui->slider_gain, &QSlider::valueChanged, this, &contoursfill::SliderGainChanged);
    connect(ui->pushButton_ResetBrightness, &QPushButton::clicked, this, &contoursfill::ResetGain);
    TextDisplayClear();
}

// Only the Ui object is deleted by hand; the widgets it points to are children of the dialog and
// go with it.
contoursfill::~contoursfill()
{
    delete ui;
}

void contoursfill::TextDisplay(QString text) { mainWindow->TextDisplay(text); }
void contoursfill::TextDisplayClear() { mainWindow->TextDisplayClear(); }

// Left empty on purpose of effect: QDialog's own handling, where Escape rejects the dialog and
// Enter presses the default button, does not run for keys that reach this dialog.
void contoursfill::keyPressEvent(QKeyEvent*) {}

// ---------------------------------------------------------------------------
// Calculation

void contoursfill::ShowResult()
{
    // Called by Calculate after currentImage has been written. It also ticks the preview box
    // again, so changing a control while the initial image is on view brings the processed image
    // back.
    OpenedStream* stream = mainWindow->GetOpenedStream();
    ui->pushButton_Ok->setEnabled(true);
    ui->pushButton_Reset->setEnabled(true);
    ui->checkBox_preview->setEnabled(true);
    CheckQuietly(ui->checkBox_preview, true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    mainWindow->GetScene()->RemoveOverlayItems();
}

// Each run starts from a fresh copy of secondImage, so effects do not pile up: moving the gain
// from 1.10 to 1.20 gives 1.20, not 1.32. The wait cursor is set after the check for an empty
// image, and each later way out restores it exactly once, because Qt keeps override cursors on a
// stack.
void contoursfill::Calculate()
{
    TextDisplayClear();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->secondImage.empty()) {
        TextDisplay(QStringLiteral("Open a file !"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        cv::Mat mask;
        cv::Rect rect;
        const cv::Mat& initial = stream->secondImage;
        if (!mainWindow->ContoursProcess_GetMaskAndRect(mask, rect)) {
            TextDisplay(QStringLiteral(
                "Warning :   no Contour found !   Or click ' Update PROCESS ' to validate Contours ? "));
            // Without a mask the current image goes back to a plain copy of the initial one, so no
            // earlier fill or blur remains in it.
            stream->currentImage = initial.clone();
            mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(initial, true, false);
            QApplication::restoreOverrideCursor();
            return;
        }
        // A deep copy is needed here: target below writes straight into currentImage's pixels, and
        // a shared buffer would change the initial image too.
        stream->currentImage = initial.clone();
        const cv::Mat source = initial(rect);
        // Source and target are views into the two images, not copies. Writing into target changes
        // currentImage inside rect only, as long as blended has the same size and type; with
        // another size or type copyTo would allocate a new buffer and leave currentImage as it
        // was.
        cv::Mat target = stream->currentImage(rect);
        cv::Mat blended;
        if (ui->radioButton_Fill->isChecked()) {
            int red = ui->spinBox_Red->value(), green = ui->spinBox_Green->value(), blue = ui->spinBox_Blue->value();
            // A one-channel image takes a single value, so the three boxes are reduced to their
            // lightness: (200, 100, 0) fills with 100.
            if (initial.channels() == 1)
                red = green = blue = ContoursFillLightness(red, green, blue);
            if (Calculate::ApplyProgressiveMaskWithColorAndOpacity(source, blended, mask, cv::Scalar(red, green, blue, 0),
                                                                   ui->spinBox_Opacity->value())) {
                blended.copyTo(target);
                ShowResult();
            } else {
                TextDisplay(QStringLiteral("ERROR :  ApplyProgressiveMaskWithColorAndOpacity ! "));
            }
        } else {
            const int prefilter = ui->spinBox_Prefilter->value();
            const double gain = ui->doubleSpinBox_gain->value();
            // Blur 0 with gain 1 changes nothing, so the run ends with currentImage equal to the
            // initial image and with Ok and preview disabled. The exact comparison works because
            // the slider's 100 / 100.0 and the box's 1.00 are both exactly 1.0.
            if (prefilter == 0 && gain == 1.0) {
                ui->pushButton_Ok->setEnabled(false);
                ui->pushButton_Reset->setEnabled(true);
                CheckQuietly(ui->checkBox_preview, true);
                ui->checkBox_preview->setEnabled(false);
                mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(initial, true, false);
                mainWindow->GetScene()->RemoveOverlayItems();
            } else if (Calculate::ApplyProgressiveMaskWithBlurAndGain(source, blended, mask, prefilter, gain)) {
                blended.copyTo(target);
                ShowResult();
            } else {
                TextDisplay(QStringLiteral("ERROR :  ApplyProgressiveMaskWithBlurAndGain ! "));
            }
        }
    } catch (const std::exception&) {
        // OpenCV's exceptions derive from std::exception and arrive here as well. The cursor is
        // restored before the message box, so the user does not answer it under a wait cursor.
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Calculate() "),
                                        QMessageBox::Critical, QPoint(500, 190));
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Applies the two blur-page values to a whole matrix, without mask or blending.
void contoursfill::CalculateBlurAndGain(cv::Mat input, cv::Mat& output)
{
    const int prefilter = ui->spinBox_Prefilter->value();
    const double gain = ui->doubleSpinBox_gain->value();
    if (prefilter == 0 && gain == 1.0) {
        // Assigning a cv::Mat shares its pixels, so with neutral settings output is the same
        // buffer as input and writing to one changes the other.
        output = input;
        return;
    }
    if (prefilter == 0) {
        // convertTo saturates at the limits of the type: an 8-bit 200 with gain 1.5 would be 300
        // and becomes 255.
        input.convertTo(output, input.type(), gain);
        return;
    }
    // The 0 to 40 scale is tenths of a sigma plus a base of 0.2: 1 gives 0.3, 10 gives 1.2 and 40
    // gives 4.2. The empty cv::Size lets OpenCV derive the kernel size from sigma.
    const double sigma = prefilter / 10.0 + 0.2;
    cv::Mat source = input;
    if (gain != 1.0)
        input.convertTo(source, input.type(), gain);
    cv::GaussianBlur(source, output, cv::Size(), sigma, sigma, cv::BORDER_REFLECT_101);
}

// ---------------------------------------------------------------------------
// Controls

void contoursfill::ModeFill()
{
    // Only switches which group can be edited; SetMode_Fill adds the calculation.
    ui->groupBox_Fill->setEnabled(true);
    ui->groupBox_Blur->setEnabled(false);
}

void contoursfill::ModeBlur()
{
    ui->groupBox_Blur->setEnabled(true);
    ui->groupBox_Fill->setEnabled(false);
}

void contoursfill::SetMode_Fill()
{
    // The groups are set first, so the page matches the mode even when Calculate stops early, for
    // example because no image is open.
    ModeFill();
    Calculate();
}

void contoursfill::SetMode_Blur()
{
    ModeBlur();
    Calculate();
}

// Sets the three boxes without their valueChanged slots, which would otherwise run Calculate up to
// three times with half-changed colours. The caller runs Calculate once afterwards.
void contoursfill::SetColourQuietly(int red, int green, int blue)
{
    SetQuietly(ui->spinBox_Red, red);
    SetQuietly(ui->spinBox_Green, green);
    SetQuietly(ui->spinBox_Blue, blue);
}

void contoursfill::RedChanged(int value)
{
    const cv::Mat& initial = mainWindow->GetOpenedStream()->secondImage;
    // On a monochrome image the red box leads and the other two follow it, so the boxes show the
    // grey that is filled. Green and blue do not copy their value; Calculate reduces the mix to
    // its lightness.
    if (!initial.empty() && initial.channels() == 1)
        SetColourQuietly(value, value, value);
    Calculate();
}

void contoursfill::GreenChanged()
{
    Calculate();
}

void contoursfill::BlueChanged()
{
    Calculate();
}

void contoursfill::OpacityChanged()
{
    Calculate();
}

void contoursfill::ColorBlack()
{
    SetColourQuietly(0, 0, 0);
    Calculate();
}

void contoursfill::ColorGrey()
{
    SetColourQuietly(128, 128, 128);
    Calculate();
}

void contoursfill::ColorWhite()
{
    SetColourQuietly(255, 255, 255);
    Calculate();
}

void contoursfill::Opacity100Changed()
{
    // At 100 already there is nothing to change, so the image is not calculated again.
    if (ui->spinBox_Opacity->value() == 100)
        return;
    SetQuietly(ui->spinBox_Opacity, 100);
    Calculate();
}

void contoursfill::SpinBoxPrefilterChanged(int value)
{
    // The slider is moved silently; otherwise its own slot would write back to this box and
    // calculate a second time.
    SetQuietly(ui->slider_Prefilter, value);
    Calculate();
}

void contoursfill::SliderPrefilterChanged(int value)
{
    SetQuietly(ui->spinBox_Prefilter, value);
    Calculate();
}

void contoursfill::ResetPrefilter()
{
    // Both halves of the pair need setting, since blocked signals keep either from updating the
    // other.
    SetQuietly(ui->slider_Prefilter, 0);
    SetQuietly(ui->spinBox_Prefilter, 0);
    Calculate();
}

void contoursfill::DoubleSpinBoxGainChanged(double value)
{
    // Truncated toward zero: 1.15 x 100 lies just below 115.
    SetQuietly(ui->slider_gain, static_cast<int>(value * 100.0));
    // Calculate reads the spin box, so the slider's truncation does not reach the image: at 1.15
    // the slider stands at 114 while the run still uses 1.15.
    Calculate();
}

void contoursfill::SliderGainChanged(int value)
{
    SetQuietly(ui->doubleSpinBox_gain, value / 100.0);
    Calculate();
}

void contoursfill::ResetGain()
{
    SetQuietly(ui->doubleSpinBox_gain, 1.0);
    SetQuietly(ui->slider_gain, 100);
    Calculate();
}

void contoursfill::ColorSelect()
{
    const QColor start(ui->spinBox_Red->value(), ui->spinBox_Green->value(), ui->spinBox_Blue->value());
    const QColor chosen =
        QColorDialog::getColor(start, this, QStringLiteral("Select a color : for monochrome use-up down slider !"));
    // Cancelling the colour dialog returns an invalid colour, which leaves the boxes and the image
    // as they are.
    if (!chosen.isValid())
        return;
    const cv::Mat& initial = mainWindow->GetOpenedStream()->secondImage;
    const int depth = initial.depth();
    // The boxes take the chosen colour only for 8-bit or 16-bit unsigned images with one or three
    // channels. In other cases they keep their values, and Calculate still runs with those.
    if (!initial.empty() && (depth == CV_8U || depth == CV_16U)) {
        if (initial.channels() == 3) {
            SetColourQuietly(chosen.red(), chosen.green(), chosen.blue());
        } else if (initial.channels() == 1) {
            // All three boxes get the lightness, and Calculate's own reduction leaves equal values
            // unchanged: orange (255, 128, 0) becomes 128 here and stays 128 there.
            const int l = ContoursFillLightness(chosen.red(), chosen.green(), chosen.blue());
            SetColourQuietly(l, l, l);
            TextDisplay(QStringLiteral("Image is monochrome : lightness applied !"));
        }
    }
    Calculate();
}

// Switches the view between the result and the initial image without recalculating; neither image
// is changed. While the initial image is shown, Ok and Reset are disabled.
void contoursfill::Preview()
{
    TextDisplayClear();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const bool checked = ui->checkBox_preview->isChecked();
    if (!checked) {
        TextDisplay(QStringLiteral("TIP :   click button  ' Show '  to visualize Contours."));
        ui->pushButton_Ok->setEnabled(false);
        ui->pushButton_Reset->setEnabled(false);
    }
    const cv::Mat shown = checked ? stream->currentImage : stream->secondImage;
    // Histogram updates are held back while the display changes, then sent once for the image now
    // on view. The block must be lifted before the emit.
    mainWindow->Block_SignalDataToHistogram(true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(shown, true, false);
    mainWindow->GetScene()->RemoveOverlayItems();
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(shown, false);
    if (checked) {
        ui->pushButton_Ok->setEnabled(true);
        ui->pushButton_Reset->setEnabled(true);
    }
}

void contoursfill::ResetAll()
{
    {
        // The blockers last until the inner brace closes, so the ten changes cause no run of their
        // own and the single Calculate after it sees the complete set of defaults.
        const QSignalBlocker b1(ui->radioButton_Fill), b2(ui->radioButton_Blur), b3(ui->spinBox_Red),
            b4(ui->spinBox_Green), b5(ui->spinBox_Blue), b6(ui->spinBox_Opacity), b7(ui->spinBox_Prefilter),
            b8(ui->slider_Prefilter), b9(ui->doubleSpinBox_gain), b10(ui->slider_gain);
        ui->radioButton_Blur->setChecked(true);
        ui->spinBox_Red->setValue(0);
        ui->spinBox_Green->setValue(0);
        ui->spinBox_Blue->setValue(0);
        ui->spinBox_Opacity->setValue(100);
        ui->spinBox_Prefilter->setValue(0);
        ui->slider_Prefilter->setValue(0);
        ui->doubleSpinBox_gain->setValue(1.0);
        ui->slider_gain->setValue(100);
        // Setting a radio button from code emits neither clicked nor released, so the group boxes
        // have to be switched explicitly.
        ModeBlur();
    }
    // With blur 0 and gain 1 this reaches the neutral branch when a contour mask exists, which
    // shows the initial image and disables Ok.
    Calculate();
}

// ---------------------------------------------------------------------------
// Leaving

void contoursfill::Ok()
{
    TextDisplay(QStringLiteral("---> OK :    Adjustments done !"));
    session->Ok();
}

void contoursfill::Cancel()
{
    // The second image goes with the close.
    session->Cancel();
}

void contoursfill::LoadFile()
{
    // Read before anything is unloaded (with the wait cursor and one pass of
    // pending events): a file that does not read leaves what was loaded.
    if (!session->ChooseAndOpenFile())
        return;
    // Preview goes back to ticked but disabled, because no result exists yet for the new file. The
    // blur, gain and colour settings are not reset here, so Calculate applies them to it at once.
    CheckQuietly(ui->checkBox_preview, true);
    ui->checkBox_preview->setEnabled(false);
    Calculate();
}

void contoursfill::SaveAs()
{
    // Saves currentImage, the outcome of the last run, even when the preview box is off and the
    // viewer shows the initial image.
    OpenedStream* stream = mainWindow->GetOpenedStream();
    QString chosen;
    if (mainWindow->SaveMatToFile_withDialog(this, stream->currentImage, stream->fileName, chosen))
        TextDisplay(QStringLiteral("File saved :  %1").arg(chosen));
    else
        TextDisplay(QStringLiteral("WARNING : file not saved"));
}

void contoursfill::closeEvent(QCloseEvent* event)
{
    // The session's close (a foreign close restores the initial image first;
    // the cursor, the resting drawing mode, the unlock) has run before this.
    event->accept();
    try {
        // The mask and the initial image serve only while the dialog is open. Clearing
        // LocalAdjustWindow matters because the dialog deletes itself after closing and the main
        // window would keep a dangling pointer.
        mainWindow->ContoursProcess_ClearMask();
        mainWindow->GetOpenedStream()->secondImage.release();
        mainWindow->LocalAdjustWindow() = nullptr;
        if (QWidget* tool = mainWindow->ContourTool()) {
            // The pointer is cleared before the tool is closed, so code that runs during its close
            // already finds no contour tool registered.
            mainWindow->ContourTool() = nullptr;
            tool->close();
        }
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        TextDisplay(QStringLiteral("Exception Error :  in  closeEvent\n"));
    }
}
