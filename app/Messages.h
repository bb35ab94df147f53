#pragma once
#include <QMessageBox>
#include <QPoint>
#include <QString>

class QProgressBar;
class QWidget;

// Every box is owned by the window that asks: the window of `asker` (a tool
// window, a dialog, the main window), which the window manager then keeps it
// above (WM_TRANSIENT_FOR on X11) and on which a box without a place of its
// own is centred; a window not shown passes its boxes to its own owner. A box
// of nobody can sit behind the maximised main window whose input it blocks.
QWidget* MessageBox_Owner(QWidget* asker);

// Window flags of every box: a title bar without system buttons, on top. A box
// takes them through WindowFrame_Set, which keeps it a dialog of its owner.
Qt::WindowFlags MessageBoxFlags();

// A modal box of `asker`'s window whose top-left corner is at `position`.
void ShowMessageBoxAt(QWidget* asker, const QString& title, const QString& text,
                      QMessageBox::Icon icon = QMessageBox::Information, const QPoint& position = QPoint(500, 190));

// Where a question next to the cursor goes: `shift` pixels left of the
// cursor, or `fallback` when that leaves the screen's top or left edge.
QPoint QuestionPosition(const QPoint& cursor, int shift, const QPoint& fallback);

// A two-button question of `asker`'s window next to the mouse cursor; 0 for
// the first button, 1 for the second (Escape presses the second).
int AskQuestionAtCursor(QWidget* asker, const QString& title, const QString& informativeText,
                        const QString& firstButton, const QString& secondButton);

// A question answered by Yes or one other button (No unless said); true for
// Yes. An empty text or informative text is left out; a position of
// (-1, -1) centres the box on its owner.
struct YesQuestion {
    QString title;
    QString text;
    QString informative;
    QMessageBox::StandardButton other = QMessageBox::No;
    bool defaultYes = true;
    QPoint position{-1, -1};
    QMessageBox::Icon icon = QMessageBox::Question;
};
bool AskYes(QWidget* asker, const YesQuestion& question);

// A Yes / No question of `asker`'s window at `position` (Yes the default
// unless `defaultYes` is false); true for Yes.
bool AskYesNoAt(QWidget* asker, const QString& title, const QString& text, const QPoint& position,
                QMessageBox::Icon icon = QMessageBox::Question, bool defaultYes = true);

// Progress bars driven from long loops; a null bar makes them do nothing.
void ProgressBar_Start(QProgressBar* bar, int maximum);
void ProgressBar_Step(QProgressBar* bar, int value, int every);
void ProgressBar_Stop(QProgressBar* bar);
void ProgressBar_Finish(QProgressBar* bar);
