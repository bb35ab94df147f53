// The Gaussian filter panel: a blur of sigma 0.2 to 30 on the whole image or
// on a drawn region, the model of the region-capable filter panels.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Filters.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

// Keeps one number, sigma, in two controls: a slider that counts in tenths and a spin box that
// holds the value itself. A change in either is copied to the other with its signals blocked, and
// then the session is asked for a computation. The session gets GaussianFilter_Calculate as its
// slot, and that method hands the work back to the session, whose family holds the neutral test,
// the filter call and the messages. Session, family and tail are in place before the first signal
// is connected, so no control can ask for work too early.
void userWidgets::CreateGUI_GaussianFilter(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(325, 140),
                         whole ? QStringLiteral("Gaussian filter") : QStringLiteral("Gaussian filter (use ROI)"));
    mainWindow->TextDisplayClear();
    processAllImage = whole;

    // Positions are tenths of sigma: 2 is 0.2 and 300 is 30.0. Positions 301 to 303 go past the
    // spin box's maximum, which clamps them to 30.0.
    gaussianSlider = FilterPanel_Slider(QSize(200, 22), 2, 303, 2, 2, 10);
    auto* scale = new QLabel;
    Label_SetTextForDisplayScale(scale, QStringLiteral("0 1  3  5       10      15      20       25       30"),
                                 QStringLiteral("0 1 3  5      10      15     20      25      30"));
    gaussianValue = FilterPanel_DoubleSpinBox(QSize(65, 22), 0.2, 30.0, 0.1, 0.2, 1);
    QGroupBox* sigmaBox = FilterPanel_Group(QStringLiteral(" Sigma size :    0.2 --> 30 pixels "), QSize(220, 120));
    auto* sigmaLayout = FilterPanel_ScaleLayout(sigmaBox);
    sigmaLayout->addSpacing(5);
    sigmaLayout->addWidget(gaussianSlider);
    sigmaLayout->addWidget(scale);
    sigmaLayout->addSpacing(5);
    sigmaLayout->addWidget(gaussianValue);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 120));
    const QStringList buttonCaptions = {QStringLiteral("OK"), QStringLiteral("DoAll"), QStringLiteral("Cancel")};
    FilterPanel_ButtonColumn(session, buttons, buttonCaptions, 10);

    auto* grid = new QGridLayout(this);
    grid->addWidget(sigmaBox, 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, Qt::AlignRight);

    PanelSession::Family family;
    // The lowest setting, 0.2, counts as no blur. The limit sits between 0.2 and the next value,
    // 0.3, so binary rounding of 0.2 cannot miss it.
    family.isNeutral = [this] { return gaussianValue->value() <= 0.21; };
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        return Calculate::GaussianFilter_Apply(source, result, gaussianValue->value());
    };
    family.exceptionLine = QStringLiteral("MEMORY ERROR : in GaussianFilter_Calculate \nPLEASE CLOSE DIALOG !");
    family.doneLine = QStringLiteral("---> OK :   Gaussian Filter done !");
    family.neutralClearsOk = true;
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::GaussianFilter_Calculate);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    foreignClose = [this] { GaussianFilter_Cancel(); };

    connect(gaussianSlider, &QSlider::valueChanged, this, &userWidgets::GaussianFilter_Slider);
    connect(gaussianValue, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::GaussianFilter_SpinBox);
    session->ConnectButtons(&userWidgets::GaussianFilter_Ok, nullptr, &userWidgets::GaussianFilter_DoAll,
                            &userWidgets::GaussianFilter_Cancel, &userWidgets::GaussianFilter_Preview);
}

void userWidgets::GaussianFilter_Calculate()
{
    // The step follows the value just set: 4.0 still moves by 0.1, 4.1 by 0.5 and 10.5 by 1.0.
    const double sigma = gaussianValue->value();
    // Finer steps where a small change of sigma shows.
    gaussianValue->setSingleStep(sigma <= 4.0 ? 0.1 : sigma <= 10.0 ? 0.5 : 1.0);
    // The family reads sigma from this box during the computation, so the box takes no input until
    // the session returns.
    gaussianValue->setEnabled(false);
    session->Calculate();
    gaussianValue->setEnabled(true);
}

void userWidgets::GaussianFilter_Slider()
{
    {
        // Unblocked, the box would call GaussianFilter_SpinBox, which would move the slider back
        // (303 gives 30.0, hence 300) and ask for a second computation.
        const QSignalBlocker blocker(gaussianValue);
        gaussianValue->setValue(gaussianSlider->value() / 10.0);
    }
    session->RequestCalculate();
}

void userWidgets::GaussianFilter_SpinBox()
{
    {
        // One decimal: x 10 is a whole number up to the binary rounding.
        const QSignalBlocker blocker(gaussianSlider);
        gaussianSlider->setValue(qRound(gaussianValue->value() * 10.0));
    }
    session->RequestCalculate();
}

void userWidgets::GaussianFilter_Preview()
{
    // HighDynamic_Preview calls this method too, so it may rely on nothing but the session.
    if (session)
        session->Preview(PanelSession::PreviewReset::Leave);
}

void userWidgets::GaussianFilter_DoAll()
{
    session->DoAll();
}

void userWidgets::GaussianFilter_Ok()
{
    session->Ok();
}

void userWidgets::GaussianFilter_Cancel()
{
    // Cancelling is shared with another panel's method, so a change there also changes this panel.
    GammaCalculate_Cancel();
}
