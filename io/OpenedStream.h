#pragma once
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "calculate/ProgressCallbacks.h"
#include "io/OpenedStreamMode.h"
#include "io/StructImageInVideo.h"
#include "io/StructReference.h"
#include "io/StructTarget.h"

class MainWindow;
class SERReader;
class AVIReader;
class FilesListReader;

// The loaded source: nothing, one image file, a list of image files played as
// a stream, an AVI or a SER video; the current image, calibration images, one
// record per frame, the planetary-analysis records and the one reader that
// serves the stream. GUI thread only; never copied.
class OpenedStream
{
public:
    explicit OpenedStream(MainWindow* mainWindow);
    ~OpenedStream();
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

    // Where log lines go (the main window's log pane); none by default.
    void SetLogCallbacks(LogCallback log, std::function<void()> clear = {});
    void TextDisplay(const QString& line) const;
    void TextDisplayClear() const;
    MainWindow* GetMainWindow() const { return mainWindow; }

    // Load mode.
    void SetLoadMode(int newMode) { mode = newMode; }
    int GetLoadMode() const { return mode; }
    bool IsAnythingLoaded() const { return mode != NOTHING_IS_LOADED; }
    bool IsFileLoaded() const { return mode == FILE_IS_LOADED; }
    bool IsStreamLoaded() const { return mode > FILE_IS_LOADED; }
    bool IsFilesListLoaded() const { return mode == FILES_ARE_LOADED; }
    bool IsAVILoaded() const { return mode == AVI_IS_LOADED; }
    bool IsSERLoaded() const { return mode == SER_IS_LOADED; }

    // colorID when it lies in 1..8, else 0.
    int GetColorId() const;
    // Stores colorID and forwards it to the active reader; the range is the caller's.
    void SetColorId(int newColorID);

    // Opens return the frame count (0 on failure, also for fewer than 2
    // frames) and leave the mode at NOTHING_IS_LOADED for the caller to set.
    // colorID is what the caller proposes; the reader reports that of the data.
    unsigned OpenVideoAVI(const QString& fileName, int colorID);
    // The error line of the last AVI open that failed: a header cut before
    // any frame, no frame found, too few frames, or else a codec the program
    // does not read.
    QString AviOpenFailureLine() const;
    unsigned OpenVideoSER(const QString& fileName, int colorID);
    // Takes over the video that OpenVideoAVI or OpenVideoSER opened on
    // `opened`, a stream of its own, so that an open that fails changes
    // nothing here: its reader and what the open and its frame reads set.
    // Called on a reset stream; leaves the mode at NOTHING_IS_LOADED for the
    // caller to set, and `opened` reset, without a reader.
    void AdoptVideo(OpenedStream& opened);
    // 1 on success (the count is in framesCount); the list may come back sorted.
    unsigned OpenListOfFiles(QStringList& files, int colorID);

    // Frame N by stream index (0-based); false in modes 0 and 1, out then
    // untouched. A refused file of a list is logged, unless reason is given:
    // it then receives why the frame was not delivered, and nothing is logged.
    bool GetOneFrameFromStream(unsigned N, cv::Mat& out, QString* reason = nullptr);
    bool GetOneFrameFromFilesList(unsigned N, cv::Mat& out, QString* reason = nullptr);
    bool GetOneFrameFromAVI(unsigned N, cv::Mat& out, QString* reason = nullptr);
    bool GetOneFrameFromSER(unsigned N, cv::Mat& out, QString* reason = nullptr);
    // True for a list of files: its frames may be read by several threads at
    // once with ReadListFrameConcurrently. A video's frames are read on the
    // GUI thread, one at a time.
    bool CanReadFramesConcurrently() const;
    // Frame N of a list as GetOneFrameFromFilesList delivers it, changing
    // nothing and logging nothing: refusal receives the line that call would
    // log (empty when none). Safe off the GUI thread while the list stays loaded.
    bool ReadListFrameConcurrently(unsigned N, cv::Mat& out, QString& refusal) const;
    // One image file with the source's FITS orientation and scale; with
    // applyColorID, one-channel data is demosaicked by colorID (1..6) and
    // three-channel data made grey for colorID 1. False for an unreadable file
    // and for one-channel data with another colorID; a file refused for its
    // content or decoding is logged, unless reason is given (as above).
    bool GetFrameFromOneFileFromDisk(cv::Mat& out, const QString& fileName, bool applyColorID,
                                     QString* reason = nullptr);
    // The line of GetFrameFromOneFileFromDisk for a file that did not decode
    // (GetMatFromOneFileFromDisk's reason): a missing file is the caller's own message.
    void TextDisplay_FileRefusal(const QString& fileName, const QString& reason) const;
    bool GetFileNameOfFrame(int N, QString& out) const;
    // Reads frame N and saves it; logs the failure.
    bool SaveFrameToFile(unsigned N, const QString& fileName);
    // The two header dates of a loaded SER (0, unknown, for other sources),
    // and the time of stream frame N when the SER ends with a trailer of
    // frame times (100 ns ticks, UTC): what a SER written from it carries on.
    void SourceDates(std::int64_t& dateTime, std::int64_t& dateTimeUtc) const;
    std::optional<std::int64_t> SourceFrameTime(unsigned N) const;

    // Player positions (order of framesList) against stream indices.
    bool GetStreamPosition_FromPosition(unsigned position, unsigned& streamIndex) const;
    bool GetPosition_FromStreamPosition(unsigned streamIndex, unsigned& position) const;

    bool IsReferenceDefined() const;
    // N must be below the record count.
    cv::Point2d GetFramePosition_Subpixel(unsigned N) const;
    cv::Point2d GetReferencePosition_Subpixel() const;

    // Back to an empty source; FitsOrientation and the calibration file names stay.
    void CloseStream_ResetAll();

    // Frame records.
    void FramesList_Init(std::vector<StructImageInVideo>& list, int count);
    void FramesList_ResetAnalysis(std::vector<StructImageInVideo>& list, bool forceChecked);
    bool FramesList_IsSortedByIndex(const std::vector<StructImageInVideo>& list) const;
    bool FramesList_IsRankEqualIndex() const;
    // Stable, highest quality first; rank = new position.
    void FramesList_SortByQuality();
    // Stable, graded frames first, each group by index; rank = new position.
    void FramesList_SortByIndex();
    bool GetCheckedFrames_SortedByQuality(std::vector<unsigned>& out);
    // Common (crop) and enclosing (expand) rectangles of the best frames
    // registered on the reference; false with both all zero when none fits.
    bool RectanglesOfAll_BestFrames(cv::Rect& crop, cv::Rect& expand, unsigned& count, unsigned maxBest,
                                    bool limitMargin);
    void CheckAllFrames();
    void UncheckAllFrames();
    unsigned CheckOneFrameOnN(unsigned N);
    void CheckFramesInRange(unsigned first, unsigned last, bool check);
    bool IsFrameChecked(unsigned n) const;
    bool IsFrameValid(unsigned n) const;
    bool IsBestFrame(unsigned n) const;
    int GetFirstCheckedFrame() const;
    unsigned CountFramesChecked() const;
    unsigned CountFramesValidAndChecked() const;
    void ClearBestFlags();
    void SetBestFlag(unsigned n);
    unsigned CountBestFrames() const;
    unsigned CountBestFramesChecked() const;
    QStringList GetCheckedFileNames() const;
    std::vector<unsigned> GetUncheckedFramePositions() const;
    int Qualities_ResetRatioOutliers(std::vector<StructImageInVideo>& list, double a, double b, double c, double d,
                                     bool resort);
    int Qualities_ResetOutOfImage(std::vector<StructImageInVideo>& list, const cv::Rect& rect, double q, double q2,
                                  bool resort);

    // Statistics over frames 0..N-1 of the stream, whatever the records say.
    // Mean, deviation and sigma-clipped mean are 16-bit (8-bit data x 257);
    // sums are kept in double precision. An offset of another depth is scaled.
    bool MeanOf_OpenedFiles(unsigned N, cv::Mat& out, bool useOffset, const cv::Mat& offset);
    bool MeanAndStdDevOf_OpenedFiles(unsigned N, cv::Mat& deviation, cv::Mat& mean, const cv::Mat& offset);
    bool MeanAndStdDev_TwoPass(unsigned N, cv::Mat& mean, cv::Mat& deviation);
    void SigmaClip_Limits(const cv::Mat& mean, cv::Mat& low, cv::Mat& high, const cv::Mat& deviation, double k1,
                          double k2) const;
    void SigmaClip_MaskOutOfLimits(const cv::Mat& frame, cv::Mat& mask, const cv::Mat& low, const cv::Mat& high) const;
    void SigmaClip_ReplaceMasked(const cv::Mat& frame, cv::Mat& result, const cv::Mat& mean, const cv::Mat& mask) const;
    bool StdDevOf_OpenedFiles_Calculate(unsigned N, cv::Mat& result, const cv::Mat& low, const cv::Mat& high,
                                        const cv::Mat& mean, const cv::Mat& offset);
    // Per-pixel median in the frames' type; holds all N frames (2000 MB at most).
    // Leaves frame N - 1 in currentImage.
    bool MedianOf_OpenedFiles(unsigned N, cv::Mat& out, bool useOffset, cv::Mat offset);

    cv::Mat currentImage;
    // The image a tool dialog started from while it is open (the sharpen
    // dialog's, for the contour tool); empty otherwise.
    cv::Mat initialImage;
    cv::Mat secondImage;
    QPixmap displayPixmap;
    QStringList filesList;
    QString fileName;
    std::uint32_t framesCount = 0;
    int position = 0;
    double width = 0;
    double height = 0;
    int channels = 0;
    int channelsStored = 0;
    int colorID = 0;
    cv::Mat darkImage;
    cv::Mat flatImage;
    QString darkFileName;
    QString flatFileName;
    int mode = NOTHING_IS_LOADED;
    int FitsOrientation = 1;
    double ScaleFactor = 1.0;
    std::vector<StructImageInVideo> framesList;
    bool registered = false;
    int qualityAlgo = 0;
    std::array<std::int64_t, 6> analysisValues{};
    StructTarget target;
    StructReference reference;
    std::unique_ptr<SERReader> serReader;
    std::unique_ptr<AVIReader> aviReader;
    std::unique_ptr<FilesListReader> filesListReader;

private:
    QString aviOpenFailure;
    // Frame i of the stream for the statistics: list files with colour decoding.
    bool ReadFrameForStatistics(unsigned i, cv::Mat& out);
    // The same, logging readError on failure and refusing a frame of another
    // size or type than the reference.
    bool ReadFrameLike(unsigned i, cv::Mat& out, const cv::Mat& reference, const QString& readError);
    // The checks of ReadFrameLike on a frame already read.
    bool FrameIsLike(unsigned i, const cv::Mat& out, const cv::Mat& reference);
    // The colour step of GetFrameFromOneFileFromDisk on a decoded file
    // (logging as it does).
    bool FileFrame_ApplyColorId(cv::Mat& read, const QString& name, cv::Mat& out, QString* reason = nullptr);
    // ReadFrameLike of list frame i from its file decoded ahead (decoded
    // false: the decoder's refusal reason).
    bool DecodedFrameLike(unsigned i, bool decoded, cv::Mat& read, const QString& reason, cv::Mat& out,
                          const cv::Mat& reference, const QString& readError);
    QString ReadErrorText() const;
    bool CheckOffsetAndCount(unsigned N, const cv::Mat& offset, bool offsetUsed);
    // The two ways of the median: all N frames kept whole, or a band of rows
    // of every frame at a time through band (frame, first row, rows, out).
    using FrameBandRead = std::function<bool(unsigned, int, int, cv::Mat&)>;
    bool MedianOfWholeFrames(unsigned N, cv::Mat& frame, const cv::Mat& reference, bool useOffset,
                             const cv::Mat& offset, const QString& readError, cv::Mat& out);
    bool MedianOfBands(const FrameBandRead& band, unsigned N, const cv::Mat& reference, bool useOffset,
                       const cv::Mat& offset, const QString& readError, cv::Mat& out);

    MainWindow* mainWindow;
    LogCallback logCallback;
    std::function<void()> clearCallback;

    // --- SER writing (io/OpenedStream_SER.cpp) ---
public:
    // The 178-byte SER header on a stream open for writing (sets it to
    // little-endian). False, writing nothing, when the stream is not Ok.
    // For a safe file with FrameCount corrected at the end, see SERWriter.
    static bool WriteHeaderSER(std::int32_t ColorID, std::int32_t ImageWidth, std::int32_t ImageHeight,
                               std::int32_t PixelDepthPerPlane, std::int32_t FrameCount, class QDataStream& out);
    // The pixel block of an 8/16-bit image of 1 or 3 channels as it stands.
    static bool WriteFrameSER(const cv::Mat& image, class QDataStream& out);

    // --- stream export (io/OpenedStream_Export.cpp) ---
    // Frames firstFrame.. (1-based) of the stream, optionally only the checked
    // ones, cropped to roi, resized by factor, calibrated and levelled, into a
    // new SER (the current image's depth) or AVI (8-bit) file. The number of
    // frames written; 0 on failure or stop, leaving no file and any old one intact.
    unsigned VideoToVideo_WriteSER(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                   const cv::Rect& roi, bool applyLevels, int blackLevel, double gain, bool invert,
                                   bool onlyChecked, double factor, const cv::Mat& dark, const cv::Mat& flat,
                                   const StopCallback& stop = {});
    unsigned VideoToVideo_WriteAVI(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                   const cv::Rect& roi, bool applyLevels, int blackLevel, double gain, bool invert,
                                   bool onlyChecked, double factor, const cv::Mat& dark, const cv::Mat& flat,
                                   const StopCallback& stop = {});
    // Each group of groupSize frames summed (or averaged) into one output
    // frame, times factor; frameCount / groupSize frames. SER output is 16-bit
    // for 16-bit sources or when output16 is set, else 8-bit; AVI is 8-bit.
    unsigned CompactVideo_WriteSER(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                   const cv::Rect& roi, bool mean, int groupSize, double factor, const cv::Mat& dark,
                                   const cv::Mat& flat, bool output16, const StopCallback& stop = {});
    unsigned CompactVideo_WriteAVI(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                   const cv::Rect& roi, bool mean, int groupSize, double factor, const cv::Mat& dark,
                                   const cv::Mat& flat, const StopCallback& stop = {});

private:
    unsigned VideoToVideo_Write(bool toAvi, const QString& fileName, unsigned frameCount, unsigned firstFrame,
                                bool crop, const cv::Rect& roi, bool applyLevels, int blackLevel, double gain,
                                bool invert, bool onlyChecked, double factor, const cv::Mat& dark, const cv::Mat& flat,
                                const StopCallback& stop);
    unsigned CompactVideo_Write(bool toAvi, const QString& fileName, unsigned frameCount, unsigned firstFrame,
                                bool crop, const cv::Rect& roi, bool mean, int groupSize, double factor,
                                const cv::Mat& dark, const cv::Mat& flat, bool output16, const StopCallback& stop);
};

// One image file without colour decoding: FITS through the FITS reader, float
// data to 16-bit, four channels to three.
bool GetMatFromOneFileFromDisk(cv::Mat& out, const QString& fileName, int fitsOrientation, double scaleFactor,
                               QString* reason = nullptr);

// True for the camera RAW suffixes.
bool IsCameraRawFile(const QString& fileName);
