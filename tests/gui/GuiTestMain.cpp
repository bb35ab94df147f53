// GUI tests run against real windows on the offscreen platform, in a fresh
// home, settings store, temporary folder and program folder of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "GuiTestSupport.h"
#include "app/AppStart.h"

namespace {
QtMessageHandler previousHandler = nullptr;

void FailOnConnectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("QObject::connect")))
        ADD_FAILURE() << "Qt warning: " << message.toStdString();
    if (previousHandler)
        previousHandler(type, context, message);
}

// Every box and file dialog shown in any test is a dialog window owned by the
// window that asked: one of nobody can sit behind the main window it blocks.
class UnownedBoxCheck : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show ||
            !(qobject_cast<QMessageBox*>(watched) || qobject_cast<QFileDialog*>(watched) ||
              qobject_cast<QInputDialog*>(watched)))
            return false;
        auto* box = static_cast<QWidget*>(watched);
        if (!box->parentWidget() || !box->isWindow() || box->windowType() != Qt::Dialog)
            ADD_FAILURE() << box->metaObject()->className() << " \"" << box->windowTitle().toStdString() << "\" "
                          << (box->parentWidget() ? "is not a dialog window" : "has no owner");
        return false;
    }
};
}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    char pattern[] = "/tmp/vmq_gui_XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return 2;
    const QString base = QString::fromLocal8Bit(root);
    for (const char* sub : {"home", "config", "tmp", "program", "runtime"})
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(base + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base + QStringLiteral("/runtime")));
    qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("TMPDIR", QFile::encodeName(base + QStringLiteral("/tmp")));
    qputenv("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(base + QStringLiteral("/program")));
    GuiTest_SetRoot(base);

    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    previousHandler = qInstallMessageHandler(FailOnConnectWarnings);
    QApplication app(argc, argv);
    // As the program sets its application up.
    ApplyApplicationRules(app);
    UnownedBoxCheck boxCheck;
    app.installEventFilter(&boxCheck);
    const int result = RUN_ALL_TESTS();
    QDir(base).removeRecursively();
    return result;
}
