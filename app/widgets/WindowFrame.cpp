/*
 * Picks the window type by the parent, then adds the caller's hints.
 */
#include "app/widgets/WindowFrame.h"

#include <QWidget>

void WindowFrame_Set(QWidget* window, Qt::WindowFlags frame)
{
    const Qt::WindowType type = window->parentWidget() ? Qt::Dialog : Qt::Window;
    window->setWindowFlags(type | (frame & ~Qt::WindowType_Mask));
}
