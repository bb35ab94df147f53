#include "app/widgets/DialogFocusReturn.h"

#include "app/widgets/X11FocusWatch.h"

#include <QApplication>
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

int& Giving()
{
    static int giving = 0;
    return giving;
}

// Gives a window the keyboard back once the window manager is done with the
// close of a dialog: a round trip through it, then, unless the window has
// the keyboard, a request to activate it, stamped with a time later than
// anything the window manager did (a request stamped with an older time,
// the last event the program saw, is refused by the server once the focus
// has changed since), and another round trip; and so on while it does not
// have it. Left to itself, a window manager can give the focus to the window
// that is closing (a question and its dialog close together), to its own
// focus fallback, to another program or to another window of the program
// (xfwm4: the main window, over a tool window whose dialog closed).
//
// Then it watches for a while: whatever the window manager activates by
// itself meanwhile, with no act of the user's, is taken back. It ends once
// the user has pressed a key or a button or moved the pointer onto another
// program's window, once the program shows a window (its next step after
// the dialog: a box, a new tool window), when the window is hidden, and
// after ten requests or a longer while.
class GiveKeyboardBack : public QObject
{
public:
    explicit GiveKeyboardBack(QWidget* target) : QObject(target), target(target), atStart(Counted()), watch(target)
    {
        ++Giving();
        if (!watch.Watching()) {
            target->activateWindow();
            deleteLater();
            return;
        }
        watch.OnActed([this] { UserActed(); });
        watch.OnChanged([this] { Changed(); });
        watching.setSingleShot(true);
        connect(&watching, &QTimer::timeout, this, [this] { End(); });
        watching.start(10000);
        settled.setSingleShot(true);
        connect(&settled, &QTimer::timeout, this, [this] { End(); });
        Sync();
    }

    ~GiveKeyboardBack() override { --Giving(); }

private:
    bool MovedOn() const
    {
        return ended || Counted().windowsShown != atStart.windowsShown || Counted().presses != atStart.presses ||
               !target->isVisible();
    }

    void End()
    {
        if (ended)
            return;
        ended = true;
        watching.stop();
        settled.stop();
        deleteLater();
    }

    void Sync()
    {
        syncing = true;
        watch.Sync([this](quint32 time) {
            syncing = false;
            Synced(time);
        });
    }

    // The user went elsewhere. A request of ours can still take the keyboard
    // from where a click put it: a window manager that gets the request
    // before the click and handles it after gives the request the later
    // time, and the click's focus is refused. Once the window manager is
    // done, the window clicked into gets it back.
    void UserActed()
    {
        if (ended || requests == 0 || !watch.PressedWindow()) {
            End();
            return;
        }
        ended = true;
        watching.stop();
        settled.stop();
        watch.Sync([this](quint32) {
            if (watch.PressedWindow() != watch.Window() && watch.HasFocus())
                watch.ActivatePressedWindow();
            deleteLater();
        });
    }

    void Synced(quint32 time)
    {
        if (MovedOn()) {
            End();
            return;
        }
        if (watch.UserActed()) {
            UserActed();
            return;
        }
        if (watch.HasKeyboard()) {
            lagging = 0;
            settled.start(1000);
            return;
        }
        settled.stop();
        // The focus is there and the window manager has yet to say so.
        if (watch.HasFocus() && lagging < 3) {
            ++lagging;
            Sync();
            return;
        }
        lagging = 0;
        if (++requests > 10) {
            End();
            return;
        }
        watch.Activate(time);
        Sync();
    }

    // The window manager named another window active, or the focus moved.
    void Changed()
    {
        if (MovedOn()) {
            End();
            return;
        }
        if (!syncing && !watch.HasKeyboard())
            Sync();
    }

    QWidget* target;
    const Acts atStart;
    X11FocusWatch watch;
    QTimer watching;
    QTimer settled;
    bool syncing = false;
    bool ended = false;
    int requests = 0;
    int lagging = 0;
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
            new GiveKeyboardBack(back);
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
    // The program's own file dialogs, whatever the desktop: a platform's
    // (GTK's under a GTK desktop, chosen by Qt's platform theme) is a window
    // of another connection that the rule above does not see close, and the
    // save dialog's own checks (the suffix, a missing folder, the replace
    // question) would not run in it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    installed = new FocusBackOnClose(&app);
    app.installEventFilter(installed);
}

bool DialogFocusReturn_Pending()
{
    return Giving() > 0;
}
