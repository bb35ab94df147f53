#pragma once
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

class MainWindow;
namespace Ui { class MainWindow; }

// The main viewer's display controller: applies the viewer's levels (black
// level, gain, inversion) to an image and draws it into the scene. The levels
// are a view setting: the current image is never changed by them.
class Visu : public QObject
{
    Q_OBJECT
public:
    Visu(MainWindow* mainWindow, Ui::MainWindow* form);
    ~Visu() override;

    bool IsLocked() const { return locked; }
    int BlackLevelStep() const { return blackLevelStep; }

    static const char* const kStyleNeutral;
    static const char* const kStyleLevelled;

public slots:
    // Reads an image file (jpg, jpeg, png, tif, tiff, bmp) and shows it
    // unchanged, without making it the current image.
    bool DisplayImageNotDeclared(const QString& fileName);
    bool DisplayMatNotDeclared(cv::Mat image);
    void DoubleSpinBoxGain_AdjustStep();
    // Draws an image as given (levels already applied); with clearScene false
    // a valid selection survives the redisplay.
    bool DisplayMatFrame(cv::Mat image, bool clearScene = true);
    void ResetLevels_NoDisplay();
    void RestoreImageWithImageBisAndDisplay();
    // The display call of the whole application.
    void DisplayWithViewerLevels_Mat(cv::Mat image, bool useLevels = true, bool clearScene = true);
    // Redraws only rects of image, the image shown last, changed there alone
    // since; the selection's frame and every overlay stay. False when the
    // frame shown is not image's with the present levels and selection:
    // the caller shows the whole image then.
    bool DisplayWithViewerLevels_Rects(const cv::Mat& image, const std::vector<cv::Rect>& rects);
    // A preview with the levels: no label, histogram, style or signal.
    void DisplayWithViewerLevels_Temporary(cv::Mat image);
    void ResetLevelsAndDisplayFrame();
    void DisplayWithLevels();
    void AdjustInvertedLevels();
    void AdjustOptimalLevels_4();
    void AdjustOptimalLevels_1();
    void AdjustOptimalLevels_2();
    void AdjustOptimalLevels_3();
    void DisplayTypeOfMatInViewer(cv::Mat image);
    void ClearTypeOfMatInViewer();
    void SetSpinBoxesVal(int blackLevel, double gain);
    void SetVisuLevelsForMat(cv::Mat image);
    void LockVisuSlots(bool lock);
    void GetLevelsOfSpinBoxes(int& blackLevel, double& gain);
    bool WantInverted();
    bool IsViewerInDefaultState();
    void ActivateRGB_ButtonsInViewer(cv::Mat image = cv::Mat());
    void ViewLuminancePressed();
    void ViewRedPressed();
    void ViewGreenPressed();
    void ViewBluePressed();
    void ViewReleased();
    void DisplayRGBChannel_Start(cv::Mat image, int viewCode);

private:
    struct Levels {
        bool levelled = false;
        int blackLevel = 0;
        double gain = 1.0;
        bool inverted = false;
        bool operator==(const Levels& other) const
        {
            return levelled == other.levelled && blackLevel == other.blackLevel && gain == other.gain
                   && inverted == other.inverted;
        }
    };
    // The spin boxes' levels and the inversion, applied.
    Levels ViewerLevels();
    // The table drawing image's depth with these levels; null for depths the
    // viewer cannot draw or levels that cannot be applied.
    const std::vector<uchar>* DisplayTable(int depth, const Levels& levels);
    // Draws image through table into a freshly reset scene; with keepSelection,
    // the selection is restored and its frame drawn again.
    bool PutPixmapInScene(const cv::Mat& image, const std::vector<uchar>* table, bool keepSelection,
                          bool logPixmapFailure);
    bool ShowFrame(const cv::Mat& image, const std::vector<uchar>* table, bool clearScene);
    // Shared tail of L1, L2, L3 and LM.
    void ApplyOptimalLevels(double minLevel, double maxLevel);
    // L1, L2, L3: min and max of a square copy of the given side, blurred.
    void AdjustOptimalLevels_Resized(int side, int blurSize);
    void SetGroupStyle(bool levelled);

    MainWindow* mainWindow;
    Ui::MainWindow* form;
    bool inverted = false;
    int blackLevelStep = 2;
    bool locked = false;
    // The pixels drawn, reused from frame to frame once the scene let them go.
    QImage frameImage;
    // The last display table and what it was built for.
    std::vector<uchar> table;
    int tableDepth = -1;
    Levels tableLevels;
    quint64 tableSerial = 0;
    // What the scene's image pixels were drawn from, for a redraw of rects.
    struct Shown {
        const uchar* data = nullptr;
        cv::Size size;
        int type = -1;
        quint64 tableSerial = 0;
        qint64 pixmapKey = 0;
        // The selection whose frame was drawn with it; null when none was.
        QRectF selection;
    } shown;
};
