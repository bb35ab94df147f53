// ReadFitsFile against cfitsio's fits_read_pix into a 16-bit image of the
// same size, for 8-bit, 16-bit and 32-bit float data of 2000 x 1500, the
// files in the page cache. Each side makes its own fresh image per read, as a
// reader that hands out the image has to.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include "io/FitsFile.h"

#include <fitsio.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr int kCols = 2000;
constexpr int kRows = 1500;

struct FitsBenchFile {
    QString path;
    ~FitsBenchFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// The file of one cfitsio image type (BYTE_IMG, USHORT_IMG, FLOAT_IMG), written by cfitsio.
const QString& FitsOfType(int bitpix)
{
    static std::map<int, FitsBenchFile> files;
    FitsBenchFile& file = files[bitpix];
    if (!file.path.isEmpty())
        return file.path;
    const QString path = QDir::tempPath() + QStringLiteral("/vmq_bench_cfitsio_%1.fits").arg(bitpix);
    cv::Mat values(kRows, kCols, CV_64F);
    cv::randu(values, 0.0, bitpix == BYTE_IMG ? 255.0 : 65535.0);
    // Whole numbers for the integer types.
    if (bitpix != FLOAT_IMG)
        for (double& v : cv::Mat_<double>(values))
            v = std::floor(v);
    fitsfile* f = nullptr;
    int status = 0;
    const std::string name = "!" + QFile::encodeName(path).toStdString();
    long dims[2] = {kCols, kRows};
    long first[2] = {1, 1};
    if (fits_create_file(&f, name.c_str(), &status) == 0) {
        fits_create_img(f, bitpix, 2, dims, &status);
        fits_write_pix(f, TDOUBLE, first, long(values.total()), values.ptr<double>(), &status);
        fits_close_file(f, &status);
    }
    if (status == 0)
        file.path = path;
    return file.path;
}

bool CfitsioRead16(const QString& path, cv::Mat& image)
{
    fitsfile* f = nullptr;
    int status = 0;
    if (fits_open_file(&f, QFile::encodeName(path).constData(), READONLY, &status))
        return false;
    image.create(kRows, kCols, CV_16UC1);
    long first[2] = {1, 1};
    int anynul = 0;
    fits_read_pix(f, TUSHORT, first, long(image.total()), nullptr, image.ptr<quint16>(), &anynul, &status);
    fits_close_file(f, &status);
    return status == 0;
}

void BM_FitsRead_VsCfitsio(benchmark::State& state)
{
    const int bitpix = int(state.range(0));
    const QString& path = FitsOfType(bitpix);
    if (path.isEmpty()) {
        state.SkipWithError("cfitsio did not write the file");
        return;
    }
    // Hot cache, and both readers' code paths warmed.
    cv::Mat warm;
    if (!ReadFitsFile(path, warm, 1, 1.0) || !CfitsioRead16(path, warm)) {
        state.SkipWithError("the file does not read");
        return;
    }
    Bench_RunRatio(
        state,
        [&] {
            cv::Mat image;
            ReadFitsFile(path, image, 1, 1.0);
            benchmark::DoNotOptimize(image.data);
        },
        [&] {
            cv::Mat image;
            CfitsioRead16(path, image);
            benchmark::DoNotOptimize(image.data);
        });
    state.SetLabel(bitpix == BYTE_IMG ? "8-bit" : bitpix == USHORT_IMG ? "16-bit" : "32-bit float");
}

} // namespace

BENCHMARK(BM_FitsRead_VsCfitsio)
    ->Arg(BYTE_IMG)
    ->Arg(USHORT_IMG)
    ->Arg(FLOAT_IMG)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
