#pragma once
#include <QGraphicsScene>
#include <QList>
#include <memory>

class MainWindow;
class QGraphicsView;
class QGraphicsTextItem;
class QAction;
class QMenu;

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

// The viewer's graphics scene: mouse drawing modes, overlays and signals.
class Scene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit Scene(MainWindow* mainWindow);
    ~Scene() override;

    void SetView(QGraphicsView* view) { this->view = view; }
    QGraphicsView* GetView() const { return view; }

    // Start texts drawn over the start picture; the scene keeps them.
    QGraphicsTextItem* AddText(const QString& text, const QFont& font, const QColor& color, const QPointF& position);
    const QList<QGraphicsTextItem*>& TextItems() const { return textItems; }

    // The viewer's right-click menu. Its entries are addressed by index,
    // separators included: 0, 2, 4, ... are commands, odd indices separators.
    QMenu* ContextMenu() const { return contextMenu.get(); }
    QList<QAction*> ContextActions() const;

private:
    MainWindow* mainWindow;
    QGraphicsView* view = nullptr;
    QList<QGraphicsTextItem*> textItems;
    std::unique_ptr<QMenu> contextMenu;
};
