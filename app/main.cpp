/*
 * Prepares process-wide memory, OpenCV and display settings, then builds the application and its
 * main window, whose event loop gives the exit code.
 */
#include <QApplication>
#include <QFont>

#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Memory.h"
#include "calculate/Calculate_Parallel.h"
#include "settings/Settings.h"

int main(int argc, char* argv[])
{
    Calculate::Memory_ConfigureForImages();
    Calculate::Parallel_ConfigureOpenCv();
    // Kept for the whole run, as the main window's own object is.
    Settings* startSettings = new Settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    // Qt reads its scaling environment variables while QApplication is constructed, so this has to
    // run before it.
    ApplyDisplayScaleEnvironment(*startSettings);

    QApplication* app = new QApplication(argc, argv);
    ApplyApplicationLook(*app);
    ApplyApplicationRules(*app);
    MainWindow* window = new MainWindow();
    if (!window->IsUsable()) {
        // The status is read from the window, so this must precede the delete.
        const int status = ExitCodeForStart(*window);
        delete window;
        return status;
    }
    window->showMaximized();
    return app->exec();
}
