// The added-noise panel: Gaussian noise of a mean level and a deviation in
// 8-bit units, per channel or in the lightness only, on the whole image or
// previewed in a drawn region.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Noise.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {
const char* const kNoiseGrey = "background-color: rgb(220, 220, 220);";
const char* const kWhite = "background-color: rgb(255, 255, 255);";

QLabel* Caption(const QString& text, int width)
{
    auto* label = new QLabel(text);
    label->setFixedWidth(width);
    return label;
}
}  // namespace

// Builds the panel and wires one path: a changed control calls RequestCalculate, the session is
// given AddNoise_Calculate as its calculation, and family.compute makes the noise. The whole flag
// selects the title here and is passed on to SetUpTail.
void userWidgets::CreateGUI_AddNoise(bool whole)
{
    // Comes first because the buttons below are stored in the session, and ConnectButtons wires
    // them from there.
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(380, 127), whole ? QStringLiteral("Add Noise") : QStringLiteral("Add Noise (use ROI)"));
    setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240);"));
    mainWindow->TextDisplayClear();

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(295, 10, 80, 110);
    buttons->setStyleSheet(QLatin1String(kNoiseGrey));
    session->ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    session->doAll = new StandardButton(QStringLiteral("DoAll"), 55, 20);
    session->cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(session->ok);
    buttonColumn->addWidget(session->doAll);
    buttonColumn->addWidget(session->cancel);
    buttonColumn->addSpacing(15);
    buttonColumn->addWidget(session->preview);
    buttonColumn->addSpacing(5);

    auto* adjust = new QGroupBox(QStringLiteral("   Adjust "), this);
    adjust->setGeometry(10, 10, 280, 60);
    adjust->setStyleSheet(QLatin1String(kNoiseGrey));
    noiseDeviation = new QDoubleSpinBox;
    noiseDeviation->setFixedSize(60, 22);
    noiseDeviation->setStyleSheet(QLatin1String(kWhite));
    noiseDeviation->setRange(0, 100);
    noiseDeviation->setSingleStep(1);
    noiseDeviation->setDecimals(2);
    noiseDeviation->setValue(0);
    // Typing 25 then starts one calculation when the entry is finished, not one for 2 and another
    // for 25.
    noiseDeviation->setKeyboardTracking(false);
    noiseMean = new QSpinBox;
    noiseMean->setFixedSize(60, 22);
    noiseMean->setStyleSheet(QLatin1String(kWhite));
    noiseMean->setRange(0, 100);
    noiseMean->setSingleStep(1);
    noiseMean->setValue(0);
    noiseMean->setKeyboardTracking(false);
    auto* adjustRow = new QHBoxLayout(adjust);
    adjustRow->addSpacing(5);
    adjustRow->addWidget(noiseDeviation);
    adjustRow->addWidget(Caption(QStringLiteral(" StdDev"), 45));
    adjustRow->addSpacing(10);
    adjustRow->addWidget(noiseMean);
    adjustRow->addWidget(Caption(QStringLiteral(" Mean level"), 65));
    adjustRow->addSpacing(5);

    auto* monoBox = new QGroupBox(this);
    monoBox->setGeometry(10, 75, 280, 45);
    monoBox->setStyleSheet(QLatin1String(kNoiseGrey));
    noiseMonochrome = new ClassQCheckBox(QStringLiteral(" Monochromatic Noise "));
    auto* monoRow = new QHBoxLayout(monoBox);
    monoRow->addSpacing(5);
    monoRow->addWidget(noiseMonochrome);
    monoRow->addStretch(1);

    PanelSession::Family family;
    // The controls are read when the function runs, not when it is created, so each run uses the
    // values then on screen. It captures the panel itself, so it must not be called after the
    // panel is gone.
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        if (Calculate::AddNoise_Apply(source, result, noiseMean->value(), noiseDeviation->value(),
                                      noiseMonochrome->isChecked()))
            return true;
        // The number in the message tells the two modes apart: 1 for the whole image, 2 for a
        // region.
        TextDisplay_MainWindow(wholeImage ? QStringLiteral("ERROR 1 :  CreateNoiseMat() !")
                                          : QStringLiteral("ERROR 2 :  CreateNoiseMat() !"));
        return false;
    };
    family.exceptionLine = QStringLiteral("MEMORY ERROR :   AddNoise \nPlease close dialog !");
    family.doneLine = QStringLiteral("---> OK :   Add noise done !");
    session->SetFamily(family);
    // The family is set just before, so compute and its messages are in place by the time the
    // session learns which method calculates.
    session->SetUpTail(whole, &userWidgets::AddNoise_Calculate);
    Scene* scene = mainWindow->GetScene();
    // Leftover overlays and an older region are removed, so the panel starts without a selection.
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    foreignClose = [this] { AddNoise_Cancel(); };

    // The choice between noise per channel and lightness noise needs three channels. Any other
    // image gets the box ticked and locked. setChecked does not emit released, so ticking it here
    // starts no calculation.
    if (initialImage.channels() == 3) {
        connect(noiseMonochrome, &QCheckBox::released, this, [this] { session->RequestCalculate(); });
    } else {
        noiseMonochrome->setChecked(true);
        noiseMonochrome->setEnabled(false);
    }
    session->ConnectButtons(&userWidgets::AddNoise_Ok, nullptr, &userWidgets::AddNoise_DoAll,
                            &userWidgets::AddNoise_Cancel, &userWidgets::AddNose_Preview);
    // Connected after the start values are set, so filling in the boxes above does not trigger a
    // calculation.
    connect(noiseDeviation, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this] { session->RequestCalculate(); });
    connect(noiseMean, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { session->RequestCalculate(); });
}

// Filters out the case with no effect before the session runs. Both values have to be 0: a
// deviation of 0 with a mean of 5 still goes through, as it shifts the level.
void userWidgets::AddNoise_Calculate()
{
    // Both 0: nothing to add; the image shown stays as it is.
    if (noiseDeviation->value() == 0.0 && noiseMean->value() == 0) {
        // There is no new result, so neither button may commit one.
        session->ok->setEnabled(false);
        session->doAll->setEnabled(false);
        return;
    }
    session->Calculate();
}

void userWidgets::AddNose_Preview()
{
    // Runs first so that the button states set below have the last word over whatever the session
    // did to them.
    session->Preview(PanelSession::PreviewReset::Leave);
    // Checked again: either result may be committed, the region's as well.
    if (session->preview->isChecked()) {
        session->ok->setEnabled(true);
        session->doAll->setEnabled(true);
    }
}

// Runs the method through the session, then leaves the panel ready for another round, with the
// buttons enabled and Preview ticked.
void userWidgets::AddNoise_DoAll()
{
    session->DoAll();
    session->ok->setEnabled(true);
    session->doAll->setEnabled(true);
    // Ticking the box by code must not run AddNose_Preview. The earlier blocking state is kept and
    // put back, not simply set to false, so an outer block survives.
    const bool blocked = session->preview->blockSignals(true);
    session->preview->setEnabled(true);
    session->preview->setChecked(true);
    session->preview->blockSignals(blocked);
}

void userWidgets::AddNoise_Ok()
{
    session->Ok();
}

void userWidgets::AddNoise_Cancel()
{
    // The Cancel button and foreignClose both arrive here, so the two ways out restore the image
    // in the same manner.
    GammaCalculate_Cancel();
}
