// Benchmarks measure our operations against their floor on the same data.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "calculate/Calculate_Memory.h"
#include "calculate/Calculate_Parallel.h"
#include "io/ProgramFolder.h"

// Images are made, and OpenCV's loops run, as the application's.
static const bool kAllocatorSet = (Calculate::Memory_ConfigureForImages(), true);
static const bool kLoopsSet = (Calculate::Parallel_ConfigureOpenCv(), true);

// A first ratio: creating an exclusive temporary file against a bare
// open/close of a known name, the floor of every temporary write.
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

static void BM_TemporaryFile_Create(benchmark::State& state)
{
    for (auto _ : state) {
        const QString path = TemporaryFile_Create(QStringLiteral("VMQ_TMP"), QStringLiteral(".bin"));
        benchmark::DoNotOptimize(path);
        QFile::remove(path);
        TemporaryFile_Forget(path);
    }
}
BENCHMARK(BM_TemporaryFile_Create);

static void BM_Floor_OpenCloseUnlink(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vmq_bench_floor.bin"));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        benchmark::DoNotOptimize(fd);
        ::close(fd);
        ::unlink(path.constData());
    }
}
BENCHMARK(BM_Floor_OpenCloseUnlink);
