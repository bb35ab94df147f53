/*
 * Writes frames of the loaded source to a new SER or AVI file, either one by one
 * (VideoToVideo_Write) or with consecutive frames merged into one (CompactVideo_Write). Both open
 * an ExportOutput, bring dark and flat once to the shape and depth of the working frames, then
 * read, crop, calibrate and write in a loop. Once that loop has begun, a read or write error, a
 * bad crop or a stop request ends in Discard and a return of 0; Finish is reached only after the
 * last frame. The result is otherwise the number of frames written.
 */
#include "io/OpenedStream.h"

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Rect.h"
#include "io/AVIWriter.h"
#include "io/ExportCalibration.h"
#include "io/SERWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace {

// Where an export puts its frames: a SER or an AVI file, written under a
// temporary name and put in place only when finished.
class ExportOutput
{
public:
    virtual ~ExportOutput() = default;
    // frameTime: the frame's time from a SER source's trailer, when it has one.
    virtual bool Write(const cv::Mat& frame, int frameNumber, const std::optional<std::int64_t>& frameTime) = 0;
    // Called once, after the last Write. The export counts as done only if this returns true.
    virtual bool Finish() = 0;
    virtual void Discard() = 0;
};

// A SER source's dates and frame times are carried over.
class SerOutput : public ExportOutput
{
public:
    // The announced count is what the caller asked for; the loop may end earlier when the source
    // runs out of frames.
    bool Open(const OpenedStream& source, const QString& name, cv::Size size, int channels, int depth, int announced)
    {
        std::int64_t local = 0, utc = 0;
        source.SourceDates(local, utc);
        writer.SetDates(local, utc);
        return writer.Open(name, size.width, size.height, channels, depth, announced);
    }
    bool Write(const cv::Mat& frame, int, const std::optional<std::int64_t>& frameTime) override
    {
        return writer.WriteFrame(frame, frameTime);
    }
    bool Finish() override { return writer.Close(); }
    void Discard() override { writer.Cancel(); }

private:
    SERWriter writer;
};

class AviOutput : public ExportOutput
{
public:
    bool Open(const QString& name, cv::Size size, bool isGrey)
    {
        grey = isGrey;
        // encodeName returns a temporary byte array, so the pointer is valid only for the duration
        // of this call.
        return writer.Open(QFile::encodeName(name).constData(), size.width, size.height, grey);
    }
    // The frame time is dropped here; only the SER output passes it on.
    bool Write(const cv::Mat& frame, int frameNumber, const std::optional<std::int64_t>&) override
    {
        return writer.WriteMat(frame, frameNumber, grey);
    }
    bool Finish() override { return writer.Close(); }
    void Discard() override { writer.Discard(); }

private:
    AVIWriter writer;
    bool grey = false;
};

// An empty roi turns cropping off instead of making the export fail.
bool CropApplies(bool crop, const cv::Rect& roi)
{
    return crop && roi.area() > 0;
}

}  // namespace

// Brings a dark or flat to the form of the frames it will be applied to: same crop, depth and
// size. The image must match the uncropped reference in size and channels, because roi is given in
// full-frame coordinates. An empty result means "no calibration", and ExportCalibration_Apply then
// skips that step.
cv::Mat ExportCalibration_Prepare(const cv::Mat& image, const cv::Mat& reference, int depth, bool crop,
                                  const cv::Rect& roi, cv::Size size)
{
    if (image.empty() || image.size() != reference.size() || image.channels() != reference.channels())
        return cv::Mat();
    if (crop && !Calculate::IsRectInMat(roi, image))
        return cv::Mat();
    // Only a header is made here, sharing pixels with the caller's image. The conversion below
    // changes the depth and so allocates a new buffer, which leaves the caller's pixels as they
    // were.
    cv::Mat out = crop ? image(roi) : image;
    if (out.depth() != depth) {
        // 257 maps the full 8-bit range onto the full 16-bit one: 255 x 257 = 65535, and 65535 /
        // 257 = 255.
        const double scale = depth == CV_8U ? 1.0 / 257.0 : out.depth() == CV_8U ? 257.0 : 1.0;
        out.convertTo(out, CV_MAKETYPE(depth, out.channels()), scale);
    }
    // An empty size asks for no resizing, which is how CompactVideo_Write calls this.
    if (!size.empty() && out.size() != size) {
        cv::Mat resized;
        cv::resize(out, resized, size, 0, 0, cv::INTER_LINEAR);
        out = resized;
    }
    return out;
}

// Works in place on the frame. Dark comes before flat, so that the division acts on the signal
// without its dark level. The frame must already have the depth and size that
// ExportCalibration_Prepare was given.
void ExportCalibration_Apply(cv::Mat& frame, const cv::Mat& dark, const cv::Mat& flat)
{
    if (!dark.empty())
        Calculate::Dark_Subtract(frame, dark, frame);
    if (!flat.empty())
        Calculate::Flat_Divide(frame, flat, frame);
}

// firstFrame counts from 1. frameCount limits the frames written, not those looked at: with
// onlyChecked, unchecked frames are passed over and the loop goes on until enough are written or
// the source ends. factor scales the width and height of the picture.
unsigned OpenedStream::VideoToVideo_Write(bool toAvi, const QString& fileName, unsigned frameCount, unsigned firstFrame,
                                          bool crop, const cv::Rect& roi, bool applyLevels, int blackLevel, double gain,
                                          bool invert, bool onlyChecked, double factor, const cv::Mat& dark,
                                          const cv::Mat& flat, const StopCallback& stop)
{
    crop = CropApplies(crop, roi);
    const cv::Size base = crop ? roi.size() : currentImage.size();
    // The cast cuts fractions off: 641 x 0.5 gives 320. A factor so small that a side becomes 0 is
    // refused below, before a file is opened.
    const cv::Size outSize(int(base.width * factor), int(base.height * factor));
    const bool sixteen = currentImage.depth() == CV_16U;
    const int channels = currentImage.channels();
    if (outSize.width <= 0 || outSize.height <= 0 || currentImage.empty())
        return 0;

    std::unique_ptr<ExportOutput> output;
    if (toAvi) {
        auto avi = std::make_unique<AviOutput>();
        if (!avi->Open(fileName, outSize, channels != 3)) {
            avi->Discard();
            TextDisplay(QStringLiteral(" ERROR :  output avi not opened :  %1").arg(fileName));
            return 0;
        }
        output = std::move(avi);
    }
    cv::Mat frame;
    // Frame 0 is read as a sample: its size and depth decide how dark and flat are prepared. The
    // AVI is already open at this point and must be discarded on failure, while the SER is opened
    // only afterwards.
    if (!GetOneFrameFromStream(0, frame) || frame.empty()) {
        if (output)
            output->Discard();
        return 0;
    }
    if (!toAvi) {
        auto ser = std::make_unique<SerOutput>();
        if (!ser->Open(*this, fileName, outSize, channels, sixteen ? 16 : 8, int(frameCount)))
            return 0;
        output = std::move(ser);
    }
    // AVI frames are 8-bit: 16-bit data is scaled before anything else.
    const bool scaleTo8 = toAvi && frame.depth() == CV_16U;
    const int workDepth = scaleTo8 ? CV_8U : frame.depth();
    // Dark and flat take the same crop and resize as the frames, so their pixels still correspond
    // when applied to the resized frame.
    const cv::Mat darkUsed = ExportCalibration_Prepare(dark, frame, workDepth, crop, roi, outSize);
    const cv::Mat flatUsed = ExportCalibration_Prepare(flat, frame, workDepth, crop, roi, outSize);

    // Turns the 1-based number into a 0-based stream index; 0 and 1 both mean the first frame.
    unsigned index = firstFrame > 0 ? firstFrame - 1 : 0;
    if (frameCount == 0 || index >= framesCount) {
        output->Discard();
        TextDisplayClear();
        return 0;
    }
    unsigned n = 0;
    for (;;) {
        // The stream index and the place in the frames list differ once the list is sorted, so the
        // checked mark is looked up through the translated position.
        unsigned position = index;
        const bool wanted = !onlyChecked || (GetPosition_FromStreamPosition(index, position) && IsFrameChecked(position));
        if (wanted) {
            if (!GetOneFrameFromStream(index, frame) || frame.empty()) {
                output->Discard();
                TextDisplay(QStringLiteral("ERROR :   reading frame %1 , no file written").arg(index + 1));
                return 0;
            }
            if (n % 25 == 0) {
                TextDisplayClear();
                TextDisplay(QStringLiteral("Frames recorded :   %1 / %2").arg(n).arg(frameCount));
            }
            if (scaleTo8)
                frame.convertTo(frame, CV_MAKETYPE(CV_8U, frame.channels()), 1.0 / 257.0);
            // Tested for each frame, since taking a region outside a cv::Mat throws an exception.
            if (crop) {
                if (!Calculate::IsRectInMat(roi, frame)) {
                    output->Discard();
                    return 0;
                }
                frame = frame(roi);
            }
            // The resize fills a separate buffer, even when the size stays the same, so
            // calibration and levels do not alter the frame that was read.
            cv::Mat resized;
            cv::resize(frame, resized, outSize, 0, 0, cv::INTER_LINEAR);
            ExportCalibration_Apply(resized, darkUsed, flatUsed);
            if (applyLevels && !Calculate::ApplyOffsetGain(resized, resized, blackLevel, gain, invert)) {
                output->Discard();
                return 0;
            }
            // Lets pending user events run first, so that a stop request made in the window can be
            // seen by stop(). Other event handlers may run here too, in the middle of the export.
            QCoreApplication::processEvents();
            if (stop && stop()) {
                output->Discard();
                TextDisplay(QStringLiteral("Export stopped : no file written"));
                return 0;
            }
            // The output number n has no gaps, but the time is looked up by the source index, so
            // it stays with its frame when others are skipped.
            if (!output->Write(resized, int(n), SourceFrameTime(index))) {
                output->Discard();
                TextDisplay(QStringLiteral("ERROR :   writing %1 , no file written").arg(fileName));
                return 0;
            }
            ++n;
        }
        // Tested before the index moves on, so it stays below framesCount. With 100 frames,
        // firstFrame 91 and frameCount 20, indexes 90 to 99 are read and 10 is returned.
        if (n >= frameCount || index + 1 >= framesCount)
            break;
        ++index;
    }
    const bool finished = output->Finish();
    TextDisplayClear();
    if (!finished) {
        TextDisplay(QStringLiteral("ERROR :   writing %1 , no file written").arg(fileName));
        return 0;
    }
    return n;
}

unsigned OpenedStream::VideoToVideo_WriteSER(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                             const cv::Rect& roi, bool applyLevels, int blackLevel, double gain,
                                             bool invert, bool onlyChecked, double factor, const cv::Mat& dark,
                                             const cv::Mat& flat, const StopCallback& stop)
{
    return VideoToVideo_Write(false, fileName, frameCount, firstFrame, crop, roi, applyLevels, blackLevel, gain, invert,
                              onlyChecked, factor, dark, flat, stop);
}

unsigned OpenedStream::VideoToVideo_WriteAVI(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                             const cv::Rect& roi, bool applyLevels, int blackLevel, double gain,
                                             bool invert, bool onlyChecked, double factor, const cv::Mat& dark,
                                             const cv::Mat& flat, const StopCallback& stop)
{
    return VideoToVideo_Write(true, fileName, frameCount, firstFrame, crop, roi, applyLevels, blackLevel, gain, invert,
                              onlyChecked, factor, dark, flat, stop);
}

// Merges each run of groupSize consecutive frames into one, as a sum or a mean; checked marks play
// no part. One unreadable frame in a group drops the whole export, so the requested range should
// hold complete groups. factor scales brightness here, not picture size.
unsigned OpenedStream::CompactVideo_Write(bool toAvi, const QString& fileName, unsigned frameCount, unsigned firstFrame,
                                          bool crop, const cv::Rect& roi, bool mean, int groupSize, double factor,
                                          const cv::Mat& dark, const cv::Mat& flat, bool output16,
                                          const StopCallback& stop)
{
    crop = CropApplies(crop, roi);
    if (currentImage.empty() || groupSize < 1)
        return 0;
    const cv::Size outSize = crop ? roi.size() : currentImage.size();
    const int channels = currentImage.channels();
    const bool sixteen = !toAvi && (currentImage.depth() == CV_16U || output16);
    // Integer division leaves out an incomplete last group: 103 frames in groups of 10 give 10
    // output frames.
    const unsigned outFrames = frameCount / unsigned(groupSize);

    std::unique_ptr<ExportOutput> output;
    if (toAvi) {
        auto avi = std::make_unique<AviOutput>();
        if (!avi->Open(fileName, outSize, channels == 1)) {
            avi->Discard();
            TextDisplay(QStringLiteral(" ERROR :  output Avi not opened :  %1").arg(fileName));
            return 0;
        }
        output = std::move(avi);
    } else {
        auto ser = std::make_unique<SerOutput>();
        if (!ser->Open(*this, fileName, outSize, channels, sixteen ? 16 : 8, int(outFrames)))
            return 0;
        output = std::move(ser);
    }
    // Calibration works on 16-bit frames (8-bit data x 257).
    const cv::Mat darkUsed = ExportCalibration_Prepare(dark, currentImage, CV_16U, crop, roi, cv::Size());
    const cv::Mat flatUsed = ExportCalibration_Prepare(flat, currentImage, CV_16U, crop, roi, cv::Size());

    unsigned start = firstFrame > 0 ? firstFrame - 1 : 0;
    if (outFrames == 0 || start >= framesCount) {
        output->Discard();
        return 0;
    }
    // Doubles hold sums of 16-bit values exactly for any int groupSize, so rounding and clipping
    // wait until the final conversion.
    cv::Mat accumulator(outSize, CV_MAKETYPE(CV_64F, channels));
    cv::Mat frame;
    unsigned g = 0;
    for (;;) {
        if (g % 25 == 0) {
            TextDisplayClear();
            TextDisplay(QStringLiteral("Frames recorded :   %1 / %2").arg(g).arg(outFrames));
        }
        accumulator.setTo(cv::Scalar::all(0));
        for (unsigned i = start; i < start + unsigned(groupSize); ++i) {
            if (!GetOneFrameFromStream(i, frame) || frame.empty() || frame.channels() != channels) {
                output->Discard();
                TextDisplay(QStringLiteral("ERROR :   reading frame %1 , no file written").arg(i + 1));
                return 0;
            }
            cv::Mat part = frame;
            if (crop) {
                if (!Calculate::IsRectInMat(roi, frame)) {
                    output->Discard();
                    return 0;
                }
                part = frame(roi);
            }
            cv::Mat work;
            // Converts into a new buffer, so the in-place calibration leaves the frame read
            // untouched. An 8-bit value of 200 becomes 51400.
            part.convertTo(work, CV_MAKETYPE(CV_16U, channels), part.depth() == CV_8U ? 257.0 : 1.0);
            ExportCalibration_Apply(work, darkUsed, flatUsed);
            // Without a crop nothing has compared the frame's size yet, and cv::accumulate
            // requires equal sizes.
            if (work.size() != outSize) {
                output->Discard();
                return 0;
            }
            cv::accumulate(work, accumulator);
        }
        if (mean)
            accumulator *= 1.0 / groupSize;
        if (factor != 1.0)
            accumulator *= factor;
        // convertTo rounds and clips to the target range. Ten frames at 10000 sum to 100000, which
        // clips to 65535 in 16-bit output; with factor 0.5 the 50000 fits.
        cv::Mat result;
        if (sixteen)
            accumulator.convertTo(result, CV_MAKETYPE(CV_16U, channels));
        else
            accumulator.convertTo(result, CV_MAKETYPE(CV_8U, channels), 1.0 / 257.0);
        QCoreApplication::processEvents();
        if (stop && stop()) {
            output->Discard();
            TextDisplay(QStringLiteral("Export stopped : no file written"));
            return 0;
        }
        // A sum of frames is dated at the middle of its first and last.
        const std::optional<std::int64_t> first = SourceFrameTime(start);
        const std::optional<std::int64_t> last = SourceFrameTime(start + unsigned(groupSize) - 1);
        std::optional<std::int64_t> frameTime;
        // Adding half the difference avoids the overflow that summing two large times could cause:
        // 1000 and 1600 give 1300. If either time is absent, the frame is written without one.
        if (first && last)
            frameTime = *first + (*last - *first) / 2;
        if (!output->Write(result, int(g), frameTime)) {
            output->Discard();
            TextDisplay(QStringLiteral("ERROR :   writing %1 , no file written").arg(fileName));
            return 0;
        }
        ++g;
        start += unsigned(groupSize);
        if (g >= outFrames || start >= framesCount)
            break;
    }
    const bool finished = output->Finish();
    TextDisplayClear();
    if (!finished) {
        TextDisplay(QStringLiteral("ERROR :   writing %1 , no file written").arg(fileName));
        return 0;
    }
    return g;
}

unsigned OpenedStream::CompactVideo_WriteSER(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                             const cv::Rect& roi, bool mean, int groupSize, double factor,
                                             const cv::Mat& dark, const cv::Mat& flat, bool output16,
                                             const StopCallback& stop)
{
    return CompactVideo_Write(false, fileName, frameCount, firstFrame, crop, roi, mean, groupSize, factor, dark, flat,
                              output16, stop);
}

unsigned OpenedStream::CompactVideo_WriteAVI(const QString& fileName, unsigned frameCount, unsigned firstFrame, bool crop,
                                             const cv::Rect& roi, bool mean, int groupSize, double factor,
                                             const cv::Mat& dark, const cv::Mat& flat, const StopCallback& stop)
{
    // output16 has no effect on an AVI, whose frames are 8-bit, so false is passed.
    return CompactVideo_Write(true, fileName, frameCount, firstFrame, crop, roi, mean, groupSize, factor, dark, flat,
                              false, stop);
}
