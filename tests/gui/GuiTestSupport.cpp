/*
 * Lets a test act on a modal box while the call that opened it is still blocked: timers started
 * beforehand fire in the box's own event loop, find the active modal widget and pass it to a
 * handler. A one-shot handler stays in pendingHandlers until it is run, and the modal wait
 * succeeds once that list is empty, so post the handler before opening the box. Both named waits
 * go through one loop that delivers events and asks a predicate again. The folder helpers build on
 * a root that has to be set first.
 */
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <memory>

#include "settings/Settings.h"

namespace {
QString rootFolder;
// One-shot handlers of GuiTest_OnNextModal not run yet.
QList<QPointer<QTimer>> pendingHandlers;

// Starts polling every 10 ms; `onBox` gets each modal box found.
void PollForModalBox(QTimer* timer, std::function<void(QWidget*)> onBox)
{
    // The timer is also the connection's context, so deleting it ends the polling and frees the
    // stored handler.
    QObject::connect(timer, &QTimer::timeout, timer, [onBox = std::move(onBox)]() {
        if (QWidget* box = GuiTest_ActiveModalBox())
            onBox(box);
    });
    timer->start(10);
}
}  // namespace

QString GuiTest_Root() { return rootFolder; }
void GuiTest_SetRoot(const QString& root) { rootFolder = root; }
QString GuiTest_ProgramFolder() { return rootFolder + QStringLiteral("/program"); }
QString GuiTest_ConfigFolder() { return rootFolder + QStringLiteral("/config"); }

void GuiTest_ResetStore()
{
    Settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication)).Clear();
    QDir program(GuiTest_ProgramFolder());
    program.removeRecursively();
    // removeRecursively takes the folder itself away too, so it is made again, empty.
    QDir().mkpath(GuiTest_ProgramFolder());
}

QWidget* GuiTest_ActiveModalBox() { return QApplication::activeModalWidget(); }

void GuiTest_OnNextModal(std::function<void(QWidget*)> handler)
{
    auto timer = new QTimer;
    pendingHandlers.append(timer);
    PollForModalBox(timer, [timer, handler = std::move(handler)](QWidget* box) {
        // Stopped and unlisted before the handler runs: a handler that spins the event loop would
        // otherwise be called again for the same box. The delete is deferred because this code
        // runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        pendingHandlers.removeAll(timer);
        handler(box);
    });
}

bool GuiTest_WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    if (predicate())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait below when the predicate changes without an event of
    // this thread (a worker's flag, the X server's state).
    QTimer wake;
    wake.start(2);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents alone leaves deferred deletes waiting here, and a predicate watching a
        // QPointer would not see it turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (predicate())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } while (!deadline.hasExpired());
    // Asked once more, as the last wait may have delivered the awaited event just as time ran out.
    return predicate();
}

bool GuiTest_WaitExposed(QWidget* window, int timeoutMs)
{
    return GuiTest_WaitFor(
        [window]() { return window->window()->windowHandle() && window->window()->windowHandle()->isExposed(); },
        timeoutMs);
}

bool GuiTest_WaitModalHandled(int timeoutMs)
{
    if (GuiTest_WaitFor([]() { return pendingHandlers.isEmpty(); }, timeoutMs))
        return true;
    for (const QPointer<QTimer>& timer : pendingHandlers)
        delete timer.data();
    pendingHandlers.clear();
    return false;
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> handler) : timer(new QTimer), seen(std::make_shared<int>(0))
{
    // The timer keeps running, so a box the handler leaves open is passed in, and counted, again
    // at the next tick.
    PollForModalBox(timer, [handler = std::move(handler), seen = seen](QWidget* box) {
        ++*seen;
        handler(box);
    });
}

ModalWatcher::~ModalWatcher()
{
    delete timer;
}

void GuiTest_ChooseFileAndAccept(QFileDialog* dialog, const QString& path)
{
    // Saving, the user picks the type of the name chosen when the selected
    // one is another.
    if (dialog->acceptMode() == QFileDialog::AcceptSave) {
        const QString name = QFileInfo(path).fileName();
        // For "Images (*.png *.tif)" the capture is "*.png *.tif", split into two wildcards; a
        // filter without closing parentheses is split as it stands.
        auto takes = [&name](const QString& filter) {
            static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
            const QRegularExpressionMatch match = patterns.match(filter);
            return QDir::match((match.hasMatch() ? match.captured(1) : filter)
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts),
                               name);
        };
        if (!takes(dialog->selectedNameFilter()))
            for (const QString& filter : dialog->nameFilters())
                if (takes(filter)) {
                    dialog->selectNameFilter(filter);
                    break;
                }
    }
    dialog->selectFile(path);
    if (auto edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    // Called through QDialog because accept() is protected in QFileDialog; the virtual call still
    // reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
}
