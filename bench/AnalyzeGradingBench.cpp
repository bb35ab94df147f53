// The planetary analysis (reference and grading) on the synthetic planet
// video: how closely its quality order follows each frame's true blur
// (Spearman's rank correlation, per estimator), and its speed against reading
// the same frames with SERReader alone.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "BenchGui.h"
#include "BenchRatio.h"
#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"
#include "tests/support/DecoderPanelAnswer.h"

namespace {
// Built once and shared by both benchmarks. The constructor works in a fixed order: application,
// synthetic video, true blurs, window, opened video. A failing step leaves its reason in error,
// and the early returns leave window null, so a benchmark must check error before it touches
// anything else here.
struct PlanetVideoFixture {
    QTemporaryDir folder;
    QString video;
    // Indexed by line order in the truth file. The ranking looks values up with a frame's index,
    // so line n has to belong to frame n.
    std::vector<double> sigmas;  // true blur of each frame
    std::unique_ptr<QApplication> app;
    std::unique_ptr<MainWindow> window;
    QString error;

    PlanetVideoFixture()
    {
        Bench_GuiApplication(folder.path(), app);
        const QString base = folder.path() + QStringLiteral("/planet");
        QString script = qEnvironmentVariable("VMQ_SYNTH_PLANET");
        if (script.isEmpty())
            script = QStringLiteral(VMQ_SHARED_BENCH_DIR "/synth_planet_video.py");
        // execute() blocks until the script ends, so both output files can be opened right after.
        // A script that cannot start or crashes gives a negative code, which is caught here as
        // well.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {script, base}) != 0) {
            error = QStringLiteral("cannot run ") + script;
            return;
        }
        video = base + QStringLiteral(".ser");
        QFile truth(base + QStringLiteral("_sigmas.txt"));
        if (!truth.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("no _sigmas.txt");
            return;
        }
        QTextStream in(&truth);
        while (!in.atEnd()) {
            // Only the second field is kept: a line "12 1.85" stores 1.85, and the 12 is not
            // compared with the position. Lines with fewer than two fields add nothing.
            const QStringList fields = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() >= 2)
                sigmas.push_back(fields[1].toDouble());
        }
        window = std::make_unique<MainWindow>();
        window->show();
        if (!window->GetDisplayVideoFile_FromDisk(video))
            error = QStringLiteral("the video does not open");
        DecoderPanel_PressOk(window.get());
    }
    // The window and the application live until the process ends: tearing
    // them down after main has returned crashes Qt.
    ~PlanetVideoFixture()
    {
        (void)window.release();
        (void)app.release();
    }
};

// The static is built at the first call, inside the first benchmark that runs but before its
// timing loop, so the script runs once per process.
PlanetVideoFixture& Fixture()
{
    static PlanetVideoFixture fixture;
    return fixture;
}

// Any box the analysis shows is answered with its default button.
struct BoxAnswerer {
    // Works only while an event loop runs. A modal box runs its own inside exec(), which is how
    // the timer still fires while the analysis call is blocked. As a member, the timer stops when
    // the answerer leaves scope.
    QTimer timer;
    BoxAnswerer()
    {
        // A box shown during a timed call can wait up to about 20 ms for its answer, and that wait
        // counts in the measured time.
        timer.setInterval(20);
        // done() gets the code of the default button, so the caller of exec() sees the same result
        // as after a real click. A box with no default button gets Ok. Modal windows that are not
        // message boxes are left alone.
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::Ok);
        });
        timer.start();
    }
};

// Opens the analysis window with the estimator, finds the disk and runs the
// reference and the grading; the window stays open for the caller.
Analyze* OpenAndDetect(MainWindow* window, bool cosine)
{
    // The window pointer is read straight after trigger(), so the action has to create the window
    // before it returns. The cast also gives null when the pointer is empty.
    window->Form()->actionRegister->trigger();
    auto* analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
    if (!analyze)
        return nullptr;
    analyze->Form()->checkBox_usegraph->setChecked(false);
    (cosine ? analyze->Form()->radioButton_algoCosine : analyze->Form()->radioButton_algoSimilarity)->setChecked(true);
    // The estimator must be chosen before this call. Only the disk detection starts here; the
    // callers call on_pushButton_doREF_clicked() themselves, which lets the speed benchmark time
    // that part alone.
    analyze->DiskMode_StartButton();
    return analyze->diskTargetSet ? analyze : nullptr;
}

// Deletions put off with deleteLater() normally wait for the event loop, which does not run
// between iterations. Sending them by hand carries them out before the next window opens. The
// pointer must not be used after this call.
void Close(Analyze* analyze)
{
    analyze->Form()->pushButton_close->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ranks 1..n, ties sharing their mean rank.
std::vector<double> Ranks(const std::vector<double>& v)
{
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, not values, so each rank can be written back to the place its value came
    // from.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<double> ranks(v.size());
    // Each pass takes one run of equal values, i to j, and gives all of them the mean of their
    // ranks. For {3, 1, 3} the order is 1, 0, 2: the value 1 gets rank 1, and both 3s, at sorted
    // places 1 and 2, get (1 + 2) / 2 + 1 = 2.5.
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]])
            ++j;
        for (std::size_t k = i; k <= j; ++k)
            ranks[order[k]] = (i + j) / 2.0 + 1.0;
        i = j + 1;
    }
    return ranks;
}

// Pearson's correlation computed on the ranks. Both vectors must have the same length, with entry
// i describing the same frame. For {1, 2, 3} and {10, 30, 20} the ranks are 1, 2, 3 and 1, 3, 2,
// so sab is 1, saa and sbb are 2, and the result is 0.5.
double Spearman(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::vector<double> ra = Ranks(a), rb = Ranks(b);
    const double n = double(ra.size());
    const double ma = std::accumulate(ra.begin(), ra.end(), 0.0) / n;
    const double mb = std::accumulate(rb.begin(), rb.end(), 0.0) / n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) {
        sab += (ra[i] - ma) * (rb[i] - mb);
        saa += (ra[i] - ma) * (ra[i] - ma);
        sbb += (rb[i] - mb) * (rb[i] - mb);
    }
    // The sums stay zero when the input is empty or all its values tie; 0 is returned then instead
    // of dividing by zero.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}
}  // namespace

// Spearman's rho between the analysis's quality (highest first) and the true
// sharpness (smallest sigma first) over the frames the analysis kept.
static void BM_AnalyzeRanking_SpearmanAgainstTrueBlur(benchmark::State& state)
{
    PlanetVideoFixture& fixture = Fixture();
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(fixture.error.toStdString().c_str());
        return;
    }
    const bool cosine = state.range(0) == 3;
    // Must exist before the analysis opens, since a box with nobody to answer it would block the
    // run.
    BoxAnswerer answerer;
    double rho = 0;
    unsigned kept = 0;
    for (auto _ : state) {
        Analyze* analyze = OpenAndDetect(fixture.window.get(), cosine);
        if (!analyze) {
            state.SkipWithError("no disk found");
            return;
        }
        analyze->on_pushButton_doREF_clicked();
        std::vector<double> quality, sharpness;
        for (const StructImageInVideo& r : fixture.window->GetOpenedStream()->framesList) {
            // The index test keeps the lookup in bounds when the truth file has fewer lines than
            // the video has frames.
            if (!r.valid || r.index >= fixture.sigmas.size())
                continue;
            quality.push_back(r.quality);
            // Negated so that larger means sharper, as with quality: a sigma of 1.0 becomes -1.0
            // and ranks above -2.5. A perfect order therefore gives +1, not -1.
            sharpness.push_back(-fixture.sigmas[r.index]);
        }
        kept = unsigned(quality.size());
        rho = Spearman(quality, sharpness);
        Close(analyze);
    }
    state.counters["spearman"] = rho;
    state.counters["frames_graded"] = kept;
    state.SetLabel(cosine ? "Cosine (code 3)" : "Similarity (code 2)");
}
BENCHMARK(BM_AnalyzeRanking_SpearmanAgainstTrueBlur)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

// The analysis "Analyze" starts (reference, then grading of every frame)
// against reading the 400 frames with SERReader alone.
static void BM_Analyze_vs_SERReader(benchmark::State& state)
{
    PlanetVideoFixture& fixture = Fixture();
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(fixture.error.toStdString().c_str());
        return;
    }
    BoxAnswerer answerer;
    // Taken from the lines of the truth file, not from the video, and used for both the reading
    // loop and the fps counters.
    const int frames = int(fixture.sigmas.size());
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        Analyze* analyze = OpenAndDetect(fixture.window.get(), false);
        if (!analyze) {
            state.SkipWithError("no disk found");
            return;
        }
        // Only the reference and grading are timed; opening the window, finding the disk and
        // closing stay outside both measurements.
        const double ours = Bench_Seconds([&] { analyze->on_pushButton_doREF_clicked(); });
        Close(analyze);
        // A new reader each pass, so opening and closing the file count in the floor, while the
        // frame buffer is reused from frame to frame.
        const double floor = Bench_Seconds([&] {
            SERReader reader;
            int colorID = 0;
            reader.Open(fixture.video, colorID);
            cv::Mat frame;
            int channels = 0;
            for (int n = 0; n < frames; ++n)
                reader.GetFrame(n, frame, 1, channels, 1.0);
            benchmark::DoNotOptimize(frame.data);
            reader.Close();
        });
        oursTotal += ours;
        floorTotal += floor;
        state.SetIterationTime(ours);
    }
    const double n = double(state.iterations());
    // Frames of all iterations over the summed seconds: 400 frames in 3 iterations taking 6 s give
    // 200 fps.
    state.counters["analysis_fps"] = oursTotal > 0 ? frames * n / oursTotal : 0;
    state.counters["serreader_fps"] = floorTotal > 0 ? frames * n / floorTotal : 0;
    // Above 1 means the analysis takes longer than plain reading: 6 s against 1.5 s gives 4.
    state.counters["ratio"] = floorTotal > 0 ? oursTotal / floorTotal : 0;
}
// Manual time is required because the loop also runs the floor and the window handling; only the
// value given to SetIterationTime() is reported.
BENCHMARK(BM_Analyze_vs_SERReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
