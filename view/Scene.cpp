#include "view/Scene.h"

#include <QGraphicsTextItem>
#include <QMenu>

#include "app/MainWindow.h"

Scene::Scene(MainWindow* mainWindow) : QGraphicsScene(mainWindow), mainWindow(mainWindow), contextMenu(new QMenu)
{
    static const char* const entries[] = {"<-- Center View here", "Zoom Roi", "File Informations", "Statistics",
                                          "Save a copy :  Image or ROI", "Histogram", "Star FWHM   ( VozuDez )"};
    for (const char* entry : entries) {
        contextMenu->addAction(QString::fromLatin1(entry));
        contextMenu->addSeparator();
    }
}

Scene::~Scene() = default;

QGraphicsTextItem* Scene::AddText(const QString& text, const QFont& font, const QColor& color, const QPointF& position)
{
    QGraphicsTextItem* item = addText(text, font);
    item->setDefaultTextColor(color);
    item->setPos(position);
    textItems.append(item);
    return item;
}

QList<QAction*> Scene::ContextActions() const
{
    return contextMenu->actions();
}
