#pragma once
#include <QPoint>
#include <QString>

class QWidget;

// What a user sees first of a window on a real screen (meaningful on X11):
// the whole window inside the available screen, every caption within its
// control (tool buttons included), and no two captioned controls over each
// other. One line per fault; empty when there is none.
QString Window_OnScreenFaults(QWidget* window);

// Empty when a window stands at its fixed place, or, where that place would
// run past a smaller screen or cover the tool buttons its owner keeps clear,
// wholly inside the available area and clear of them where the screen has
// room for it beside them.
QString Window_PlacementFault(const QWidget* window, const QPoint& place);
