// Reading SER and FITS files against reading the same bytes with read().
#include <benchmark/benchmark.h>

#include "io/FitsFile.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <memory>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Reads a file's bytes from an offset with read(): chunk by chunk into one
// buffer of a chunk, or, with wholeFile, into a fresh buffer holding them all
// (what any reader that hands out the data has to fill).
qint64 PlainRead(const QString& path, qint64 offset, qint64 chunk, bool wholeFile)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return 0;
    const qint64 size = ::lseek(fd, 0, SEEK_END) - offset;
    std::unique_ptr<char[]> buffer(new char[size_t(wholeFile ? size : chunk)]);
    ::lseek(fd, offset, SEEK_SET);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get() + (wholeFile ? total : 0), size_t(std::min(chunk, size - total)));
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
    return total;
}

// A file removed when the benchmark binary ends.
struct BenchFile {
    QString path;
    ~BenchFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

const QString& SerFile()
{
    // 512 frames of 1024 x 1024 16-bit samples: 1 GiB of frame data.
    static BenchFile file;
    if (file.path.isEmpty()) {
        const QString path = QDir::tempPath() + QStringLiteral("/vmq_bench_1GB.ser");
        SERWriter writer;
        cv::Mat frame(1024, 1024, CV_16UC1);
        cv::randu(frame, 0, 65535);
        if (writer.Open(path, frame.cols, frame.rows, 1, 16, 512)) {
            for (int i = 0; i < 512; ++i)
                writer.WriteFrame(frame);
            if (writer.Close())
                file.path = path;
        }
    }
    return file.path;
}

const QString& FitsFile()
{
    static BenchFile file;
    if (file.path.isEmpty()) {
        const QString path = QDir::tempPath() + QStringLiteral("/vmq_bench_6000x4000.fits");
        cv::Mat image(4000, 6000, CV_16UC1);
        cv::randu(image, 0, 65535);
        if (SaveMatToFits(image, path, 1))
            file.path = path;
    }
    return file.path;
}

}  // namespace

// Every frame of a 1 GB 16-bit SER through SERReader, against read() of the same bytes.
static void BM_SERReadAllFrames_VsPlainRead(benchmark::State& state)
{
    const QString path = SerFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the SER file");
        return;
    }
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(PlainRead(path, SER_HEADER_SIZE, 1024 * 1024 * 2, false));
        floor += Seconds(start);

        start = Clock::now();
        SERReader reader;
        int colorID = 0;
        const int frames = reader.Open(path, colorID);
        cv::Mat image;
        int channels = 0;
        for (int i = 0; i < frames; ++i)
            reader.GetFrame(i, image, colorID, channels, 1.0);
        benchmark::DoNotOptimize(image.data);
        const double t = Seconds(start);
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio_floor_over_ours"] = floor / ours;
    state.SetBytesProcessed(state.iterations() * qint64(512) * 1024 * 1024 * 2);
}
BENCHMARK(BM_SERReadAllFrames_VsPlainRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A 6000 x 4000 16-bit FITS through ReadFitsFile, against read() of the whole file.
static void BM_FitsRead_VsPlainRead(benchmark::State& state)
{
    const QString path = FitsFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the FITS file");
        return;
    }
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(PlainRead(path, 0, 4 << 20, true));
        floor += Seconds(start);

        start = Clock::now();
        cv::Mat image;
        ReadFitsFile(path, image, 1, 1.0);
        benchmark::DoNotOptimize(image.data);
        const double t = Seconds(start);
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio_floor_over_ours"] = floor / ours;
}
BENCHMARK(BM_FitsRead_VsPlainRead)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
