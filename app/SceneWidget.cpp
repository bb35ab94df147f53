/*
 * Turns mouse events into signals: a point outside the scene rectangle is dropped, and one inside
 * is stored before it is emitted, so LastPosition() already agrees within a directly connected
 * slot.
 */
#include "app/SceneWidget.h"

#include <QGraphicsSceneMouseEvent>

SceneWidget::SceneWidget(QWidget* widget) : QGraphicsScene(nullptr), widget(widget) {}

void SceneWidget::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!sceneRect().contains(event->scenePos()))
        return;
    lastPosition = event->scenePos();
    emit signal_MouseMoved(lastPosition);
}

void SceneWidget::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (!sceneRect().contains(event->scenePos()))
        return;
    lastPosition = event->scenePos();
    emit signal_MouseDoubleClicked(lastPosition);
}
