// Straightening the image along a drawn line: the line becomes horizontal
// (or vertical) by a rotation of at most a quarter turn either way.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Rotates the image so that a line drawn on it becomes level or upright. A finished line reaches
// RotateWithLineAfterDrawn, which turns its direction into lineAngle and calls RotateWithLine to
// show the result. Later changes of fill or area come back through the session to
// RotateWithLineCalculate, which repeats the rotation with the stored angle once lineRotated is
// set. RotateWithLineReset clears both and puts the first image back. OK and Cancel both clear the
// line, leave the drawing mode and disconnect from the scene before they close.
QGroupBox* PlacedBox(QWidget* panel, const QString& title, const QRect& place)
{
    auto* box = new QGroupBox(title, panel);
    box->setGeometry(place);
    box->setStyleSheet(QStringLiteral("background-color: rgb(200, 200, 200);"));
    return box;
}

// The line's direction (anticlockwise on screen, 0 <= theta < 360) as the
// clockwise rotation in -90 .. 90 that makes it level.
double LevellingAngle(double theta)
{
    // Drawing a line from its other end must give the same result: 30 stays 30 here, and 210
    // becomes 30 by the next case.
    if (theta <= 90.0)
        return theta;
    // Lines drawn leftwards lose a half turn: 170 gives -10, a small anticlockwise turn, and 270
    // gives 90.
    if (theta <= 270.0)
        return theta - 180.0;
    // Lines falling to the right: 350 gives -10.
    return theta - 360.0;
}

}  // namespace

void userWidgets::CreateGUI_RotateWithLine()
{
    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    Scene* scene = mainWindow->GetScene();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    scene->SetDrawingMode(SceneDrawingMode::Line, 0, 99999);
    // Starts from a line of no length, so that nothing drawn before the panel opened is taken for
    // the user's line.
    scene->line = QLineF(QPointF(0, 0), QPointF(0, 0));
    Geometry_SetUp(QSize(320, 250), QStringLiteral("Rotate image with Line  ( +/- 90° ) "), ok);
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    const bool eightBits = initialImage.depth() == CV_8U;

    QGroupBox* hintBox = PlacedBox(this, QString(), QRect(10, 10, 220, 60));
    lineHint = new QLabel;
    lineHint->setStyleSheet(QStringLiteral("color: blue; background-color: rgb(200, 200, 200);"));
    // Narrow margins: the hint's three lines need the box's whole height.
    auto* hintColumn = new QVBoxLayout(hintBox);
    hintColumn->setContentsMargins(6, 0, 6, 0);
    hintColumn->addWidget(lineHint);

    QGroupBox* drawBox = PlacedBox(this, QStringLiteral(" Draw Line "), QRect(10, 75, 220, 50));
    lineHorizontal = new ClassQRadioButton(QStringLiteral(" Horizontal "));
    lineVertical = new ClassQRadioButton(QStringLiteral(" Vertical "));
    lineHorizontal->setChecked(true);
    auto* drawRow = new QHBoxLayout(drawBox);
    // Under its title the box leaves the radio buttons little height.
    drawRow->setContentsMargins(6, 0, 6, 0);
    drawRow->addWidget(lineHorizontal);
    drawRow->addSpacing(15);
    drawRow->addWidget(lineVertical);
    drawRow->addStretch();

    QGroupBox* fillBox = PlacedBox(this, QStringLiteral(" Fill extra area level "), QRect(10, 130, 220, 65));
    lineFill = new QSpinBox;
    lineFill->setFixedSize(70, 22);
    lineFill->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // A typed fill level is reported when it is complete, so each digit does not rotate the image
    // again.
    lineFill->setKeyboardTracking(false);
    lineFill->setRange(0, eightBits ? 255 : 65535);
    lineFill->setSingleStep(eightBits ? 4 : 1024);
    lineFill->setValue(0);
    auto* fillRow = new QHBoxLayout(fillBox);
    fillRow->addWidget(lineFill);
    fillRow->addSpacing(10);
    fillRow->addWidget(
        new QLabel(eightBits ? QStringLiteral("0  -->  255 (white)") : QStringLiteral("0  --> 65535 (white)")));

    QGroupBox* areaBox = PlacedBox(this, QString(), QRect(10, 200, 220, 40));
    lineIncreaseArea = new ClassQCheckBox(QStringLiteral(" Increase Area of image"));
    auto* areaRow = new QHBoxLayout(areaBox);
    areaRow->addWidget(lineIncreaseArea);
    areaRow->addSpacing(50);

    QGroupBox* buttons = PlacedBox(this, QString(), QRect(235, 10, 75, 230));
    lineReset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* column = new QVBoxLayout(buttons);
    column->addWidget(ok);
    column->addWidget(lineReset);
    column->addWidget(cancel);
    column->addSpacing(155);

    // Geometry_SetUp left the context menu at 12, 10, 8, 2 and 0.
    lineAngle = 0.0;
    // Until a rotation has been shown, a change of fill or area has no angle to work with;
    // RotateWithLineCalculate tests this flag and does nothing.
    lineRotated = false;
    ok->setEnabled(false);
    lineReset->setEnabled(false);

    if (Calculate::Size_Exceeds(initialImage.cols, initialImage.rows, 250000000.0) ||
        Calculate::MatBytes_Exceed(initialImage, 220000000.0)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral("Large image : size or Mbytes"),
                                        QStringLiteral(" No increase area available ! "), QMessageBox::Warning);
        lineIncreaseArea->setEnabled(false);
        lineHint->setText(QStringLiteral(" Draw a line to set horizontal / vertical \n\n Reset to redo "));
    } else {
        // Connected in this branch alone, as the box is disabled for large images.
        connect(lineIncreaseArea, &QCheckBox::released, this, [this] { session->RequestCalculate(); });
        lineHint->setText(QStringLiteral(" Draw a line to set horizontal / vertical\n\n Reset to redo "));
    }
    session->SetCalculateSlot(&userWidgets::RotateWithLineCalculate);
    foreignClose = [this] { RotateWithLine_Cancel(); };

    // The scene belongs to the main window, not to this panel, so OK and Cancel have to cut this
    // connection themselves.
    connect(scene, &Scene::signal_LineByUser, this, &userWidgets::RotateWithLineAfterDrawn);
    connect(lineFill, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { session->RequestCalculate(); });
    // The angle was worked out for the other orientation, so a switch discards the rotation and
    // waits for a new line.
    connect(lineHorizontal, &QRadioButton::released, this, &userWidgets::RotateWithLineReset);
    connect(lineVertical, &QRadioButton::released, this, &userWidgets::RotateWithLineReset);
    connect(lineReset, &QPushButton::clicked, this, &userWidgets::RotateWithLineReset);
    connect(ok, &QPushButton::clicked, this, &userWidgets::RotateWithLineOk);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::RotateWithLine_Cancel);
}

// Decides whether a finished line rotates the image or starts over. After a rotation the next line
// resets, which clears lineRotated, and the one after it rotates again.
void userWidgets::RotateWithLineAfterDrawn()
{
    const QLineF line = mainWindow->GetScene()->line;
    double theta = line.angle();
    if (lineVertical->isChecked()) {
        // A quarter turn more lets LevellingAngle treat upright as level: a line at 80 becomes 170
        // and gives -10, that is 10 anticlockwise, which brings it to 90.
        theta += 90.0;
        // Brings the sum back into the range LevellingAngle expects: 300 becomes 390 and then 30.
        if (theta > 360.0)
            theta -= 360.0;
    }
    // A click without a drag, a line that needs no turn, or a line drawn on an already rotated
    // image.
    if (line.length() == 0.0 || lineRotated || theta == 0.0) {
        RotateWithLineReset();
        mainWindow->TextDisplayClear();
        TextDisplay_MainWindow(QStringLiteral("--->  Rotation Resetted  --->  Redo !"));
        return;
    }
    const double angle = LevellingAngle(theta);
    mainWindow->TextDisplayClear();
    // The log shows six significant digits; the rotation uses the full value.
    TextDisplay_MainWindow(QStringLiteral("Angle :   %1  degrees").arg(QString::number(angle, 'g', 6)));
    lineAngle = angle;
    RotateWithLine();
}

void userWidgets::RotateWithLine()
{
    const int fill = lineFill->value();
    const bool keepSize = !lineIncreaseArea->isChecked();
    const double angle = lineAngle;
    Scene* scene = mainWindow->GetScene();
    // Has to be a copy taken before Geometry_Show, since the scene's own line does not survive the
    // redraw.
    const QLineF drawn = scene->line;
    bool failed = false;
    const bool shown = Geometry_Show("RotateWithLine", [&](const cv::Mat& source, cv::Mat& result) {
        failed = !Calculate::RotateMat(source, result, angle, keepSize, fill);
        return !failed;
    });
    if (failed)
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in RotateMat "));
    // If the first attempt shows nothing, lineRotated stays false and the next line is tried as a
    // new rotation instead of a reset.
    if (!shown)
        return;
    // Rebuilding the scene forgets the line; a second line compares with it.
    scene->line = drawn;
    lineReset->setEnabled(true);
    lineRotated = true;
}

void userWidgets::RotateWithLineCalculate()
{
    if (lineRotated)
        RotateWithLine();
}

void userWidgets::RotateWithLineReset()
{
    // Comes before the image is restored, so that a waiting request does not outlive the rotation
    // it was meant for.
    session->Recompute()->Drop();
    lineAngle = 0.0;
    lineRotated = false;
    mainWindow->TextDisplayClear();
    session->ok->setEnabled(false);
    lineReset->setEnabled(false);
    // The viewer keeps its levels.
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The image is put back first, because the two calls after it size and display the scene from
    // the stream's current image.
    mainWindow->Set_CurrentImageAndInfos(initialImage, true, false);
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
}

void userWidgets::RotateWithLineOk()
{
    // Must come before the clean-up: a calculation run here passes through RotateWithLine, which
    // puts the drawn line back into the scene and would undo the clearing below.
    session->FlushCalculate();
    Scene* scene = mainWindow->GetScene();
    scene->line = QLineF(QPointF(0, 0), QPointF(0, 0));
    scene->SetDrawingMode(0, 0, 99999);
    // Cuts every signal from the scene to this panel, so a line drawn later can't start a rotation
    // from a panel that is closing.
    disconnect(scene, nullptr, this, nullptr);
    PanelSession::Family family;
    family.doneLine =
        QStringLiteral("---> OK :   Rotation done    %1 degrees").arg(QString::number(lineAngle, 'g', 6));
    session->SetFamily(family);
    session->Ok();
}

// Runs for the Cancel button and for foreignClose. The scene is cleaned up as in RotateWithLineOk,
// but no calculation is finished first, since the image goes back to its first state anyway.
void userWidgets::RotateWithLine_Cancel()
{
    Scene* scene = mainWindow->GetScene();
    scene->line = QLineF(QPointF(0, 0), QPointF(0, 0));
    scene->SetDrawingMode(0, 0, 99999);
    disconnect(scene, nullptr, this, nullptr);
    UpdateInitialSceneAndCancel();
}
