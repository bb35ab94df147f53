/*
 * Holds one image with its file name, zoom factor and level flags, and lends them to the copy
 * window, FileViewWidget. That window takes its limits from Image(), draws and reads its rectangle
 * through GetScene(), and disables and enables the main window through GetMainWindow(). The public
 * slots are the opening, level and zoom actions that can be connected to controls.
 */
#pragma once
#include <QDialog>
#include <QSize>
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;
class SceneDialog;
class QGraphicsView;
namespace Ui { class FileViewDialog; }

// A secondary, modeless image window beside the main window: its own levels
// and zoom, a dragged rectangle, a copy window, and Edit to hand the image
// to the main window. At most three are registered with the main window.
class FileViewDialog : public QDialog
{
    Q_OBJECT
public:
    FileViewDialog(MainWindow* parent, cv::Mat image, const QString& fileName, bool previewMode);
    ~FileViewDialog() override;

    void SetDefaultSize();
    // The copy window switches index 2 off while it is open and later calls
    // EnableContextualActionAll(true), which covers that entry too.
    void EnableContextualAction(int index, bool enabled);
    void EnableContextualActionAll(bool enabled);

    bool HasImage() const { return !image.empty(); }
    // The const reference protects only the matrix header. Copies and sub-matrices share the same
    // pixels, and the copy buffer relies on nobody writing into them.
    const cv::Mat& Image() const { return image; }
    QString FileName() const { return fileName; }
    double ZoomFactor() const { return zoomFactor; }
    bool IsPreviewMode() const { return previewMode; }
    SceneDialog* GetScene() const { return scene; }
    QGraphicsView* GraphicsView() const;
    // FileViewWidget calls methods on this pointer without testing it, so it has to be set before
    // a copy window opens.
    MainWindow* GetMainWindow() const { return mainWindow; }
    Ui::FileViewDialog* Form() const { return form; }

public slots:
    void InstantRoiZoom();
    void SelectROISlot();
    void TextDisplay(const QString& text);
    void SetHandMode(bool on);
    // Passing cv::Mat by value copies the header, not the pixels, so the caller's matrix still
    // shares its data with the parameter.
    bool Mat_Open_withMode(cv::Mat mat, const QString& name, bool preview);
    void ResetLevels_NoDisplay();
    void DisplayWithViewerLevels();
    void ResetLevelsAndDisplayFrame();
    void AdjustOptimalLevels_4();
    void AdjustOptimalLevels_1();
    void AdjustOptimalLevels_2();
    void AdjustOptimalLevels_3();
    void AdjustInvertedLevels();
    void DoubleSpinBoxGain_AdjustStep();
    void Edit_clicked();
    void OpenFile_clicked();
    void CloseAnyFileLoaded();
    void ZoomIn_clicked();
    void ZoomOut_clicked();
    void Zoom1X_clicked();
    void ResetZoom();
    void ZoomFullScreenAdjust_NoDisplay();
    void SetColorForZoomGroup();
    void HelpZoom();
    bool File_Open(cv::Mat mat, const QString& name);
    bool DisplayMatFrame_Sub(const cv::Mat& mat);
    void ClearTypeOfMat();
    void SetSpinBoxesVal(int level, double gain);
    void SetVisuLevelsForMat(const cv::Mat& mat);
    void GetLevelsOfSpinBoxes(int& level, double& gain);
    bool WantInverted() const { return inverted; }
    void LockVisuSlots(bool lock);
    bool IsViewerInDefaultState();
    void SetPreviewMode(bool on);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // L1, L2, L3: the levels measured on a side x side copy blurred by blurSize.
    void AdjustOptimalLevels_Resized(int side, int blurSize);
    void ApplyOptimalLevels(double minLevel, double maxLevel, bool measuredOnCopy);
    void SetZoomFactor(double factor);
    void SetVisuGroupLevelled(bool levelled);

    QSize defaultSize{400, 275};
    Ui::FileViewDialog* form = nullptr;
    MainWindow* mainWindow = nullptr;
    SceneDialog* scene = nullptr;
    QString fileName;
    cv::Mat image;
    double zoomFactor = 1.0;
    bool inverted = false;
    int blackLevelStep = 1;
    bool previewMode = false;
};
