#pragma once
#include <QDialog>
#include <QList>
#include <QPointF>
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/Calculate_RBF.h"

class ImageDialogSession;
class MainWindow;
class QCloseEvent;
class QGraphicsRectItem;
class QKeyEvent;
namespace Ui { class gradient_rbf; }

// Background gradient removal: samples placed on a grid where a mask finds
// background (added or removed by clicks) on a working copy of at most 1200
// pixels, an RBF surface through them subtracted or divided out; Ok applies
// the surface, resized, to the full image. The main window's lock, the
// initial copy, Ok's undo step and Cancel's restore are the session's.
class gradient_rbf : public QDialog
{
    Q_OBJECT
public:
    explicit gradient_rbf(MainWindow* parent);
    ~gradient_rbf() override;

    Ui::gradient_rbf* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }

    // The working size of an image of that size: the longer side 600, 800
    // or 1200, the shorter scaled and rounded to a multiple of 8 (at least 8).
    static cv::Size ComputeWorkingSize(const cv::Size& imageSize);
    // Samples per grid side by the longer side: 25, 20, 15 or 10.
    static int PointsPerSide(const cv::Size& imageSize);

    const cv::Mat& WorkingImage() const { return workingImage; }
    const cv::Mat& PlacementImage() const { return placementImage; }
    const cv::Mat& Background() const { return background; }
    const std::vector<Calculate::RBFSampleMap>& SampleSets() const { return sampleSets; }
    int SquareCount() const { return int(sampleSquares.size()); }
    int ValidationPlane() const { return validationPlane; }
    double Gain() const { return gain; }

public slots:
    void ResetAll();
    void Ok();
    void Cancel();
    void AdjustBackground();
    void Preview();
    void Calculate();
    void SliderBackground(int value);
    void SpinBoxBackground(int value);
    void SliderPoints(int value);
    void SpinBoxPoints(int value);
    void SliderGain(int value);
    void ButtonPlusSignal();
    void ButtonMoinsSignal();
    void ButtonSetSamples();
    void ButtonInfo();
    void SpinBoxGain(double value);
    void PositionClickedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void MakeWorkingImage();
    void SplitWorkingPlanes();
    int PlaneWithLargestStdDev() const;
    void ClearSamplesDisplay(bool clearSamples);
    void BuildSampleSets(const cv::Mat& image, const cv::Mat& mask, const std::vector<cv::Point>& points, int side);
    static void SamplePlaneOnGrid(const cv::Mat& plane, const cv::Mat& mask, const std::vector<cv::Point>& points,
                                  Calculate::RBFSampleMap& set, int side);
    void ToggleSampleAt(const QPointF& point);
    void AddSampleAt(const QPointF& point, int side);
    void UpdateCalculateButton();
    void DrawSampleSquare(const QPointF& centre, int side);
    // The placement image made current, the scene sized and fitted to it, shown.
    void ShowPlacementImage();
    // The current image shown (sizes and channels updated).
    void ShowCurrent(const cv::Mat& image, bool fitView);
    // The surface applied to image (working or full size) by the chosen method.
    bool ApplyBackground(const cv::Mat& image, const cv::Mat& surface, cv::Mat& result) const;
    void SetGainGroupStyle(int red, int green, int blue);
    // The scene and view follow the current image's size.
    void FitSceneToCurrent();
    void RunCalculate();

    Ui::gradient_rbf* ui;
    MainWindow* mainWindow;
    ImageDialogSession* session = nullptr;
    cv::Mat workingImage;
    cv::Mat placementImage;
    std::vector<cv::Mat> workingPlanes;
    cv::Mat backgroundMask;
    cv::Mat background;
    std::vector<cv::Point> gridPoints;
    std::vector<Calculate::RBFSampleMap> sampleSets;
    QList<QGraphicsRectItem*> sampleSquares;
    int workingWidth = 0;
    int workingHeight = 0;
    double backgroundLevel = 0.0;
    double gain = 1.0;
    int pointsPerSide = 10;
    int validationPlane = 0;
};
