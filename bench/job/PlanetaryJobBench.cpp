// The whole planetary job the way a user does it, against a peer program:
// writes the synthetic video (400 frames of 640 x 480 with a disk of radius
// 130, 8-bit, unless --frames, --w, --h, --radius and --bits or VMQ_PLANET_FRAMES,
// VMQ_PLANET_W, VMQ_PLANET_H, VMQ_PLANET_RADIUS and VMQ_PLANET_BITS say otherwise), opens it,
// "Analyze - Register", "Detect", "Analyze", "OK" keeping the best 25 %, "Multi-Points" with tiles
// of 48, "Set", "Stack"; prints the wall time from the register action to the
// saved file and the stack's PSNR and SSIM inside the disk (as the scorer
// gives them, and with its phase correlation's inputs kept intact). The global mean
// of the same best frames is stacked and scored beside it, and the job is
// run again graded by the cosine estimator, with the true blur of the frames
// each grading kept. When the
// distribution's planetary-system-stacker is installed it runs on the same
// file and its row and the time ratio are printed too.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <sched.h>

#include "JobSupport.h"
#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Memory.h"
#include "calculate/Calculate_Parallel.h"
#include "io/OpenedStream.h"
#include "io/StructImageInVideo.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"
#include "tests/support/DecoderPanelAnswer.h"

namespace {

// The video of the run, as the shared generator's options.
struct VideoSize {
    int frames = 400, width = 640, height = 480, radius = 130, bits = 8;

    // The default size, in either depth.
    bool IsDefault() const { return frames == 400 && width == 640 && height == 480 && radius == 130; }
    QStringList Options() const
    {
        return {QStringLiteral("--frames"), QString::number(frames), QStringLiteral("--w"), QString::number(width),
                QStringLiteral("--h"), QString::number(height), QStringLiteral("--radius"), QString::number(radius),
                QStringLiteral("--bits"), QString::number(bits)};
    }
};

VideoSize& Video()
{
    static VideoSize video;
    return video;
}

// The environment first, then the command line; the options taken are
// removed from it.
void TakeVideoSize(int& argc, char** argv)
{
    VideoSize& v = Video();
    struct Field {
        const char* flag;
        const char* variable;
        int* value;
    };
    const Field fields[] = {{"--frames", "VMQ_PLANET_FRAMES", &v.frames},
                            {"--w", "VMQ_PLANET_W", &v.width},
                            {"--h", "VMQ_PLANET_H", &v.height},
                            {"--radius", "VMQ_PLANET_RADIUS", &v.radius},
                            {"--bits", "VMQ_PLANET_BITS", &v.bits}};
    for (const Field& f : fields) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(f.variable, &ok);
        if (ok && value > 0)
            *f.value = value;
    }
    int kept = 1;
    for (int a = 1; a < argc; ++a) {
        bool taken = false;
        for (const Field& f : fields) {
            const QByteArray flag(f.flag), arg(argv[a]);
            if (arg == flag && a + 1 < argc) {
                *f.value = std::max(1, std::atoi(argv[++a]));
                taken = true;
            } else if (arg.startsWith(flag + "=")) {
                *f.value = std::max(1, arg.mid(flag.size() + 1).toInt());
                taken = true;
            }
        }
        if (!taken)
            argv[kept++] = argv[a];
    }
    argc = kept;
    v.bits = v.bits > 8 ? 16 : 8;
}

struct Row {
    QString name;
    double seconds = -1;
    QString score; // "psnr_db=… ssim=…" or why there is none
    QString file;  // the stack scored
};


bool Run(const QString& program, const QStringList& args, QString& output, int timeoutMs,
         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        output = QStringLiteral("cannot start %1").arg(program);
        return false;
    }
    const bool finished = p.waitForFinished(timeoutMs);
    output = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
        output += QStringLiteral(" (timed out)");
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The scorer's own figures, then the same scorer with the phase correlation
// handed copies: OpenCV 4.6's cv2.phaseCorrelate writes its window into the
// arrays it is given, so the scorer then compares windowed images, and a stack
// that lies off the truth's position loses decibels it does not deserve.
QString Score(const QString& truth, const QString& stack)
{
    if (stack.isEmpty())
        return QStringLiteral("no stacked file");
    const QString script = SharedBench() + QStringLiteral("/score_stack.py");
    const QRegularExpression figures(QStringLiteral("psnr_db=\\S+ ssim=\\S+"));
    QString out;
    Run(Python(), {script, truth, stack}, out, 300000);
    const QRegularExpressionMatch m = figures.match(out);
    if (!m.hasMatch())
        return QStringLiteral("score failed: ") + out.right(200);
    const QString keptInputs = QStringLiteral(
        "import cv2, runpy, sys\n"
        "pc = cv2.phaseCorrelate\n"
        "cv2.phaseCorrelate = lambda a, b, *r: pc(a.copy(), b.copy(), *r)\n"
        "sys.argv = sys.argv[1:]\n"
        "runpy.run_path(sys.argv[0], run_name='__main__')\n");
    Run(Python(), {QStringLiteral("-c"), keptInputs, script, truth, stack}, out, 300000);
    const QRegularExpressionMatch k = figures.match(out);
    return m.captured(0) + QStringLiteral("   inputs kept: ") + (k.hasMatch() ? k.captured(0) : QStringLiteral("failed"));
}

// The newest image file in folder written after since, or empty.
QString NewestImage(const QString& folder, const QDateTime& since, const QStringList& exclude = {})
{
    QString best;
    QDateTime bestTime = since;
    QDirIterator it(folder, {QStringLiteral("*.png"), QStringLiteral("*.tif"), QStringLiteral("*.tiff")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (exclude.contains(QFileInfo(f).fileName()))
            continue;
        const QDateTime t = QFileInfo(f).lastModified();
        if (t >= bestTime) {
            bestTime = t;
            best = f;
        }
    }
    return best;
}

QWidget* TopLevel(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return w;
    return nullptr;
}

// Answers every box with Yes or OK while it lives, and keeps their texts.
struct BoxAnswerer {
    QTimer timer;
    QStringList seen;
    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen << box->windowTitle().trimmed() + QStringLiteral(": ") + box->text().trimmed();
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (b)
                b->click();
            else
                box->accept();
        });
        timer.start(50);
    }
};

struct Job {
    QTemporaryDir folder;
    QString video, truth;
    std::unique_ptr<MainWindow> window;
    QPointer<Analyze> analyze;
    QString failure;
    double stackSeconds = -1;    // "Stack" alone, to the saved file
    unsigned stackedFrames = 0;  // the best frames "Stack" was given
    double analysisSeconds = -1; // "Analyze" (reference and grading) to the quality window
    double layoutSeconds = -1;   // "Set": the tile layout

    QStringList Log() const
    {
        return window->Form()->textEdit_Output->toPlainText().split(QLatin1Char('\n'));
    }

    bool Fail(const QString& step)
    {
        failure = step + QStringLiteral(" | last log lines: ") + Log().mid(std::max(0, Log().size() - 4)).join(" / ");
        return false;
    }

    bool WriteVideo()
    {
        const QString base = folder.path() + QStringLiteral("/planet");
        QString out;
        // The generator takes about a second per 5 frames of 1280 x 960.
        if (!Run(Python(), QStringList{SharedBench() + QStringLiteral("/synth_planet_video.py"), base} + Video().Options(),
                 out, 3600000)) {
            failure = QStringLiteral("synth_planet_video.py failed: ") + out.right(300);
            return false;
        }
        video = base + QStringLiteral(".ser");
        truth = base + QStringLiteral("_truth.png");
        return QFileInfo::exists(video) && QFileInfo::exists(truth);
    }

    // From the register action to the saved multi-point file.
    bool MultiPointJob(QString& stacked, bool cosine)
    {
        BoxAnswerer boxes;
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        window->Form()->actionRegister->trigger();
        analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
        if (!analyze)
            return Fail(QStringLiteral("\"Analyze - Register\" opened no window"));
        Ui::Analyze* ui = analyze->Form();
        QTest::mouseClick(ui->pushButton_DISK, Qt::LeftButton);
        if (!analyze->diskTargetSet)
            return Fail(QStringLiteral("\"Detect\" found no disk"));
        if (cosine)
            QTest::mouseClick(ui->radioButton_algoCosine, Qt::LeftButton, {}, QPoint(8, 10));
        QElapsedTimer analysisTimer;
        analysisTimer.start();
        QTest::mouseClick(ui->pushButton_doREF, Qt::LeftButton);
        // The quality window opens after the analysis: 25 %, then OK.
        QWidget* quality = nullptr;
        if (!QTest::qWaitFor([&quality] { return (quality = TopLevel("DialogQuality")) != nullptr; }, 600000))
            quality = nullptr;
        analysisSeconds = analysisTimer.nsecsElapsed() / 1e9;
        if (!quality)
            return Fail(QStringLiteral("\"Analyze\" opened no quality window"));
        auto* goto25 = quality->findChild<QAbstractButton*>(QStringLiteral("pushButton_goto25"));
        auto* ok = quality->findChild<QAbstractButton*>(QStringLiteral("pushButton_set"));
        if (!goto25 || !ok)
            return Fail(QStringLiteral("quality window without \"25%\" or \"OK\""));
        QTest::mouseClick(goto25, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
        if (!QTest::qWaitFor([] { return TopLevel("DialogQuality") == nullptr; }, 10000))
            return Fail(QStringLiteral("the quality window stayed open after \"OK\""));
        if (analyze->bestImagesCount <= 1 && window->GetOpenedStream()->CountBestFrames() <= 1)
            return Fail(QStringLiteral("\"OK\" marked no best frames"));
        QTest::mouseClick(ui->radioButton_Tiles, Qt::LeftButton, {}, QPoint(8, 10));
        QTest::mouseClick(ui->pushButton_tile48, Qt::LeftButton);
        QElapsedTimer layoutTimer;
        layoutTimer.start();
        QTest::mouseClick(ui->pushButton_SetTiles, Qt::LeftButton);
        layoutSeconds = layoutTimer.nsecsElapsed() / 1e9;
        if (window->GetOpenedStream()->reference.auxList.empty())
            return Fail(QStringLiteral("\"Set\" laid no tiles"));
        stackedFrames = window->GetOpenedStream()->CountBestFrames();
        QElapsedTimer stackTimer;
        stackTimer.start();
        QTest::mouseClick(ui->pushButton_Register, Qt::LeftButton);
        stackSeconds = stackTimer.nsecsElapsed() / 1e9;
        if (!Log().contains(QStringLiteral("---> OK :    Multi-Points done !")))
            return Fail(QStringLiteral("\"Stack\" did not finish the multi-point stack"));
        stacked = NewestImage(QFileInfo(video).absolutePath() + QStringLiteral("/Aligned"), start);
        return !stacked.isEmpty() || Fail(QStringLiteral("no file in the \"Aligned\" folder"));
    }

    // Mean true blur (sigma, px) of the frames marked best, and of the truly
    // sharpest frames of the same count, from the video's _sigmas.txt.
    QString KeptBlur() const
    {
        QFile file(QFileInfo(video).absolutePath() + QStringLiteral("/planet_sigmas.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        std::vector<double> sigmas;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 2)
                sigmas.push_back(f[1].toDouble());
        }
        double kept = 0;
        std::size_t n = 0;
        for (const StructImageInVideo& r : window->GetOpenedStream()->framesList)
            if (r.best && r.index < sigmas.size()) {
                kept += sigmas[r.index];
                ++n;
            }
        if (n == 0)
            return QString();
        std::vector<double> sorted = sigmas;
        std::sort(sorted.begin(), sorted.end());
        const double best = std::accumulate(sorted.begin(), sorted.begin() + long(std::min(n, sorted.size())), 0.0);
        return QStringLiteral("kept %1 frames of mean blur %2 px (the sharpest %1: %3 px)")
            .arg(n)
            .arg(kept / double(n), 0, 'f', 2)
            .arg(best / double(n), 0, 'f', 2);
    }

    // The same best frames stacked by the global mean.
    bool GlobalMean(QString& stacked)
    {
        BoxAnswerer boxes;
        if (!analyze)
            return Fail(QStringLiteral("no analysis window"));
        const QDateTime start = QDateTime::currentDateTime();
        Ui::Analyze* ui = analyze->Form();
        QTest::mouseClick(ui->radioButton_coincidence, Qt::LeftButton, {}, QPoint(8, 10));
        ui->radioButton_mean->setChecked(true);
        QTest::mouseClick(ui->pushButton_Register, Qt::LeftButton);
        stacked = NewestImage(QFileInfo(video).absolutePath() + QStringLiteral("/Aligned"), start);
        return !stacked.isEmpty() || Fail(QStringLiteral("the global mean wrote no file"));
    }
};

// The cores this process may run on (taskset narrows them).
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1, QThread::idealThreadCount());
    return std::max(1, CPU_COUNT(&set));
}

void PrintRow(const Row& r)
{
    std::printf("%-34s %8s   %s   %s\n", qPrintable(r.name),
                r.seconds >= 0 ? qPrintable(QString::number(r.seconds, 'f', 2) + QStringLiteral(" s")) : "-",
                qPrintable(r.score), qPrintable(QFileInfo(r.file).fileName()));
}
// Opens the job's video in a new main window; false when it does not open.
bool OpenVideo(Job& job)
{
    job.analyze.clear();
    job.window = std::make_unique<MainWindow>();
    job.window->show();
    if (!job.window->GetDisplayVideoFile_FromDisk(job.video))
        return false;
    DecoderPanel_PressOk(job.window.get());
    QApplication::processEvents();
    return true;
}

void CloseVideo(Job& job)
{
    if (job.analyze)
        job.analyze->close();
    job.window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
    job.window->close();
}

// Our whole job with the default estimator (or the cosine one), timed from
// the register action to the saved file, and scored.
Row OurJob(Job& job, bool cosine, QString& stacked, bool& done)
{
    Row row{cosine ? QStringLiteral("velmorquasin multi-point, cosine") : QStringLiteral("velmorquasin multi-point (48)"),
            -1, QString(), QString()};
    QElapsedTimer timer;
    timer.start();
    done = job.MultiPointJob(stacked, cosine);
    row.seconds = done ? timer.nsecsElapsed() / 1e9 : -1;
    row.score = done ? Score(job.truth, stacked) : QStringLiteral("not done: ") + job.failure;
    row.file = stacked;
    return row;
}
} // namespace

static void BM_PlanetaryJob_vs_Peer(benchmark::State& state)
{
    for (auto _ : state) {
        Job job;
        if (!job.WriteVideo()) {
            state.SkipWithError(qPrintable(job.failure));
            std::printf("%s\n", qPrintable(job.failure));
            return;
        }
        qputenv("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(job.folder.path()));
        if (!OpenVideo(job)) {
            state.SkipWithError("the SER did not open");
            return;
        }

        std::vector<Row> rows;
        QStringList notes;
        QString stacked;
        bool done = false;
        const Row ours = OurJob(job, false, stacked, done);
        const double stackSeconds = job.stackSeconds;
        const unsigned stackedFrames = job.stackedFrames;
        const double analysisSeconds = job.analysisSeconds;
        const double layoutSeconds = job.layoutSeconds;
        rows.push_back(ours);
        if (done)
            notes << QStringLiteral("  default estimator (similarity): ") + job.KeptBlur();

        Row global{QStringLiteral("velmorquasin global mean"), -1, QString(), QString()};
        QString globalFile;
        if (done) {
            QElapsedTimer t;
            t.start();
            const bool ok = job.GlobalMean(globalFile);
            global.seconds = ok ? t.nsecsElapsed() / 1e9 : -1;
            global.score = ok ? Score(job.truth, globalFile) : QStringLiteral("not done: ") + job.failure;
            global.file = globalFile;
        } else {
            global.score = QStringLiteral("not done (the job stopped before)");
        }
        rows.push_back(global);
        CloseVideo(job);

        // The same job graded by the other estimator, to show what the
        // grading step costs.
        QString cosineFile;
        if (OpenVideo(job)) {
            bool cosineDone = false;
            rows.push_back(OurJob(job, true, cosineFile, cosineDone));
            if (cosineDone)
                notes << QStringLiteral("  cosine estimator: ") + job.KeptBlur();
            CloseVideo(job);
        }

        Row peer{QStringLiteral("planetary-system-stacker"), -1, QString(), QString()};
        const QString pss = QStandardPaths::findExecutable(QStringLiteral("PlanetarySystemStacker"));
        if (pss.isEmpty()) {
            peer.score = QStringLiteral("not installed");
        } else {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
            QString out;
            QElapsedTimer t;
            t.start();
            const bool ok = Run(pss,
                                {job.video, QStringLiteral("--out_format"), QStringLiteral("png"), QStringLiteral("-m"),
                                 QStringLiteral("Planet"), QStringLiteral("-s"), QStringLiteral("25"),
                                 QStringLiteral("-a"), QStringLiteral("48"), QStringLiteral("-w"), QStringLiteral("14"),
                                 QStringLiteral("--drizzle"), QStringLiteral("Off"), QStringLiteral("-b"),
                                 QStringLiteral("auto")},
                                out, 3600000, env);
            peer.seconds = t.nsecsElapsed() / 1e9;
            const QString file = NewestImage(QFileInfo(job.video).absolutePath(), start,
                                             {QFileInfo(job.truth).fileName(), QFileInfo(stacked).fileName(),
                                              QFileInfo(globalFile).fileName(), QFileInfo(cosineFile).fileName()});
            peer.score = ok ? Score(job.truth, file) : QStringLiteral("failed: ") + out.right(200);
            peer.file = file;
        }
        rows.push_back(peer);

        const VideoSize& v = Video();
        std::printf("\nWhole planetary job, %d frames %d x %d %d-bit, radius %d (seed 1), best 25 %%:\n", v.frames,
                    v.width, v.height, v.bits, v.radius);
        for (const Row& r : rows)
            PrintRow(r);
        for (const QString& n : notes)
            std::printf("%s\n", qPrintable(n));
        if (stackSeconds > 0)
            std::printf("  of which \"Analyze\" %.2f s, \"Set\" %.2f s, \"Stack\" (multi-point) %.2f s, the rest "
                        "(opening the window, \"Detect\", the quality window) %.2f s\n",
                        analysisSeconds, layoutSeconds, stackSeconds,
                        ours.seconds - stackSeconds - analysisSeconds - layoutSeconds);
        // The ratio's target by the cores the job may use: one core, or all of them.
        const int cores = UsableCores();
        const double target = cores == 1 ? 0.2 : cores >= QThread::idealThreadCount() ? 0.1 : -1;
        const QString targetText = target > 0 ? QStringLiteral("target <= %1").arg(target, 0, 'f', 2)
                                              : QStringLiteral("no target on %1 cores").arg(cores);
        if (ours.seconds > 0 && peer.seconds > 0)
            std::printf("time ratio (ours / peer): %.3f   (%s)\n", ours.seconds / peer.seconds, qPrintable(targetText));
        // One line for scripts/bench's table.
        std::printf("planetary row | %d x %d x %d, %d-bit, radius %d | %d %s | ours %.2f s | Analyze %.2f s (%.2f ms/frame) "
                    "| Stack %.2f s (%.2f ms/frame) | peer %.2f s | ratio %.3f (%s)\n",
                    v.frames, v.width, v.height, v.bits, v.radius, cores, cores == 1 ? "core" : "cores", ours.seconds,
                    analysisSeconds, analysisSeconds * 1000.0 / v.frames, stackSeconds,
                    stackedFrames > 0 ? stackSeconds * 1000.0 / stackedFrames : -1.0, peer.seconds,
                    ours.seconds > 0 && peer.seconds > 0 ? ours.seconds / peer.seconds : -1.0, qPrintable(targetText));
        std::fflush(stdout);
        state.SetIterationTime(ours.seconds > 0 ? ours.seconds : 0);
        state.counters["job_s"] = ours.seconds;
        state.counters["peer_s"] = peer.seconds;
    }
}
BENCHMARK(BM_PlanetaryJob_vs_Peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // As the application's own main.
    Calculate::Memory_ConfigureForImages();
    Calculate::Parallel_ConfigureOpenCv();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    TakeVideoSize(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
