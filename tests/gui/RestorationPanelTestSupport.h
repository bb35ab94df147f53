#pragma once
#include <functional>

#include "app/MainWindow.h"
#include "panels/userWidgets.h"

// Opens a panel of the restoration family straight from its set-up slot, the
// way the main window's tool-window step does once its tests have passed.
inline userWidgets* OpenRestorationPanel(MainWindow* window, const std::function<void(userWidgets*)>& setUp)
{
    auto* panel = new userWidgets(window, true);
    window->toolPanel = panel;
    setUp(panel);
    if (window->toolPanel)
        panel->show();
    return panel;
}
