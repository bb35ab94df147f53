#pragma once
#include <QPoint>

class QWidget;

// Puts a window at its fixed place (top-left corner, screen coordinates)
// where the whole window fits on the screen's available area; where it would
// run past that area it is moved inside, and only when it is larger than the
// area it is shrunk to it, so every button stays reachable.
void ScreenPlacement_Move(QWidget* window, const QPoint& place);
