#pragma once
#include <QGraphicsScene>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <opencv2/core.hpp>

class FileViewDialog;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QMenu;

// The file viewer's graphics scene: the image as its bottom item, a
// rectangle the user drags, and the right-click menu.
class SceneDialog : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit SceneDialog(FileViewDialog* viewer);
    ~SceneDialog() override;

    bool GetROI(cv::Rect& rect) const;
    void SetROI(const cv::Rect& rect);
    bool SetROI_IfNotEmpty(const cv::Rect& rect);
    void ClearROI();
    // Every item but the bottom one (the image).
    void RemoveOverlayItems();
    void ResetScene();
    // Every item goes, the selection stays.
    void ClearItems();
    void SetSceneRectForMat(const cv::Mat& mat);
    // Adds the pixmap as the scene's bottom item.
    void SetPixmap(const QPixmap& pixmap);

    QMenu* ContextMenu() const { return contextMenu; }
    QGraphicsPixmapItem* PixmapItem() const { return pixmapItem; }
    QRectF Selection() const { return selection; }

signals:
    void signal_RectDrawingFinishedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QGraphicsPixmapItem* pixmapItem = nullptr;
    QPixmap pixmap;
    QGraphicsRectItem* rectItem = nullptr;
    QMenu* contextMenu = nullptr;
    FileViewDialog* viewer = nullptr;
    QPointF pressPoint{-1, -1};
    QPointF currentPoint{-1, -1};
    bool drawing = false;
    QRectF selection;
};
