#include "GuiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

namespace {
QString rootFolder;
int pendingHandlers = 0;
}

QString GuiTest_Root() { return rootFolder; }
void GuiTest_SetRoot(const QString& root) { rootFolder = root; }
QString GuiTest_ProgramFolder() { return rootFolder + QStringLiteral("/program"); }
QString GuiTest_ConfigFolder() { return rootFolder + QStringLiteral("/config"); }

void GuiTest_ResetStore()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    store.clear();
    store.sync();
    QDir program(GuiTest_ProgramFolder());
    program.removeRecursively();
    QDir().mkpath(GuiTest_ProgramFolder());
}

void GuiTest_OnNextModal(std::function<void(QWidget*)> handler)
{
    ++pendingHandlers;
    auto timer = new QTimer;
    auto shared = std::make_shared<std::function<void(QWidget*)>>(std::move(handler));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, shared]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        --pendingHandlers;
        (*shared)(modal);
    });
    timer->start(10);
}

bool GuiTest_WaitModalHandled(int timeoutMs)
{
    return QTest::qWaitFor([]() { return pendingHandlers == 0; }, timeoutMs);
}

void GuiTest_ChooseFileAndAccept(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    if (auto edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    static_cast<QDialog*>(dialog)->accept();
}
