#pragma once
#include <QGraphicsScene>
#include <QList>

class MainWindow;
class QGraphicsView;
class QGraphicsTextItem;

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

private:
    MainWindow* mainWindow;
    QGraphicsView* view = nullptr;
    QList<QGraphicsTextItem*> textItems;
};
