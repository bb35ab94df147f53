#pragma once
#include <QDialog>
#include <opencv2/core.hpp>
#include <vector>

class MainWindow;
class QCloseEvent;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QKeyEvent;
namespace Ui { class Dialogmovements; }

// Follows a target drawn on the viewer through the frames of the loaded
// stream by template matching, plots the X and Y drift, shows extremes and
// amplitudes (pixels and arc seconds), lets the user step through the
// analysed frames with the found box outlined, and writes the drift with its
// Fourier amplitudes to a text file. Delete stops a run after its frame.
class Dialogmovements : public QDialog
{
    Q_OBJECT
public:
    explicit Dialogmovements(MainWindow* parent);
    ~Dialogmovements() override;

    Ui::Dialogmovements* Form() const { return ui; }
    const std::vector<double>& SeriesX() const { return vectX; }
    const std::vector<double>& SeriesY() const { return vectY; }
    const cv::Rect& TargetRect() const { return targetRect; }
    const cv::Mat& Template() const { return templ; }
    bool IsRunning() const { return busy; }
    // Frames analysed so far by the run going on (or the last one).
    unsigned FramesAnalysed() const { return framesAnalysed; }
    QGraphicsScene* PlotX() const { return sceneX; }
    QGraphicsScene* PlotY() const { return sceneY; }

public slots:
    void SetROI();
    void Exit();
    void Reset();
    void SaveDataToFile();
    void CalculateTrajectory();
    void UpdateDataDisplay();
    void GoToImageMin(int image);
    void SetLastImage();
    bool GetUserImageIndices(uint& first, uint& last);
    void DrawMovedLines(int image);
    void SearchPixel_Changed(int margin);
    void TextDisplayToUser(const QString& text, bool warning);
    bool AnalyzeFrame_Trajectory(cv::Rect target, cv::Rect searchArea, cv::Mat templ, uint frameIndex,
                                 cv::Rect& found, bool measureQuality, double& quality, double& sum,
                                 cv::Point2d& position, int scaleMode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    unsigned FrameCount() const;
    void ShowImage(int image, bool fromSpinBox);
    void RemoveCurves();
    void DrawCurves(double scale);
    // The controls that start, reset, save, close or move frames, during a run.
    void SetControlsEnabled(bool enabled);
    // What Exit gives back to the main window and the viewer.
    void RestoreMainWindow();

    MainWindow* mainWindow;
    Ui::Dialogmovements* ui;
    bool stopRequested = false;
    bool busy = false;
    bool closeAfterRun = false;
    bool restored = false;
    double amplitudeX = 0.0;
    double amplitudeY = 0.0;
    std::vector<double> vectX;
    std::vector<double> vectY;
    unsigned firstAnalysedImage = 1;
    unsigned framesAnalysed = 0;
    QGraphicsScene* sceneX = nullptr;
    QGraphicsScene* sceneY = nullptr;
    QGraphicsPathItem* curveX = nullptr;
    QGraphicsPathItem* curveY = nullptr;
    QGraphicsLineItem* cursorX = nullptr;
    QGraphicsLineItem* cursorY = nullptr;
    cv::Rect targetRect;
    cv::Mat templ;
};
