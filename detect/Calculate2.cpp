/*
 * Stacks the frames of a file list or of a SER or AVI video by mean, median, median of means or
 * sigma-clipped passes. The operations are lambdas given to OnFiles or OnVideo, which create a
 * stream, open and check the input, settle the frame count N and close the stream however the work
 * ends. Opening leaves the first frame in stream.currentImage, and later checks use it as the
 * model for size and type. Turning a finished accumulator into a mean is separate and needs no
 * stream.
 */
#include "detect/Calculate2.h"

#include "calculate/Calculate_Roi.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// Goes by the extension alone, in any letter case: IMG.FITS counts, whatever the file holds.
bool IsFitsName(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("fit") || suffix == QLatin1String("fts") || suffix == QLatin1String("fits");
}

// A limit of 0 or below means none: for 50 frames, a limit of 20 gives 20, while 0 and 80 both
// give 50.
unsigned Limited(unsigned n, int maxCount)
{
    return (maxCount > 0 && unsigned(maxCount) < n) ? unsigned(maxCount) : n;
}

void RestoreWaitCursor()
{
    // Without a GUI application the cast gives null and the cursor is left alone, so the stacking
    // code also runs under a plain QCoreApplication.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// Closes the operation's own stream whichever way the operation ends.
struct StreamCloser
{
    // The stream must be declared before its closer: locals are destroyed in reverse order, so it
    // still exists when the closer runs.
    OpenedStream& stream;
    ~StreamCloser() { stream.CloseStream_ResetAll(); }
};

} // namespace

// Either callback may be empty; the two display methods test for that before calling.
Calculate2::Calculate2(LogCallback logIn, std::function<void()> clearIn) : log(std::move(logIn)), clear(std::move(clearIn))
{
}

void Calculate2::TextDisplay(const QString& line) const
{
    if (log)
        log(line);
}

void Calculate2::TextDisplayClear() const
{
    if (clear)
        clear();
}

bool Calculate2::OpenFiles(QStringList& files, OpenedStream& stream, int maxCount, int colorID, int fitsOrientation,
                           double scaleFactor, ListUse use, unsigned& N)
{
    if (files.size() < 2) {
        TextDisplay(QStringLiteral("Error :   images available < 2 !)"));
        return false;
    }
    // Only the first name is looked at, so FITS files further down a mixed list do not trigger
    // this refusal.
    if (colorID == 0 && IsFitsName(files.first())) {
        TextDisplay(QStringLiteral("Warning :   no Decode parameters are defined for  FITS List oF Files !"));
        return false;
    }
    // Scale and orientation are set before the first frame is read, so that frame is loaded under
    // the same settings as the later ones.
    stream.ScaleFactor = scaleFactor;
    stream.FitsOrientation = fitsOrientation;
    // The use argument changes nothing but the wording of this error.
    if (stream.OpenListOfFiles(files, colorID) == 0) {
        TextDisplay(use == ListUse::Mean ? QStringLiteral("ERROR :   opening files :   Calculate2::MeanOfFiles ! ")
                                         : QStringLiteral("ERROR :   opening files :   compatibility test !"));
        return false;
    }
    // Without decode parameters (0) the list keeps the code its reader found
    // in the data: grey or colour files are then read as they are.
    if (colorID != 0)
        stream.SetColorId(colorID);
    stream.SetLoadMode(FILES_ARE_LOADED);
    // Reading frame 0 now shows early whether the list is usable and provides the model frame for
    // the checks that follow.
    if (!stream.GetOneFrameFromFilesList(0, stream.currentImage) || stream.currentImage.empty()) {
        TextDisplay(QStringLiteral("ERROR :  opening first file of list !"));
        return false;
    }
    N = Limited(unsigned(files.size()), maxCount);
    return true;
}

bool Calculate2::OpenVideo_SERorAVI(const QString& video, OpenedStream& stream, int colorID, int fitsOrientation,
                                    double scaleFactor)
{
    // A video needs a colour code in every case, whereas a file list without one is refused only
    // when it starts with a FITS file.
    if (colorID == 0) {
        TextDisplay(QStringLiteral("ERROR :   SER or AVI :  Decoder not defined !"));
        return false;
    }
    if (!QFileInfo::exists(video)) {
        TextDisplay(QStringLiteral("Warning :   Video File not found !"));
        return false;
    }
    const QString suffix = QFileInfo(video).suffix().toLower();
    if (suffix != QLatin1String("avi") && suffix != QLatin1String("ser")) {
        TextDisplay(QStringLiteral("Warning :   Video File not loaded !"));
        return false;
    }
    stream.ScaleFactor = scaleFactor;
    stream.FitsOrientation = fitsOrientation;
    const bool avi = suffix == QLatin1String("avi");
    const unsigned frames = avi ? stream.OpenVideoAVI(video, colorID) : stream.OpenVideoSER(video, colorID);
    // As with file lists, fewer than two frames are nothing to stack.
    if (frames < 2) {
        TextDisplay(avi ? stream.AviOpenFailureLine() : QStringLiteral("ERROR :    opening SER file    number of images < 2"));
        return false;
    }
    stream.SetLoadMode(avi ? AVI_IS_LOADED : SER_IS_LOADED);
    stream.SetColorId(colorID);
    const bool read = avi ? stream.GetOneFrameFromAVI(0, stream.currentImage)
                          : stream.GetOneFrameFromSER(0, stream.currentImage);
    if (!read || stream.currentImage.empty()) {
        TextDisplay(avi ? QStringLiteral(
                              "ERROR :    reading first AVI image   -   probably Codec not supported by Velmorquasin ?")
                        : QStringLiteral("ERROR :    reading first SER image   -   probably Codec compatibility ?"));
        return false;
    }
    return true;
}

bool Calculate2::OpenVideoCount(const QString& video, OpenedStream& stream, int maxCount, int colorID,
                                int fitsOrientation, double scaleFactor, unsigned cap, unsigned& N)
{
    if (!OpenVideo_SERorAVI(video, stream, colorID, fitsOrientation, scaleFactor))
        return false;
    // The smaller of limit and cap wins: 1500 frames with limit 0 and cap 200 give 200, with limit
    // 50 they give 50. A cap of ~0u, the largest unsigned value, has no effect.
    N = std::min(Limited(stream.framesCount, maxCount), cap);
    return true;
}

bool Calculate2::OnFiles(QStringList& files, int maxCount, int colorID, int fitsOrientation, double scaleFactor,
                         ListUse use, const StreamWork& work)
{
    OpenedStream stream(nullptr);
    stream.SetLogCallbacks(log);
    StreamCloser closer{stream};
    unsigned N = 0;
    // The && keeps work from running unless opening succeeded, so a lambda can count on a filled
    // currentImage and a valid N.
    return OpenFiles(files, stream, maxCount, colorID, fitsOrientation, scaleFactor, use, N) && work(stream, N);
}

bool Calculate2::OnVideo(const QString& video, int maxCount, int colorID, int fitsOrientation, double scaleFactor,
                         unsigned cap, const StreamWork& work)
{
    OpenedStream stream(nullptr);
    stream.SetLogCallbacks(log);
    StreamCloser closer{stream};
    unsigned N = 0;
    return OpenVideoCount(video, stream, maxCount, colorID, fitsOrientation, scaleFactor, cap, N) && work(stream, N);
}

// The list is taken by value because OpenFiles works on a non-const reference; the caller's list
// stays as it was.
bool Calculate2::MeanOfFiles(QStringList files, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                             const cv::Mat& offset, double scaleFactor)
{
    return OnFiles(files, maxCount, colorID, fitsOrientation, scaleFactor, ListUse::Mean,
                   [&](OpenedStream& stream, unsigned N) {
        // An empty offset switches the correction off.
        return stream.MeanOf_OpenedFiles(N, result, !offset.empty(), offset);
    });
}

bool Calculate2::MedianOfFiles(QStringList files, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                               const cv::Mat& offset, double scaleFactor)
{
    return OnFiles(files, maxCount, colorID, fitsOrientation, scaleFactor, ListUse::Other,
                   [&](OpenedStream& stream, unsigned N) {
        return stream.MedianOf_OpenedFiles(N, result, !offset.empty(), offset);
    });
}

bool Calculate2::MeanOfVideo(const QString& video, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                             const cv::Mat& offset, double scaleFactor)
{
    return OnVideo(video, maxCount, colorID, fitsOrientation, scaleFactor, ~0u, [&](OpenedStream& stream, unsigned N) {
        return stream.MeanOf_OpenedFiles(N, result, !offset.empty(), offset);
    });
}

bool Calculate2::MedianOfVideo(const QString& video, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                               const cv::Mat& offset, double scaleFactor)
{
    // A median needs a pixel's values from all frames together, where a mean can do with a running
    // sum. Hence the cap of 200 here and none in MeanOfVideo; MedianOfVideo_withMean takes longer
    // videos in full.
    return OnVideo(video, maxCount, colorID, fitsOrientation, scaleFactor, 200u, [&](OpenedStream& stream, unsigned N) {
        return stream.MedianOf_OpenedFiles(N, result, !offset.empty(), offset);
    });
}

bool Calculate2::OffsetMatches(const OpenedStream& stream, const cv::Mat& offset)
{
    if (offset.empty())
        return true;
    const cv::Mat& first = stream.currentImage;
    // Channels and size are compared, but not the pixel depth. The stream must be open already, as
    // the first frame is the measure.
    if (offset.channels() == first.channels() && offset.rows == first.rows && offset.cols == first.cols)
        return true;
    TextDisplay(QStringLiteral("ERROR :  Auxiliary file must have same number of channels and size !"));
    return false;
}

// Works in two stages: the accumulator averages groups of frames into slices in the temp folder,
// then MedianOfFiles takes the median of those slices. If 100 frames are split 10 by 10, the
// median handles 10 images instead of 100.
bool Calculate2::MedianOfMeans(OpenedStream& stream, unsigned N, cv::Mat& result, int colorID, const cv::Mat& offset,
                               bool video)
{
    const cv::Mat first = stream.currentImage;
    StackAccumulator accumulator(int(N), first.cols, first.rows, first.type(), QDir::tempPath());
    if (!accumulator.SetStackingMode(StackAccumulator::ModeMedianOfMeans)) {
        TextDisplay(QStringLiteral("ERROR :  mat not inserted !"));
        accumulator.Clear();
        return false;
    }
    unsigned inserted = 0;
    cv::Mat frame;
    for (unsigned i = 0; i < N; ++i) {
        if (!stream.GetOneFrameFromStream(i, frame) || frame.empty()) {
            // An unreadable file is logged and skipped, and the rest of the list goes on; an
            // unreadable video frame ends the whole operation.
            if (!video) {
                TextDisplay(QStringLiteral("ERROR :  opening a file of list  :   %1 ").arg(i));
                continue;
            }
            TextDisplay(stream.IsAVILoaded() ? QStringLiteral("ERROR :  during first AVI reading !")
                                             : QStringLiteral("ERROR :  during first SER file reading !"));
            // Slices written so far are this process's own: the clean-up at close removes them.
            return false;
        }
        // The rectangle covers the full frame from its corner, so frames are stacked without any
        // shift.
        if (!accumulator.AddFrame(frame, cv::Rect(0, 0, frame.cols, frame.rows))) {
            TextDisplay(QStringLiteral("ERROR :  mat not inserted !"));
            continue;
        }
        ++inserted;
    }
    // The last slices are still being written.
    if (!accumulator.WaitForSlices())
        TextDisplay(QStringLiteral("ERROR :  mat not inserted !"));
    TextDisplay(QStringLiteral("Inserted mats :  %1 / %2 ").arg(inserted).arg(N));
    const auto split = accumulator.GetGroupSplit();
    // This opens a second stream on the slices. Orientation 1 and scale 1.0 are passed because the
    // first stream has already applied the caller's values. The offset is used only here, on the
    // means and not on single frames. With fewer than two slices OpenFiles refuses the list and
    // the result is false.
    const bool done = MedianOfFiles(accumulator.GetTempFileList(), 0, result, colorID, 1, offset, 1.0);
    if (done)
        TextDisplay(QStringLiteral("OK :   Median of mean of  %1 files      %2  x   %3")
                        .arg(N)
                        .arg(split.first)
                        .arg(split.second));
    else
        TextDisplay(video ? QStringLiteral("ERROR 2 END !") : QStringLiteral("ERROR 1 END !"));
    // Clear() has to wait until here because the median reads the accumulator's temp files.
    accumulator.Clear();
    return done;
}

bool Calculate2::MedianOfFiles_withMean(QStringList files, cv::Mat& result, int colorID, int fitsOrientation,
                                        const cv::Mat& offset, int maxCount, double scaleFactor)
{
    return OnFiles(files, maxCount, colorID, fitsOrientation, scaleFactor, ListUse::Other,
                   [&](OpenedStream& stream, unsigned N) {
        // The cheap checks of offset and memory come first, so a hopeless run stops before frames
        // are read and slices written.
        if (!OffsetMatches(stream, offset))
            return false;
        double megabytes = 0.0;
        // The estimate is derived from the first frame and ends up in megabytes; above 2000 the
        // run is given up and the figure logged.
        if (Calculate::Memory_StackExceeds(stream.currentImage, 13, megabytes, 2000.0)) {
            TextDisplay(QStringLiteral("In MedianOf_OpenedFiles()  :   required MegaBytes   %1")
                            .arg(QString::number(megabytes, 'g', 6)));
            TextDisplay(QStringLiteral("WARNING  :   Limit of Memory  :  operation is aborted ! "));
            return false;
        }
        return MedianOfMeans(stream, N, result, colorID, offset, false);
    });
}

bool Calculate2::MedianOfVideo_withMean(const QString& video, cv::Mat& result, int colorID, int fitsOrientation,
                                        const cv::Mat& offset, int maxCount, double scaleFactor)
{
    return OnVideo(video, maxCount, colorID, fitsOrientation, scaleFactor, ~0u, [&](OpenedStream& stream, unsigned N) {
        return OffsetMatches(stream, offset) && MedianOfMeans(stream, N, result, colorID, offset, true);
    });
}

bool Calculate2::SigmaClipped(OpenedStream& stream, unsigned N, cv::Mat& result, const cv::Mat& offset,
                              double clipping)
{
    if (!OffsetMatches(stream, offset))
        return false;
    cv::Mat deviation, mean, low, high;
    // First of two passes over the same N frames. Both must get the same offset, or the limits
    // would be compared with values on another level.
    if (!stream.MeanAndStdDevOf_OpenedFiles(N, deviation, mean, offset)) {
        TextDisplay(QStringLiteral("ERROR :  on_pushButton_StDev_Video_clicked !"));
        RestoreWaitCursor();
        return false;
    }
    stream.SigmaClip_Limits(mean, low, high, deviation, clipping, clipping);
    // The second pass applies the limits built from the first one's mean and deviation, and only
    // this pass fills result.
    if (!stream.StdDevOf_OpenedFiles_Calculate(N, result, low, high, mean, offset)) {
        TextDisplay(QStringLiteral("ERROR :  StdDevOf_OpenedFiles_Calculate"));
        return false;
    }
    return true;
}

bool Calculate2::StdDevOfFiles(QStringList files, cv::Mat& result, int colorID, int fitsOrientation,
                               const cv::Mat& offset, double clipping, int maxCount, double scaleFactor)
{
    return OnFiles(files, maxCount, colorID, fitsOrientation, scaleFactor, ListUse::Other,
                   [&](OpenedStream& stream, unsigned N) {
        return SigmaClipped(stream, N, result, offset, clipping);
    });
}

bool Calculate2::StdDevOfVideo(const QString& video, cv::Mat& result, int colorID, int fitsOrientation,
                               const cv::Mat& offset, double clipping, int maxCount, double scaleFactor)
{
    return OnVideo(video, maxCount, colorID, fitsOrientation, scaleFactor, ~0u, [&](OpenedStream& stream, unsigned N) {
        return SigmaClipped(stream, N, result, offset, clipping);
    });
}

bool Calculate2::MeanFromAccumulator(const StackAccumulator& accumulator, cv::Mat& result)
{
    const cv::Mat sum = accumulator.GetSumMat();
    switch (accumulator.GetMode()) {
    case StackAccumulator::ModeCount:
        // In this mode one count holds for all pixels, so a single division is enough; the test
        // keeps out a division by zero.
        if (sum.empty() || accumulator.GetCount() <= 0)
            return false;
        result = sum / double(accumulator.GetCount());
        return true;
    case StackAccumulator::ModeWeighted:
    case StackAccumulator::ModeExpanded: {
        const RectCoverage& weights = accumulator.GetWeights();
        // The loop below uses one pair of coordinates for both, so the weights must have exactly
        // the size of the sum.
        if (sum.empty() || weights.Size() != sum.size())
            return false;
        // Row by row against the weights, with no weight image: a pixel no
        // frame covered is 0, not the division's NaN.
        cv::Mat out(sum.size(), sum.type());
        const int cn = sum.channels();
        weights.ForEachRow([&](int y, const int* w) {
            // Rows are read as 32-bit floats, so the sum must be of that type; nothing here checks
            // it.
            const float* s = sum.ptr<float>(y);
            float* o = out.ptr<float>(y);
            // Channels lie side by side, so channel 2 of pixel 10 in a three-channel image is at
            // index 32. The weight is per pixel and shared by its channels: a sum of 200 with
            // weight 4 gives 50.
            for (int x = 0; x < sum.cols; ++x)
                for (int k = 0; k < cn; ++k)
                    o[x * cn + k] = w[x] > 0 ? s[x * cn + k] / float(w[x]) : 0.0f;
        });
        result = out;
        return true;
    }
    // Other modes, ModeMedianOfMeans among them, have no mean to give here, and result stays
    // unchanged.
    default:
        return false;
    }
}
