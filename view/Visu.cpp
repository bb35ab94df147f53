#include "view/Visu.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QPixmap>

#include "app/MainWindow.h"
#include "view/Scene.h"

Visu::Visu(MainWindow* mainWindow, Ui::MainWindow* form) : QObject(mainWindow), mainWindow(mainWindow), form(form) {}

Visu::~Visu() = default;

void Visu::LockVisuSlots(bool lock)
{
    locked = lock;
}

bool Visu::DisplayImageNotDeclared(const QString& path)
{
    const QFileInfo info(path);
    static const QStringList kinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp")};
    if (!info.exists() || !kinds.contains(info.suffix().toLower()))
        return false;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    Scene* scene = mainWindow->GetScene();
    QGraphicsPixmapItem* item = scene->addPixmap(QPixmap::fromImage(image));
    item->setZValue(-1);
    scene->setSceneRect(item->boundingRect());
    return true;
}
