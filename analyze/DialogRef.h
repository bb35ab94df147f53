#pragma once
#include <QDialog>
#include <QPointer>
#include <opencv2/core.hpp>

class Analyze;
class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class DialogRef; }

// Shows the reference of the planetary analysis improved by a preset, lets
// the user compare it with the raw mean and save it, then starts the
// analysis or leaves without it. The analysis window stays disabled while it
// is open; the two buttons are the only ways out. Deletes itself when closed.
class DialogRef : public QDialog
{
    Q_OBJECT
public:
    // frameDepth: the depth of the loaded frames (CV_8U or CV_16U), the
    // target of every conversion of the raw mean.
    DialogRef(MainWindow* mainWindow, Analyze* analyze, const cv::Mat& reference, int frameDepth);
    ~DialogRef() override;

    Ui::DialogRef* Form() const { return ui; }
    const cv::Mat& ImprovedReference() const { return improvedReference; }

public slots:
    void ApplyPreset1();
    void ApplyPreset2();
    void ApplyPreset3();
    void ApplyPreset4();
    void ApplyPreset5();
    void ResetAndImprove();
    void ImproveREF(int adjust = 1);
    void Preview();
    void SaveRefToDisk();
    void CloseGUI();
    void RefDone_DoAnalyze();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyPreset(int preset);
    void SetAnalyzeAndSaveEnabled(bool on);

    Ui::DialogRef* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    QPointer<Analyze> analyze;
    cv::Mat rawReference;
    cv::Mat improvedReference;
    int frameDepth = CV_8U;
};
