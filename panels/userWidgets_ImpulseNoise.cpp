// The impulse-noise panel ("One pixel noise"): hot and cold pixels replaced
// by the median or mean of their 3 x 3 or 5 x 5 neighbourhood, on the whole
// image or a drawn region, on one plane or chosen colour planes.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Noise.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

const char* const kImpulseGroup = "background-color: rgb(220, 220, 220);";

// 100 (the slider's left end) leaves the image as it is.
constexpr int kImpulseNeutral = 100;

}  // namespace

// The controls are built first, then the family callbacks that read them, then the session is set
// up, and the signals are connected last. Slider and method changes go straight to a calculation
// request, while the R, G and B buttons pass through ImpulseNoise_ChannelModified so that the
// selection cannot stay empty.
void userWidgets::CreateGUI_ImpulseNoise(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(320, 255), whole ? QStringLiteral("One pixel noise")
                                                : QStringLiteral("One pixel noise (use ROI)"));
    setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240);"));
    processAllImage = whole;
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("---> OK  :    Adjust Strength.."));

    QGroupBox* methodBox = FilterPanel_Group(QStringLiteral(" Method "), QSize(210, 50), kImpulseGroup);
    impulseMedian = new ClassQRadioButton(QStringLiteral("Median : best "));
    impulseMedian->setFixedWidth(100);
    impulseMedian->setChecked(true);
    impulseMean = new ClassQRadioButton(QStringLiteral("Mean"));
    auto* methodLayout = FilterPanel_RowLayout(methodBox);
    methodLayout->addWidget(impulseMedian);
    methodLayout->addSpacing(12);
    methodLayout->addWidget(impulseMean);

    QGroupBox* channelBox = FilterPanel_Group(QStringLiteral(" Channel(s) "), QSize(210, 50), kImpulseGroup);
    impulseMono = new ClassQRadioButton(QStringLiteral("Mono"));
    impulseRed = new ClassQRadioButton(QStringLiteral("R"));
    impulseGreen = new ClassQRadioButton(QStringLiteral("G"));
    impulseBlue = new ClassQRadioButton(QStringLiteral("B"));
    auto* channelLayout = FilterPanel_RowLayout(channelBox);
    for (QRadioButton* button : {impulseMono, impulseRed, impulseGreen, impulseBlue})
        channelLayout->addWidget(button);
    // R, G and B are independent toggles; Mono only shows a one-channel image.
    for (QRadioButton* button : {impulseRed, impulseGreen, impulseBlue})
        button->setAutoExclusive(false);
    // Mono cannot be clicked. Its mark is set by code alone, here and in resetControls.
    impulseMono->setEnabled(false);
    const bool colour = mainWindow->GetOpenedStream()->currentImage.channels() > 1;
    impulseMono->setChecked(!colour);
    // This relies on auto-exclusion being off: otherwise checking the three siblings in turn would
    // leave only the last one, B, checked. On a one-channel image they are unchecked and disabled.
    for (QRadioButton* button : {impulseRed, impulseGreen, impulseBlue}) {
        button->setChecked(colour);
        button->setEnabled(colour);
    }

    QGroupBox* strengthBox = FilterPanel_Group(QStringLiteral(" Strength "), QSize(210, 50), kImpulseGroup);
    impulseLow = new ClassQRadioButton(QStringLiteral("Low"));
    impulseHigh = new ClassQRadioButton(QStringLiteral("High"));
    impulseHigh->setChecked(true);
    auto* strengthLayout = FilterPanel_RowLayout(strengthBox);
    strengthLayout->addWidget(impulseLow);
    strengthLayout->addSpacing(7);
    strengthLayout->addWidget(impulseHigh);
    strengthLayout->addSpacerItem(new QSpacerItem(150, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));

    impulseSlider = FilterPanel_Slider(QSize(190, 18), 0, 100, 2, 20, 10);
    // The minimum is drawn at the right, so the printed scale runs against the value: a slider
    // value of 80 stands near the 20 mark, and value 0 stands at the 100 end.
    impulseSlider->setInvertedAppearance(true);
    SetStyleSlider(impulseSlider, 255, 255, 220);
    auto* scale = new QLabel;
    Label_SetTextForDisplayScale(scale, QStringLiteral(" 0         20       40        60        80      100"),
                                 QStringLiteral(" 0        20      40       60       80     100"));
    QGroupBox* thresholdBox =
        FilterPanel_Group(QStringLiteral(" Adjust Strength % "), QSize(210, 70), kImpulseGroup);
    auto* thresholdLayout = FilterPanel_ScaleLayout(thresholdBox);
    thresholdLayout->addWidget(impulseSlider);
    thresholdLayout->addWidget(scale);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 237), kImpulseGroup);
    FilterPanel_ButtonColumn(
        session, buttons,
        {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("Do All"), QStringLiteral("Cancel")}, 100, 15);

    auto* grid = new QGridLayout(this);
    grid->addWidget(methodBox, 0, 0);
    grid->addWidget(buttons, 0, 1, 4, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(channelBox, 1, 0);
    grid->addWidget(strengthBox, 2, 0, Qt::AlignLeft);
    grid->addWidget(thresholdBox, 3, 0);

    PanelSession::Family family;
    // Neutral is 100 here, not 0, because a higher slider value means a higher threshold and a
    // weaker effect.
    family.isNeutral = [this] { return impulseSlider->value() == kImpulseNeutral; };
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        const int v = impulseSlider->value();
        // The percentage becomes a threshold in pixel units. For 8-bit images 20 gives 20 * 255 /
        // 100 = 51 and 50 gives 127, as the integer division drops the half; multiplying first
        // matters, since v / 100 would be 0 below 100. Any other depth uses v * 655, so 20 gives
        // 13100 and 100 gives 65500, just inside the 16-bit range. The depth comes from
        // initialImage, so source has to have the same one.
        const int threshold = initialImage.depth() == CV_8U ? v * 255 / 100 : v * 655;
        const int size = impulseLow->isChecked() ? 3 : 5;
        const bool median = impulseMedian->isChecked();
        // The colour buttons matter only in this branch. One-channel data goes on to the
        // monochrome functions, which take no plane flags.
        if (source.channels() > 1) {
            if (Calculate::CleanBadPixelsRGB(source, result, threshold, size, impulseRed->isChecked(),
                                             impulseGreen->isChecked(), impulseBlue->isChecked(), median ? 1 : 0))
                return true;
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in CleanBadPixelsRGB "));
            return false;
        }
        // A region is small: one pass; the whole image goes over the pool.
        const bool done = wholeImage ? Calculate::CleanBadPixelsMonochrome_Parallel(source, result, threshold, size,
                                                                                    median ? 1 : 0)
                                     : Calculate::CleanBadPixelsMonochrome(source, result, threshold, size, median);
        // Both monochrome variants report through the same flag, so a failure of either gives one
        // message and a false result.
        if (!done)
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in CleanBadPixelsMonochrome "));
        return done;
    };
    family.resetControls = [this] {
        impulseSlider->setValue(kImpulseNeutral);
        session->preview->setChecked(true);
        // The channel count is read again at each reset, not captured when the panel was built, so
        // the buttons follow the image that is current then.
        const bool colour = mainWindow->GetOpenedStream()->currentImage.channels() > 1;
        if (colour) {
            impulseMono->setChecked(false);
            for (QRadioButton* button : {impulseRed, impulseGreen, impulseBlue})
                button->setChecked(true);
        } else {
            impulseMono->setChecked(true);
        }
        // Checking High also clears Low, and checking Median clears Mean, through the exclusivity
        // of radio buttons in one box.
        impulseHigh->setChecked(true);
        impulseMedian->setChecked(true);
    };
    family.exceptionLine = QStringLiteral("MEMORY ERROR :  in ImpulseNoise_Calculate \nPlease close dialog !");
    family.doneLine = QStringLiteral("---> OK :   Impulse Noise done !");
    family.neutralClearsOk = true;
    session->SetFamily(family);

    // The viewer's context menu stays as it was.
    std::vector<int> contextEnabled;
    // The enabled actions are noted before SetUpTail and the call that switches the menu off,
    // since afterwards the earlier state could no longer be read. If 0 and 8 were enabled, exactly
    // those two are switched on again below. Only even numbers from 0 to 12 are looked at.
    for (int action = 0; action <= 12; action += 2)
        if (mainWindow->MenuBar_ContextualActionTestIfEnabled(action))
            contextEnabled.push_back(action);
    session->SetUpTail(whole, &userWidgets::ImpulseNoise_Calculate);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : contextEnabled)
        mainWindow->MenuBar_EnableContextualAction(action, true);
    // Preview stays usable before any computation.
    session->preview->setEnabled(true);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    foreignClose = [this] { ImpulseNoiser_Cancel(); };

    // The lambda takes no argument, so the same one fits valueChanged(int) and released(); Qt
    // drops the unused value. Passing this as the context ends the connections when the panel is
    // destroyed.
    auto request = [this] { session->RequestCalculate(); };
    connect(impulseSlider, &QSlider::valueChanged, this, request);
    // released follows a user's click but not setChecked, so the changes made in resetControls
    // request nothing. toggled would also fire twice for one click, once for the button going off
    // and once for the one coming on.
    for (QRadioButton* button : {impulseLow, impulseHigh, impulseMean, impulseMedian})
        connect(button, &QRadioButton::released, this, request);
    for (QRadioButton* button : {impulseRed, impulseGreen, impulseBlue})
        connect(button, &QRadioButton::released, this, &userWidgets::ImpulseNoise_ChannelModified);
    session->ConnectButtons(&userWidgets::ImpulseNoise_Ok, &userWidgets::ImpulseNoise_Reset,
                            &userWidgets::ImpulseNoise_DoAll, &userWidgets::ImpulseNoiser_Cancel,
                            &userWidgets::ImpulseNoise_Preview);
}

void userWidgets::ImpulseNoise_Calculate()
{
    // The log shows only the last value and its outcome.
    mainWindow->TextDisplayClear();
    // The value is written after the log is cleared and before the calculation, so any message
    // from compute appears below it.
    const int v = impulseSlider->value();
    mainWindow->TextDisplay(QStringLiteral(" VAL = %1").arg(v));
    const bool neutral = v == kImpulseNeutral;
    // At the neutral value the preview box gets back the enabled state it had before
    // session->Calculate, whatever that call does to it. For other values the session's choice
    // stands.
    const bool previewEnabled = session->preview->isEnabled();
    if (neutral) {
        SetStyleSlider(impulseSlider, 245, 245, 245);
    } else {
        impulseSlider->setEnabled(true);
        SetStyleSlider(impulseSlider, 255, 255, 220);
    }
    session->Calculate();
    if (neutral)
        session->preview->setEnabled(previewEnabled);
}

void userWidgets::ImpulseNoise_ChannelModified()
{
    {
        // At least one plane stays selected. If only G is on and the user clicks it off, all three
        // come on again. The inner braces end the signal blocking before the calculation is
        // requested.
        const QSignalBlocker red(impulseRed), green(impulseGreen), blue(impulseBlue);
        if (!impulseRed->isChecked() && !impulseGreen->isChecked() && !impulseBlue->isChecked())
            for (QRadioButton* button : {impulseRed, impulseGreen, impulseBlue})
                button->setChecked(true);
    }
    session->RequestCalculate();
}

void userWidgets::ImpulseNoise_Preview()
{
    GammaPreview();
}

void userWidgets::ImpulseNoise_Reset()
{
    // The preview box keeps its enabled state across a reset, although resetControls ticks it.
    const bool previewEnabled = session->preview->isEnabled();
    session->Reset({impulseLow, impulseHigh, impulseSlider, impulseMean, impulseMedian, impulseRed, impulseGreen,
                    impulseBlue});
    session->preview->setEnabled(previewEnabled);
    impulseSlider->setEnabled(true);
    // This is the same tint that ImpulseNoise_Calculate uses for the neutral value, which
    // resetControls gives the slider.
    SetStyleSlider(impulseSlider, 245, 245, 245);
}

void userWidgets::ImpulseNoise_DoAll()
{
    // The work on the whole set is left to the session, which uses the callbacks given to it in
    // CreateGUI_ImpulseNoise.
    session->DoAll();
}

void userWidgets::ImpulseNoise_Ok()
{
    session->Ok();
}

void userWidgets::ImpulseNoiser_Cancel()
{
    GammaCalculate_Cancel();
}
