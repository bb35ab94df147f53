/*
 * Pastes the main window's copy buffer onto the current image with a chosen position, scale, gain,
 * offset and opacity. The constructor converts the buffer once to the image's type; after that
 * Compose scales this copy, finds where it meets the session's initial image, blends the two and
 * hands the composite to the session. Changes in the spin boxes reach Compose through the
 * session's Request, a double click in the scene or the Zero button through Paste_Adjust. The last
 * position and scale that worked are kept, so that refused values can be put back in the controls.
 */
#include "dialogs/DialogPaste.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <new>

#include "app/MainWindow.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Paste.h"
#include "calculate/Calculate_Roi.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_DialogPaste.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Limit on the scaled image's pixel count: a 5000 x 5000 image at scale 3 has 225 million pixels
// and passes, at scale 3.2 it has 256 million and is refused.
constexpr double kPasteMaxPixels = 250000000.0;

}  // namespace

// Can give up early, on an empty buffer, a failed conversion or a lack of memory. usable is set on
// the last line, so it tells a complete dialog from one that is already closing.
DialogPaste::DialogPaste(MainWindow* parent) : QDialog(parent), mainWindow(parent), ui(new Ui::DialogPaste)
{
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this);
    ui->setupUi(this);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ScreenPlacement_Move(this, QPoint(900, 190));

    const cv::Mat& buffer = mainWindow->CopyBuffer();
    if (buffer.empty()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :    DialogPaste empty ! "));
        close();
        return;
    }

    ImageDialogSession::Settings settings;
    settings.contextActions = {};
    settings.work8BitsAs16 = false;
    settings.cancelResetsLevels = false;
    session = new ImageDialogSession(this, mainWindow, settings);
    session->SetRoles({ui->pushButton_1, nullptr, nullptr, nullptr, nullptr});
    session->SetRun([this] { Compose(); });
    session->Lock();

    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The offset is in levels of the image pasted onto, since the buffer is converted to that
    // type. Its range spans the full scale both ways, and the 16-bit step of 256 equals one 8-bit
    // level.
    if (stream->currentImage.depth() == CV_16U) {
        ui->spinBox_offset->setRange(-65535, 65535);
        ui->spinBox_offset->setSingleStep(256);
        setWindowTitle(QStringLiteral("Paste image 16 bits :  %1 x %2 pixels").arg(buffer.cols).arg(buffer.rows));
    } else {
        ui->spinBox_offset->setRange(-255, 255);
        ui->spinBox_offset->setSingleStep(1);
        setWindowTitle(QStringLiteral("Paste image 8 bits :   %1 x %2 pixels").arg(buffer.cols).arg(buffer.rows));
    }
    moveStep = 10;
    // The form's own values serve as the first fallback, until a paste succeeds.
    lastPositionX = ui->spinBox_dx->value();
    lastPositionY = ui->spinBox_dy->value();
    lastScale = ui->doublespinBox_scale->value();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();

    try {
        session->TakeInitialImage();
        // Converted once: the buffer itself is never written.
        if (!Calculate::ConvertImageType_withScale(buffer, pasteImage, stream->currentImage.type())) {
            mainWindow->TextDisplay(QStringLiteral("ERROR :   in ConvertImageType_withScale !"));
            Paste_Cancel();
            return;
        }
    } catch (const std::bad_alloc&) {
        // Unwinds the whole stack of override cursors, as it is not known how many were set when
        // the exception was thrown.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("MEMORY ERROR :  in DialogPaste  !\n"));
        Paste_Cancel();
        return;
    }

    // Stays off until Compose has produced a composite.
    ui->pushButton_1->setEnabled(false);
    scene->SetDrawingMode(SceneDrawingMode::ClickPosition, 0, 99999);

    connect(ui->pushButton_1, &QPushButton::clicked, this, &DialogPaste::Paste_Ok);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &DialogPaste::Paste_Cancel);
    // A value set by code counts too: the move buttons just call setValue and rely on this signal
    // for the new composite.
    for (QSpinBox* box : {ui->spinBox_dx, ui->spinBox_dy, ui->spinBox_offset, ui->spinBox_opacity})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), session, &ImageDialogSession::Request);
    for (QDoubleSpinBox* box : {ui->doublespinBox_scale, ui->doublespinBox_gain})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), session, &ImageDialogSession::Request);
    connect(scene, &Scene::signal_PositionDoubleClicked, this, &DialogPaste::Paste_Do);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &DialogPaste::Paste_Reset);
    connect(ui->pushButton_Up, &QPushButton::clicked, this, &DialogPaste::Paste_MoveUp);
    connect(ui->pushButton_Down, &QPushButton::clicked, this, &DialogPaste::Paste_MoveDown);
    connect(ui->pushButton_Right, &QPushButton::clicked, this, &DialogPaste::Paste_MoveRight);
    connect(ui->pushButton_Left, &QPushButton::clicked, this, &DialogPaste::Paste_MoveLeft);
    connect(ui->pushButton_Zero, &QPushButton::clicked, this, &DialogPaste::Paste_MoveZero);
    usable = true;
}

DialogPaste::~DialogPaste()
{
    delete ui;
}

// Keeps Escape and Enter from ending the dialog through QDialog, past Paste_Ok and Paste_Cancel.
void DialogPaste::keyPressEvent(QKeyEvent*) {}

void DialogPaste::EnableValueControls(bool on)
{
    // The casts give the list a single element type, without which the loop's braces would not
    // compile. The position boxes are not part of it.
    for (QWidget* w : {static_cast<QWidget*>(ui->doublespinBox_scale), static_cast<QWidget*>(ui->spinBox_offset),
                       static_cast<QWidget*>(ui->doublespinBox_gain), static_cast<QWidget*>(ui->spinBox_opacity)})
        w->setEnabled(on);
}

void DialogPaste::Paste_Adjust()
{
    session->Run();
}

// Controls are disabled and the wait cursor set at the start, so each way out, early returns and
// exceptions included, has to undo both. Ok is enabled again only after a composite was shown.
void DialogPaste::Compose()
{
    EnableValueControls(false);
    ui->pushButton_1->setEnabled(false);
    mainWindow->TextDisplayClear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const int x = ui->spinBox_dx->value();
        const int y = ui->spinBox_dy->value();
        const double scale = ui->doublespinBox_scale->value();
        const double gain = ui->doublespinBox_gain->value();
        const int offset = ui->spinBox_offset->value();
        const double opacity = ui->spinBox_opacity->value();

        // Fractions are cut: 333 columns at scale 0.5 give 166. The size is checked before
        // Paste_Scale allocates the scaled image.
        const int w0 = static_cast<int>(pasteImage.cols * scale);
        const int h0 = static_cast<int>(pasteImage.rows * scale);
        if (Calculate::Size_Exceeds(w0, h0, kPasteMaxPixels)) {
            {
                // Blocked so that putting the old scale back does not ask for another run.
                const QSignalBlocker blocker(ui->doublespinBox_scale);
                ui->doublespinBox_scale->setValue(lastScale);
            }
            mainWindow->TextDisplay(QStringLiteral("Warning :   too large image :  Paste not Done !"));
            EnableValueControls(true);
            QApplication::restoreOverrideCursor();
            return;
        }
        cv::Mat scaled;
        Calculate::Paste_Scale(pasteImage, scale, scaled);
        const cv::Mat& initial = session->initialImage;
        cv::Rect dst, src;
        // Without an overlap there is nothing to blend, and the position returns to the last one
        // that worked: after a paste at 40, 20, a position outside the image puts 40, 20 back in
        // the boxes.
        if (!Calculate::Paste_Overlap(initial.size(), scaled.size(), x, y, dst, src)) {
            {
                const QSignalBlocker a(ui->spinBox_dx), b(ui->spinBox_dy);
                ui->spinBox_dx->setValue(lastPositionX);
                ui->spinBox_dy->setValue(lastPositionY);
            }
            EnableValueControls(true);
            QApplication::restoreOverrideCursor();
            ui->pushButton_1->setEnabled(false);
            return;
        }
        // Recorded after both checks, so a refused value cannot become the fallback.
        lastPositionX = x;
        lastPositionY = y;
        lastScale = scale;
        cv::Mat composite;
        // Blends onto the initial image and not the last composite, so moving the paste leaves no
        // trace at its former place.
        if (!Calculate::Paste_Composite(initial, scaled, src, dst, gain, offset, opacity, composite)) {
            EnableValueControls(true);
            QApplication::restoreOverrideCursor();
            return;
        }
        session->ShowWholeResult(composite);
        EnableValueControls(true);
        QApplication::restoreOverrideCursor();
        ui->pushButton_1->setEnabled(true);
    } catch (const std::bad_alloc&) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Memory Error "),
                                        QStringLiteral(" Close Dialog or Reduce size ? "), QMessageBox::Critical);
        EnableValueControls(true);
    } catch (const cv::Exception&) {
        // OpenCV reports a failed allocation as a cv::Exception, hence the same message as for
        // bad_alloc.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Memory Error "),
                                        QStringLiteral(" Close Dialog or Reduce size ? "), QMessageBox::Critical);
        EnableValueControls(true);
    }
}

void DialogPaste::Paste_Do()
{
    // The casts drop the fraction: a click at 120.8 gives 120. Both boxes change with signals
    // blocked, so the new position is composed once, not first with x alone.
    const QPointF position = mainWindow->GetScene()->pressPoint;
    {
        const QSignalBlocker a(ui->spinBox_dx), b(ui->spinBox_dy);
        ui->spinBox_dx->setValue(static_cast<int>(position.x()));
        ui->spinBox_dy->setValue(static_cast<int>(position.y()));
    }
    Paste_Adjust();
}

int DialogPaste::Step() const
{
    // 10 pixels, or 50 with the box ticked.
    return ui->checkBox->isChecked() ? moveStep * 5 : moveStep;
}

void DialogPaste::Paste_MoveUp()
{
    // Rows count downwards, so moving up lowers y. At the limit of the box the value does not
    // change, no signal is sent and nothing is recomputed.
    ui->spinBox_dy->setValue(ui->spinBox_dy->value() - Step());
}

void DialogPaste::Paste_MoveDown()
{
    ui->spinBox_dy->setValue(ui->spinBox_dy->value() + Step());
}

void DialogPaste::Paste_MoveRight()
{
    ui->spinBox_dx->setValue(ui->spinBox_dx->value() + Step());
}

void DialogPaste::Paste_MoveLeft()
{
    ui->spinBox_dx->setValue(ui->spinBox_dx->value() - Step());
}

void DialogPaste::Paste_MoveZero()
{
    {
        const QSignalBlocker a(ui->spinBox_dx), b(ui->spinBox_dy);
        ui->spinBox_dx->setValue(0);
        ui->spinBox_dy->setValue(0);
    }
    // Called directly because the boxes were blocked; it also composes when they already held 0,
    // where setValue would send no signal.
    Paste_Adjust();
}

void DialogPaste::Paste_Reset()
{
    session->Drop();
    {
        const QSignalBlocker a(ui->spinBox_dx), b(ui->spinBox_dy), c(ui->doublespinBox_scale),
            d(ui->doublespinBox_gain), e(ui->spinBox_offset), f(ui->spinBox_opacity);
        ui->checkBox->setChecked(false);
        ui->spinBox_dx->setValue(0);
        ui->spinBox_dy->setValue(0);
        ui->spinBox_offset->setValue(0);
        ui->doublespinBox_gain->setValue(1.0);
        ui->doublespinBox_scale->setValue(1.0);
        ui->spinBox_opacity->setValue(100);
        // Read back from the boxes, so the fallback is what they accepted after clamping to their
        // ranges.
        lastPositionX = ui->spinBox_dx->value();
        lastPositionY = ui->spinBox_dy->value();
        lastScale = ui->doublespinBox_scale->value();
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Lets go of the composite before the initial image is set as the current one.
    stream->currentImage.release();
    mainWindow->Set_CurrentImageAndInfos(session->initialImage, true, true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    // The paste is gone from the image, so the session's result flag and the Ok button are cleared
    // together.
    session->wholeImageResult = false;
    ui->pushButton_1->setEnabled(false);
}

void DialogPaste::Paste_Ok()
{
    session->Flush();
    // Written before session->Ok(), while the controls can still be read. The last % is literal:
    // an opacity of 80 prints as 80%.
    mainWindow->TextDisplay(QStringLiteral("--->  OK :  Paste Done     Scale  %1      Offset  %2       Gain  %3      "
                                           "Opacity   %4%")
                                .arg(QString::number(ui->doublespinBox_scale->value()))
                                .arg(ui->spinBox_offset->value())
                                .arg(QString::number(ui->doublespinBox_gain->value()))
                                .arg(QString::number(ui->spinBox_opacity->value())));
    session->Ok();
}

void DialogPaste::Paste_Cancel()
{
    try {
        session->Cancel();
    } catch (const std::bad_alloc&) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Memory Error "), QStringLiteral(" in Paste_Cancel "),
                                        QMessageBox::Critical);
        // If memory runs out while cancelling, the dialog still closes after the message.
        close();
    }
}
