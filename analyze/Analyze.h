#pragma once
#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>
#include <vector>

#include "detect/GlobalStack.h"

class MainWindow;
class OpenedStream;
class Scene;
class QFile;
class FrameReadAhead;
struct AnalyzeParams;
namespace Ui { class Analyze; class MainWindow; }

// The planetary pipeline's window. It owns no image: the target, the
// reference, the analysed flag and every frame's grades live in the main
// window's OpenedStream. It steps the user through [1] target, [2] reference
// and analysis, [3] best-frame limit and [4] registration and stacking.
class Analyze : public QDialog
{
    Q_OBJECT
public:
    Analyze(MainWindow* mainWindow, Ui::MainWindow* mainForm);
    ~Analyze() override;

    Ui::Analyze* Form() const { return ui; }

    // Frames averaged into the reference: f * sqrt(n) (f = 2, or 2.5 above
    // 49 frames), at most n and 175.
    static int NumberOfFramesForRef(unsigned n);
    static bool NeedBigModeStack(const cv::Mat& image, double colourLimit = 18, double monoLimit = 18);

    // Parameter file ".qz1": the 18 keys and the controls' values in file order.
    static QStringList GetList_NamesOfParameters();
    QList<QVariant> ParametersFromGUI() const;
    AnalyzeParams ParamsFromControls() const;
    // False, with nothing applied, unless values holds exactly count values
    // that all convert.
    bool ParametersFromFile_Apply(int count, const QList<QVariant>& values);

    // Control state.
    void SetGroupBoxState(int group, bool on);
    void SetTopButtonsState(bool on);
    void ResetTargetModeLabels();
    void DisplayParameterFileName(const QString& path);
    void SetBestImagesSpinBoxes(unsigned n);
    void SetBestImagesFromQualityGraph(int n, int total);
    bool CreateListsOfFrames_ValidNotRejected(int algo, bool sequential, QList<int>& listPositions,
                                              QList<int>& listStreamIndex, QList<double>& listQuality,
                                              QList<double>& listQuality2);
    int DefineNumberOf_FramesForRef(unsigned n) const;
    // Frames the best-frame limits are relative to: the valid and checked
    // ones after an analysis, else every frame.
    unsigned AvailableFrames() const;

    void InitializeParametersOfAnalyze(bool all = true);

    // Window state of the target definition.
    bool diskModeChosen = false;
    bool diskTargetSet = false;
    bool surfaceModeChosen = false;
    bool surfaceTargetSet = false;
    bool surfaceSelectionByUser = true;
    bool stopRequested = false;
    // Set while a long loop runs: a close request then stops the loop and the
    // window closes when the loop calls LongLoop_End.
    bool busy = false;
    void LongLoop_End();
    int memorisedCut = -1;
    int memorisedThreshold = -1;
    int bestImagesCount = 0;
    double bestImagesPercent = 0.0;

    // --- reference and frame analysis (Analyze_Reference.cpp, Analyze_Grading.cpp) ---
    // The per-frame results live in stream->framesList (StructImageInVideo):
    // valid, checked, best, index, rank, x/y/w/h (found target rectangle),
    // dx/dy (its half sizes), quality, quality2, objectValue (disk area),
    // objectRect (disk size); the reference in stream->reference
    // (defined, image, x/y/w/h, dx/dy, auxValues = mean disk rectangle,
    // auxValue = mean disk area) and the grey reference crop in
    // stream->target.image2.
    void CreateReferenceAndAnalyze();
    void Do_Analyze();
    // The tracking pass over the checked frames in stream order; grading
    // codes 2 and 3 measure both qualities, 5 nothing. False when the target
    // is unusable.
    bool AnalyzeStream(unsigned framesWanted, unsigned& valid, unsigned& tested, int code, int scaleMode,
                       bool sizeTest, bool stopAllowed);
    // With greyCrop, a found frame's grey crop is handed back ungraded. With
    // frames, the frame is taken from them and the reading of the frame of
    // stream index next (FrameReadAhead::kNone for none) starts.
    bool AnalyzeOneFrame(unsigned position, const cv::Rect& target, const cv::Mat& targetImage,
                         const cv::Rect& searchArea, int code, double& quality, double& quality2, cv::Rect& found,
                         bool small, int scaleMode, double& diskArea, cv::Rect& targetSize, bool sizeTest,
                         QFile* logFile, double detectionOffset, cv::Mat* greyCrop = nullptr,
                         FrameReadAhead* frames = nullptr, unsigned next = ~0u);
    bool MatchSurfaceTarget(unsigned position, const cv::Rect& target, const cv::Mat& targetImage,
                            const cv::Rect& searchArea, const cv::Mat& frame, int scaleMode, QFile* logFile,
                            cv::Rect& found);
    bool MatchDiskTarget(unsigned position, const cv::Rect& target, const cv::Rect& searchArea, const cv::Mat& frame,
                         bool sizeTest, double detectionOffset, bool small, int scaleMode, QFile* logFile,
                         double& diskArea, cv::Rect& targetSize, cv::Rect& found);
    unsigned LimitBestImages_NOGUI(unsigned n);
    // Mean of N valid checked frames (all, or only the best ones), each
    // shifted so that its target centre falls on centre; 0 on failure.
    unsigned RegisterAdd_IncrementalForReference(cv::Mat& mean, unsigned N, double centreX, double centreY, bool all,
                                                 bool disk, QRectF& meanDiskRect, double& meanDiskArea);
    // Preset 4, stored, then the full analysis.
    void ReferenceImproveAndAnalyze(const cv::Mat& mean, int depthCode);
    // "Check REF" on: the reference inspection dialog improves the mean and
    // starts the analysis itself.
    void ReferenceDialog_Open(const cv::Mat& mean, int depthCode);
    static void ImproveReferenceImage(const cv::Mat& source, cv::Mat& output, int depthCode, int preset);
    void SetReferenceImage(const cv::Mat& image);

public slots:
    // Construction, resets, loading (the window's own parts).
    void SetMode_Coincidence();
    void on_pushButton_ResetParams_clicked();
    void on_pushButton_ResetAll_clicked();
    void Load_Video();
    void Load_Files();

    // Parameter file.
    void LoadAnalyzeParameters_Default();
    void LoadAnalyzeParameters();
    void SaveAnalyzeParameters();

    // Target definition.
    void DiskMode_StartButton();
    bool DiskDetect();
    void SetDisk_ByUser(QPointF point);
    void SetDisk_Mode();
    void SurfaceMode_StartButton();
    bool ModeSurface_Init();
    void SetSurface_Mode(bool byUser = true);
    bool SetSurface_ByUserOrAuto();

    // Control state, best-frame limits, estimator.
    void ExpandSizeValidateOrNot();
    void SetMode_Tiles();
    void AllOptionsOrNot();
    void DisplayOrderOfFrameInPlayer(bool sequential, bool show);
    void LimitBestImages_Changed(int count);
    void LimitBestPercent_Changed(double percent);
    void SlidersOfQuality_MemoriseValues(int cut, int threshold);
    void SlidersOfQuality_ResetValues();
    void QualityAlgoChanged_InfoDisplay();
    void QualityAlgoChanged_byQualityTest(int code);
    void Swap_QualityFactorsAndList();

    // Navigation, information and help.
    void UpdateDisplay2Rects(int px);
    bool MoveVideoWhereRoiWasDefined();
    void on_pushButton_find_ROI_clicked();
    void MoveVideoToFirstImageChecked_DANGEROUS();
    void on_pushButton_InfoSize_clicked();
    void FilenamePrefixTextChanged(const QString& text);
    void ManualAdjustRef();
    void SequentialSortChecked();
    void UserInfoLimitImages();
    void HelpQuality();
    void on_pushButton_helpFilenames_clicked();
    void Load_Dark();
    void Load_Flat();
    void Load_UnloadDarFlat();
    void on_pushButton_close_clicked();

    // The analysis steps the form starts (reference and grading, best-frame
    // limit, registration and stacking, export, multi-point tiles).
    void on_pushButton_doREF_clicked();
    void LimitBestImages_WITHGUI();
    void Register_SWITCH_METHOD();
    void SaveBESTImages_GUI();
    bool SetTiles();
    void SpinBoxTileSizeChanged();
    void SpinBoxTiles_CoverageChanged();
    void SetTileSize32();
    void SetTileSize48();
    void SetTileSize64();
    void SetTileSize96();
    // The multi-point registration the "Stack" switch hands over to.
    void RegisterByTiles_BIG_or_PARALLEL(bool bigModeImages = false);

    // --- registration, stacking and export of the best frames ---
public slots:
    void Register_Global();
    bool StartStepAfterAnalysis();
    // Colour planes aligned on alignRect (when it has an area), then resized
    // by factor; in place. False only for an empty image.
    bool ProcessImage_AfterRegistration(cv::Mat& image, double factor, const cv::Rect& alignRect);
    void SaveBestImages(bool align, const QString& format, int margin, int cropMode, unsigned N);

public:
    // The stacking methods of the global registration; each returns the
    // frames stacked into result (0 on failure) and fills second / secondCount.
    unsigned RegisterAdd_IncrementalOrBestFrames_MeanOrMedian(cv::Mat& result, const GlobalStackRequest& request,
                                                              unsigned& secondCount, cv::Mat& second);
    unsigned RegisterAdd_IncrementalOrBestFrames_MAX(cv::Mat& result, const GlobalStackRequest& request,
                                                     unsigned& secondCount, cv::Mat& second);
    unsigned RegisterAdd_SigmaClipping(cv::Mat& result, const GlobalStackRequest& request, unsigned& secondCount,
                                       cv::Mat& second);
    unsigned StdDeviation_OnePass(const GlobalStackRequest& request, cv::Mat& deviation, cv::Mat& mean);
    unsigned StdDeviation_Calculate(cv::Mat& result, const GlobalStackRequest& request, unsigned& secondCount,
                                    cv::Mat& second, const cv::Mat& low, const cv::Mat& high, const cv::Mat& mean);

    // The output stage of a stacked result, shared by both registrations.
    struct StackOutput
    {
        QString folder;         // the "Aligned" folder, without a final "/"
        QString userText;
        QString format;         // "png", "tif" or "fit"
        double factor = 1.0;
        cv::Rect alignRect;     // colour alignment in the result's coordinates
        int normalizePercent = 0;
        int sizeMode = 0;       // 0 unchanged, 1 crop (normalised), 2 expand
        int family = -1;        // 0 mean, 1 median, 2 maximum, 3 sigma; -1 no tag
        int tileSize = 0;
    };
    // User text, format, factor and normalisation from the form.
    StackOutput StackOutput_FromForm() const;
    // The stream's "Aligned" folder, made when missing; false after one
    // "ERROR :" line naming the folder when it cannot be made or written.
    bool StackOutput_Folder(QString& folder);
    // Aligns, resizes, normalises (crop only), names and writes one result;
    // false after its log line (writeError with the name for a failed write).
    // The image is released once written.
    bool StackOutput_Write(cv::Mat& image, unsigned frames, const StackOutput& output, const QString& writeError,
                           QString& name);
    // Reads the written file back and opens a file view on it, unless three
    // views are open or one shows it.
    void StackOutput_ShowFileView(const QString& name);

    // Export of the best frames: files into a new "Exported_<k>" folder, or
    // one SER; the number written (0 on failure).
    unsigned CreateStream_FILES_Analyze(const QString& streamFile, const QString& format, QString& folderOut,
                                        unsigned N, bool align, int cropMode, const cv::Mat& dark,
                                        const cv::Mat& flat, int margin);
    unsigned CreateStream_SER_Analyze(const QString& path, unsigned N, bool align, int cropMode,
                                      const cv::Mat& dark, const cv::Mat& flat, int margin);

private:
    GlobalStackReport StackReport();
    // --- end of registration, stacking and export ---

    // --- multi-point registration (analyze/Analyze_MultiPoint.cpp) ---
    void DrawExternalContourOfTiles_Planet(cv::Size matInSize, const std::vector<cv::Rect>& listRectTiles,
                                           int width = 1, QColor color = QColor(255, 75, 0), bool hashedLine = false);

public:
    // The multi-point drivers: the best frames, whole-frame aligned, through
    // the tile tasks; frames up to 18 megapixels in parallel, larger ones in
    // 8 parts. True when a main result was made.
    bool TilesRegister_Parallel(unsigned count, unsigned& added, double tileSize, cv::Mat tileReference,
                                const std::vector<cv::Rect>& tiles, cv::Mat& result, int matchScale, cv::Mat& result2,
                                unsigned count2, unsigned& added2, bool stopAllowed);
    bool TilesRegister_BIG(unsigned count, unsigned& added, double tileSize, cv::Mat tileReference,
                           const std::vector<cv::Rect>& tiles, cv::Mat& result, int matchScale, cv::Mat& result2,
                           unsigned count2, unsigned& added2, bool stopAllowed);

private:
    cv::Rect TargetRect() const;
    bool SetTiles_Surface(const cv::Mat& reference, int T, int C, std::vector<cv::Rect>& tiles);
    bool SetTiles_Disk(const cv::Mat& reference, int T, int C, std::vector<cv::Rect>& tiles);
    void TilesLayout_Clear();
    void SetTileSize(int size);
    bool TilesRegister_Walk(bool big, unsigned count, unsigned& added, double tileSize, const cv::Mat& tileReference,
                            const std::vector<cv::Rect>& tiles, cv::Mat& result, int matchScale, cv::Mat& result2,
                            unsigned count2, unsigned& added2, bool stopAllowed);
    // --- end of multi-point registration ---

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectControls();
    // The tile controls of the multi-point mode.
    void SetMultiPointBlockEnabled(bool on);
    // A wanted best-frame count within the available frames, or the warning.
    void SetWantedBestCount(long wanted, const QString& reduceText);
    // Groups 0 and 2 on, 3 and 4 off: a target is defined.
    void SetGroupsForTargetDefined();
    // The refusals shared by both target modes; true when a mode may start.
    bool TargetModeAllowed();
    void ApplyParams(const AnalyzeParams& params);
    // The reset buttons' shared steps.
    void ResetAnalysis(bool all);
    // The folder the window's open dialogs start in.
    QString LoadingFolder();
    void AfterLoad(bool opened, bool video);
    // Disk-target helpers.
    int DetectDisks(const cv::Mat& image, int level, cv::Rect& disk, int& area, std::vector<cv::Rect>& disks);
    void StoreTarget(const cv::Rect& rect, int margin, int level);
    void ConnectDoubleClick();
    void LogDiskDefined(const cv::Rect& disk, int margin);
    bool StreamLoaded() const;
    void TextDisplay(const QString& text) const;
    void TextDisplayClear() const;
    void StopPlayerIfActive() const;
    void ShowFrame(int position) const;

    bool closePending = false;
    Ui::Analyze* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    Ui::MainWindow* mainForm = nullptr;
    OpenedStream* stream = nullptr;
    Scene* scene = nullptr;
};
