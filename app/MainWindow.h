#pragma once
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <opencv2/core.hpp>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QShortcut;
class QCloseEvent;
class QKeyEvent;
class QDialog;
class QWidget;
class OpenedStream;
class Player;
class Scene;
class Settings;
class SimpleDialog;
class UndoRedoHistory;
struct StructImageInVideo;
class Visu;
class FileViewDialog;
namespace Ui { class MainWindow; }

// The application's main window and the hub every other window talks to.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // False when the settings store could not be used: nothing was built,
    // the warning was shown, and the program must end.
    bool IsUsable() const { return usable; }

    // Log pane.
    void TextDisplay(const QString& text);
    void TextDisplayClear();
    void TextDisplay_MouseCursor(const QString& first = QString(), const QString& second = QString());
    void TextDisplay_MouseCursorClear();

    // Message boxes and questions; a box is owned by the window of `asker`,
    // the window that asks (a tool window, or this window).
    void TextDisplayMsgBasic(QWidget* asker, const QString& title, const QString& text,
                             QMessageBox::Icon icon = QMessageBox::Information,
                             const QPoint& position = QPoint(500, 190));
    int UserMessageWithActiveFileOpened();
    int UserMessageForGlabalReset();
    int UserMessageFor_OkCancel(const QString& title, const QString& text, const QString& firstButton,
                                const QString& secondButton);

    void UndoRedoButtons_SetActive(bool active);
    void Enable_ButtonSharpenDeconvolution(bool enabled);
    void SetFilenameOnMainWindow(const QString& text);

    int GetFitsOrientation();
    void SetFitsOrientation(int orientation);

    void RemoveTemporaryFiles();

    void UndoRedo_UpdateButtons();

    // Post-it note.
    void PostItCreate(int width = 275, int height = 70);
    void PostItClose();
    // Called by the note when it closes.
    void PostItReleased();
    SimpleDialog* PostIt() const;

    // Closes every file-view window and forgets their names.
    void FileView_CloseAll();
    QList<QPointer<QWidget>> fileViewWindows;

    // File-view windows (MainWindow_FileViews.cpp): the names they show, in
    // opening order, at most three.
    bool FileView_ContainsName(const QString& name) const;
    bool FileView_IsMaxOpened() const;
    bool FileView_IsOpened(const QString& name) const;
    bool FileView_AddName(const QString& name);
    void FileView_AddWindow(const QPointer<FileViewDialog>& window);
    bool FileView_RemoveName(const QString& name);
    const std::vector<QString>& FileView_Names() const { return fileViewNames; }
    // Opens a file-view window on an image in memory; true when one was made.
    bool OpenFileViewGUI_FromFile(cv::Mat mat, const QString& fullFilename);

    // The image the Paste action takes.
    cv::Mat& CopyBuffer() { return copyBuffer; }

    // Contour mask service (MainWindow_Contour.cpp): the stored mask and its
    // rectangle in the current image, shared (not copied), when they fit.
    bool ContoursProcess_GetMaskAndRect(cv::Mat& matMask, cv::Rect& rectMask);
    void ContoursProcess_ClearMask();
    cv::Mat& ContourMask() { return contourMask; }
    cv::Rect& ContourRect() { return contourRect; }
    // The sharpen or local-adjustment window opened last, and the contour
    // tool: guarded, null once the window has closed.
    QPointer<QWidget>& LocalAdjustWindow() { return localAdjustWindow; }
    QPointer<QWidget>& ContourTool() { return contourTool; }

    // The lock a tool window takes on the main window while it is open, and
    // its release, which restores the menus for what is loaded.
    void ToolWindow_LockMainWindow();
    void ToolWindow_UnlockMainWindow();

    // Runs the tool-window table's row of an action slot (MainWindow_Tools.cpp):
    // its tests and refusal, the region decision, then the panel or dialog.
    // The window opened, or null.
    QWidget* ToolWindow_Open(const char* slot);
    // The region decision of the last action that made one.
    bool ToolWindow_LastProcessAllImage() const { return toolWindowProcessAll; }

    void ZoomFullScreenAdjust(const cv::Mat& mat, bool adjustSmallImages = false);

    // Loading services (MainWindow_Open.cpp, MainWindow_OpenStream.cpp).
    void DefaultDir_ModifyIfRequired(const QString& fullFilename);
    // The start folder of the open dialogs, repaired when it names no folder.
    QString DialogStartFolder();
    bool GetDisplayOneFileFromDisk(const QString& filename);
    bool GetDisplayOneFileFromMemory(cv::Mat aMat, const QString& filename);
    // An image chosen in the open dialog, decoded as it is. When
    // takenBeforeDecoding refuses the chosen path (it says why itself),
    // nothing of the file is decoded and the name is emptied.
    bool GetFrameFromFileFromDisk_Dialog_WithNoSettings(
        cv::Mat& matOut, QString& FullFilenameSelected,
        const std::function<bool(const QString& path)>& takenBeforeDecoding = {});
    bool GetDisplayVideoFile_FromDisk(const QString& filename);
    bool GetDisplaySequenceOfFiles_FromDisk(QStringList listFileNames);
    void TextDisplay_VideoFileSize(const QString& filename);
    void TextDisplay_SERHeader(const QString& filename);

    // Dark and flat (MainWindow_Calibration.cpp).
    void SetInfoNoDark();
    void SetInfoNoFlat();
    // The open dialog and the boxes of these two belong to `asker`'s window.
    bool LoadSameChannelsAndSizeFrame_Dialog(QWidget* asker, int channels, cv::Size size, cv::Mat& matLoaded,
                                             QString& filename);
    bool LoadSameTypeAndSizeFrame_Dialog(QWidget* asker, int type, cv::Size size, cv::Mat& matLoaded,
                                         QString& filename);

    // Current image (MainWindow_Image.cpp).
    void Set_CurrentImageAndInfos(const cv::Mat& newMat, bool changeInfoSize, bool changeInfoChannels);
    void Block_SignalDataToHistogram(bool block);

    // Saving (MainWindow_Save.cpp); the save dialog and its boxes belong to
    // `asker`'s window.
    bool SaveMatToFile_withDialog(QWidget* asker, cv::Mat matIn, const QString& filenameIn, QString& filenameOut);

    // Undo (MainWindow_Undo.cpp).
    void UndoRedo_UpdateCounter();

    // Recent files (MainWindow_Recent.cpp).
    void RecentAdjustForCurrentFile(const QString& filePath);

    // Player (MainWindow_Stream.cpp).
    bool RequalifyRejectedFrames(std::vector<StructImageInVideo>& list);
    void UpdateBayerAndDisplay(int wantColorId, double wantScaleFactor, int wantFitsOrientation);

    // Services of the viewer, the scene and the player (MainWindow_Viewer.cpp).
    void StopPlayerIfActive();
    void SetPlayerEnabled(bool state);
    void AdjustSceneSize_ForMat(const cv::Mat& mat);
    void SetHandMode(bool set);
    bool TestHandMode() const;
    void DisplayPixelInfo_UnderCurson(const QPointF& pf);
    void ZoomDisplayWithFactor(double factor, double maxCoeff = 15.0);
    double GetZoomFactor() const { return zoomFactor; }
    // The view back to scale 1, the factor and its label with it.
    void ZoomFactor_ResetToOne();
    // Emits signalDataToHistogram (image shared) while a histogram window is open.
    void Emit_SignalDataToHistogram(const cv::Mat& image, bool isRoi);
    void CheckBox_Selection_Update(unsigned framePos);
    QPointer<QWidget> histogramWindow;

    // Members other windows reach.
    Ui::MainWindow* Form() const { return ui; }
    OpenedStream* GetOpenedStream() const { return openedStream; }
    Scene* GetScene() const { return scene; }
    Visu* GetVisu() const { return viewer; }
    Player* GetPlayer() const { return player; }
    Settings* GetSettings() const { return settings; }
    UndoRedoHistory* GetUndoRedoHistory() const { return undoRedoHistory; }
    const QList<QShortcut*>& MenuShortcuts() const { return menuShortcuts; }

    // The tool panel that is open; null once it closed.
    QPointer<QDialog> toolPanel;

    // The open batch dialog or master-frame panel; null once it closed.
    QPointer<QWidget> OpenedToolWindow;

    // The analysis window opened last (planetary or deep-sky); null once it closed.
    QPointer<QDialog> analysisWindow;

    // The open calibration window (a master offset, dark or flat panel, or
    // the batch calibration dialog); null once it closed.
    QPointer<QWidget> calibrationWindow;

    QString imagesDirectory;
    QString lastDirectory;
    bool workingDirectoryFixed = false;
    int recentFilesMax = 6;
    QList<QAction*> recentFileActions;
    QMenu* recentFilesMenu = nullptr;
    QAction* clearRecentAction = nullptr;

signals:
    void signalDataToHistogram(cv::Mat image, bool flag);
    void signalViewerDisplayUpdated();
    void signal_DialogContourSelect_IsOpened();
    void signal_DialogContourSelect_IsClosed();
    void signal_DialogContourMaskIsDefined();

public slots:
    // Frames of the loaded stream (MainWindow_Viewer.cpp).
    void GetDisplayOneFrameOfOpenedStream(unsigned framePos);
    void GetDisplayOneFrameOfOpenedStreamByTimer();

    // File-view windows (MainWindow_FileViews.cpp).
    bool OpenFileViewGUI();
    void on_actionOpen_a_File_View_triggered();
    // Histogram window (MainWindow_Histogram.cpp).
    void on_actionHistogram_triggered();
    void HistogramIsClosed();

    // Menu and action enabling.
    void ShortCutsOfMenuBar_SetActive(bool state);
    void MenuBar_EnableMenus(bool state = true);
    void Enable_ButtonSpecialFunctions(bool state = true);
    void MenuBar_Enable_ZoomActions(bool state);
    void MenuBar_Enable_AllActions(bool state = true);
    void MenuBar_EnableFor_NothingLoaded();
    void MenuBar_EnableFor_OneFileLoaded(cv::Mat mat);
    void MenuBar_EnableFor_VideoModeLoaded(cv::Mat mat);
    void MenuBar_EnableContextualActionAll(bool state);
    void MenuBar_EnableContextualAction(int actionId, bool state);
    bool MenuBar_ContextualActionTestIfEnabled(int actionId);

    // Zoom group.
    void SetColorForZoomGroup();
    void on_pushButton_ZoomIn_clicked();
    void on_pushButton_ZoomOut_clicked();
    void on_pushButton_Zoom1X_clicked();
    void on_pushButton_ZoomFullScreen_clicked();

    void on_actionClean_method_parameters_triggered();
    void on_actionExit_triggered();
    void on_pushButton_clearOutputDisplay_clicked();
    void OpenPostIt_Button();
    void UserUndo();
    void UserRedo();
    void UndoRedoFade();
    void UndoRedoClear();
    void RecentOpenRecent();
    void RecentDeleteRecent();
    void RecentUpdateRecentActionList();

    // Opening (MainWindow_Open.cpp, MainWindow_OpenStream.cpp).
    void CloseAnyFileLoaded();
    void on_actionClose_files_triggered();
    void on_actionOpen_File_Or_Video_triggered();
    void on_actionOpen_File_RAW_Digital_triggered();
    void on_actionCloseVideoMode_triggered();
    void on_actionLoading_directory_triggered();
    void on_actionAVI_SER_to_Files_triggered();
    bool FileExists(const QString& fullfilename);
    void LoadVideo_SERorAVI_dialog();
    void on_actionOpen_SER_AVI_only_triggered();
    void on_actionSequenceFiles_triggered();
    void on_actionOpen_List_Of_Files_triggered();

    // Frames of the stream and the player (MainWindow_Stream.cpp).
    void on_pushButton_ALLframes_clicked();
    void on_pushButton_RANGEframes_clicked();
    void on_pushButton_checkedInfo_clicked();

    // Dark and flat (MainWindow_Calibration.cpp).
    void on_actionLoad_a_Dark_triggered();
    void on_actionLoad_Flat_triggered();
    void on_actionUnload_Dark_Flat_triggered();

    // File compatibility (MainWindow_Compatibility.cpp).
    void on_actionVerify_Files_Compatibility_triggered();
    void on_actionTest_Sequence_of_Files_Compatibility_triggered();

    // Current image and zoom (MainWindow_Image.cpp).
    void InstantRoiZoom();
    void HistogramClose_IfOpened();
    void on_actionTest_PlanetObject_triggered();

    // Saving (MainWindow_Save.cpp).
    void on_actionSave_a_file_triggered();
    void on_actionSaveWithoutDialog_Image_triggered();
    void SaveFileCopy_Dialog();

    // The first tool that changes the current image.
    void on_actionInvert_triggered();


    // Tool windows (MainWindow_Tools.cpp): each runs its tool-window table row.
    // ---- Colour and tone panels ----
    void on_actionGamma_triggered();
    void on_actionAuto_levels_triggered();
    void on_actionBlack_and_White_points_triggered();
    void on_actionAutoWhite_Balance_triggered();
    void on_actionEqualize_histogram_triggered();
    void on_actionContrast_Local_Contrast_triggered();
    void on_actionGradient_reducer_triggered();
    void on_actionHigh_Dynamic_triggered();
    // ---- end of colour and tone panels ----

    // ---- Colour and channel panels ----
    void on_actionHue_and_Saturation_triggered();
    void on_actionBrightness_Colors_triggered();
    void on_actionColor_Noise_triggered();
    void on_actionColor_Saturation_triggered();
    void on_actionMono_RGB_triggered();
    void on_actionRGB_to_mono_triggered();
    void MonoRGB_RGBMono_triggered();
    void on_actionSwapChannels_triggered();
    void on_actionConvertDepth_triggered();
    void on_actionFalse_colors_triggered();
    void on_actionView_Channels_LRGB_triggered();
    void on_actionView_channels_triggered();
    void on_actionAlign_channels_triggered();
    // ---- end of colour and channel panels ----

    // ---- Decoder settings and calibration master panels ----
    void on_actionColor_decoder_triggered();
    void on_actionMake_an_Offset_triggered();
    void on_actionMake_Dark_from_AVI_triggered();
    void on_actionMake_a_flat_triggered();
    // ---- end of decoder settings and calibration master panels ----

    // ---- Settings, information and file panels ----
    void on_actionROI_Required_triggered();
    void on_actionDisplay_Resolution_triggered();
    void on_actionWhat_is_new_triggered();
    void on_actionVersion_and_Contact_triggered();
    void on_actionSplitChannels_triggered();
    void on_actionVideo_to_Video_triggered();
    void on_actionCompact_Video_triggered();
    void on_actionFile_Informations_triggered();
    // ---- end of settings, information and file panels ----

    // ---- Measurement panels ----
    void on_actionAngle_Distance_triggered();
    void on_actionStatistics_triggered();
    void on_actionCamera_Frame_triggered();
    void on_actionStarTest_triggered();
    void on_actionSlice_Intensity_triggered();
    // ---- end of measurement panels ----

    // ---- Filter panels ----
    void on_actionGaussianFilter_triggered();
    void on_actionImpulse_Noise_triggered();
    void on_actionMedian_Filter_triggered();
    void on_actionThreshold_of_image_triggered();
    void on_actionStarDetect_triggered();
    void on_actionFourier_triggered();
    // The FFT tool button's slot: the Fourier action.
    void FFTfilter_triggered();
    // ---- end of filter panels ----

    // ---- Restoration panels ----
    void on_actionConvolution_triggered();
    void on_actionDeconvolution_Basic_triggered();
    void on_actionKernel_Line_generate_triggered();
    void on_actionMotion_Blur_triggered();
    void on_actionDeconvolution_RLucy_triggered();
    void on_actionDeconvolution_triggered();
    // ---- end of restoration panels ----

    // ---- Geometry panels ----
    void on_actionResize_triggered();
    void on_actionResize_wIdth_height_triggered();
    void on_actionCrop_triggered();
    void on_actionRotate_triggered();
    void on_actionTranslate_triggered();
    void on_actionBinning_triggered();
    void on_actionDuplicate_pixels_triggered();
    void on_actionWorking_Area_triggered();
    void on_actionRotate_with_Line_triggered();
    void on_action_AddFrame_triggered();
    void on_actionCopy_triggered();
    // ---- end of geometry panels ----

    // ---- Editing panels ----
    void on_actionAdd_Text_triggered();
    void on_actionFill_All_triggered();
    void on_actionFill_Constant_triggered();
    void on_actionAdd_Noise_triggered();
    void on_actionAlgebraicOps_triggered();
    void on_actionDrawing_triggered();
    void on_actionClone_Stamp_triggered();
    // ---- end of editing panels ----

    // ---- Composition panels ----
    void on_actionLColor_to_RGB_triggered();
    void on_actionLRGB_to_RGB_triggered();
    void on_actionAlign_2_images_triggered();
    void on_actionMerge2files_triggered();
    void on_actionNew_File_triggered();
    // ---- end of composition panels ----

    // ---- Stream export panels and dialogs ----
    // ---- end of stream export panels and dialogs ----

    // ---- Sharpening, deconvolution and noise dialogs ----
    void on_actionWavelets_triggered();
    void on_actionAdaptative_triggered();
    void SharpenOnly_triggered();
    void on_actionSharpen_triggered();
    void on_actionDeconvolution_VanCittert_triggered();
    void PSF_triggered();
    void on_actionKernel_PSF_triggered();
    // ---- end of sharpening, deconvolution and noise dialogs ----

    // ---- Contour, gradient and perspective dialogs ----
    // The local-adjustment button: asks for the process, opens its dialog and
    // then the contour editor.
    void LocalAdjust_triggered();
    // A new contour editor, tracked by ContourTool(); tests nothing.
    void ContourSelect_OpenDialog();
    void on_actionGradient_Rotational_Gradient_triggered();
    void on_actionPerspective_triggered();
    void on_actionPaste_triggered();
    void on_actionGradient_RBFunctions_triggered();
    // ---- end of contour, gradient and perspective dialogs ----

    // ---- Adjustment and utility dialogs ----
    void on_actionCurves_triggered();
    void on_actionChannels_Gain_triggered();
    void on_actionResolution_Sampling_Focal_triggered();
    void on_actionTrajectory_triggered();
    void on_actionBatch_Rename_a_List_of_Files_sequence_triggered();
    // ---- end of adjustment and utility dialogs ----

    // ---- Analysis windows ----
    void on_actionRegister_triggered();
    void on_action_AnalyzeRegister_DeepSky_triggered();
    // ---- end of analysis windows ----

    // ---- RAW decoding dialogs ----
    void on_actionRaw_Files_Decoder_triggered();
    void on_actionRAW_files_export_sequence_triggered();
    // ---- end of RAW decoding dialogs ----

    // ---- GIF and binning export dialogs ----
    void on_actionExport_to_Files_BINNING_triggered();
    void on_actionExport_to_animated_GIF_triggered();
    // ---- end of GIF and binning export dialogs ----

    // ---- Batch dialogs ----
    void on_actionBatch_DeconvolutionVanCittert_triggered();
    void on_actionBatch_HDR_triggered();
    void on_actionBatch_Local_Contrast_triggered();
    void on_actionBatch_Rotation_triggered();
    void on_actionBatch_Wavelets_triggered();
    void on_actionBatch_Deconvolution_Wiener_triggered();
    void on_actionOffset_Dark_Flat_Batch_triggered();
    void on_actionBatch_Sharpen_triggered();
    void on_actionBatch_Set_Black_triggered();
    void on_actionBatch_Deconvolutio_Richarson_Lucy_triggered();
    // The text stamping batch lives in the add-text panel: this only says so.
    void on_actionBatch_Add_Text_and_Frame_triggered();
    // ---- end of batch dialogs ----

    // ---- Help boxes and entries without a window ----
    void on_actionHelp_triggered();
    void on_pushButton_helpZoom_clicked();
    // Opens nothing: only says that the method is not tested.
    void on_actionFind_Contours_triggered();
    // ---- end of help boxes and entries without a window ----

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildRecentFiles();
    void BuildShortcuts();
    void ConnectToolButtons();
    bool ConnectToSlotByName(QObject* sender, const char* signal, const char* slotName);
    void SetZoomFactor(double factor);
    void EnableViewerButtons();
    void WriteBanner();
    void DiskWriteTest();
    // Asks before closing while something is loaded; true for "Yes".
    bool ConfirmExitWithFileOpened();
    // Reads a file of the sequence dialogs' filter into the stream's frame
    // order, logs the sequence report and removes the wait cursor.
    void OpenSequenceAndReport(const QStringList& list);
    // Whether a camera RAW file opens; the refusal line in the log otherwise.
    bool RawFile_CheckForDecoder(const QString& name);
    // Opens the RAW decoder window on a file that opens, after unloading
    // what was loaded; a missing or refused file unloads nothing.
    void RawFile_OpenDecoder(const QString& name);
    // The image to save: the current image or, when asked, its viewer-level
    // version. False when nothing is to be saved.
    bool ImageToSave(cv::Mat& out, const QString& levelsQuestion, const QString& levelsError);
    bool SaveImageOrRegion_Dialog(const QString& levelsQuestion, const QString& levelsError, bool& regionOnly,
                                  bool& saved, QString& chosen);
    // One load of the dark or the flat.
    void LoadCalibrationFrame(bool dark);
    void ShowPlayerPage(bool player);
    // Shows a step of the history as the current image.
    void ShowHistoryStep(const cv::Mat& step);
    // Unloads before a stream load that is known to succeed.
    void ResetForStreamLoad();
    // What both stream loads do once frame 0 is the current image; false,
    // with the stream reset and one line, when its frame list does not fit
    // in memory.
    bool ShowFirstFrameOfStream(int mode);
    // Shows the raw frame at framePos, which the current image holds, as
    // GetDisplayOneFrameOfOpenedStream does once it has read it.
    void ShowStreamFrame(unsigned framePos);

    Visu* viewer = nullptr;
    Scene* scene = nullptr;
    OpenedStream* openedStream = nullptr;
    Player* player = nullptr;
    Settings* settings = nullptr;
    UndoRedoHistory* undoRedoHistory = nullptr;
    QPointer<SimpleDialog> postIt;

    QList<QShortcut*> menuShortcuts;
    cv::Mat copyBuffer;
    double zoomFactor = 1.0;
    cv::Mat contourMask;
    cv::Rect contourRect;
    QPointer<QWidget> localAdjustWindow;
    QPointer<QWidget> contourTool;
    std::vector<QString> fileViewNames;

    Ui::MainWindow* ui = nullptr;
    bool usable = false;
    bool toolWindowProcessAll = false;
};
