// The rotation batch with white balance, through its dialog, against the
// same files read, balanced, turned and written by the plain library calls
// one after the other: 100 colour 16-bit PNG files of 1024 x 768 into PNG.
#include <QDir>
#include <QRadioButton>
#include <QComboBox>
#include <QSpinBox>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_Rotation.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Tone.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_Rotation.h"

namespace {

// Holds what the benchmark works on: a shown main window and the paths of the PNG files written
// for it. The one instance is a function-local static, so it is built when the benchmark first
// runs and lasts until the process exits.
struct RotationBenchFixture {
    std::unique_ptr<MainWindow> window;
    QStringList files;

    RotationBenchFixture()
    {
        // Must come before the window: no QWidget can exist without a QApplication, and the folder
        // path is only fixed from here on for the settings too.
        Bench_Application();
        const QString folder = Bench_Folder().path() + QStringLiteral("/rotation");
        QDir().mkpath(folder);
        window = std::make_unique<MainWindow>();
        window->show();
        cv::Mat image(768, 1024, CV_16UC3);
        for (int i = 0; i < 100; ++i) {
            // Bounds differ per channel, with means near 16000, 34000 and 25000, so the white
            // balance has a colour cast to work on.
            cv::randu(image, cv::Scalar(2000, 8000, 5000), cv::Scalar(30000, 60000, 45000));
            files << folder + QStringLiteral("/rot_%1.png").arg(i, 4, 10, QLatin1Char('0'));
            SaveMatToFile(image, files.last(), 1);
        }
    }
};

}  // namespace

static void BM_BatchRotation_WhiteBalance_100Png16ToPng_vs_ReadBalanceTurnSave(benchmark::State& state)
{
    static RotationBenchFixture f;
    f.window->GetDisplayOneFileFromDisk(f.files.first());
    auto* dialog = new Dialog_batch_Rotation(f.window.get());
    dialog->ListFiles = f.files;
    Ui::Dialog_batch_Rotation* form = dialog->Form();
    // Keep these settings in step with the floor below: the same rotation choice, strength 100
    // against its 1.0f, and png output. Changed on one side only, the ratio would compare
    // different work.
    form->comboBox_rotation->setCurrentIndex(Calculate::RotateMat_Choice_90);
    form->radioButton_WB_all->setChecked(true);
    form->spinBox_WBstrength->setValue(100);
    form->comboBox_filenameFormat->setCurrentText(QStringLiteral("png"));
    Bench_RunRatio(
        state, [&]() { dialog->ProcessBatch_Files(); },
        [&]() {
            for (const QString& path : f.files) {
                cv::Mat image, balanced, turned;
                GetMatFromOneFileFromDisk(image, path, 1, 1.0);
                Calculate::SetAutoWhiteBalance(image, balanced, cv::Rect(), 1.0f);
                Calculate::RotateMat_Main(balanced, turned, Calculate::RotateMat_Choice_90, 0, true, 0);
                QString out;
                BatchOutputFileName_Build(path, out, QStringLiteral("floor"), QStringLiteral("png"));
                SaveMatToFile(turned, out, 1);
            }
        });
    // Read before close(), which is the last use of the dialog pointer.
    state.counters["files_in_flight"] = dialog->Frame().Runner().MostFilesInFlight();
    state.counters["saved"] = dialog->Frame().Runner().FilesSaved();
    dialog->close();
}
// The count is fixed because one iteration already takes 100 files through each side.
BENCHMARK(BM_BatchRotation_WhiteBalance_100Png16ToPng_vs_ReadBalanceTurnSave)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
