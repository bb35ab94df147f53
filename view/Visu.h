#pragma once
#include <QObject>
#include <QString>

class MainWindow;
namespace Ui { class MainWindow; }

// Applies the viewer's display levels and draws images in the viewer.
class Visu : public QObject
{
    Q_OBJECT
public:
    Visu(MainWindow* mainWindow, Ui::MainWindow* form);
    ~Visu() override;

    void LockVisuSlots(bool lock);
    bool IsLocked() const { return locked; }
    // Draws an image file without making it the current image.
    bool DisplayImageNotDeclared(const QString& path);

private:
    MainWindow* mainWindow;
    Ui::MainWindow* form;
    bool locked = false;
};
