// The threshold panel: one of the five threshold types on a one-channel
// version of the current image; the result is always one channel.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>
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
#include "view/Visu.h"

namespace {

const char* const kThresholdGroup = "background-color: rgb(200, 200, 200);";

// Indexed by the type number that ThresholdImage_Calculate stores. The order matches the captions
// of the radio buttons and OpenCV's own values, from THRESH_BINARY at 0 to THRESH_TOZERO_INV at 4,
// so the three must stay aligned.
const char* const kThresholdNames[5] = {"THRESH_BINARY", "THRESH_BINARY_INV", "THRESH_TRUNC", "THRESH_TOZERO",
                                        "THRESH_TOZERO_INV"};

}  // namespace

// Prepares the controls, keeps two images to work from, and connects the signals last, so that
// setting the starting values triggers no calculation. The image stays as it was until the user
// first touches a control.
void userWidgets::CreateGUI_Threshold_Image()
{
    session = new PanelSession(this, mainWindow);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The number of grey levels sets the limits of both value controls. Any depth other than
    // unsigned 8 bits is treated as 16 bits.
    depthRange = current.depth() == CV_8U ? 256 : 65536;
    const int levels = depthRange;
    session->SetUpWindow(QSize(305, 280), levels == 256 ? QStringLiteral("Threshold   (8 bits image)")
                                                         : QStringLiteral("Threshold   (16 bits image)"));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));

    QGroupBox* methodBox = FilterPanel_Group(QStringLiteral("Method "), QSize(200, 160), kThresholdGroup);
    auto* methodLayout = new QVBoxLayout(methodBox);
    const QString captions[5] = {QStringLiteral("Binary"), QStringLiteral("Binary inversion"),
                                 QStringLiteral("Truncate"), QStringLiteral("Threshold to zero"),
                                 QStringLiteral("Threshold to zero inversion")};
    // The position in the array is the threshold type itself, which is why the calculation can use
    // the index of the checked button directly.
    for (int i = 0; i < 5; ++i) {
        thresholdTypes[i] = new ClassQRadioButton(captions[i]);
        methodLayout->addWidget(thresholdTypes[i]);
    }
    thresholdTypes[0]->setChecked(true);

    // With 256 levels the range runs from -1 to 255 and starts at 128; with 65536 it runs to 65535
    // and starts at 32768. The -1 lets "val > Threshold" hold for every pixel, black ones
    // included. The spin box below has the same limits, so a value passes between the two without
    // being clipped.
    thresholdSlider = FilterPanel_Slider(QSize(180, 22), -1, levels - 1, 1, levels / 2, levels / 16);
    SetStyleSlider(thresholdSlider, 255, 255, 230);
    thresholdValue = FilterPanel_SpinBox(QSize(60, 22), -1, levels - 1, levels / 128, levels / 2,
                                         QStringLiteral("background-color: rgb(255, 255, 230);"));
    QGroupBox* valueBox = FilterPanel_Group(QStringLiteral(" Threshold value ADU : "), QSize(200, 90), kThresholdGroup);
    auto* valueLayout = new QVBoxLayout(valueBox);
    valueLayout->setSpacing(10);
    valueLayout->addWidget(thresholdSlider);
    valueLayout->addWidget(thresholdValue);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 253), kThresholdGroup);
    FilterPanel_ButtonColumn(session, buttons, {QStringLiteral("OK"), QStringLiteral("Cancel")}, 162, 5);

    auto* grid = new QGridLayout(this);
    grid->addWidget(methodBox, 0, 0);
    grid->addWidget(buttons, 0, 1, 2, 1);
    grid->addWidget(valueBox, 1, 0);

    // A deep copy is needed because current refers to the stream's image, which each calculation
    // replaces.
    initialImage = current.clone();
    // Made once and then used as the source of each calculation, so moving the slider never
    // applies a threshold on top of an earlier result.
    Calculate::Threshold_WorkImage(initialImage, firstWorkImage);
    Scene* scene = mainWindow->GetScene();
    scene->ClearROI();
    scene->RemoveOverlayItems();
    session->ReduceContextMenu();
    wholeImage = false;
    // OK and Preview stay disabled until ThresholdImage_Calculate has produced a result to accept
    // or compare.
    session->ok->setEnabled(false);
    session->preview->setChecked(true);
    session->preview->setEnabled(false);

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("---> Move threshold slider for each method."));
    mainWindow->TextDisplay(
        QStringLiteral("- THRESH_BINARY :   if val  > Threshold  then  output = Max  else  output = 0"));
    mainWindow->TextDisplay(
        QStringLiteral("- THRESH_BINARY_INV :   if val  > Threshold  then  output = 0  else  output = Max"));
    mainWindow->TextDisplay(QStringLiteral("- THRESH_TOZERO :   if val  < Threshold  then  output = 0 "));
    mainWindow->TextDisplay(QStringLiteral("- THRESH_TOZERO_INV :   if val  > Threshold  then  output = 0"));

    session->SetCalculateSlot(&userWidgets::ThresholdImage_Calculate);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };
    auto request = [this] { session->RequestCalculate(); };
    // The released signal follows a user's click, not a setChecked call from code. Clicking the
    // type already chosen also asks for a calculation.
    for (QRadioButton* button : thresholdTypes)
        connect(button, &QRadioButton::released, this, request);
    connect(thresholdValue, QOverload<int>::of(&QSpinBox::valueChanged), this, request);
    // The slider does not request a calculation itself; it moves the spin box, whose signal does.
    // Connecting both to the request would ask twice for each move.
    connect(thresholdSlider, &QSlider::valueChanged, this, &userWidgets::ThresholdImage_Slider);
    session->ConnectButtons(&userWidgets::ThresholdImage_Ok, nullptr, nullptr,
                            &userWidgets::UpdateInitialSceneAndCancel, &userWidgets::ThresholdImage_Preview);
}

// Reads the spin box as the one source of the value, applies the checked type to firstWorkImage
// and makes the result the stream's current image. The controls are enabled only after the
// threshold has succeeded.
void userWidgets::ThresholdImage_Calculate()
{
    try {
        {
            // Lets the slider follow a typed value without sending its own signal back to
            // ThresholdImage_Slider.
            const QSignalBlocker blocker(thresholdSlider);
            thresholdSlider->setValue(thresholdValue->value());
        }
        // Binary is the fallback, so button 0 needs no test and the type is valid even if no
        // button is checked.
        int type = 0;
        for (int candidate : {4, 3, 2, 1})
            if (thresholdTypes[candidate]->isChecked()) {
                type = candidate;
                break;
            }
        const double value = thresholdValue->value();
        // ThresholdImage_Ok builds its message from these two fields.
        thresholdLastType = type;
        thresholdLastValue = value;
        cv::Mat result;
        // On failure the method leaves here, so the stream keeps its image and the buttons keep
        // their state.
        if (!Calculate::Threshold_Apply(firstWorkImage, result, type, value))
            return;
        {
            // A new result is on show, so the box has to be checked; blocking its signals keeps
            // this from running the preview handler as if the user had clicked.
            const QSignalBlocker blocker(session->preview);
            session->preview->setChecked(true);
        }
        session->preview->setEnabled(true);
        session->ok->setEnabled(true);
        // The result is whole: Preview gives OK back with it.
        lastResultWhole = true;
        OpenedStream* stream = mainWindow->GetOpenedStream();
        stream->currentImage = result;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in ThresholdImage_Calculate"));
    }
}

// The loop between the two controls ends here: setValue sends no signal when the value is
// unchanged, and the calculation updates the slider with its signals blocked.
void userWidgets::ThresholdImage_Slider()
{
    // The spin box's own signal runs the computation.
    thresholdValue->setValue(thresholdSlider->value());
}

void userWidgets::ThresholdImage_Preview()
{
    StarDetect_Preview();
}

void userWidgets::ThresholdImage_Ok()
{
    // Has to come before the message is built, because a calculation run at this point rewrites
    // the stored type and value.
    session->FlushCalculate();
    try {
        // The range test protects the index into the five names.
        const QString name = thresholdLastType >= 0 && thresholdLastType <= 4
                                 ? QString::fromLatin1(kThresholdNames[thresholdLastType])
                                 : QStringLiteral("Error");
        mainWindow->TextDisplayClear();
        TextDisplay_MainWindow(QStringLiteral("---> Ok :   %1   done.   Threshold value =  %2 ADU")
                                   .arg(name)
                                   .arg(static_cast<int>(thresholdLastValue)));
        // The calculation source is dropped once the last calculation is done; a later one would
        // find an empty image.
        firstWorkImage.release();
        session->Ok();
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in ThresholdImage_Ok"));
    }
}
