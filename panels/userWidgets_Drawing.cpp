// The drawing panel: filled rectangles, circles and ellipses, lines and
// arrows and single pixels painted into the image with the mouse.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Drawing.h"
#include "calculate/Calculate_Rect.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Paints shapes straight into the stream's currentImage as the scene reports finished mouse
// gestures. A scene signal starts an apply slot, which works out the region the shape covers, lets
// TakeRegion save the pixels there, paints and redisplays. initialImage keeps the picture as it
// was when the panel opened: rectangles and ellipses blend from it, and Clear Last compares with
// it. regionView and regionBackup hold a single step of undo, and drawNewShape tells a new shape
// from a repaint after an opacity change. Ok and Cancel both cut the scene's connections before
// they finish.
const char* const kDrawGrey = "background-color: rgb(210, 210, 210);";
const char* const kWhite = "background-color: rgb(255, 255, 255);";

// Ties the wait cursor to a scope, so early returns and exceptions restore it too. Qt stacks
// override cursors, so each one set needs exactly one restore.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QSpinBox* DrawBox(int width, int minimum, int maximum, int step, int value)
{
    auto* box = new QSpinBox;
    box->setFixedSize(width, 22);
    box->setStyleSheet(QLatin1String(kWhite));
    // The range has to come before the value: a new QSpinBox stops at 99, so a starting value of
    // 235 would be cut to 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QGroupBox* DrawGroup(QWidget* parent, const QString& title, const QRect& place)
{
    return FilterPanel_PlacedGroup(parent, title, place, QLatin1String(kDrawGrey));
}

// At least width, and as wide as its text.
QLabel* Caption(const QString& text, int width)
{
    auto* label = new QLabel(text);
    label->setFixedWidth(std::max(width, label->fontMetrics().horizontalAdvance(text) + 2));
    return label;
}

}  // namespace

// Signals are connected near the end, after the controls have their starting values and
// initialImage is filled, so building the panel triggers no repaint.
void userWidgets::CreateGUI_Drawing()
{
    // Its Ok rests the scene itself and writes no line.
    session = PanelSession::LeavingScene(this, mainWindow);
    setFixedSize(485, 240);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(235, 235, 235);"));
    setWindowTitle(QStringLiteral(" Basic Drawing "));

    QGroupBox* modes = DrawGroup(this, QString(), QRect(10, 10, 385, 40));
    const QString modeNames[5] = {QStringLiteral("Rect "), QStringLiteral("Circle "), QStringLiteral("Ellipse "),
                                  QStringLiteral("Line "), QStringLiteral("Pixel ")};
    auto* modeRow = new QHBoxLayout(modes);
    for (int i = 0; i < 5; ++i) {
        drawModes[i] = new ClassQRadioButton(modeNames[i]);
        modeRow->addWidget(drawModes[i]);
    }
    // setChecked emits no released signal, so Drawing_ModeChanged does not run for this first
    // choice; the line options are disabled by hand further down.
    drawModes[0]->setChecked(true);

    QGroupBox* colourGroup =
        DrawGroup(this, QStringLiteral(" Text luminosity or color  (8 bits values)"), QRect(10, 54, 385, 50));
    auto* colourButton = new StandardButton(QStringLiteral("Color"), 55, 20);
    drawRed = DrawBox(55, 0, 255, 1, 235);
    drawGreen = DrawBox(55, 0, 255, 1, 235);
    drawBlue = DrawBox(55, 0, 255, 1, 235);
    auto* colourRow = new QHBoxLayout(colourGroup);
    colourRow->setContentsMargins(9, 2, 9, 2);
    colourRow->setSpacing(3);
    colourRow->addWidget(colourButton);
    colourRow->addSpacing(20);
    colourRow->addWidget(drawRed);
    colourRow->addWidget(Caption(QStringLiteral("Red"), 22));
    colourRow->addSpacing(8);
    colourRow->addWidget(drawGreen);
    colourRow->addWidget(Caption(QStringLiteral("Green"), 22));
    colourRow->addSpacing(8);
    colourRow->addWidget(drawBlue);
    colourRow->addWidget(Caption(QStringLiteral("Blue"), 22));
    colourRow->addSpacing(15);

    QGroupBox* opacityGroup =
        DrawGroup(this, QStringLiteral(" Opacity :  can be adjusted after drawing"), QRect(10, 110, 385, 53));
    drawOpacitySlider = new ClassQSlider(Qt::Horizontal);
    drawOpacitySlider->setFixedSize(170, 22);
    drawOpacitySlider->setTickPosition(QSlider::TicksBelow);
    drawOpacitySlider->setRange(0, 100);
    drawOpacitySlider->setSingleStep(2);
    drawOpacitySlider->setTickInterval(10);
    drawOpacitySlider->setValue(100);
    // Without tracking, a drag gives one valueChanged at release, and so one repaint instead of
    // one for each position passed.
    drawOpacitySlider->setTracking(false);
    drawOpacity = DrawBox(60, 0, 100, 2, 100);
    drawOpacity->setSuffix(QStringLiteral(" %"));
    // Typing 75 reports 75 once, when the entry is finished, rather than repainting at 7 % on the
    // way.
    drawOpacity->setKeyboardTracking(false);
    auto* opacityRow = new QHBoxLayout(opacityGroup);
    opacityRow->addSpacing(5);
    opacityRow->addWidget(drawOpacitySlider);
    opacityRow->addSpacing(5);
    opacityRow->addWidget(drawOpacity);
    opacityRow->addSpacing(100);

    drawLineGroup = DrawGroup(this, QStringLiteral(" Line options   (adjust before drawing)"), QRect(10, 170, 385, 60));
    drawWidth = DrawBox(45, 1, 50, 1, 2);
    drawWidth->setKeyboardTracking(false);
    drawArrow = new ClassQComboBox;
    drawArrow->setFixedSize(95, 22);
    // Drawing_ArrowTip receives the index of the chosen entry, so the order of these items is part
    // of its input.
    drawArrow->addItems({QStringLiteral(" No Arrow"), QStringLiteral(" Arrowed Auto"), QStringLiteral(" Arrowed Small"),
                         QStringLiteral(" Arrowed M"), QStringLiteral(" Arrowed Large")});
    drawSnap = new ClassQCheckBox(QStringLiteral("Line Horizontal / Vertical"));
    auto* lineRow = new QHBoxLayout(drawLineGroup);
    lineRow->setContentsMargins(6, 2, 4, 2);
    lineRow->addWidget(drawWidth);
    lineRow->addWidget(Caption(QStringLiteral("Width "), 40));
    lineRow->addWidget(drawArrow);
    lineRow->addSpacing(8);
    lineRow->addWidget(drawSnap);

    QGroupBox* buttons = DrawGroup(this, QString(), QRect(400, 10, 75, 220));
    drawOk = new StandardButton(QStringLiteral("OK"), 55, 20);
    auto* clearAll = new StandardButton(QStringLiteral("Clear All"), 55, 20);
    auto* clearLast = new StandardButton(QStringLiteral("Clear Last"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(drawOk);
    buttonColumn->addWidget(clearAll);
    buttonColumn->addWidget(clearLast);
    buttonColumn->addWidget(cancel);
    buttonColumn->addStretch(1);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The colour boxes run from 0 to 255, and this factor stretches them to the depth of the
    // image. With 257, a box value of 255 becomes 65535, the top of 16 bits, and the starting 235
    // becomes 60395.
    drawLevel = stream->currentImage.depth() == CV_8U ? 1 : 257;
    // A single-channel image has one grey value: only the red box stays editable, and
    // Drawing_SpinBoxValChanged copies it into the other two.
    if (stream->currentImage.channels() == 1) {
        drawGreen->setEnabled(false);
        drawBlue->setEnabled(false);
    }
    drawOk->setEnabled(false);
    drawLineGroup->setEnabled(false);
    // Starts with nothing to undo or repaint: an empty remembered rectangle makes
    // Drawing_RectApply return, empty region images make Drawing_UndoLast return, and the negative
    // press point below makes Drawing_PixelApply return.
    drawRememberedRect = cv::Rect();
    regionView.release();
    regionBackup.release();
    drawNewShape = true;
    Scene* scene = mainWindow->GetScene();
    scene->pressPoint = QPointF(-1, -1);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    scene->ClearROI();
    scene->RemoveOverlayItems();
    // This has to be a deep copy. Shapes are painted in place, and a plain cv::Mat assignment
    // would share the pixels and change along with them.
    initialImage = stream->currentImage.clone();
    foreignClose = [this] { Drawing_Cancel(); };

    for (QRadioButton* mode : drawModes)
        connect(mode, &QRadioButton::released, this, &userWidgets::Drawing_ModeChanged);
    connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, &userWidgets::Drawing_RectApply);
    // Circles and ellipses share one slot, because both are worked out from the scene's selection
    // box.
    connect(scene, &Scene::signal_CircleDrawingFinishedByUser, this, &userWidgets::Drawing_EllipseApply);
    connect(scene, &Scene::signal_EllipseDrawingFinishedByUser, this, &userWidgets::Drawing_EllipseApply);
    connect(scene, &Scene::signal_LineByUser, this, &userWidgets::Drawing_LineApply);
    connect(scene, &Scene::signal_PixelSelectedByUser, this, &userWidgets::Drawing_PixelApply);
    for (QSpinBox* value : {drawRed, drawGreen, drawBlue})
        connect(value, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::Drawing_SpinBoxValChanged);
    connect(drawOpacity, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::Drawing_SpinBoxValChangedOpacity);
    connect(drawOpacitySlider, &QSlider::valueChanged, this, &userWidgets::Drawing_SliderValChangedOpacity);
    connect(colourButton, &QPushButton::clicked, this, &userWidgets::Drawing_SelectedColor);
    connect(clearLast, &QPushButton::clicked, this, &userWidgets::Drawing_UndoLast);
    connect(clearAll, &QPushButton::clicked, this, &userWidgets::Drawing_Reset);
    connect(drawOk, &QPushButton::clicked, this, &userWidgets::Drawing_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::Drawing_Cancel);

    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("TIPS : "));
    TextDisplay_MainWindow(QStringLiteral("Color is adjusted before drawing."));
    TextDisplay_MainWindow(QStringLiteral("Button Color can also preview the color !"));
    TextDisplay_MainWindow(QStringLiteral("Opacity can be adjusted after drawing."));
}

namespace {

// The drawing colour in blue-green-red order at the image's level.
cv::Scalar DrawingColour(const QSpinBox* red, const QSpinBox* green, const QSpinBox* blue, int level)
{
    // OpenCV takes the first component for a single-channel image, which here is the blue box.
    // That is why the grey value typed into the red box must also reach the blue one.
    return cv::Scalar(blue->value() * level, green->value() * level, red->value() * level, 0);
}

// Shows the current image after a shape.
void ShowDrawn(MainWindow* mainWindow)
{
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, true);
}

}  // namespace

// Finds the chosen mode through sender(), so it works only as a slot of the radio buttons; after a
// direct call no branch would match. The common state is set first, and the line and pixel
// branches then switch off what they do not use.
void userWidgets::Drawing_ModeChanged()
{
    drawLineGroup->setEnabled(false);
    drawOpacitySlider->setEnabled(true);
    drawOpacity->setEnabled(true);
    SetStyleSlider(drawOpacitySlider, 245, 245, 245);
    drawOpacity->setStyleSheet(QLatin1String(kWhite));
    drawNewShape = true;
    Scene* scene = mainWindow->GetScene();
    // Lines and pixels are painted in the plain colour: their apply slots never read the opacity,
    // so its controls are disabled for them.
    auto greyOpacity = [this] {
        drawOpacitySlider->setEnabled(false);
        drawOpacity->setEnabled(false);
        SetStyleSlider(drawOpacitySlider, 210, 210, 210);
        drawOpacity->setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    };
    QObject* button = sender();
    if (button == drawModes[0]) {
        scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
        // Forgets the rectangle of an earlier visit to this mode, so an opacity change before the
        // next drag cannot repaint it.
        drawRememberedRect = cv::Rect();
    } else if (button == drawModes[1]) {
        scene->SetDrawingMode(SceneDrawingMode::Circle, 0, 99999);
    } else if (button == drawModes[2]) {
        scene->SetDrawingMode(SceneDrawingMode::Ellipse, 0, 99999);
    } else if (button == drawModes[3]) {
        scene->SetDrawingMode(SceneDrawingMode::Line, 0, 99999);
        drawLineGroup->setEnabled(true);
        greyOpacity();
    } else if (button == drawModes[4]) {
        scene->SetDrawingMode(SceneDrawingMode::PixelPick, 0, 99999);
        drawRememberedRect = cv::Rect();
        scene->pressPoint = QPointF(-1, -1);
        greyOpacity();
    }
}

namespace {

// The region of the next shape: a new shape backs its pixels up first; a
// repaint of the last shape keeps the backup it has.
void TakeRegion(userWidgets* panel, const cv::Rect& area)
{
    // A cv::Mat taken from a rectangle is a view, not a copy, so painting into regionView changes
    // currentImage itself. The area must lie inside the image, or OpenCV throws here.
    panel->regionView = panel->mainWindow->GetOpenedStream()->currentImage(area);
    // Suppose a shape is drawn at 100 % and then set to 40 %. The second pass finds the flag false
    // and keeps the first backup, so Clear Last returns the pixels from before the shape, not the
    // 100 % version.
    if (panel->drawNewShape)
        panel->regionBackup = panel->regionView.clone();
    // The flag holds for one call only; the shape after a repaint is backed up again unless the
    // caller clears the flag once more.
    panel->drawNewShape = true;
}

}  // namespace

// Runs both for a finished drag and for an opacity change through RepaintLastShape. The remembered
// rectangle serves the second case, when the scene may have no region left to read.
void userWidgets::Drawing_RectApply()
{
    WaitCursor cursor;
    try {
        Scene* scene = mainWindow->GetScene();
        const QRectF drawn = scene->selection;
        cv::Rect rect;
        // A valid region replaces the remembered one. Failing that, a selection with an area ends
        // the call, and an empty selection falls back on the remembered rectangle, if there is
        // one.
        if (scene->GetROI(rect)) {
            drawRememberedRect = rect;
        } else if (Calculate::QRectFToRect(drawn).area() > 0) {
            // A rectangle reaching past the image is left alone.
            drawNewShape = true;
            return;
        } else if (drawRememberedRect.area() <= 0) {
            return;
        }
        const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
        // Checked before the two crops below, which would throw for a rectangle that leaves the
        // image.
        if (!Calculate::IsRectInMat(drawRememberedRect, current)) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Drawing_RectApply "),
                                            QMessageBox::Critical, QPoint(500, 190));
            return;
        }
        // The blend starts from the pixels of initialImage, not from the painted ones. Going from
        // 100 % to 40 % therefore gives a true 40 % instead of a mix on top of the earlier paint.
        const cv::Mat base = initialImage(drawRememberedRect).clone();
        TakeRegion(this, drawRememberedRect);
        // The box holds a percentage, and the blend takes a fraction: 40 becomes 0.4.
        Calculate::Drawing_BlendRect(regionView, base, DrawingColour(drawRed, drawGreen, drawBlue, drawLevel),
                                     drawOpacity->value() / 100.0);
        ShowDrawn(mainWindow);
        drawOk->setEnabled(true);
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Drawing_RectApply "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}

// Follows the same course as Drawing_RectApply, but reads the scene's selection afresh each time,
// so a repaint depends on that selection still being there.
void userWidgets::Drawing_EllipseApply()
{
    WaitCursor cursor;
    try {
        const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
        const cv::Rect box = Calculate::Drawing_EllipseBox(mainWindow->GetScene()->selection, current.size());
        // An empty box paints nothing and leaves the undo pair as it was, because TakeRegion has
        // not run yet.
        if (box.area() <= 0)
            return;
        const cv::Mat base = initialImage(box).clone();
        TakeRegion(this, box);
        if (!Calculate::Drawing_BlendEllipse(regionView, base, DrawingColour(drawRed, drawGreen, drawBlue, drawLevel),
                                             drawOpacity->value() / 100.0)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in Drawing_EllipseApply"));
            return;
        }
        ShowDrawn(mainWindow);
        drawOk->setEnabled(true);
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Drawing_EllipseApply "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}

// Reads the line from the scene, snaps it if asked, and backs up the region it will cover before
// painting. Unlike the rectangle and the ellipse, it paints over the current pixels without
// blending from initialImage.
void userWidgets::Drawing_LineApply()
{
    Scene* scene = mainWindow->GetScene();
    QLineF line = scene->line;
    if (line.p1() == line.p2() || line.length() <= 0)
        return;
    bool horizontal = false;
    if (drawSnap->isChecked()) {
        // Turned about the point where the mouse was released.
        const double angle = Calculate::Drawing_SnapAngle(line.angle());
        // A negative angle means that the line is not to be snapped and keeps its direction.
        if (angle >= 0) {
            // QLineF::setAngle holds the first point and moves the second. The line is therefore
            // reversed to put the release point first, turned, and reversed back.
            ReverseQtLine(line);
            line.setAngle(angle);
            ReverseQtLine(line);
            horizontal = angle == 0 || angle == 180;
        }
    }
    const int width = drawWidth->value();
    const double tip = Calculate::Drawing_ArrowTip(drawArrow->currentIndex(), width, line.length());
    // floor rounds towards minus infinity, where a plain cast rounds towards zero: -0.5 becomes -1
    // and not 0, so points beyond the top or left edge keep to the same grid.
    cv::Point start(int(std::floor(line.x1())), int(std::floor(line.y1())));
    const cv::Point end(int(std::floor(line.x2())), int(std::floor(line.y2())));
    // The turned point comes from floating-point arithmetic and may land at 119.9999 while the end
    // lies at 120. floor would then give 119 and 120, a line with a step in it; sharing the end's
    // y keeps it level.
    if (horizontal)
        start.y = end.y;
    cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The region has to cover everything arrowedLine paints, its width and arrow head included, or
    // Clear Last would leave stray pixels behind.
    const cv::Rect region = Calculate::Drawing_LineRegion(start, end, width, tip, current.size());
    if (region.area() <= 0)
        return;
    TakeRegion(this, region);
    // Paints into the whole image because start and end are image coordinates, not positions
    // within regionView; the view shows the result since it shares the pixels. OpenCV reads tip as
    // a fraction of the line's length.
    cv::arrowedLine(current, start, end, DrawingColour(drawRed, drawGreen, drawBlue, drawLevel), width, cv::LINE_AA, 0,
                    tip);
    ShowDrawn(mainWindow);
    drawOk->setEnabled(true);
    // The scene gets the line as painted, snapped and on whole pixels, in place of the raw drag.
    scene->line = QLineF(start.x, start.y, end.x, end.y);
}

void userWidgets::Drawing_PixelApply()
{
    const QPointF point = mainWindow->GetScene()->pressPoint;
    cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // Negative coordinates stand for no pixel chosen. In an image 640 wide, x = 639.7 is accepted
    // and truncated to column 639, while 640.0 is refused.
    if (point.x() < 0 || point.y() < 0 || int(point.x()) >= current.cols || int(point.y()) >= current.rows)
        return;
    TakeRegion(this, cv::Rect(int(point.x()), int(point.y()), 1, 1));
    regionView.setTo(DrawingColour(drawRed, drawGreen, drawBlue, drawLevel));
    ShowDrawn(mainWindow);
    drawOk->setEnabled(true);
}

void userWidgets::Drawing_SpinBoxValChanged()
{
    // A colour applies to the next shape, which takes its own backup.
    if (initialImage.channels() == 1) {
        for (QSpinBox* box : {drawGreen, drawBlue}) {
            // This slot also serves the green and blue boxes, so without blocking, each copy would
            // call it again. The former blocking state is put back rather than assumed to be off.
            const bool blocked = box->blockSignals(true);
            box->setValue(drawRed->value());
            box->blockSignals(blocked);
        }
    }
}

namespace {

// Paints the last shape again at the new opacity, keeping its backup.
void RepaintLastShape(userWidgets* panel)
{
    // Must be set before the apply slot runs, since TakeRegion reads it there. The slots may
    // return before reaching TakeRegion, so the flag cannot be left for it to reset.
    panel->drawNewShape = false;
    if (panel->drawModes[0]->isChecked())
        panel->Drawing_RectApply();
    else if (panel->drawModes[1]->isChecked() || panel->drawModes[2]->isChecked())
        panel->Drawing_EllipseApply();
    else if (panel->drawModes[3]->isChecked())
        panel->Drawing_LineApply();
    else if (panel->drawModes[4]->isChecked())
        panel->Drawing_PixelApply();
    // With nothing repainted, the next shape is still a new one.
    panel->drawNewShape = true;
}

}  // namespace

void userWidgets::Drawing_SpinBoxValChangedOpacity(int value)
{
    // The slider follows the spin box silently; otherwise its own slot would repaint the shape a
    // second time.
    const bool blocked = drawOpacitySlider->blockSignals(true);
    drawOpacitySlider->setValue(value);
    drawOpacitySlider->blockSignals(blocked);
    RepaintLastShape(this);
}

void userWidgets::Drawing_SliderValChangedOpacity(int value)
{
    // The spin box has to be updated before the repaint, because the apply slots read the opacity
    // from it and not from the slider.
    const bool blocked = drawOpacity->blockSignals(true);
    drawOpacity->setValue(value);
    drawOpacity->blockSignals(blocked);
    RepaintLastShape(this);
}

void userWidgets::Drawing_SelectedColor()
{
    const QColor chosen = QColorDialog::getColor(QColor(drawRed->value(), drawGreen->value(), drawBlue->value()), this,
                                                 QStringLiteral("Select a color : for monochrome use-up down slider !"),
                                                 QColorDialog::DontUseNativeDialog);
    // A dialog closed without a choice returns an invalid colour, and the boxes keep their values.
    if (!chosen.isValid())
        return;
    QList<bool> blocked;
    for (QSpinBox* box : {drawRed, drawGreen, drawBlue})
        blocked.append(box->blockSignals(true));
    if (initialImage.channels() == 3) {
        drawRed->setValue(chosen.red());
        drawGreen->setValue(chosen.green());
        drawBlue->setValue(chosen.blue());
    } else if (initialImage.channels() == 1) {
        // Lightness is the mean of the largest and smallest component: red 200, green 100, blue 0
        // gives 100 in all three boxes.
        for (QSpinBox* box : {drawRed, drawGreen, drawBlue})
            box->setValue(chosen.lightness());
        TextDisplay_MainWindow(QStringLiteral("Image is monochrome : lightness applied !"));
    }
    // Goes through the boxes in the same order as the loop that blocked them, so each gets its own
    // former state back.
    int i = 0;
    for (QSpinBox* box : {drawRed, drawGreen, drawBlue})
        box->blockSignals(blocked[i++]);
}

// Undoes one shape only. Both region images are released afterwards, so a second click finds
// nothing and returns.
void userWidgets::Drawing_UndoLast()
{
    if (regionView.empty() || regionBackup.empty())
        return;
    // The backup has the size and type of the view, so copyTo writes into the existing pixels of
    // currentImage. With a different size it would allocate a new matrix and leave the image
    // unchanged.
    regionBackup.copyTo(regionView);
    ShowDrawn(mainWindow);
    Scene* scene = mainWindow->GetScene();
    scene->ClearROI();
    scene->pressPoint = QPointF(-1, -1);
    regionView.release();
    regionBackup.release();
    drawRememberedRect = cv::Rect();
    drawNewShape = true;
    // With two shapes drawn and one undone the image still differs and OK stays enabled; once it
    // equals initialImage there is nothing to accept.
    drawOk->setEnabled(!Calculate::Mat_IsEqual(initialImage, mainWindow->GetOpenedStream()->currentImage));
}

void userWidgets::Drawing_Reset()
{
    // Dropping both keeps a later Clear Last from copying old pixels over the image after the
    // reset.
    regionView.release();
    regionBackup.release();
    Scene* scene = mainWindow->GetScene();
    scene->ClearROI();
    UpdateInitialScene();
    drawOk->setEnabled(false);
    drawNewShape = true;
    // Nothing drawn stays: an opacity change has no rectangle to repaint.
    drawRememberedRect = cv::Rect();
    scene->pressPoint = QPointF(-1, -1);
}

// The shapes are already in currentImage, so nothing has to be applied here; only the scene is
// tidied before the session ends.
void userWidgets::Drawing_Ok()
{
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    DrawnRegion_LeaveScene();
    session->Ok();
}

void userWidgets::Drawing_Cancel()
{
    DrawnRegion_LeaveScene();
    // Once cleared, the stored callback cannot start Drawing_Cancel a second time.
    foreignClose = nullptr;
    UpdateInitialSceneAndCancel();
}

void userWidgets::DrawnRegion_LeaveScene()
{
    Scene* scene = mainWindow->GetScene();
    scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
    // Removes every connection from the scene to this panel in one call. Without it, a later drag
    // could still reach an apply slot and paint into the image.
    disconnect(scene, nullptr, this, nullptr);
    // Gives up the panel's share in the pixels of currentImage.
    regionView.release();
}

void userWidgets::ReverseQtLine(QLineF& line)
{
    // A line without length has no direction to reverse and is left as it is.
    if (line.p1() == line.p2() || line.length() <= 0)
        return;
    line = QLineF(line.p2(), line.p1());
}
