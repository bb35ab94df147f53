// The Richardson-Lucy batch through its dialog, against the same files read,
// deconvolved with the same PSF and written by the plain library calls one
// after the other: 100 grey 16-bit PNG files of 512 x 512, 10 iterations,
// into PNG.
#include <QDir>
#include <QComboBox>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_richardsonLucy.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Roi.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_richardsonLucy.h"

namespace {

// Writes the 100 input files once, when the benchmark first runs, so creating them is never part
// of a measured pass.
struct RLucyBenchFixture {
    std::unique_ptr<MainWindow> window;
    QStringList files;

    RLucyBenchFixture()
    {
        Bench_Application();
        const QString folder = Bench_Folder().path() + QStringLiteral("/rlucy");
        QDir().mkpath(folder);
        window = std::make_unique<MainWindow>();
        window->show();
        cv::Mat image(512, 512, CV_16UC1);
        for (int i = 0; i < 100; ++i) {
            // Samples run from 1000 to 59999, so no pixel is zero or at full scale.
            cv::randu(image, cv::Scalar(1000), cv::Scalar(60000));
            files << folder + QStringLiteral("/rl_%1.png").arg(i, 4, 10, QLatin1Char('0'));
            SaveMatToFile(image, files.last(), 1);
        }
    }
};

}  // namespace

static void BM_BatchRichardsonLucy_100Png16_512_10Iterations_vs_ReadDeconvolveSave(benchmark::State& state)
{
    static RLucyBenchFixture f;
    f.window->GetDisplayOneFileFromDisk(f.files.first());
    // The window is passed to the constructor, and the dialog is created outside the timed part.
    auto* dialog = new Dialog_batch_richardsonLucy(f.window.get());
    // Set directly, in place of choosing files by hand; the parameters below are filled in the
    // same way, from a record.
    dialog->ListFiles = f.files;
    RLucyBatch record;
    record.iterations = 10;
    record.gaussian_filter = 0.0;
    dialog->ListParameters = record.toValues();
    dialog->Form()->comboBox_filenameFormat->setCurrentText(QStringLiteral("png"));
    // Built from the same record the dialog receives, so both sides use the same PSF. It is
    // computed once before the timing, so the floor does not pay for it.
    const cv::Mat psf = dialog->Psf_Internal(record);
    Bench_RunRatio(
        state, [&]() { dialog->ProcessBatch(); },
        [&]() {
            // One file at a time: each is read, deconvolved and saved before the next begins, with
            // the iteration count taken from the shared record.
            for (const QString& path : f.files) {
                cv::Mat image, result;
                GetMatFromOneFileFromDisk(image, path, 1, 1.0);
                Calculate::Deconvolution_RLucy_Parallel(image, result, psf, record.iterations, 0.0, 1.0,
                                                        Calculate::RoiFactor_Get());
                QString out;
                BatchOutputFileName_Build(path, out, QStringLiteral("floor"), QStringLiteral("png"));
                SaveMatToFile(result, out, 1);
            }
        });
    // Read after the last pass and before the dialog is closed, since the runner is reached
    // through the dialog.
    state.counters["files_in_flight"] = dialog->Frame().Runner().MostFilesInFlight();
    state.counters["saved"] = dialog->Frame().Runner().FilesSaved();
    dialog->close();
}
BENCHMARK(BM_BatchRichardsonLucy_100Png16_512_10Iterations_vs_ReadDeconvolveSave)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
