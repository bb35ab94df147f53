// The automatic white balance panel: per-channel levels from the 1 % and
// 99 % percentiles of the image's centre or of a drawn rectangle, blended
// with the unbalanced image by a strength, after a brightness scale.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Tone.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// The new box belongs to parent, so callers may ignore the returned pointer. The slider, scale and
// spin box go into one layout in that order.
QGroupBox* SliderBox(QWidget* parent, const QString& title, const QRect& geometry, QSlider* slider, QLabel* scale,
                     QSpinBox* value)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(geometry);
    box->setStyleSheet(QLatin1String(kGroupGrey));
    auto* layout = FilterPanel_ScaleLayout(box);
    layout->addWidget(slider);
    layout->addWidget(scale);
    layout->addWidget(value);
    layout->addStretch();
    return box;
}

}  // namespace

// Builds the controls, clears any old selection, connects the signals and then calculates once, so
// the panel opens with a balanced image at strength 90 and brightness 100.
void userWidgets::CreateGUI_AutoWhiteBalance()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(360, 300), QStringLiteral(" Auto White Balance "));

    wbStrengthSlider = FilterPanel_Slider(QSize(230, 22), 0, 100, 1, 90, 10);
    SetStyleSlider(wbStrengthSlider, 255, 240, 240);
    pairedSlider = wbStrengthSlider;
    // Range and start value must match the slider's, since each control is set from the other
    // without any conversion.
    wbStrengthValue = FilterPanel_SpinBox(QSize(60, 22), 0, 100, 1, 90);
    // With tracking on, a valid number is reported while it is being typed: entering 75 in an
    // empty field reports 7 and then 75.
    wbStrengthValue->setKeyboardTracking(true);
    wbStrengthValue->setSuffix(QStringLiteral("%"));
    auto* strengthScale = new QLabel;
    Label_SetTextForDisplayScale(strengthScale,
                                 QStringLiteral(" 0%        20          40          60          80        100%"),
                                 QStringLiteral(" 0%       20         40        60          80      100%"));
    SliderBox(this, QStringLiteral(" WB Strength % "), QRect(10, 10, 260, 100), wbStrengthSlider, strengthScale,
              wbStrengthValue);

    wbBrightnessSlider = FilterPanel_Slider(QSize(230, 22), 50, 200, 1, 100, 25);
    SetStyleSlider(wbBrightnessSlider, 240, 240, 255);
    wbBrightnessValue = FilterPanel_SpinBox(QSize(60, 22), 50, 200, 1, 100);
    wbBrightnessValue->setKeyboardTracking(true);
    wbBrightnessValue->setSuffix(QStringLiteral("%"));
    auto* brightnessScale = new QLabel;
    Label_SetTextForDisplayScale(brightnessScale,
                                 QStringLiteral(" 50%    75       100       125      150      175   200%"),
                                 QStringLiteral(" 50%   75      100      125     150     175   200%"));
    SliderBox(this, QStringLiteral(" Brigthness %  :  to avoid saturation "), QRect(10, 120, 260, 100),
              wbBrightnessSlider, brightnessScale, wbBrightnessValue);

    auto* roiBox = new QGroupBox(QStringLiteral(" Optional ROI selection : "), this);
    roiBox->setGeometry(10, 230, 260, 65);
    roiBox->setStyleSheet(QLatin1String(kGroupGrey));
    auto* hint = new QLabel(QStringLiteral("- Selecting a ROI may improve White Balance\n- Click 'Auto' to undo a ROI"));
    hint->setStyleSheet(QStringLiteral(" color: rgb(0, 0, 255);"));
    auto* roiLayout = new QVBoxLayout(roiBox);
    roiLayout->setContentsMargins(6, 4, 4, 4);
    roiLayout->addWidget(hint);

    auto* buttonBox = new QGroupBox(this);
    buttonBox->setGeometry(275, 10, 80, 285);
    buttonBox->setStyleSheet(QLatin1String(kGroupGrey));
    auto* buttons = FilterPanel_ButtonLayout(buttonBox);
    session->ok = FilterPanel_Button(QStringLiteral("Ok"));
    // Auto is the panel's Reset role: Preview turns it on and off with Ok.
    session->reset = FilterPanel_Button(QStringLiteral("Auto"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    buttons->addWidget(session->ok);
    buttons->addWidget(session->reset);
    buttons->addWidget(session->cancel);
    buttons->addSpacing(150);
    buttons->addWidget(session->preview);
    buttons->addStretch();

    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :   White Balance done");
    session->SetFamily(family);
    session->SetUpTail(true, &userWidgets::AutoWhiteBalance_Calculate);
    Scene* scene = mainWindow->GetScene();
    // A rectangle left from earlier work would otherwise steer the first calculation below.
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    foreignClose = [this] { AutoWhiteBalance_Cancel(); };

    // Finishing a rectangle or double-clicking in the scene calculates directly, while slider
    // moves go through the session's request. Such a request can be dropped by Auto or flushed by
    // Ok.
    connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, &userWidgets::AutoWhiteBalance_Calculate);
    connect(scene, &Scene::signal_DoubleClicked, this, &userWidgets::AutoWhiteBalance_Calculate);
    // Connected after the start values are set, so building the panel requests nothing by itself.
    connect(wbStrengthSlider, &QSlider::valueChanged, this, [this] { session->RequestCalculate(); });
    connect(wbBrightnessSlider, &QSlider::valueChanged, this, [this] { session->RequestCalculate(); });
    connect(wbStrengthValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::AutoWhiteBalance_SpinBox);
    connect(wbBrightnessValue, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::AutoWhiteBalance_SpinBoxGain);
    session->ConnectButtons(&userWidgets::AutoWhiteBalance_Ok, &userWidgets::AutoWhiteBalance_Auto, nullptr,
                            &userWidgets::AutoWhiteBalance_Cancel, &userWidgets::AutoWhiteBalance_Preview);

    AutoWhiteBalance_Calculate();
}

// Every calculation ends up here. The sliders hold the settings, the spin boxes are made to follow
// them, and the result is worked out from initialImage.
void userWidgets::AutoWhiteBalance_Calculate()
{
    // The scene's signals do not depend on a session, so a call without one has nothing to work
    // on.
    if (!session)
        return;
    const int strength = wbStrengthSlider->value();
    const int brightness = wbBrightnessSlider->value();
    {
        // Without the blockers, copying the slider values would run the spin box slots, which
        // write to the sliders again in the middle of this calculation.
        const QSignalBlocker b1(wbStrengthValue), b2(wbBrightnessValue);
        wbStrengthValue->setValue(strength);
        wbBrightnessValue->setValue(brightness);
    }
    mainWindow->TextDisplayClear();
    cv::Rect roi;
    if (mainWindow->GetScene()->GetROI(roi)) {
        mainWindow->TextDisplay(
            QStringLiteral("--->  OK :   White-Balance   ( on ROI )     ( adjust Strength and Brightness ? )"));
    } else {
        // An empty rectangle stands for no selection. It is set here whatever GetROI may have left
        // in roi.
        roi = cv::Rect(0, 0, 0, 0);
        mainWindow->TextDisplay(QStringLiteral(
            "--->  OK :   White-Balance Auto   ( whole image )    ( Adjust Strength and Brightness  ? ) "));
    }
    try {
        cv::Mat result;
        {
            // The inner block limits the wait cursor to the calculation; it is gone before a
            // message or the result is shown.
            PanelWaitCursor cursor;
            // Starting from initialImage keeps settings from piling up: going from strength 90 to
            // 50 gives 50 % on the original, not on the earlier result. Releasing the matrix on
            // failure lets one empty() test cover both cases.
            if (!Calculate::WhiteBalance_Blend(initialImage, result, roi, strength, brightness))
                result.release();
        }
        if (result.empty()) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in SetAutoWhiteBalance !"));
            return;
        }
        session->ShowWholeResult(result);
    } catch (const std::exception&) {
        // OpenCV's exceptions derive from std::exception, so they end here too. None of these may
        // leave a slot, as Qt does not support exceptions passing through signal delivery.
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral("ERROR "),
                                        QStringLiteral(" in AutoWhiteBalance_Calculate() "), QMessageBox::Critical,
                                        QPoint(500, 190));
    }
}

void userWidgets::AutoWhiteBalance_SpinBox(int value)
{
    // The strength box uses the slot shared with another panel; the brightness box needs its own
    // below because its slider is a second one.
    MedianFilter_SpinBox(value);
}

void userWidgets::AutoWhiteBalance_SpinBoxGain(int value)
{
    // Moving the slider requests the calculation. Entering 120 sets the slider to 120, which
    // requests one run, and that run writes 120 back with signals blocked. An unchanged value
    // emits nothing, so the loop ends.
    wbBrightnessSlider->setValue(value);
}

void userWidgets::AutoWhiteBalance_Auto()
{
    // A request still waiting would otherwise run after the reset and calculate once more for
    // nothing.
    session->Recompute()->Drop();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    {
        // Blocked because each setValue would request a calculation of its own; the direct call
        // below does the work once for both.
        const QSignalBlocker b1(wbStrengthSlider), b2(wbBrightnessSlider);
        // These repeat the start values given in CreateGUI_AutoWhiteBalance and must change with
        // them. The spin boxes catch up in the calculation.
        wbStrengthSlider->setValue(90);
        wbBrightnessSlider->setValue(100);
    }
    AutoWhiteBalance_Calculate();
}

void userWidgets::AutoWhiteBalance_Preview()
{
    PanelWaitCursor cursor;
    session->Preview();
}

void userWidgets::AutoWhiteBalance_Ok()
{
    // Carries out a waiting request first, so that the accepted image matches the sliders. The
    // text is cleared afterwards because that calculation writes its own line.
    session->FlushCalculate();
    mainWindow->TextDisplayClear();
    session->Ok();
}

void userWidgets::AutoWhiteBalance_Cancel()
{
    // Cancel and foreignClose both come through here and share the cancel route of another panel.
    AlgebraicOps_Cancel();
}
