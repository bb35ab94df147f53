#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <opencv2/core.hpp>

class Calculate2;
class MainWindow;
class QCloseEvent;
namespace Ui { class Test; }

// The developers' test bench of the stacking and star services: each button
// runs one service by hand and reports in the main window (log, viewer,
// scene overlays, files in the last folder). No action of the program opens it.
class Test : public QDialog
{
    Q_OBJECT
public:
    explicit Test(MainWindow* parent);
    ~Test() override;

    Ui::Test* Form() const { return ui; }
    const QStringList& FileList() const { return listFiles; }
    const QString& VideoFile() const { return videoFile; }
    const cv::Mat& OffsetImage() const { return offsetImage; }

public slots:
    void on_pushButton_Ok_clicked();
    void on_pushButton_Cancel_clicked();
    void on_pushButton_Load1_clicked();
    void on_pushButton_LoadFile_clicked();
    void on_pushButton_LoadFiles_clicked();
    void on_pushButton_LoadVideo_clicked();
    void on_pushButton_Calculate1_clicked();
    void on_pushButton_Calculate2_clicked();
    void on_pushButton_Calculate3_clicked();
    void on_pushButton_Stack_clicked();
    void on_pushButton_Calculate3_2_clicked();
    void on_pushButton_Stack_3_clicked();
    void on_pushButton_StDev_Video_clicked();
    void on_pushButton_stars1_clicked();
    void on_pushButton_stars2_clicked();
    void on_pushButton_stars3_clicked();
    void on_pushButton_stars4_clicked();
    void on_pushButton_stars5_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The main window's last folder, repaired to the images folder when it
    // names no existing folder.
    QString LastFolder();
    // Asks for one image file and reads it without colour decoding.
    bool ReadOneImage(cv::Mat& out);
    // A stacking result as the current image.
    void ShowResult(const cv::Mat& result);
    // Runs one stacking call under the wait cursor and shows what it gives.
    void RunStack(const std::function<bool(Calculate2&, cv::Mat&, int colorId, int fitsOrientation)>& call);

    MainWindow* mainWindow;
    Ui::Test* ui;
    QStringList listFiles;
    QString videoFile;
    cv::Mat offsetImage;
};
