// The colour-noise filter panel: the two colour planes of a colour image
// blurred with sizes 1 to 12, on the whole image or a drawn region. No menu
// entry opens it: its set-up slot is invoked by name.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Noise.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

// Builds the panel for the whole image or a region and describes the filter to the session through
// a Family of callbacks. The session is created first because the buttons and the preview box are
// stored in it.
void userWidgets::CreateGUI_ColorNoiseFilter(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(315, 135), whole ? QStringLiteral("Clean Color noise filter")
                                                : QStringLiteral("Clean Color noise filter (use ROI)"));
    mainWindow->TextDisplayClear();
    processAllImage = whole;

    colorNoiseSlider = FilterPanel_Slider(QSize(195, 22), 0, 12, 1, 0, 1);
    auto* scale = new QLabel;
    Label_SetTextForDisplayScale(scale, QStringLiteral(" 0        2        4        6        8       10      12"),
                                 QStringLiteral(" 0       2       4       6       8      10      12"));
    QGroupBox* sizeBox = FilterPanel_Group(QStringLiteral(" Reduce color noise :   1 to 12 pixels "), QSize(215, 75));
    auto* sizeLayout = FilterPanel_ScaleLayout(sizeBox);
    sizeLayout->setSpacing(10);
    sizeLayout->addWidget(colorNoiseSlider);
    sizeLayout->addWidget(scale);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 115));
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    session->reset = FilterPanel_Button(QStringLiteral("Reset"));
    session->doAll = FilterPanel_Button(QStringLiteral("Do All"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    for (QPushButton* button : {session->ok, session->reset, session->doAll, session->cancel})
        buttonLayout->addWidget(button);

    QGroupBox* previewBox = FilterPanel_Group(QString(), QSize(215, 35));
    session->preview = new ClassQCheckBox(QStringLiteral(" Preview"));
    session->preview->setChecked(true);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(session->preview);

    auto* grid = new QGridLayout(this);
    grid->addWidget(sizeBox, 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, Qt::AlignRight);
    grid->addWidget(previewBox, 1, 0);

    PanelSession::Family family;
    // The slider's 0 means no filter; real sizes start at 1.
    family.isNeutral = [this] { return colorNoiseSlider->value() < 1; };
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        // Read when the filter runs, not when the callback is made, so the current position
        // counts. The cast can't wrap round, as the slider's range starts at 0.
        const unsigned size = unsigned(colorNoiseSlider->value());
        // The member is tested at each run, not the argument given at set-up. The two calculations
        // take the same arguments and differ in the error line, so a failure tells which one ran.
        if (wholeImage) {
            if (Calculate::ColorNoiseFilter_ApplyGaussian_Main(source, result, size))
                return true;
            TextDisplay_MainWindow(QStringLiteral("ERROR : in ColorNoiseFilter_ApplyGaussian_Main"));
            return false;
        }
        if (Calculate::ColorNoiseFilter_ApplyGaussian(source, result, size))
            return true;
        TextDisplay_MainWindow(QStringLiteral("ERROR : in ColorNoiseFilter_ApplyGaussian"));
        return false;
    };
    // Besides going back to 0 the slider is switched on, as ColorNoiseFilter_Calculate turns it
    // off while it works.
    family.resetControls = [this] {
        colorNoiseSlider->setValue(0);
        colorNoiseSlider->setEnabled(true);
    };
    family.exceptionLine = QStringLiteral("EXCEPTION ERROR in ColorNoiseFilter_Calculate\nPlease close dialog !");
    family.doneLine = QStringLiteral("---> OK :   Color Noise done !");
    family.neutralClearsOk = true;
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::ColorNoiseFilter_Calculate);
    // Neither the star measure nor anything else: only the views and the copy.
    mainWindow->MenuBar_EnableContextualAction(12, false);
    // Reset stays on until the first neutral value.
    session->reset->setEnabled(true);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    foreignClose = [this] { ColorNoiseFilter_Cancel(); };

    // The slider asks the session for a calculation instead of calling ColorNoiseFilter_Calculate
    // itself; that slot was handed to the session in SetUpTail.
    connect(colorNoiseSlider, &QSlider::valueChanged, this, [this] { session->RequestCalculate(); });
    session->ConnectButtons(&userWidgets::ColorNoiseFilter_Ok, &userWidgets::ColorNoiseFilter_Reset,
                            &userWidgets::ColorNoiseFilter_DoAll, &userWidgets::ColorNoiseFilter_Cancel,
                            &userWidgets::ColorNoiseFilter_Preview);
    mainWindow->TextDisplay(
        QStringLiteral("TIP :    Clean Color is also in Saturation, Wavelets and Sharpen methods !"));
}

// Wraps the session's calculation, which uses the callbacks set up above, in the locking of the
// slider.
void userWidgets::ColorNoiseFilter_Calculate()
{
    const bool neutral = colorNoiseSlider->value() < 1;
    // The slider is locked during a real filter run, so the user can't move it while its value is
    // in use. At 0 there is nothing to filter and it stays on.
    if (!neutral)
        colorNoiseSlider->setEnabled(false);
    session->Calculate();
    // Switched on without a test: after a neutral run it is on already, and this changes nothing.
    colorNoiseSlider->setEnabled(true);
}

// Shares the gamma panel's preview slot, so a change there changes this panel too.
void userWidgets::ColorNoiseFilter_Preview()
{
    GammaPreview();
}

// The slider is named here, but the value it goes back to is set in the family's resetControls.
void userWidgets::ColorNoiseFilter_Reset()
{
    session->Reset({colorNoiseSlider});
}

void userWidgets::ColorNoiseFilter_DoAll()
{
    session->DoAll();
}

void userWidgets::ColorNoiseFilter_Ok()
{
    session->Ok();
}

// Also reached through foreignClose, so the Cancel button and that path end the panel alike. The
// work is shared with the gamma panel.
void userWidgets::ColorNoiseFilter_Cancel()
{
    GammaCalculate_Cancel();
}
