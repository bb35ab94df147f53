// The stream export dialogs through their buttons, each against the library
// calls it is made of on the same frames:
// - the binning export of a 1000-frame 640 x 480 8-bit SER to a SER (factor
//   2, sum) against SERReader frames, Calculate::BinningOrMean and
//   SER_WriteFrame;
// - the GIF export of 100 checked frames of 320 x 240 against reading them
//   and CreateGIFfromMats.
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Geometry.h"
#include "dialogs/DialogToFiles_Binning.h"
#include "dialogs/Dialog_Gif.h"
#include "dialogs/MyQMovie.h"
#include "io/GifEncoder.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"
#include "ui_DialogToFiles_Binning.h"
#include "tests/support/DecoderPanelAnswer.h"
#include "ui_Dialog_Gif.h"

namespace {

// Answers the modal windows that come up while it lives: the questions Yes
// or Save, the boxes Ok, the GIF player closed. Each is answered as soon as
// it is shown (a timer only catches one shown before), so what is timed is
// the dialog's work, not a poll. The main window, modal by its form, is left
// alone. Answers are queued: they run in the window's own event loop.
class StreamExportBench_Answerer : public QObject
{
public:
    StreamExportBench_Answerer()
    {
        qApp->installEventFilter(this);
        QObject::connect(&timer, &QTimer::timeout, [this] { Answer(QApplication::activeModalWidget()); });
        timer.start(5);
    }
    ~StreamExportBench_Answerer() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            Answer(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void Answer(QWidget* modal)
    {
        if (!modal || !modal->isModal() || qobject_cast<QMainWindow*>(modal) || modal == last)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Save, QMessageBox::Ok})
                if (QAbstractButton* button = box->button(b)) {
                    last = modal;
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                    return;
                }
        } else if (qobject_cast<MyQMovie*>(modal)) {
            last = modal;
            QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
        }
    }

    QTimer timer;
    QPointer<QWidget> last;
};

struct StreamExportBench_Window {
    std::unique_ptr<MainWindow> window;
    explicit StreamExportBench_Window(const QString& ser)
    {
        Bench_Application();
        window = std::make_unique<MainWindow>();
        window->show();
        window->GetDisplayVideoFile_FromDisk(ser);
        DecoderPanel_PressOk(window.get());
        QCoreApplication::processEvents();
    }
    ~StreamExportBench_Window()
    {
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }
};

}  // namespace

static void BM_BinningExport_Ser_vs_ReadBinWrite(benchmark::State& state)
{
    const QString ser = Bench_Folder().filePath(QStringLiteral("binning_source.ser"));
    if (!QFile::exists(ser))
        Bench_WriteSer8(ser, 640, 480, 1000);
    StreamExportBench_Window fixture(ser);
    auto* dialog = qobject_cast<DialogToFiles_Binning*>(
        fixture.window->ToolWindow_Open("on_actionExport_to_Files_BINNING_triggered"));
    if (!dialog) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    dialog->Form()->spinBox_min->setValue(1);
    dialog->Form()->spinBox_max->setValue(1000);
    int run = 0;
    auto answerer = std::make_unique<StreamExportBench_Answerer>();
    const QString floorSer = Bench_Folder().filePath(QStringLiteral("binning_floor.ser"));
    Bench_RunRatio(
        state,
        [&]() {
            dialog->Form()->lineEdit_filename->setText(QStringLiteral("binned_%1").arg(++run));
            dialog->Form()->pushButton_Process->click();
        },
        [&]() {
            SERReader reader;
            int colorID = 0;
            reader.Open(ser, colorID);
            QFile file(floorSer);
            file.open(QIODevice::WriteOnly);
            QDataStream out(&file);
            SER_WriteHeader(out, 0, 320, 240, 8, 1000);
            cv::Mat frame, binned;
            int channels = 0;
            for (int n = 0; n < 1000; ++n) {
                reader.GetFrame(n, frame, colorID, channels, 1.0);
                Calculate::BinningOrMean(frame, binned, 2, true, false);
                SER_WriteFrame(out, binned);
            }
        });
    answerer.reset();
    const QString last = Bench_Folder().filePath(QStringLiteral("binned_%1/binned_%1_files1000.ser").arg(run));
    if (QFileInfo(last).size() != 178 + 1000LL * 320 * 240)
        state.SkipWithError("the export wrote no full SER");
    for (int i = 1; i <= run; ++i)
        QDir(Bench_Folder().filePath(QStringLiteral("binned_%1").arg(i))).removeRecursively();
    dialog->close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_BinningExport_Ser_vs_ReadBinWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_GifExport_vs_ReadAndEncode(benchmark::State& state)
{
    const QString ser = Bench_Folder().filePath(QStringLiteral("gif_source.ser"));
    if (!QFile::exists(ser)) {
        // Planet-like frames moving across, so the encoder has real work.
        QFile file(ser);
        file.open(QIODevice::WriteOnly);
        QDataStream out(&file);
        SER_WriteHeader(out, 101, 320, 240, 8, 100);
        for (int n = 0; n < 100; ++n) {
            cv::Mat frame(240, 320, CV_8UC3, cv::Scalar(20, 10, 5));
            cv::circle(frame, cv::Point(100 + n, 120), 60, cv::Scalar(60, 150, 220), cv::FILLED);
            cv::circle(frame, cv::Point(90 + n, 110), 12, cv::Scalar(30, 90, 160), cv::FILLED);
            SER_WriteFrame(out, frame);
        }
    }
    StreamExportBench_Window fixture(ser);
    auto* dialog =
        qobject_cast<Dialog_Gif*>(fixture.window->ToolWindow_Open("on_actionExport_to_animated_GIF_triggered"));
    if (!dialog) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    dialog->Form()->spinBox_nbImages->setValue(100);
    auto answerer = std::make_unique<StreamExportBench_Answerer>();
    OpenedStream* stream = fixture.window->GetOpenedStream();
    const QString floorGif = Bench_Folder().filePath(QStringLiteral("floor.gif"));
    Bench_RunRatio(
        state, [&]() { dialog->Form()->pushButton_Save->click(); },
        [&]() {
            std::vector<cv::Mat> frames;
            for (unsigned n = 0; n < 100; ++n) {
                cv::Mat frame;
                stream->GetOneFrameFromStream(n, frame);
                frames.push_back(frame);
            }
            CreateGIFfromMats(frames, floorGif, 16, 20);
        });
    answerer.reset();
    if (dialog->LastGifName().isEmpty())
        state.SkipWithError("no GIF written");
    dialog->close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_GifExport_vs_ReadAndEncode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
