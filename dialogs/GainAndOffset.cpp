/*
 * Computes a new image from per-channel gains and offsets and shows it while the user adjusts
 * them. A changed box or slider asks the ImageDialogSession for a run; the session calls back
 * GainOfChannels_Calculate, which reads the widgets, works on the session's initial image and
 * hands the result back to the session for display. The widgets are thus the only store of the
 * parameters. Code that sets several of them at once blocks their signals first, then triggers at
 * most one run or redisplay itself.
 */
#include "dialogs/GainAndOffset.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_ColorSpace.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_GainAndOffset.h"
#include "view/Scene.h"
#include "view/Visu.h"

GainAndOffset::GainAndOffset(MainWindow* parent, bool wholeImage)
    : QDialog(parent), wholeImage(wholeImage), ui(new Ui::GainAndOffset), mainWindow(parent)
{
    // Qt deletes the dialog once it closes, so it has to be created with new, and pointers to it
    // are invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));

    ImageDialogSession::Settings settings;
    settings.contextActions = {12, 10, 8, 2, 0};
    settings.work8BitsAs16 = false;
    settings.cancelResetsLevels = false;
    session = new ImageDialogSession(this, mainWindow, settings);
    session->SetRoles({ui->pushButton_Ok, ui->pushButton_DoAll, nullptr, ui->pushButton_Reset, ui->checkBox_Preview});
    // The callback holds this without owning it; the session is created with the dialog as its
    // first argument and is used only during the dialog's life.
    session->SetRun([this] { GainOfChannels_Calculate(); });
    session->Lock();

    if (wholeImage) {
        setWindowTitle(QStringLiteral("Offset - Gain of Channels "));
    } else {
        setWindowTitle(QStringLiteral("Offset - Gain of Channels  ( use ROI ) "));
        ui->pushButton_DoAll->setEnabled(false);
    }
    ScreenPlacement_Move(this, QPoint(900, 190));
    WindowFrame_Set(this);
    SetStyleSlider(ui->Slider_red, 255, 240, 240);
    SetStyleSlider(ui->Slider_green, 240, 255, 240);
    SetStyleSlider(ui->Slider_blue, 240, 240, 255);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    const bool eightBits = stream->currentImage.depth() == CV_8U;
    for (QSpinBox* offset : {ui->spinBox_offsetRed, ui->spinBox_offsetGreen, ui->spinBox_offsetBlue}) {
        // The offset can move a sample over its whole range in both directions. 8-bit images get
        // -255 to 255 in steps of 1; every other depth gets -65535 to 65535 in steps of 250, as
        // single steps would hardly show there.
        offset->setRange(eightBits ? -255 : -65535, eightBits ? 255 : 65535);
        offset->setSingleStep(eightBits ? 1 : 250);
    }
    // Needed before any run: GainOfChannels_Calculate and UpdateInitialScene both read
    // session->initialImage.
    session->TakeInitialImage();
    session->wholeImageAllowed = wholeImage;
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);

    // Calculations look at the session's wholeImageMode, not at this class's wholeImage, which is
    // const and only records how the dialog was opened.
    session->SetRegionMode(!wholeImage);
    if (wholeImage)
        ui->pushButton_DoAll->hide();
    {
        const QSignalBlocker blocker(ui->checkBox_Preview);
        ui->checkBox_Preview->setChecked(true);
    }
    // Nothing can be accepted, previewed or reset before a first result. The session knows these
    // widgets through SetRoles; the only one this class enables again itself is Reset, in
    // GainOfChannels_Preview. The casts give the list a single element type, which the loop needs.
    for (QWidget* off : {static_cast<QWidget*>(ui->checkBox_Preview), static_cast<QWidget*>(ui->pushButton_Ok),
                         static_cast<QWidget*>(ui->pushButton_DoAll), static_cast<QWidget*>(ui->pushButton_Reset)})
        off->setEnabled(false);

    // The box and the slider of a colour share one slot, and GainPairModified finds out through
    // sender() which of them moved.
    connect(ui->spinBox_gainRed, qOverload<int>(&QSpinBox::valueChanged), this,
            &GainAndOffset::GainOfChannels_GainRedModified);
    connect(ui->Slider_red, &QSlider::valueChanged, this, &GainAndOffset::GainOfChannels_GainRedModified);
    connect(ui->spinBox_gainGreen, qOverload<int>(&QSpinBox::valueChanged), this,
            &GainAndOffset::GainOfChannels_GainGreenModified);
    connect(ui->Slider_green, &QSlider::valueChanged, this, &GainAndOffset::GainOfChannels_GainGreenModified);
    connect(ui->spinBox_gainBlue, qOverload<int>(&QSpinBox::valueChanged), this,
            &GainAndOffset::GainOfChannels_GainBlueModified);
    connect(ui->Slider_blue, &QSlider::valueChanged, this, &GainAndOffset::GainOfChannels_GainBlueModified);
    // Offsets have no slider to keep in step, so their changes go straight to the session.
    for (QSpinBox* offset : {ui->spinBox_offsetRed, ui->spinBox_offsetGreen, ui->spinBox_offsetBlue})
        connect(offset, qOverload<int>(&QSpinBox::valueChanged), session, &ImageDialogSession::Request);
    // released comes only from the user's action, so the setChecked calls in this class do not
    // start a preview.
    connect(ui->checkBox_Preview, &QCheckBox::released, this, &GainAndOffset::GainOfChannels_Preview);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_Ok);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_Reset);
    connect(ui->pushButton_DoAll, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_DoAll);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_Cancel);
    connect(ui->pushButton_Reset_Red, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_ResetRed);
    connect(ui->pushButton_Reset_Green, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_ResetGreen);
    connect(ui->pushButton_Reset_Blue, &QPushButton::clicked, this, &GainAndOffset::GainOfChannels_ResetBlue);
}

GainAndOffset::~GainAndOffset()
{
    delete ui;
}

// Deliberately empty: QDialog's own handler would let Escape reject the dialog without passing
// through GainOfChannels_Cancel, and Enter press a default button.
void GainAndOffset::keyPressEvent(QKeyEvent*) {}

void GainAndOffset::UpdateInitialScene()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Drops only the stream's reference. cv::Mat counts references, so initialImage keeps its
    // pixels even if both shared them.
    stream->currentImage.release();
    mainWindow->Set_CurrentImageAndInfos(session->initialImage, true, true);
    // Scene size, levels and display are all taken from currentImage, so they have to follow the
    // call that sets it again.
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

// Copies the value of the widget that moved to its partner, with the partner's signals blocked;
// otherwise the partner would call this slot again and request a second run. Dragging the slider
// to 130 sets the box to 130 and makes one request. It relies on sender(), so it has to be reached
// through a signal: called directly, it would take the slider as the source.
void GainAndOffset::GainPairModified(QSpinBox* box, QSlider* slider)
{
    if (sender() == box) {
        const QSignalBlocker blocker(slider);
        slider->setValue(box->value());
    } else {
        const QSignalBlocker blocker(box);
        box->setValue(slider->value());
    }
    session->Request();
}

void GainAndOffset::GainOfChannels_GainRedModified()
{
    GainPairModified(ui->spinBox_gainRed, ui->Slider_red);
}

void GainAndOffset::GainOfChannels_GainGreenModified()
{
    GainPairModified(ui->spinBox_gainGreen, ui->Slider_green);
}

void GainAndOffset::GainOfChannels_GainBlueModified()
{
    GainPairModified(ui->spinBox_gainBlue, ui->Slider_blue);
}

// Run callback of the session. It starts from the initial image each time, so successive changes
// replace each other instead of adding up. Gains are percentages: a box at 125 gives a factor of
// 1.25.
void GainAndOffset::GainOfChannels_Calculate()
{
    // Blue first, as the planes are stored.
    const double factors[3] = {ui->spinBox_gainBlue->value() / 100.0, ui->spinBox_gainGreen->value() / 100.0,
                               ui->spinBox_gainRed->value() / 100.0};
    const double offsets[3] = {double(ui->spinBox_offsetBlue->value()), double(ui->spinBox_offsetGreen->value()),
                               double(ui->spinBox_offsetRed->value())};
    // Exact comparison works here: the boxes hold integers, and 100 / 100.0 is exactly 1. The
    // neutral setting needs no computation.
    if (offsets[0] == 0 && offsets[1] == 0 && offsets[2] == 0 && factors[0] == 1 && factors[1] == 1 &&
        factors[2] == 1) {
        session->ShowNeutral();
        return;
    }
    try {
        const cv::Mat& initial = session->initialImage;
        cv::Rect roi(0, 0, initial.cols, initial.rows);
        // roi covers the full image unless the session is in region mode, where GetRegion supplies
        // it. Without a region the method leaves before the wait cursor is set, so there is
        // nothing to undo.
        if (!session->wholeImageMode && !session->GetRegion(roi))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cv::Mat result;
        // initial(roi) is a view on the initial image's pixels, not a copy. A rectangle reaching
        // outside the image makes OpenCV throw, which ends in the handler below.
        const bool done = Calculate::Channels_Linear(initial(roi), result, factors, offsets);
        QApplication::restoreOverrideCursor();
        if (!done) {
            session->ShowFailure(QStringLiteral("ERROR :  in Channels_Linear"));
            return;
        }
        if (session->wholeImageMode)
            session->ShowWholeResult(result);
        else
            session->ShowRegionResult(roi, result);
    } catch (const std::exception&) {
        // The exception may have come before or after the cursor was restored, so the whole stack
        // is emptied; overrideCursor() returns null once none is left. This also removes cursors
        // set by callers.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("MEMORY ERROR : in GainOfChannels_Calculate \nPLEASE CLOSE DIALOG !"));
    }
}

void GainAndOffset::GainOfChannels_Preview()
{
    session->Preview();
    // Reset follows the tick: it is available only while the preview is on.
    ui->pushButton_Reset->setEnabled(ui->checkBox_Preview->isChecked());
}

void GainAndOffset::GainOfChannels_Ok()
{
    mainWindow->TextDisplay(QStringLiteral("--->  OK :   Gain of Channels done !"));
    session->Ok();
}

void GainAndOffset::GainOfChannels_Reset()
{
    session->Drop();
    {
        // The blockers last until the end of this scope, UpdateInitialScene included. Without them
        // the value changes below would request runs, although the initial image is put back
        // directly and needs no calculation.
        QSignalBlocker blockers[] = {QSignalBlocker(ui->spinBox_offsetRed),   QSignalBlocker(ui->spinBox_offsetGreen),
                                     QSignalBlocker(ui->spinBox_offsetBlue),  QSignalBlocker(ui->spinBox_gainRed),
                                     QSignalBlocker(ui->spinBox_gainGreen),   QSignalBlocker(ui->spinBox_gainBlue),
                                     QSignalBlocker(ui->Slider_red),          QSignalBlocker(ui->Slider_green),
                                     QSignalBlocker(ui->Slider_blue),         QSignalBlocker(ui->checkBox_Preview)};
        for (QSpinBox* offset : {ui->spinBox_offsetRed, ui->spinBox_offsetGreen, ui->spinBox_offsetBlue})
            offset->setValue(0);
        for (QSpinBox* gain : {ui->spinBox_gainRed, ui->spinBox_gainGreen, ui->spinBox_gainBlue})
            gain->setValue(100);
        for (QSlider* slider : {ui->Slider_red, ui->Slider_green, ui->Slider_blue})
            slider->setValue(100);
        ui->checkBox_Preview->setChecked(true);
        for (QWidget* off : {static_cast<QWidget*>(ui->pushButton_Ok), static_cast<QWidget*>(ui->pushButton_Reset),
                             static_cast<QWidget*>(ui->pushButton_DoAll), static_cast<QWidget*>(ui->checkBox_Preview)})
            off->setEnabled(false);
        UpdateInitialScene();
    }
}

void GainAndOffset::GainOfChannels_DoAll()
{
    session->DoAll();
}

void GainAndOffset::GainOfChannels_Cancel()
{
    session->Cancel();
}

// Makes one channel neutral and leaves the others: with blue at 120, resetting red still runs with
// a blue factor of 1.2. The slider is not tested because it mirrors the gain box. The blockers
// keep the three changes from requesting runs of their own, so the single Run at the end does the
// work.
void GainAndOffset::ResetChannel(QSpinBox* offset, QSpinBox* gain, QSlider* slider)
{
    if (offset->value() == 0 && gain->value() == 100)
        return;
    {
        const QSignalBlocker a(offset), b(gain), c(slider);
        offset->setValue(0);
        gain->setValue(100);
        slider->setValue(100);
    }
    session->Run();
}

void GainAndOffset::GainOfChannels_ResetRed()
{
    ResetChannel(ui->spinBox_offsetRed, ui->spinBox_gainRed, ui->Slider_red);
}

void GainAndOffset::GainOfChannels_ResetGreen()
{
    ResetChannel(ui->spinBox_offsetGreen, ui->spinBox_gainGreen, ui->Slider_green);
}

void GainAndOffset::GainOfChannels_ResetBlue()
{
    ResetChannel(ui->spinBox_offsetBlue, ui->spinBox_gainBlue, ui->Slider_blue);
}
