/*
 * Lets the user draw closed contours over the displayed image, adjust, save and load them, and
 * turns them into a mask for the open sharpen or fill dialog. Points clicked in the scene become
 * an entry of contours; selecting an entry copies it to firstContour, the reference, and
 * currentContour, the adjusted shape, and accepted changes return to the list through
 * ReplaceSelected. The totals dx, dy and s are counted from firstContour. Process stores the mask
 * in the main window, then starts the process dialog. That dialog must be open before this one,
 * and closing drops contours and mask.
 */
#include "dialogs/ContourSelect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "app/MainWindow.h"
#include "app/widgets/ContoursFileDialogs.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/SaveFileDialog.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_ContourMask.h"
#include "calculate/Calculate_Mask.h"
#include "calculate/Calculate_Rect.h"
#include "dialogs/DialogSharpen.h"
#include "dialogs/contoursfill.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "ui_ContourSelect.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// SelectAContour's help text names these two colours as green and red; change them together.
const QColor kSelectedColour(0, 220, 80);
const QColor kUnselectedColour(220, 0, 0);
constexpr int kPenWidth = 1;
constexpr double kVertexSide = 1.5;

std::vector<QPointF> ToVector(const Calculate::ContourF& points)
{
    return std::vector<QPointF>(points.begin(), points.end());
}

// A failed test of firstContour also serves below as the sign that no contour is selected.
bool IsValidContour(const Calculate::ContourF& points)
{
    return Calculate::Contour_IsValid(points, 1.0);
}

} // namespace

// parent must not be null, as it is used at once. Without a process dialog the constructor stops
// half way, before setupUi.
ContourSelect::ContourSelect(MainWindow* parent) : QDialog(parent), ui(new Ui::ContourSelect), mainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The process dialog the local-adjustment action (or the sharpen action) opened.
    QWidget* process = mainWindow->LocalAdjustWindow();
    // The casts give null for another class, so at most one of the two pointers is set.
    sharpenDialog = qobject_cast<DialogSharpen*>(process);
    fillDialog = qobject_cast<contoursfill*>(process);
    // ui has no widgets yet on this path, so closeEvent must not use them.
    if (!HasProcessDialog()) {
        // After the close, which clears the log: the line stays visible.
        close();
        // close() deletes the dialog later, from the event loop, so members can still be used
        // here.
        TextDisplay(QStringLiteral("ERROR :  No process dialog opened !"));
        return;
    }
    TextDisplay(sharpenDialog ? QStringLiteral("Ok :  Sharpen dialog opened !")
                              : QStringLiteral("Ok :  Fill dialog opened !"));

    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Local processing : create Contours"));
    ScreenPlacement_Move(this, QPoint(890, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(245, 245, 245)"));
    CheckBoxInvertSelectionsSetChecked(false);
    SetStyleButton_Standard(ui->pushButton_Process, 200, 0, 0);

    mainWindow->ToolWindow_LockMainWindow();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    // Has to come after the general switch-off, which would disable these three again.
    for (int action : {ContextAction_Histogram, ContextAction_SaveCopy, ContextAction_CenterView})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    const std::pair<QPushButton*, void (ContourSelect::*)()> buttons[] = {
        {ui->pushButton_Cancel, &ContourSelect::Cancel},
        {ui->pushButton_Reset, &ContourSelect::Reset},
        {ui->pushButton_loadContour, &ContourSelect::LoadContoursFromDisk_GUI},
        {ui->pushButton_saveContour, &ContourSelect::SaveContoursToDisk_GUI},
        {ui->pushButton_SelectContour, &ContourSelect::SelectAContour},
        {ui->pushButton_ContourDone, &ContourSelect::UnselectCurrentContourAndDisplayAll},
        {ui->pushButton_DeleteContour, &ContourSelect::DeleteCurrentContourAndFirst},
        {ui->pushButton_Up, &ContourSelect::MoveContourUp},
        {ui->pushButton_Down, &ContourSelect::MoveContourDown},
        {ui->pushButton_Left, &ContourSelect::MoveContourLeft},
        {ui->pushButton_Right, &ContourSelect::MoveContourRight},
        {ui->pushButton_Expand, &ContourSelect::SizeExpand},
        {ui->pushButton_Contract, &ContourSelect::SizeContract},
        {ui->pushButton_CreateCircle, &ContourSelect::CreateCircle},
        {ui->pushButton_Process, &ContourSelect::Process}};
    for (const auto& [button, slot] : buttons)
        connect(button, &QPushButton::clicked, this, slot);
    // The mask is visible while the button is held down: pressed shows it, released brings the
    // image back.
    connect(ui->pushButton_ShowMask, &QPushButton::pressed, this, &ContourSelect::ShowMaskPressed);
    connect(ui->pushButton_ShowMask, &QPushButton::released, this, &ContourSelect::ShowMaskReleased);
    connect(ui->checkBox_InvertSelections, &QCheckBox::clicked, this, &ContourSelect::ApplyAdjustments);
    // valueChanged also fires on setValue from the code; TakeContours has to reckon with that.
    connect(ui->spinBox_gradual, qOverload<int>(&QSpinBox::valueChanged), this, &ContourSelect::ApplyAdjustments);
    // clicked reports user clicks, not setChecked, so the code can return to
    // radioButton_NoEditPoints without running ManageEditPoints.
    for (QRadioButton* radio : {ui->radioButton_NoEditPoints, ui->radioButton_AddPoint, ui->radioButton_RemovePoint,
                                ui->radioButton_MovePoint})
        connect(radio, &QRadioButton::clicked, this, &ContourSelect::ManageEditPoints);
    Scene* scene = mainWindow->GetScene();
    // The Delete key can arrive from the scene or through keyPressEvent, depending on the focus;
    // both lead to the same slot.
    connect(scene, &Scene::signal_KeyDeletePressed, this, &ContourSelect::DrawPolylineAfterAPointIsDeleted);
    connect(scene, &Scene::signal_SingleClickedByUser, this, &ContourSelect::AddOrRemoveOrMovePointOnContour);
    connect(mainWindow, &MainWindow::signalViewerDisplayUpdated, this, &ContourSelect::ReDisplay_AfterViewerModif);

    ResetInternalDraw_Params();
    ClearCurrentAndFirst();
    SetModeDraw();
    TextDisplayClear();
    for (const char* line : {"Purpose : create one or more Contours as selection areas for local processing",
                             "- To draw a Contour : click point by point, double click to close.   ( not on first "
                             "point ! )",
                             "- During drawing, press the ' Delete/Suppr' key to delete the last point.",
                             "- Adjust each Contour as desired : size, position, points.",
                             "- Adjust 'Gradual Edge' value to smooth transitions for all Contours.",
                             "- To visualize processed areas press :  button Show."})
        TextDisplay(QString::fromLatin1(line));
    emit mainWindow->signal_DialogContourSelect_IsOpened();
}

ContourSelect::~ContourSelect()
{
    delete ui;
}

bool ContourSelect::HasProcessDialog() const
{
    return !sharpenDialog.isNull() || !fillDialog.isNull();
}

void ContourSelect::TextDisplay(const QString& text)
{
    mainWindow->TextDisplay(text);
}

void ContourSelect::TextDisplayClear()
{
    mainWindow->TextDisplayClear();
}

// A reference into the opened stream, not a copy: it shows whatever image is current there, so
// don't hold it across a call that changes the image.
const cv::Mat& ContourSelect::CurrentImage() const
{
    return mainWindow->GetOpenedStream()->currentImage;
}

// At most one entry is selected, because SelectAContour clears the flags before it sets one and
// new contours are added unselected.
int ContourSelect::SelectedIndex() const
{
    for (size_t i = 0; i < contours.size(); ++i)
        if (contours[i].selected)
            return int(i);
    return -1;
}

Calculate::ContoursF ContourSelect::AllPoints() const
{
    Calculate::ContoursF all;
    for (const StructContour& c : contours)
        all.push_back(c.points);
    return all;
}

void ContourSelect::RedrawAll()
{
    // DisplayAllContours returns early on an empty list, so the old shapes must be removed here.
    mainWindow->GetScene()->RemoveOverlayItems();
    DisplayAllContours(2);
}

void ContourSelect::ReplaceSelected(const Calculate::ContourF& points)
{
    // Without a selection this is just a redraw. firstContour and currentContour are the caller's
    // business.
    const int index = SelectedIndex();
    if (index >= 0)
        contours[size_t(index)].points = points;
    RedrawAll();
}

void ContourSelect::RestoreUnprocessedImage()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->secondImage.empty())
        return;
    // cv::Mat copies share pixels, so the clone keeps later work on the current image from
    // altering the unprocessed one.
    mainWindow->Set_CurrentImageAndInfos(stream->secondImage.clone(), false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

// ---------------------------------------------------------------------------
// Drawing

void ContourSelect::keyPressEvent(QKeyEvent* event)
{
    // The base class is not called, so Escape and Enter lose their usual effect in a dialog.
    if (event->key() == Qt::Key_Delete)
        DrawPolylineAfterAPointIsDeleted();
}

void ContourSelect::DrawPolylineAfterAPointIsDeleted()
{
    Scene* scene = mainWindow->GetScene();
    if (scene->contourPoints.empty())
        return;
    DeleteLastPointOfPolyline(scene->contourPoints);
    scene->RemoveOverlayItems();
    DisplayAllContours(2);
    if (!scene->contourPoints.empty()) {
        scene->DrawPolyline(scene->contourPoints, kPenWidth, kSelectedColour);
        // The line from the last fixed point to the mouse went with the overlay and is drawn again
        // from the new last point; at zero length there is nothing to draw.
        const QLineF line(scene->contourPoints.back(), scene->currentPoint);
        if (line.length() > 0)
            scene->addLine(line, QPen(QBrush(kSelectedColour), kPenWidth));
    }
}

void ContourSelect::ContourFinishedByMouse()
{
    TextDisplayClear();
    currentContour.clear();
    Scene* scene = mainWindow->GetScene();
    // Copied before the question, which runs an event loop, and before Init_ModeDrawByMouse
    // empties the scene's points.
    const Calculate::ContourF drawn(scene->contourPoints.begin(), scene->contourPoints.end());
    const int answer = UserChooseContourOrLineContour(drawn.size());
    if (answer < 0) {
        Init_ModeDrawByMouse();
        TextDisplay(QStringLiteral("Operation is aborted !  You can redraw..."));
        return;
    }
    // 0 takes the points as drawn; 3, 5, 7, 9 or 13 builds a contour from the drawn line with that
    // thickness.
    const Calculate::ContourF points = answer == 0 ? drawn : Calculate::Contour_FromMouseDrawing(drawn, answer);
    if (IsValidContour(points)) {
        // Added unselected; Init_ModeDrawByMouse below redraws the list and readies the scene for
        // the next contour.
        contours.push_back(StructContour{points, false});
        TextDisplay(QStringLiteral("TIP :  You can select and modify the Contour as usual !"));
        TextDisplay(QStringLiteral("TIP :  To select a Contour, click the Select button so that it changes color."));
    } else {
        TextDisplay(QStringLiteral("WARNING :  Contour is not valid !"));
    }
    Init_ModeDrawByMouse();
}

// Returns 0 for the closed contour, the thickness for a T button and -1 for Cancel.
int ContourSelect::UserChooseContourOrLineContour(int nbPoints)
{
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Define the Contour"));
    box.setText(QStringLiteral("- Contour :  Close it with first-last points\n- T pixels  :  Contour made with Line "
                               "Thickness\n\nThickness can be modified with Expand-Contract."));
    box.setBaseSize(240, 120);
    QPushButton* contour = box.addButton(QStringLiteral("Contour"), QMessageBox::ActionRole);
    contour->setFixedWidth(50);
    // Two points enclose no area, so just the thick-line choices are left.
    contour->setEnabled(nbPoints != 2);
    std::vector<std::pair<QPushButton*, int>> thick;
    for (int t : {3, 5, 7, 9, 13}) {
        QPushButton* b = box.addButton(QStringLiteral("T %1").arg(t), QMessageBox::ActionRole);
        b->setFixedWidth(30);
        b->setStyleSheet(QStringLiteral("color: blue;"));
        thick.emplace_back(b, t);
    }
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setFixedWidth(50);
    // Escape and the window's close button then count as Cancel, which matches no case below and
    // gives -1.
    box.setEscapeButton(cancel);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == contour)
        return 0;
    for (const auto& [button, t] : thick)
        if (clicked == button)
            return t;
    return -1;
}

void ContourSelect::Init_ModeDrawByMouse()
{
    ClearCurrentAndFirst();
    ResetInternalDraw_Params();
    mainWindow->GetScene()->RemoveOverlayItems();
    DisplayAllContours(2);
    SetModeDraw();
}

void ContourSelect::SetModeDraw()
{
    Scene* scene = mainWindow->GetScene();
    // Leftover points would become the start of the next contour.
    scene->contourPoints.clear();
    scene->SetDrawingMode(SceneDrawingMode::Contour, 0, 99999);
    // This method runs again and again; without UniqueConnection one finished drawing would call
    // the slot several times and add the same contour repeatedly.
    connect(scene, &Scene::signal_ContourDrawingFinishedByUser, this, &ContourSelect::ContourFinishedByMouse,
            Qt::UniqueConnection);
}

void ContourSelect::ClearCurrentAndFirst()
{
    // The selected flags in contours stay as they are: CreateCircle relies on that, and callers
    // that end a selection clear the flags themselves.
    firstContour.clear();
    currentContour.clear();
    ResetInternalDraw_Params();
    mainWindow->GetScene()->contourPoints.clear();
}

void ContourSelect::ResetInternalDraw_Params()
{
    // dx, dy and s are the wanted totals since firstContour was set; the accepted values are the
    // last ones whose result lay inside the image.
    dx = dy = s = 0;
    acceptedDx = acceptedDy = acceptedS = 0;
}

void ContourSelect::ResetGUI_Params()
{
    ResetInternalDraw_Params();
    SetQuietly(ui->spinBox_gradual, 4);
    CheckQuietly(ui->radioButton_NoEditPoints, true);
    CheckBoxInvertSelectionsSetChecked(false);
    // The opposite of the check box, which was just unchecked; the two belong together.
    contoursAreSelections = true;
}

void ContourSelect::CheckBoxInvertSelectionsSetChecked(bool checked)
{
    CheckQuietly(ui->checkBox_InvertSelections, checked);
    ui->checkBox_InvertSelections->setStyleSheet(checked ? QStringLiteral("background-color: rgb( 255, 255, 0 );")
                                                         : QStringLiteral("background-color: rgb( 215, 215, 215 );"));
}

void ContourSelect::EnableGUIforContourModify(bool enabled)
{
    ui->groupBox_modif1->setEnabled(enabled);
    ui->groupBox_modif2->setEnabled(enabled);
    ui->groupBox_modif3->setEnabled(enabled);
}

void ContourSelect::HelpForReverseSelections()
{
    TextDisplayClear();
    TextDisplay(QStringLiteral("Information 1 : if checked process is done inside Contours"));
    TextDisplay(QStringLiteral("Information 2 : if unchecked process is done outside Contours"));
}

Calculate::ContourF ContourSelect::GetCurrentContour()
{
    return currentContour;
}

int ContourSelect::NextPositionInList(int n, int pos)
{
    // Goes round: of three entries, 0 leads to 1, 1 to 2 and 2 back to 0. The test also avoids a
    // remainder by zero.
    return n < 2 ? 0 : (pos + 1) % n;
}

bool ContourSelect::DeleteLastPointOfPolyline(std::vector<QPointF>& points)
{
    if (points.empty())
        return false;
    points.pop_back();
    return true;
}

Calculate::ContourF ContourSelect::ExtractContourPointsFromPathItem(QGraphicsPathItem* item, bool dropLast)
{
    Calculate::ContourF points;
    if (!item)
        return points;
    const QPainterPath path = item->path();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Curve elements are skipped; only straight segments contribute points.
        if (e.isMoveTo() || e.isLineTo())
            points.push_back(QPointF(e.x, e.y));
    }
    if (dropLast && !points.isEmpty())
        points.pop_back();
    return points;
}

// ---------------------------------------------------------------------------
// Display

void ContourSelect::DisplayAllContours()
{
    DisplayAllContours(2);
}

void ContourSelect::DisplayAllContours(int what)
{
    // what is 0 for vertex squares, 1 for outlines and 2 for both. An empty list returns before
    // the overlay is cleared, so callers that may have emptied it clear the overlay themselves.
    if (contours.empty())
        return;
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    // Contours of one colour next to each other in the list are drawn as one
    // outline item and one squares item: the same picture, in list order, with
    // a few items whatever the number of contours.
    for (size_t first = 0; first < contours.size();) {
        const bool selected = contours[first].selected;
        size_t end = first;
        std::vector<std::vector<QPointF>> outlines;
        std::vector<QPointF> vertices;
        // The first pass holds by definition, so end moves at least one on and the outer loop
        // advances. Red, red, green, red gives three runs and, with what = 2, six items.
        for (; end < contours.size() && contours[end].selected == selected; ++end) {
            const Calculate::ContourF& points = contours[end].points;
            if (what == 1 || what == 2)
                outlines.push_back(ToVector(points));
            if (what == 0 || what == 2)
                vertices.insert(vertices.end(), points.begin(), points.end());
        }
        const QColor colour = selected ? kSelectedColour : kUnselectedColour;
        if (what == 1 || what == 2)
            scene->DrawPolygonsF(outlines, kPenWidth, colour, true);
        if (what == 0 || what == 2)
            scene->DrawSquaresAtPoints(vertices, kVertexSide, kPenWidth, colour);
        first = end;
    }
}

void ContourSelect::ReDisplay_AfterViewerModif()
{
    DisplayAllContours(2);
}

void ContourSelect::PreviewReleased()
{
    DisplayAllContours(2);
}

void ContourSelect::PreviewPressed()
{
    mainWindow->GetScene()->RemoveOverlayItems();
}

// ---------------------------------------------------------------------------
// Selecting, deleting, resetting

void ContourSelect::SelectAContour()
{
    TextDisplayClear();
    if (contours.empty()) {
        TextDisplay(QStringLiteral("Warning :   no contour defined !"));
        return;
    }
    // Each press moves the selection on by one and wraps at the end; without a selection it starts
    // at the first entry.
    const int selected = SelectedIndex();
    const int next = selected < 0 ? 0 : NextPositionInList(int(contours.size()), selected);
    if (selected < 0 && IsValidContour(firstContour)) {
        TextDisplay(QStringLiteral("PAS NORMAL 1 !"));
        return;
    }
    ClearCurrentAndFirst();
    for (StructContour& c : contours)
        c.selected = false;
    StructContour& chosen = contours[size_t(next)];
    chosen.selected = true;
    // Both start equal. Moves and size steps change currentContour while firstContour stays as the
    // reference they are counted from.
    currentContour = firstContour = chosen.points;
    DisplayAllContours(2);
    mainWindow->GetVisu()->RestoreImageWithImageBisAndDisplay();
    // AddOrRemoveOrMovePointOnContour accepts clicks in this mode and refuses them in the drawing
    // mode.
    mainWindow->GetScene()->SetDrawingMode(SceneDrawingMode::ClickPosition, 0, 99999);
    TextDisplay(QStringLiteral("--->  To select a Contour press Select button one or more times :   Contour is Green."));
    TextDisplay(QStringLiteral("--->  Modify the Contour and then press DONE :   Contour is Red."));
}

void ContourSelect::UnselectCurrentContourAndDisplayAll()
{
    // Nothing is lost with the working copies: accepted changes are already in the list through
    // ReplaceSelected.
    ClearCurrentAndFirst();
    for (StructContour& c : contours)
        c.selected = false;
    RedrawAll();
    ui->radioButton_NoEditPoints->setChecked(true);
    SetModeDraw();
}

void ContourSelect::DeleteCurrentContourAndFirst()
{
    TextDisplayClear();
    if (contours.empty())
        return;
    const int selected = SelectedIndex();
    if (selected < 0 || !IsValidContour(firstContour)) {
        TextDisplay(QStringLiteral("Warning :  select a Contour to delete !"));
        return;
    }
    contours.erase(contours.begin() + selected);
    ClearCurrentAndFirst();
    mainWindow->GetScene()->RemoveOverlayItems();
    mainWindow->GetVisu()->RestoreImageWithImageBisAndDisplay();
    if (!contours.empty()) {
        for (StructContour& c : contours)
            c.selected = false;
        DisplayAllContours(2);
        SetModeDraw();
        return;
    }
    // With the last contour gone, the mask made from it must not stay in use.
    mainWindow->ContourMask() = cv::Mat();
    TextDisplayClear();
    TextDisplay(QStringLiteral("Warning :   no Contour defined  or  click ' Update Process ' once !"));
    SetModeDraw();
}

void ContourSelect::Reset()
{
    ClearCurrentAndFirst();
    ResetGUI_Params();
    mainWindow->GetScene()->RemoveOverlayItems();
    contours.clear();
    mainWindow->ContourMask() = cv::Mat();
    SetModeDraw();
    TextDisplayClear();
    TextDisplay(QStringLiteral("OK :   Reset done :   parameters resetted and Contours removed !"));
    RestoreUnprocessedImage();
}

void ContourSelect::Cancel()
{
    // closeEvent does the work: it drops the contours and the mask and restores the image.
    close();
}

// ---------------------------------------------------------------------------
// Adjustments of the selected contour

void ContourSelect::ManageEditPoints()
{
    TextDisplayClear();
    // Choosing an edit mode changes no contour; the change comes with the next click in the scene.
    // Without a selection the choice is taken back.
    if (IsValidContour(firstContour)) {
        if (!ui->radioButton_NoEditPoints->isChecked())
            TextDisplay(QStringLiteral("Click near where you want to :  add, remove or move a Point."));
        return;
    }
    TextDisplayClear();
    TextDisplay(QStringLiteral("Warning :  No contour selected !"));
    CheckQuietly(ui->radioButton_NoEditPoints, true);
}

void ContourSelect::AddOrRemoveOrMovePointOnContour()
{
    if (ui->radioButton_NoEditPoints->isChecked())
        return;
    Scene* scene = mainWindow->GetScene();
    // Outside the click mode, for instance while a new contour is being drawn, the click is not an
    // edit, so editing is switched off.
    if (scene->drawingMode != SceneDrawingMode::ClickPosition) {
        ui->radioButton_NoEditPoints->setChecked(true);
        return;
    }
    // Removing from a triangle does nothing at all, not even clearing the log.
    if (ui->radioButton_RemovePoint->isChecked() && currentContour.size() < 4 && IsValidContour(currentContour))
        return;
    TextDisplayClear();
    const QPointF p = scene->pressPoint;
    // Edited as a copy; currentContour and the list change only if the result is valid and inside
    // the image.
    Calculate::ContourF c = currentContour;
    if (!IsValidContour(c)) {
        TextDisplay(QStringLiteral("Error 100 :  contour is not valid !"));
        ui->radioButton_NoEditPoints->setChecked(true);
        return;
    }
    QString refusal;
    if (ui->radioButton_AddPoint->isChecked()) {
        Calculate::Contour_InsertPoint(c, p);
        if (!IsValidContour(c))
            refusal = QStringLiteral("Warning :  point not added !");
    } else if (ui->radioButton_RemovePoint->isChecked()) {
        // Three points must remain, so four is the least to remove from.
        if (c.size() < 4)
            return;
        Calculate::Contour_RemoveNearestPoint(c, p);
        if (!IsValidContour(c))
            refusal = QStringLiteral("Warning :  point not removed !");
    } else {
        Calculate::Contour_MoveNearestPoint(c, p);
        if (!IsValidContour(c))
            refusal = QStringLiteral("Warning :  point not moved !");
    }
    if (refusal.isEmpty()) {
        if (Calculate::Contour_IsInsideMat(c, CurrentImage())) {
            // The edited shape becomes the new reference and the totals go to zero. Otherwise a
            // shift of 5 already contained in it would be added again by the next
            // ApplyAdjustments.
            firstContour = currentContour = c;
            ResetInternalDraw_Params();
            ReplaceSelected(c);
            return;
        }
        refusal = QStringLiteral("Warning :  Contour not modified  -->  is outside image ! ");
    }
    TextDisplay(refusal);
    ui->radioButton_NoEditPoints->setChecked(true);
}

bool ContourSelect::MoveContour_Sub(int stepX, int stepY)
{
    if (!IsValidContour(firstContour)) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :  No contour selected ! "));
        return false;
    }
    // Moves a copy of currentContour and takes it over when Contour_MoveInRect accepts the step;
    // firstContour stays put, and MoveByStep books the step in the totals.
    Calculate::ContourF c = currentContour;
    if (!Calculate::Contour_MoveInRect(c, Calculate::Mat_GetRect(CurrentImage()), stepX, stepY))
        return false;
    currentContour = c;
    ReplaceSelected(c);
    return true;
}

void ContourSelect::MoveContourUp()
{
    // Image rows grow downwards, so up is negative.
    MoveByStep(0, -1);
}

void ContourSelect::MoveContourDown()
{
    MoveByStep(0, 1);
}

void ContourSelect::MoveContourLeft()
{
    MoveByStep(-1, 0);
}

void ContourSelect::MoveContourRight()
{
    MoveByStep(1, 0);
}

void ContourSelect::MoveByStep(int signX, int signY)
{
    const int step = ui->spinBox_moveStep->value();
    if (!MoveContour_Sub(signX * step, signY * step))
        return;
    // Counted only after the move succeeded. With a step of 5, twice right and once up gives dx =
    // 10 and dy = -5, which ApplyAdjustments later applies to firstContour in one go.
    dx += signX * step;
    dy += signY * step;
    acceptedDx = dx, acceptedDy = dy, acceptedS = s;
}

namespace {

// The size step of Expand and Contract; 0 when cancelled.
int ContourSelectAskSize(QWidget* asker)
{
    QInputDialog input(asker);
    input.setWindowFlags(input.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    input.setWindowTitle(QStringLiteral("Contract size"));
    input.setLabelText(QStringLiteral("Enter a value : 1 to 50 pixels."));
    input.setInputMode(QInputDialog::IntInput);
    // The range starts at 1, so 0 is free to mean cancelled.
    input.setIntRange(1, 50);
    input.setIntValue(1);
    // 100 x 90 at the least; wider when the label needs it, so nothing is cut.
    input.setFixedSize(input.sizeHint().expandedTo(QSize(100, 90)));
    if (input.exec() != QDialog::Accepted)
        return 0;
    return input.intValue();
}

} // namespace

void ContourSelect::SizeExpand()
{
    SizeStep(1);
}

void ContourSelect::SizeContract()
{
    SizeStep(-1);
}

void ContourSelect::SizeStep(int sign)
{
    if (!IsValidContour(firstContour)) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :  No contour selected !"));
        return;
    }
    const int n = ContourSelectAskSize(this);
    if (n <= 0)
        return;
    // s is a running total: expanding by 5 and contracting by 2 leaves 3, and ApplyAdjustments
    // resizes firstContour once by 3 instead of working on an already resized shape.
    s += sign * n;
    ApplyAdjustments();
}

void ContourSelect::ApplyAdjustments()
{
    // Rebuilds the selected contour from firstContour: shift, resize, simplify, then the check
    // against the image. Starting from the reference keeps the losses of repeated resizing from
    // adding up. The Invert box and the gradual edge also run it.
    TextDisplayClear();
    contoursAreSelections = !ui->checkBox_InvertSelections->isChecked();
    CheckBoxInvertSelectionsSetChecked(ui->checkBox_InvertSelections->isChecked());
    // Silent, because the Invert box and the gradual edge may change with nothing selected.
    if (firstContour.size() < 3)
        return;
    if (!IsValidContour(firstContour)) {
        TextDisplay(QStringLiteral("Warning :  no Contour selected or valid !   ( green color )"));
        return;
    }
    const cv::Mat& image = CurrentImage();
    Calculate::ContourF c = firstContour;
    if (dx != 0 || dy != 0) {
        if (!Calculate::Contour_MoveInRect(c, Calculate::Mat_GetRect(image), dx, dy)) {
            TextDisplay(QStringLiteral("Warning :  Contour not translated :  outside Image ! "));
            // Back to the last totals that fitted, or the next step would start from a refused
            // position.
            dx = acceptedDx, dy = acceptedDy, s = acceptedS;
            return;
        }
    }
    Calculate::ContourF before = c;
    if (s != 0) {
        // The sign gives the direction and the size is passed as a positive number: s = -3
        // contracts by 3.
        c = Calculate::Contour_ExpandOrContract(c, s < 0, std::abs(s));
        if (c.isEmpty()) {
            c = before;
            s = acceptedS;
        }
    }
    before = c;
    c = Calculate::Contour_ApproxPoly(c, 1.0, true);
    // Two points are no contour, so the shape before the simplification is used.
    if (c.size() <= 2) {
        c = before;
        TextDisplay(QStringLiteral("Warning :   Smooth not done !"));
    }
    // Checked after the last change of shape, since expanding can push points over the edge.
    if (!Calculate::Contour_IsInsideMat(c, image)) {
        TextDisplay(QStringLiteral("Warning :  Contour not modified  -->  is outside image ! "));
        dx = acceptedDx, dy = acceptedDy, s = acceptedS;
        return;
    }
    // The totals count as accepted from here, where the result goes into use.
    acceptedDx = dx, acceptedDy = dy, acceptedS = s;
    currentContour = c;
    ReplaceSelected(c);
}

void ContourSelect::CreateCircle()
{
    if (SelectedIndex() < 0 || !IsValidContour(firstContour)) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :  No contour selected !"));
        return;
    }
    cv::Point2d centre;
    double radius = 0;
    if (!Calculate::Contour_MinEnclosingCircle(contours[size_t(SelectedIndex())].points, centre, radius))
        return;
    // A contour close to the border may fit while its enclosing circle does not.
    if (!Calculate::IsCircleInRect(centre, radius, Calculate::Mat_GetRect(CurrentImage()))) {
        TextDisplay(QStringLiteral("Warning :  circle is not entirely in the frame !"));
        return;
    }
    const Calculate::ContourF circle = Calculate::Contour_CirclePolygon(centre, radius);
    // The circle is a new reference, so older shifts and sizes must not be applied to it. The
    // entry's selected flag survives, and ReplaceSelected finds it by that.
    ClearCurrentAndFirst();
    firstContour = currentContour = circle;
    ReplaceSelected(circle);
}

// ---------------------------------------------------------------------------
// Contour files

// A button that cannot act says why, in the words of the other refusals.
bool ContourSelect::RefusedWithoutImage()
{
    if (!CurrentImage().empty())
        return false;
    TextDisplayClear();
    TextDisplay(QStringLiteral("Open a file !"));
    return true;
}

bool ContourSelect::RefusedWithoutContour()
{
    if (!contours.empty())
        return false;
    TextDisplayClear();
    TextDisplay(QStringLiteral("Warning :   no contour defined !"));
    return true;
}

void ContourSelect::SaveContoursToDisk_GUI()
{
    if (RefusedWithoutImage() || RefusedWithoutContour())
        return;
    const Calculate::ContoursF all = AllPoints();
    const int edge = ui->spinBox_gradual->value();
    // Read afresh from the box, so the file holds what the user sees.
    contoursAreSelections = !ui->checkBox_InvertSelections->isChecked();
    const QString name = SaveFileDialog_GetFileName(
        this, tr("Save File with contour points"),
        ProgramFolder() + QStringLiteral("//contourPoints.") + ContoursFile_Extension(), QStringLiteral("File(*.qc9)"));
    if (name.isEmpty())
        return;
    QString reason;
    if (ContoursFile_Write(all, name, edge, contoursAreSelections, &reason)) {
        TextDisplay(QStringLiteral("Ok :  All Contours are saved in file :   %1").arg(QFileInfo(name).fileName()));
        return;
    }
    TextDisplay(QStringLiteral("ERROR :   no Contour saved !"));
    SaveFileDialog_TellNotSaved(this, name, reason, [this](const QString& line) { TextDisplay(line); });
}

void ContourSelect::LoadContoursFromDisk_GUI()
{
    if (RefusedWithoutImage())
        return;
    TextDisplayClear();
    ContoursFileContents file;
    if (!ContoursFile_ChooseAndRead(this, file, [this](const QString& line) { TextDisplay(line); }))
        return;
    // Collected apart, so a file that is refused leaves the present contours alone.
    std::vector<StructContour> valid;
    int invalid = 0, outside = 0;
    if (!ContoursFile_ToValidContours(file.contours, valid, CurrentImage(), invalid, outside)) {
        TextDisplay(QStringLiteral("ERROR :    Contours %1     Not valid %2     Outside of image %3")
                        .arg(valid.size())
                        .arg(invalid)
                        .arg(outside));
        return;
    }
    ClearCurrentAndFirst();
    mainWindow->GetScene()->RemoveOverlayItems();
    // Built before valid is moved away below. Five contours in the file with four usable show 4
    // loaded and 1 not loaded.
    TextDisplay(QStringLiteral("Contours loaded :  %1       not loaded :   %2")
                    .arg(valid.size())
                    .arg(file.contours.size() - int(valid.size())));
    TakeContours(std::move(valid), file.gradualEdge, file.selections);
    // After the gradual edge's own recomputation, which clears the log.
    if (!file.edgeWarning.isEmpty())
        TextDisplay(file.edgeWarning);
}

void ContourSelect::TakeContours(std::vector<StructContour> valid, int gradualEdge, bool selections)
{
    contours = std::move(valid);
    for (StructContour& c : contours)
        c.selected = false;
    ResetInternalDraw_Params();
    // setValue can run ApplyAdjustments, which sets contoursAreSelections from the old check box;
    // the file's choice must therefore be set after it. With firstContour empty it stops before
    // touching a contour.
    ui->spinBox_gradual->setValue(gradualEdge);
    CheckBoxInvertSelectionsSetChecked(!selections);
    contoursAreSelections = selections;
    DisplayAllContours(2);
    SetModeDraw();
}

// ---------------------------------------------------------------------------
// The mask and the process dialog

void ContourSelect::Process()
{
    TextDisplayClear();
    const cv::Mat& image = CurrentImage();
    if (image.empty()) {
        TextDisplay(QStringLiteral("Open a file !"));
        return;
    }
    ui->radioButton_NoEditPoints->setChecked(true);
    // Ends the selection first; its changes are already in the list, so the mask is made from the
    // adjusted shapes.
    UnselectCurrentContourAndDisplayAll();
    if (contours.empty()) {
        mainWindow->ContourMask() = cv::Mat();
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :   no Contour defined to Process !"));
        return;
    }
    const Calculate::ContoursF all = AllPoints();
    cv::Mat mask;
    cv::Rect rect;
    int code = 0;
    if (!Calculate::Contours_CreateProcessMask(image, all, ui->spinBox_gradual->value(), contoursAreSelections, mask,
                                               rect, code)) {
        TextDisplay(QStringLiteral("ERROR :   %1   in CreateMask !").arg(code));
        return;
    }
    // The mask has to be stored before the process dialog is started below.
    if (!SaveMaskInMainWindow(mask, rect)) {
        TextDisplay(QStringLiteral("ERROR :  in  SaveMaskInMainWindow() !"));
        return;
    }
    // Stays null if the process dialog has been destroyed meanwhile; the mask is then stored but
    // nothing is run.
    QWidget* process = nullptr;
    if (sharpenDialog) {
        sharpenDialog->SharpenCalculate();
        process = sharpenDialog;
    } else if (fillDialog) {
        fillDialog->Calculate();
        process = fillDialog;
    }
    if (process) {
        process->raise();
        process->setFocus(Qt::OtherFocusReason);
    }
}

bool ContourSelect::SaveMaskInMainWindow(cv::Mat mask, cv::Rect rect)
{
    // Cleared before the checks, so a refused mask leaves none rather than the previous one.
    ClearMaskInMainWindow();
    // The mask covers exactly the rectangle: a 200 x 100 rectangle needs 200 columns and 100 rows
    // of 8-bit, single-channel pixels.
    if (mask.empty() || mask.type() != CV_8UC1 || rect.width <= 0 || rect.height <= 0 || mask.cols != rect.width ||
        mask.rows != rect.height)
        return false;
    mainWindow->ContourMask() = mask;
    mainWindow->ContourRect() = rect;
    return true;
}

void ContourSelect::ClearMaskInMainWindow()
{
    mainWindow->ContoursProcess_ClearMask();
}

void ContourSelect::ShowMaskPressed()
{
    if (RefusedWithoutImage() || RefusedWithoutContour())
        return;
    const cv::Mat& image = CurrentImage();
    const Calculate::ContoursF all = AllPoints();
    cv::Mat mask, shown;
    if (!Calculate::Contours_CreatePreviewMask(image, all, ui->spinBox_gradual->value(),
                                               ui->checkBox_InvertSelections->isChecked(), mask) ||
        !Calculate::ApplyMaskToImage(image, mask, shown))
        return;
    // Shows a separate picture; currentImage is not changed, and ShowMaskReleased displays it
    // again.
    mainWindow->GetVisu()->DisplayWithViewerLevels_Temporary(shown);
    DisplayAllContours(2);
}

void ContourSelect::ShowMaskReleased()
{
    const cv::Mat& image = CurrentImage();
    if (!image.empty())
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(image, true, false);
}

bool ContourSelect::BoundingRectOfMask(cv::Mat mask, cv::Rect& rect)
{
    return Calculate::Mask_BoundingRectOfSingleOutline(mask, rect);
}

void ContourSelect::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A second close event, such as one set off by the calls below, must not repeat the clean-up.
    if (closing)
        return;
    closing = true;
    // An exception must not escape from an event handler into Qt's event loop.
    try {
        TextDisplayClear();
        QApplication::restoreOverrideCursor();
        Scene* scene = mainWindow->GetScene();
        scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
        mainWindow->MenuBar_EnableContextualAction(ContextAction_ZoomRoi, true);
        mainWindow->ContourTool() = nullptr;
        mainWindow->ContourMask() = cv::Mat();
        emit mainWindow->signal_DialogContourSelect_IsClosed();
        // With a null receiver this cuts the signal for other objects as well, not just for this
        // dialog.
        disconnect(scene, &Scene::signal_KeyDeletePressed, nullptr, nullptr);
        // The dialog lives on until its deferred deletion, so it is cut off before the restoring
        // below can send it signals.
        disconnect(scene, nullptr, this, nullptr);
        disconnect(mainWindow, nullptr, this, nullptr);
        contours.clear();
        scene->contourPoints.clear();
        mainWindow->ContourMask() = cv::Mat();
        scene->RemoveOverlayItems();
        // The image goes back to its unprocessed state first. Then sharpening is recomputed with
        // the mask already emptied, while the fill dialog is closed instead.
        if (!mainWindow->GetOpenedStream()->secondImage.empty()) {
            RestoreUnprocessedImage();
            if (sharpenDialog) {
                sharpenDialog->SharpenCalculate();
                TextDisplay(QStringLiteral("Info     :  parameters of the method are applied :  do a Reset if you want."));
                TextDisplay(QStringLiteral("Option :  see the button ' Local_ADJ ' in the method..."));
            } else if (fillDialog) {
                fillDialog->close();
            }
        }
        mainWindow->ContourTool() = nullptr;
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        TextDisplay(QStringLiteral("Exception Error :  in  closeEvent\n"));
    }
}
