#pragma once
// The decoder settings panel opens by itself after every stream load. Tests
// and benchmarks that only want the stream press its OK through this helper.
// Header only: it needs widgets, which the support library does not link.
#include <QAbstractButton>
#include <QDialog>
#include <QWidget>

// Presses OK on the decoder settings panel open over mainWindow; true when
// one was open.
inline bool DecoderPanel_PressOk(QWidget* mainWindow)
{
    if (!mainWindow)
        return false;
    for (QDialog* panel : mainWindow->findChildren<QDialog*>(QStringLiteral("DecoderSettingsPanel"))) {
        if (!panel->isVisible())
            continue;
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String("OK")) {
                button->click();
                return true;
            }
    }
    return false;
}
