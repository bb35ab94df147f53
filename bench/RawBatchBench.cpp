// One table of 20 DNGs of 6000 x 4000 decoded into 16-bit TIFF files by the
// batch RAW window, against LibRaw's own dcraw_emu developing the same files
// the same way, one after the other.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTableWidget>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "dialogs/DecodeRaw.h"
#include "io/ParametersFile.h"
#include "support/DngWriter.h"
#include "ui_DecodeRaw.h"

namespace {
// Times DecodeSlot of the DecodeRaw dialog on a table of generated DNGs against one dcraw_emu
// process per file. The benchmark writes the DNGs and the settings file first, then creates the
// window and dialog, fills the table and runs both sides. Their outputs go to separate subfolders,
// and one flag collects failures from either side. It is reported only at the end, after the
// windows are closed and the folder is removed.
constexpr int kFiles = 20;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

bool DcrawEmu(const QString& dng, const QString& tiff)
{
    QProcess process;
    process.start(QStringLiteral("dcraw_emu"), {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("0"),
                                                QStringLiteral("-q"), QStringLiteral("0"), QStringLiteral("-T"),
                                                QStringLiteral("-Z"), tiff, dng});
    // Waits up to ten minutes for a file. The exit code has a meaning only after a normal exit, so
    // it is tested last; a program that cannot be started also gives false.
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}  // namespace

static void BM_RawBatch_20Dng24Mpixel_ToTiff_vs_DcrawEmu(benchmark::State& state)
{
    Bench_Application();
    // A helper path already set in the environment is kept; otherwise the path built into the
    // benchmark is used.
    if (!qEnvironmentVariableIsSet("VMQ_RAW_HELPER"))
        qputenv("VMQ_RAW_HELPER", VMQ_RAW_HELPER_PATH);
    const QString folder = Bench_Folder().path() + QStringLiteral("/raw_batch");
    // Also creates the parent folder, into which the DNGs are written.
    QDir().mkpath(folder + QStringLiteral("/peer"));
    QStringList paths;
    const cv::Mat scene = Dng_TestSceneRGB(kWidth, kHeight, 4095);
    for (int n = 1; n <= kFiles; ++n) {
        // Adds 7 to the first scene and 140 to the last, so the files do not all hold the same
        // picture.
        cv::Mat lifted = scene + cv::Scalar::all(7 * n);
        paths << folder + QStringLiteral("/IMG_%1.DNG").arg(n);
        if (!Dng_WriteCfa(paths.last(), Dng_MosaicRGGB(lifted), DngOptions())) {
            state.SkipWithError("the DNGs could not be written");
            return;
        }
    }
    // The last settings: as dcraw_emu -4 -o 0 -q 0, into TIFF.
    QFile last(ParametersFile_LastParamsPath(QStringLiteral("qr1")));
    last.open(QIODevice::WriteOnly);
    last.write("[raw_parameters]\ngain=1\ngammapreset=0\nbayerinterpol=0\nwhitebalance=0\ncoefficientred=1\n"
               "coefficientgreen=1\ncoefficientblue=1\nfileformat=2\norientation=-1\n");
    // Closing flushes the text to disk before the window and the dialog are created.
    last.close();

    auto window = std::make_unique<MainWindow>();
    window->show();
    auto* dialog = new DecodeRaw(window.get());
    QList<structRawFile> records;
    QStringList refused;
    dialog->ListOfStructRawFiles_Create(paths, &records, refused);
    for (structRawFile& record : records)
        dialog->AppendRowData(dialog->Form()->tableWidget_1, &record);
    dialog->Form()->checkBox_1D->setChecked(true);
    // Must match the subfolder in which the outputs are counted below.
    dialog->Form()->lineEdit_1D->setText(QStringLiteral("ours"));

    // A refused file leaves fewer records and fails the benchmark from the start, though both
    // sides still run.
    bool ok = records.size() == kFiles;
    Bench_RunRatio(
        state,
        [&]() {
            dialog->DecodeSlot();
            // Counting the files checks the result of the whole table, and the &= keeps an earlier
            // failure.
            ok &= QDir(folder + QStringLiteral("/ours")).entryList({QStringLiteral("*.tif")}).size() == kFiles;
        },
        [&]() {
            // The &= evaluates its right side even after a failure, so the peer always goes
            // through all 20 files.
            for (const QString& path : paths)
                ok &= DcrawEmu(path, folder + QStringLiteral("/peer/") + QFileInfo(path).completeBaseName() +
                                         QStringLiteral(".tiff"));
        });
    // Read while the dialog is still open.
    state.counters["files_in_flight"] = dialog->FilesInFlight();
    dialog->close();
    window->close();
    QDir(folder).removeRecursively();
    if (!ok)
        state.SkipWithError("a file was not decoded");
}
BENCHMARK(BM_RawBatch_20Dng24Mpixel_ToTiff_vs_DcrawEmu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
