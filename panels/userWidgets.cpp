/*
 * Gives the tool panels their shared opening, cancelling and closing. The constructor switches off
 * main-window controls, and closeEvent has the main window unlocked again.
 * UpdateInitialSceneAndCancel puts initialImage back before closing, while plain Cancel only
 * closes. The gamma slots hand over to the session when there is one. initialImage must still hold
 * its pixels when a restoring slot runs, since closing releases it.
 */
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>

#include "app/MainWindow.h"
#include "app/widgets/WindowFrame.h"
#include "io/OpenedStream.h"
#include "app/widgets/CoalescedRecompute.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

userWidgets::userWidgets(MainWindow* parent, bool disableMenus)
    : QDialog(parent), mainWindow(parent)
{
    // Qt deletes the panel after an accepted close, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    if (disableMenus)
        mainWindow->MenuBar_EnableMenus(false);
    mainWindow->Enable_ButtonSpecialFunctions(false);
    mainWindow->ShortCutsOfMenuBar_SetActive(false);
}

userWidgets::~userWidgets() = default;

// Esc and Enter do nothing: a panel is left through its own buttons.
void userWidgets::keyPressEvent(QKeyEvent*) {}

void userWidgets::closeEvent(QCloseEvent* event)
{
    // Only the window system's close comes here spontaneously: the panel's
    // own buttons have already run their steps.
    if (event->spontaneous() && foreignClose) {
        // The local keeps the callable alive while it runs, even if it clears foreignClose itself.
        const std::function<void()> run = std::move(foreignClose);
        foreignClose = nullptr;
        run();
    }
    // Accepted before the clean-up, so a std::exception there is logged and the window still
    // closes.
    event->accept();
    try {
        QApplication::restoreOverrideCursor();
        initialImage.release();
        mainWindow->ToolWindow_UnlockMainWindow();
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        TextDisplay_MainWindow(QStringLiteral("Exception Error :  in  userWidgets::closeEvent()\n"));
    }
}

void userWidgets::TextDisplay_MainWindow(const QString& text)
{
    mainWindow->TextDisplay(text);
}

void userWidgets::Cancel()
{
    close();
}

void userWidgets::UpdateInitialScene()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Drops only this reference; pixels shared with another Mat stay intact.
    stream->currentImage = cv::Mat();
    mainWindow->Set_CurrentImageAndInfos(initialImage, true, true);
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    // Levels come before the display call, which draws with them.
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
}

void userWidgets::UpdateInitialSceneAndCancel()
{
    // A computation still waiting would change the image after it is back.
    if (session)
        session->Recompute()->Drop();
    UpdateInitialScene();
    initialImage.release();
    close();
}

void userWidgets::GammaCalculate_Cancel()
{
    if (session) {
        session->Cancel();
        return;
    }
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    UpdateInitialSceneAndCancel();
}

void userWidgets::GammaPreview()
{
    if (session)
        session->Preview();
}

void userWidgets::AlgebraicOps_Cancel()
{
    UpdateInitialSceneAndCancel();
    // Still valid after close(), because Qt defers the deletion to the event loop.
    mainWindow->TextDisplayClear();
}
