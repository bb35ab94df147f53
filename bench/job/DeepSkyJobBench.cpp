// The whole deep-sky job the way a user does it, against the peer a
// deep-sky user would pick instead: the shared script writes a sequence of
// 16-bit FITS frames (about 400 stars, a known shift and turn per frame,
// Poisson and read noise, one satellite streak per frame) and the noiseless
// truth of frame 1; the sequence is opened, "Analyze - Register :
// Multi-Stars Rotation", "setREF" on frame 1 and "PROCESS" with each stacking
// method. Each PROCESS, timed to "File saved", is set against the bare calls
// the run is made of, timed in the same run, one frame after the other: per
// frame one read with our FITS reader, the detection's preparation (8-bit
// copy, cv::medianBlur, background blur and subtraction, cv::threshold) and
// one cv::connectedComponentsWithStats, then one read, the two
// cv::warpAffine (bilinear shift, cubic turn) and cv::accumulate. When the
// distribution's siril is installed, it registers and stacks the same frames
// (siril-cli -s: "register light_", "stack r_light_ rej 3 3 -nonorm") and
// each PROCESS is also set against its wall time, its own start included. It
// also prints, per method, the background noise over sigma / sqrt(S), what
// the stack keeps of the streaks against the mean, and the stars' median
// FWHM against the truth's; the stacks are kept.
//
// The sequences: VMQ_DEEPSKY_SEQUENCES, a comma-separated list of
// FRAMESxWIDTHxHEIGHT (by default "30x2000x1500,60x3000x2000"); each is one
// benchmark, BM_DeepSkyJob/FRAMESxWIDTHxHEIGHT, so that
// --benchmark_filter=DeepSky runs this job alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVector>
#include <QtTest/QTest>

#include <opencv2/imgproc.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "JobSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Star.h"
#include "deepsky/AnalyzeDS.h"
#include "io/FitsFile.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "ui_MainWindow.h"

namespace {

// One frame's known motion: frame = R(angle) (p - c) + c + (dx, dy).
struct Motion
{
    double dx = 0, dy = 0, angle = 0;
};

// What the generator is asked for.
struct SequenceSize
{
    int frames = 30;
    int width = 2000;
    int height = 1500;

    std::string Name() const
    {
        return std::to_string(frames) + "x" + std::to_string(width) + "x" + std::to_string(height);
    }
};

struct Sequence
{
    QTemporaryDir folder;
    QStringList frames;
    cv::Mat truth;
    std::vector<Motion> motions;
    QString failure;

    bool Write(const SequenceSize& size)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Python(), {SharedBench() + QStringLiteral("/synth_deepsky_sequence.py"), folder.path(),
                           QStringLiteral("--frames"), QString::number(size.frames), QStringLiteral("--w"),
                           QString::number(size.width), QStringLiteral("--h"), QString::number(size.height)});
        if (!p.waitForFinished(1800000) || p.exitCode() != 0) {
            failure = QStringLiteral("synth_deepsky_sequence.py failed: ") + QString::fromLocal8Bit(p.readAll()).right(300);
            return false;
        }
        const QDir dir(folder.path());
        for (const QString& f : dir.entryList({QStringLiteral("light_*.fit")}, QDir::Files, QDir::Name))
            frames << dir.filePath(f);
        if (!ReadFitsFile(dir.filePath(QStringLiteral("truth.fits")), truth, 1, 1.0)) {
            failure = QStringLiteral("truth.fits does not read");
            return false;
        }
        QFile text(dir.filePath(QStringLiteral("truth.txt")));
        if (!text.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : text.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 4)
                motions.push_back({f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
        }
        if (frames.size() != size.frames || int(motions.size()) != size.frames) {
            failure = QStringLiteral("the generator wrote %1 frames, not %2").arg(frames.size()).arg(size.frames);
            return false;
        }
        return true;
    }
};

// The bare calls of one run, frame after frame.
double FloorSeconds(const QStringList& frames, const std::vector<Motion>& motions)
{
    QElapsedTimer t;
    t.start();
    cv::Mat first;
    ReadFitsFile(frames[0], first, 1, 1.0);
    cv::Mat sum = cv::Mat::zeros(first.size(), CV_32F);
    const cv::Point2f centre(first.cols / 2.0f, first.rows / 2.0f);
    for (int i = 0; i < frames.size(); ++i) {
        cv::Mat frame, eight, median, background, flat, mask, labels, stats, centroids;
        ReadFitsFile(frames[i], frame, 1, 1.0);
        frame.convertTo(eight, CV_8U, 1.0 / 257.0);
        cv::medianBlur(eight, median, 5);
        cv::GaussianBlur(median, background, cv::Size(0, 0), 6.0);
        cv::subtract(median, background, flat);
        cv::threshold(flat, mask, 30, 255, cv::THRESH_BINARY);
        cv::connectedComponentsWithStats(mask, labels, stats, centroids);

        ReadFitsFile(frames[i], frame, 1, 1.0);
        const Motion& m = motions[size_t(i)];
        cv::Mat shifted, turned;
        cv::warpAffine(frame, shifted, cv::Matx23d(1, 0, -m.dx, 0, 1, -m.dy), frame.size(), cv::INTER_LINEAR);
        cv::warpAffine(shifted, turned, cv::getRotationMatrix2D(centre, m.angle, 1.0), frame.size(), cv::INTER_CUBIC);
        cv::accumulate(turned, sum);
    }
    return t.nsecsElapsed() / 1e9;
}

// The streaks of every frame (their pixels are exactly 30000) laid on frame 1.
cv::Mat StreakMask(const QStringList& frames, const std::vector<Motion>& motions, const cv::Size& size)
{
    cv::Mat all = cv::Mat::zeros(size, CV_8U);
    const cv::Point2f centre(size.width / 2.0f, size.height / 2.0f);
    for (int i = 0; i < frames.size(); ++i) {
        cv::Mat frame, mask, onReference;
        ReadFitsFile(frames[i], frame, 1, 1.0);
        cv::compare(frame, cv::Scalar(30000), mask, cv::CMP_EQ);
        const Motion& m = motions[size_t(i)];
        // frame = R (p - c) + c + d: the reference point of frame pixel q.
        cv::Mat forward = cv::getRotationMatrix2D(centre, -m.angle, 1.0);
        forward.at<double>(0, 2) += m.dx;
        forward.at<double>(1, 2) += m.dy;
        cv::warpAffine(mask, onReference, forward, size, cv::INTER_NEAREST | cv::WARP_INVERSE_MAP);
        cv::bitwise_or(all, onReference, all);
    }
    cv::dilate(all, all, cv::Mat());
    return all;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// 1.4826 x the median absolute deviation of (stack - truth) where the truth
// is sky, inside the frame's inner part, away from the streaks.
double RobustNoise(const cv::Mat& difference, const cv::Mat& sky)
{
    std::vector<double> values;
    for (int y = 0; y < difference.rows; y += 2)
        for (int x = 0; x < difference.cols; x += 2)
            if (sky.at<uchar>(y, x))
                values.push_back(difference.at<double>(y, x));
    const double m = Median(values);
    for (double& v : values)
        v = std::abs(v - m);
    return 1.4826 * Median(values);
}

// The median FWHM of the stars of the truth measured in image at the same
// places (bright, isolated, inside).
double MedianFwhm(const cv::Mat& image, const std::vector<cv::Point>& places)
{
    std::vector<double> fwhm;
    for (const cv::Point& p : places) {
        const cv::Rect box(p.x - 12, p.y - 12, 25, 25);
        cv::Point2d centre;
        double f1 = 0, f2 = 0;
        QVector<QPointF> corners;
        if (Calculate::Star_MeasureInRoi(image(box), box, centre, f1, f2, corners, 0))
            fwhm.push_back((f1 + f2) / 2);
    }
    return Median(fwhm);
}

std::vector<cv::Point> StarPlaces(const cv::Mat& truth, const cv::Mat& streaks)
{
    cv::Mat bright, labels, stats, centroids;
    cv::compare(truth, cv::Scalar(800 + 3000), bright, cv::CMP_GT);
    const int n = cv::connectedComponentsWithStats(bright, labels, stats, centroids);
    std::vector<cv::Point> places;
    const cv::Rect inner(100, 100, truth.cols - 200, truth.rows - 200);
    for (int i = 1; i < n; ++i) {
        const cv::Point p(int(centroids.at<double>(i, 0)), int(centroids.at<double>(i, 1)));
        const cv::Rect box(p.x - 12, p.y - 12, 25, 25);
        if (!inner.contains(p) || stats.at<int>(i, cv::CC_STAT_WIDTH) > 14 || cv::countNonZero(streaks(box)) > 0)
            continue;
        // Isolated: the only bright object in its box.
        cv::Mat own = labels(box);
        bool alone = true;
        for (int y = 0; y < own.rows && alone; ++y)
            for (int x = 0; x < own.cols; ++x)
                if (own.at<int>(y, x) != 0 && own.at<int>(y, x) != i)
                    alone = false;
        if (alone)
            places.push_back(p);
    }
    return places;
}

// CPU seconds of this process so far, every thread.
double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The machine's load over the last minute.
QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0);
}

// The peer on a copy of the frames (it writes its registered frames and
// .seq files beside them): its wall time from start to exit, or -1 with why.
struct PeerRun
{
    double seconds = -1;
    QString stack;  // its stacked file
    QString note;
};

PeerRun RunPeer(const Sequence& sequence)
{
    PeerRun run;
    const QString siril = QStandardPaths::findExecutable(QStringLiteral("siril-cli"));
    if (siril.isEmpty()) {
        run.note = QStringLiteral("siril-cli not installed");
        return run;
    }
    const QString folder = sequence.folder.filePath(QStringLiteral("peer"));
    QDir().mkpath(folder);
    for (const QString& f : sequence.frames)
        if (!QFile::copy(f, folder + QLatin1Char('/') + QFileInfo(f).fileName())) {
            run.note = QStringLiteral("cannot copy the frames for the peer");
            return run;
        }
    const QString script = sequence.folder.filePath(QStringLiteral("peer.ssf"));
    QFile s(script);
    if (!s.open(QIODevice::WriteOnly)) {
        run.note = QStringLiteral("cannot write the peer's script");
        return run;
    }
    s.write("requires 1.0.0\nregister light_\nstack r_light_ rej 3 3 -nonorm\n");
    s.close();
    // Its settings in a folder of their own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), sequence.folder.filePath(QStringLiteral("peer_home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sequence.folder.filePath(QStringLiteral("peer_home/.config")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(siril, {QStringLiteral("-d"), folder, QStringLiteral("-s"), script});
    const bool finished = p.waitForStarted(10000) && p.waitForFinished(1800000);
    const double seconds = t.nsecsElapsed() / 1e9;
    const QString output = QString::fromLocal8Bit(p.readAll());
    run.stack = folder + QStringLiteral("/r_light_stacked.fit");
    if (!finished || p.exitCode() != 0 || !QFileInfo::exists(run.stack)) {
        run.note = QStringLiteral("siril failed: ") + output.right(300).simplified();
        run.stack.clear();
        return run;
    }
    run.seconds = seconds;
    return run;
}

// The peer's stack on our frames' scale: the gain and offset that fit it to
// the truth inside the frame (least squares), and the row order that fits.
cv::Mat PeerStackOnTruthScale(const QString& file, const cv::Mat& truth64, const cv::Mat& inside)
{
    cv::Mat best;
    double bestError = -1;
    for (int orientation : {1, 0}) {
        cv::Mat stack, s64;
        if (!ReadFitsFile(file, stack, orientation, 1.0) || stack.size() != truth64.size())
            continue;
        stack.convertTo(s64, CV_64F);
        const double ms = cv::mean(s64, inside)[0], mt = cv::mean(truth64, inside)[0];
        const cv::Mat ds = s64 - ms, dt = truth64 - mt;
        const double gain = cv::mean(ds.mul(dt), inside)[0] / std::max(1e-12, cv::mean(ds.mul(ds), inside)[0]);
        const cv::Mat fitted = ds * gain + mt;
        const double error = cv::norm(fitted, truth64, cv::NORM_L2, inside);
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = fitted;
        }
    }
    return best;
}

struct MethodRun
{
    const char* name;
    const char* radio;
    double timeTarget;
    double noiseTarget;   // <= x sigma / sqrt(S); 0 none
    double streakTarget;  // <= against the mean; 0 none
};

QStringList Log(MainWindow& w)
{
    return w.Form()->textEdit_Output->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

namespace {

// One figure beside its target, or a dash.
QString Against(double value, double target)
{
    if (value < 0)
        return QStringLiteral("-");
    return target > 0 ? QStringLiteral("%1 (<= %2)").arg(value, 0, 'f', 2).arg(target)
                      : QStringLiteral("%1").arg(value, 0, 'f', 2);
}

void DeepSkyJob(benchmark::State& state, const SequenceSize& size)
{
    for (auto _ : state) {
        Sequence sequence;
        if (!sequence.Write(size)) {
            state.SkipWithError(qPrintable(sequence.failure));
            std::printf("%s\n", qPrintable(sequence.failure));
            return;
        }
        qputenv("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(sequence.folder.path()));
        const QString kept = QDir::current().absoluteFilePath(QStringLiteral("deepsky_stacks/")
                                                              + QString::fromStdString(size.Name()));
        QDir().mkpath(kept);

        const cv::Size frameSize = sequence.truth.size();
        const cv::Mat streaks = StreakMask(sequence.frames, sequence.motions, frameSize);
        cv::Mat truth64;
        sequence.truth.convertTo(truth64, CV_64F);
        // Sky: the truth within 5 ADU of its 800, inside, away from the streaks.
        cv::Mat sky = (sequence.truth < 805) & (streaks == 0);
        cv::Mat border = cv::Mat::zeros(frameSize, CV_8U);
        border(cv::Rect(80, 80, frameSize.width - 160, frameSize.height - 160)).setTo(255);
        sky &= border;
        const std::vector<cv::Point> places = StarPlaces(sequence.truth, streaks);
        const double truthFwhm = MedianFwhm(sequence.truth, places);
        // The frames' own noise: frame 1 against the truth.
        cv::Mat frame1, d1;
        ReadFitsFile(sequence.frames[0], frame1, 1, 1.0);
        frame1.convertTo(d1, CV_64F);
        const double sigma = RobustNoise(d1 - truth64, sky);

        const MethodRun methods[] = {{"mean", "radioButton_mean", 1.5, 1.1, 0},
                                     {"maximum", "radioButton_maximum", 1.5, 0, 0},
                                     {"median", "radioButton_median", 3.0, 1.35, 0.05},
                                     {"sigma clipping", "radioButton_sigma", 1.6, 1.1, 0.05}};
        struct Row
        {
            const MethodRun* method = nullptr;
            double seconds = -1, floor = -1, cpu = -1;
            QString load, noise, streak, fwhm, failure;
            int stacked = 0;
        };
        std::vector<Row> rows;
        double meanStreak = 0;
        std::printf("\nDeep-sky job, %d frames %d x %d 16-bit FITS, %d stars measured, frame noise %.1f ADU, "
                    "truth FWHM %.2f px, load %s:\n",
                    size.frames, size.width, size.height, int(places.size()), sigma, truthFwhm,
                    qPrintable(LoadAverage()));
        std::fflush(stdout);
        for (const MethodRun& m : methods) {
            Row row;
            row.method = &m;
            auto window = std::make_unique<MainWindow>();
            window->show();
            if (!window->GetDisplaySequenceOfFiles_FromDisk(sequence.frames)) {
                state.SkipWithError("the sequence did not open");
                return;
            }
            window->on_action_AnalyzeRegister_DeepSky_triggered();
            auto* ds = qobject_cast<AnalyzeDS*>(window->analysisWindow.data());
            if (!ds) {
                state.SkipWithError("the deep-sky window did not open");
                return;
            }
            ds->findChild<QRadioButton*>(QString::fromLatin1(m.radio))->setChecked(true);
            QTest::mouseClick(ds->Form()->pushButton_doReference, Qt::LeftButton);
            row.load = LoadAverage();
            const double cpuBefore = ProcessCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(ds->Form()->pushButton_process, Qt::LeftButton);
            row.seconds = timer.nsecsElapsed() / 1e9;
            row.cpu = ProcessCpuSeconds() - cpuBefore;
            row.floor = FloorSeconds(sequence.frames, sequence.motions);

            const QStringList log = Log(*window);
            QString saved;
            const QRegularExpression count(QStringLiteral("^OK :   STACKED images  (\\d+) / (\\d+)"));
            for (const QString& line : log) {
                if (line.startsWith(QStringLiteral("File saved   ")))
                    saved = line.mid(13).trimmed();
                const QRegularExpressionMatch c = count.match(line);
                if (c.hasMatch())
                    row.stacked = c.captured(2).toInt();
            }
            cv::Mat stack;
            if (saved.isEmpty() || !GetMatFromOneFileFromDisk(stack, saved, 1, 1.0)) {
                row.failure = QStringLiteral("not done: ") + log.mid(std::max(0, log.size() - 5)).join(" / ");
                row.seconds = -1;
            } else {
                QFile::remove(QDir(kept).filePath(QFileInfo(saved).fileName()));
                QFile::copy(saved, QDir(kept).filePath(QFileInfo(saved).fileName()));
                cv::Mat stack64;
                stack.convertTo(stack64, CV_64F);
                const cv::Mat difference = stack64 - truth64;
                const double noise = RobustNoise(difference, sky) / (sigma / std::sqrt(double(row.stacked)));
                const double streak = cv::mean(difference, streaks)[0];
                if (std::string(m.name) == "mean")
                    meanStreak = streak;
                row.noise = Against(noise, m.noiseTarget);
                row.streak = meanStreak != 0 ? Against(streak / meanStreak, m.streakTarget) : QStringLiteral("-");
                row.fwhm = QStringLiteral("%1").arg(MedianFwhm(stack, places) / truthFwhm, 0, 'f', 3);
            }
            rows.push_back(row);
            ds->close();
            QApplication::processEvents();
            window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
            window->close();
        }

        const QString peerLoad = LoadAverage();
        const PeerRun peer = RunPeer(sequence);
        QString peerQuality;
        if (!peer.stack.isEmpty()) {
            const cv::Mat fitted = PeerStackOnTruthScale(peer.stack, truth64, border);
            if (!fitted.empty()) {
                // Its S is every frame.
                const double noise = RobustNoise(fitted - truth64, sky) / (sigma / std::sqrt(double(size.frames)));
                const double streak = cv::mean(fitted - truth64, streaks)[0];
                cv::Mat fitted16;
                fitted.convertTo(fitted16, CV_16U);
                peerQuality = QStringLiteral("noise / (s/sqrt S) %1, streak vs mean %2, FWHM vs truth %3")
                                  .arg(noise, 0, 'f', 2)
                                  .arg(meanStreak != 0 ? streak / meanStreak : 0.0, 0, 'f', 3)
                                  .arg(MedianFwhm(fitted16, places) / truthFwhm, 0, 'f', 3);
            }
        }

        std::printf("%-15s %9s %9s %9s %-15s %-18s %6s   %-22s %-22s %-14s %s\n", "method", "PROCESS", "its CPU",
                    "floor", "vs floor", "vs peer", "load", "noise / (s/sqrt S)", "streak vs mean", "FWHM vs truth",
                    "S");
        for (const Row& r : rows) {
            if (!r.failure.isEmpty()) {
                std::printf("%-15s %s\n", r.method->name, qPrintable(r.failure));
                continue;
            }
            const double vsFloor = r.seconds / r.floor;
            const double vsPeer = peer.seconds > 0 ? r.seconds / peer.seconds : -1;
            std::printf("%-15s %8.2fs %8.2fs %8.2fs %-15s %-18s %6s   %-22s %-22s %-14s %d\n", r.method->name,
                        r.seconds, r.cpu, r.floor, qPrintable(Against(vsFloor, r.method->timeTarget)),
                        qPrintable(Against(vsPeer, 0.4)), qPrintable(r.load), qPrintable(r.noise),
                        qPrintable(r.streak), qPrintable(r.fwhm), r.stacked);
            state.counters[std::string(r.method->name) + "_ratio"] = vsFloor;
            if (vsPeer > 0)
                state.counters[std::string(r.method->name) + "_vs_peer"] = vsPeer;
        }
        if (peer.seconds > 0)
            std::printf("siril 1.0 (register light_, stack r_light_ rej 3 3 -nonorm): %.2f s wall, load %s; %s\n",
                        peer.seconds, qPrintable(peerLoad), qPrintable(peerQuality));
        else
            std::printf("siril: %s\n", qPrintable(peer.note));
        std::printf("stacks kept in %s\n", qPrintable(kept));
        std::fflush(stdout);
        state.counters["peer_s"] = peer.seconds;
        state.SetIterationTime(1);
    }
}

// The sequences of VMQ_DEEPSKY_SEQUENCES, or the default two.
std::vector<SequenceSize> Sequences()
{
    const char* env = std::getenv("VMQ_DEEPSKY_SEQUENCES");
    const QString text = env && *env ? QString::fromLocal8Bit(env) : QStringLiteral("30x2000x1500,60x3000x2000");
    std::vector<SequenceSize> out;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = item.trimmed().split(QLatin1Char('x'));
        bool ok[3] = {false, false, false};
        SequenceSize s;
        if (f.size() == 3) {
            s.frames = f[0].toInt(&ok[0]);
            s.width = f[1].toInt(&ok[1]);
            s.height = f[2].toInt(&ok[2]);
        }
        // The measures keep 100 pixels from the edges.
        if (ok[0] && ok[1] && ok[2] && s.frames >= 3 && s.width >= 400 && s.height >= 400)
            out.push_back(s);
        else
            std::fprintf(stderr, "VMQ_DEEPSKY_SEQUENCES: \"%s\" is not FRAMESxWIDTHxHEIGHT (3 frames, 400 x 400 "
                                 "at least)\n",
                         qPrintable(item));
    }
    return out;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const SequenceSize& s : Sequences())
        benchmark::RegisterBenchmark(("BM_DeepSkyJob/" + s.Name()).c_str(),
                                     [s](benchmark::State& state) { DeepSkyJob(state, s); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace
