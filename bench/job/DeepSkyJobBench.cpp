// The whole deep-sky job the way a user does it: the shared script writes 30
// frames of 2000 x 1500 16-bit FITS (about 400 stars, a known shift and turn
// per frame, Poisson and read noise, one satellite streak per frame) and the
// noiseless truth of frame 1; the sequence is opened, "Analyze - Register :
// Multi-Stars Rotation", "setREF" on frame 1 and "PROCESS" with each stacking
// method. Each PROCESS, timed to "File saved", is set against the bare calls
// the run is made of, timed in the same run: per frame one read with our
// FITS reader, the detection's preparation (8-bit copy, cv::medianBlur,
// background blur and subtraction, cv::threshold) and one
// cv::connectedComponentsWithStats, then one read, the two cv::warpAffine
// (bilinear shift, cubic turn) and cv::accumulate. It also prints, per
// method, the background noise over sigma / sqrt(S), what the stack keeps of
// the streaks against the mean, and the stars' median FWHM against the
// truth's; the stacks are kept.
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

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

struct Sequence
{
    QTemporaryDir folder;
    QStringList frames;
    cv::Mat truth;
    std::vector<Motion> motions;
    QString failure;

    bool Write()
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Python(), {SharedBench() + QStringLiteral("/synth_deepsky_sequence.py"), folder.path()});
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
        return frames.size() == 30 && motions.size() == 30;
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

static void BM_DeepSkyJob(benchmark::State& state)
{
    for (auto _ : state) {
        Sequence sequence;
        if (!sequence.Write()) {
            state.SkipWithError(qPrintable(sequence.failure));
            std::printf("%s\n", qPrintable(sequence.failure));
            return;
        }
        qputenv("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(sequence.folder.path()));
        const QString kept = QDir::current().absoluteFilePath(QStringLiteral("deepsky_stacks"));
        QDir().mkpath(kept);

        const cv::Size size = sequence.truth.size();
        const cv::Mat streaks = StreakMask(sequence.frames, sequence.motions, size);
        cv::Mat truth64;
        sequence.truth.convertTo(truth64, CV_64F);
        // Sky: the truth within 5 ADU of its 800, inside, away from the streaks.
        cv::Mat sky = (sequence.truth < 805) & (streaks == 0);
        cv::Mat border = cv::Mat::zeros(size, CV_8U);
        border(cv::Rect(80, 80, size.width - 160, size.height - 160)).setTo(255);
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
                                     {"sigma clipping", "radioButton_sigma", 3.0, 1.1, 0.05}};
        double meanStreak = 0;
        std::printf("\nDeep-sky job, 30 frames 2000 x 1500 16-bit FITS, %d stars measured, frame noise %.1f ADU, "
                    "truth FWHM %.2f px:\n",
                    int(places.size()), sigma, truthFwhm);
        std::printf("%-15s %9s %9s %7s %7s   %-22s %-22s %s\n", "method", "PROCESS", "floor", "ratio", "target",
                    "noise / (s/sqrt S)", "streak vs mean", "FWHM vs truth");
        for (const MethodRun& m : methods) {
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
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(ds->Form()->pushButton_process, Qt::LeftButton);
            const double seconds = timer.nsecsElapsed() / 1e9;
            const double floor = FloorSeconds(sequence.frames, sequence.motions);

            const QStringList log = Log(*window);
            QString saved;
            int stacked = 0;
            const QRegularExpression count(QStringLiteral("^OK :   STACKED images  (\\d+) / (\\d+)"));
            for (const QString& line : log) {
                if (line.startsWith(QStringLiteral("File saved   ")))
                    saved = line.mid(13).trimmed();
                const QRegularExpressionMatch c = count.match(line);
                if (c.hasMatch())
                    stacked = c.captured(2).toInt();
            }
            cv::Mat stack;
            if (saved.isEmpty() || !GetMatFromOneFileFromDisk(stack, saved, 1, 1.0)) {
                std::printf("%-15s not done: %s\n", m.name, qPrintable(log.mid(std::max(0, log.size() - 5)).join(" / ")));
                continue;
            }
            QFile::copy(saved, QDir(kept).filePath(QFileInfo(saved).fileName()));
            cv::Mat stack64;
            stack.convertTo(stack64, CV_64F);
            const cv::Mat difference = stack64 - truth64;
            const double noise = RobustNoise(difference, sky) / (sigma / std::sqrt(double(stacked)));
            const double streak = cv::mean(difference, streaks)[0];
            if (std::string(m.name) == "mean")
                meanStreak = streak;
            const double fwhm = MedianFwhm(stack, places) / truthFwhm;
            const QString noiseText = m.noiseTarget > 0 ? QStringLiteral("%1 (<= %2)").arg(noise, 0, 'f', 2).arg(m.noiseTarget)
                                                         : QStringLiteral("%1").arg(noise, 0, 'f', 2);
            const QString streakText = meanStreak != 0
                                           ? (m.streakTarget > 0 ? QStringLiteral("%1 (<= %2)").arg(streak / meanStreak, 0, 'f', 3).arg(m.streakTarget)
                                                                 : QStringLiteral("%1").arg(streak / meanStreak, 0, 'f', 3))
                                           : QStringLiteral("-");
            std::printf("%-15s %8.2fs %8.2fs %7.2f %7.1f   %-22s %-22s %.3f (within 10 %%)   S = %d\n", m.name,
                        seconds, floor, seconds / floor, m.timeTarget, qPrintable(noiseText), qPrintable(streakText),
                        fwhm, stacked);
            std::fflush(stdout);
            state.counters[std::string(m.name) + "_ratio"] = seconds / floor;
            ds->close();
            QApplication::processEvents();
            window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
            window->close();
        }
        std::printf("stacks kept in %s\n", qPrintable(kept));
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_DeepSkyJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
