#pragma once
#include <QDialog>
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Dialog_Gif; }

// Makes a looping animated GIF from the checked frames among the first n
// positions of the loaded stream (cropped to a region of the viewer,
// calibrated with the stream's dark and flat when they fit, optionally
// played back and forth), writes it beside the stream's file under a free
// numbered name and opens it in the GIF player. Modeless; the main window
// stays locked until it closes.
class Dialog_Gif : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_Gif(MainWindow* parent);
    ~Dialog_Gif() override;

    Ui::Dialog_Gif* Form() const { return form; }
    bool IsRoiUsed() const { return roiUsed; }
    cv::Rect Roi() const { return roi; }
    // The file of the last GIF written ("" before).
    QString LastGifName() const { return lastGif; }

public slots:
    void Exit();
    void SaveGif();
    void TestROI();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // SaveGif's body; SaveGif adds the guard against a second run and the
    // close asked for meanwhile.
    void MakeGif();
    void EndOfRun();
    // The writer's line, the run's end, then which file was not written and why.
    void NotWritten(const QString& fileName, const QString& reason);

    MainWindow* mainWindow;
    Ui::Dialog_Gif* form;
    cv::Rect roi;
    bool roiUsed = false;
    QString lastGif;
    bool running = false;
    bool stopRequested = false;
    bool closePending = false;
};
