// The clone stamp: Alt+click picks a source, each click lays a soft patch
// of it, fixed on the image as opened or following the clicks.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Drawing.h"
#include "calculate/Calculate_Rect.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Builds this panel's sliders at one height; width, range and starting value are the caller's. The
// slider has no parent yet: the layout it is added to hands it to the group box, which then owns
// it.
QSlider* CloneSlider(int width, int minimum, int maximum, int value)
{
    auto* slider = new ClassQSlider(Qt::Horizontal);
    slider->setFixedSize(width, 22);
    slider->setTickPosition(QSlider::TicksBelow);
    // The range goes in before the value: a new QSlider runs from 0 to 99, so setting the
    // opacity's 100 first would leave it at 99.
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    return slider;
}

// The captions are spaced with blanks to stand under the slider's marks, in two versions for two
// display scales. A change of slider width or range needs both texts set again.
QLabel* TickLabel(const QString& normal, const QString& large)
{
    auto* label = new QLabel;
    Label_SetTextForDisplayScale(label, normal, large);
    return label;
}

// Six significant digits without trailing zeros: 90.0 reads 90 and 1234.5678 reads 1234.57.
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

// The line of a stamp whose source or target lies outside the image.
QString OutsideLine(int failure)
{
    // The failure numbers come from the two area calculations. 1 has no line here, since
    // CloneStamp_ApplyArea reports its own outside case under that number; a value not listed
    // reads as 6.
    switch (failure) {
    case 2: return QStringLiteral("Clone is outside (2) !");
    case 3: return QStringLiteral("Clone is outside (3) !");
    case 4: return QStringLiteral("Clone is outside (4) !");
    case 5: return QStringLiteral("Clone is outside (5) !");
    default: return QStringLiteral("Clone is outside (6) !");
    }
}

}  // namespace

// Builds the controls, puts the panel into the state of no source and no stamp, and connects the
// signals last. From then on a click with the key held reaches CloneStamp_GetArea, a plain click
// reaches CloneStamp_ApplyArea, and a change of size makes the source void.
void userWidgets::CreateGUI_CloneStamp()
{
    // Its Ok rests the scene itself, before the log is cleared.
    session = PanelSession::LeavingScene(this, mainWindow, QStringLiteral("--->  OK :   Clone Stamp done !"));
    session->SetUpWindow(QSize(420, 300), QStringLiteral(" Clone Stamp "));

    QGroupBox* help = FilterPanel_PlacedGroup(this, QString(), QRect(10, 5, 320, 48));
    auto* helpText = new QLabel(QStringLiteral(" --> Adjust size...     To select clone : ALT key + MOUSE click \n"
                                               " --> then click on image to apply"));
    helpText->setStyleSheet(QStringLiteral("color: blue; background-color: rgb(220, 220, 220);"));
    auto* helpColumn = new QVBoxLayout(help);
    helpColumn->setContentsMargins(4, 2, 4, 2);
    helpColumn->addWidget(helpText);

    QGroupBox* buttons = FilterPanel_PlacedGroup(this, QString(), QRect(335, 5, 75, 285));
    cloneOk = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* clearAll = new StandardButton(QStringLiteral("Clear All"), 55, 20);
    auto* clearLast = new StandardButton(QStringLiteral("Clear Last"), 55, 20);
    SetStyleButton_Standard(clearLast, 0, 0, 255);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(cloneOk);
    buttonColumn->addWidget(clearAll);
    buttonColumn->addWidget(clearLast);
    buttonColumn->addWidget(cancel);
    buttonColumn->addSpacing(190);

    QGroupBox* shape = FilterPanel_PlacedGroup(this, QStringLiteral(" Shape "), QRect(10, 58, 160, 48));
    cloneCircle = new ClassQRadioButton(QStringLiteral(" Circle "));
    cloneSquare = new ClassQRadioButton(QStringLiteral(" Square "));
    cloneCircle->setChecked(true);
    auto* shapeRow = new QHBoxLayout(shape);
    shapeRow->setContentsMargins(5, 0, 5, 2);
    shapeRow->addWidget(cloneCircle);
    shapeRow->addWidget(cloneSquare);
    shapeRow->addSpacing(5);

    QGroupBox* position = FilterPanel_PlacedGroup(this, QStringLiteral(" Position of clone "), QRect(175, 58, 155, 48));
    cloneFixed = new ClassQRadioButton(QStringLiteral(" Fixed "));
    cloneRelative = new ClassQRadioButton(QStringLiteral(" Relative"));
    cloneFixed->setChecked(true);
    auto* positionRow = new QHBoxLayout(position);
    positionRow->setContentsMargins(5, 0, 5, 2);
    positionRow->addWidget(cloneFixed);
    positionRow->addWidget(cloneRelative);
    positionRow->addSpacing(5);

    QGroupBox* sizeGroup = FilterPanel_PlacedGroup(this, QStringLiteral(" Size of clone :    pixels "), QRect(10, 110, 320, 100));
    // The slider holds 100 times the base-10 logarithm of the size, so small sizes get as much
    // travel as large ones: 0 stands for 1 pixel, 100 for 10, 200 for 100 and 300 for 1000. The
    // two size slots convert between this and the box.
    cloneSizeSlider = CloneSlider(300, 0, 300, 90);
    cloneSizeSlider->setSingleStep(2);
    SetStyleSlider(cloneSizeSlider, 255, 255, 255);
    cloneSize = new QDoubleSpinBox;
    cloneSize->setFixedSize(65, 22);
    cloneSize->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The lower limit of 1 keeps the logarithm taken in CloneStamp_SizeChangedSpinBox1 at 0 or
    // above; a size of 0 would have none.
    cloneSize->setRange(1, 1000);
    cloneSize->setSingleStep(1);
    cloneSize->setDecimals(0);
    cloneSize->setValue(9);
    // Narrow margins: the tick captions need nearly the box's whole width.
    auto* sizeColumn = new QVBoxLayout(sizeGroup);
    sizeColumn->setContentsMargins(0, 4, 0, 4);
    sizeColumn->addWidget(cloneSizeSlider);
    sizeColumn->addWidget(TickLabel(
        QStringLiteral("1              3             10            30             100         300       1000"),
        QStringLiteral("1            3            10          30           100        300      1000")));
    sizeColumn->addWidget(cloneSize);

    QGroupBox* opacityGroup = FilterPanel_PlacedGroup(this, QStringLiteral(" Opacity % "), QRect(10, 215, 160, 75));
    // The range stops at 2, so the blend is never asked for an opacity of 0.
    cloneOpacity = CloneSlider(140, 2, 100, 100);
    cloneOpacity->setTickInterval(25);
    SetStyleSlider(cloneOpacity, 240, 255, 240);
    auto* opacityColumn = new QVBoxLayout(opacityGroup);
    opacityColumn->setContentsMargins(3, 4, 3, 4);
    opacityColumn->addWidget(cloneOpacity);
    opacityColumn->addWidget(TickLabel(QStringLiteral("2%       25       50      75   100"),
                                       QStringLiteral("2%      25      50     75    100")));

    QGroupBox* hardnessGroup = FilterPanel_PlacedGroup(this, QStringLiteral(" Hardness % "), QRect(170, 215, 160, 75));
    cloneHardness = CloneSlider(140, 0, 100, 75);
    cloneHardness->setTickInterval(10);
    SetStyleSlider(cloneHardness, 240, 255, 240);
    auto* hardnessColumn = new QVBoxLayout(hardnessGroup);
    hardnessColumn->setContentsMargins(3, 4, 3, 4);
    hardnessColumn->addWidget(cloneHardness);
    hardnessColumn->addWidget(TickLabel(QStringLiteral("0%      25       50      75    100"),
                                        QStringLiteral("0%     25      50     75    100")));

    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Upper limit of the clone size; the size slots pull larger values back to it. Taking it once
    // is enough, as the stamps write into the image without changing its dimensions.
    cloneLargestSide = std::max(stream->currentImage.cols, stream->currentImage.rows);
    // A small image: the size box takes its larger side, the slider its
    // logarithm, as the size slots keep them.
    if (cloneSizeSlider->value() > cloneLargestSide) {
        cloneSize->setValue(cloneLargestSide);
        cloneSizeSlider->setValue(int(100.0 * std::log10(cloneLargestSide)));
    }
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("See :  Clone stamp position,  Fixed or Relative !"));
    mainWindow->MenuBar_EnableContextualActionAll(false);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    // A deep copy, since the stamps write straight into currentImage. It is the source of fixed
    // stamps, what Clear All puts back, and what Clear Last compares with to decide on Ok.
    initialImage = stream->currentImage.clone();
    scene->SetDrawingMode(SceneDrawingMode::ClickAndTrack, 0, 99999);
    // No source yet. The other methods recognise this by the empty area; the (-1, -1) points
    // merely mark the rest as unset.
    cloneOffsetSet = false;
    cloneSourceArea = cv::Rect();
    cloneSourcePoint = cloneLastTarget = cloneOffset = QPointF(-1, -1);
    regionView.release();
    regionBackup.release();
    // There is nothing to accept until ShowStamp turns this on after a laid stamp.
    cloneOk->setEnabled(false);
    foreignClose = [this] { CloneStamp_Cancel(); };

    // Connected after the starting values are set, so the setValue calls above don't run the size
    // slots, which would write to the log and clear the overlay during set-up.
    connect(scene, &Scene::signal_ControlClickedByUser, this, &userWidgets::CloneStamp_GetArea);
    connect(scene, &Scene::signal_SingleClickedByUser, this, &userWidgets::CloneStamp_ApplyArea);
    connect(scene, &Scene::signal_MouseMovedByUser, this, &userWidgets::CloneStamp_MouseMoved);
    connect(cloneSizeSlider, &QSlider::valueChanged, this, &userWidgets::CloneStamp_SizeChangedSlider1);
    connect(cloneSize, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::CloneStamp_SizeChangedSpinBox1);
    connect(cloneOk, &QPushButton::clicked, this, &userWidgets::CloneStamp_Ok);
    connect(clearAll, &QPushButton::clicked, this, &userWidgets::CloneStamp_Reset);
    connect(clearLast, &QPushButton::clicked, this, &userWidgets::CloneStamp_UndoLast);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::CloneStamp_Cancel);
}

namespace {

// The outline of an area, round or square by the shape buttons.
void DrawOutline(Scene* scene, const cv::Rect& area, bool round, const QColor& colour, bool zoomWidth)
{
    // A source cut at the image border is no longer square, so its round outline comes out as an
    // ellipse.
    const int width = scene->PenWidthForZoom(zoomWidth);
    if (round)
        scene->DrawEllipseInRect(area, width, colour);
    else
        scene->DrawRect(area, width, colour, false);
}

}  // namespace

// Takes the point of the key click as the source. What belonged to the former source is dropped
// first, so a pick that fails leaves the panel with no source rather than the old one, and the
// next relative stamp sets a new offset.
void userWidgets::CloneStamp_GetArea()
{
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    mainWindow->TextDisplayClear();
    cloneSourceArea = cv::Rect();
    cloneLastTarget = cloneOffset = QPointF(-1, -1);
    cloneOffsetSet = false;
    cloneSourcePoint = scene->pressPoint;
    TextDisplay_MainWindow(QStringLiteral("OK :   Clone selected   px  py =  %1   %2 ")
                               .arg(Number(cloneSourcePoint.x()), Number(cloneSourcePoint.y())));
    // The size box is read at this moment and its value lives on in the area alone, which is why a
    // later change of size asks for a new pick.
    const cv::Rect square = Calculate::QRectFToRect(Calculate::RectF_SquareAroundPoint(cloneSourcePoint, cloneSize->value()));
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // Near the border just the part inside the image is kept: a square from x = -4, 9 wide,
    // becomes x = 0, 5 wide. The source may thus be smaller than the size box says, and oblong.
    const cv::Rect clipped = Calculate::Rect_Intersection(square, cv::Rect(0, 0, current.cols, current.rows));
    if (clipped.area() <= 0) {
        cloneSourceArea = cv::Rect();
        // Cleared a second time, so that the failure replaces the line that has just announced the
        // source.
        mainWindow->TextDisplayClear();
        TextDisplay_MainWindow(QStringLiteral("REDO :   Error in CloneStamp_GetArea !"));
        return;
    }
    cloneSourceArea = clipped;
    const cv::Point2d centre = Calculate::Rect_Center(cloneSourceArea);
    // A pen of width 0 is cosmetic in Qt: one pixel on screen at any zoom. The line leads the eye
    // from the scene's origin to the source and goes with the next clearing of the overlay, such
    // as the one at a mouse move.
    scene->addLine(QLineF(QPointF(0, 0), QPointF(centre.x, centre.y)), QPen(QColor(0, 255, 0), 0));
    DrawOutline(scene, cloneSourceArea, cloneCircle->isChecked(), QColor(255, 50, 180), false);
}

// Carries an outline of the source's size along with the mouse, to show where a click would lay
// it. It reads no pixels and is not clipped, so it may run past the border.
void userWidgets::CloneStamp_MouseMoved()
{
    if (cloneSourceArea.area() <= 0)
        return;
    Scene* scene = mainWindow->GetScene();
    const QPointF mouse = scene->currentPoint;
    const cv::Point2d centre = Calculate::Rect_Center(cloneSourceArea);
    // Shifts the area so that its middle pixel falls on the mouse's pixel. For an area at x = 100,
    // 9 wide, with its centre at 104.5, a mouse at 200.7 gives 200 + 100 - 104 = 196: the outline
    // covers 196 to 204, with 200 in the middle.
    const cv::Rect outline(int(mouse.x()) + cloneSourceArea.x - int(centre.x - 0.5),
                           int(mouse.y()) + cloneSourceArea.y - int(centre.y - 0.5), cloneSourceArea.width,
                           cloneSourceArea.height);
    // Without this the outlines of earlier mouse positions would stay behind as a trail.
    scene->RemoveOverlayItems();
    DrawOutline(scene, outline, cloneCircle->isChecked(), QColor(255, 0, 255), false);
}

// Decides how a click is stamped. Fixed goes straight to CloneStamp_StampFix. Relative uses it too
// for the first stamp after a pick, which sets the offset, and CloneStamp_StampMove for the
// following ones. The stamps run inside this try, so an OpenCV exception thrown in them ends in
// the error box here.
void userWidgets::CloneStamp_ApplyArea()
{
    try {
        mainWindow->TextDisplayClear();
        // The source is not tested before this branch, as CloneStamp_StampFix makes that test
        // itself.
        if (!cloneRelative->isChecked()) {
            CloneStamp_StampFix();
            return;
        }
        const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
        Scene* scene = mainWindow->GetScene();
        if (cloneSourceArea.area() <= 0) {
            TextDisplay_MainWindow(QStringLiteral("Warning :   (re)select a source for clone !"));
            scene->RemoveOverlayItems();
            return;
        }
        if (Calculate::Rect_Intersection(cloneSourceArea, cv::Rect(0, 0, current.cols, current.rows)).area() <= 0) {
            TextDisplay_MainWindow(QStringLiteral("Clone is outside (1) !"));
            scene->RemoveOverlayItems();
            return;
        }
        cloneLastTarget = scene->currentPoint;
        if (cloneOffsetSet) {
            CloneStamp_StampMove();
        } else {
            // The distance from the source to the first target, kept for the later stamps. Source
            // (100, 100) and a first click at (150, 120) give (50, 20); a next click at (160, 125)
            // then moves the source by (10, 5), just as far as the target has moved.
            cloneOffset = cloneLastTarget - cloneSourcePoint;
            CloneStamp_StampFix();
            // Set last: if the stamp throws, the flag stays off and the next click takes a fresh
            // offset. A stamp that merely reports a failure still fixes the offset.
            cloneOffsetSet = true;
        }
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" CloneStamp_ApplyArea ! "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}

namespace {

// The stamp's patch laid over its target area, after the area's backup.
// 0 on success, 1 for a mask failure, 2 for a blend failure.
int LayStamp(userWidgets* panel, const cv::Mat& patch, const cv::Rect& targetArea)
{
    // Both stamp methods end here, with patch and target area already worked out. This is where a
    // stamp changes the image, and it does so in place.
    cv::Mat& current = panel->mainWindow->GetOpenedStream()->currentImage;
    // A view, not a copy: its pixels are those of currentImage, so the blend writes into the image
    // itself, and CloneStamp_UndoLast can restore it through the same view.
    panel->regionView = current(targetArea);
    // Must come before the blend, while the area is still untouched. It replaces the backup of the
    // stamp before, so one stamp at most can be taken back.
    panel->regionBackup = panel->regionView.clone();
    // The mask is made anew at the target area's size for each stamp. Hardness is passed turned
    // round, as a softness: the starting 75 goes in as 25, and 100 as 0.
    const cv::Mat mask =
        Calculate::CloneStamp_Patch(targetArea.size(), panel->cloneCircle->isChecked(), 100 - panel->cloneHardness->value());
    if (mask.empty())
        return 1;
    return Calculate::CloneStamp_Lay(patch, panel->regionView, mask, panel->cloneOpacity->value()) ? 0 : 2;
}

// After a stamp: the image shown, the source outline for a moment, Ok on.
void ShowStamp(userWidgets* panel, const cv::Rect& source, int outlineMs)
{
    // Reached when LayStamp has returned 0; a failed stamp returns to the event loop before this
    // and leaves Ok as it was.
    MainWindow* mainWindow = panel->mainWindow;
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, true);
    DrawOutline(scene, source, panel->cloneCircle->isChecked(), QColor(0, 255, 0), true);
    mainWindow->TextDisplayClear();
    // With the panel as context object, Qt drops the call if the panel is destroyed before the
    // time is up.
    QTimer::singleShot(outlineMs, panel, &userWidgets::CloneStamp_Repaint);
    panel->cloneOk->setEnabled(true);
}

}  // namespace

// Lays the source, as it was picked, at the clicked point. It serves every fixed stamp and also
// the first relative one, for which the source has not moved yet.
void userWidgets::CloneStamp_StampFix()
{
    mainWindow->TextDisplayClear();
    if (cloneSourceArea.area() <= 0) {
        TextDisplay_MainWindow(QStringLiteral("Info :   (re)select a source for clone now !"));
        return;
    }
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // Read here as well because the Fixed path of CloneStamp_ApplyArea arrives without having set
    // it.
    cloneLastTarget = mainWindow->GetScene()->currentPoint;
    cv::Rect targetArea, sourceRect;
    int failure = 0;
    // Gives both rectangles, or a failure number for OutsideLine; in that case the method leaves
    // before the image and the last backup are touched.
    if (!Calculate::CloneStamp_FixedAreas(cloneSourceArea, cloneLastTarget, current.size(), targetArea, sourceRect,
                                          failure)) {
        TextDisplay_MainWindow(OutsideLine(failure));
        return;
    }
    // Always the image as it was opened.
    const int result = LayStamp(this, initialImage(sourceRect), targetArea);
    if (result == 1) {
        TextDisplay_MainWindow(QStringLiteral("ERROR 1 :  CloneStamp_StampFix "));
        return;
    }
    if (result == 2) {
        TextDisplay_MainWindow(QStringLiteral("ERROR 2 :  CloneStamp_StampFix "));
        return;
    }
    ShowStamp(this, cloneSourceArea, 250);
}

// Lays a later relative stamp, with the source shifted as far as the target has moved since the
// first one. cloneSourceArea and cloneOffset stay as they were, so the shift is measured from the
// original pick every time and rounding does not add up from click to click.
void userWidgets::CloneStamp_StampMove()
{
    mainWindow->TextDisplayClear();
    if (cloneSourceArea.area() <= 0) {
        TextDisplay_MainWindow(QStringLiteral("INFO :   (re)select a source for clone now !"));
        return;
    }
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    cloneLastTarget = mainWindow->GetScene()->currentPoint;
    cv::Rect patchRect, targetArea;
    int failure = 0;
    if (!Calculate::CloneStamp_RelativeAreas(cloneSourceArea, cloneSourcePoint, cloneOffset, cloneLastTarget,
                                             current.size(), patchRect, targetArea, failure)) {
        TextDisplay_MainWindow(OutsideLine(failure));
        return;
    }
    // Read from the image as retouched so far; a copy, as the target may overlap it.
    const cv::Mat patch = current(patchRect).clone();
    const int result = LayStamp(this, patch, targetArea);
    if (result == 1) {
        TextDisplay_MainWindow(QStringLiteral("ERROR 3 :  CloneStamp_Move "));
        return;
    }
    if (result == 2) {
        TextDisplay_MainWindow(QStringLiteral("ERROR 4 :  CloneStamp_Move "));
        return;
    }
    // The shift of the source, for its outline. Each coordinate is truncated before the
    // subtraction, which can differ by a pixel from truncating the result: 160.2, 50.9 and 100.1
    // give 160 - 50 - 100 = 10, not int(9.2) = 9.
    const cv::Point travel(int(cloneLastTarget.x()) - int(cloneOffset.x()) - int(cloneSourcePoint.x()),
                           int(cloneLastTarget.y()) - int(cloneOffset.y()) - int(cloneSourcePoint.y()));
    ShowStamp(this, cloneSourceArea + travel, 200);
}

namespace {

// A new size forgets the source.
void CloneSizeTaken(userWidgets* panel)
{
    // The area was cut to the old size at the pick, so it can't serve the new one. The last
    // stamp's view and backup are kept, and Clear Last still works. Ok stays off until the next
    // stamp, or a Clear Last that leaves a changed image, turns it on.
    panel->cloneOffsetSet = false;
    panel->cloneSourceArea = cv::Rect();
    panel->cloneSourcePoint = panel->cloneLastTarget = panel->cloneOffset = QPointF(-1, -1);
    panel->cloneOk->setEnabled(false);
    panel->mainWindow->TextDisplayClear();
    panel->TextDisplay_MainWindow(
        QStringLiteral("--->   New clone size :    %1 pixels").arg(Number(panel->cloneSize->value())));
    panel->TextDisplay_MainWindow(QStringLiteral("--->   Select an area to clone :    ALT key + mouse click"));
    panel->mainWindow->GetScene()->RemoveOverlayItems();
}

}  // namespace

// Turns the slider's logarithm into whole pixels, rounding down: 95 gives 8.91, so 8, and 150
// gives 31.6, so 31.
void userWidgets::CloneStamp_SizeChangedSlider1(int value)
{
    double size = std::trunc(std::pow(10.0, value / 100.0));
    // The slider can ask for more than the image has. With a largest side of 500, position 280
    // means 630 pixels: the slider goes back to int(269.9) = 269, while the size becomes the full
    // 500, not the 489 that position 269 would give.
    if (size > cloneLargestSide) {
        const bool blocked = cloneSizeSlider->blockSignals(true);
        cloneSizeSlider->setValue(int(100.0 * std::log10(cloneLargestSide)));
        cloneSizeSlider->blockSignals(blocked);
        size = cloneLargestSide;
    }
    // The box is set without its signal. Otherwise its own slot would move the slider in turn:
    // position 95 gives size 8, whose logarithm is 90, and the handle would jump back under the
    // user's hand.
    const bool blocked = cloneSize->blockSignals(true);
    cloneSize->setValue(size);
    cloneSize->blockSignals(blocked);
    CloneSizeTaken(this);
}

// The reverse way, from typed pixels to the slider. The box keeps the exact size, and the slider
// shows the nearest position at or below it.
void userWidgets::CloneStamp_SizeChangedSpinBox1(double value)
{
    double size = value;
    if (size > cloneLargestSide) {
        size = cloneLargestSide;
        const bool blocked = cloneSize->blockSignals(true);
        cloneSize->setValue(size);
        cloneSize->blockSignals(blocked);
    }
    const bool blocked = cloneSizeSlider->blockSignals(true);
    // Size 9 gives 95.4, so position 95. The slider's signal is held back here, as its slot would
    // turn 95 into 8 and overwrite the 9 just typed.
    cloneSizeSlider->setValue(int(100.0 * std::log10(size)));
    cloneSizeSlider->blockSignals(blocked);
    CloneSizeTaken(this);
}

// Accepts the retouched image, which currentImage already holds, so no pixels are moved here. The
// scene and log are tidied before session->Ok(), so that nothing it writes to the log is wiped.
void userWidgets::CloneStamp_Ok()
{
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    cloneSourceArea = cv::Rect();
    cloneSourcePoint = cloneLastTarget = cloneOffset = QPointF(-1, -1);
    regionBackup.release();
    DrawnRegion_LeaveScene();
    mainWindow->TextDisplayClear();
    session->Ok();
}

// Takes back every stamp at once. The source and the offset are left alone, so the next click can
// stamp from the same place without a new pick.
void userWidgets::CloneStamp_Reset()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Cloned again, since assigning a cv::Mat shares its pixels: without the copy, later stamps
    // would write into initialImage too, and a second Clear All would have nothing to restore.
    stream->currentImage = initialImage.clone();
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    mainWindow->GetScene()->ClearROI();
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("Clone/Stamp :  image resetted !"));
    cloneOk->setEnabled(false);
    // The last stamp's view is of the image before Clear All: nothing to take back.
    regionView.release();
    regionBackup.release();
}

// Takes back the last stamp, one step deep. Both matrices are empty before the first stamp, after
// Clear All and after an undo, and the call then does nothing.
void userWidgets::CloneStamp_UndoLast()
{
    if (regionView.empty() || regionBackup.empty())
        return;
    // Size and type agree, so copyTo writes into the view's existing pixels, which are those of
    // currentImage, instead of giving the view a new buffer.
    regionBackup.copyTo(regionView);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, true);
    Scene* scene = mainWindow->GetScene();
    scene->ClearROI();
    scene->pressPoint = QPointF(-1, -1);
    regionView.release();
    regionBackup.release();
    // Earlier stamps may remain, so the image is compared with the opened one: after two stamps
    // and one undo it still differs and Ok stays on; after the single stamp is undone it goes off.
    cloneOk->setEnabled(!Calculate::Mat_IsEqual(initialImage, mainWindow->GetOpenedStream()->currentImage));
}

void userWidgets::CloneStamp_Cancel()
{
    DrawnRegion_LeaveScene();
    // Emptied before the panel is ended, so that the steps below can't come back into this method
    // through it.
    foreignClose = nullptr;
    UpdateInitialSceneAndCancel();
    mainWindow->TextDisplayClear();
}

// Ends the brief display of the source outline after a stamp. It clears the whole overlay,
// including a mouse outline drawn in the meantime, which the next mouse move draws again.
void userWidgets::CloneStamp_Repaint()
{
    mainWindow->GetScene()->RemoveOverlayItems();
}
