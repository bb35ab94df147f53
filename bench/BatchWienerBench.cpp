// The Wiener batch with the model PSF, through its dialog, against the same
// files read, deconvolved with the same kernel by the threaded driver and
// written by the plain library calls one after the other: 100 grey 16-bit
// PNG files of 1024 x 768 into PNG.
#include <QComboBox>
#include <QDir>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batchwiener.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Roi.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batchwiener.h"

namespace {

// Keeps the grey input files and the main window together for the whole process. Being a static
// inside the benchmark function, it costs nothing when a filter leaves this benchmark out.
struct WienerBenchFixture {
    std::unique_ptr<MainWindow> window;
    QStringList files;

    WienerBenchFixture()
    {
        // Needed before the window is made: it creates the QApplication and Qt's GL context
        // global, which the static window's destruction still reads at exit.
        Bench_Application();
        const QString folder = Bench_Folder().path() + QStringLiteral("/wiener");
        QDir().mkpath(folder);
        window = std::make_unique<MainWindow>();
        window->show();
        cv::Mat image(768, 1024, CV_16UC1);
        for (int i = 0; i < 100; ++i) {
            cv::randu(image, cv::Scalar(2000), cv::Scalar(50000));
            // The index is padded to four digits, so the names run from wnr_0000.png to
            // wnr_0099.png and sort in the order they were written.
            files << folder + QStringLiteral("/wnr_%1.png").arg(i, 4, 10, QLatin1Char('0'));
            SaveMatToFile(image, files.last(), 1);
        }
    }
};

}  // namespace

static void BM_BatchWiener_Model_100Png16ToPng_vs_ReadDeconvolveSave(benchmark::State& state)
{
    static WienerBenchFixture f;
    f.window->GetDisplayOneFileFromDisk(f.files.first());
    auto* dialog = new Dialog_batchwiener(f.window.get());
    dialog->ListFiles = f.files;
    // psfsize 1.5 (a 23 x 23 kernel), noise factor 60, no prefilter, gain 100 %.
    dialog->ListParameters = WienerBatch().toValues();
    dialog->Form()->comboBox_filenameFormat->setCurrentText(QStringLiteral("png"));
    // A second default-constructed record, equal to the one that filled ListParameters, so the
    // floor's kernel and K come from the same psfsize and noise factor as the dialog's run. Other
    // parameters for the dialog have to be set here too.
    const WienerBatch record;
    // Kernel and K are worked out once, outside the floor's lambda, so the floor's time holds only
    // reading, deconvolving and writing.
    const cv::Mat kernel = Dialog_batchwiener::KernelFromModel(Dialog_batchwiener::KernelRadius(record.psfsize), 30);
    const float K = static_cast<float>(Calculate::Wiener_NoiseFactorToK(record.noisefactor));
    Bench_RunRatio(
        state, [&]() { dialog->ProcessBatch(); },
        [&]() {
            for (const QString& path : f.files) {
                // Declared inside the loop, so each file starts with empty matrices and pays for
                // its own buffers.
                cv::Mat image, deconvolved;
                GetMatFromOneFileFromDisk(image, path, 1, 1.0);
                Calculate::Deconvolution_Wiener_Parallel(image, deconvolved, kernel, K, 1.0,
                                                         Calculate::RoiFactor_Get());
                QString out;
                BatchOutputFileName_Build(path, out, QStringLiteral("floor"), QStringLiteral("png"));
                SaveMatToFile(deconvolved, out, 1);
            }
        });
    state.counters["files_in_flight"] = dialog->Frame().Runner().MostFilesInFlight();
    state.counters["saved"] = dialog->Frame().Runner().FilesSaved();
    dialog->close();
}
BENCHMARK(BM_BatchWiener_Model_100Png16ToPng_vs_ReadDeconvolveSave)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
