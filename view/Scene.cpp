/*
 * Holds the displayed image as the bottom item, draws overlays above it, and turns mouse gestures
 * into a selection, a line or a contour. A press stores the start according to drawingMode, each
 * move deletes the previous preview and draws a new one, and the release checks the result and
 * emits the signal that tells listeners to read it. A contour differs: it grows click by click and
 * ends with a double click. The scene owns the items, so the stored item pointers are mere
 * references that a removal leaves stale. Gestures are ignored while the player runs or no image
 * is loaded.
 */
#include "view/Scene.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVector>

#include <algorithm>
#include <cmath>

#include "app/MainWindow.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Star.h"
#include "calculate/StructTriangle.h"
#include "detect/StructStar.h"
#include "io/OpenedStream.h"
#include "view/Player.h"

namespace {
const QColor kSelectionColour(50, 200, 255);

// Width 0 makes the pen cosmetic: the line stays one screen pixel wide at any zoom.
QPen CosmeticPen(const QColor& colour, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(colour), 0, style, Qt::FlatCap, Qt::BevelJoin);
}

// Opacity runs from 0 to 255, so the 40 used for many previews lets about 84 percent of the image
// through.
QBrush Fill(const QColor& colour, int opacity)
{
    QColor fill = colour;
    fill.setAlpha(opacity);
    return QBrush(fill, Qt::SolidPattern);
}

// The primitives' pen: solid, square cap, bevel join, the caller's width.
QPen PrimitivePen(const QColor& colour, int width, bool dashed)
{
    QPen pen(colour);
    // A width of 0 gives a hairline independent of zoom; any other width is in scene units, so the
    // line thickens as the view zooms in.
    pen.setWidth(width);
    if (dashed)
        pen.setStyle(Qt::DashLine);
    return pen;
}

// The path primitives' item. Qt bounds a path item by its stroked outline,
// dash pattern included, which on long contours costs more than drawing them;
// the path's control points grown by the pen bound it as well. Overlays are
// never picked, but the scene looks up the items under a tool tip or a
// context menu by their shape: that rectangle, not another stroke.
class OverlayPathItem : public QGraphicsPathItem
{
public:
    // type() is inherited, so these items still count as paths for RemoveOverlays, which can spare
    // them.
    OverlayPathItem(const QPainterPath& path, const QPen& pen) : QGraphicsPathItem(path) { setPen(pen); }
    QRectF boundingRect() const override
    {
        // The full pen width is more than the stroke needs along an edge but covers the corners of
        // square caps: with width 2 such a corner lies 1.41 from the end point, within the margin
        // of 2.
        const qreal margin = pen().style() == Qt::NoPen ? 0 : pen().widthF();
        return path().controlPointRect().adjusted(-margin, -margin, margin, margin);
    }
    QPainterPath shape() const override
    {
        QPainterPath box;
        box.addRect(boundingRect());
        return box;
    }
};

// Squares at many points as one item, each drawn as a rectangle item draws
// its rectangle: a contour's vertices are one item, not one each.
class VertexSquaresItem : public QGraphicsItem
{
public:
    // A type of its own, different from the path type, so RemoveOverlayItemsExceptPaths deletes
    // the squares.
    enum { Type = UserType + 1 };
    VertexSquaresItem(QVector<QRectF> squares, const QPen& pen) : squares(std::move(squares)), pen(pen)
    {
        // The parameter has the member's name and was moved from, so the constructor has to go
        // through this-> to see the data. With no squares the bounds stay empty.
        if (this->squares.isEmpty())
            return;
        QPointF low = this->squares.first().topLeft(), high = this->squares.first().bottomRight();
        for (const QRectF& square : this->squares) {
            low = QPointF(std::min(low.x(), square.left()), std::min(low.y(), square.top()));
            high = QPointF(std::max(high.x(), square.right()), std::max(high.y(), square.bottom()));
        }
        // Half the pen lies outside each rectangle. Squares of side 4 at (10, 10) and (20, 12)
        // with a pen of width 1 give bounds from (7.5, 7.5) to (22.5, 14.5). The bounds are
        // computed once because the squares do not change afterwards.
        const qreal half = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
        bounds = QRectF(low, high).adjusted(-half, -half, half, half);
    }
    int type() const override { return Type; }
    QRectF boundingRect() const override { return bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRects(squares);
    }

private:
    QVector<QRectF> squares;
    QPen pen;
    QRectF bounds;
};

bool IsEmptyImage(const cv::Mat& image)
{
    return image.empty() || image.dims == 0 || image.total() == 0;
}

// Largest area and smallest side of a mode-1 rectangle by image megapixels.
void SearchAreaLimits(const cv::Mat& image, double& maxArea, int& minSide)
{
    struct Row { double megapixels; double area; int side; };
    static const Row rows[] = {{27, 1008000, 80}, {18, 848000, 60}, {12, 720000, 44}, {8, 608000, 32},
                               {5, 496000, 24},   {3, 384000, 18},  {2, 320000, 14},  {1.4, 272000, 12},
                               {1, 224000, 10},   {0.7, 184000, 10}, {0.5, 160000, 10}};
    const double pixels = double(image.rows) * double(image.cols);
    const double p = pixels / 1000000.0;
    // The rows run from large to small and the first one exceeded wins, so their order matters.
    // The comparison is strict: 4000 x 3000 is exactly 12 megapixels, misses that row and gets the
    // limits of the row for 8, area 608000 and side 32.
    for (const Row& row : rows) {
        if (p > row.megapixels) {
            maxArea = row.area;
            minSide = row.side;
            return;
        }
    }
    // At half a megapixel or less the area limit follows the image: 640 x 480 allows 122880
    // pixels.
    maxArea = 0.4 * pixels;
    minSide = 10;
}
}  // namespace

// Both points start at (-1, -1), outside the image, to mean that nothing was pressed yet. The menu
// belongs to the main window, not to the scene.
Scene::Scene(MainWindow* mainWindow)
    : QGraphicsScene(mainWindow), mainWindow(mainWindow), pressPoint(-1, -1), currentPoint(-1, -1)
{
    contextMenu = new QMenu(QStringLiteral("Velmorquasin"), mainWindow);
    struct Entry { const char* text; void (Scene::*slot)(); };
    static const Entry entries[] = {{"<-- Center View here", &Scene::CenterViewAtCursor},
                                    {"Zoom Roi", &Scene::InstantZoomSlot},
                                    {"File Informations", &Scene::ImageInfosSlot},
                                    {"Statistics", &Scene::StatisticsSlot},
                                    {"Save a copy :  Image or ROI", &Scene::SaveSlot},
                                    {"Histogram", &Scene::HistogramSlot},
                                    {"Star FWHM   ( VozuDez )", &Scene::FWHMSlot}};
    for (const Entry& entry : entries) {
        QAction* action = contextMenu->addAction(QString::fromLatin1(entry.text));
        connect(action, &QAction::triggered, this, entry.slot);
        contextMenu->addSeparator();
    }
    contextMenu->setWindowFlags(Qt::Popup);
    // The entries start disabled; ContextActions hands them out so that they can be enabled once
    // there is an image to act on.
    DisableContextActions();
}

Scene::~Scene()
{
    std::vector<QPointF>().swap(contourPoints);
}

// The scene owns the new item. The first two texts are also kept in textItem1 and textItem2; later
// ones go to the list alone, until a reset empties all three.
QGraphicsTextItem* Scene::AddText(const QString& text, const QFont& font, const QColor& color, const QPointF& position)
{
    QGraphicsTextItem* item = addText(text, font);
    item->setDefaultTextColor(color);
    item->setPos(position);
    textItems.append(item);
    if (!textItem1)
        textItem1 = item;
    else if (!textItem2)
        textItem2 = item;
    return item;
}

QList<QAction*> Scene::ContextActions() const
{
    // The separators are actions too: the seven entries give fourteen elements, with entry i at
    // index 2 * i.
    return contextMenu->actions();
}

void Scene::DisableContextActions()
{
    for (QAction* action : contextMenu->actions())
        action->setEnabled(false);
}

// ---------------------------------------------------------------------------
// State

const cv::Mat& Scene::CurrentImage() const
{
    // Stands in when there is no stream, so that a reference can be returned in any case.
    // Otherwise the reference is to the stream's own image and changes with it, so do not keep it
    // across a frame change.
    static const cv::Mat none;
    OpenedStream* stream = mainWindow ? mainWindow->GetOpenedStream() : nullptr;
    return stream ? stream->currentImage : none;
}

bool Scene::IsCurrentImageEmpty() const
{
    return IsEmptyImage(CurrentImage());
}

bool Scene::IsPlayerRunning() const
{
    Player* player = mainWindow ? mainWindow->GetPlayer() : nullptr;
    return player && player->IsPlaying();
}

bool Scene::IsInside(const QPointF& position) const
{
    // The right and bottom edges count as inside, so a position may equal the image width, one
    // past the last pixel index.
    return sceneRect().contains(position);
}

bool Scene::RectInsideScene(const cv::Rect& rect) const
{
    const QRectF area = sceneRect();
    return Calculate::IsRectInRect(rect, cv::Rect(0, 0, int(area.width()), int(area.height())));
}

QRectF Scene::DragRect() const
{
    // Normalizing allows a drag in any direction: from (50, 40) to (20, 10) gives a 30 x 30
    // rectangle at (20, 10).
    return QRectF(pressPoint, QSizeF(currentPoint.x() - pressPoint.x(), currentPoint.y() - pressPoint.y()))
        .normalized();
}

// The two values depend on the mode: the search area and star box gestures read the first as their
// margin, and the size-bounded rectangle passes both to its clamp. A gesture in progress and the
// selection are left as they are.
void Scene::SetDrawingMode(int mode, int value1, int value2)
{
    drawingMode = mode;
    param1 = value1;
    param2 = value2;
}

void Scene::SetDrawingModeParam1(int value)
{
    param1 = value;
}

void Scene::SetDrawingModeParams(int value1, int value2)
{
    param1 = value1;
    param2 = value2;
}

// The tests run from small to large and either side can trigger one, so the shorter side decides:
// 3000 x 500 gives 60. The largest value needs both sides above 5499, so 6000 x 5600 gives 150 but
// 5000 x 4200 falls through to 120.
int Scene::TrackingShiftMax_ForImageSize(int width, int height)
{
    if (width < 40 || height < 40)
        return 15;
    if (width <= 64 || height <= 64)
        return 25;
    if (width < 100 || height < 100)
        return 30;
    if (width < 200 || height < 200)
        return 40;
    if (width < 400 || height < 400)
        return 50;
    if (width < 600 || height < 600)
        return 60;
    if (width < 1000 || height < 1000)
        return 70;
    if (width < 2500 || height < 2500)
        return 80;
    if (width < 4000 || height < 4000)
        return 100;
    if (width > 5499 && height > 5499)
        return 150;
    return 120;
}

// More than a getter: a selection that does not fit the scene, as can happen after a change to a
// smaller image, is dropped here. IsROIValid has the same effect. rect is written even when the
// result is false, so test the result first.
bool Scene::GetROI(cv::Rect& rect)
{
    rect = Calculate::QRectFToRect(selection);
    if (rect.area() <= 0)
        return false;
    if (!RectInsideScene(rect)) {
        selection = QRectF();
        return false;
    }
    return true;
}

bool Scene::IsROIValid()
{
    cv::Rect rect;
    return GetROI(rect);
}

bool Scene::SetROI(const cv::Rect& rect)
{
    // A rectangle that is refused also clears the previous selection, so after a false result
    // there is none.
    if (rect.area() > 0 && RectInsideScene(rect)) {
        selection = Calculate::RectToQRectF(rect);
        return true;
    }
    selection = QRectF();
    return false;
}

void Scene::ClearROI()
{
    selection = QRectF();
}

// ---------------------------------------------------------------------------
// Removers

void Scene::RemoveOverlayItems()
{
    // Pointers such as rectItem and auxItem are not reset by this, so do not read them after a
    // removal until a gesture has set them again.
    RemoveOverlays(false);
}

void Scene::RemoveOverlayItemsExceptPaths()
{
    RemoveOverlays(true);
}

void Scene::RemoveOverlays(bool keepPaths)
{
    // The bottom item is the image pixmap; children go with their parents.
    QList<QGraphicsItem*> all = items(Qt::DescendingOrder);
    if (all.size() <= 1)
        return;
    // The lowest item is spared whatever its kind, so the image must stay below the overlays.
    all.removeLast();
    QList<QGraphicsItem*> topLevel;
    for (QGraphicsItem* item : all)
        if (!item->parentItem() && !(keepPaths && item->type() == QGraphicsPathItem::Type))
            topLevel.append(item);
    DeleteItems(topLevel);
}

void Scene::DeleteItems(const QList<QGraphicsItem*>& doomed)
{
    // Deleted without removeItem: the scene's index drops items that leave in
    // their destructor in one pass later, where removeItem searches the index
    // for each one (time in the square of the items).
    for (QGraphicsItem* item : doomed)
        delete item;
}

void Scene::RemoveAllItems()
{
    // Deletes the items, so the pointers to them must be forgotten right after. Unlike ResetScene,
    // this keeps the selection and the gesture state.
    clear();
    imageItem = nullptr;
    textItems.clear();
    textItem1 = textItem2 = nullptr;
}

void Scene::RemovePixmapItems()
{
    // Pixmaps share their data, so the memory is freed when the last copy goes: the stream's copy
    // is dropped as well as the item.
    if (OpenedStream* stream = mainWindow->GetOpenedStream())
        stream->displayPixmap = QPixmap();
    for (QGraphicsItem* item : items(Qt::DescendingOrder)) {
        if (item->type() == QGraphicsPixmapItem::Type) {
            if (item == imageItem)
                imageItem = nullptr;
            removeItem(item);
            delete item;
            // Pending events may run code that changes the scene, which would make the list being
            // walked stale. The loop ends right after, so one call removes one pixmap item, the
            // topmost.
            QCoreApplication::processEvents();
            break;
        }
    }
}

void Scene::ResetScene()
{
    // The items go first, because ResetState just forgets the pointers to them and deletes
    // nothing.
    clear();
    imageItem = nullptr;
    ResetState();
}

QGraphicsPixmapItem* Scene::ImageItem() const
{
    if (!imageItem)
        return nullptr;
    // The list holds live items only: a match is the item itself, alive.
    const QList<QGraphicsItem*> all = items(Qt::AscendingOrder);
    // The pointer is compared and not dereferenced, so a stale one does no harm here. An image
    // item that is no longer the lowest counts as absent too.
    return !all.isEmpty() && all.first() == imageItem ? imageItem : nullptr;
}

// Empties the stream's copy and the item's, so that the old full-size pixmap need not stay in
// memory while its replacement is built. The item itself stays in the scene.
void Scene::ReleaseImagePixmap()
{
    if (OpenedStream* stream = mainWindow->GetOpenedStream())
        stream->displayPixmap = QPixmap();
    if (QGraphicsPixmapItem* item = ImageItem())
        item->setPixmap(QPixmap());
}

// The key changes with the pixmap's contents, so comparing it with a stored one tells whether the
// image on display is still the same. 0 means that no image is shown.
qint64 Scene::ImagePixmapKey() const
{
    const QGraphicsPixmapItem* item = ImageItem();
    return item && !item->pixmap().isNull() ? item->pixmap().cacheKey() : 0;
}

namespace {
// While alive, the views repaint nothing for the scene's changes.
class QuietViews
{
public:
    // Saves each view's update mode under the same index as the view. The views must outlive this
    // object, since its destructor restores them, also when an exception leaves the scope.
    explicit QuietViews(const QList<QGraphicsView*>& views) : views(views)
    {
        for (QGraphicsView* view : views) {
            modes.append(view->viewportUpdateMode());
            view->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        }
    }
    ~QuietViews()
    {
        for (int i = 0; i < views.size(); ++i)
            views[i]->setViewportUpdateMode(modes[i]);
    }
    // A copy would restore the modes a second time, possibly while the original still needs the
    // views quiet.
    QuietViews(const QuietViews&) = delete;
    QuietViews& operator=(const QuietViews&) = delete;

private:
    QList<QGraphicsView*> views;
    QList<QGraphicsView::ViewportUpdateMode> modes;
};
}  // namespace

// Replaces the image and repaints just the given rectangles, which are in image pixels. The new
// pixmap must have the old one's size. On false after a failed draw the item is left without a
// pixmap, so the caller has to set the image in another way.
bool Scene::RedrawImagePixmapRects(const std::vector<cv::Rect>& rects, const std::function<QPixmap()>& draw)
{
    QGraphicsPixmapItem* item = ImageItem();
    if (!item || item->pixmap().isNull())
        return false;
    // Size and area are read before ReleaseImagePixmap empties the item, after which both would be
    // empty.
    const QSize size = item->pixmap().size();
    const QRectF area = item->sceneBoundingRect();
    // A new pixmap makes the views repaint the whole item, which on a large
    // zoomed-out image costs more than the rectangles' own redraw. The scene
    // hands item changes to its views from a queued call: what waits is
    // handed over now as usual, the pixmap's change then while the views
    // ignore it, and the rectangles are repainted on their own.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QPixmap pixmap;
    {
        // The block ends before the update calls below: they need the views' normal modes back, or
        // the repaint would be ignored as well.
        const QuietViews quiet(views());
        ReleaseImagePixmap();
        pixmap = draw();
        if (!pixmap.isNull() && pixmap.size() == size)
            item->setPixmap(pixmap);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    if (pixmap.isNull() || pixmap.size() != size) {
        // The old image is gone, so the whole area it covered has to be repainted.
        update(area);
        return false;
    }
    // Clipping to the item's area keeps border rectangles inside: for an item at the origin at
    // scale 1, (0, 0, 5, 5) grows to (-1, -1, 7, 7) and is cut to (0, 0, 6, 6).
    for (const cv::Rect& rect : rects) {
        // A pixel more all round, for a smooth transformation's neighbours.
        const QRectF changed =
            item->mapRectToScene(QRectF(rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2)) & area;
        if (!changed.isEmpty())
            update(changed);
    }
    return true;
}

// Keeps a living image item and swaps its pixmap; without one the scene is built afresh. The
// argument must not refer to the stream's own displayPixmap, because ResetState empties that
// before the argument is used.
void Scene::ResetSceneWithImage(const QPixmap& pixmap)
{
    QGraphicsPixmapItem* kept = ImageItem();
    if (!kept) {
        ResetScene();
        imageItem = addPixmap(pixmap);
        return;
    }
    // Children go with their parents: only top-level items are deleted.
    QList<QGraphicsItem*> topLevel;
    for (QGraphicsItem* item : items(Qt::DescendingOrder))
        if (item != kept && !item->parentItem())
            topLevel.append(item);
    DeleteItems(topLevel);
    ResetState();
    kept->setPixmap(pixmap);
}

// Expects the items to be deleted already, or about to be unreachable through these pointers. The
// drawing mode and its parameters survive, so the user can go on with the same tool on the next
// image.
void Scene::ResetState()
{
    textItems.clear();
    textItem1 = textItem2 = nullptr;
    if (OpenedStream* stream = mainWindow->GetOpenedStream())
        stream->displayPixmap = QPixmap();
    isDrawing = false;
    selection = QRectF();
    line = QLineF();
    pressPoint = QPointF(-1, -1);
    currentPoint = QPointF(-1, -1);
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<QPointF>().swap(contourPoints);
    rectItem = auxItem = refLineItem = ellipseItem = circleItem = nullptr;
}

QRectF Scene::VisibleSceneRect(QGraphicsView* target) const
{
    if (!target)
        return QRectF();
    // Maps two opposite corners of the viewport, so the result can reach beyond the image when the
    // view shows more than the scene.
    const QPointF topLeft = target->mapToScene(0, 0);
    const QPointF bottomRight = target->mapToScene(target->viewport()->width(), target->viewport()->height());
    return QRectF(topLeft, bottomRight);
}

bool Scene::IsRectVisibleInView(const cv::Rect& rect) const
{
    if (!view)
        return false;
    // The viewport maps to a polygon; its bounding rectangle also holds for a rotated view.
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    return visible.intersects(Calculate::RectToQRectF(rect));
}

// ---------------------------------------------------------------------------
// Keyboard and mouse

void Scene::keyPressEvent(QKeyEvent* event)
{
    // Each key stops here: the base class is not called, so items get no key events, and accepting
    // keeps the event from being passed on.
    event->accept();
    if (drawingMode == SceneDrawingMode::Contour && event->key() == Qt::Key_Delete)
        emit signal_KeyDeletePressed();
}

void Scene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (IsPlayerRunning())
        return;
    const QPointF position = event->scenePos();
    if (event->button() == Qt::RightButton) {
        if (IsCurrentImageEmpty()) {
            DisableContextActions();
        } else {
            isDrawing = false;
            pressPoint = position;
        }
        // exec returns when the menu closes, and the chosen entry's slot runs inside it.
        // CenterViewAtCursor works from currentPoint, set by the last mouse move, and not from the
        // press stored above.
        contextMenu->exec(event->screenPos() + QPoint(10, 10));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (IsCurrentImageEmpty() || !IsInside(position))
        return;
    // The test is for Ctrl alone: together with Shift or Alt the press goes on to the drawing
    // modes.
    if (event->modifiers() == Qt::ControlModifier) {
        // Hand mode: the view scrolls the image with this drag.
        mainWindow->SetHandMode(true);
        return;
    }
    // There is no return here, and the mode is read again below, so a slot that changes
    // drawingMode affects the rest of this very press.
    if (drawingMode == SceneDrawingMode::ClickPosition) {
        pressPoint = position;
        emit signal_SingleClickedByUser();
    }
    if (drawingMode == SceneDrawingMode::None)
        return;
    isDrawing = true;
    switch (drawingMode) {
    case SceneDrawingMode::Contour:
        pressPoint = position;
        line = QLineF(position, position);
        // Each press adds a vertex. The second press of a double click arrives as a double-click
        // event instead, so closing the contour adds one point and not two.
        contourPoints.push_back(position);
        break;
    case SceneDrawingMode::PixelPick:
        pressPoint = position;
        emit signal_PixelSelectedByUser();
        break;
    case SceneDrawingMode::Rect:
    case SceneDrawingMode::RectWithSearchArea:
    case SceneDrawingMode::RectSizeBounded:
    case SceneDrawingMode::StarBox:
        // Setting both points makes a click without movement recognizable: they are still equal at
        // the release, which then leaves the selection alone.
        pressPoint = currentPoint = position;
        break;
    case SceneDrawingMode::Line:
    case SceneDrawingMode::LineLive:
        pressPoint = position;
        line = QLineF(position, position);
        break;
    case SceneDrawingMode::Circle:
    case SceneDrawingMode::Ellipse:
        pressPoint = position;
        // Both ends start at the press; RoundShape_Draw later moves p1 and keeps p2 as the centre.
        // While the view is in a drag mode, the former line stays.
        if (!view || view->dragMode() == QGraphicsView::NoDrag)
            line = QLineF(position, position);
        break;
    case SceneDrawingMode::ClickAndTrack: {
        // Snaps to the middle of the pixel: (12.7, 8.2) becomes (12.5, 8.5). An Alt click moves
        // pressPoint as well, a plain one leaves it where it was.
        const QPointF centre(int(position.x()) + 0.5, int(position.y()) + 0.5);
        if (event->modifiers() == Qt::AltModifier) {
            pressPoint = currentPoint = centre;
            emit signal_ControlClickedByUser();
        } else {
            currentPoint = centre;
            emit signal_SingleClickedByUser();
        }
        break;
    }
    default:
        break;
    }
}

void Scene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF position = event->scenePos();
    if (IsPlayerRunning() || IsCurrentImageEmpty() || !IsInside(position))
        return;
    // Letting go of Ctrl during a drag ends hand mode at the next move.
    if (mainWindow->TestHandMode() && event->modifiers() != Qt::ControlModifier)
        mainWindow->SetHandMode(false);
    currentPoint = position;
    mainWindow->DisplayPixelInfo_UnderCurson(position);
    if (drawingMode == SceneDrawingMode::None)
        return;
    // Tracking follows the cursor without a pressed button, so it comes before the isDrawing test.
    if (drawingMode == SceneDrawingMode::ClickAndTrack) {
        emit signal_MouseMovedByUser();
        return;
    }
    if (!isDrawing || drawingMode == SceneDrawingMode::ClickPosition)
        return;
    if (drawingMode == SceneDrawingMode::Contour) {
        if (contourPoints.empty())
            return;
        RemoveOverlayItemsExceptPaths();
        DrawPolyline(contourPoints, 1, QColor(0, 255, 0));
        auxItem = nullptr;
        // The loose segment from the last vertex to the cursor. It is a line item and not a path,
        // so the next move's removal takes it away.
        line = QLineF(contourPoints.back(), currentPoint);
        if (!line.isNull() && line.length() > 0)
            auxItem = addLine(line, QPen(QBrush(QColor(0, 255, 0)), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        return;
    }
    // Clears the previous preview so that one shape follows the cursor. Overlays that other code
    // has drawn go with it.
    RemoveOverlayItems();
    switch (drawingMode) {
    case SceneDrawingMode::Rect: Rectangle_Draw(); break;
    case SceneDrawingMode::RectWithSearchArea: RectangleWithSearchArea_Draw(); break;
    case SceneDrawingMode::Line: Line_Draw(); break;
    case SceneDrawingMode::LineLive: LineLive_Draw(); break;
    case SceneDrawingMode::Circle: Circle_Draw(); break;
    case SceneDrawingMode::Ellipse: Ellipse_Draw(); break;
    case SceneDrawingMode::RectSizeBounded: Rectangle_AdaptSize(); break;
    case SceneDrawingMode::StarBox: StarBox_Draw(); break;
    default: break;
    }
}

void Scene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // A contour spans many clicks, so isDrawing has to survive their releases until the double
    // click ends it.
    if (drawingMode == SceneDrawingMode::None || drawingMode == SceneDrawingMode::Contour)
        return;
    isDrawing = false;
    if (mainWindow->TestHandMode() && event->modifiers() == Qt::ControlModifier)
        return;
    mainWindow->SetHandMode(false);
    if (IsPlayerRunning() || IsCurrentImageEmpty())
        return;
    switch (drawingMode) {
    case SceneDrawingMode::Rect:
    case SceneDrawingMode::RectWithSearchArea:
    case SceneDrawingMode::RectSizeBounded:
    case SceneDrawingMode::StarBox: {
        if (pressPoint == currentPoint)
            return;
        selection = selection.normalized();
        const cv::Rect rect = Calculate::QRectFToRect(selection);
        // Two cases end here: a drag too small to cover a pixel, and a rectangle that the search
        // area gestures refused, whose selection they had already emptied. Removing the overlays
        // also takes away the refused preview.
        if (selection.width() <= 0 || selection.height() <= 0 || rect.area() <= 0) {
            selection = QRectF();
            RemoveOverlayItems();
            return;
        }
        emit signal_RectDrawingFinishedByUser();
        // Fetched after the signal because a slot may have changed the image; rect dates from
        // before, so it is tested against the new image before the crop. The crop shares the
        // image's pixels and copies none.
        const cv::Mat& image = CurrentImage();
        if (Calculate::IsRectInMat(rect, image))
            mainWindow->Emit_SignalDataToHistogram(image(rect), true);
        break;
    }
    case SceneDrawingMode::Circle:
        // RoundShape_Draw leaves the selection empty when the shape would cross the border, so
        // releasing there reports nothing.
        if (selection.width() > 0 && selection.height() > 0)
            emit signal_CircleDrawingFinishedByUser();
        else
            selection = QRectF();
        break;
    case SceneDrawingMode::Ellipse:
        if (selection.width() > 0 && selection.height() > 0)
            emit signal_EllipseDrawingFinishedByUser();
        else
            selection = QRectF();
        break;
    case SceneDrawingMode::Line:
        if (line.isNull())
            line = QLineF();
        else
            emit signal_LineByUser();
        break;
    // Listeners get the same signal as during the moves, once more for the final position.
    case SceneDrawingMode::LineLive:
        if (line.isNull())
            line = QLineF();
        else
            emit signal_LineDrawingByUser();
        break;
    default:
        break;
    }
}

void Scene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF position = event->scenePos();
    if (IsPlayerRunning() || IsCurrentImageEmpty() || !IsInside(position) || drawingMode == SceneDrawingMode::None)
        return;
    if (event->button() != Qt::LeftButton)
        return;
    switch (drawingMode) {
    case SceneDrawingMode::Contour:
        if (contourPoints.size() < 2)
            return;
        // Two points already form their one segment; from three on, the closing edge from last to
        // first is added.
        if (contourPoints.size() >= 3) {
            line = QLineF(contourPoints.front(), contourPoints.back());
            auxItem = addLine(line, CosmeticPen(kSelectionColour));
        }
        isDrawing = false;
        emit signal_ContourDrawingFinishedByUser();
        break;
    case SceneDrawingMode::RectSizeBounded:
        break;
    case SceneDrawingMode::ClickPosition:
        pressPoint = position;
        emit signal_PositionDoubleClicked(position);
        break;
    default:
        // In the remaining modes a double click cancels the selection and sends the histogram the
        // whole image again.
        RemoveOverlayItems();
        selection = QRectF();
        mainWindow->Emit_SignalDataToHistogram(CurrentImage(), false);
        emit signal_DoubleClicked();
        break;
    }
}

// ---------------------------------------------------------------------------
// Gestures

void Scene::Rectangle_Draw()
{
    rectItem = nullptr;
    line = QLineF();
    selection = DragRect();
    if (selection.width() > 0 && selection.height() > 0)
        rectItem = addRect(selection, CosmeticPen(kSelectionColour, Qt::DashLine), Fill(kSelectionColour, 15));
}

// Stores the rectangle that the clamp returns, in whole pixels, instead of the raw drag, so the
// release reports exactly what the preview shows.
void Scene::Rectangle_AdaptSize()
{
    rectItem = nullptr;
    line = QLineF();
    selection = DragRect();
    if (selection.width() <= 0 || selection.height() <= 0) {
        selection = QRectF();
        return;
    }
    cv::Rect fitted;
    if (Calculate::Rect_ClampSizeInMat(Calculate::QRectFToRect(selection), fitted, CurrentImage(), param1, param2)
        && fitted.area() > 0) {
        selection = Calculate::RectToQRectF(fitted);
        rectItem = addRect(selection, CosmeticPen(kSelectionColour, Qt::DashLine), Fill(kSelectionColour, 40));
    } else {
        mainWindow->TextDisplay(QStringLiteral("WARNING : null Rect in Rectangle_AdaptSize()"));
        selection = QRectF();
    }
}

void Scene::Line_Draw()
{
    // The press set the first end and the cursor moves the second. The selection is cleared
    // because a line and a region do not coexist.
    line.setP2(currentPoint);
    selection = QRectF();
    auxItem = nullptr;
    if (line.isNull() || line.length() <= 0)
        return;
    auxItem = addLine(line, CosmeticPen(kSelectionColour));
}

void Scene::LineLive_Draw()
{
    line.setP2(currentPoint);
    selection = QRectF();
    auxItem = nullptr;
    refLineItem = nullptr;
    if (line.isNull() || line.length() <= 0)
        return;
    const QColor magenta(255, 0, 255);
    auxItem = addLine(line, CosmeticPen(magenta));
    // A horizontal reference from the start to below or above the cursor: for a line from (10, 10)
    // to (40, 30) it ends at (40, 10). The signal follows on each move, so measurements can be
    // shown live.
    refLineItem = addLine(QLineF(line.p1(), QPointF(line.p2().x(), line.p1().y())), CosmeticPen(magenta, Qt::DashLine));
    emit signal_LineDrawingByUser();
}

void Scene::Circle_Draw()
{
    circleItem = RoundShape_Draw(true);
    if (circleItem)
        emit signal_CircleDrawingByUser();
}

void Scene::Ellipse_Draw()
{
    ellipseItem = RoundShape_Draw(false);
    if (ellipseItem)
        emit signal_EllipseDrawingByUser();
}

QGraphicsItem* Scene::RoundShape_Draw(bool circle)
{
    // line holds the centre (p2) and the cursor (p1).
    line.setP1(currentPoint);
    selection = QRectF();
    if (line.isNull())
        return nullptr;
    const QPointF centre = line.p2();
    QRectF bounds;
    if (circle) {
        // The cursor lies on the circle. With centre (50, 50) and cursor (70, 60) the radius is
        // about 22.4.
        const double r = line.length();
        bounds = QRectF(centre.x() - r, centre.y() - r, (centre.x() + r) - (centre.x() - r),
                        (centre.y() + r) - (centre.y() - r));
    } else {
        // The cursor is one corner of the ellipse's bounds and its mirror image the opposite one:
        // with the same points the corners are (30, 40) and (70, 60), a 40 x 20 box around the
        // centre.
        const QPointF mirrored(2 * centre.x() - currentPoint.x(), 2 * centre.y() - currentPoint.y());
        bounds = QRectF(mirrored, currentPoint).normalized();
    }
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return nullptr;
    // The shape must not cross the image border.
    const cv::Rect inside(int(bounds.x()), int(bounds.y()), int(bounds.width()), int(bounds.height()));
    if (!Calculate::IsRectInMat(inside, CurrentImage()))
        return nullptr;
    QGraphicsEllipseItem* item = addEllipse(bounds, CosmeticPen(kSelectionColour));
    // With a zero-width pen the bounding rectangle equals bounds; a wider pen would enlarge the
    // selection by its stroke.
    selection = item->boundingRect().normalized();
    if (selection.width() <= 0 || selection.height() <= 0)
        return nullptr;
    return item;
}

void Scene::RectangleWithSearchArea_Draw()
{
    SearchAreaRectangle_Draw(false);
}

void Scene::StarBox_Draw()
{
    SearchAreaRectangle_Draw(true);
}

// Both search area gestures end up here and differ in their check: 0 draws nothing, 1 draws a red
// preview and leaves no selection, 2 draws target and search area in green.
void Scene::SearchAreaRectangle_Draw(bool starBox)
{
    const int margin = param1;
    line = QLineF();
    rectItem = auxItem = nullptr;
    // Without a positive margin there is no search area, so the gesture draws nothing and leaves
    // the selection as it was.
    if (margin <= 0)
        return;
    selection = DragRect();
    const int classification = starBox ? StarBox_Check(selection) : RectangleWithSearchArea_Check(selection);
    if (classification == 0) {
        selection = QRectF();
        return;
    }
    const QPen pen = CosmeticPen(QColor(0, 50, 0));
    if (classification == 1) {
        rectItem = addRect(selection, pen, Fill(QColor(200, 0, 0), 40));
        // Emptied although the preview is on screen: this is how the release knows that the
        // rectangle was refused.
        selection = QRectF();
        return;
    }
    const cv::Mat& image = CurrentImage();
    const cv::Rect target = Calculate::QRectFToRect(selection);
    // The search area is cut at the image border, so near an edge it is not symmetric around the
    // target.
    cv::Rect area = Calculate::Rect_Intersection(Calculate::Rect_Inflate(target, margin, margin),
                                                 Calculate::Mat_GetRect(image));
    if (area.width < 1 || area.height < 1)
        area = cv::Rect();
    if (Calculate::IsRectInMat(area, image)) {
        const QBrush valid = Fill(QColor(0, 255, 0), 30);
        rectItem = addRect(selection, pen, valid);
        auxItem = addRect(Calculate::RectToQRectF(area), pen, valid);
    }
}

// Returns 0 for an empty rectangle, 1 for one that is refused and 2 for one that can be used. The
// limits grow with the image: at 12 megapixels a 1000 x 700 target has 700000 pixels, over the
// 608000 allowed, and is refused.
int Scene::RectangleWithSearchArea_Check(const QRectF& rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return 0;
    const cv::Mat& image = CurrentImage();
    const cv::Rect r = Calculate::QRectFToRect(rect);
    if (Calculate::Rect_IsNearMatBorder(image, r, 5))
        return 1;
    double maxArea = 0;
    int minSide = 10;
    SearchAreaLimits(image, maxArea, minSide);
    if (std::fabs(rect.width() * rect.height()) > maxArea)
        return 1;
    return Calculate::Rect_CheckSizeAndRatio(r, minSide, 3) ? 2 : 1;
}

int Scene::StarBox_Check(const QRectF& rect, int smallest, int largest) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return 0;
    const cv::Rect r = Calculate::QRectFToRect(rect);
    if (Calculate::Rect_IsNearMatBorder(CurrentImage(), r, 5))
        return 1;
    // Both bounds are inclusive and apply to each side, where the other check limits the area
    // according to the image size.
    if (r.width < smallest || r.width > largest || r.height < smallest || r.height > largest)
        return 1;
    return Calculate::Rect_CheckSizeAndRatio(r, smallest, 3) ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Overlay primitives

QGraphicsItem* Scene::DrawRect(const cv::Rect& rect, int width, const QColor& colour, bool dashed)
{
    // Callers must expect nullptr for an empty rectangle. A returned item belongs to the scene and
    // dies with the next removal of overlays.
    if (rect.area() <= 0)
        return nullptr;
    return addRect(Calculate::RectToQRectF(rect), PrimitivePen(colour, width, dashed));
}

QGraphicsItem* Scene::DrawRectF(const QRectF& rect, float width, const QColor& colour, bool dashed)
{
    // Refuses a rectangle when both sides are zero; with one zero side it is still drawn, as a
    // line. The width is cut to an integer, so 0.8 becomes 0 and gives a hairline.
    if (rect.width() == 0 && rect.height() == 0)
        return nullptr;
    return addRect(rect, PrimitivePen(colour, int(width), dashed));
}

void Scene::DrawRects(const std::vector<cv::Rect>& rects, int width, const QColor& colour, bool clear, bool dashed)
{
    if (clear)
        RemoveOverlayItems();
    const QPen pen = PrimitivePen(colour, width, dashed);
    for (const cv::Rect& rect : rects)
        addRect(Calculate::RectToQRectF(rect), pen);
}

void Scene::DrawRectAndSearchArea(const cv::Rect& target, int margin, const cv::Rect& clip, bool clear)
{
    // Comes before the test of the target, so an empty target with clear set simply erases the
    // overlays.
    if (clear)
        RemoveOverlayItems();
    if (target.area() <= 0)
        return;
    const cv::Rect area = Calculate::Rect_Intersection(Calculate::Rect_Inflate(target, margin, margin), clip);
    QPen pen(QColor(0, 100, 0));
    pen.setWidth(1);
    const QBrush fill = Fill(QColor(0, 200, 0), 40);
    addRect(Calculate::RectToQRectF(target), pen, fill);
    addRect(Calculate::RectToQRectF(area), pen, fill);
}

QGraphicsItem* Scene::DrawEllipseInRect(const cv::Rect& rect, int width, const QColor& colour)
{
    if (rect.width <= 0 || rect.height <= 0 || rect.area() <= 0)
        return nullptr;
    return addEllipse(Calculate::RectToQRectF(rect), PrimitivePen(colour, width, false));
}

QGraphicsItem* Scene::DrawSquareAtPoint(const QPointF& centre, double side, int width, const QColor& colour)
{
    return addRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), PrimitivePen(colour, width, false));
}

bool Scene::DrawSquaresAtPoints(const std::vector<QPointF>& points, double side, int width, const QColor& colour)
{
    // False tells the caller that nothing was added; otherwise all the squares form a single item
    // and cannot be removed one by one.
    if (points.empty())
        return false;
    QVector<QRectF> squares;
    squares.reserve(int(points.size()));
    for (const QPointF& centre : points)
        squares.append(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
    addItem(new VertexSquaresItem(std::move(squares), PrimitivePen(colour, width, false)));
    return true;
}

QGraphicsItem* Scene::DrawCircle(const QPointF& centre, double radius, int width, const QColor& colour)
{
    if (2 * radius <= 0)
        return nullptr;
    return addEllipse(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                      PrimitivePen(colour, width, false));
}

void Scene::DrawCross(const QPointF& centre, int halfSize, int width, const QColor& colour)
{
    // The cross consists of two separate line items, each 2 * halfSize long.
    const QPen pen = PrimitivePen(colour, width, false);
    addLine(QLineF(centre.x() - halfSize, centre.y(), centre.x() + halfSize, centre.y()), pen);
    addLine(QLineF(centre.x(), centre.y() - halfSize, centre.x(), centre.y() + halfSize), pen);
}

QGraphicsItem* Scene::AddOverlayPath(const QPainterPath& path, const QPen& pen)
{
    auto* item = new OverlayPathItem(path, pen);
    addItem(item);
    return item;
}

QGraphicsItem* Scene::DrawPolyline(const std::vector<QPointF>& points, int width, const QColor& colour)
{
    if (points.size() < 2)
        return nullptr;
    // The path already starts at the first point, so the loop's first lineTo adds no length.
    QPainterPath path(points.front());
    for (const QPointF& point : points)
        path.lineTo(point);
    return AddOverlayPath(path, PrimitivePen(colour, width, false));
}

namespace {
// A closed subpath through the points, the first repeated at the end.
void AddClosedPolygon(QPainterPath& path, const std::vector<QPointF>& points)
{
    // Needs at least one point, since front() of an empty vector is undefined; both callers pass
    // three or more.
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.lineTo(points.front());
}
}  // namespace

QGraphicsItem* Scene::DrawPolygonF(const std::vector<QPointF>& points, int width, const QColor& colour, bool dashed)
{
    if (points.size() < 3)
        return nullptr;
    QPainterPath path;
    AddClosedPolygon(path, points);
    return AddOverlayPath(path, PrimitivePen(colour, width, dashed));
}

QGraphicsItem* Scene::DrawPolygonsF(const std::vector<std::vector<QPointF>>& polygons, int width,
                                    const QColor& colour, bool dashed)
{
    QPainterPath path;
    // Polygons with fewer than three points are skipped. The others share one item, which is
    // cheaper for the scene than an item each; if none is left the result is nullptr.
    for (const std::vector<QPointF>& points : polygons)
        if (points.size() >= 3)
            AddClosedPolygon(path, points);
    if (path.isEmpty())
        return nullptr;
    return AddOverlayPath(path, PrimitivePen(colour, width, dashed));
}

QGraphicsItem* Scene::DrawPolygon(const std::vector<cv::Point>& points, int width, const QColor& colour, bool dashed)
{
    std::vector<QPointF> centres;
    centres.reserve(points.size());
    // Integer points name pixels, whose centres lie half a unit further: (3, 7) is drawn at (3.5,
    // 7.5).
    for (const cv::Point& point : points)
        centres.emplace_back(point.x + 0.5, point.y + 0.5);
    return DrawPolygonF(centres, width, colour, dashed);
}

void Scene::DrawStarMarkers(const std::vector<StructStar>& stars, const QColor& colour)
{
    const QPen pen = PrimitivePen(colour, 0, false);
    for (const StructStar& star : stars) {
        // A circle of diameter 2 around the centre of the star's pixel: x = 10 spans 9.5 to 11.5.
        // The box needs no such shift, as its left and top are already edges.
        addEllipse(QRectF(star.x + 0.5 - 1, star.y + 0.5 - 1, 2, 2), pen);
        addRect(QRectF(star.left, star.top, star.width, star.height), pen);
    }
}

QGraphicsItem* Scene::DrawTriangle(const StructTriangle& triangle, int width, const QColor& colour, bool dotted)
{
    if (!triangle.IsValid())
        return nullptr;
    cv::Point2d a, b, c;
    triangle.GetVertices(a, b, c);
    const QPolygonF polygon({QPointF(a.x, a.y), QPointF(b.x, b.y), QPointF(c.x, c.y)});
    // Dots get flat caps because square ones would lengthen each dot and close the gaps.
    const QPen pen(QBrush(colour), width, dotted ? Qt::DotLine : Qt::SolidLine, dotted ? Qt::FlatCap : Qt::SquareCap,
                   Qt::BevelJoin);
    return addPolygon(polygon, pen);
}

QGraphicsItem* Scene::DrawRotatedRect(const cv::RotatedRect& rect, int width, const QColor& colour)
{
    if (rect.size.width < 2 || rect.size.height < 2)
        return nullptr;
    cv::Point2f corners[4];
    rect.points(corners);
    QPolygonF polygon;
    for (const cv::Point2f& corner : corners)
        polygon << QPointF(corner.x, corner.y);
    polygon << polygon.front();
    return addPolygon(polygon, QPen(QBrush(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
}

void Scene::DrawGrid(const QColor& colour)
{
    const cv::Mat& image = CurrentImage();
    if (IsEmptyImage(image) || image.cols < 10 || image.rows < 10)
        return;
    QPen pen(colour);
    pen.setWidth(0);
    pen.setStyle(Qt::DotLine);
    const int columns = image.cols, rows = image.rows;
    // The number of cells, one more than the lines drawn: 200 columns give lines at 40, 80, 120
    // and 160, while 250 or more give fourteen lines.
    const int dx = columns < 250 ? 5 : 15;
    const int dy = rows < 250 ? 5 : 15;
    for (int i = 1; i < dx; ++i) {
        const double x = double(i) * columns / dx;
        // Ending just short of the border keeps the line within the image.
        addLine(QLineF(x, 0, x, rows - 0.001), pen);
    }
    for (int j = 1; j < dy; ++j) {
        const double y = double(j) * rows / dy;
        addLine(QLineF(0, y, columns - 0.001, y), pen);
    }
    pen.setStyle(Qt::SolidLine);
    // The middle lines are solid and use integer division, so with 1001 rows the line lies at 500.
    addLine(QLineF(0, rows / 2, columns - 0.001, rows / 2), pen);
    addLine(QLineF(columns / 2, 0, columns / 2, rows - 0.001), pen);
}

int Scene::PenWidthForZoom(bool ask) const
{
    if (!ask)
        return 0;
    // The small addition keeps the division below away from zero. Widths are cut to integers: zoom
    // 0.25 gives 2 / 0.26, so 7, zoom 1 gives 1, and zoom 8 gives 0, a hairline.
    const double z = mainWindow->GetZoomFactor() + 0.01;
    if (z < 1)
        return int(2 / z);
    if (z < 3)
        return int(1 / z + 1);
    if (z == 3)
        return 0;
    if (z < 8)
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Context menu

void Scene::InvokeMainWindowSlot(const char* name)
{
    // Finds the slot by name at run time, so it must be known to Qt's meta-object system and take
    // no arguments. A name that does not match is ignored without a message, and the compiler does
    // not notice a renamed slot. The direct call returns when the slot has finished.
    const QMetaObject* meta = mainWindow->metaObject();
    const QByteArray signature = QMetaObject::normalizedSignature((QByteArray(name) + "()").constData());
    const int index = meta->indexOfMethod(signature.constData());
    if (index >= 0)
        meta->method(index).invoke(mainWindow, Qt::DirectConnection);
}

void Scene::CenterViewAtCursor()
{
    // Both coordinates are divisors below, so a point at or next to the zero edges is refused.
    if (currentPoint.x() < 0.5 || currentPoint.y() < 0.5 || !view)
        return;
    // The zoom replays the last mouse event, which moves currentPoint to the
    // point now under the cursor: keep the one the user chose.
    const QPointF chosen = currentPoint;
    const QPoint middle((view->viewport()->width() - 1) / 2, (view->viewport()->height() - 1) / 2);
    const QPointF centre = view->mapToScene(middle);
    // A point closer to the top left than the view's centre cannot be centred without enlarging
    // the image first. With the centre at (400, 300) and the point at (200, 200) the ratios are 2
    // and 1.5, and the larger one serves both directions.
    const double factor = std::max(centre.x() / chosen.x(), centre.y() / chosen.y());
    mainWindow->ZoomDisplayWithFactor(factor, 15.0);
    view->centerOn(chosen);
}

void Scene::InstantZoomSlot()
{
    InvokeMainWindowSlot("InstantRoiZoom");
}

void Scene::ImageInfosSlot()
{
    InvokeMainWindowSlot("on_actionFile_Informations_triggered");
}

void Scene::StatisticsSlot()
{
    InvokeMainWindowSlot("on_actionStatistics_triggered");
}

void Scene::SaveSlot()
{
    if (mainWindow->GetOpenedStream()->IsAnythingLoaded())
        InvokeMainWindowSlot("SaveFileCopy_Dialog");
    else
        mainWindow->TextDisplay(QStringLiteral("WARNING : no image loaded or process not finished !"));
}

void Scene::HistogramSlot()
{
    InvokeMainWindowSlot("on_actionHistogram_triggered");
}

// Measures the star inside the selection, draws its outline and ellipse, and reports the widths,
// the angle and the centroid. Each failed step ends with a message of its own.
void Scene::FWHMSlot()
{
    cv::Rect roi;
    if (!GetROI(roi)) {
        QApplication::restoreOverrideCursor();
        // Asked by the window that shows this scene.
        QWidget* asker = views().isEmpty() ? static_cast<QWidget*>(mainWindow) : views().first();
        mainWindow->TextDisplayMsgBasic(asker, QStringLiteral(" User warning "),
                                        QStringLiteral("Select an area (ROI) before FWHM !"), QMessageBox::Warning,
                                        QPoint(500, 190));
        return;
    }
    // Together with the next test this lets through sides from 8 to 150 pixels.
    if (roi.width > 150 || roi.height > 150) {
        mainWindow->TextDisplay(QStringLiteral("FWHM  =  ???    Decrease ROI size < 150 pix !"));
        return;
    }
    if (roi.width <= 7 || roi.height <= 7) {
        mainWindow->TextDisplay(QStringLiteral("FWHM  =  ???    Increase ROI size  > 8 pix !"));
        return;
    }
    const cv::Mat& image = CurrentImage();
    cv::Mat enlarged, mask;
    cv::Rect box;
    cv::Point2f centre;
    double angle = 0, fwhmX = 0, fwhmY = 0;
    QVector<QPointF> corners;
    bool measured = false;
    if (Calculate::IsRectInMat(roi, image)) {
        try {
            measured = Calculate::Star_MeasureFWHM(image(roi), enlarged, mask, box, centre, angle, fwhmX, fwhmY,
                                                   corners, 0);
        } catch (const cv::Exception&) {
            measured = false;
        }
    }
    if (!measured) {
        mainWindow->TextDisplay(QStringLiteral("FWHM  =  ???    Improve your ROI selection !"));
        return;
    }
    QPolygonF polygon;
    // The corners are relative to the selection; adding its origin places them in the image.
    for (const QPointF& corner : corners)
        polygon << corner + QPointF(roi.x, roi.y);
    addPolygon(polygon, CosmeticPen(QColor(255, 50, 180)));

    // The box comes in tenths of a pixel relative to the selection: with roi.x = 100, a box.x of
    // 123 lands at 112.3.
    const QRectF star(roi.x + float(box.x / 10.0f), roi.y + float(box.y / 10.0f), float(box.width / 10.0f),
                      float(box.height / 10.0f));
    const double nearTopLeft = Calculate::Point_DistanceToRectBorder(cv::Point2d(star.x(), star.y()), roi);
    const double nearBottomRight =
        Calculate::Point_DistanceToRectBorder(cv::Point2d(star.x() + star.width(), star.y() + star.height()), roi);
    // A box that reaches the selection's border may belong to a star that is cut off, so no values
    // are reported; the outline drawn above stays as a hint.
    if (nearTopLeft <= 1 || nearBottomRight <= 1) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :      Improve your ROI selection ( increase or reduce size ) !"));
        return;
    }
    addEllipse(star, CosmeticPen(QColor(50, 255, 0)));
    // Adds the origin in tenths and cuts to one decimal: roi.x = 100 and centre.x = 123.7 make
    // 1123.7, cut to 1123 and shown as 112.3.
    const float centroidX = float(int(10.0f * roi.x + centre.x)) / 10.0f;
    const float centroidY = float(int(10.0f * roi.y + centre.y)) / 10.0f;
    mainWindow->TextDisplay(
        QStringLiteral("FWHM_XY=  ( %1   %2 )  pix     Angle= %3 degrees     Centroid at xy :   %4    %5 ")
            .arg(fwhmX)
            .arg(fwhmY)
            .arg(angle)
            .arg(double(centroidX))
            .arg(double(centroidY)));
}
