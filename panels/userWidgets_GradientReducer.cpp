// The gradient reduction panel: a smooth background modelled on a copy whose
// longer side is 700 pixels, previewed there, and removed from the full
// image at Ok with the models grown to its size.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Gradient.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Works in two stages joined by the background models. GradientReducer_Calculate runs on
// gradientWorking, the reduced copy, and leaves gradientModels and gradientOffsets behind;
// GradientReducer_Ok applies them to initialImage, the full-size clone. While the panel is open
// the stream's current image is the reduced preview, so both ways out must put a full-size image
// back: Ok its result, Cancel the clone. A pending computation is flushed before Ok and Preview,
// which need its result, and dropped before Reset and Cancel, which do not.
const char* const kGroup = "background-color: rgb(210, 210, 210);";
// Runs parallel to kSmoothingCaptions, so both tables must keep the same order: the button "75" is
// index 1 and selects 87. Index 1 is also the choice at opening and after Reset.
const int kBlurSizes[7] = {137, 87, 61, 49, 37, 27, 13};
const char* const kSmoothingCaptions[7] = {"90", "75", "60", "50", "40", "30", "15"};

// The boxes are placed by hand in a window of 370 x 350. Making one taller means moving those
// below it: the smoothing box ends at 50 + 60 = 110 and the next starts at 115.
QGroupBox* PlacedGroup(QWidget* parent, const QString& title, const QRect& geometry, const char* style = kGroup)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(geometry);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

}  // namespace

void userWidgets::CreateGUI_GradientReducer()
{
    // Its Ok rests the scene before the done line.
    session = PanelSession::LeavingScene(this, mainWindow, QStringLiteral("--->  OK :   Gradient Removal done !"));
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const bool eight = stream->currentImage.depth() == CV_8U;
    // Kept for GradientReducer_Reset, which picks the starting threshold by it. Any depth other
    // than 8 bits takes the 16-bit settings.
    depthRange = eight ? 256 : 65536;
    session->SetUpWindow(QSize(370, 350), eight
                                              ? QStringLiteral(" Gradient Removal : 8 bits image : for large-easy gradients")
                                              : QStringLiteral(" Gradient Removal : 16 bits image : for large-easy gradients"));
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("Gradient Removal for large and easy gradients."));
    mainWindow->TextDisplay(QStringLiteral("- Tip : for some images it can be applied twice."));

    QGroupBox* notice = PlacedGroup(this, QString(), QRect(10, 10, 270, 36));
    auto* noticeLabel = new QLabel(QStringLiteral("  <<   Visualization Size is modified   >>"));
    noticeLabel->setAlignment(Qt::AlignCenter);
    noticeLabel->setStyleSheet(QStringLiteral(" background-color: rgb(220, 220, 220); color: rgb(0, 0, 255);"));
    auto* noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(4, 4, 4, 4);
    noticeLayout->addWidget(noticeLabel);

    QGroupBox* smoothingBox = PlacedGroup(this, QStringLiteral(" Smoothing  :  Large to Fine"), QRect(10, 50, 270, 60));
    // Seven choices in 270 pixels: no spacing but the gap after "60".
    auto* smoothingRow = FilterPanel_RowLayout(smoothingBox);
    smoothingRow->setContentsMargins(4, 2, 2, 2);
    smoothingRow->setSpacing(0);
    for (int i = 0; i < 7; ++i) {
        gradientSmoothing[i] = new ClassQRadioButton(tr(kSmoothingCaptions[i]));
        if (i == 3)
            smoothingRow->addSpacing(10);
        smoothingRow->addWidget(gradientSmoothing[i]);
    }
    gradientSmoothing[1]->setChecked(true);

    QGroupBox* thresholdBox =
        PlacedGroup(this, QStringLiteral(" Adjust Gradient threshold  (ADU) "), QRect(10, 115, 270, 105));
    // The limits, step and start for 16 bits are those for 8 bits times 250: -60 becomes -15000
    // and 120 becomes 30000. The start values are repeated in GradientReducer_Reset and must
    // change together with it.
    const int low = eight ? -60 : -15000;
    const int high = eight ? 120 : 30000;
    const int step = eight ? 1 : 250;
    const int start = eight ? 60 : 15000;
    gradientSlider = FilterPanel_Slider(QSize(250, 20), low, high, step, start, eight ? 15 : 5000);
    SetStyleSlider(gradientSlider, 255, 245, 245);
    auto* scale = new QLabel;
    scale->setFixedWidth(260);
    if (eight)
        Label_SetTextForDisplayScale(scale, QStringLiteral("-60       -30          0          30         60         90       120"),
                                     QStringLiteral("-60      -30         0         30        60        90      120"));
    else
        Label_SetTextForDisplayScale(scale, QStringLiteral("-15K         -5K      0      5K     10K           20K         30K"),
                                     QStringLiteral("-15K        -5K     0     5K    10K          20K        30K"));
    gradientValue = FilterPanel_SpinBox(QSize(65, 22), low, high, step, start,
                                        QStringLiteral("background-color: rgb(255, 245, 245);"));
    auto* thresholdLayout = FilterPanel_ScaleLayout(thresholdBox);
    thresholdLayout->addWidget(gradientSlider);
    thresholdLayout->addWidget(scale);
    thresholdLayout->addWidget(gradientValue);

    QGroupBox* gainBox = PlacedGroup(this, QStringLiteral(" Output Gain :   0.25  --> 4.0 "), QRect(10, 225, 270, 60));
    gradientGain = FilterPanel_DoubleSpinBox(QSize(65, 22), 0.25, 4.0, 0.02, 1.0, 2);
    auto* gainLayout = new QVBoxLayout(gainBox);
    gainLayout->addWidget(gradientGain);

    QGroupBox* backgroundBox = PlacedGroup(this, QStringLiteral(" Adjust background "), QRect(10, 290, 270, 50),
                                           "background-color: rgb(210, 235, 210);");
    gradientBalance = new ClassQCheckBox(QStringLiteral(" Balance Color"));
    gradientBalance->setChecked(true);
    // On a mono image the box is disabled but stays checked, which is why
    // GradientReducer_Calculate and GradientReducer_Ok also test for three channels.
    gradientBalance->setEnabled(stream->currentImage.channels() != 1);
    auto* backgroundLayout = new QVBoxLayout(backgroundBox);
    backgroundLayout->setContentsMargins(6, 2, 6, 2);
    backgroundLayout->addWidget(gradientBalance);

    QGroupBox* buttonBox = PlacedGroup(this, QString(), QRect(285, 10, 80, 330));
    auto* buttons = FilterPanel_ButtonLayout(buttonBox);
    session->ok = FilterPanel_Button(tr("Ok"));
    session->reset = FilterPanel_Button(tr("Reset"));
    session->cancel = FilterPanel_Button(tr("Cancel"));
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    buttons->addWidget(session->ok);
    buttons->addWidget(session->reset);
    buttons->addWidget(session->cancel);
    buttons->addStretch();
    buttons->addWidget(session->preview);
    buttons->addSpacing(5);
    session->SetCalculateSlot(&userWidgets::GradientReducer_Calculate);
    foreignClose = [this] { GradientReducer_Cancel(); };

    // The current image stays empty until the first computation fills it.
    initialImage = stream->currentImage.clone();
    // Must follow the clone: initialImage owns its own pixels by now, so letting go of the
    // stream's image loses nothing.
    stream->currentImage.release();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);
    scene->SetDrawingMode(0, 0, 99999);
    // Only four of the contextual actions stay available while the preview stands in for the
    // image. GradientReducer_Cancel enables them all again.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {12, 10, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    // Made from initialImage because the stream's image has just been released. It is the fixed
    // input of every computation, so successive settings do not build on each other.
    cv::resize(initialImage, gradientWorking, Calculate::GradientReducer_WorkingSize(initialImage.size(), 700), 0, 0,
               cv::INTER_LINEAR);

    session->preview->setChecked(true);
    // Called directly and before the signals are connected, so the stream has an image again
    // before the zoom below and before any control can act on it.
    GradientReducer_Calculate();
    mainWindow->on_pushButton_Zoom1X_clicked();

    connect(session->ok, &QPushButton::clicked, this, &userWidgets::GradientReducer_Ok);
    connect(session->reset, &QPushButton::clicked, this, &userWidgets::GradientReducer_Reset);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::GradientReducer_Cancel);
    connect(session->preview, &QCheckBox::released, this, &userWidgets::GradientReducer_Preview);
    connect(gradientSlider, &QSlider::valueChanged, this, &userWidgets::GradientReducer_Slider1);
    connect(gradientValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::GradientReducer_Spin1);
    connect(gradientGain, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::GradientReducer_GainAdjust);
    // Qt emits clicked for the user's action and not for setChecked, so changing the buttons from
    // code, as Reset does, starts no computation here.
    for (QRadioButton* button : gradientSmoothing)
        connect(button, &QRadioButton::clicked, this, [this] { session->RequestCalculate(); });
    if (initialImage.channels() == 3)
        connect(gradientBalance, &QCheckBox::released, this, [this] { session->RequestCalculate(); });
}

// One preview pass: reads the controls, models the background, balances the colours, then
// publishes and displays the result. When no model can be made it returns early, and the image,
// the models and the buttons stay as the last good pass left them. Exceptions derived from
// std::exception, OpenCV's included, end in a message box.
void userWidgets::GradientReducer_Calculate()
{
    if (!session)
        return;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    try {
        PanelWaitCursor cursor;
        // Starts from the default size, 87, which stands if no button is checked.
        int blurSize = kBlurSizes[1];
        for (int i = 0; i < 7; ++i)
            if (gradientSmoothing[i]->isChecked())
                blurSize = kBlurSizes[i];
        const int threshold = gradientValue->value();
        const double gain = gradientGain->value();

        cv::Mat result;
        cv::Mat models[3];
        // A clone goes in, so gradientWorking cannot be altered by the computation. The next pass
        // starts from it, and the comparison further down needs it unchanged.
        if (!Calculate::GradientReducer(gradientWorking.clone(), result, models, blurSize, threshold, gain)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR 1 : in Calculate::GradientReducer"));
            return;
        }
        // The members are replaced only after a success, so GradientReducer_Ok finds the last good
        // set even when a later pass fails.
        for (int i = 0; i < 3; ++i)
            gradientModels[i] = models[i];
        // The tests run in order: the offsets are measured only when balancing is asked for and
        // there are three channels. They go into a member because GradientReducer_Ok applies the
        // same offsets to the full image. If they cannot be measured, the result stays unbalanced.
        if (gradientBalance->isChecked() && result.channels() == 3 &&
            Calculate::Background_BalanceOffsets(result, gradientOffsets)) {
            std::vector<cv::Mat> planes;
            cv::split(result, planes);
            if (Calculate::Background_ApplyBalance(planes, gradientOffsets))
                cv::merge(planes, result);
        }
        stream->currentImage = result;
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        // Equality means these settings took nothing away, so there is nothing to accept and Ok is
        // disabled. Only the display is dimmed, a level of 240 showing as 80; the current image
        // keeps its values. Reset stays enabled as a way back to the starting values.
        if (Calculate::Mat_IsEqual(gradientWorking, stream->currentImage)) {
            // Nothing was removed: a dimmed picture says so.
            cv::Mat dimmed;
            gradientWorking.convertTo(dimmed, -1, 1.0 / 3.0);
            mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(dimmed, true, true);
            session->ok->setEnabled(false);
            session->preview->setEnabled(false);
            session->reset->setEnabled(true);
        } else {
            session->ok->setEnabled(true);
            session->reset->setEnabled(true);
            session->preview->setEnabled(true);
        }
        // The pass has just put its result on screen, so the box must read checked even if the
        // preview was off before.
        const QSignalBlocker blocker(session->preview);
        session->preview->setChecked(true);
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "),
                                        QStringLiteral(" in GradientReducer_Calculate "), QMessageBox::Critical,
                                        QPoint(500, 190));
    }
}

// Flushes a pending computation so that the models match the controls, then applies them to the
// full-size image. The result is built in a local, and the stream keeps the preview until the work
// has succeeded.
void userWidgets::GradientReducer_Ok()
{
    session->FlushCalculate();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    cv::Mat result;
    try {
        PanelWaitCursor cursor;
        // Without balancing, a null pointer is passed in place of the offsets, so old values left
        // in gradientOffsets are not used.
        const bool balance = gradientBalance->isChecked() && initialImage.channels() == 3;
        // A false return is thrown so that it takes the same path as running out of memory: one
        // message, and the panel stays open.
        if (!Calculate::GradientReducer_ApplyModels(initialImage, gradientModels, gradientGain->value(),
                                                    balance ? gradientOffsets : nullptr, result))
            throw std::runtime_error("no background models");
    } catch (const std::exception&) {
        // Nothing committed: the panel stays open on its preview, and any
        // close other than Ok runs Cancel.
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in GradientReducer_Ok "),
                                        QMessageBox::Critical, QPoint(500, 190));
        return;
    }
    stream->currentImage = result;
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
    // Scene and zoom were last fitted to the reduced preview, so both have to be fitted again to
    // the full-size image before it is displayed.
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->ZoomFullScreenAdjust(stream->currentImage, true);
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    Scene* scene = mainWindow->GetScene();
    scene->SetDrawingMode(0, 0, 99999);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    session->Ok();
}

void userWidgets::GradientReducer_Reset()
{
    // The pending request is for the old settings, and a computation runs directly at the end, so
    // keeping it would only repeat work.
    session->Recompute()->Drop();
    {
        // With the signals blocked, all the changes below lead to the single computation after the
        // block instead of one for each control.
        const QSignalBlocker b1(gradientValue), b2(gradientSlider), b3(gradientGain), b4(gradientBalance);
        gradientGain->setValue(1.0);
        for (QRadioButton* button : gradientSmoothing) {
            const QSignalBlocker blocker(button);
            // Qt ignores setChecked(false) on the checked button of an exclusive group. The old
            // choice is released when index 1 is checked, so the loop works whichever button was
            // on.
            button->setChecked(button == gradientSmoothing[1]);
        }
        gradientBalance->setChecked(true);
        // The same starting values as in CreateGUI_GradientReducer, for 8 and 16 bits.
        const int start = depthRange == 256 ? 60 : 15000;
        gradientValue->setValue(start);
        gradientSlider->setValue(start);
    }
    GradientReducer_Calculate();
}

void userWidgets::GradientReducer_Spin1(int value)
{
    {
        const QSignalBlocker blocker(gradientSlider);
        // setValue clamps to the range but does not snap to the step, so a typed 15100 reaches the
        // slider as 15100.
        gradientSlider->setValue(value);
    }
    session->RequestCalculate();
}

void userWidgets::GradientReducer_Slider1(int value)
{
    {
        // Unblocked, the spin box would call GradientReducer_Spin1, which would set the slider
        // again and make a second request.
        const QSignalBlocker blocker(gradientValue);
        gradientValue->setValue(value);
    }
    session->RequestCalculate();
}

void userWidgets::GradientReducer_GainAdjust()
{
    // The gain has no slider to keep in step. The computation reads it from the spin box when it
    // runs.
    session->RequestCalculate();
}

void userWidgets::GradientReducer_Preview()
{
    // A waiting computation is finished first, so the current image compared with the original
    // belongs to the settings on screen.
    session->FlushCalculate();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (session->preview->isChecked()) {
        session->DisplayAndFeedHistogram(stream->currentImage, true);
        session->ok->setEnabled(true);
        session->reset->setEnabled(true);
    } else {
        // With the preview off the picture shown is not the result, so it can be neither accepted
        // nor reset until the box is checked again.
        session->ok->setEnabled(false);
        session->reset->setEnabled(false);
        // The display call must not feed the histogram with the reduced copy. The signal is
        // blocked around it, and the histogram then gets the full-size initial image.
        mainWindow->Block_SignalDataToHistogram(true);
        // The reduced copy stands for the original here, because it has the size of the preview
        // and the scene needs no new fit.
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(gradientWorking, true, true);
        mainWindow->Block_SignalDataToHistogram(false);
        mainWindow->Emit_SignalDataToHistogram(initialImage, false);
    }
}

void userWidgets::GradientReducer_Cancel()
{
    // Comes first, so that no late computation can write a preview over the image restored below.
    session->Recompute()->Drop();
    // Cleared before close(), since the stored function calls this method and closing must not run
    // it a second time.
    foreignClose = nullptr;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    mainWindow->MenuBar_EnableContextualActionAll(true);
    // The preview is let go, then initialImage is handed over as the stream's image, which the
    // lines below read. Only after that is the panel's own hold on it released.
    stream->currentImage.release();
    mainWindow->Set_CurrentImageAndInfos(initialImage, true, true);
    initialImage.release();
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->ZoomFullScreenAdjust(stream->currentImage, true);
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    close();
}
