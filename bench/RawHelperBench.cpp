// Decoding a 24-Mpixel DNG through the RAW helper process, against the same
// decoding function called in this process: what the separate process costs.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "BenchRatio.h"
#include "io/RawImageFile.h"
#include "rawhelper/RawDecode.h"
#include "support/DngWriter.h"

// Decodes one generated DNG through RawImageFile and through RawDecode_File, and compares the
// times. The helper path is put in the environment before any decoding, unless one is set already.
// Both lambdas clear a shared flag on failure, and the file is removed before that flag is
// reported.
static void BM_RawDecode_24Mpixel_HelperVsInProcess(benchmark::State& state)
{
    if (!qEnvironmentVariableIsSet("VMQ_RAW_HELPER"))
        qputenv("VMQ_RAW_HELPER", VMQ_RAW_HELPER_PATH);
    const QString path = QDir::tempPath() + QStringLiteral("/vmq_bench_24mpixel.dng");
    if (!Dng_WriteCfa(path, Dng_MosaicRGGB(Dng_TestSceneRGB(6000, 4000, 4095)), DngOptions())) {
        state.SkipWithError("the DNG could not be written");
        return;
    }
    bool ok = true;
    Bench_RunRatio(
        state,
        [&] {
            RawImageFile raw;
            cv::Mat image;
            // The width is looked at only if the decoding succeeded.
            ok &= raw.DecodeToMat_WithSettings(path, image, 1.0, 0, 0, 0, 1, 1, 1, 0, 0) && image.cols == 6000;
        },
        [&] {
            cv::Mat image;
            RawHelper::Information information;
            double multipliers[3];
            std::string reason;
            // The temporary from encodeName lives until the whole call ends, so the pointer to its
            // characters stays valid during the decoding.
            ok &= RawDecode_File(QFile::encodeName(path).constData(), QFileInfo(path).size(), RawHelper::Settings(),
                                 [&](int width, int height) {
                                     // The decoder asks for its output buffer once it knows the
                                     // size. A newly created matrix has no gaps between rows, so
                                     // it can be filled as one run of width * height * 3 values,
                                     // without a copy afterwards.
                                     image.create(height, width, CV_16UC3);
                                     return reinterpret_cast<std::uint16_t*>(image.data);
                                 },
                                 information, multipliers, reason);
        });
    QFile::remove(path);
    if (!ok)
        state.SkipWithError("a decoding failed");
}
BENCHMARK(BM_RawDecode_24Mpixel_HelperVsInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
