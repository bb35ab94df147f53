#pragma once
#include <QGraphicsScene>
#include <QList>
#include <memory>

class MainWindow;
class QGraphicsView;
class QGraphicsTextItem;
class QAction;
class QMenu;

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
