#pragma once
#include <QColor>
#include <QGraphicsScene>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QPixmap>
#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "io/TextStamp.h"

class MainWindow;
class QGraphicsView;
class QGraphicsItem;
class QPainterPath;
class QPen;
class QGraphicsTextItem;
class QGraphicsPixmapItem;
class QAction;
class QMenu;
class QFont;
struct StructTriangle;
struct StructStar;
class QGraphicsSceneMouseEvent;
class QKeyEvent;

// Index of an entry of the viewer's right-click menu; odd indices are the
// separators between them.
enum SceneContextAction : int {
    ContextAction_CenterView = 0,
    ContextAction_ZoomRoi = 2,
    ContextAction_FileInformations = 4,
    ContextAction_Statistics = 6,
    ContextAction_SaveCopy = 8,
    ContextAction_Histogram = 10,
    ContextAction_StarFWHM = 12,
};

// The scene's mouse mode, set with two parameters by Scene::SetDrawingMode.
namespace SceneDrawingMode {
enum : int {
    None = -1,
    Rect = 0,
    RectWithSearchArea = 1,  // param1: search margin
    Line = 2,
    LineLive = 3,
    Circle = 4,
    Ellipse = 5,
    PixelPick = 6,
    RectSizeBounded = 7,  // param1: smallest side, param2: largest side
    ClickAndTrack = 8,
    ClickPosition = 9,
    StarBox = 10,  // param1: search margin
    Contour = 11,
};
}

// The main viewer's graphics scene. Scene coordinates are image pixels: the
// image pixmap lies at the origin and pixel (x, y) has its centre at
// (x + 0.5, y + 0.5). The drawing state is public: after a signal the
// listening tool reads selection, line, pressPoint, currentPoint or
// contourPoints.
class Scene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit Scene(MainWindow* mainWindow);
    ~Scene() override;

    void SetView(QGraphicsView* view) { this->view = view; }
    QGraphicsView* GetView() const { return view; }

    // Start texts drawn over the start picture (kept in textItem1, textItem2).
    QGraphicsTextItem* AddText(const QString& text, const QFont& font, const QColor& color, const QPointF& position);
    const QList<QGraphicsTextItem*>& TextItems() const { return textItems; }

    // The viewer's right-click menu. Its entries are addressed by index,
    // separators included: 0, 2, 4, ... are commands, odd indices separators.
    QMenu* ContextMenu() const { return contextMenu; }
    QList<QAction*> ContextActions() const;
    void DisableContextActions();

    // Drawing mode.
    void SetDrawingMode(int mode, int param1 = 0, int param2 = 99999);
    void SetDrawingModeParam1(int value);
    void SetDrawingModeParams(int value1, int value2);
    int GetDrawingModeParam1() const { return param1; }
    static int TrackingShiftMax_ForImageSize(int width, int height);

    // Selection (the ROI of the whole application).
    bool GetROI(cv::Rect& rect);
    bool IsROIValid();
    bool SetROI(const cv::Rect& rect);
    void ClearROI();

    // Removers; none touches the drawing mode.
    void RemoveOverlayItems();
    void RemoveAllItems();
    void RemovePixmapItems();
    void ResetScene();
    void RemoveOverlayItemsExceptPaths();
    // ResetScene for a new image: the pixmap item of the image shown last is
    // kept and given pixmap, so stepping frames adds and indexes no item.
    void ResetSceneWithImage(const QPixmap& pixmap);
    // Lets go of the shown image's pixels (its item stays, empty) so that
    // they can be drawn over without a copy.
    void ReleaseImagePixmap();
    // The cache key of the shown image's pixels; 0 when no image item is shown.
    qint64 ImagePixmapKey() const;
    // The shown image's pixels redrawn inside rects (image pixels) alone,
    // every other item left as it is, and only those rectangles repainted in
    // the views. draw is called while the scene holds none of the old pixels
    // (so they can be drawn over without a copy) and returns the new pixmap,
    // of the old one's size and equal to it outside rects. False when there
    // is no image item, or when draw returns no such pixmap: the image item
    // is then empty and its whole area repainted.
    bool RedrawImagePixmapRects(const std::vector<cv::Rect>& rects, const std::function<QPixmap()>& draw);

    QRectF VisibleSceneRect(QGraphicsView* view) const;
    bool IsRectVisibleInView(const cv::Rect& rect) const;

    // Overlay primitives; each returns its item, or null when it draws nothing.
    QGraphicsItem* DrawRect(const cv::Rect& rect, int width, const QColor& colour, bool dashed = false);
    QGraphicsItem* DrawRectF(const QRectF& rect, float width, const QColor& colour, bool dashed = false);
    void DrawRects(const std::vector<cv::Rect>& rects, int width, const QColor& colour, bool clear = true,
                   bool dashed = false);
    void DrawRectAndSearchArea(const cv::Rect& target, int margin, const cv::Rect& clip, bool clear = true);
    QGraphicsItem* DrawEllipseInRect(const cv::Rect& rect, int width, const QColor& colour);
    QGraphicsItem* DrawSquareAtPoint(const QPointF& centre, double side, int width, const QColor& colour);
    // The squares of DrawSquareAtPoint at every point, as one item.
    bool DrawSquaresAtPoints(const std::vector<QPointF>& points, double side, int width, const QColor& colour);
    QGraphicsItem* DrawCircle(const QPointF& centre, double radius, int width, const QColor& colour);
    void DrawCross(const QPointF& centre, int halfSize, int width, const QColor& colour);
    QGraphicsItem* DrawPolyline(const std::vector<QPointF>& points, int width, const QColor& colour);
    QGraphicsItem* DrawPolygon(const std::vector<cv::Point>& points, int width, const QColor& colour,
                               bool dashed = false);
    QGraphicsItem* DrawPolygonF(const std::vector<QPointF>& points, int width, const QColor& colour,
                                bool dashed = false);
    // The polygons of DrawPolygonF with one pen as one item (those of fewer
    // than 3 points skipped); null when none is drawn.
    QGraphicsItem* DrawPolygonsF(const std::vector<std::vector<QPointF>>& polygons, int width, const QColor& colour,
                                 bool dashed = false);
    void DrawStarMarkers(const std::vector<StructStar>& stars, const QColor& colour);
    QGraphicsItem* DrawTriangle(const StructTriangle& triangle, int width, const QColor& colour, bool dotted = false);
    QGraphicsItem* DrawRotatedRect(const cv::RotatedRect& rect, int width, const QColor& colour);
    void DrawGrid(const QColor& colour);
    // A pen width that keeps marks visible when zoomed out; 0 when not asked.
    int PenWidthForZoom(bool ask) const;

    // Per-mode drawing of a drag (after the overlays were removed).
    void Rectangle_Draw();
    void Rectangle_AdaptSize();
    void Line_Draw();
    void LineLive_Draw();
    void Circle_Draw();
    void Ellipse_Draw();
    void RectangleWithSearchArea_Draw();
    void StarBox_Draw();
    // 0 empty, 1 refused, 2 valid.
    int RectangleWithSearchArea_Check(const QRectF& rect) const;
    int StarBox_Check(const QRectF& rect, int smallest = 10, int largest = 40) const;

    MainWindow* mainWindow;
    bool isDrawing = false;
    QRectF selection;
    QLineF line;
    QPointF pressPoint;
    QPointF currentPoint;
    std::vector<QPointF> contourPoints;
    int drawingMode = 0;
    int param1 = 0;
    int param2 = 99999;
    QGraphicsItem* rectItem = nullptr;
    QGraphicsItem* auxItem = nullptr;
    QGraphicsItem* refLineItem = nullptr;
    QGraphicsItem* ellipseItem = nullptr;
    QGraphicsItem* circleItem = nullptr;
    QGraphicsTextItem* textItem1 = nullptr;
    QGraphicsTextItem* textItem2 = nullptr;
    QGraphicsView* view = nullptr;
    QMenu* contextMenu = nullptr;

public slots:
    void CenterViewAtCursor();
    void InstantZoomSlot();
    void ImageInfosSlot();
    void StatisticsSlot();
    void SaveSlot();
    void HistogramSlot();
    void FWHMSlot();

signals:
    void signal_KeyDeletePressed();
    void signal_ContourDrawingFinishedByUser();
    void signal_RectDrawingFinishedByUser();
    void signal_LineDrawingByUser();
    void signal_LineByUser();
    void signal_CircleDrawingByUser();
    void signal_CircleDrawingFinishedByUser();
    void signal_EllipseDrawingByUser();
    void signal_EllipseDrawingFinishedByUser();
    void signal_ControlClickedByUser();
    void signal_PixelSelectedByUser();
    void signal_SingleClickedByUser();
    void signal_PositionDoubleClicked(QPointF position);
    void signal_DoubleClicked();
    void signal_MouseMovedByUser();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const cv::Mat& CurrentImage() const;
    bool IsCurrentImageEmpty() const;
    bool IsPlayerRunning() const;
    bool IsInside(const QPointF& position) const;
    bool RectInsideScene(const cv::Rect& rect) const;
    QRectF DragRect() const;
    // RemoveOverlayItems, keeping the paths (the contour drawn so far) when asked.
    void RemoveOverlays(bool keepPaths);
    // Deletes top-level items in time that grows with their number.
    void DeleteItems(const QList<QGraphicsItem*>& doomed);
    // Adds an overlay path item (the path primitives' item).
    QGraphicsItem* AddOverlayPath(const QPainterPath& path, const QPen& pen);
    // A rectangle with its search area; the star box's limits or the free one's.
    void SearchAreaRectangle_Draw(bool starBox);
    // The circle or ellipse of the drag; its item, or null when none is drawn.
    QGraphicsItem* RoundShape_Draw(bool circle);
    // Runs a main-window slot by name; nothing while that slot is not built.
    void InvokeMainWindowSlot(const char* name);
    // The drawing state and the item pointers back to their start.
    void ResetState();
    // The image item of ResetSceneWithImage while it is the bottom item.
    QGraphicsPixmapItem* ImageItem() const;

    QList<QGraphicsTextItem*> textItems;
    // Compared with the live items only, never dereferenced on its own.
    QGraphicsPixmapItem* imageItem = nullptr;
};

// The text helpers live in io/TextStamp.h; a drawn pixmap merges through its image.
inline bool MergeDrawnPixmapIntoMat(const cv::Mat& source, cv::Mat& destination, const cv::Rect& rect,
                                    const QPixmap& pixmap)
{
    return MergeDrawnPixmapIntoMat(source, destination, rect, pixmap.toImage());
}
