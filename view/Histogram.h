#pragma once
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <opencv2/core.hpp>
#include <vector>

class MainWindow;
namespace Ui { class Histogram; }

// The histogram of the current image, or of its selected part, as curves of
// 256 levels (luminance, one channel or the three), linear with a vertical
// zoom or logarithmic, with the share of saturated pixels. Follows the
// viewer through the main window's signalDataToHistogram.
class Histogram : public QDialog
{
    Q_OBJECT
public:
    Histogram(QWidget* parent, const cv::Mat& image, bool useSelection);
    ~Histogram() override;

    Ui::Histogram* Form() const { return form; }
    const std::vector<cv::Mat>& Histograms() const { return histograms; }
    double Saturation() const { return saturation; }
    bool IsRoi() const { return isRoi; }
    const QPixmap& Plot() const { return plot; }

signals:
    void Signal_HistogramIsClosed();

public slots:
    void TextDisplay(const QString& text);
    void HistogramCalculate_Invert();
    bool HistogramCalculateAndDisplay(cv::Mat image, bool roi);
    void HistogramDisplay();
    bool HistogramCreateFrame(std::vector<cv::Mat> hists, std::vector<double> maxs, QPixmap& pixmap, int mode,
                              double zoom, bool logScale);
    void Histogram_1X();
    void Histogram_Close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetScaleText(const cv::Mat& image);
    // The viewer's selection, when there is one.
    bool ViewerSelection(cv::Rect& rect) const;
    cv::Mat CurrentImage() const;

    Ui::Histogram* form = nullptr;
    MainWindow* mainWindow = nullptr;
    std::vector<double> maxima;
    std::vector<cv::Mat> histograms;
    QPixmap plot;
    QImage background;
    bool isRoi = false;
    int channelCount = 0;
    double saturation = 0.0;
};
