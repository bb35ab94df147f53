#include "MainWindowFixture.h"

#include <QApplication>
#include <QKeySequence>
#include <QProcess>
#include <QTextEdit>
#include <QWindow>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "X11Windows.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "support/DecoderPanelAnswer.h"
#include "ui_MainWindow.h"

void MainWindowTest::SetUp()
{
    GuiTest_ResetStore();
    window = new MainWindow;
    ASSERT_TRUE(window->IsUsable());
    window->show();
    // Exposed with the next events; without a window manager that is all
    // WaitShown waits for.
    GuiTest_WaitFor([this] { return window->windowHandle() && window->windowHandle()->isExposed(); },
                    X11Windows::kWindowManagerWait);
    const QString missing = X11Windows::WaitShown(window);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    // Asked of the window system too: on X11 without a window manager
    // nothing else gives the shown window the focus.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, X11Windows::kWindowManagerWait))
        << "the main window was not activated within " << X11Windows::kWindowManagerWait / 1000 << " s";
}

QStringList LogLines(MainWindow* window)
{
    return window->Form()->textEdit_Output->toPlainText().split(QLatin1Char('\n'));
}

void CloseQuietly(QPointer<MainWindow>& window)
{
    if (!window)
        return;
    window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();
}

void MainWindowTest::TearDown()
{
    CloseQuietly(window);
}

QStringList MainWindowTest::LogLines() const
{
    return ::LogLines(window);
}

void MainWindowTest::PressKeys(const QString& keys)
{
    const QKeySequence sequence(keys);
    const int combined = sequence[0];
    const Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
    QTest::keyClick(window.data(), Qt::Key(combined & ~Qt::KeyboardModifierMask), modifiers);
}

bool MainWindowTest::AcceptDecoderPanel()
{
    return DecoderPanel_PressOk(window) && GuiTest_WaitFor([this]() { return window->toolPanel.isNull(); });
}

ImmutablePath::ImmutablePath(const QString& path) : path(path)
{
    ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
}

ImmutablePath::~ImmutablePath()
{
    if (ok)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
}
