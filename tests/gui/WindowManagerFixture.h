#pragma once
// What the tests under a real window manager share (the manager named by
// VMQ_WINDOW_MANAGER, started by the test on the display xvfb-run made;
// skipped elsewhere): input made through the X server, as a user makes it,
// and fixtures started under their own window manager.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include "MainWindowFixture.h"
#include "X11Windows.h"

class MainWindow;
class QEvent;
class QWidget;
class TestFolder;

// A click through the X server, and so through the window manager.
bool ClickAt(const QPoint& point);

// Keys through the X server ("ctrl+shift+s"; several separated by blanks),
// to the window that has the keyboard focus there.
bool PressKeysOnServer(const QString& keys);

// Gives a window the keyboard as a task bar or a pager does: the window
// manager honours such a request whatever the program's own time stamps.
bool ActivateFromServer(quint32 window);

// Moves the pointer to a point of the root as a mouse moves it, with the
// input extension's raw motion events a device makes; false when it does
// not land there.
bool MovePointerOnServer(const QPoint& to);

// Counts, for each of the program's windows, the key presses its widgets
// receive (once per press, however far up it goes).
class KeysByWindow : public QObject
{
public:
    int Of(const QWidget* window) const { return counts.value(window); }
    int All() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<const QWidget*, int> counts;
    const QEvent* last = nullptr;
};

// A point of `area` (on the root) that no frame of `windows` covers, with a
// margin; (-1, -1) when there is none.
QPoint UncoveredPoint(const QRect& area, const QList<QPointer<QWidget>>& windows);

// Maximises the main window and waits until the window manager shows it so;
// else says what is missing.
QString ShowMaximized(MainWindow* window);

// With VMQ_GRAB_DIR set, the whole screen, window manager's frames and all,
// is saved there as name.
void GrabScreen(const QString& name);

// Why a window-manager test cannot run here (`*skip` true), or why its
// manager does not start; empty when it runs.
QString StartWindowManager(X11Windows::Manager& manager, const QStringList& arguments, bool* skip);

// A fixture started under its own window manager, which ends with the
// fixture, after TearDown closed the windows.
template <class Base>
class UnderWindowManager : public Base
{
protected:
    void SetUp() override
    {
        bool skip = false;
        const QString fault = StartWindowManager(windowManager, windowManagerArguments, &skip);
        if (skip)
            GTEST_SKIP() << fault.toStdString();
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
        Base::SetUp();
    }

    // What the window manager is started with besides its own arguments.
    QStringList windowManagerArguments;
    X11Windows::Manager windowManager;
};

// The main window under the window manager.
class WindowManagerTest : public UnderWindowManager<MainWindowTest>
{
protected:
    // A 16-bit ramp saved in `folder` as `name` and opened in the main
    // window; its path.
    QString OpenSavedRamp(const TestFolder& folder, const QString& name);
};
