// Cropping the whole image to a rectangle given by four limits (counted from
// 1, inclusive) or drawn on the viewer; both end in the Scene's selection.
// The copy panel shares the limits and puts the selection into the copy
// buffer instead.
#include "panels/userWidgets.h"

#include <QBrush>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Rect.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Default background of RowBox, also used for the crop panel's button box; the copy panel passes a
// slightly darker grey of its own.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// The box is returned without a parent. It gets one when RowBox adds it to a layout, so a box that
// never reaches a row would have no owner.
QSpinBox* LimitBox(int maximum, int step, int value)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The range must come before the value: a new QSpinBox spans 0 to 99 and clamps setValue to
    // that, so a last column of 1920 set first would end up as 99.
    box->setRange(1, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// Adding a widget to the row makes the group box its parent, and the group box belongs to the
// panel. Spin boxes and labels built without a parent are therefore deleted together with the
// panel.
QGroupBox* RowBox(QWidget* panel, const QList<QWidget*>& widgets, const char* style = kGroupGrey)
{
    auto* box = new QGroupBox(panel);
    box->setStyleSheet(QLatin1String(style));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 1, 2, 1);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    return box;
}

}  // namespace

// Reads the four boxes and gives a rectangle counted from 0, the form that the Scene and cv::Mat
// use. Both panels go through here whenever a limit changes.
cv::Rect userWidgets::Limits_Rect() const
{
    cv::Rect rect = Calculate::Rect_FromLimits(limitFirstColumn->value(), limitLastColumn->value(),
                                               limitFirstRow->value(), limitLastRow->value());
    // Width and height are capped at the image size taken when the panel was built; x and y stay
    // as Rect_FromLimits returned them.
    rect.width = std::min(rect.width, geometryW0);
    rect.height = std::min(rect.height, geometryH0);
    return rect;
}

// Writes a rectangle counted from 0 into boxes that count from 1 with an inclusive end. With x =
// 10 and width = 100 the columns read 11 and 110: the first needs the + 1, while for the last the
// + 1 and the inclusive - 1 cancel out.
void userWidgets::Limits_Set(const cv::Rect& rect)
{
    // Without the blocking, each setValue would run the panel's display slot on a mix of old and
    // new limits and write that mixed rectangle into the Scene's selection. The price is that
    // callers must refresh label and frame themselves.
    const QSignalBlocker b1(limitFirstColumn), b2(limitLastColumn), b3(limitFirstRow), b4(limitLastRow);
    limitFirstColumn->setValue(rect.x + 1);
    limitLastColumn->setValue(rect.x + rect.width);
    limitFirstRow->setValue(rect.y + 1);
    limitLastRow->setValue(rect.y + rect.height);
}

// Needs geometryW0 and geometryH0 to be set, because they become both the ranges and the starting
// values. The limits start out covering the whole image.
void userWidgets::Limits_BuildBoxes(int step)
{
    limitFirstRow = LimitBox(geometryH0, step, 1);
    limitLastRow = LimitBox(geometryH0, step, geometryH0);
    limitFirstColumn = LimitBox(geometryW0, step, 1);
    limitLastColumn = LimitBox(geometryW0, step, geometryW0);
}

// Draws the rectangle with a cross through its centre. The overlay is cleared first, so that
// frames of earlier limits do not pile up while a box is being turned.
void userWidgets::Limits_DrawFrame(const cv::Rect& rect, const QColor& penColour, const QColor& fill)
{
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    QPen pen(penColour);
    // A pen of width 0 is cosmetic in Qt: the line stays one pixel wide at any zoom of the viewer.
    pen.setWidth(0);
    scene->addRect(QRectF(rect.x, rect.y, rect.width, rect.height), pen, QBrush(fill));
    // Integer division puts the cross on a whole pixel: x = 10 and width = 5 give 12.
    const int midX = rect.x + rect.width / 2;
    const int midY = rect.y + rect.height / 2;
    scene->addLine(QLineF(midX, rect.y, midX, rect.y + rect.height), pen);
    scene->addLine(QLineF(rect.x, midY, rect.x + rect.width, midY), pen);
}

// Builds the panel and joins two ways of choosing the rectangle. A changed limit runs
// CropDisplaySize, which writes the Scene's selection; a drawn rectangle runs CropRealTime, which
// writes the limits. CropCalculate then cuts from the selection, CropReset goes back, and CropOk
// or UpdateInitialSceneAndCancel leaves the panel.
void userWidgets::CreateGUI_Crop()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    geometryW0 = current.cols;
    geometryH0 = current.rows;
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    Geometry_SetUp(QSize(300, 220), QStringLiteral(" Crop an image "), ok);
    // Kept in a member because CropReset puts the step box back to it.
    cropInitialStep = Calculate::Rect_LimitsStep(geometryW0, geometryH0);
    // True while the viewer shows a cropped result. CropRealTime then refuses new rectangles until
    // CropReset clears the flag.
    cropShown = false;

    Limits_BuildBoxes(cropInitialStep);
    cropStep = new QSpinBox;
    cropStep->setFixedSize(60, 22);
    cropStep->setStyleSheet(QStringLiteral("background-color: rgb(230, 255, 230);"));
    cropStep->setRange(1, 999);
    cropStep->setSingleStep(1);
    cropStep->setValue(cropInitialStep);
    auto* hint = new QLabel(QStringLiteral("Adjust limits or select ROI by mouse"));
    hint->setFixedWidth(200);
    hint->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    cropSize = new QLabel;
    cropSize->setFixedWidth(150);

    cropCompute = new StandardButton(QStringLiteral("Crop"), 55, 20);
    SetStyleButton_Yellow(cropCompute);
    cropUndo = new StandardButton(QStringLiteral("Undo"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttons = new QGroupBox(this);
    buttons->setFixedSize(80, 200);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    auto* column = new QVBoxLayout(buttons);
    for (QWidget* widget : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cropCompute),
                            static_cast<QWidget*>(cropUndo), static_cast<QWidget*>(cancel)})
        column->addWidget(widget);
    column->addSpacing(45);
    column->addWidget(new QLabel(QStringLiteral("Step DX DY")));
    column->addWidget(cropStep);

    auto* grid = new QGridLayout(this);
    // Narrow margins: the hint needs nearly the whole left column.
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(2);
    grid->addWidget(RowBox(this, {hint}), 0, 0);
    grid->addWidget(RowBox(this, {limitFirstRow}), 1, 0);
    grid->addWidget(RowBox(this, {limitFirstColumn, limitLastColumn}), 2, 0);
    grid->addWidget(RowBox(this, {limitLastRow}), 3, 0);
    grid->addWidget(RowBox(this, {cropSize}), 4, 0);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);
    // Stays off until CropCalculate has produced a crop smaller than the image; CropReset turns it
    // off again.
    ok->setEnabled(false);

    Scene* scene = mainWindow->GetScene();
    cv::Rect existing;
    // A selection made before the panel opened is kept and becomes the starting limits below.
    // Without one, the overlay and selection are cleared for a fresh start.
    const bool selected = scene->GetROI(existing);
    if (!selected) {
        scene->ClearROI();
        scene->RemoveOverlayItems();
    }
    scene->SetDrawingMode(0, 0, 99999);
    // Entry 8 stays off here.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {12, 10, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    // Connected after the boxes have their values, so building the panel does not run the slot.
    // QOverload picks the int version of valueChanged, which is overloaded in Qt 5.
    for (QSpinBox* box : {limitFirstRow, limitLastRow, limitFirstColumn, limitLastColumn})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::CropDisplaySize);
    connect(cropStep, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::CropChangeStep);
    connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, &userWidgets::CropRealTime);
    connect(cropCompute, &QPushButton::clicked, this, &userWidgets::CropCalculate);
    connect(cropUndo, &QPushButton::clicked, this, &userWidgets::CropReset);
    connect(ok, &QPushButton::clicked, this, &userWidgets::CropOk);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    // The limits take over the existing selection first, and CropDisplaySize then draws from them.
    // In the other order the frame would stay around the whole image.
    if (selected)
        CropRealTime();
    CropDisplaySize();
}

// Runs on each change of a limit and at the end of set-up and undo. It carries typed limits into
// the Scene's selection, which is where CropCalculate looks for them.
void userWidgets::CropDisplaySize()
{
    const cv::Rect rect = Limits_Rect();
    // One shorter side is enough: on a 1920 x 1080 image, limits giving 1920 x 1000 already enable
    // Crop.
    cropCompute->setEnabled(rect.width < geometryW0 || rect.height < geometryH0);
    cropSize->setText(QStringLiteral("Width Height  :   %1  x  %2").arg(rect.width).arg(rect.height));
    Limits_DrawFrame(rect);
    // The whole image leaves nothing to cut, so Crop goes off and the Scene's selection is not
    // written.
    if (rect.width == geometryW0 && rect.height == geometryH0) {
        cropCompute->setEnabled(false);
        return;
    }
    mainWindow->GetScene()->SetROI(rect);
}

// Serves the step boxes of both panels. It alters what one click on an arrow adds; the current
// limits stay, and typed values need not be multiples of the step.
void userWidgets::CropChangeStep(int step)
{
    for (QSpinBox* box : {limitFirstRow, limitLastRow, limitFirstColumn, limitLastColumn})
        box->setSingleStep(step);
}

// Takes a finished mouse rectangle over into the limits, and at set-up a selection that was
// already there.
void userWidgets::CropRealTime()
{
    Scene* scene = mainWindow->GetScene();
    cv::Rect rect;
    if (!scene->GetROI(rect))
        return;
    // A rectangle drawn on the cropped result counts from the crop's own corner, while
    // CropCalculate cuts from initialImage. It would hit the wrong place, so it is dropped and the
    // user is sent to Undo.
    if (cropShown) {
        TextDisplay_MainWindow(QStringLiteral("Info :   Click  ' Undo '   to Reset the Crop !"));
        scene->ClearROI();
        scene->RemoveOverlayItems();
        return;
    }
    // Limits_Set is silent, so button and label are brought up to date here by hand.
    Limits_Set(rect);
    cropCompute->setEnabled(true);
    cropSize->setText(QStringLiteral("Width  Height  :   %1  x  %2").arg(rect.width).arg(rect.height));
}

// Cuts the Scene's selection out of initialImage, not out of the image on show.
void userWidgets::CropCalculate()
{
    cv::Rect selection;
    if (!mainWindow->GetScene()->GetROI(selection))
        return;
    // The detour through the limit boxes clamps the selection, since their ranges end at the image
    // size: a last column of 810 on an 800 wide image becomes 800.
    Limits_Set(selection);
    const cv::Rect rect = Limits_Rect();
    cropSize->setText(QStringLiteral("Width Height  :   %1  x  %2").arg(rect.width).arg(rect.height));
    if (rect.width == geometryW0 && rect.height == geometryH0) {
        cropShown = false;
        cropCompute->setEnabled(false);
        session->ok->setEnabled(false);
    } else {
        // The limits are locked along with Crop, because moving them now would draw a frame for
        // initialImage over the smaller result. CropReset unlocks them.
        cropShown = true;
        for (QSpinBox* box : {limitFirstRow, limitLastRow, limitFirstColumn, limitLastColumn})
            box->setEnabled(false);
        cropCompute->setEnabled(false);
        session->ok->setEnabled(true);
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The histogram is held back while image and scene change, then fed once with the final image.
    // Both closing calls stand after the catch, so a failed crop lifts the block too.
    mainWindow->Block_SignalDataToHistogram(true);
    try {
        // initialImage(rect) is just a view on the same pixels; the clone gives the shown image
        // its own, so later changes to it cannot reach initialImage.
        mainWindow->Set_CurrentImageAndInfos(initialImage(rect).clone(), true, false);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    } catch (const std::exception&) {
        TextDisplay_MainWindow(QStringLiteral("Memory Error :  in CropCalculate \n"));
    }
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);
}

// Returns to the image from before the crop. The four limits keep their values, so the closing
// CropDisplaySize selects the same rectangle again for adjustment.
void userWidgets::CropReset()
{
    {
        const QSignalBlocker b1(limitFirstRow), b2(limitLastRow), b3(limitFirstColumn), b4(limitLastColumn),
            b5(cropStep);
        cropStep->setValue(cropInitialStep);
    }
    cropShown = false;
    for (QSpinBox* box : {limitFirstRow, limitLastRow, limitFirstColumn, limitLastColumn, cropStep})
        box->setEnabled(true);
    session->ok->setEnabled(false);
    // Provisional: CropDisplaySize below decides by the limits whether Crop stays on.
    cropCompute->setEnabled(true);
    UpdateInitialScene();
    CropDisplaySize();
}

// The pixels were already replaced by CropCalculate, so what remains is the closing message with
// the final size. It must be handed to the session before Ok() runs.
void userWidgets::CropOk()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    PanelSession::Family family;
    family.doneLine =
        QStringLiteral("---> OK :    Crop Done  :     %1   x   %2   pixels").arg(current.cols).arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}

// ---- Copy ----------------------------------------------------------------

void userWidgets::CreateGUI_SelectRoi()
{
    // Taken first, since the ranges, the step and the starting label below all derive from this
    // size.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    geometryW0 = current.cols;
    geometryH0 = current.rows;
    // No initial copy: the panel never changes the image.
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(300, 220), QStringLiteral(" Copy an Image or ROI "));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    const int step = Calculate::Rect_LimitsStep(geometryW0, geometryH0);

    Limits_BuildBoxes(step);
    copyStep = new QSpinBox;
    copyStep->setFixedSize(60, 22);
    copyStep->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    copyStep->setRange(1, 1000);
    copyStep->setSingleStep(1);
    // Set before the connection to CropChangeStep is made; the limit boxes already received the
    // same step when they were built.
    copyStep->setValue(step);
    auto* hint = new QLabel(QStringLiteral("Adjust limits or select ROI by mouse"));
    hint->setFixedWidth(200);
    hint->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255)"));
    copySize = new QLabel(QStringLiteral("W x H : %1  x  %2 pixels").arg(geometryW0).arg(geometryH0));
    copySize->setFixedWidth(170);

    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* all = new StandardButton(QStringLiteral("SelectAll"), 55, 20);
    const char* const grey = "background-color: rgb(210, 210, 210);";
    auto* buttons = new QGroupBox(this);
    buttons->setFixedSize(80, 200);
    buttons->setStyleSheet(QLatin1String(grey));
    auto* column = new QVBoxLayout(buttons);
    column->addWidget(ok);
    column->addWidget(cancel);
    column->addSpacing(30);
    column->addWidget(all);
    column->addSpacing(20);
    column->addWidget(new QLabel(QStringLiteral("Step DX DY")));
    column->addWidget(copyStep);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(2);
    grid->addWidget(RowBox(this, {hint}, grey), 0, 0);
    grid->addWidget(RowBox(this, {limitFirstRow}, grey), 1, 0);
    grid->addWidget(RowBox(this, {limitFirstColumn, limitLastColumn}, grey), 2, 0);
    grid->addWidget(RowBox(this, {limitLastRow}, grey), 3, 0);
    grid->addWidget(RowBox(this, {copySize}, grey), 4, 0);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);

    mainWindow->MenuBar_EnableContextualActionAll(false);
    mainWindow->MenuBar_EnableContextualAction(2, true);
    mainWindow->MenuBar_EnableContextualAction(0, true);
    // An existing selection fills the limits first, then the limits are written back as the
    // selection. With none, the limits still span the image, so Ok pressed at once copies all of
    // it.
    SelectRealTime();
    SelectRoiDisplaySize();
    foreignClose = [this] { SelectRoi_Cancel(); };

    for (QSpinBox* box : {limitFirstRow, limitLastRow, limitFirstColumn, limitLastColumn})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::SelectRoiDisplaySize);
    connect(copyStep, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::CropChangeStep);
    connect(mainWindow->GetScene(), &Scene::signal_RectDrawingFinishedByUser, this, &userWidgets::SelectRealTime);
    connect(all, &QPushButton::clicked, this, &userWidgets::SelectAll);
    connect(ok, &QPushButton::clicked, this, &userWidgets::SelectROI_OK);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::SelectRoi_Cancel);
}

// Unlike the crop panel, this one also selects the whole image, which is a valid thing to copy.
// The fill has an alpha of 40 out of 255, so the image shows through.
void userWidgets::SelectRoiDisplaySize()
{
    const cv::Rect rect = Limits_Rect();
    copySize->setText(QStringLiteral("W x H :  %1  x  %2 pixels").arg(rect.width).arg(rect.height));
    Limits_DrawFrame(rect, QColor(255, 50, 255), QColor(255, 160, 160, 40));
    mainWindow->GetScene()->SetROI(rect);
}

// Without a selection the limits keep their values. The label is written here because Limits_Set
// sends no signals.
void userWidgets::SelectRealTime()
{
    cv::Rect rect;
    if (!mainWindow->GetScene()->GetROI(rect))
        return;
    Limits_Set(rect);
    copySize->setText(QStringLiteral("W x H :  %1  x  %2  pixels").arg(rect.width).arg(rect.height));
}

// Limits_Set does not trigger the display slot, so it is called directly to move frame, label and
// selection: 640 x 480 gives columns 1 to 640 and rows 1 to 480.
void userWidgets::SelectAll()
{
    Limits_Set(cv::Rect(0, 0, geometryW0, geometryH0));
    SelectRoiDisplaySize();
}

// Copies the selection and closes. If that is refused, the copy buffer is emptied, so Paste cannot
// bring back an older copy, and the panel stays open for another try.
void userWidgets::SelectROI_OK()
{
    Scene* scene = mainWindow->GetScene();
    cv::Rect rect;
    // The test against the image comes before the cut because cv::Mat throws on a rectangle
    // reaching outside it.
    if (!scene->GetROI(rect) || !Calculate::IsRectInMat(rect, mainWindow->GetOpenedStream()->currentImage)) {
        mainWindow->CopyBuffer().release();
        TextDisplay_MainWindow(QStringLiteral("Warning   --->  reselect !"));
        return;
    }
    scene->RemoveOverlayItems();
    scene->ClearROI();
    // A copy of its own: a later change of the image leaves the buffer as it was.
    mainWindow->CopyBuffer() = mainWindow->GetOpenedStream()->currentImage(rect).clone();
    TextDisplay_MainWindow(QStringLiteral("OK :    Copy done :    %1  x  %2 pixels   ( use  Paste  in menu  Edit )")
                               .arg(rect.width)
                               .arg(rect.height));
    // Cleared before close(), otherwise the close would run SelectRoi_Cancel and report a finished
    // copy as cancelled.
    foreignClose = nullptr;
    close();
}

// Removes a selection spanning the whole image, which the panel itself sets when it opens without
// one. A smaller selection stays on the viewer after the panel has gone.
void userWidgets::SelectRoi_Cancel()
{
    Scene* scene = mainWindow->GetScene();
    cv::Rect rect;
    if (scene->GetROI(rect) && rect.width == geometryW0 && rect.height == geometryH0) {
        scene->RemoveOverlayItems();
        scene->ClearROI();
    }
    mainWindow->TextDisplay(QStringLiteral("Copy Cancelled"));
    foreignClose = nullptr;
    close();
}
