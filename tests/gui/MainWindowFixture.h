#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"

class MainWindow;
class QWidget;

// The main window's log pane, line by line.
QStringList LogLines(MainWindow* window);
// Closes the window with nothing loaded, so no question is asked, and
// deletes it.
void CloseQuietly(QPointer<MainWindow>& window);

// A fresh main window on a first-start store, shown and active so that the
// application-wide shortcuts fire.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The log pane's lines.
    QStringList LogLines() const;
    // Presses a key sequence such as "Ctrl+O" on the main window.
    void PressKeys(const QString& keys);
    // Presses OK on the decoder settings panel that every stream load opens
    // and waits until it has closed; false when none was open.
    bool AcceptDecoderPanel();

    QPointer<MainWindow> window;
};

// Makes a file or folder immutable (even for root) while it lives; false
// from Ok() when the file system does not allow it.
class ImmutablePath
{
public:
    explicit ImmutablePath(const QString& path);
    ~ImmutablePath();
    bool Ok() const { return ok; }

private:
    QString path;
    bool ok = false;
};
