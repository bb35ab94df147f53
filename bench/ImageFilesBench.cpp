// Opening image files of unusual layouts against reading their bytes once.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include "io/ImageFile.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace {
QByteArray Le(quint32 value, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((value >> (8 * i)) & 0xff);
    return b;
}

// A 1 x 1 RLE8 BMP of a grey palette whose one row is followed by 20 MB of
// runs of 255 pixels, all past its end.
struct RunsPastTheRow {
    QString path;
    RunsPastTheRow()
    {
        const QString name = QDir::tempPath() + QStringLiteral("/vmq_bench_rle8_1x1_20MB.bmp");
        QByteArray palette;
        for (int i = 0; i < 256; ++i)
            palette += QByteArray(3, char(i)) + '\0';
        QByteArray runs;
        runs.reserve(20 << 20);
        while (runs.size() < (20 << 20))
            runs += QByteArray("\xff\x2a", 2);
        runs += QByteArray("\x00\x01", 2);
        const int offset = 14 + 40 + palette.size();
        QByteArray b = "BM" + Le(quint32(offset + runs.size()), 4) + Le(0, 4) + Le(quint32(offset), 4);
        b += Le(40, 4) + Le(1, 4) + Le(1, 4) + Le(1, 2) + Le(8, 2) + Le(1, 4) + Le(quint32(runs.size()), 4)
             + Le(2835, 4) + Le(2835, 4) + Le(256, 4) + Le(0, 4);
        QFile file(name);
        if (file.open(QIODevice::WriteOnly) && file.write(b + palette + runs) == b.size() + palette.size() + runs.size())
            path = name;
    }
    ~RunsPastTheRow()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// The file's bytes read once in blocks of 64 KB, as a decoder of it must.
void ReadOnce(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    std::unique_ptr<char[]> block(new char[64 * 1024]);
    while (::read(fd, block.get(), 64 * 1024) > 0)
        benchmark::DoNotOptimize(block.get());
    ::close(fd);
}
}  // namespace

// The 1 x 1 RLE8 BMP with 20 MB of runs past its row (2.7 s when each run
// was walked pixel by pixel), against one read of its bytes.
static void BM_RunLengthBmpRunsPastTheRow_VsOneRead(benchmark::State& state)
{
    static const RunsPastTheRow file;
    if (file.path.isEmpty()) {
        state.SkipWithError("cannot write the BMP file");
        return;
    }
    Bench_RunRatio(
        state,
        [&] {
            cv::Mat image;
            if (!ReadImageFile_ToMat(file.path, image) || image.cols != 1)
                state.SkipWithError("the BMP file does not read");
            benchmark::DoNotOptimize(image.data);
        },
        [&] { ReadOnce(file.path); });
}
BENCHMARK(BM_RunLengthBmpRunsPastTheRow_VsOneRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
