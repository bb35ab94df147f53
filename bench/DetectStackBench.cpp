// Stacks of 100 frames of 2000 x 1500 16-bit (a FITS list and a SER) against
// reading the same frames and adding them into a float accumulator; star
// detection on 6000 x 4000 against one labelling of its thresholded image.
// (A FITS read is timed against cfitsio in FitsCfitsioBench.)
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <opencv2/imgproc.hpp>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "detect/Calculate2.h"
#include "detect/ImageObjects.h"
#include "io/FitsFile.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"

namespace {
// Each frame takes 2000 x 1500 x 2 bytes, 6 MB, so a stack is about 600 MB on disk. The sizes also
// enter the checks that decide whether files already in the temporary folder are reused.
constexpr int kFrames = 100;
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
// Given to the stacks and to the floor's streams alike, so that both sides ask for the same kind
// of frame.
constexpr int kMono = 1;

// One random frame; the others are it rolled by a few rows, which is cheap
// and still gives every frame other values.
cv::Mat BaseFrame()
{
    // Drawn once per process. The returned cv::Mat shares these pixels, so callers must copy
    // before changing anything, as FrameNumber does.
    static cv::Mat frame;
    if (frame.empty()) {
        frame.create(kHeight, kWidth, CV_16UC1);
        cv::randu(frame, 0, 65535);
    }
    return frame;
}

cv::Mat FrameNumber(int i)
{
    const cv::Mat base = BaseFrame();
    // Frame 1 is rolled by 7 rows and frame 99 by 693; below kHeight, all the shifts differ.
    const int shift = (i * 7) % kHeight;
    cv::Mat frame(base.size(), base.type());
    // With a shift of 7, rows 7 to 1499 move up to 0 to 1492, and rows 0 to 6 fill 1493 to 1499. A
    // shift of 0 leaves nothing for the second copy.
    base.rowRange(shift, kHeight).copyTo(frame.rowRange(0, kHeight - shift));
    if (shift > 0)
        base.rowRange(0, shift).copyTo(frame.rowRange(kHeight - shift, kHeight));
    return frame;
}

// Files from an earlier run are kept, and only missing or short ones are written. If a write fails
// the list stays empty, which Ready() notices by its size, and the next call tries again.
const QStringList& FitsList()
{
    static QStringList files;
    if (files.isEmpty()) {
        const QString folder = QDir::tempPath() + QStringLiteral("/vmq_bench_fits_list");
        QDir().mkpath(folder);
        // One 2880-byte FITS header block plus the pixels: 6,002,880 bytes. FITS pads its data to
        // whole blocks, so a complete file is larger and the test below is a lower bound; a
        // missing file has size 0.
        const qint64 expected = 2880 + qint64(kWidth) * kHeight * 2;
        QStringList names;
        for (int i = 0; i < kFrames; ++i) {
            const QString name = folder + QStringLiteral("/frame_%1.fits").arg(i, 3, 10, QLatin1Char('0'));
            if (QFileInfo(name).size() < expected && !SaveMatToFits(FrameNumber(i), name, 1))
                return files;
            names << name;
        }
        files = names;
    }
    return files;
}

QString SerFile()
{
    const QString path = QDir::tempPath() + QStringLiteral("/vmq_bench_stack_100x2000x1500.ser");
    // The 178-byte SER header and 100 frames of 6 MB make 600,000,178 bytes. Any other size, as
    // after an interrupted write, has the file written again.
    if (QFileInfo(path).size() == 178 + qint64(kFrames) * kWidth * kHeight * 2)
        return path;
    SERWriter writer;
    if (!writer.Open(path, kWidth, kHeight, 1, 16, kFrames))
        return QString();
    for (int i = 0; i < kFrames; ++i)
        if (!writer.WriteFrame(FrameNumber(i)))
            return QString();
    // The path is given out only if closing succeeded too; an empty string tells Ready() to skip.
    return writer.Close() ? path : QString();
}

// The floor: every frame through the same readers, added into a float sum.
void ReadAndAdd(OpenedStream& stream)
{
    cv::Mat frame, sum;
    for (unsigned i = 0; i < unsigned(kFrames); ++i) {
        stream.GetOneFrameFromStream(i, frame);
        // Allocated after the first read, when the frame's size and channel count are known.
        if (sum.empty())
            sum = cv::Mat::zeros(frame.size(), CV_MAKETYPE(CV_32F, frame.channels()));
        // The output depth must be named because the float sum and the 16-bit frame differ in
        // type.
        cv::add(sum, frame, sum, cv::noArray(), CV_32F);
    }
    benchmark::DoNotOptimize(sum.data);
}

void FilesFloor()
{
    // Opening the source belongs to the floor, since the stacks are also given only paths and must
    // open them within their own time.
    OpenedStream stream(nullptr);
    QStringList files = FitsList();
    stream.OpenListOfFiles(files, kMono);
    stream.SetColorId(kMono);
    stream.SetLoadMode(FILES_ARE_LOADED);
    ReadAndAdd(stream);
}

void SerFloor()
{
    OpenedStream stream(nullptr);
    stream.OpenVideoSER(SerFile(), kMono);
    stream.SetColorId(kMono);
    stream.SetLoadMode(SER_IS_LOADED);
    ReadAndAdd(stream);
}

// On false the skip is already reported and the caller must return at once. The files are written
// here, before any timing.
bool Ready(benchmark::State& state, bool files)
{
    // The source holds a pixmap, which needs the GUI application.
    Bench_Application();
    if (files ? FitsList().size() != kFrames : SerFile().isEmpty()) {
        state.SkipWithError("the frames could not be written");
        return false;
    }
    // Once through the floor first, so that neither side pays for bringing
    // the files back into the page cache.
    if (files)
        FilesFloor();
    else
        SerFloor();
    return true;
}

} // namespace

static void BM_MeanOfFiles_VsReadAndAdd(benchmark::State& state)
{
    if (!Ready(state, true))
        return;
    Bench_RunRatio(
        state,
        [] {
            // A new result on each run, so no run profits from memory the previous one left.
            cv::Mat mean;
            Calculate2().MeanOfFiles(FitsList(), 0, mean, kMono, 1, cv::Mat(), 1.0);
        },
        FilesFloor);
}
// With the run in Ready() and the one before the timed iterations, the floor goes through the 600
// MB four times, hence the low count.
BENCHMARK(BM_MeanOfFiles_VsReadAndAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_MeanOfVideo_VsReadAndAdd(benchmark::State& state)
{
    if (!Ready(state, false))
        return;
    Bench_RunRatio(
        state,
        [] {
            cv::Mat mean;
            Calculate2().MeanOfVideo(SerFile(), 0, mean, kMono, 1, cv::Mat(), 1.0);
        },
        SerFloor);
}
BENCHMARK(BM_MeanOfVideo_VsReadAndAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_MedianOfFiles_VsReadAndAdd(benchmark::State& state)
{
    if (!Ready(state, true))
        return;
    // The floor is the same sum as for the mean, so the two ratios can be compared directly.
    Bench_RunRatio(
        state,
        [] {
            cv::Mat median;
            Calculate2().MedianOfFiles(FitsList(), 0, median, kMono, 1, cv::Mat(), 1.0);
        },
        FilesFloor);
}
BENCHMARK(BM_MedianOfFiles_VsReadAndAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_MedianOfVideo_VsReadAndAdd(benchmark::State& state)
{
    if (!Ready(state, false))
        return;
    Bench_RunRatio(
        state,
        [] {
            cv::Mat median;
            Calculate2().MedianOfVideo(SerFile(), 0, median, kMono, 1, cv::Mat(), 1.0);
        },
        SerFloor);
}
BENCHMARK(BM_MedianOfVideo_VsReadAndAdd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

namespace {

// 6000 x 4000 16-bit sky: noise, a gradient and about 3000 Gaussian stars
// stamped from a few prepared kernels.
cv::Mat StarFrame()
{
    static cv::Mat frame;
    if (!frame.empty())
        return frame;
    cv::Mat sky(4000, 6000, CV_32F);
    cv::randn(sky, 3000, 60);
    // A fixed seed puts the stars at the same places with the same peaks in every process. The
    // noise above comes from OpenCV's default generator instead.
    cv::RNG rng(11);
    std::vector<cv::Mat> stamps;
    for (double sigma : {1.2, 1.6, 2.0, 2.6}) {
        cv::Mat k = cv::getGaussianKernel(21, sigma, CV_32F);
        // The outer product makes a 21 x 21 star, and dividing by the square of the middle entry,
        // index 10, brings its centre to 1. The peak used below is then the star's height in pixel
        // values.
        stamps.push_back(k * k.t() * float(1.0 / (k.at<float>(10) * k.at<float>(10))));
    }
    for (int i = 0; i < 3000; ++i) {
        // The upper bound is excluded, so x is at most 5958 and the stamp ends before column 5979,
        // inside the image.
        const int x = rng.uniform(20, 6000 - 41);
        const int y = rng.uniform(20, 4000 - 41);
        const float peak = float(rng.uniform(2000.0, 50000.0));
        cv::Mat region = sky(cv::Rect(x, y, 21, 21));
        // region is a view into sky, so this adds in place and overlapping stars sum up. The
        // conversion to 16 bits below clips sums above 65535.
        cv::scaleAdd(stamps[size_t(i % 4)], peak, region, region);
    }
    sky.convertTo(frame, CV_16U);
    return frame;
}

} // namespace

static void BM_StarDetection_VsOneLabelling(benchmark::State& state)
{
    const cv::Mat frame = StarFrame();
    const cv::Rect rect(0, 0, frame.cols, frame.rows);
    ImageObjects prepared;
    if (!prepared.PrepareDetectionImage(frame, rect, true, 0, 50)) {
        state.SkipWithError("no detection image");
        return;
    }
    // The mask is prepared once, outside the timing, so the floor is the labelling alone.
    // Detection has to start from the frame on every run, with a fresh ImageObjects.
    const cv::Mat mask = prepared.DetectionMask().clone();
    Bench_RunRatio(
        state,
        [&] {
            ImageObjects objects;
            std::vector<StructStar> stars;
            std::vector<double> sizes;
            objects.DetectAndDescribeStars(frame, rect, 50, stars, sizes, 0, 2, 20);
            benchmark::DoNotOptimize(stars.data());
        },
        [&] {
            cv::Mat labels, stats, centroids;
            cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
            benchmark::DoNotOptimize(stats.data);
        });
}
BENCHMARK(BM_StarDetection_VsOneLabelling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

