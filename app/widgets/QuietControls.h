#pragma once
#include <QApplication>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>
#include <cmath>

// Small steps the tool dialogs share when they set their own controls: a
// control set by the dialog itself emits nothing, so one user action runs
// one computation.

// Sets a slider's or spin box's value with its signals blocked.
template <class Control, class Value>
void SetQuietly(Control* control, Value value)
{
    const QSignalBlocker blocker(control);
    control->setValue(value);
}

// Checks or unchecks a button with its signals blocked.
template <class Button>
void CheckQuietly(Button* button, bool checked)
{
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

// A new style sheet only when it differs: setting one polishes the widget
// and all its children again.
inline void SetSheet(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// A real carried to its x 100 slider: rounded, so 1.14 gives 114 and the
// value used, shown and stored agree.
inline int Hundredths(double value)
{
    return static_cast<int>(std::lround(value * 100.0));
}

// The wait cursor for a scope, restored however the scope ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
