// The region-of-interest factor and display-scale panels: each changes one
// stored setting and closes; neither touches the current image.
#include "panels/userWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "settings/Settings.h"
#include "view/Scene.h"

namespace {

// Hundredths, as stored: 60 stands for 0.6 and 400 for 4.0. The position links a value to its
// radio button and caption, so the order here and that of the captions must stay the same.
const int kRoiFactors[4] = {60, 100, 200, 400};
const char* const kSpinGreen = "background-color: rgb(230, 255, 230);";
const char* const kSpinPink = "background-color: rgb(255, 230, 230);";

// The part of a panel's set-up that leaves the viewer at rest: reduced
// context menu, resting drawing mode, no overlay or selection, histogram fed.
void SettingsPanel_RestViewer(MainWindow* mainWindow)
{
    // Everything goes off first, then the listed actions come back; the other way round, they
    // would be lost.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {12, 10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    Scene* scene = mainWindow->GetScene();
    scene->SetDrawingMode(0, 0, 99999);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The panels can be opened with no image loaded; the histogram is then left alone.
    if (!current.empty())
        mainWindow->Emit_SignalDataToHistogram(current, false);
}

// The scale as the start-up uses it: 1.0 below 1.05, at most 2.5.
double DisplayScale_Clamped(double scale)
{
    // Small enlargements count as none: 1.04 gives 1.0, while 1.05 stays and 3.0 gives 2.5. Both
    // the opening value and the one confirmed by DisplayScale_Ok pass through here, so they are
    // compared on the same terms.
    if (scale < 1.05)
        return 1.0;
    return std::min(scale, 2.5);
}

}  // namespace

// Shows the stored factor as one of four choices. ROIfactorChanged only notes the choice in
// roiFactorChosen; the setting is written by ROI_Ok, and ROI_Cancel leaves it alone.
void userWidgets::CreateGUI_ROIfactor()
{
    setFixedSize(355, 170);
    ScreenPlacement_Move(this, QPoint(275, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    setWindowTitle(QStringLiteral(" < ROI-DoAll >  mode"));

    // Made without a parent; the layout set on the panel further down takes it over.
    auto* group = new QGroupBox(QStringLiteral(" ROI required for : "));
    group->setFixedSize(250, 150);
    group->setStyleSheet(QStringLiteral("background-color: rgb(235, 250, 235);"));
    const QString captions[4] = {QStringLiteral("Small images  :   SLOW COMPUTER"), QStringLiteral("Standard"),
                                 QStringLiteral("Standard ++  :   FAST COMPUTER"),
                                 QStringLiteral("Large images  :   VERY FAST COMPUTER")};
    auto* groupLayout = new QVBoxLayout(group);
    for (int i = 0; i < 4; ++i) {
        roiFactorButtons[i] = new ClassQRadioButton(captions[i]);
        groupLayout->addWidget(roiFactorButtons[i]);
        connect(roiFactorButtons[i], &QRadioButton::released, this, &userWidgets::ROIfactorChanged);
    }

    auto* buttonBox = new QGroupBox;
    buttonBox->setFixedSize(75, 150);
    buttonBox->setMaximumWidth(100);
    buttonBox->setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240);"));
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->addWidget(ok);
    buttonLayout->addWidget(cancel);
    buttonLayout->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttonBox);

    const int stored = Calculate::RoiFactorX100_Read();
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (kRoiFactors[i] == stored)
            index = i;
    // A stored value outside the four has no button to show, so it is replaced at once, even if
    // the user then cancels: 150 becomes 100, and Standard is checked.
    if (index < 0) {
        mainWindow->GetSettings()->SetValue(QStringLiteral("RoiFactorX100"), 100);
        index = 1;
    }
    // Both start equal, and ROI_Ok writes only when they differ. They are set directly because
    // setChecked does not emit the released signal that runs ROIfactorChanged.
    roiFactorAtOpening = roiFactorChosen = kRoiFactors[index];
    roiFactorButtons[index]->setChecked(true);

    SettingsPanel_RestViewer(mainWindow);
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("--> A ROI  ( Region of Interest )  is often selected by mouse."));
    TextDisplay_MainWindow(QStringLiteral("--> To speed up some methods, a mode  < ROI-DoAll >  is used."));
    TextDisplay_MainWindow(
        QStringLiteral("--> You can optimize when ROI is required, depending on your Computer Speed."));

    connect(ok, &QPushButton::clicked, this, &userWidgets::ROI_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::ROI_Cancel);
}

// Looks for the checked button instead of asking which one sent the signal. If none is checked,
// the former choice stays.
void userWidgets::ROIfactorChanged()
{
    for (int i = 0; i < 4; ++i)
        if (roiFactorButtons[i] && roiFactorButtons[i]->isChecked())
            roiFactorChosen = kRoiFactors[i];
}

void userWidgets::ROI_Ok()
{
    mainWindow->TextDisplayClear();
    // Choosing another factor and then going back counts as no change: nothing is written and no
    // line is shown.
    if (roiFactorChosen != roiFactorAtOpening) {
        Settings* settings = mainWindow->GetSettings();
        const QString key = QStringLiteral("RoiFactorX100");
        // A value that did not stick is removed, so the next read gives 100.
        if (settings->TestAccess() && settings->SetValue(key, roiFactorChosen))
            TextDisplay_MainWindow(QStringLiteral("Info :   < ROI-DoAll >  modified by user."));
        else
            settings->RemoveKey(key);
    }
    close();
}

void userWidgets::ROI_Cancel()
{
    // The log is cleared as well, so the hints written at opening do not outlive the panel. ROI_Ok
    // clears it before its own line, which therefore stays readable.
    close();
    mainWindow->TextDisplayClear();
}

// Slider and spin box show the same percentage and follow each other through two slots. Nothing is
// stored before DisplayScale_Ok, which reads the spin box.
void userWidgets::CreateGUI_DisplayScale()
{
    setFixedSize(345, 195);
    ScreenPlacement_Move(this, QPoint(275, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    setWindowTitle(QStringLiteral("Monitor-Display resolution"));

    displayScaleAtOpening = DisplayScale_Clamped(mainWindow->GetSettings()->GetDisplayScale());
    // The small addition protects the cut to an int: 1.15 x 100 comes out just below 115 in binary
    // and would otherwise show as 114.
    const int shown = static_cast<int>(displayScaleAtOpening * 100.0 + 1e-9);

    auto* group = new QGroupBox(QStringLiteral(" Display scale :  100  ---> 250 %"));
    group->setFixedSize(245, 175);
    group->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    displayScaleSlider = new ClassQSlider(Qt::Horizontal);
    displayScaleSlider->setFixedSize(220, 22);
    displayScaleSlider->setRange(100, 250);
    displayScaleSlider->setSingleStep(5);
    displayScaleSlider->setPageStep(5);
    displayScaleSlider->setTickInterval(10);
    displayScaleSlider->setTickPosition(QSlider::TicksBelow);
    displayScaleSlider->setTracking(true);
    displayScaleSlider->setValue(shown);
    auto* caption = new QLabel;
    caption->setFixedSize(240, 23);
    Label_SetTextForDisplayScale(caption, QStringLiteral("100    125      150      175     200%              250"),
                                 QStringLiteral("100   125     150     175      200%           250"));
    displayScaleSpin = new QSpinBox;
    displayScaleSpin->setFixedSize(70, 22);
    displayScaleSpin->setRange(100, 250);
    displayScaleSpin->setSingleStep(5);
    displayScaleSpin->setSuffix(QStringLiteral(" %"));
    displayScaleSpin->setAlignment(Qt::AlignCenter);
    displayScaleSpin->setKeyboardTracking(true);
    // Slider and spin box get their value before the signals are connected, so neither slot runs
    // during the set-up.
    displayScaleSpin->setValue(shown);
    // The clamped scale is 100 or at least 105 here, so this simple test agrees with the one in
    // the slots.
    displayScaleSpin->setStyleSheet(QLatin1String(shown == 100 ? kSpinGreen : kSpinPink));
    auto* groupLayout = new QVBoxLayout(group);
    // The 240-pixel lines need the box's whole width.
    groupLayout->setContentsMargins(2, 4, 2, 2);
    groupLayout->setSpacing(0);
    groupLayout->addWidget(displayScaleSlider);
    groupLayout->addSpacing(5);
    groupLayout->addWidget(caption);
    groupLayout->addSpacing(5);
    groupLayout->addWidget(displayScaleSpin);
    groupLayout->addSpacing(5);
    for (const QString& text : {QStringLiteral("Adjust >100% only for high-resolution screen"),
                                QStringLiteral("But avoid it : can produce some artifacts !"),
                                QStringLiteral("See  'About'  -  ' What's new ? '  for informations !")}) {
        auto* label = new QLabel(text);
        label->setFixedSize(240, 23);
        // The longest line is a few pixels wider than its 240 in the
        // substitute font: spaced a little tighter, it fits whole.
        QFont tight = label->font();
        tight.setLetterSpacing(QFont::PercentageSpacing, 96);
        label->setFont(tight);
        groupLayout->addWidget(label);
    }

    auto* buttonBox = new QGroupBox;
    buttonBox->setFixedSize(70, 175);
    buttonBox->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->addSpacing(20);
    buttonLayout->addWidget(ok);
    buttonLayout->addSpacing(5);
    buttonLayout->addWidget(cancel);
    buttonLayout->addSpacing(90);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttonBox);

    SettingsPanel_RestViewer(mainWindow);
    mainWindow->TextDisplayClear();

    connect(displayScaleSpin, qOverload<int>(&QSpinBox::valueChanged), this, &userWidgets::DisplayScale_SpinBox);
    connect(displayScaleSlider, &QSlider::valueChanged, this, &userWidgets::DisplayScale_Slider);
    connect(ok, &QPushButton::clicked, this, &userWidgets::DisplayScale_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::DisplayScale_Cancel);
}

// The slider moves in steps of 5, while the typed number stays as it is: 118 puts the slider at
// 115.
void userWidgets::DisplayScale_SpinBox(int value)
{
    // Integer division: 100 to 104 give 20 and stay green, and 105 gives 21 and turns pink.
    displayScaleSpin->setStyleSheet(QLatin1String(value / 5 < 21 ? kSpinGreen : kSpinPink));
    // Without the block, the slider's slot would write its rounded value back and replace the
    // number being typed. The earlier state is put back afterwards, rather than simply unblocked.
    const bool blocked = displayScaleSlider->blockSignals(true);
    displayScaleSlider->setValue(value / 5 * 5);
    displayScaleSlider->blockSignals(blocked);
}

// The reverse path: a slider dragged to 117 writes 115 in the spin box and itself stays at 117
// until it is moved again. The block keeps the spin box from moving the slider under the mouse.
void userWidgets::DisplayScale_Slider(int value)
{
    displayScaleSpin->setStyleSheet(QLatin1String(value / 5 < 21 ? kSpinGreen : kSpinPink));
    const bool blocked = displayScaleSpin->blockSignals(true);
    displayScaleSpin->setValue(value / 5 * 5);
    displayScaleSpin->blockSignals(blocked);
}

void userWidgets::DisplayScale_Ok()
{
    mainWindow->TextDisplayClear();
    // The spin box may hold a number between two steps, so it is cut to a multiple of 5 as the
    // slots do: 118 becomes 115, then 1.15.
    const double scale = DisplayScale_Clamped((displayScaleSpin->value() / 5 * 5) / 100.0);
    if (std::fabs(scale - displayScaleAtOpening) >= 0.05) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Velmorquasin  "),
                                        QStringLiteral("PLEASE,\n\nRELOAD VELMORQUASIN ! "), QMessageBox::Information,
                                        QPoint(500, 190));
        mainWindow->GetSettings()->SetDisplayScale(scale);
        // The program ends through the main window's own close path (its
        // question while something is loaded, temporary files removed).
        MainWindow* window = mainWindow;
        // The panel closes first. From there on only the local pointer is used, so the last call
        // does not go through the panel's members.
        close();
        window->close();
        return;
    }
    close();
    TextDisplay_MainWindow(QStringLiteral("Nothing done !"));
}

void userWidgets::DisplayScale_Cancel()
{
    // The clearing must come before the new line, or it would wipe it. The scale in the settings
    // was not touched, so there is nothing to put back.
    close();
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("Nothing done !"));
}
