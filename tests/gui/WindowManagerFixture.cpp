/*
 * Clicks, keys and activation go to the X server through X11Windows, and the waiting helpers poll
 * until the server or window manager has caught up. ShowMaximized and StartWindowManager report
 * failure as text, empty meaning success, so a test can assert on emptiness and print the reason.
 */
#include "WindowManagerFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "support/TestImages.h"

bool ClickAt(const QPoint& point)
{
    return X11Windows::Click(point);
}

bool PressKeysOnServer(const QString& keys)
{
    return X11Windows::PressKeys(keys);
}

bool ActivateFromServer(quint32 window)
{
    return X11Windows::ActivateAsPager(window);
}

bool MovePointerOnServer(const QPoint& to)
{
    // The move is relative: from (100, 100) to (300, 150) it sends (200, 50), then waits for the
    // pointer to arrive.
    return X11Windows::MovePointerBy(to - X11Windows::Pointer()) &&
           QTest::qWaitFor([&] { return X11Windows::Pointer() == to; });
}

int KeysByWindow::All() const
{
    int all = 0;
    for (int count : counts)
        all += count;
    return all;
}

bool KeysByWindow::eventFilter(QObject* watched, QEvent* event)
{
    // An ignored press travels to the parent as the same event object, so comparing pointers
    // avoids counting it at each level. The widget check also makes the cast below valid.
    if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWidgetType() && event != last) {
        last = event;
        ++counts[static_cast<QWidget*>(watched)->window()];
    }
    return false;
}

QPoint UncoveredPoint(const QRect& area, const QList<QPointer<QWidget>>& windows)
{
    // Samples a 20 px grid, row by row: x = 5, 25, 45 and so on from the left edge. A smaller gap
    // can be missed.
    for (int y = area.top() + 5; y < area.bottom(); y += 20)
        for (int x = area.left() + 5; x < area.right(); x += 20) {
            bool covered = false;
            // A window already deleted covers nothing.
            for (const QPointer<QWidget>& w : windows)
                covered = covered || (w && X11Windows::Frame(quint32(w->winId())).adjusted(-5, -5, 5, 5).contains(x, y));
            if (!covered)
                return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

QString ShowMaximized(MainWindow* window)
{
    window->showMaximized();
    const QRect screen = window->screen()->availableGeometry();
    // Only the width is tested, with 2 px of slack: 1278 passes on a 1280 px screen.
    if (!QTest::qWaitFor([&] { return window->frameGeometry().width() >= screen.width() - 2; },
                         X11Windows::kWindowManagerWait))
        return QStringLiteral("the main window was not maximised");
    return X11Windows::WaitShown(window);
}

void GrabScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("VMQ_GRAB_DIR");
    if (folder.isEmpty())
        return;
    // What the last moves uncovered and the windows moved are painted first.
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name);
}

QString StartWindowManager(X11Windows::Manager& manager, const QStringList& arguments, bool* skip)
{
    const QString unavailable = X11Windows::Manager::Unavailable();
    *skip = !unavailable.isEmpty();
    if (*skip)
        return unavailable;
    if (!manager.Start(arguments))
        return qEnvironmentVariable("VMQ_WINDOW_MANAGER") + QStringLiteral(" does not start");
    return QString();
}

QString WindowManagerTest::OpenSavedRamp(const TestFolder& folder, const QString& name)
{
    const QString path = folder.file(name);
    // EXPECT, as ASSERT cannot be used in a function returning a value; the path is returned even
    // after a failure.
    EXPECT_TRUE(SaveMatToFile(TestImage_Ramp(64, 48, CV_16UC1), path, 1));
    EXPECT_TRUE(window->GetDisplayOneFileFromDisk(path));
    return path;
}
