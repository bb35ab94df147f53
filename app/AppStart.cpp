#include "app/AppStart.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include "app/Settings.h"

double DisplayScale_ForStart(Settings& settings)
{
    if (!settings.TestAccess())
        return 1.0;
    return DisplayScale_Effective(settings.GetDisplayScale());
}

QString ApplyDisplayScaleEnvironment(Settings& settings)
{
    const QString text = QString::number(DisplayScale_ForStart(settings), 'f', 2);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    qputenv("QT_SCALE_FACTOR", text.toLatin1());
    return text;
}

void ApplyApplicationLook(QApplication& app)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    QStyle* style = QStyleFactory::create(QStringLiteral("WindowsVista"));
    if (!style)
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style)
        QApplication::setStyle(style);
    QApplication::setFont(font);
    (void)app;
}
