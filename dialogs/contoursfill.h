#pragma once
#include <QDialog>
#include <QString>
#include <opencv2/core.hpp>

class ImageDialogSession;
class MainWindow;
namespace Ui { class contoursfill; }

// "Process": the local fill and blur dialog of the local-adjustment action.
// It fills the contour editor's selections with a colour at an opacity, or
// replaces them with a blurred, gained copy, blended through the contour mask
// the main window holds. The image before any change stays in the loaded
// source's second image and every calculation starts again from it.
class contoursfill : public QDialog
{
    Q_OBJECT
public:
    explicit contoursfill(MainWindow* parent);
    ~contoursfill() override;

    Ui::contoursfill* Form() const { return ui; }

    // Recomputes the current image from the initial image, the stored mask
    // and the controls, and shows it (the contour editor calls it too).
    void Calculate();

public slots:
    void TextDisplay(QString text);
    void TextDisplayClear();
    void LoadFile();
    void Ok();
    void ResetAll();
    void Cancel();
    void Preview();
    void SaveAs();
    void ModeFill();
    void ModeBlur();
    void SetMode_Fill();
    void SetMode_Blur();
    void CalculateBlurAndGain(cv::Mat input, cv::Mat& output);
    void ColorSelect();
    void RedChanged(int value);
    void GreenChanged();
    void BlueChanged();
    void OpacityChanged();
    void ColorBlack();
    void ColorGrey();
    void ColorWhite();
    void Opacity100Changed();
    void SpinBoxPrefilterChanged(int value);
    void SliderPrefilterChanged(int value);
    void ResetPrefilter();
    void DoubleSpinBoxGainChanged(double value);
    void SliderGainChanged(int value);
    void ResetGain();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetColourQuietly(int red, int green, int blue);
    // The results shown: Ok and Reset on, Preview on and checked.
    void ShowResult();

    Ui::contoursfill* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    // The lock, the initial copy, Ok's undo step and Cancel's restore; any
    // other close runs Cancel's restore first.
    ImageDialogSession* session = nullptr;
};
