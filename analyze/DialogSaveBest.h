#pragma once
#include <QDialog>

class Analyze;
class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class DialogSaveBest; }

// Sets up an export of the best analysed frames (how many, SER or files,
// aligned or not, the geometry) and hands it to Analyze::SaveBestImages.
// Modeless; the analysis window and the player stay disabled while it is open.
class DialogSaveBest : public QDialog
{
    Q_OBJECT
public:
    DialogSaveBest(MainWindow* mainWindow, Analyze* analyze, unsigned available);
    ~DialogSaveBest() override;

    Ui::DialogSaveBest* Form() const { return ui; }

public slots:
    void Exit();
    void AlignOrNot();
    void CropOrNot(bool checked);
    void CropCommonOrNot(bool checked);
    void CropRefOrDisk(bool checked);
    void SerOrNot(bool checked);
    void SaveVideoOrFiles();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::DialogSaveBest* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    Analyze* analyze = nullptr;
    unsigned available = 0;
};
