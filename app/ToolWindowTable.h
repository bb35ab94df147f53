#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

class MainWindow;
class QWidget;
class userWidgets;

// The one table of the main window's tool-window actions: what each action
// tests, how it refuses, and which window it opens with which argument.
// MainWindow::ToolWindow_Open runs a row; the GUI tests walk the table.

// How a failed test refuses: one log line, one message box, or nothing.
struct ToolRefusal {
    enum Kind { Log, Box, Silent };
    Kind kind = Log;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::Warning;

    static ToolRefusal Line(const QString& text) { return {Log, text, {}, QMessageBox::NoIcon}; }
    static ToolRefusal MessageBox(const QString& title, const QString& text, QMessageBox::Icon icon)
    {
        return {Box, text, title, icon};
    }
    static ToolRefusal None() { return {Silent, {}, {}, QMessageBox::NoIcon}; }
};

// One test of a row: passes, or refuses and ends the action.
struct ToolTest {
    std::function<bool(MainWindow&)> passes;
    ToolRefusal refusal;
};

// The words of the precondition table.
namespace ToolTests {
ToolTest OneFile(const ToolRefusal& refusal);
ToolTest Loaded(const ToolRefusal& refusal);
ToolTest Stream(const ToolRefusal& refusal);
// The current image holds pixels, whatever is loaded.
ToolTest Image(const ToolRefusal& refusal);
// The stored channel count of the loaded data is 3.
ToolTest StoredRgb(const ToolRefusal& refusal);
// Width and height both above n.
ToolTest SidesAbove(int n, const ToolRefusal& refusal);
// Width x height at most 250,000,000; "%1" in the refusal becomes 250.
ToolTest AtMost250Mpx(const ToolRefusal& refusal);
// Any other test.
ToolTest Custom(std::function<bool(MainWindow&)> passes, const ToolRefusal& refusal);

// The refusal texts several rows share.
QString TextA();  // "ERROR :  load a single file or close Video mode !"
QString TextB();  // "ERROR : load a single file or close Video mode !"
QString TextC();  // "ERROR :   load file(s) !"
QString TextD();  // "ERROR :   load a file !"
QString TextE();  // "No image loaded or process not finished !"
QString TextF();  // "ERROR :  load a color image !"
QString TextG();  // "ERROR :  load more images ! \n"
}  // namespace ToolTests

// Steps of a row's prepare.
namespace ToolPrepare {
// The windows that read their own files: when anything is loaded, the offer
// to close it (" Close it " goes on, "Abort" ends the action); then, when
// asked, the file-view windows close; then everything is unloaded.
std::function<bool(MainWindow&)> OfferToUnload(bool closeFileViews);
}  // namespace ToolPrepare

// When a row stops the player: never, before its tests, or after them.
enum class ToolPlayer { Running, StoppedFirst, StoppedAfterTests };

struct ToolWindowRow {
    // The main-window slot, e.g. "on_actionGamma_triggered".
    const char* slot = nullptr;
    std::vector<ToolTest> tests;
    ToolPlayer player = ToolPlayer::Running;
    // 0: no region decision; otherwise the tool's factor (1 or 0.4) on the
    // stored "RoiFactorX100"; the decision is the set-up's argument.
    double roiFactor = 0.0;
    // Steps between the tests and the window (help lines, questions); false
    // ends the action.
    std::function<bool(MainWindow&)> prepare;
    // A tool panel: the set-up slot called on the new panel.
    std::function<void(userWidgets*, bool processAllImage)> setUp;
    // A dialog: creates and shows the window and returns it.
    std::function<QWidget*(MainWindow&, bool processAllImage)> openDialog;
    // Steps after the window is shown.
    std::function<void(MainWindow&, QWidget*)> after;
    // True when the window changes the current image and commits one undo
    // step at its Ok (the table's GUI test opens, cancels and commits those).
    bool changesImage = false;
};

const std::vector<ToolWindowRow>& ToolWindowTable();
// The row of a slot, or null.
const ToolWindowRow* ToolWindowTable_Find(const char* slot);
