#include "app/widgets/DialogFocusReturn.h"

#include "app/widgets/X11FocusWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace {

// What the user and the program have done since the start, as the
// application's events show them: the user's key and button presses in the
// program's windows, and the windows the program has shown.
struct Acts {
    quint64 presses = 0;
    quint64 windowsShown = 0;
};

Acts& Counted()
{
    static Acts acts;
    return acts;
}

// Keeps asking the window system to activate a window until it stays
// active: a window manager can react to a closing window after the program's
// request (its own focus fallback, from events it had queued before) and
// give the focus to nothing, to another program or to another window of the
// program; and a request stamped with the time of the last event the
// program saw can be refused once the focus has changed since, so each
// request is sent after the events that came meanwhile. It ends once the
// window has been active for a while without interruption, once the user
// has gone elsewhere (a request then would take the keyboard from where the
// user put it), once the program has shown another window (its next step
// after the dialog: a box, a new tool window), or after a longer while.
class ActivateUntilActive : public QObject
{
public:
    explicit ActivateUntilActive(QWidget* target) : QObject(target), target(target), atStart(Counted()), focus(target)
    {
        overall.start();
        connect(&again, &QTimer::timeout, this, &ActivateUntilActive::Request);
        again.start(50);
        Request();
    }

private:
    // Whether the user went to `active`, another window of the program.
    bool UserWentTo(QWidget* active)
    {
        return Counted().presses != atStart.presses || focus.UserWentTo(active);
    }

    void Request()
    {
        QWidget* active = QApplication::activeWindow();
        const bool ownOther = active && active != target && active->isVisible();
        const bool movedOn = Counted().windowsShown != atStart.windowsShown || (ownOther && UserWentTo(active)) ||
                             focus.UserWentToAnotherProgram();
        if (movedOn || !target->isVisible() || overall.elapsed() > 10000 ||
            (active == target && steady.isValid() && steady.elapsed() > 1000)) {
            again.stop();
            deleteLater();
            return;
        }
        if (active == target) {
            if (!steady.isValid())
                steady.start();
            return;
        }
        steady.invalidate();
        target->activateWindow();
    }

    QWidget* target;
    const Acts atStart;
    X11FocusWatch focus;
    QTimer again;
    QElapsedTimer overall;
    QElapsedTimer steady;
};

// Counts the user's presses and the windows shown, and starts the giving
// back when a file dialog, or a question it asks, closes.
class FocusBackOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press can be counted more than once (it goes up to the
            // parents): only a change tells.
            if (event->spontaneous() && watched->isWidgetType())
                ++Counted().presses;
            return false;
        case QEvent::Show:
            if (watched->isWidgetType() && TakesTheKeyboard(static_cast<QWidget*>(watched)))
                ++Counted().windowsShown;
            return false;
        case QEvent::Hide:
            break;
        default:
            return false;
        }
        if (event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* closing = static_cast<QWidget*>(watched);
        QWidget* asker = closing->parentWidget() ? closing->parentWidget()->window() : nullptr;
        if (!closing->isWindow() || !asker ||
            !(qobject_cast<QFileDialog*>(closing) || qobject_cast<QFileDialog*>(asker)))
            return false;
        // A modal window still open (the dialog whose question closed, a
        // dialog that opened the file dialog) is the one that asks now.
        QWidget* back = QApplication::activeModalWidget();
        if (!back || back == closing)
            back = asker;
        if (back->isVisible())
            new ActivateUntilActive(back);
        return false;
    }

private:
    // A window the window manager may give the keyboard (not a menu, a
    // tool tip or a drop-down list).
    static bool TakesTheKeyboard(const QWidget* widget)
    {
        if (!widget->isWindow())
            return false;
        const Qt::WindowType type = widget->windowType();
        return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
    }
};

}  // namespace

void DialogFocusReturn_Install(QApplication& app)
{
    static QPointer<QObject> installed;
    if (installed)
        return;
    installed = new FocusBackOnClose(&app);
    app.installEventFilter(installed);
}
