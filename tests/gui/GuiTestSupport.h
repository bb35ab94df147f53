#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

// The fresh folder the GUI test process runs in (home, config, tmp, program).
QString GuiTest_Root();
void GuiTest_SetRoot(const QString& root);
QString GuiTest_ProgramFolder();
QString GuiTest_ConfigFolder();

// Removes the settings store and the program folder's files, so a test
// starts as a first start.
void GuiTest_ResetStore();

// The modal box on top, or null.
QWidget* GuiTest_ActiveModalBox();

// Runs `handler` on the next modal box that appears (polled from a timer,
// without sleeping), then lets the caller's blocking call go on.
void GuiTest_OnNextModal(std::function<void(QWidget*)> handler);

// Answers every modal box that appears while it lives (polled from the same
// timer); `handler` gets the box. Stops answering when destroyed.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget*)> handler);
    ~ModalWatcher();
    int Seen() const { return *seen; }

private:
    QTimer* timer;
    std::shared_ptr<int> seen;
};

// Chooses `path` in a file dialog and accepts it; in a save dialog, first the
// filter of its extension when the selected one does not take it. The
// file-name field is filled directly: QFileDialog::selectFile leaves it alone
// while it has focus.
class QFileDialog;
void GuiTest_ChooseFileAndAccept(QFileDialog* dialog, const QString& path);

// Waits until predicate holds, at most timeoutMs; false on time-out. As
// QTest::qWaitFor, but the predicate is asked again as soon as the pending
// events are delivered, and in between the loop waits for the next event (at
// most 2 ms) instead of sleeping 10 ms: most waits end with the first events.
bool GuiTest_WaitFor(const std::function<bool()>& predicate, int timeoutMs = 5000);

// As QTest::qWaitForWindowExposed, through GuiTest_WaitFor.
bool GuiTest_WaitExposed(QWidget* window, int timeoutMs = 5000);

// Waits until the posted modal handlers ran; false on time-out, and then the
// handlers still waiting are dropped, so none answers a later box.
bool GuiTest_WaitModalHandled(int timeoutMs = 5000);
