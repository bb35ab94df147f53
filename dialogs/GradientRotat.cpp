/*
 * Applies a rotational gradient around a chosen centre, optionally followed by a contrast step. A
 * double click in the scene fills the centre boxes; the Calculate button then goes through the
 * session's Run to Compute, which reads the widgets, filters the session's initial image and
 * replaces the stream's current image. Changing a value alone computes nothing. The session's
 * wholeImageResult flag and the Ok button are set together after a successful filter and cleared
 * together by Reset.
 */
#include "dialogs/GradientRotat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QSignalBlocker>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Tone.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_GradientRotat.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Contrast step applied after the filter; kNone remains when none of the three radio buttons
// tested in Compute is checked.
enum ContrastOption { kNone = 0, kLocalContrast = 1, kContrast = 2, kEqualize = 3 };

}  // namespace

GradientRotat::GradientRotat(MainWindow* parent) : QDialog(parent), mainWindow(parent), ui(new Ui::GradientRotat)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ScreenPlacement_Move(this, QPoint(900, 190));
    WindowFrame_Set(this);
    setWindowTitle(QStringLiteral("Rotational-Gradient for comets"));

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("ROTATIONAL-GRADIENT : to visualize details on comets and more."));
    mainWindow->TextDisplay(QStringLiteral("--->  Double-click on a center point, adjust parameter(s) then Calculate"));

    // The filtered result is always 16-bit: an 8-bit image is not widened
    // while the dialog is open.
    ImageDialogSession::Settings settings;
    settings.contextActions = {12, 10, 8, 2, 0};
    settings.work8BitsAs16 = false;
    settings.cancelResetsLevels = false;
    settings.exceptionLine = QStringLiteral("Exception Error :  in  GradientRotat_Calculate()\n");
    session = new ImageDialogSession(this, mainWindow, settings);
    // Only Ok and Preview are handed to the session. Reset is left null because this class handles
    // it alone, and nothing here disables it.
    session->SetRoles({ui->pushButton_Ok, nullptr, nullptr, nullptr, ui->checkBox_Preview});
    session->SetRun([this] { Compute(); });
    // Resting drawing mode: a double click on the image picks the centre.
    session->SetRegionMode(false);
    session->Lock();

    SetStyleButton_Standard(ui->pushButton_Calculate, 0, 0, 255);
    session->TakeInitialImage();
    session->ClearViewer();

    ui->pushButton_Ok->setEnabled(false);
    ui->checkBox_Preview->setEnabled(false);
    ui->checkBox_Preview->setChecked(true);

    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &GradientRotat::GradientRotat_Ok);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &GradientRotat::GradientRotat_Reset);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &GradientRotat::GradientRotat_Cancel);
    connect(ui->pushButton_Calculate, &QPushButton::clicked, this, &GradientRotat::GradientRotat_Calculate);
    connect(ui->checkBox_Preview, &QCheckBox::released, this, &GradientRotat::GradientRotat_Preview);
    // Stays active as long as the dialog exists, so the centre can be picked again at any time; Qt
    // removes the connection when the dialog is destroyed.
    connect(mainWindow->GetScene(), &Scene::signal_DoubleClicked, this, &GradientRotat::GradientRotat_CenterSelected);
}

GradientRotat::~GradientRotat()
{
    delete ui;
}

// Swallows the keys so that Escape cannot reject the dialog around GradientRotat_Cancel and Enter
// cannot press a button.
void GradientRotat::keyPressEvent(QKeyEvent*) {}

void GradientRotat::UpdateInitialScene()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    stream->currentImage.release();
    mainWindow->Set_CurrentImageAndInfos(session->initialImage, true, true);
    // Size, levels and display are read from currentImage, which the call above has just refilled
    // from the initial image.
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
}

void GradientRotat::GradientRotat_Ok()
{
    mainWindow->TextDisplay(QStringLiteral("--->  OK :   Rotational-Gradient done !"));
    session->Ok();
}

// Clears the two filter strengths but keeps the centre and the contrast choice, so the user can
// try other values around the same point. Until one strength is raised again, Calculate just shows
// the initial image.
void GradientRotat::GradientRotat_Reset()
{
    {
        const QSignalBlocker a(ui->doubleSpinBox_angular), b(ui->doubleSpinBox_radial);
        ui->doubleSpinBox_angular->setValue(0);
        ui->doubleSpinBox_radial->setValue(0);
    }
    ui->pushButton_Ok->setEnabled(false);
    {
        const QSignalBlocker blocker(ui->checkBox_Preview);
        ui->checkBox_Preview->setEnabled(false);
        ui->checkBox_Preview->setChecked(true);
    }
    // Cleared along with the Ok button, since the image shown next is the initial one and no
    // longer a result.
    session->wholeImageResult = false;
    UpdateInitialScene();
}

void GradientRotat::GradientRotat_Cancel()
{
    session->Cancel();
}

void GradientRotat::GradientRotat_Calculate()
{
    session->Run();
}

// Run callback of the session. It filters the initial image each time, so pressing Calculate twice
// does not filter a filtered image.
void GradientRotat::Compute()
{
    int option = kNone;
    if (ui->radioButton_Lcontrast->isChecked())
        option = kLocalContrast;
    if (ui->radioButton_contrast->isChecked())
        option = kContrast;
    if (ui->radioButton_equalize->isChecked())
        option = kEqualize;

    const cv::Mat& initial = session->initialImage;
    const cv::Point2f centre(static_cast<float>(ui->doubleSpinBox_xc->value()),
                             static_cast<float>(ui->doubleSpinBox_yc->value()));
    // Depends on the centre as well as the image size, so it is worked out again for each run.
    const float radius = Calculate::MaxRadiusFromCenter(initial, centre);
    const float angle = static_cast<float>(ui->doubleSpinBox_angular->value());
    const float shift = static_cast<float>(ui->doubleSpinBox_radial->value());
    OpenedStream* stream = mainWindow->GetOpenedStream();
    Visu* visu = mainWindow->GetVisu();

    // Each return below restores the cursor itself; a new way out has to do the same, or the wait
    // cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Both strengths have to be under 0.1 to skip the filter: angle 5 with shift 0 is still
    // computed, and so is a value of exactly 0.1.
    if (shift < 0.1f && angle < 0.1f) {
        // Nothing to filter: the initial image again, the buttons as they were.
        mainWindow->Set_CurrentImageAndInfos(initial, false, false);
        visu->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
        QApplication::restoreOverrideCursor();
        return;
    }
    cv::Mat filtered;
    // On failure the current image, the flag and the buttons stay as they were, so an earlier
    // result can still be accepted.
    if (!Calculate::RotationalGradient_Transform(initial, filtered, centre, radius, shift, angle, 9)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   in RotationalGradient_Transform() !"));
        QApplication::restoreOverrideCursor();
        return;
    }
    cv::Mat result;
    bool done = true;
    switch (option) {
    case kLocalContrast:
        done = Calculate::EqualizeHistogramCLAHE(filtered, result, 5);
        break;
    case kContrast:
        done = Calculate::AutoStretch_Thumbnail(filtered, result);
        break;
    case kEqualize:
        done = Calculate::EqualizeHistogram_Lightness(filtered, result);
        break;
    default:
        break;
    }
    // A contrast service that gives nothing back leaves the filtered image.
    if (option == kNone || !done || result.empty())
        result = filtered;
    // Shares the pixels of result instead of copying them; they stay alive after the local
    // variables are gone.
    stream->currentImage = result;
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    // Levels set for the previous image do not suit the filtered one. They are reset without
    // drawing, so the image is drawn once, by the next call.
    visu->ResetLevels_NoDisplay();
    visu->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    session->wholeImageResult = true;
    ui->pushButton_Ok->setEnabled(true);
    {
        const QSignalBlocker blocker(ui->checkBox_Preview);
        ui->checkBox_Preview->setEnabled(true);
        ui->checkBox_Preview->setChecked(true);
    }
    QApplication::restoreOverrideCursor();
}

void GradientRotat::GradientRotat_Preview()
{
    // Qt stacks override cursors, so this pair stays balanced even if the session sets and
    // restores one of its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    session->Preview();
    QApplication::restoreOverrideCursor();
}

void GradientRotat::GradientRotat_CenterSelected()
{
    Scene* scene = mainWindow->GetScene();
    const QPointF point = scene->pressPoint;
    // Points left of or above the scene origin are ignored before the overlay is touched, so an
    // earlier cross remains.
    if (point.x() < 0 || point.y() < 0)
        return;
    // Removes the previous cross first, so only the latest candidate is marked.
    scene->RemoveOverlayItems();
    scene->DrawCross(point, 30, 0, QColor(255, 100, 255));

    QMessageBox box(QMessageBox::Information, QStringLiteral(" Center Point "),
                    QStringLiteral("Validate your point ?\n"), QMessageBox::Yes | QMessageBox::No, this,
                    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    box.setDefaultButton(QMessageBox::Yes);
    box.move(pos() + QPoint(20, 120));
    // exec() waits for the answer. No removes the cross but leaves the centre boxes at their
    // earlier values; Yes keeps the cross as a marker.
    if (box.exec() == QMessageBox::No) {
        scene->RemoveOverlayItems();
        return;
    }
    // The boxes round to their decimals and clamp to their range, and Compute reads the boxes; the
    // line logged below shows the point as clicked. Nothing is computed until Calculate is
    // pressed.
    ui->doubleSpinBox_xc->setValue(point.x());
    ui->doubleSpinBox_yc->setValue(point.y());
    mainWindow->TextDisplay(
        QStringLiteral("Center Point is :   ( %1   %2 )").arg(QString::number(point.x())).arg(QString::number(point.y())));
}
