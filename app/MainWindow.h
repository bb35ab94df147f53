#pragma once
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <opencv2/core.hpp>
#include <vector>

class QAction;
class QMenu;
class QShortcut;
class QCloseEvent;
class QKeyEvent;
class QDialog;
class QWidget;
class OpenedStream;
class Player;
class Scene;
class Settings;
class UndoRedoHistory;
class Visu;
namespace Ui { class MainWindow; }

// The application's main window and the hub every other window talks to.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // False when the settings store could not be used: nothing was built,
    // the warning was shown, and the program must end.
    bool IsUsable() const { return usable; }

    // Log pane.
    void TextDisplay(const QString& text);
    void TextDisplayClear();
    void TextDisplay_MouseCursor(const QString& first = QString(), const QString& second = QString());
    void TextDisplay_MouseCursorClear();

    // Message boxes and questions.
    void TextDisplayMsgBasic(const QString& title, const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                             const QPoint& position = QPoint(500, 190));
    int UserMessageWithActiveFileOpened();
    int UserMessageForGlabalReset();
    int UserMessageFor_OkCancel(const QString& title, const QString& text, const QString& firstButton,
                                const QString& secondButton);

    void UndoRedoButtons_SetActive(bool active);
    void Enable_ButtonSharpenDeconvolution(bool enabled);
    void SetFilenameOnMainWindow(const QString& text);

    int GetFitsOrientation();
    void SetFitsOrientation(int orientation);

    void RemoveTemporaryFiles();

    void MenuBar_EnableFor_NothingLoaded();
    void SetColorForZoomGroup();
    void UndoRedo_UpdateButtons();

    // Members other windows reach.
    Ui::MainWindow* Form() const { return ui; }
    OpenedStream* GetOpenedStream() const { return openedStream; }
    Scene* GetScene() const { return scene; }
    Visu* GetVisu() const { return viewer; }
    Player* GetPlayer() const { return player; }
    Settings* GetSettings() const { return settings; }
    UndoRedoHistory* GetUndoRedoHistory() const { return undoRedoHistory; }
    const QList<QShortcut*>& MenuShortcuts() const { return menuShortcuts; }

    QString imagesDirectory;
    QString lastDirectory;
    bool workingDirectoryFixed = false;
    int recentFilesMax = 6;
    QList<QAction*> recentFileActions;
    QMenu* recentFilesMenu = nullptr;
    QAction* clearRecentAction = nullptr;

signals:
    void signalDataToHistogram(cv::Mat image, bool flag);
    void signalViewerDisplayUpdated();
    void signal_DialogContourSelect_IsOpened();
    void signal_DialogContourSelect_IsClosed();
    void signal_DialogContourMaskIsDefined();

public slots:
    void on_actionExit_triggered();
    void on_pushButton_clearOutputDisplay_clicked();
    void OpenPostIt_Button();
    void UserUndo();
    void UserRedo();
    void UndoRedoFade();
    void UndoRedoClear();
    void RecentOpenRecent();
    void RecentDeleteRecent();
    void RecentUpdateRecentActionList();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildRecentFiles();
    void BuildShortcuts();
    void WriteBanner();
    void DiskWriteTest();

    Visu* viewer = nullptr;
    Scene* scene = nullptr;
    OpenedStream* openedStream = nullptr;
    Player* player = nullptr;
    Settings* settings = nullptr;
    UndoRedoHistory* undoRedoHistory = nullptr;
    QPointer<QDialog> postIt;

    QList<QShortcut*> menuShortcuts;
    cv::Mat copyBuffer;
    double zoomFactor = 1.0;
    cv::Mat contourMask;
    cv::Rect contourRect;
    std::vector<QString> fileViewNames;

    Ui::MainWindow* ui = nullptr;
    bool usable = false;
};
