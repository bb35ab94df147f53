#pragma once
#include <QDialog>
#include <QPointer>
#include <opencv2/core.hpp>

class MainWindow;
class QGroupBox;
class QSlider;
class QTextEdit;

// The class of every tool panel: a modeless window beside the viewer that
// locks the main window's menus while it is open. Each tool is a family of
// slots (a CreateGUI_ set-up slot and its own slots).
class userWidgets : public QDialog
{
    Q_OBJECT
public:
    userWidgets(MainWindow* parent, bool disableMenus);
    ~userWidgets() override;

    MainWindow* mainWindow = nullptr;
    // Deep copy of the current image at opening (the fade keeps the older
    // step here instead).
    cv::Mat initialImage;
    bool processAllImage = false;
    bool wholeImage = false;
    bool lastResultWhole = false;

public slots:
    void TextDisplay_MainWindow(const QString& text);
    void Cancel();
    void UpdateInitialScene();
    void UpdateInitialSceneAndCancel();

    // Undo/redo fade (userWidgets_UndoRedo.cpp).
    void CreateGUI_UndoRedo(cv::Mat imageBis);
    void UndoRedo_Adjust(int value);
    void UndoRedo_UndoRedo();
    void UndoRedo_Ok();

    // Working directory (userWidgets_WorkingDirectory.cpp).
    void CreateGUI_WorkingDirectory();
    void WorkingDirectory_Load();
    void WorkingDirectory_UnLoad();
    void WorkingDirectory_Ok();

public:
    // Fade family widgets, null in other families.
    QSlider* fadeSlider = nullptr;
    QGroupBox* fadeGroup = nullptr;
    // Working-directory family: the folder shown as the current setting.
    QTextEdit* workingDirectoryText = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    cv::Mat nowImage;
    bool beforeShown = false;
};
