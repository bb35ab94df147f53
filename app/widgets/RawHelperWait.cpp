/*
 * Keeps the program responsive while the GUI thread waits for a decode. The hook runs pending
 * events, the application-wide event filter holds back input and notes a stop in stopRequested,
 * and the hook's return value hands that stop to the decoder. RawHelperWait_Decode puts the three
 * together for one decode.
 */
#include "app/widgets/RawHelperWait.h"

#include "io/RawImageFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {
constexpr int kStillWorkingMs = 2000;
}  // namespace

int RawHelperWait::active = 0;

RawHelperWait::RawHelperWait(QWidget* w, std::function<void(const QString&)> logLine)
    : window(w), log(std::move(logLine))
{
    // A count rather than a flag, so that a wait ending inside another leaves IsActive() true.
    ++active;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

RawHelperWait::~RawHelperWait()
{
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    --active;
    // Queued, so the close runs from the event loop after this destructor is done. The filter is
    // already removed and cannot put the close off again.
    if (closePending && window)
        QMetaObject::invokeMethod(window.data(), "close", Qt::QueuedConnection);
}

RawHelperWaitHook RawHelperWait::Hook()
{
    return [this](int waitedMs) {
        // Told once per wait: calls at 1900, 2100 and 2300 ms log only at 2100.
        if (waitedMs >= kStillWorkingMs && !toldStillWorking) {
            toldStillWorking = true;
            if (log)
                log(QStringLiteral("INFO :   the RAW decoder is still working ...   ( Delete key to stop )"));
        }
        QCoreApplication::processEvents();
        // Read after processEvents(), so a Delete handled in this very call already returns false.
        return !stopRequested;
    };
}

bool RawHelperWait::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
            stopRequested = true;
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    case QEvent::Close:
        // Only the waiting window's close is put off; other widgets close as usual.
        if (watched == window.data()) {
            stopRequested = true;
            closePending = true;
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool RawHelperWait_Decode(QWidget* window, const std::function<void(const QString&)>& log, RawImageFile& raw,
                          const std::function<bool()>& decode, const QString& failedLine)
{
    bool decoded = false, stopped = false;
    {
        // The window stays alive while the decoder works; Delete or a close ends it.
        RawHelperWait wait(window, log);
        raw.SetWaitHook(wait.Hook());
        decoded = decode();
        // Copied out because wait is gone after the block, whose end restores the cursor and input
        // before a failure is logged. A decode that succeeds despite a stop still returns true.
        stopped = wait.StopRequested();
    }
    if (!decoded)
        log(stopped ? raw.LastRefusal() : failedLine);
    return decoded;
}
