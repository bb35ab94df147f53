// The target motion analyser tracking a 64 x 64 target through a 1000-frame
// 640 x 480 8-bit SER with its Calculate (margin 30), against reading the
// same frames with SERReader and running cv::matchTemplate (normalised
// squared difference) and cv::minMaxLoc in the same search windows; then the
// same with "Accurate" against both images enlarged 4 times (bicubic) first.
#include <QApplication>
#include <QCheckBox>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Rect.h"
#include "dialogs/Dialogmovements.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"
#include "tests/support/DecoderPanelAnswer.h"
#include "ui_Dialogmovements.h"
#include "view/Scene.h"

namespace {
// Times the trajectory calculation of Dialogmovements against MotionPeer, a plain
// template-matching loop over the same file. MotionFixture writes the video, opens it in a
// MainWindow, sets the target in the dialog and keeps a copy of the template the dialog took.
// Motion() builds that fixture once, and both benchmarks share it, so both sides work with one
// video, one template and one margin. The benchmarks differ only in the accurate flag given to the
// dialog and the enlargement given to the peer.
constexpr int kMotionFrames = 1000;
constexpr int kMotionWidth = 640;
constexpr int kMotionHeight = 480;
constexpr int kMotionMargin = 30;
// Centred in the frame: 288 + 32 = 320 and 208 + 32 = 240.
const cv::Rect kMotionTarget(288, 208, 64, 64);

// Crops of one smooth random canvas, moved by a random walk of up to 10 px.
void MotionWriteSer(const QString& path)
{
    // The 40 extra pixels leave a border of 20 on each side. With shifts held to 10 either way,
    // the crop starts between 10 and 30 and ends at 670 at most, inside the 680-pixel width.
    cv::Mat noise(kMotionHeight + 40, kMotionWidth + 40, CV_8UC1);
    // The fixed seed gives the same canvas and the same walk on each run, so timings of different
    // runs can be compared.
    cv::RNG rng(106);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat canvas;
    cv::GaussianBlur(noise, canvas, cv::Size(0, 0), 2.0);
    // The blur averages the noise and flattens its contrast; this stretches it back over 10 to
    // 245.
    cv::normalize(canvas, canvas, 10, 245, cv::NORM_MINMAX);
    SERWriter writer;
    writer.Open(path, kMotionWidth, kMotionHeight, 1, 8, kMotionFrames);
    int sx = 0, sy = 0;
    for (int n = 0; n < kMotionFrames; ++n) {
        // The upper bound of uniform is exclusive, so a step is -2 to 2 pixels. The target thus
        // moves far less between two frames than the search margin allows.
        sx = std::clamp(sx + rng.uniform(-2, 3), -10, 10);
        sy = std::clamp(sy + rng.uniform(-2, 3), -10, 10);
        // The crop is a view into the canvas, whose rows are 680 bytes apart and not 640.
        writer.WriteFrame(canvas(cv::Rect(20 + sx, 20 + sy, kMotionWidth, kMotionHeight)));
    }
    writer.Close();
}

// The peer: SERReader frames, the search window following the match.
void MotionPeer(const QString& path, const cv::Mat& templ, int enlarge)
{
    SERReader reader;
    int colorID = 0;
    reader.Open(path, colorID);
    cv::Mat frame, window, pattern, result;
    int channels = 0;
    if (enlarge > 1)
        cv::resize(templ, pattern, cv::Size(), enlarge, enlarge, cv::INTER_CUBIC);
    else
        pattern = templ;
    cv::Rect found = kMotionTarget;
    for (int n = 0; n < kMotionFrames; ++n) {
        reader.GetFrame(n, frame, colorID, channels, 1.0);
        // The window is centred on the last match, so an error in one frame carries into the next.
        // The intersection with the frame keeps the crop valid, as OpenCV throws on a rectangle
        // that leaves the image.
        const cv::Rect search = Calculate::Rect_Intersection(
            Calculate::Rect_Inflate(found, kMotionMargin, kMotionMargin), Calculate::Mat_GetRect(frame));
        if (enlarge > 1)
            cv::resize(frame(search), window, cv::Size(), enlarge, enlarge, cv::INTER_CUBIC);
        else
            window = frame(search);
        cv::matchTemplate(window, pattern, result, cv::TM_SQDIFF_NORMED);
        cv::Point best;
        // With a squared difference the best match is the smallest value, so only the position of
        // the minimum is asked for.
        cv::minMaxLoc(result, nullptr, nullptr, &best, nullptr);
        // Brings the match back to frame pixels; the integer division drops the fraction, so at a
        // factor of 4 a match at 123 gives 30.
        found = cv::Rect(search.x + best.x / enlarge, search.y + best.y / enlarge, templ.cols, templ.rows);
    }
    benchmark::DoNotOptimize(found);
}

struct MotionFixture {
    // Declared first and so destroyed last: the window is gone before the folder with its video is
    // deleted.
    QTemporaryDir folder;
    QString video;
    std::unique_ptr<MainWindow> window;
    Dialogmovements* dialog = nullptr;
    cv::Mat templ;

    MotionFixture()
    {
        Bench_Application();
        video = folder.path() + QStringLiteral("/motion.ser");
        MotionWriteSer(video);
        window = std::make_unique<MainWindow>();
        window->show();
        window->GetDisplayVideoFile_FromDisk(video);
        DecoderPanel_PressOk(window.get());
        QCoreApplication::processEvents();
        dialog = qobject_cast<Dialogmovements*>(window->ToolWindow_Open("on_actionTrajectory_triggered"));
        dialog->Form()->spinBox_searchPixels->setValue(kMotionMargin);
        window->GetScene()->SetROI(kMotionTarget);
        dialog->SetROI();
        // The clone has its own pixels, so later work in the dialog cannot change the template the
        // peer uses.
        templ = dialog->Template().clone();
    }
    ~MotionFixture()
    {
        if (dialog)
            dialog->Exit();
        QCoreApplication::processEvents();
        window->CloseAnyFileLoaded();
        window->close();
    }
    void Run(bool accurate)
    {
        dialog->Form()->checkBox_accurate->setChecked(accurate);
        dialog->Form()->spinBox_minpos->setValue(1);
        dialog->CalculateTrajectory();
        // A tracking that stopped early would look fast, so a series without one position per
        // frame ends the program.
        if (dialog->SeriesX().size() != size_t(kMotionFrames))
            std::abort();
    }
};

MotionFixture& Motion()
{
    static MotionFixture fixture;
    return fixture;
}
}  // namespace

static void BM_MotionAnalyser_Track_vs_MatchTemplate(benchmark::State& state)
{
    MotionFixture& f = Motion();
    Bench_RunRatio(state, [&] { f.Run(false); }, [&] { MotionPeer(f.video, f.templ, 1); });
}
BENCHMARK(BM_MotionAnalyser_Track_vs_MatchTemplate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_MotionAnalyser_Accurate_vs_Enlarged4(benchmark::State& state)
{
    MotionFixture& f = Motion();
    // At a factor of 4 an unclipped window of 124 pixels becomes 496 and the template 256, so
    // there are 241 x 241 positions to compare instead of 61 x 61.
    Bench_RunRatio(state, [&] { f.Run(true); }, [&] { MotionPeer(f.video, f.templ, 4); });
}
BENCHMARK(BM_MotionAnalyser_Accurate_vs_Enlarged4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
