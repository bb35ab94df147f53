// Pixel statistics over the first N frames of the loaded source: mean, mean
// with deviation, sigma-clipped mean and median. Sums are kept in double
// precision so that long 16-bit stacks lose no counts.
#include "io/OpenedStream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Roi.h"
#include "io/FitsFile.h"
#include "io/ImageHeader.h"
#include "calculate/Calculate_Median.h"
#include "calculate/Calculate_Memory.h"
#include "io/SERReader.h"

#include <atomic>
#include <memory>
#include <unistd.h>

namespace {
// Factor by which an offset is brought to the scale of the frames.
double OffsetScale(int offsetDepth, int imageDepth)
{
    if (offsetDepth == imageDepth)
        return 1.0;
    // 257 maps the full 8-bit range onto the full 16-bit one, as 255 x 257 = 65535; an offset of
    // 10 becomes 2570.
    if (imageDepth == CV_16U && offsetDepth == CV_8U)
        return 257.0;
    if (imageDepth == CV_8U && offsetDepth == CV_16U)
        return 1.0 / 257.0;
    // Other depth pairs, such as float offsets, are taken to be on the scale of the frames
    // already.
    return 1.0;
}

// Continuous double image -> 16-bit, value x factor / divisor rounded half to
// even and saturated; the division is exact, not a multiplied reciprocal.
cv::Mat ToU16(const cv::Mat& values, double factor, double divisor)
{
    // The loop walks all samples through one pointer, so row padding or another depth would be
    // read as wrong values.
    CV_Assert(values.depth() == CV_64F && values.isContinuous());
    cv::Mat out(values.rows, values.cols, CV_MAKETYPE(CV_16U, values.channels()));
    const double* in = values.ptr<double>();
    unsigned short* o = out.ptr<unsigned short>();
    const std::size_t n = values.total() * std::size_t(values.channels());
    // A sum of 5 over 2 frames gives 2.5 and is stored as 2, while 3.5 would become 4. Negative
    // values, possible after an offset, are stored as 0.
    for (std::size_t i = 0; i < n; ++i)
        o[i] = cv::saturate_cast<unsigned short>(in[i] * factor / divisor);
    return out;
}

// sqrt(|Q / N - (S / N)^2|) element by element; continuous double images.
cv::Mat DeviationOf(const cv::Mat& sum, const cv::Mat& squares, unsigned N)
{
    // This is the deviation over N, not N - 1. Samples 1 and 3 give S = 4 and Q = 10, so the
    // result is sqrt(10 / 2 - 2 x 2) = 1. N must not be zero, which the callers check beforehand.
    cv::Mat d(sum.size(), sum.type());
    const double* s = sum.ptr<double>();
    const double* q = squares.ptr<double>();
    double* o = d.ptr<double>();
    const std::size_t n = sum.total() * std::size_t(sum.channels());
    for (std::size_t i = 0; i < n; ++i) {
        const double m = s[i] / N;
        // For equal samples the rounded difference can fall just below zero; without fabs the
        // square root would then be NaN.
        o[i] = std::sqrt(std::fabs(q[i] / N - m * m));
    }
    return d;
}

// Grey weighting of a three-channel image (one-channel images pass).
cv::Mat Grey(const cv::Mat& image)
{
    // The returned header shares the pixels of the argument, so writing into the result would
    // change the input.
    if (image.channels() != 3)
        return image;
    cv::Mat grey;
    Calculate::RGBtoMono(image, grey, 0.299, 0.587, 0.114, false);
    return grey;
}

void RestoreWaitCursor()
{
    // The cast gives null when there is no application or only a console one, so the cursor is
    // touched only under a GUI. One call takes one cursor off the stack of override cursors.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

int AccumulatorType(const cv::Mat& image)
{
    return CV_MAKETYPE(CV_64F, image.channels());
}

// Exact sums of 8- or 16-bit frames: added into 32-bit integers and folded
// into the double sum before they could pass 2^31 (32768 frames of 16 bits).
// The double sum is the same as adding each frame to it.
class ExactSum
{
public:
    // The depth of the reference fixes the way of summing for the whole life of the object:
    // integers for 8 and 16 bits, double for the rest.
    explicit ExactSum(const cv::Mat& reference)
        : integers(reference.depth() == CV_8U || reference.depth() == CV_16U)
    {
        // The double sum is made only when needed: fresh memory costs a page
        // fault per 4 KB, as much as adding several frames.
        if (integers)
            wide = cv::Mat::zeros(reference.rows, reference.cols, CV_MAKETYPE(CV_32S, reference.channels()));
        else
            total = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    }

    // A continuous frame of the reference's size and type.
    void Add(const cv::Mat& frame)
    {
        if (!integers) {
            cv::accumulate(frame, total);
            return;
        }
        // 32768 x 65535 = 2147450880 still lies below 2^31 = 2147483648. The limit is that of
        // signed integers because Fold converts a CV_32S image, which would read a larger sum as
        // negative.
        if (pending == 32768u)
            Fold();
        const std::size_t n = frame.total() * std::size_t(frame.channels());
        // The image is CV_32S but is added to as unsigned; below 2^31 both readings of the same
        // bits agree.
        unsigned* s = reinterpret_cast<unsigned*>(wide.data);
        if (frame.depth() == CV_16U)
            AddSamples(frame.ptr<ushort>(), s, n);
        else
            AddSamples(frame.ptr<uchar>(), s, n);
        ++pending;
    }

    // (sum - subtracted) x factor / N rounded to 16 bits, element by element
    // as ToU16 does it; subtracted is empty or a double image.
    cv::Mat MeanToU16(const cv::Mat& subtracted, double factor, unsigned N)
    {
        // Once a fold has taken place, part of the sum is in total, so the remaining integers must
        // join it before the division. Without a fold the mean comes straight from the integers
        // and no double image of the sum is made.
        if (!integers || !total.empty()) {
            Fold();
            return ToU16(subtracted.empty() ? total : cv::Mat(total - subtracted), factor, N);
        }
        cv::Mat out(wide.rows, wide.cols, CV_MAKETYPE(CV_16U, wide.channels()));
        const unsigned* in = reinterpret_cast<const unsigned*>(wide.data);
        const double* sub = subtracted.empty() ? nullptr : subtracted.ptr<double>();
        unsigned short* o = out.ptr<unsigned short>();
        const std::size_t n = wide.total() * std::size_t(wide.channels());
        // The same order of operations as in ToU16 is kept here, so both branches round alike.
        for (std::size_t i = 0; i < n; ++i)
            o[i] = cv::saturate_cast<unsigned short>((double(in[i]) - (sub ? sub[i] : 0.0)) * factor / N);
        return out;
    }

private:
    void Fold()
    {
        // With nothing pending the call does nothing, so MeanToU16 can call it whatever the state,
        // also for frames summed directly in double.
        if (!integers || pending == 0)
            return;
        cv::Mat d;
        wide.convertTo(d, CV_MAKETYPE(CV_64F, wide.channels()));
        // The first fold takes over the converted image instead of adding it to a zeroed one.
        if (total.empty())
            total = d;
        else
            total += d;
        // The integers and their counter are cleared together; keeping either would count frames
        // twice or fold at the wrong time.
        wide.setTo(0);
        pending = 0;
    }

    static void AddSamples(const ushort* f, unsigned* s, std::size_t n)
    {
        std::size_t i = 0;
#if CV_SIMD128
        // Eight samples are widened to two groups of four 32-bit integers and added at once. The
        // plain loop below takes the rest: of 19 samples, 16 go through here and 3 through the
        // loop.
        for (; i + 8 <= n; i += 8) {
            cv::v_uint32x4 a, b;
            cv::v_expand(cv::v_load(f + i), a, b);
            cv::v_store(s + i, cv::v_load(s + i) + a);
            cv::v_store(s + i + 4, cv::v_load(s + i + 4) + b);
        }
#endif
        for (; i < n; ++i)
            s[i] += f[i];
    }

    static void AddSamples(const uchar* f, unsigned* s, std::size_t n)
    {
        std::size_t i = 0;
#if CV_SIMD128
        // Bytes need two widening steps, 8 to 16 and 16 to 32 bits, so sixteen samples end in four
        // groups of four sums.
        for (; i + 16 <= n; i += 16) {
            cv::v_uint16x8 lo, hi;
            cv::v_expand(cv::v_load(f + i), lo, hi);
            cv::v_uint32x4 a, b, c, d;
            cv::v_expand(lo, a, b);
            cv::v_expand(hi, c, d);
            cv::v_store(s + i, cv::v_load(s + i) + a);
            cv::v_store(s + i + 4, cv::v_load(s + i + 4) + b);
            cv::v_store(s + i + 8, cv::v_load(s + i + 8) + c);
            cv::v_store(s + i + 12, cv::v_load(s + i + 12) + d);
        }
#endif
        for (; i < n; ++i)
            s[i] += f[i];
    }

    cv::Mat total;
    cv::Mat wide;
    bool integers;
    // Frames held in the integer image since the last fold; it must not pass 32768.
    unsigned pending = 0;
};

// Bytes of one band of all the frames of a banded median.
constexpr std::size_t kBandBytes = std::size_t(16) << 20;

// Rows first .. first + count - 1 of frame i into out (count rows of the
// reference's width and type), the same samples as those rows of the whole
// frame; false on a failed read.
std::function<bool(unsigned, int, int, cv::Mat&)> BandReader(OpenedStream& stream, unsigned N, const cv::Mat& reference)
{
    // Each list file stays open while the bands are read.
    constexpr unsigned kMostFiles = 256;
    // An empty function is returned wherever bands do not apply, and MedianOf_OpenedFiles then
    // falls back to whole frames. The limit on N bounds the number of files open at once.
    if (stream.IsFilesListLoaded() && reference.type() == CV_16UC1 && N <= kMostFiles
        && N <= unsigned(stream.filesList.size())) {
        // std::function needs a callable that can be copied, which a vector of unique_ptr cannot
        // be; the shared pointer also keeps the files open as long as the function lives.
        auto readers = std::make_shared<std::vector<std::unique_ptr<FitsRowsReader>>>();
        for (unsigned i = 0; i < N; ++i) {
            const QString& name = stream.filesList[int(i)];
            auto reader = std::make_unique<FitsRowsReader>();
            // One file that is not FITS, does not open or differs in size rules out bands for the
            // whole list. The readers opened so far are closed, and the whole-frame path checks
            // each file and reports the one that does not fit.
            if (!IsFitsFile(name) || !reader->Open(name) || reader->Rows() != reference.rows
                || reader->Cols() != reference.cols)
                return {};
            readers->push_back(std::move(reader));
        }
        // Orientation and scale are copied, so all bands use the same values even if the stream's
        // settings change later.
        const int orientation = stream.FitsOrientation;
        const double scale = stream.ScaleFactor;
        return [readers, orientation, scale](unsigned i, int first, int count, cv::Mat& out) {
            return (*readers)[i]->ReadRows(first, count, orientation, scale, out);
        };
    }
    SERReader* ser = stream.serReader.get();
    // Grey frames as stored, without decoding.
    if (stream.IsSERLoaded() && ser && ser->GetFile() && ser->GetChannels() == 1 && stream.GetColorId() == 1
        && reference.channels() == 1 && reference.cols == ser->GetWidth() && reference.rows == ser->GetHeight()
        && reference.elemSize() == std::size_t(ser->GetPixelDepthWorking() / 8) && N <= unsigned(ser->GetFrameCount())) {
        // The descriptor is borrowed from the reader's file, so the returned function must not be
        // used after that file is closed.
        const int fd = ser->GetFile()->handle();
        const qint64 frameBytes = ser->FrameSize();
        const qint64 rowBytes = qint64(reference.cols) * qint64(reference.elemSize());
        // The reader takes whole multipliers only.
        const double scale = reference.depth() == CV_16U ? double(int(stream.ScaleFactor)) : 1.0;
        return [fd, frameBytes, rowBytes, scale](unsigned i, int first, int count, cv::Mat& out) {
            const qint64 wanted = count * rowBytes;
            // For 16-bit frames of 100 x 50 pixels, rowBytes is 200 and frameBytes 10000; row 10
            // of frame 2 starts 2 x 10000 + 10 x 200 = 22000 bytes after the header.
            const qint64 start = SER_HEADER_SIZE + qint64(i) * frameBytes + first * rowBytes;
            // The rows are written as one run of bytes, so out must be continuous and already have
            // count rows.
            char* data = reinterpret_cast<char*>(out.data);
            for (qint64 got = 0; got < wanted;) {
                // pread takes its position as an argument and leaves the file position alone,
                // which lets several threads share the descriptor. It may return fewer bytes than
                // asked for, so the loop goes on from where it stopped.
                const ssize_t n = ::pread(fd, data + got, size_t(wanted - got), off_t(start + got));
                // Zero means the end of the file, as in a truncated recording, and a negative
                // value an error; both fail the band.
                if (n <= 0)
                    return false;
                got += n;
            }
            // Samples are stored little-endian, as the host holds them.
            if (scale != 1.0)
                out.convertTo(out, out.type(), scale);
            return true;
        };
    }
    return {};
}
}  // namespace

bool OpenedStream::ReadFrameForStatistics(unsigned i, cv::Mat& out)
{
    // The one place where the statistics choose the source by mode. With no source loaded the read
    // simply fails, and the caller shows the message.
    switch (mode) {
    case FILES_ARE_LOADED:
        // The index is tested before the list is accessed; AVI and SER indexes are passed on as
        // they are.
        return i < unsigned(filesList.size()) && GetFrameFromOneFileFromDisk(out, filesList[int(i)], true);
    case AVI_IS_LOADED:
        return GetOneFrameFromAVI(i, out);
    case SER_IS_LOADED:
        return GetOneFrameFromSER(i, out);
    default:
        return false;
    }
}

bool OpenedStream::ReadFrameLike(unsigned i, cv::Mat& out, const cv::Mat& reference, const QString& readError)
{
    // A failed read shows the caller's text, while a frame that was read but does not fit gets its
    // own message from FrameIsLike.
    if (!ReadFrameForStatistics(i, out)) {
        TextDisplay(readError);
        return false;
    }
    return FrameIsLike(i, out, reference);
}

bool OpenedStream::DecodedFrameLike(unsigned i, bool decoded, cv::Mat& read, const QString& reason, cv::Mat& out,
                                    const cv::Mat& reference, const QString& readError)
{
    // The counterpart of ReadFrameLike for a file decoded ahead by MedianOfWholeFrames. The index
    // is not checked here: the caller uses this path only when the list holds at least N files.
    const QString& name = filesList[int(i)];
    if (!decoded || read.empty()) {
        // As GetFrameFromOneFileFromDisk: a file refused for its content is named.
        if (QFileInfo::exists(name))
            TextDisplay(ImageFile_RefusalLine(name, reason));
        TextDisplay(readError);
        return false;
    }
    // The colour step is done here, on the calling thread and in list order, not in the parallel
    // decoding.
    if (!FileFrame_ApplyColorId(read, name, out)) {
        TextDisplay(readError);
        return false;
    }
    return FrameIsLike(i, out, reference);
}

bool OpenedStream::FrameIsLike(unsigned i, const cv::Mat& out, const cv::Mat& reference)
{
    // Later code walks the samples through one pointer, so a frame with gaps between its rows is
    // refused. This test comes first so that an empty frame is not reported as one of the wrong
    // size.
    if (out.empty() || !out.isContinuous()) {
        TextDisplay(QStringLiteral("ERROR :  image not loaded or not continuous !"));
        return false;
    }
    if (out.size() != reference.size() || out.type() != reference.type()) {
        // Users count from 1, so index 0 is shown as image 1.
        TextDisplay(QStringLiteral("ERROR :  image %1 has not the size, channels or depth of the first image !")
                        .arg(i + 1));
        return false;
    }
    return true;
}

QString OpenedStream::ReadErrorText() const
{
    if (mode == SER_IS_LOADED)
        return QStringLiteral("ERROR :  during first SER file reading !");
    if (mode == AVI_IS_LOADED)
        return QStringLiteral("ERROR :  during AVI reading !");
    return QStringLiteral("ERROR :  during first File reading !");
}

bool OpenedStream::CheckOffsetAndCount(unsigned N, const cv::Mat& offset, bool offsetUsed)
{
    // Size and channels must match, but the depth may differ, since the mean functions rescale the
    // offset through OffsetScale.
    if (offsetUsed) {
        if (offset.rows != currentImage.rows || offset.cols != currentImage.cols ||
            offset.channels() != currentImage.channels()) {
            TextDisplay(QStringLiteral("ERROR Compatibility:  in MeanOf_OpenedFiles()    Channels  %1 <> %2    Sizes %3 "
                                       "<> %4   %5 <> %6")
                            .arg(offset.channels())
                            .arg(currentImage.channels())
                            .arg(currentImage.cols)
                            .arg(offset.cols)
                            .arg(currentImage.rows)
                            .arg(offset.rows));
            return false;
        }
        TextDisplay(QStringLiteral("--> Offset file used"));
    }
    if (N > framesCount) {
        TextDisplay(QStringLiteral("ERROR :  Number of images > images available !"));
        return false;
    }
    // N is a divisor in all the means, and currentImage supplies the size and type that every
    // frame is compared with.
    if (N == 0 || currentImage.empty()) {
        TextDisplay(QStringLiteral("ERROR :  image not loaded or not continuous !"));
        return false;
    }
    return true;
}

bool OpenedStream::MeanOf_OpenedFiles(unsigned N, cv::Mat& out, bool useOffset, const cv::Mat& offset)
{
    if (!CheckOffsetAndCount(N, offset, useOffset))
        return false;
    // This copy of the header keeps the pixels and their format alive even if currentImage is
    // given another image during the reads.
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    // out serves as the read buffer. Letting go of its old pixels first keeps the frames from
    // being written over an image that the caller shares elsewhere.
    out.release();
    ExactSum exact(reference);
    for (unsigned i = 0; i < N; ++i) {
        // After a failure out may hold a single frame, so it has a meaning only when true is
        // returned.
        if (!ReadFrameLike(i, out, reference, ReadErrorText()))
            return false;
        exact.Add(out);
    }
    cv::Mat scaled;
    // Subtracting once from the sum also avoids clipping each frame. With frames 5 and 15 and an
    // offset of 10 the mean is (20 - 20) / 2 = 0; clipping each at zero would give 0 and 5, hence
    // 2.5.
    if (useOffset) {
        // The offset subtracted from each of the N frames, at once.
        offset.convertTo(scaled, AccumulatorType(reference), OffsetScale(offset.depth(), reference.depth()) * N);
    }
    // The result is always 16-bit: an 8-bit mean of 100 is stored as 25700.
    out = exact.MeanToU16(scaled, reference.depth() == CV_8U ? 257.0 : 1.0, N);
    return true;
}

bool OpenedStream::MeanAndStdDevOf_OpenedFiles(unsigned N, cv::Mat& deviation, cv::Mat& mean, const cv::Mat& offset)
{
    const bool offsetUsed = !offset.empty();
    if (!CheckOffsetAndCount(N, offset, offsetUsed))
        return false;
    // The reads go into a local frame, and mean and deviation are written only at the end, so a
    // failed read leaves both as they were.
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    cv::Mat squares = sum.clone();
    cv::Mat frame;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        cv::accumulate(frame, sum);
        // A squared 16-bit sample is below 2^32 and double holds whole numbers up to 2^53, so
        // these sums stay exact for about two million frames.
        cv::accumulateSquare(frame, squares);
    }
    if (offsetUsed) {
        // sum((f - o)^2) = sum(f^2) - 2 o sum(f) + N o^2, all in double.
        cv::Mat o;
        offset.convertTo(o, AccumulatorType(reference), OffsetScale(offset.depth(), reference.depth()));
        // This must precede the correction of sum, because it needs the sum of the raw frames.
        // Frames 5 and 7 with offset 2 give 74 - 2 x 2 x 12 + 2 x 4 = 34, which is 3 x 3 + 5 x 5.
        squares = squares - 2.0 * o.mul(sum) + double(N) * o.mul(o);
        sum = sum - double(N) * o;
    }
    const double x = reference.depth() == CV_16U ? 1.0 : 257.0;
    mean = ToU16(sum, x, N);
    // The deviation is reduced to one grey channel while the mean keeps its colours;
    // SigmaClip_Limits greys the mean itself to match.
    deviation = Grey(ToU16(DeviationOf(sum, squares, N), x, 1.0));
    return true;
}

bool OpenedStream::MeanAndStdDev_TwoPass(unsigned N, cv::Mat& mean, cv::Mat& deviation)
{
    // The frames are read twice, first for the mean and then for the distances from it, which
    // avoids the difference of two large sums at the price of double reading. No offset is
    // applied.
    if (!CheckOffsetAndCount(N, cv::Mat(), false))
        return false;
    // The variance is divided by N - 1, which is zero for a single frame.
    if (N < 2) {
        TextDisplay(QStringLiteral("ERROR :  Number of images > images available !"));
        return false;
    }
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    cv::Mat frame;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        cv::accumulate(frame, sum);
    }
    cv::Mat m;
    // The mean is kept in double for the second pass; the rounded 16-bit one would add its
    // rounding error to every difference.
    sum.convertTo(m, CV_64F, 1.0 / N);
    cv::Mat squares = cv::Mat::zeros(sum.size(), sum.type());
    cv::Mat diff;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        frame.convertTo(diff, CV_64F);
        diff -= m;
        cv::accumulateSquare(diff, squares);
    }
    // Samples 1 and 3 have squared distances adding up to 2, so the result is sqrt(2 / 1) = 1.41,
    // where MeanAndStdDevOf_OpenedFiles gives 1.
    cv::Mat d = squares / double(N - 1);
    cv::sqrt(d, d);
    const double x = reference.depth() == CV_16U ? 1.0 : 257.0;
    mean = ToU16(sum, x, N);
    // Unlike in the one-pass method, a colour deviation keeps its three channels here.
    deviation = ToU16(d, x, 1.0);
    return true;
}

void OpenedStream::SigmaClip_Limits(const cv::Mat& mean, cv::Mat& low, cv::Mat& high, const cv::Mat& deviation,
                                    double k1, double k2) const
{
    // On unusable input low and high are left untouched, so the caller has to notice this from
    // their size.
    if (mean.empty() || deviation.size() != mean.size())
        return;
    const cv::Mat m = Grey(mean);
    cv::Mat dev = deviation;
    if (dev.type() != m.type())
        deviation.convertTo(dev, m.type());
    // A mean of 1000 with deviation 50, k1 = 2 and k2 = 3 gives the limits 900 and 1150. With a
    // 16-bit mean the results saturate: 100 - 2 x 60 becomes 0, and then no sample can lie below
    // the limit.
    cv::addWeighted(m, 1.0, dev, -k1, 0.0, low, m.depth());
    cv::addWeighted(m, 1.0, dev, k2, 0.0, high, m.depth());
}

void OpenedStream::SigmaClip_MaskOutOfLimits(const cv::Mat& frame, cv::Mat& mask, const cv::Mat& low,
                                             const cv::Mat& high) const
{
    // The mask is not changed when the sizes differ; StdDevOf_OpenedFiles_Calculate checks them
    // before its loop for this reason.
    if (frame.size() != low.size() || frame.size() != high.size())
        return;
    cv::Mat g;
    // The limits are on the 16-bit scale, so a sample of 100 from an 8-bit source is compared as
    // 25700. Samples made negative by an offset are compared as 0.
    frame.convertTo(g, CV_16U, currentImage.depth() == CV_8U ? 257.0 : 1.0);
    // Colour frames are judged by their grey value, which gives one mask for all three channels
    // and so replaces a pixel as a whole.
    if (currentImage.channels() == 3 || g.channels() == 3)
        g = Grey(g);
    cv::Mat lo = low, hi = high;
    if (lo.type() != g.type())
        low.convertTo(lo, g.type());
    if (hi.type() != g.type())
        high.convertTo(hi, g.type());
    cv::Mat below, above;
    // Both comparisons are strict: a sample equal to a limit is kept. When low and high are equal,
    // only that one value passes.
    cv::compare(g, lo, below, cv::CMP_LT);
    cv::compare(g, hi, above, cv::CMP_GT);
    cv::bitwise_or(below, above, mask);
}

void OpenedStream::SigmaClip_ReplaceMasked(const cv::Mat& frame, cv::Mat& result, const cv::Mat& mean,
                                           const cv::Mat& mask) const
{
    if (frame.size() != mask.size() || frame.size() != mean.size() || mean.channels() != frame.channels())
        return;
    // This copies the header only, so the replacement below also changes the pixels of frame. The
    // caller has to treat frame as used up; the clipping loop fills it anew for every image.
    result = frame;
    cv::Mat m = mean;
    if (m.depth() != frame.depth())
        mean.convertTo(m, frame.depth());
    // Only samples with a nonzero mask are overwritten. Mean and frame must be on the same scale,
    // as only the depth is converted here.
    m.copyTo(result, mask);
}

bool OpenedStream::StdDevOf_OpenedFiles_Calculate(unsigned N, cv::Mat& result, const cv::Mat& low,
                                                  const cv::Mat& high, const cv::Mat& mean, const cv::Mat& offset)
{
    // The result is the sigma-clipped mean. Samples outside the limits are replaced by the mean
    // and the divisor stays N: for 16-bit samples 10, 12 and 200, limits 5 to 20 and mean 11, it
    // is (10 + 12 + 11) / 3 = 11.
    const bool offsetUsed = !offset.empty();
    if (!CheckOffsetAndCount(N, offset, offsetUsed))
        return false;
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    const cv::Size size = reference.size();
    // The two helpers return silently on a mismatch, so without this test the loop would add
    // images that were never clipped.
    if (low.size() != size || high.size() != size || mean.size() != size || mean.channels() != reference.channels()) {
        TextDisplay(QStringLiteral("ERROR :  sigma clipping mean or limits have not the size of the images !"));
        return false;
    }
    cv::Mat meanF;
    // The mean arrives on the 16-bit scale and must return to that of the frames before it
    // replaces samples: 25700 becomes 100 for an 8-bit source.
    mean.convertTo(meanF, CV_32F, reference.depth() == CV_8U ? 1.0 / 257.0 : 1.0);
    cv::Mat o;
    if (offsetUsed)
        offset.convertTo(o, CV_32F, OffsetScale(offset.depth(), reference.depth()));
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    cv::Mat frame, f, mask, r;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        // Float holds every 16-bit value exactly and lets a sample go below zero after the offset,
        // so 3 - 5 enters the sum as -2 instead of being clipped.
        frame.convertTo(f, CV_32F);
        if (offsetUsed)
            f -= o;
        SigmaClip_MaskOutOfLimits(f, mask, low, high);
        SigmaClip_ReplaceMasked(f, r, meanF, mask);
        cv::accumulate(r, sum);
    }
    result = ToU16(sum, reference.depth() == CV_16U ? 1.0 : 257.0, N);
    return true;
}

bool OpenedStream::MedianOf_OpenedFiles(unsigned N, cv::Mat& out, bool useOffset, cv::Mat offset)
{
    // The comparison relies on the order of the mode values: those below FILES_ARE_LOADED are
    // refused.
    if (mode < FILES_ARE_LOADED || N == 0)
        return false;
    double megaBytes = 0.0;
    // The test is for the stack of N frames and comes before the choice of method, so it also
    // stops medians that would be read in bands.
    if (Calculate::Memory_StackExceeds(currentImage, int(N), megaBytes, 2000.0)) {
        TextDisplay(QStringLiteral("In MedianOf_OpenedFiles()  :   required MegaBytes   %1").arg(megaBytes));
        TextDisplay(QStringLiteral("WARNING  :   Limit of Memory  :  operation is aborted ! "));
        return false;
    }
    if (useOffset) {
        if (offset.channels() != currentImage.channels() || offset.size() != currentImage.size()) {
            RestoreWaitCursor();
            TextDisplay(QStringLiteral("ERROR :  Offset file must have same format !"));
            return false;
        }
        // cv::subtract without a given output type needs both images in one depth, so the offset
        // is matched before any frame is read.
        Calculate::Depth_MatchReference(currentImage, offset);
        TextDisplay(QStringLiteral("INFO :  Offset file used"));
    }
    const QString firstError = mode == AVI_IS_LOADED   ? QStringLiteral("ERROR :  during first AVI reading !")
                               : mode == SER_IS_LOADED ? QStringLiteral("ERROR :  during first SER file reading !")
                                                       : QStringLiteral("ERROR :  during first File reading !");
    const QString laterError = mode == AVI_IS_LOADED ? QStringLiteral("ERROR :  during AVI reading !")
                               : mode == SER_IS_LOADED
                                   ? QStringLiteral("ERROR :  during SER file reading !")
                                   : QStringLiteral("ERROR :  FILES_ARE_LOADED  cv::GetFrameFromOneFileFromDisk !");
    // A failed read gives the current image back as it was.
    const cv::Mat before = currentImage;
    cv::Mat frame;
    if (!ReadFrameForStatistics(0, frame)) {
        TextDisplay(firstError);
        return false;
    }
    // The format is taken from the first frame read again, not from currentImage; this is why the
    // offset is compared once more below.
    const cv::Mat reference = frame;  // sizes and depth of every frame
    if (useOffset && (offset.size() != reference.size() || offset.type() != reference.type())) {
        TextDisplay(QStringLiteral("ERROR :  Offset file must have same format !"));
        currentImage = before;
        return false;
    }
    // Other depths are refused here, before either median method is started.
    if (reference.depth() != CV_8U && reference.depth() != CV_16U) {
        TextDisplay(laterError);
        currentImage = before;
        return false;
    }
    // Bands are preferred wherever BandReader can serve the source.
    const FrameBandRead band = BandReader(*this, N, reference);
    const bool done = band ? MedianOfBands(band, N, reference, useOffset, offset, laterError, out)
                           : MedianOfWholeFrames(N, frame, reference, useOffset, offset, laterError, out);
    if (!done) {
        currentImage = before;
        return false;
    }
    // The bands leave no whole frame behind: the last one is read as such.
    if (band && N > 1 && !ReadFrameLike(N - 1, frame, reference, laterError)) {
        currentImage = before;
        return false;
    }
    // Either way the current image becomes frame N - 1. For N = 1 that is the first frame, which
    // has already been read.
    currentImage = frame;
    return true;
}

bool OpenedStream::MedianOfWholeFrames(unsigned N, cv::Mat& frame, const cv::Mat& reference, bool useOffset,
                                       const cv::Mat& offset, const QString& readError, cv::Mat& out)
{
    // The kept frames one above the other in one image on huge pages: a
    // hundred fresh frames would otherwise cost a page fault per 4 KB.
    // List files are decoded ahead, a few side by side; their colour step
    // and checks follow in order, and each decoded image is kept as it is.
    const bool files = mode == FILES_ARE_LOADED && N <= unsigned(filesList.size());
    cv::Mat kept;
    kept.allocator = Calculate::Memory_LargeFrameAllocator();
    try {
        // Frame i occupies rows i x rows to (i + 1) x rows - 1. List files need no such image,
        // because their decoded images are kept themselves.
        if (!files)
            kept.create(int(N) * reference.rows, reference.cols, reference.type());
    } catch (const cv::Exception&) {
        TextDisplay(QStringLiteral("WARNING  :   Limit of Memory  :  operation is aborted ! "));
        return false;
    }
    std::vector<cv::Mat> frames;
    frames.reserve(N);
    // As many files are decoded together as there are threads. The value is zero for other sources
    // and must not be used as a divisor there, so files is tested first wherever it is one.
    const unsigned ahead = files ? unsigned(std::max(1, cv::getNumThreads())) : 0;
    std::vector<cv::Mat> decoded(ahead);
    std::vector<QString> reasons(ahead);
    // Not a vector of bool, whose packed bits could not be written by several threads at once.
    std::vector<char> decodedOk(ahead, 0);
    for (unsigned i = 0; i < N; ++i) {
        // A batch starts when the previous one is used up. With ahead = 4 and N = 10, batches
        // start at 1, 5 and 9 and hold 4, 4 and 1 files.
        if (files && i > 0 && (i - 1) % ahead == 0) {
            const unsigned first = i, count = std::min(ahead, N - i);
            cv::parallel_for_(cv::Range(0, int(count)), [&](const cv::Range& range) {
                for (int k = range.start; k < range.end; ++k)
                    decodedOk[size_t(k)] = GetMatFromOneFileFromDisk(decoded[size_t(k)], filesList[int(first) + k],
                                                                     FitsOrientation, ScaleFactor, &reasons[size_t(k)]);
            });
        }
        // Frame 0 is already read; the next reads reuse its buffer.
        if (i == 0) {
            if (!FrameIsLike(0, frame, reference))
                return false;
        } else if (files) {
            // The place within the batch: with ahead = 4, file 6 is in slot 5 % 4 = 1 of the batch
            // that began at 5.
            const size_t k = size_t((i - 1) % ahead);
            const bool ok = DecodedFrameLike(i, decodedOk[k] != 0, decoded[k], reasons[k], frame, reference, readError);
            // Dropped even on failure, so that the next batch does not decode into pixels that a
            // kept frame may still share.
            decoded[k].release();
            if (!ok)
                return false;
        } else if (!ReadFrameLike(i, frame, reference, readError)) {
            return false;
        }
        // For AVI and SER the slot is a window into kept, so the steps below write straight into
        // the large image. For files it is empty and receives its own pixels or those of the
        // frame.
        cv::Mat slot = files ? cv::Mat() : kept.rowRange(int(i) * reference.rows, int(i + 1) * reference.rows);
        if (useOffset)
            cv::subtract(frame, offset, slot);
        else if (files)
            slot = frame;
        else
            frame.copyTo(slot);
        // Only headers are collected; the pixels stay in kept or in the decoded images until the
        // median is done.
        frames.push_back(slot);
    }
    out = cv::Mat::zeros(reference.rows, reference.cols, reference.type());
    Calculate::Median_OfImages(frames, out);
    return true;
}

bool OpenedStream::MedianOfBands(const FrameBandRead& band, unsigned N, const cv::Mat& reference, bool useOffset,
                                 const cv::Mat& offset, const QString& readError, cv::Mat& out)
{
    // A band of every frame at a time, in one buffer used again for every
    // band: the working set stays a few megabytes instead of N fresh frames.
    const std::size_t rowBytes = std::size_t(reference.cols) * reference.elemSize();
    // With 100 frames of 2000 16-bit pixels per row, each frame gets 167772 bytes, or 41 rows of
    // 4000 bytes. At least one row is taken, since zero would keep the loop from advancing; for
    // very many frames the buffer then exceeds kBandBytes.
    const int bandRows = int(std::clamp<std::size_t>((kBandBytes / N) / rowBytes, 1, std::size_t(reference.rows)));
    cv::Mat kept(int(N) * bandRows, reference.cols, reference.type());
    out.create(reference.rows, reference.cols, reference.type());
    // Sized in advance, so that each thread sets its own element without a lock.
    std::vector<cv::Mat> frames(N);
    for (int first = 0; first < reference.rows; first += bandRows) {
        // The last band may be shorter: 100 rows in bands of 41 are read as 41, 41 and 18.
        const int count = std::min(bandRows, reference.rows - first);
        // The frames' bands are read side by side: each has its own file or
        // its own place in the one file.
        std::atomic<bool> failed{false};
        cv::parallel_for_(cv::Range(0, int(N)), [&](const cv::Range& range) {
            // The flag makes the other threads stop at their next frame once one read has failed.
            for (int i = range.start; i < range.end && !failed; ++i) {
                // The start uses bandRows even for a short last band, so slots never overlap.
                // Full-width rows keep the slot continuous, as the raw SER read requires.
                cv::Mat slot = kept.rowRange(i * bandRows, i * bandRows + count);
                if (!band(unsigned(i), first, count, slot)) {
                    failed = true;
                    return;
                }
                // Each band is paired with the same rows of the offset, and samples below it
                // become 0, exactly as in MedianOfWholeFrames.
                if (useOffset)
                    cv::subtract(slot, offset.rowRange(first, first + count), slot);
                frames[size_t(i)] = slot;
            }
        });
        // The message waits until all threads have ended, so it is shown once and from the calling
        // thread. out then holds only the bands finished before.
        if (failed) {
            TextDisplay(readError);
            return false;
        }
        // A window into out: the median of these rows lands in its final place, and together the
        // bands fill every row.
        cv::Mat median = out.rowRange(first, first + count);
        Calculate::Median_OfImages(frames, median);
    }
    return true;
}
