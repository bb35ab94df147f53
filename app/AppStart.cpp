#include "app/AppStart.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

#include "app/MainWindow.h"
#include "app/widgets/DialogFocusReturn.h"
#include "settings/Settings.h"

double DisplayScale_ForStart(Settings& settings)
{
    // An unusable store reads as the default 1.0.
    return DisplayScale_Effective(settings.GetDisplayScale());
}

QString SetDisplayScaleEnvironment(double scale)
{
    const QString text = QString::number(scale, 'f', 2);
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    qputenv("QT_SCALE_FACTOR", text.toLatin1());
    return text;
}

QString ApplyDisplayScaleEnvironment(Settings& settings)
{
    const double scale = DisplayScale_ForStart(settings);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    return SetDisplayScaleEnvironment(scale);
}

int ExitCodeForStart(const MainWindow& window)
{
    return window.IsUsable() ? 0 : 1;
}

void ApplyApplicationLook(QApplication& app)
{
    QStyle* style = QStyleFactory::create(QStringLiteral("WindowsVista"));
    if (!style)
        style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style)
        QApplication::setStyle(style);
    // After the style, which may bring a font of its own.
    ApplyApplicationFont(app);
}

void ApplyApplicationRules(QApplication& app)
{
    DialogFocusReturn_Install(app);
}

void ApplyApplicationFont(QApplication& app)
{
    const QString tahoma = QStringLiteral("Tahoma");
    // The forms' fixed geometry is made for Tahoma's widths; without it, a
    // family of near-Tahoma widths stands in (DejaVu Sans is 14 % wider).
    if (!QFontDatabase().families().contains(tahoma))
        QFont::insertSubstitutions(tahoma, {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans")});
    QFont font(tahoma);
    font.setPixelSize(11);
    app.setFont(font);
    // The main window's tool buttons are 60 px wide for captions such as
    // "GammaGain": where the stand-in is drawn, its glyphs sit a little
    // closer there, as Tahoma's would.
    if (!QFontDatabase().families().contains(tahoma)) {
        QFont tight = font;
        tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
        app.setFont(tight, "QToolButton");
    }
}
