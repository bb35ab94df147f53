// The video export and compaction panels' Process on 2000 frames of a
// 640 x 480 8-bit SER, against the bare work: reading the same frames with
// our SER reader, the crop resized (export) or added into a float sum
// (compaction), and one plain write of the output bytes.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace {

// Two benchmarks time a panel's Process action and a plain OpenCV equivalent through
// Bench_RunRatio. Each builds its own window fixture, which writes a random SER source into a
// temporary folder and loads it as the stream. The panel is then set up, and a timer object
// answers the message boxes that would otherwise block the run. Both sides read the same source
// file, and at the end the size of the panel's output file shows whether every frame was written.
constexpr int kExportFrames = 2000;
// Centred in the 640 x 480 frame, with 160 columns left at each side and 120 rows above and below.
const cv::Rect kExportCrop(160, 120, 320, 240);

// Writes the 2000-frame source once per process.
QString VideoExportBench_Source(const QString& folder)
{
    const QString path = folder + QStringLiteral("/source.ser");
    SERWriter writer;
    if (!writer.Open(path, 640, 480, 1, 8, kExportFrames))
        return QString();
    cv::Mat frame(480, 640, CV_8UC1);
    for (int n = 0; n < kExportFrames; ++n) {
        // The upper bound is exclusive, so pixels run from 0 to 199.
        cv::randu(frame, 0, 200);
        if (!writer.WriteFrame(frame))
            return QString();
    }
    // An empty string means failure; the fixture turns it into ok = false.
    return writer.Close() ? path : QString();
}

// Answers every box the Process button shows (Yes, or its only button).
struct VideoExportBench_Answerer {
    QTimer timer;
    VideoExportBench_Answerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Most ticks may find no message box open, and other modal widgets are left alone.
            if (!box)
                return;
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        });
        // Process blocks its caller while a box is open, but the box's own event loop still
        // delivers this tick.
        timer.start(1);
    }
};

// The panel window with the source loaded as the stream.
struct VideoExportBench_Window : Bench_PanelWindow {
    // Holds the source and both sides' outputs, and is deleted with the fixture, so output must be
    // checked before the benchmark returns.
    QTemporaryDir folder;
    QString source;
    bool ok = false;

    VideoExportBench_Window() : Bench_PanelWindow(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)))
    {
        source = VideoExportBench_Source(folder.path());
        ok = !source.isEmpty() && window->GetDisplayVideoFile_FromDisk(source);
        // Lets a panel whose opening is still queued appear before it is looked for and closed.
        QCoreApplication::processEvents();
        // The decoder panel opens after every stream load.
        if (window->toolPanel)
            window->toolPanel->close();
        QCoreApplication::processEvents();
    }
};

// One plain write of bytes.
void VideoExportBench_WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

}  // namespace

static void BM_VideoExportProcess_vs_ReadResizeWrite(benchmark::State& state)
{
    VideoExportBench_Window fixture;
    if (!fixture.ok) {
        state.SkipWithError("source not loaded");
        return;
    }
    QPointer<userWidgets> panel = fixture.Open("on_actionVideo_to_Video_triggered");
    if (!panel) {
        state.SkipWithError("panel not opened");
        return;
    }
    fixture.window->GetScene()->SetROI(kExportCrop);
    panel->exportCrop->setChecked(true);
    panel->ROI_orNot();
    panel->exportFactor->setValue(1.5);
    VideoExportBench_Answerer answerer;
    const QString out = fixture.folder.path() + QStringLiteral("/bench_exported.ser");
    Bench_RunRatio(
        state,
        [&] {
            // Without this, a file left by an earlier iteration could satisfy the size check after
            // the loop.
            QFile::remove(out);
            panel->exportName->setText(QStringLiteral("bench_exported"));
            panel->VideoToVideoCalculate();
        },
        [&] {
            SERReader reader;
            int colorId = 0;
            reader.Open(fixture.source, colorId);
            const cv::Size size(int(kExportCrop.width * 1.5), int(kExportCrop.height * 1.5));
            QByteArray bytes;
            // The product is taken in 64 bits before narrowing: 480 x 360 x 2000 + 178 =
            // 345,600,178 bytes, which fits an int.
            bytes.reserve(int(qint64(size.area()) * kExportFrames + 178));
            // Zeros take the room of the SER header, so both sides write the same number of bytes.
            bytes.append(178, '\0');
            cv::Mat frame, resized;
            int channels = 0;
            for (int n = 0; n < kExportFrames; ++n) {
                reader.GetFrame(n, frame, 1, channels, 1.0);
                cv::resize(frame(kExportCrop), resized, size, 0, 0, cv::INTER_LINEAR);
                for (int y = 0; y < resized.rows; ++y)
                    bytes.append(reinterpret_cast<const char*>(resized.ptr(y)), resized.cols);
            }
            VideoExportBench_WriteBytes(fixture.folder.path() + QStringLiteral("/floor.ser"), bytes);
        });
    // Equality is exact, so missing frames and extra trailing data both fail; a missing file has
    // size 0.
    if (QFile(out).size() != 178 + qint64(480 * 360) * kExportFrames)
        state.SkipWithError("the export did not write every frame");
}
BENCHMARK(BM_VideoExportProcess_vs_ReadResizeWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_VideoCompactProcess_vs_ReadSumWrite(benchmark::State& state)
{
    VideoExportBench_Window fixture;
    if (!fixture.ok) {
        state.SkipWithError("source not loaded");
        return;
    }
    QPointer<userWidgets> panel = fixture.Open("on_actionCompact_Video_triggered");
    if (!panel) {
        state.SkipWithError("panel not opened");
        return;
    }
    // The bare side has this 4 written into its loops and scale, so the two must change together.
    panel->compactGroup->setValue(4);
    panel->compact16->setChecked(true);
    VideoExportBench_Answerer answerer;
    const QString out = fixture.folder.path() + QStringLiteral("/bench_compact.ser");
    Bench_RunRatio(
        state,
        [&] {
            QFile::remove(out);
            panel->exportName->setText(QStringLiteral("bench_compact"));
            panel->CompactVideoCalculate();
        },
        [&] {
            SERReader reader;
            int colorId = 0;
            reader.Open(fixture.source, colorId);
            const int outFrames = kExportFrames / 4;
            QByteArray bytes;
            bytes.reserve(int(qint64(640 * 480 * 2) * outFrames + 178));
            bytes.append(178, '\0');
            cv::Mat frame, sum, out16;
            int channels = 0;
            for (int k = 0; k < outFrames; ++k) {
                // Each group needs a fresh sum, or earlier groups would leak into it.
                sum = cv::Mat::zeros(480, 640, CV_32FC1);
                for (int i = 0; i < 4; ++i) {
                    // The last read is 4 x 499 + 3 = 1999, the final source frame.
                    reader.GetFrame(4 * k + i, frame, 1, channels, 1.0);
                    // The output depth must be given because the float sum and the frame differ in
                    // type.
                    cv::add(sum, frame, sum, cv::noArray(), CV_32F);
                }
                // Averages and widens in one step: four pixels of 255 sum to 1020, and 1020 x
                // 64.25 = 65535.
                sum.convertTo(out16, CV_16U, 257.0 / 4.0);
                // convertTo allocated this matrix whole, so its rows are contiguous and one append
                // takes all 614,400 bytes.
                bytes.append(reinterpret_cast<const char*>(out16.data), int(out16.total() * 2));
            }
            VideoExportBench_WriteBytes(fixture.folder.path() + QStringLiteral("/floor.ser"), bytes);
        });
    if (QFile(out).size() != 178 + qint64(640 * 480 * 2) * (kExportFrames / 4))
        state.SkipWithError("the compaction did not write every frame");
}
BENCHMARK(BM_VideoCompactProcess_vs_ReadSumWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
