#pragma once
#include <QString>
#include <QWidget>
#include <functional>

// The fresh folder the GUI test process runs in (home, config, tmp, program).
QString GuiTest_Root();
void GuiTest_SetRoot(const QString& root);
QString GuiTest_ProgramFolder();
QString GuiTest_ConfigFolder();

// Removes the settings store and the program folder's files, so a test
// starts as a first start.
void GuiTest_ResetStore();

// Runs `handler` on the next modal widget that appears (polled from a timer,
// without sleeping), then lets the caller's blocking call go on.
void GuiTest_OnNextModal(std::function<void(QWidget*)> handler);

// Chooses `path` in a file dialog and accepts it. The file-name field is
// filled directly: QFileDialog::selectFile leaves it alone while it has focus.
class QFileDialog;
void GuiTest_ChooseFileAndAccept(QFileDialog* dialog, const QString& path);

// Waits until the posted modal handlers ran; false on time-out.
bool GuiTest_WaitModalHandled(int timeoutMs = 5000);
