/*
 * Shifts the four corners of the open image by pixel offsets and shows the warped result at each
 * change. The corner, intensity and scale widgets feed Calculate, which passes the request to the
 * session; the session calls Compute back through the function given to SetRun. Compute starts
 * again from session->initialImage, so offsets do not add up from one run to the next. Its outcome
 * decides which of Ok, Reset and Preview are enabled, and it sets session->wholeImageResult to
 * match.
 */
#include "dialogs/Perspective.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Perspective.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_Perspective.h"
#include "view/Scene.h"
#include "view/Visu.h"

// The first row whose limit lies above the side wins, so the rows must stay in ascending order. A
// side of 2000 passes 1000 and stops at 4000: step 100, increment 20. A side of exactly 10 falls
// in the second row, because the test is strict.
void Perspective::StepsForSide(int side, int& step, int& increment)
{
    struct Row {
        int below, step, increment;
    };
    static const Row rows[] = {{10, 1, 1}, {30, 2, 1}, {100, 5, 1}, {300, 15, 5}, {1000, 30, 10}, {4000, 100, 20}};
    for (const Row& row : rows)
        if (side < row.below) {
            step = row.step;
            increment = row.increment;
            return;
        }
    // Reached for a side of 4000 or more.
    step = 300;
    increment = 50;
}

Perspective::Perspective(MainWindow* parent) : QDialog(parent), ui(new Ui::Perspective), mainWindow(parent)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    mainWindow->TextDisplayClear();
    WindowFrame_Set(this);
    setWindowTitle(QStringLiteral(" Perspective "));
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230)"));

    // A reference into the opened stream, not a copy. It serves for the depth here and for the
    // side lengths further down.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (current.depth() == CV_8U) {
        ui->label_intensity->setText(QStringLiteral("Fill intensity   0 -> 255"));
        ui->spinBox_intensity->setRange(0, 255);
        ui->spinBox_intensity->setSingleStep(16);
    } else {
        ui->label_intensity->setText(QStringLiteral("Fill intensity   0 -> 65535"));
        ui->spinBox_intensity->setRange(0, 65535);
        ui->spinBox_intensity->setSingleStep(4096);
    }
    SetStyleSlider(ui->Slider_scale, 255, 255, 255);
    Label_SetTextForDisplayScale(ui->label_intensity_2,
                                 QStringLiteral("20          40          60           80         100 %"),
                                 QStringLiteral("20         40         60          80        100 %"));

    // The depth stays as it is: the fill range follows it.
    ImageDialogSession::Settings settings;
    settings.contextActions = {12, 10, 8, 2, 0};
    settings.work8BitsAs16 = false;
    settings.exceptionLine = QStringLiteral("Exception Error :   in Calculate Perspective \n");
    session = new ImageDialogSession(this, mainWindow, settings);
    session->SetRoles({ui->pushButton_Ok, nullptr, nullptr, ui->pushButton_Reset, ui->checkBox_preview});
    session->SetRun([this] { Compute(); });
    session->Lock();
    session->SetRegionMode(false);
    session->TakeInitialImage();

    ui->checkBox_preview->setChecked(true);
    // There is nothing to keep, reset or compare until Compute has run with at least one offset
    // that is not zero.
    for (QWidget* off : {static_cast<QWidget*>(ui->checkBox_preview), static_cast<QWidget*>(ui->pushButton_Reset),
                         static_cast<QWidget*>(ui->pushButton_Ok)})
        off->setEnabled(false);

    // The shorter side chooses the step: an image of 6000 x 800 counts as 800, which gives step 30
    // and increment 10.
    StepsForSide(std::min(current.cols, current.rows), defaultStep, defaultStepIncrement);
    ui->spinBox_step->setValue(defaultStep);
    ui->spinBox_step->setSingleStep(defaultStepIncrement);
    // StepChanged is not connected yet, so the corner boxes get their step by hand.
    for (QSpinBox* box : CornerBoxes())
        box->setSingleStep(defaultStep);

    // The connections come after the widgets have their first values; made earlier, those settings
    // would already call StepChanged or Calculate.
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &Perspective::Perspective_Ok);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &Perspective::UpdateInitialSceneAndCancel);
    connect(ui->spinBox_step, qOverload<int>(&QSpinBox::valueChanged), this, &Perspective::StepChanged);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &Perspective::ResetPerspective);
    connect(ui->checkBox_preview, &QCheckBox::released, this, &Perspective::Perspective_Preview);
    for (QSpinBox* box : CornerBoxes())
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &Perspective::Calculate);
    connect(ui->spinBox_intensity, qOverload<int>(&QSpinBox::valueChanged), this, &Perspective::Calculate);
    connect(ui->Slider_scale, &QSlider::valueChanged, this, &Perspective::Calculate);
    connect(ui->pushButton_Reset_1, &QPushButton::clicked, this, &Perspective::Reset_1);
    connect(ui->pushButton_Reset_2, &QPushButton::clicked, this, &Perspective::Reset_2);
    connect(ui->pushButton_Reset_3, &QPushButton::clicked, this, &Perspective::Reset_3);
    connect(ui->pushButton_Reset_4, &QPushButton::clicked, this, &Perspective::Reset_4);
}

Perspective::~Perspective()
{
    delete ui;
}

// Swallows the keys that reach the dialog, so that Escape does not reject it and Enter does not
// press a default button.
void Perspective::keyPressEvent(QKeyEvent*) {}

QList<QSpinBox*> Perspective::CornerBoxes() const
{
    // P1, P2, P3, P4, each x then y: the order of Calculate::PerspectiveOffsets.
    return {ui->spinBox_T1X, ui->spinBox_T1Y, ui->spinBox_T2X, ui->spinBox_T2Y,
            ui->spinBox_B2X, ui->spinBox_B2Y, ui->spinBox_B1X, ui->spinBox_B1Y};
}

// Flush comes before the message and before the session's Ok. The scale is named only when it
// differs from 100 %.
void Perspective::Perspective_Ok()
{
    session->Flush();
    const int scale = ui->Slider_scale->value();
    if (scale == 100)
        mainWindow->TextDisplay(QStringLiteral("---> OK :    Perspective done !"));
    else
        mainWindow->TextDisplay(QStringLiteral("---> Ok :   Perspective done :  scale  %1%").arg(scale));
    session->Ok();
}

void Perspective::UpdateInitialSceneAndCancel()
{
    try {
        session->Cancel();
    } catch (const std::exception&) {
        // Override cursors form a stack, and Compute pushes one without a guard object. An
        // exception can leave entries behind, so they are popped until none is left.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("Exception Error :   in Perspective Close !\n"));
        // The session did not get to its end, so the dialog closes itself.
        close();
    }
}

void Perspective::StepChanged(int step)
{
    for (QSpinBox* box : CornerBoxes())
        box->setSingleStep(step);
}

// Returns the widgets to their starting values and shows the initial image again without a
// calculation. The signals are blocked throughout, since each setValue on a corner box, the
// intensity or the slider would otherwise ask for a new Compute.
void Perspective::ResetPerspective()
{
    session->Drop();
    for (QSpinBox* box : CornerBoxes()) {
        const QSignalBlocker blocker(box);
        box->setValue(0);
    }
    {
        const QSignalBlocker blocker(ui->spinBox_step);
        ui->spinBox_step->setValue(defaultStep);
        ui->spinBox_step->setSingleStep(defaultStepIncrement);
    }
    {
        const QSignalBlocker blocker(ui->spinBox_intensity);
        ui->spinBox_intensity->setValue(0);
    }
    {
        const QSignalBlocker blocker(ui->checkBox_preview);
        ui->checkBox_preview->setEnabled(false);
        ui->checkBox_preview->setChecked(true);
    }
    ui->pushButton_Reset->setEnabled(false);
    {
        const QSignalBlocker blocker(ui->Slider_scale);
        ui->Slider_scale->setValue(100);
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The initial image is handed over first, because the two calls below size the scene and draw
    // from stream->currentImage.
    mainWindow->Set_CurrentImageAndInfos(session->initialImage, true, false);
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    ui->pushButton_Ok->setEnabled(false);
    // Goes with the disabled Ok: the image shown is the initial one, not a result.
    session->wholeImageResult = false;
}

void Perspective::Perspective_Preview()
{
    session->Preview();
    // Reset is offered only while the box is checked.
    ui->pushButton_Reset->setEnabled(ui->checkBox_preview->isChecked());
}

// Common slot of the corner boxes, the intensity and the scale. It takes no argument, since
// Compute reads the widgets itself.
void Perspective::Calculate()
{
    session->Request();
}

void Perspective::Compute()
{
    mainWindow->TextDisplayClear();
    Calculate::PerspectiveOffsets offsets{};
    const QList<QSpinBox*> boxes = CornerBoxes();
    bool allZero = true;
    for (int i = 0; i < 8; ++i) {
        // The index must follow the order of CornerBoxes: 0 and 1 are x and y of P1, 6 and 7 those
        // of P4. One value other than zero is enough to clear allZero.
        offsets[size_t(i)] = boxes[i]->value();
        allZero = allZero && offsets[size_t(i)] == 0;
    }
    const double fill = ui->spinBox_intensity->value();
    const cv::Mat& initial = session->initialImage;
    OpenedStream* stream = mainWindow->GetOpenedStream();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    cv::Mat framed;
    // The framed image must have the size of the initial one. On failure or another size the image
    // on show stays, and the cursor is restored before leaving.
    if (!Calculate::Perspective_Frame(initial, ui->Slider_scale->value(), fill, framed) ||
        framed.size() != initial.size()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR SIZE !"));
        QApplication::restoreOverrideCursor();
        return;
    }
    if (allZero) {
        // Only scaled and framed: shown, but not offered to keep.
        {
            const QSignalBlocker blocker(ui->checkBox_preview);
            ui->checkBox_preview->setEnabled(false);
            ui->checkBox_preview->setChecked(true);
        }
        // Assigning a cv::Mat shares its pixels by reference count, so they outlive the local
        // variable.
        stream->currentImage = framed;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, false);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        ui->pushButton_Ok->setEnabled(false);
        ui->pushButton_Reset->setEnabled(false);
        // Even at a scale of 50 %, corners that are all zero leave no result for Ok.
        session->wholeImageResult = false;
        QApplication::restoreOverrideCursor();
        return;
    }
    cv::Mat warped;
    // The warp works on the framed image, so scaling comes first and the offsets then move the
    // corners of the whole frame. The same fill value goes to both steps.
    Calculate::Perspective_Warp(framed, offsets, fill, warped);
    stream->currentImage = warped;
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, false);
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    ui->pushButton_Ok->setEnabled(true);
    ui->pushButton_Reset->setEnabled(true);
    {
        const QSignalBlocker blocker(ui->checkBox_preview);
        ui->checkBox_preview->setEnabled(true);
        ui->checkBox_preview->setChecked(true);
    }
    session->wholeImageResult = true;
    QApplication::restoreOverrideCursor();
}

// Both boxes change with their signals blocked, so that one run follows instead of one for x and
// another for y.
void Perspective::ResetCorner(QSpinBox* x, QSpinBox* y)
{
    {
        const QSignalBlocker a(x), b(y);
        x->setValue(0);
        y->setValue(0);
    }
    session->Run();
}

void Perspective::Reset_1()
{
    ResetCorner(ui->spinBox_T1X, ui->spinBox_T1Y);
}

void Perspective::Reset_2()
{
    ResetCorner(ui->spinBox_T2X, ui->spinBox_T2Y);
}

// Button 3 clears the B1 pair, which is the fourth in CornerBoxes, and button 4 the B2 pair, which
// is the third.
void Perspective::Reset_3()
{
    ResetCorner(ui->spinBox_B1X, ui->spinBox_B1Y);
}

void Perspective::Reset_4()
{
    ResetCorner(ui->spinBox_B2X, ui->spinBox_B2Y);
}
