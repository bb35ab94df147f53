// The fill panels: every pixel of the image set to one intensity, by a
// slider (fill) or by a value box (set value, for a synthetic offset).
#include "panels/userWidgets.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Visu.h"

namespace {

// Replaces the current image with a uniform one, through two panels that share ShowFilled and the
// fields initialImage, fillValue and session. Each panel clones the current image before touching
// it, connects its controls, then runs its own calculate method once so the fill shows at opening.
// In the first panel the slider holds the value and the box mirrors it; in the second the box is
// alone. Each new value builds a fresh image with the size and type of the clone. OK hands over to
// the session, and Cancel goes back through the initial scene.
const char* const kFillGrey = "background-color: rgb(200, 200, 200);";
const char* const kValueGrey = "background-color: rgb(220, 220, 220);";

QSpinBox* IntensityBox(int maximum, int step, int value)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The range must come before the value: a new spin box stops at 99 and would cut a start value
    // of 128 down to 99.
    box->setRange(0, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// The current image as a uniform image of value in every channel; false
// when it cannot be made (the caller logs).
bool ShowFilled(MainWindow* mainWindow, const cv::Mat& like, int value, bool resetScene)
{
    try {
        OpenedStream* stream = mainWindow->GetOpenedStream();
        // Only the size and type of like are used. A new matrix is allocated instead of filling in
        // place, so the pixels of initialImage stay intact for Cancel, and Scalar::all gives each
        // channel the same value.
        stream->currentImage = cv::Mat(like.size(), like.type(), cv::Scalar::all(value));
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, resetScene);
        return true;
    } catch (const std::exception&) {
        // An allocation failure in OpenCV arrives here as an exception. Restoring the cursor does
        // nothing when no override is active, and the false result lets the caller write a message
        // naming itself.
        QApplication::restoreOverrideCursor();
        return false;
    }
}

}  // namespace

void userWidgets::CreateGUI_FillAll()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The controls are scaled from this number. With 256 the step is 1, the ticks are 16 apart and
    // the start is 128; with 65536 they are 256, 4096 and 32768. The largest selectable value is
    // range - 1.
    const int range = current.depth() == CV_8U ? 256 : 65536;
    // Both fill panels leave the scene as it is and write their own lines.
    session = PanelSession::LeavingScene(this, mainWindow);
    setFixedSize(315, 120);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    setWindowTitle(QStringLiteral("Fill constant intensity"));

    auto* adjust = new QGroupBox(range == 256 ? QStringLiteral(" Intensity adjust :   0 --> 255")
                                              : QStringLiteral(" Intensity adjust :   0 --> 65535"),
                                 this);
    adjust->setGeometry(10, 10, 220, 100);
    adjust->setStyleSheet(QLatin1String(kFillGrey));
    fillSlider = new ClassQSlider(Qt::Horizontal);
    fillSlider->setFixedSize(200, 22);
    fillSlider->setTickPosition(QSlider::TicksBelow);
    fillSlider->setTickInterval(range / 16);
    fillSlider->setRange(0, range - 1);
    fillSlider->setSingleStep(range / 256);
    fillSlider->setValue(range / 2);
    // Without tracking, the slider reports its value when the handle is released, so a drag costs
    // one fill and not one per position passed.
    fillSlider->setTracking(false);
    fillValue = IntensityBox(range - 1, range / 256, range / 2);
    // Typing 200 reports once, on Enter or loss of focus, and not for 2, 20 and 200 in turn.
    fillValue->setKeyboardTracking(false);
    auto* adjustColumn = new QVBoxLayout(adjust);
    adjustColumn->addWidget(fillSlider);
    adjustColumn->addWidget(fillValue);

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(235, 10, 75, 100);
    buttons->setStyleSheet(QLatin1String(kFillGrey));
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(ok);
    buttonColumn->addWidget(cancel);
    buttonColumn->addSpacing(130);

    // current refers to the stream's own image, which the first fill replaces, so the deep copy
    // has to be taken before FillAll_Calculate runs.
    initialImage = current.clone();
    // The spin box's slot is the local contrast panel's: it moves these.
    contrastSlider = fillSlider;
    contrastValue = fillValue;
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };
    connect(fillValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::FillAll_SpinBox);
    connect(fillSlider, &QSlider::valueChanged, this, &userWidgets::FillAll_Calculate);
    connect(ok, &QPushButton::clicked, this, &userWidgets::FillAll_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    // The start values were set before the signals were connected, so no slot has run yet and the
    // first fill has to be asked for.
    FillAll_Calculate();
}

void userWidgets::FillAll_SpinBox()
{
    EqualizeHistogram_SpinBox();
}

// Reads the slider and copies its value to the box with signals blocked; otherwise the box would
// answer through FillAll_SpinBox and act on the slider again. The earlier blocking state is put
// back instead of being forced off, which keeps a block set by a caller.
void userWidgets::FillAll_Calculate()
{
    const int value = fillSlider->value();
    const bool blocked = fillValue->blockSignals(true);
    fillValue->setValue(value);
    fillValue->blockSignals(blocked);
    if (!ShowFilled(mainWindow, initialImage, value, true))
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in FillAll_Calculate"));
}

void userWidgets::FillAll_Ok()
{
    session->Ok();
}

void userWidgets::CreateGUI_FillConstant()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    const bool eightBits = current.depth() == CV_8U;
    session = PanelSession::LeavingScene(this, mainWindow);
    session->SetUpWindow(QSize(320, 85), eightBits ? QStringLiteral("Set pixels intensity value : 8 bits image")
                                                   : QStringLiteral("Set pixels intensity value : 16 bits image"));

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(237, 10, 75, 65);
    buttons->setStyleSheet(QLatin1String(kValueGrey));
    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(ok);
    buttonColumn->addWidget(cancel);

    auto* valueGroup = new QGroupBox(eightBits ? QStringLiteral("Value  0 --> 255 ADU ( black to White )")
                                               : QStringLiteral("Value  0 --> 65535 ADU ( black to White )"),
                                     this);
    valueGroup->setGeometry(10, 10, 220, 65);
    valueGroup->setStyleSheet(QLatin1String(kValueGrey));
    // Both start at a quarter of the range: 64 of 256 and 16384 of 65536. The 16 bits step of 200
    // keeps the arrows useful over the wider range.
    fillValue = eightBits ? IntensityBox(255, 1, 64) : IntensityBox(65535, 200, 16384);
    auto* valueRow = new QHBoxLayout(valueGroup);
    valueRow->addWidget(fillValue);
    valueRow->addSpacing(80);

    initialImage = current.clone();
    session->ReduceContextMenu();
    foreignClose = [this] { FillConstant_Cancel(); };
    connect(ok, &QPushButton::clicked, this, &userWidgets::FillConstant_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::FillConstant_Cancel);
    // Keyboard tracking is left on here, so each typed digit that changes the value refills the
    // image at once.
    connect(fillValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::FillConstant_Calculate);
    FillConstant_Calculate();
}

void userWidgets::FillConstant_Calculate()
{
    // The box stays silent while the image is rebuilt and shown, so a change of value in that time
    // does not start a second fill inside this one.
    const bool blocked = fillValue->blockSignals(true);
    if (!ShowFilled(mainWindow, initialImage, fillValue->value(), false))
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in FillConstant_Calculate"));
    fillValue->blockSignals(blocked);
}

void userWidgets::FillConstant_Ok()
{
    // The clear comes before the two lines, or it would wipe them. The box is read before the
    // session takes over the end of the panel.
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("---> OK :    ' Set pixels intensity ' done   %1 ADU").arg(fillValue->value()));
    TextDisplay_MainWindow(
        QStringLiteral("TIP :    if image is used as a synthetic OFFSET FILE pay attention to the level."));
    session->Ok();
}

void userWidgets::FillConstant_Cancel()
{
    // foreignClose leads back to this method. It is emptied before close() so that a close handler
    // that runs it cannot enter the cancel a second time. The scene is put back while the panel
    // still exists.
    foreignClose = nullptr;
    UpdateInitialScene();
    close();
}
