/*
 * Turns mouse input over the viewer's image into a rectangle in scene coordinates. A left press
 * inside the scene arms drawing, moves inside it rebuild the selection and its overlay, and the
 * release either announces the selection by signal or empties it. The setters change the same
 * selection but draw nothing, and GetROI converts it to whole pixels. Removing overlays depends on
 * the image being the lowest item, which SetPixmap ensures.
 */
#include "view/SceneDialog.h"

#include "calculate/Calculate_Rect.h"
#include "view/FileViewDialog.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QPen>

SceneDialog::SceneDialog(FileViewDialog* owner) : QGraphicsScene(nullptr), viewer(owner)
{
    contextMenu = new QMenu(viewer);
    contextMenu->setTitle(QStringLiteral("Velmorquasin"));
    contextMenu->setWindowFlags(Qt::Popup);
    QAction* zoom = contextMenu->addAction(QStringLiteral("Zoom Roi"));
    contextMenu->addSeparator();
    QAction* copy = contextMenu->addAction(QStringLiteral("Copy (to active image)"));
    connect(zoom, &QAction::triggered, viewer, &FileViewDialog::InstantRoiZoom);
    connect(copy, &QAction::triggered, viewer, &FileViewDialog::SelectROISlot);
}

SceneDialog::~SceneDialog() = default;

// rect is overwritten even when the result is false, so test the result before using it.
bool SceneDialog::GetROI(cv::Rect& rect) const
{
    rect = Calculate::QRectFToRect(selection);
    return rect.area() > 0;
}

void SceneDialog::SetROI(const cv::Rect& rect)
{
    const cv::Rect scene(0, 0, int(sceneRect().width()), int(sceneRect().height()));
    // A rectangle that fails this test empties the selection; it is not clipped to the scene.
    if (Calculate::IsRectInRect(rect, scene))
        selection = QRectF(rect.x, rect.y, rect.width, rect.height);
    else
        selection = QRectF();
}

bool SceneDialog::SetROI_IfNotEmpty(const cv::Rect& rect)
{
    if (rect.area() > 0) {
        SetROI(rect);
        return true;
    }
    selection = QRectF();
    return false;
}

void SceneDialog::ClearROI()
{
    selection = QRectF();
}

void SceneDialog::RemoveOverlayItems()
{
    const QList<QGraphicsItem*> all = items(Qt::AscendingOrder);
    // Ascending order puts the image, at z -1, at index 0, so the loop starts at 1 to spare it.
    for (int i = 1; i < all.size(); ++i) {
        // removeItem passes ownership to the caller, hence the delete.
        removeItem(all[i]);
        delete all[i];
    }
    rectItem = nullptr;
}

void SceneDialog::ResetScene()
{
    // clear() deletes the items, so both item pointers must be nulled or they would dangle.
    clear();
    pixmap = QPixmap();
    drawing = false;
    pixmapItem = nullptr;
    rectItem = nullptr;
    selection = QRectF();
    pressPoint = QPointF(-1, -1);
    currentPoint = QPointF(-1, -1);
}

void SceneDialog::ClearItems()
{
    clear();
    pixmapItem = nullptr;
    rectItem = nullptr;
}

void SceneDialog::SetSceneRectForMat(const cv::Mat& mat)
{
    if (mat.data && mat.cols > 0 && mat.rows > 0)
        setSceneRect(0, 0, mat.cols, mat.rows);
}

void SceneDialog::SetPixmap(const QPixmap& newPixmap)
{
    pixmap = newPixmap;
    pixmapItem = addPixmap(pixmap);
    pixmapItem->setZValue(-1);
}

void SceneDialog::keyPressEvent(QKeyEvent*)
{
}

void SceneDialog::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    if (!sceneRect().contains(p) || !viewer->HasImage())
        return;
    if (event->button() == Qt::LeftButton) {
        // Needs Ctrl alone: with Ctrl and Shift together the press starts a rectangle.
        if (event->modifiers() == Qt::ControlModifier) {
            viewer->GraphicsView()->setDragMode(QGraphicsView::ScrollHandDrag);
            QGraphicsScene::mousePressEvent(event);
            return;
        }
        drawing = true;
        pressPoint = p;
        currentPoint = p;
        return;
    }
    if (event->button() == Qt::RightButton) {
        drawing = false;
        if (selection.width() > 0 && selection.height() > 0)
            selection = selection.normalized();
    }
    // Reached by any button but the left one, which has returned by now.
    contextMenu->popup(event->screenPos() + QPoint(10, 10));
}

void SceneDialog::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    currentPoint = event->scenePos();
    // Outside the scene the selection keeps its last inside position.
    if (!sceneRect().contains(currentPoint)) {
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    if (drawing) {
        RemoveOverlayItems();
        selection = QRectF(pressPoint, currentPoint).normalized();
        // A straight drag, say from (10, 10) to (10, 40), has width 0 and gets no overlay.
        if (selection.width() > 0 && selection.height() > 0) {
            const QColor color(50, 200, 255);
            QPen pen(color, 0, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin);
            pen.setCosmetic(true);
            QColor fill = color;
            fill.setAlpha(20);
            rectItem = addRect(selection, pen, QBrush(fill));
        }
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void SceneDialog::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    viewer->GraphicsView()->setDragMode(QGraphicsView::NoDrag);
    event->accept();
    drawing = false;
    selection = selection.normalized();
    // A thin selection may have no area once in whole pixels; it is dropped without a signal.
    if (selection.width() > 0 && selection.height() > 0 && Calculate::QRectFToRect(selection).area() > 0)
        emit signal_RectDrawingFinishedByUser();
    else
        selection = QRectF();
}

void SceneDialog::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        RemoveOverlayItems();
        // Qt sends one more release after a double click; with the selection empty it emits
        // nothing.
        selection = QRectF();
    }
}
