#pragma once
#include <QGraphicsScene>
#include <QPointF>

class QWidget;

// A graphics scene that reports mouse moves and double clicks inside its
// rectangle in scene coordinates.
class SceneWidget : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit SceneWidget(QWidget* widget);

    QWidget* Widget() const { return widget; }
    QPointF LastPosition() const { return lastPosition; }

signals:
    void signal_MouseMoved(QPointF position);
    void signal_MouseDoubleClicked(QPointF position);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QWidget* widget;
    QPointF lastPosition;
};
