#pragma once
#include <QDialog>
#include <QVariantList>
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/Calculate_Curves.h"

class ImageDialogSession;
class MainWindow;
class QKeyEvent;
struct CurvesParams;
namespace Ui { class DialogCurves; }

// The curves dialog: a tone curve per channel (luminance, blue, green, red)
// from 13 presets and seven offsets, its picture, and ".qc1" parameter
// files. The curves and tables are calculate/Calculate_Curves; the image,
// the mode and the main window's lock are its ImageDialogSession's.
class DialogCurves : public QDialog
{
    Q_OBJECT
public:
    DialogCurves(MainWindow* mainWindow, bool wholeImage);
    ~DialogCurves() override;

    Ui::DialogCurves* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }

    // Maps the initial image through the tables into the current image in
    // the session's mode; false when refused (no rectangle) or failed.
    bool ApplyCurves_FromGUI();

    // The curve model, on the dialog's own state.
    void ControlPoints_FromPreset(int preset, std::vector<double>& points);
    // points[k] += spin box k / 60: the displayed channel's curve.
    void ControlPoints_AddUserOffsets(std::vector<double>& points);
    double Curve_Interpolate(double x, const std::vector<double>& points);
    int Depth_OriginalMat();
    void DefineLUT(cv::Mat& table, const std::vector<double>& points, int depth);
    void ApplyLUTs_Color(const cv::Mat& src, cv::Mat& dst, const std::vector<cv::Mat>& tables, bool lum, bool blue,
                         bool green, bool red);
    bool ApplyOneLUT(const cv::Mat& src, const cv::Mat& table, cv::Mat& dst);
    bool Curve_IsLinear(int channel) const;
    bool Curves_AreAllLinear() const;
    bool FrameCurveCreate(const cv::Mat& table, int channel);

    void SpinBoxes_SetPoints(const int points[Calculate::kCurvePoints]);
    void SpinBoxes_StorePoints(int channel);
    void FrameCurve_Display();

    int displayedChannel = 0;
    Calculate::CurvesState curves;
    std::vector<double> controlPoints;
    std::vector<cv::Mat> tables;
    cv::Mat curvePicture;
    bool wholeImageAllowed = true;

public slots:
    void ResetAll();
    void Curves_Ok();
    void Cancel();
    void ResetDisplayedChannelPoints();
    void CurveIdChanged_Moins();
    void CurveIdChanged_Plus();
    void ChannelChanged(int channel);
    void Curve_Calculate();
    void CurveIdChanged(int preset);
    void Curves_Preview();
    void DoAll();
    void LoadParameters_FromFile();
    void SaveParameters_ToFile();
    bool Curves_ParametersFromGUI(QVariantList& list);
    bool Curves_ParametersFromFile_Apply(int count, QVariantList list);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Table c from channel c's preset and offsets (the spin boxes for the
    // displayed channel), then the picture when c is displayed.
    void RebuildChannel(int channel);
    void Redraw();
    // The slider's tint of a channel.
    void TintSlider(int channel);

    Ui::DialogCurves* ui;
    MainWindow* mainWindow;
    ImageDialogSession* session = nullptr;
};
