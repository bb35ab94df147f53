#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "io/RawHelperProcess.h"

class QWidget;
class RawImageFile;

// While a window waits on the GUI thread for the RAW helper (give Hook() to
// RawImageFile::SetWaitHook or RawFile_ReadInfos): the wait cursor shows,
// events go on flowing (timers, repaints) while user input is held back so
// that nothing starts meanwhile, a line says after 2 s that the decoder is
// still working, and the Delete key or a close of the window ends the
// helper. A close asked for meanwhile is carried out when the wait ends.
class RawHelperWait : public QObject
{
public:
    RawHelperWait(QWidget* window, std::function<void(const QString&)> log);
    ~RawHelperWait() override;
    RawHelperWait(const RawHelperWait&) = delete;
    RawHelperWait& operator=(const RawHelperWait&) = delete;

    RawHelperWaitHook Hook();
    bool StopRequested() const { return stopRequested; }

    // Whether a wait of this kind runs now (a window refuses to start another).
    static bool IsActive() { return active > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window;
    std::function<void(const QString&)> log;
    bool stopRequested = false;
    bool closePending = false;
    bool toldStillWorking = false;
    static int active;
};

// One decode by raw (decode calls it) under a wait for window: true when it
// succeeded. A failure logs failedLine, or the decoder's refusal when the user
// stopped it.
bool RawHelperWait_Decode(QWidget* window, const std::function<void(const QString&)>& log, RawImageFile& raw,
                          const std::function<bool()>& decode, const QString& failedLine);
