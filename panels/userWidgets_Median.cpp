// The median filter panel: strengths 2 to 6 made of the 3 and 5 medians, on
// the whole image.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Filters.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

// Builds a small panel whose spin box holds the median strength and whose slider mirrors it, and
// hands the work to a PanelSession through a Family of callbacks. A change of either control ends
// in the spin box's signal, which asks the session for a computation and moves the slider. The
// callbacks read the spin box when they run, so a late computation uses the value shown then. The
// controls get their starting values before their signals are connected, so building the panel
// requests nothing through them.
void userWidgets::CreateGUI_MedianFilter()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(280, 120), QStringLiteral("Median filter"));

    medianSlider = FilterPanel_Slider(QSize(150, 22), 1, 6, 1, 1, 1);
    // MedianFilter_SpinBox writes to the slider through this pointer and tests it for null first.
    pairedSlider = medianSlider;
    medianValue = FilterPanel_SpinBox(QSize(70, 22), 1, 6, 1, 1);
    medianValue->setSuffix(QStringLiteral(" pix"));
    // Every typed digit counts.
    medianValue->setKeyboardTracking(true);
    medianValue->setAlignment(Qt::AlignCenter);
    QGroupBox* sizeBox = FilterPanel_Group(QStringLiteral(" Kernel size :    2 --> 6 pixels"), QSize(170, 100));
    auto* sizeLayout = new QVBoxLayout(sizeBox);
    sizeLayout->addSpacing(5);
    sizeLayout->addWidget(medianSlider);
    sizeLayout->addSpacing(15);
    sizeLayout->addWidget(medianValue);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 100));
    FilterPanel_ButtonColumn(session, buttons, {QStringLiteral("OK"), QStringLiteral("Cancel")}, 10);

    auto* grid = new QGridLayout(this);
    grid->addWidget(sizeBox, 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, Qt::AlignRight);

    PanelSession::Family family;
    // The range starts at 1 although the group title says 2: strength 1 is the off position, where
    // there is nothing to filter.
    family.isNeutral = [this] { return medianValue->value() == 1; };
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        return Calculate::MedianFilter_Strength(source, result, medianValue->value());
    };
    family.exceptionLine = QStringLiteral("EXCEPTION ERROR :  in MedianFilter_Calculate\nPlease close dialog !");
    family.neutralClearsOk = true;
    session->SetFamily(family);
    // Always the whole image, in the resting drawing mode; a finished
    // rectangle computes again (with the same result).
    session->SetUpTail(true, &userWidgets::MedianFilter_Calculate);
    processAllImage = false;
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, &userWidgets::MedianFilter_Calculate);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    // Slots run in connection order, so the request goes out before the slider follows. Dragging
    // the slider to 4 sets the spin box to 4, which requests once; the write back finds the slider
    // at 4 already and stops there.
    connect(medianValue, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { session->RequestCalculate(); });
    connect(medianValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::MedianFilter_SpinBox);
    connect(medianSlider, &QSlider::valueChanged, this, &userWidgets::MedianFilter_Slider);
    session->ConnectButtons(&userWidgets::MedianFilter_Ok, nullptr, nullptr, &userWidgets::UpdateInitialSceneAndCancel,
                            &userWidgets::MedianFilter_Preview);
}

void userWidgets::MedianFilter_Calculate()
{
    // At strength 1 there is no long run to wait for, so the controls stay enabled and do not
    // flicker.
    const bool neutral = medianValue->value() == 1;
    if (!neutral) {
        medianValue->setEnabled(false);
        medianSlider->setEnabled(false);
        // Shows the panel busy without taking the user's next clicks now.
        repaint();
    }
    session->Calculate();
    // Needs no test for neutral, since enabling a control that is already enabled changes nothing.
    medianValue->setEnabled(true);
    medianSlider->setEnabled(true);
}

void userWidgets::MedianFilter_Slider(int value)
{
    // The spin box's own signal runs the computation.
    medianValue->setValue(value);
}

void userWidgets::MedianFilter_SpinBox(int value)
{
    // An equal value emits nothing, so one change computes once.
    if (pairedSlider)
        pairedSlider->setValue(value);
}

void userWidgets::MedianFilter_Preview()
{
    session->Preview(PanelSession::PreviewReset::Leave);
}

void userWidgets::MedianFilter_Ok()
{
    session->Ok();
}
