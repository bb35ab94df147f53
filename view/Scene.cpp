#include "view/Scene.h"

#include <QGraphicsTextItem>

Scene::Scene(MainWindow* mainWindow) : QGraphicsScene(nullptr), mainWindow(mainWindow) {}

Scene::~Scene() = default;

QGraphicsTextItem* Scene::AddText(const QString& text, const QFont& font, const QColor& color, const QPointF& position)
{
    QGraphicsTextItem* item = addText(text, font);
    item->setDefaultTextColor(color);
    item->setPos(position);
    textItems.append(item);
    return item;
}
