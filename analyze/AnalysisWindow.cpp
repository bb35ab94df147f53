/*
 * Helper steps that the analysis dialogs call during their life: frame the window and lock the
 * main window on opening, choose files on request, unlock and report on closing. The functions
 * keep no state and work on the window, scene or stream they are given. Lock and unlock belong
 * together, because the lock leaves the main window's menu entries disabled until the unlock is
 * called.
 */
#include "analyze/AnalysisWindow.h"

#include <QDialog>
#include <QLocale>

#include "app/MainWindow.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/OpenedStream.h"
#include "view/Player.h"
#include "view/Scene.h"

void AnalysisWindow_Frame(QDialog* window, const QString& title)
{
    // Closing destroys the dialog, so it must be created with new, and a pointer kept elsewhere
    // has to be cleared when it closes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(window);
    window->setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    window->setWindowTitle(title);
    ScreenPlacement_Move(window, QPoint(850, 200));
}

void AnalysisWindow_LockMainWindow(MainWindow* mainWindow, std::initializer_list<int> kept)
{
    mainWindow->ToolWindow_LockMainWindow();
    // Everything goes off first and the kept entries come back on afterwards; in the other order
    // the exceptions would be wiped out.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int entry : kept)
        mainWindow->MenuBar_EnableContextualAction(entry, true);
}

void AnalysisWindow_UnlockMainWindow(MainWindow* mainWindow)
{
    mainWindow->MenuBar_EnableContextualActionAll(true);
    mainWindow->MenuBar_EnableMenus(true);
    mainWindow->Enable_ButtonSpecialFunctions(true);
    mainWindow->ShortCutsOfMenuBar_SetActive(true);
}

QStringList AnalysisWindow_ChooseFiles(QWidget* parent, const QString& folder)
{
    MyFileDialog dialog(parent);
    dialog.setDirectory(folder);
    dialog.setNameFilter(
        QStringLiteral("Files(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; BMP (*.bmp) ;; "
                       "JPEG (*.jpg *.jpeg) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits)"));
    dialog.move(750, 180);
    dialog.resize(600, 600);
    dialog.exec();
    const QStringList files = dialog.GetFilesSelected();
    // The outcome rests on the selection alone: none or one file gives an empty list, two or more
    // are returned unchanged.
    return files.size() < 2 ? QStringList() : files;
}

void AnalysisWindow_ReportKept(MainWindow* mainWindow, Scene* scene, const OpenedStream* stream, bool loaded)
{
    if (!loaded)
        return;
    mainWindow->GetPlayer()->SetPlayerToFirstFrame();
    scene->RemoveOverlayItems();
    mainWindow->TextDisplay(QStringLiteral("----> OK  :     Images selected by user :   %1 / %2")
                                .arg(stream->CountFramesChecked())
                                .arg(stream->framesCount));
}
