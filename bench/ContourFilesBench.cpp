// "Load C" and "Update PROCESS" of the contour editor (with the fill dialog)
// on the two 8 MB contour files, the largest read, that froze it: 20 circles
// of 20,000 points (argument 0) and four-point squares (argument 1, refused
// at read: more points in all than a file may have), and as many squares as
// a file may have (argument 2, 100,000), in a 1200 x 1200 16-bit image.
// "Load C" is timed against reading and validating the file alone, "Process"
// against making the mask alone. The first two are the files that
// tests/data/fuzz-findings/contours/manual-contours-8mb-overlay.py writes.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <climits>
#include <cmath>
#include <memory>

#include "BenchApplication.h"
#include "BenchContourEditor.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_ContourMask.h"
#include "dialogs/ContourSelect.h"
#include "dialogs/contoursfill.h"
#include "io/ContoursFile.h"
#include "io/OpenedStream.h"
#include "ui_ContourSelect.h"

namespace {

QByteArray ContourBench_File(int kind)
{
    QByteArray text("GradualEdge=5\nContoursAreSelections=1\n");
    if (kind == 0) {
        for (int k = 0; k < 20; ++k) {
            text += "Contour=" + QByteArray::number(k + 1) + '\n';
            for (int i = 0; i < kContourFileMaxPoints; ++i) {
                const double a = 2 * M_PI * i / kContourFileMaxPoints, r = 150 + 20 * k;
                text += QByteArray::number(600 + r * std::cos(a), 'f', 4) + ' ' +
                        QByteArray::number(600 + r * std::sin(a), 'f', 4) + '\n';
            }
            text += '\n';
        }
    } else {
        const int most = kind == 1 ? INT_MAX : kContoursFileMaxPointsInAll / 4;
        for (int n = 0; n < most; ++n) {
            const QByteArray x = QByteArray::number(1 + 3 * (n % 399)), y = QByteArray::number(1 + 3 * (n / 399 % 399));
            const QByteArray x2 = QByteArray::number(3 + 3 * (n % 399)), y2 = QByteArray::number(3 + 3 * (n / 399 % 399));
            const QByteArray square = "Contour=" + QByteArray::number(n + 1) + '\n' + x + ' ' + y + '\n' + x2 + ' ' +
                                      y + '\n' + x2 + ' ' + y2 + '\n' + x + ' ' + y2 + "\n\n";
            if (text.size() + square.size() > kContoursFileMaxBytes)
                break;
            text += square;
        }
    }
    text.append(int(kContoursFileMaxBytes - text.size()), '\n');
    return text;
}

// The shown main window with the image, the fill dialog and the editor, and
// the file of kind written.
struct ContourBench_Editor {
    std::unique_ptr<MainWindow> window;
    ContourSelect* editor = nullptr;
    QString path;
    cv::Mat image;

    explicit ContourBench_Editor(int kind)
    {
        Bench_Application();
        path = Bench_Folder().path() + QStringLiteral("/bench_%1.qc9").arg(kind);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(ContourBench_File(kind));
        file.close();
        image = cv::Mat(1200, 1200, CV_16UC1);
        cv::randu(image, 1000, 40000);
        window = std::make_unique<MainWindow>();
        contoursfill* fill = nullptr;
        editor = Bench_OpenContourEditor(*window, image, fill);
    }
    ~ContourBench_Editor()
    {
        if (editor)
            editor->close();
        QCoreApplication::processEvents();
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }
    void LoadC()
    {
        Bench_ChooseFileWhenAsked(path);
        editor->Form()->pushButton_loadContour->click();
        QCoreApplication::processEvents();
    }
    // What "Load C" must do in any case: read and validate the file.
    void ReadAndValidate() const
    {
        int edge = 0, code = 0, invalid = 0, outside = 0;
        bool selections = true;
        Calculate::ContoursF contours;
        std::vector<StructContour> valid;
        ContoursFile_Read(path, edge, contours, selections, code);
        ContoursFile_ToValidContours(contours, valid, image, invalid, outside);
        benchmark::DoNotOptimize(valid.data());
    }
};

} // namespace

static void BM_ContourFiles_LoadC_vs_ReadAndValidate(benchmark::State& state)
{
    ContourBench_Editor bench(int(state.range(0)));
    if (!bench.editor) {
        state.SkipWithError("the contour editor did not open");
        return;
    }
    Bench_RunRatio(state, [&] { bench.LoadC(); }, [&] { bench.ReadAndValidate(); });
    state.counters["contours"] = double(bench.editor->Contours().size());
}
BENCHMARK(BM_ContourFiles_LoadC_vs_ReadAndValidate)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

static void BM_ContourFiles_Process_vs_Mask(benchmark::State& state)
{
    ContourBench_Editor bench(int(state.range(0)));
    if (!bench.editor) {
        state.SkipWithError("the contour editor did not open");
        return;
    }
    bench.LoadC();
    Calculate::ContoursF all;
    for (const StructContour& c : bench.editor->Contours())
        all.push_back(c.points);
    const int edge = bench.editor->Form()->spinBox_gradual->value();
    Bench_RunRatio(
        state,
        [&] {
            bench.editor->Form()->pushButton_Process->click();
            QCoreApplication::processEvents();
        },
        [&] {
            cv::Mat mask;
            cv::Rect rect;
            int code = 0;
            Calculate::Contours_CreateProcessMask(bench.image, all, edge, true, mask, rect, code);
            benchmark::DoNotOptimize(mask.data);
        });
    state.counters["contours"] = double(all.size());
}
BENCHMARK(BM_ContourFiles_Process_vs_Mask)
    ->Arg(0)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
