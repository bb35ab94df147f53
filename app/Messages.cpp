/*
 * Builds the modal question and message boxes of the application and drives progress bars from
 * long loops. Each box goes on the stack, gets its owner from MessageBox_Owner() and its frame
 * from WindowFrame_Set(), and runs its own event loop until answered. The answer is reduced to a
 * bool or a small number for the caller.
 */
#include "app/Messages.h"

#include <QApplication>
#include <QCursor>
#include <QProgressBar>
#include <QPushButton>

#include "app/widgets/WindowFrame.h"

QWidget* MessageBox_Owner(QWidget* asker)
{
    QWidget* owner = asker ? asker->window() : nullptr;
    // A window not shown (yet, or any more) has no place on screen to hold
    // a box: its own owner takes it.
    while (owner && !owner->isVisible() && owner->parentWidget())
        owner = owner->parentWidget()->window();
    return owner;
}

Qt::WindowFlags MessageBoxFlags()
{
    return Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
}

void ShowMessageBoxAt(QWidget* asker, const QString& title, const QString& text, QMessageBox::Icon icon,
                      const QPoint& position)
{
    QMessageBox box(MessageBox_Owner(asker));
    WindowFrame_Set(&box, MessageBoxFlags());
    box.setIcon(icon);
    box.move(position);
    box.setWindowTitle(title);
    box.setText(text);
    box.exec();
}

// With a shift of 200, a cursor at (500, 300) gives (300, 300), while one at (150, 300) would give
// x = -50 and takes the fallback.
QPoint QuestionPosition(const QPoint& cursor, int shift, const QPoint& fallback)
{
    const QPoint p(cursor.x() - shift, cursor.y());
    if (p.x() < 0 || p.y() < 0)
        return fallback;
    return p;
}

int AskQuestionAtCursor(QWidget* asker, const QString& title, const QString& informativeText,
                        const QString& firstButton, const QString& secondButton)
{
    QMessageBox box(MessageBox_Owner(asker));
    WindowFrame_Set(&box, MessageBoxFlags());
    box.move(QuestionPosition(QCursor::pos(), 200, QPoint(200, 180)));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(title);
    box.setInformativeText(informativeText);
    QPushButton* first = box.addButton(firstButton, QMessageBox::YesRole);
    QPushButton* second = box.addButton(secondButton, QMessageBox::NoRole);
    box.setEscapeButton(second);
    box.exec();
    // Whatever is not the first button counts as the second.
    return box.clickedButton() == first ? 0 : 1;
}

bool AskYes(QWidget* asker, const YesQuestion& question)
{
    QMessageBox box(MessageBox_Owner(asker));
    WindowFrame_Set(&box, MessageBoxFlags());
    box.setIcon(question.icon);
    box.setWindowTitle(question.title);
    if (!question.text.isEmpty())
        box.setText(question.text);
    if (!question.informative.isEmpty())
        box.setInformativeText(question.informative);
    box.setStandardButtons(QMessageBox::Yes | question.other);
    // The default button is the one that Enter presses.
    box.setDefaultButton(question.defaultYes ? QMessageBox::Yes : question.other);
    if (question.position != QPoint(-1, -1))
        box.move(question.position);
    return box.exec() == QMessageBox::Yes;
}

bool AskYesNoAt(QWidget* asker, const QString& title, const QString& text, const QPoint& position,
                QMessageBox::Icon icon, bool defaultYes)
{
    return AskYes(asker, {title, text, QString(), QMessageBox::No, defaultYes, position, icon});
}

void ProgressBar_Start(QProgressBar* bar, int maximum)
{
    if (!bar)
        return;
    bar->setRange(0, maximum);
    bar->setVisible(true);
    // Starts at 4 per cent, 8 of 200, so that the bar shows something at once.
    bar->setValue(maximum / 25);
    // A long loop keeps the event loop from running, so the bar is painted from here. Other
    // waiting events are delivered as well, and the caller's loop must bear slots running in
    // between.
    QApplication::processEvents();
}

void ProgressBar_Step(QProgressBar* bar, int value, int every)
{
    if (!bar)
        return;
    // Keeps the remainder below from dividing by zero.
    if (every < 1)
        every = 1;
    // Values in the first 3 per cent are skipped, up to 6 of 200, which leaves the starting mark
    // in place.
    if (value > bar->maximum() * 3 / 100 && value % every == 0)
        bar->setValue(value);
    QApplication::processEvents();
}

void ProgressBar_Stop(QProgressBar* bar)
{
    if (!bar)
        return;
    bar->setValue(0);
    bar->setVisible(false);
    QApplication::processEvents();
}

// Leaves the full bar visible, where ProgressBar_Stop() empties and hides it.
void ProgressBar_Finish(QProgressBar* bar)
{
    if (!bar)
        return;
    bar->setValue(bar->maximum());
    QApplication::processEvents();
}
