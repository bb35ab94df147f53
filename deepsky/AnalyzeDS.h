#pragma once
#include <QDialog>
#include <QString>
#include <QVariantList>
#include <functional>
#include <opencv2/core.hpp>

#include "calculate/StructTriangle.h"
#include "detect/DeepSkyRegister.h"
#include "detect/ListStructImageDS.h"

class MainWindow;
class OpenedStream;
class Scene;
class QCloseEvent;
class QKeyEvent;
struct AnalyzeDSParams;
struct DeepSkyStackRequest;
struct DeepSkyStackResult;
namespace Ui { class AnalyzeDS; class MainWindow; }

// The deep-sky window: registers the frames of the loaded sequence or video
// (checked in the player) on three stars or on all detected stars, with
// field rotation, and stacks them into "Aligned/". Steps [1] alignment mode,
// [2] "setREF", [3] method and size, [4] "PROCESS". The work is done by the
// deep-sky functions of detect/; the window reads its controls, calls them
// and shows what they report.
class AnalyzeDS : public QDialog
{
    Q_OBJECT
public:
    AnalyzeDS(MainWindow* mainWindow, Ui::MainWindow* mainWindowUi);
    ~AnalyzeDS() override;

    Ui::AnalyzeDS* Form() const { return ui; }

    void Progress_Start(int n);
    void Progress_Step();
    void Progress_SetValue(int v);
    void Progress_Reset();
    void Progress_Finish();
    bool ParametersToGUI(const QVariantList& values);

    ListStructImageDS listImagesDS;
    cv::Rect2f canvasRect;
    int referenceFrame = 0;
    int trackingShiftMax = 0;
    StructSelectedStar star1;
    StructSelectedStar star2;
    StructSelectedStar star3;
    StructTriangle triangleUser;

    // Set while PROCESS runs: a close request then stops the run, and the
    // window closes once it has ended. Delete stops the run.
    bool busy = false;
    bool stopRequested = false;
    // Frames a run reads and works on ahead on the thread pool: 0 as many as
    // the pool and memory allow, 1 one frame at a time. Results and log are
    // the same either way.
    unsigned framesInFlight = 0;

public slots:
    void Load_Video();
    void Load_Files();
    void Load_Dark();
    void Load_Flat();
    void UnloadFlatDark();
    void LoadParameters();
    void SaveParameters();
    bool ParametersFromFile_Apply(int count, QVariantList values);
    void ParametersFromGUI(QVariantList& values);
    void ValidateOneStar();
    void Validate3Stars();
    void Reset3Stars();
    void DoReference();
    void DoAnalyze();
    void DoRegister();
    void DoStack_Switch();
    void DoAnalyze3Stars();
    bool Find3Stars(cv::Mat image, cv::Rect r1, cv::Rect r2, cv::Rect r3, cv::Point2d& p1, cv::Point2d& p2,
                    cv::Point2d& p3);
    bool Test_RectSearch(cv::Rect first, cv::Rect second);
    void DoStack_Mean();
    void DoStack_Mean_sansPonderation();
    void DoStack_Median();
    void DoStack_Maximum();
    void DoStack_Sigma();
    void DoStack_ProcessAll();
    bool SaveStack_End(cv::Mat result, unsigned int wanted, unsigned int stacked);
    void OpenFileView_EndProcess(QString fileName);
    int StdDeviation_OnePass(cv::Mat& deviation, cv::Mat& mean);
    int StdDeviation_Calculate(cv::Mat& result, cv::Mat low, cv::Mat high, cv::Mat mean);
    void on_pushButton_close_clicked();
    void on_pushButton_helpFilenames_clicked();
    void FilenamePrefixTextChanged(QString text);
    void NbrStarsSpinBox();
    void InitAlignmentMode();
    void SearchPixel_Changed(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectControls();
    void LockMainWindow(bool lock);
    // The folder the load dialogs start in: the last folder, repaired.
    QString LoadingFolder();
    // After a load: the frames must be 50 pixels or more a side.
    void AfterLoad(bool opened, const QString& loadedLine, const QString& tooSmallLine);
    bool StreamLoaded() const;
    // The "Open a List..." warning (after clearing the log) when nothing is loaded.
    bool StreamCheck();
    // False, after the warning, when the current frame is unchecked.
    bool CurrentFrameCheck(bool withFirstLine);
    AnalyzeDSParams ParamsFromControls() const;
    void ApplyParams(const AnalyzeDSParams& p);
    DeepSkyReport Report();
    DeepSkyStackRequest StackRequest() const;
    // Runs a stacking method under the wait cursor, then saves and shows its
    // result (the progress bar finished before or after the save); a failed
    // method has written its line or box.
    void RunStack(const std::function<bool(DeepSkyStackResult&)>& method, bool finishFirst, bool finish);
    void DrawStarCrosses();
    void LongLoop_End();
    void TextDisplay(const QString& text) const;
    void TextDisplayClear() const;

    Ui::AnalyzeDS* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    Ui::MainWindow* mainWindowUi = nullptr;
    OpenedStream* stream = nullptr;
    Scene* scene = nullptr;
    bool closePending = false;
    // The analysis of the running PROCESS ended early: nothing more is done.
    bool analysisReduced = false;
};
