// The deep-sky pipeline end to end through the window's real buttons, on
// ten star fields the test writes: registration, the stacking methods, the
// result file and its view.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QTextEdit>
#include <QTimer>

#include <fitsio.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "AnalyzeDSFixture.h"
#include "support/ExternalTools.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"
#include "view/Scene.h"

namespace {

cv::Mat ReadBack(const QString& path)
{
    // IMREAD_UNCHANGED keeps 16 bits and a single channel; the default would turn the stack into
    // 8-bit colour.
    return cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
}

// The sample deviation of the stack where no star lies.
double BackgroundSigma(const cv::Mat& stack, const std::vector<FieldStar>& stars, const cv::Rect& inside)
{
    cv::Mat mask(stack.size(), CV_8UC1, cv::Scalar(0));
    // The rectangle is switched on first and the star discs are then cut out of it; the other way
    // round it would cover them again. Callers keep 40 pixels from the borders, more than the
    // largest shift of 15, so edges that some frames do not reach stay out.
    mask(inside).setTo(255);
    for (const FieldStar& s : stars)
        cv::circle(mask, cv::Point(int(s.x), int(s.y)), 14, cv::Scalar(0), cv::FILLED);
    cv::Scalar mean, deviation;
    cv::meanStdDev(stack, mean, deviation, mask);
    return deviation[0];
}

FileViewDialog* ViewOf(MainWindow* window, const QString& name)
{
    // The list may hold pointers to views already closed. They are null, and the cast of a null
    // pointer gives null, so they are passed over.
    for (const QPointer<QWidget>& w : window->fileViewWindows)
        if (auto* v = qobject_cast<FileViewDialog*>(w.data()))
            if (v->FileName() == name)
                return v;
    return nullptr;
}

TEST_F(AnalyzeDSTest, GlobalDefaultsRegisterTheTurnAndSaveTheMedianInAligned)
{
    const std::vector<FieldMotion> motions = TenFieldMotions();
    LoadFiles(WriteField(motions));
    ASSERT_TRUE(Open());
    const QStringList log = RefAndProcess();
    const int N = ReferenceTriangles(log);
    // The number of triangles is part of the file name built below, so without it the later checks
    // would have nothing to look for.
    ASSERT_GT(N, 0) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OK :   ANALYZE :   valid images   10 / 10"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OK :   STACKED images  10 / 10  ")));
    // A sequence is named after its first file with "_list".
    const QString name = Aligned(QStringLiteral("field_000_list_med_100R_10Reg__tr%1.png").arg(N));
    EXPECT_TRUE(log.contains(QStringLiteral("File saved   %1").arg(name))) << log.join('\n').toStdString();

    // Each frame registered on the true motion (about the frame's centre).
    const cv::Point2d centre(320, 240);
    // The turned frame is why the truth goes through StarField_Translation: 0.5 degree about the
    // centre moves a corner 400 pixels away by about 3.5 pixels, far more than the 0.3 allowed
    // here.
    for (int i = 0; i < 10; ++i) {
        const StructImageDS& r = ds->listImagesDS.Get(unsigned(i));
        const cv::Point2d truth = StarField_Translation(motions[size_t(i)].shift, motions[size_t(i)].angle, centre);
        EXPECT_NEAR(r.shift.x, truth.x, 0.3) << i;
        EXPECT_NEAR(r.shift.y, truth.y, 0.3) << i;
        EXPECT_NEAR(r.angle, motions[size_t(i)].angle, 0.02) << i;
    }

    const cv::Mat stack = ReadBack(name);
    ASSERT_EQ(stack.type(), CV_16UC1);
    ASSERT_EQ(stack.size(), cv::Size(640, 480));
    // The median's noise: 1.25 sigma / sqrt(S) at best.
    EXPECT_LE(BackgroundSigma(stack, stars, cv::Rect(40, 40, 560, 400)), 1.35 * 50.0 / std::sqrt(10.0));
    FileViewDialog* view = ViewOf(window, name);
    ASSERT_NE(view, nullptr);
    // The saved file is decoded by two separate readers, and both must agree with the picture in
    // the view, so an error shared by the program's writer and reader would show.
    EXPECT_EQ(PillowDigest(name), MatDigest(view->Image()));
    EXPECT_EQ(MatDigest(view->Image()), MatDigest(stack));
    EXPECT_FALSE(ds->busy);
    // Pictures of the windows are saved just when this variable names a folder; they take no part
    // in the result.
    const QString grab = qEnvironmentVariable("VMQ_GRAB_DIR");
    if (!grab.isEmpty()) {
        view->grab().save(grab + QStringLiteral("/AnalyzeDS_view.png"));
        window->grab().save(grab + QStringLiteral("/AnalyzeDS_main.png"));
    }
}


// cfitsio's reading of a 16-bit FITS file: its size and samples (BZERO
// applied) in file order.
std::vector<double> CfitsioRead(const QString& path, long& width, long& height)
{
    // cfitsio calls do nothing once status is set, so errors add up through the calls and a single
    // check at the end is enough.
    fitsfile* f = nullptr;
    int status = 0;
    std::vector<double> values;
    const std::string name = QFile::encodeName(path).toStdString();
    // On a failed open the list is empty, and width and height keep the values the caller gave
    // them.
    if (fits_open_file(&f, name.c_str(), READONLY, &status))
        return values;
    long dims[2] = {0, 0};
    int bitpix = 0;
    fits_get_img_type(f, &bitpix, &status);
    fits_get_img_size(f, 2, dims, &status);
    width = dims[0];
    height = dims[1];
    values.resize(size_t(dims[0] * dims[1]));
    // FITS counts pixels from 1, so this is the first sample.
    long first[2] = {1, 1};
    int anynul = 0;
    fits_read_pix(f, TDOUBLE, first, long(values.size()), nullptr, values.data(), &anynul, &status);
    fits_close_file(f, &status);
    // Unsigned 16-bit samples are stored as signed ones with an offset, so SHORT_IMG is the type
    // to expect. Another type or an earlier error gives an empty list.
    if (status || bitpix != SHORT_IMG)
        values.clear();
    return values;
}

// One stack of the table: the method's button, the output size and format,
// the name's tags, the background bound (times sigma / sqrt(S)) and what the
// stack keeps of a streak of `a` ADU in one frame of ten (times a).
struct MethodCase
{
    // Used as the test's name suffix, so it must be unique and made of letters and digits.
    const char* name;
    const char* method;   // radio button
    bool expand;
    // Serves both as the index in the format box and as the index in the test's list of suffixes,
    // so the two orders have to match.
    int format;           // 0 png, 1 tif, 2 fit
    const char* tags;     // e.g. "_mean"
    double background;
    double streakLow;
    double streakHigh;
};

// The parameter interface is added to the existing fixture, so plain tests and table tests share
// the same helpers.
class AnalyzeDSMethodTest : public AnalyzeDSTest, public ::testing::WithParamInterface<MethodCase>
{
};

// The row in the frame the streak is drawn on, not in the reference.
constexpr int kStreakRow = 300;
// 80 times the noise of 50, so even a tenth of it stands out clearly in a mean stack.
constexpr double kStreak = 4000.0;

TEST_P(AnalyzeDSMethodTest, StackKeepsTheNoiseAndTheStreakOfItsMethod)
{
    const MethodCase& c = GetParam();
    const std::vector<FieldMotion> motions = TenFieldMotions();
    // A satellite streak across frame 3 (shifted by (9, 1)).
    LoadFiles(WriteField(motions, cv::Size(640, 480), 50.0, [](int i, cv::Mat& frame) {
        // The streak covers columns 60 to 579. In the reference it lies 9 columns further left, at
        // 51 to 570, which still contains columns 100 to 539 sampled below.
        if (i == 3)
            frame(cv::Rect(60, kStreakRow, 520, 1)) += cv::Scalar(kStreak);
    }));
    ASSERT_TRUE(Open());
    ds->findChild<QRadioButton*>(QString::fromLatin1(c.method))->setChecked(true);
    (c.expand ? Ui()->radioButton_expandSize : Ui()->radioButton_unchangedSize)->setChecked(true);
    Ui()->comboBox_filenameFormat->setCurrentIndex(c.format);
    const QStringList log = RefAndProcess();
    const QString suffix = QStringList{"png", "tif", "fit"}[c.format];
    const QString name = Aligned(QStringLiteral("field_000_list%1_100R_10Reg__tr%2.%3")
                                     .arg(QString::fromLatin1(c.tags))
                                     .arg(ReferenceTriangles(log))
                                     .arg(suffix));
    ASSERT_TRUE(log.contains(QStringLiteral("File saved   %1").arg(name))) << log.join('\n').toStdString();
    FileViewDialog* view = ViewOf(window, name);
    ASSERT_NE(view, nullptr);
    const cv::Mat stack = view->Image();
    ASSERT_EQ(stack.type(), CV_16UC1);
    if (c.format == 2) {
        long width = 0, height = 0;
        const std::vector<double> samples = CfitsioRead(name, width, height);
        ASSERT_EQ(width, stack.cols);
        ASSERT_EQ(height, stack.rows);
        // This also stops the test when cfitsio failed, as the list is empty then.
        ASSERT_EQ(samples.size(), stack.total());
        // The FITS rows are read back in the stream's orientation; the
        // samples are the same set either way.
        cv::Mat fits(int(height), int(width), CV_64F, const_cast<double*>(samples.data()));
        cv::Mat viewed;
        stack.convertTo(viewed, CV_64F);
        cv::Mat flipped;
        // Turns the rows upside down, the other orientation in which the samples may match.
        cv::flip(fits, flipped, 0);
        EXPECT_TRUE(cv::norm(fits, viewed, cv::NORM_INF) == 0 || cv::norm(flipped, viewed, cv::NORM_INF) == 0);
        // An empty answer is passed over, so this check counts only where the tool gave a verdict.
        const QStringList verdict = Astropy_Verify({name});
        if (!verdict.isEmpty()) {
            EXPECT_EQ(verdict, QStringList{QStringLiteral("ok")});
        }
    } else {
        EXPECT_EQ(MatDigest(ReadBack(name)), MatDigest(stack));
    }
    // The shifts span -1 to 15 across and -4 to 15 down, so the canvas must grow by at least 15
    // both ways. The test ends here because the streak's row is known for the unchanged size
    // alone.
    if (c.expand) {
        EXPECT_EQ(stack.cols, int(std::lround(ds->canvasRect.width)));
        EXPECT_GE(stack.cols, 640 + 15);
        EXPECT_GE(stack.rows, 480 + 15);
        return;
    }
    ASSERT_EQ(stack.size(), cv::Size(640, 480));
    // Above the streak.
    EXPECT_LE(BackgroundSigma(stack, stars, cv::Rect(40, 40, 560, 240)), c.background * 50.0 / std::sqrt(10.0));
    // The streak lies one row up in the reference: frame 3 is 1 pixel lower.
    std::vector<double> on, beside;
    // The streak is expected in row 299. Rows 291 and 307, eight above and eight below it, give
    // the sky beside it.
    for (int x = 100; x < 540; ++x) {
        on.push_back(stack.at<quint16>(kStreakRow - 1, x));
        beside.push_back(stack.at<quint16>(kStreakRow - 9, x));
        beside.push_back(stack.at<quint16>(kStreakRow + 7, x));
    }
    // The list is taken by value because nth_element reorders it. A median is hardly moved by the
    // few columns where a star crosses one of the rows.
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    // The sky level cancels out, leaving what the method kept of the 4000 added.
    const double kept = median(on) - median(beside);
    EXPECT_GE(kept, c.streakLow * kStreak) << kept;
    EXPECT_LE(kept, c.streakHigh * kStreak) << kept;
}

// A mean of ten keeps a tenth of the streak, 400, and 320 to 420 is accepted. Sigma rejection must
// remove it, leaving -80 to 60, and the maximum keeps nearly all, 3200 to 4200. The maximum's
// background factor of 99 is in effect no bound. The expanded median returns before its zeros are
// used.
INSTANTIATE_TEST_SUITE_P(
    Methods, AnalyzeDSMethodTest,
    ::testing::Values(MethodCase{"MeanFits", "radioButton_mean", false, 2, "_mean", 1.1, 0.08, 0.105},
                      MethodCase{"Sigma", "radioButton_sigma", false, 0, "_sigma", 1.1, -0.02, 1.5 / 100},
                      MethodCase{"MaximumTif", "radioButton_maximum", false, 1, "_max", 99.0, 0.8, 1.05},
                      MethodCase{"MedianExpanded", "radioButton_median", true, 0, "_exp_med", 0, 0, 0}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

TEST_F(AnalyzeDSTest, ThreeStarsDrawnAndValidatedRegisterEveryFrame)
{
    LoadFiles(WriteField(TenFieldMotions()));
    ASSERT_TRUE(Open());
    // Comes after Open, whose buttons it presses, and before the reference is set from the
    // validated stars.
    SelectThreeStars(cv::Size(640, 480));
    const QStringList log = RefAndProcess();
    EXPECT_TRUE(log.contains(QStringLiteral("OK :   REFERENCE image  is  1  :    Selected images  10     Target Shift "
                                            "Max  15 pixels")));
    EXPECT_TRUE(log.contains(QStringLiteral("OK :   ANALYZE 3 STARS :   valid images   10 / 10")))
        << log.join('\n').toStdString();
    // Three stars form exactly one triangle, so the name ends in tr1 and need not be built from
    // the log.
    EXPECT_TRUE(log.contains(QStringLiteral("File saved   %1")
                                 .arg(Aligned(QStringLiteral("field_000_list_med_100R_10Reg__tr1.png")))))
        << log.join('\n').toStdString();
}

// While PROCESS runs its buttons are off; a close asked for meanwhile stops
// the run and closes the window once it has ended.
TEST_F(AnalyzeDSTest, CloseDuringProcessWaitsForTheRun)
{
    LoadFiles(WriteField(TenFieldMotions(), cv::Size(320, 240)));
    ASSERT_TRUE(Open());
    Click(Ui()->pushButton_doReference);
    bool offDuringRun = false, openAfterClose = false;
    // Queued before the click and delivered when the run handles events. The click on PROCESS
    // returns after the run has ended, so the locals captured by reference are still alive.
    QTimer::singleShot(0, ds, [&] {
        offDuringRun = !Ui()->pushButton_process->isEnabled() && !Ui()->pushButton_close->isEnabled()
                       && !Ui()->pushButton_LoadFiles->isEnabled() && ds->busy;
        // The close request must not destroy the window under the running loop, so it is still
        // visible right after.
        ds->close();
        openAfterClose = ds->isVisible();
    });
    Click(Ui()->pushButton_process);
    EXPECT_TRUE(offDuringRun);
    EXPECT_TRUE(openAfterClose);
    // The window goes through the event loop once the run is over, hence the wait until the
    // pointer is null.
    EXPECT_TRUE(QTest::qWaitFor([this] { return ds.isNull(); }, 2000));
    const QStringList log = LogLines();
    EXPECT_EQ(log.last(), QStringLiteral("----> OK  :     Analyze-Register Multi-Stars closed."));
    EXPECT_TRUE(window->menuBar()->isEnabled());
}

TEST_F(AnalyzeDSTest, DeleteStopsTheRunAndNothingIsSaved)
{
    LoadFiles(WriteField(TenFieldMotions(), cv::Size(320, 240)));
    ASSERT_TRUE(Open());
    Click(Ui()->pushButton_doReference);
    // The key press arrives in the middle of the run in the same way as the close request in the
    // test above.
    QTimer::singleShot(0, ds, [&] { QTest::keyClick(ds, Qt::Key_Delete); });
    Click(Ui()->pushButton_process);
    const QStringList log = LogLines();
    // The image number is left open, since it depends on when the run first handles events.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("STOPPED :   by user at image  "));
    })) << log.join('\n').toStdString();
    // Passes when the folder is absent and also when it exists but is empty.
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("/Aligned")).exists()
                 && !QDir(folder.path() + QStringLiteral("/Aligned")).isEmpty());
    EXPECT_TRUE(Ui()->pushButton_process->isEnabled());
    EXPECT_FALSE(ds->busy);
}

// The stack file a run's log names, read back whole; empty when none.
QByteArray SavedBytes(const QStringList& log)
{
    for (const QString& line : log)
        if (line.startsWith(QStringLiteral("File saved   "))) {
            // The prefix is 13 characters long, its three blanks included, and the rest of the
            // line is the path.
            QFile f(line.mid(13).trimmed());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
    return QByteArray();
}

// A run of each method, its frames once one at a time and once several in
// flight on the thread pool.
struct InFlightCase
{
    const char* name;
    const char* method; // radio button
    bool expand;
    bool threeStars;
};

class AnalyzeDSInFlightTest : public AnalyzeDSTest, public ::testing::WithParamInterface<InFlightCase>
{
};

TEST_P(AnalyzeDSInFlightTest, FramesInFlightGiveTheStackAndTheLogOfOneFrameAtATime)
{
    const InFlightCase& c = GetParam();
    const cv::Size size(320, 240);
    const QStringList files = WriteField(TenFieldMotions(), size);
    LoadFiles(files);
    // Frame 6 is no picture any more: its lines lie amid the run's.
    {
        // Index 5 is the sixth file, and the log counts from 1. It is spoiled after the sequence
        // was loaded, so the failure is met by the run. The block closes the file, which writes it
        // out before the run reads it.
        QFile broken(files[5]);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
    }
    ASSERT_TRUE(Open());
    if (c.threeStars)
        SelectThreeStars(size);
    ds->findChild<QRadioButton*>(QString::fromLatin1(c.method))->setChecked(true);
    (c.expand ? Ui()->radioButton_expandSize : Ui()->radioButton_unchangedSize)->setChecked(true);
    QStringList logs[2];
    QByteArray stacks[2];
    // One frame at a time gives the order to compare with; four lets frames finish out of turn.
    const unsigned inFlight[2] = {1, 4};
    for (int run = 0; run < 2; ++run) {
        ds->framesInFlight = inFlight[run];
        // Both runs share one window, so the log is emptied to make each copy start at its own
        // setREF.
        window->TextDisplayClear();
        Click(Ui()->pushButton_doReference);
        Click(Ui()->pushButton_process);
        logs[run] = LogLines();
        // Read at once, because equal logs mean that both runs name the same file and the second
        // replaces the first.
        stacks[run] = SavedBytes(logs[run]);
        ASSERT_FALSE(stacks[run].isEmpty()) << logs[run].join('\n').toStdString();
    }
    // Makes sure that the spoiled frame was really met; otherwise equal logs would say nothing
    // about the place of its line.
    EXPECT_TRUE(logs[0].contains(QStringLiteral("WARNING_1 :   Read error at position :   6")))
        << logs[0].join('\n').toStdString();
    // Equal as whole lists, so the order of the lines counts as well as their text.
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_TRUE(stacks[1] == stacks[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, AnalyzeDSInFlightTest,
    ::testing::Values(InFlightCase{"Mean", "radioButton_mean", false, false},
                      InFlightCase{"MedianExpanded", "radioButton_median", true, false},
                      InFlightCase{"Maximum", "radioButton_maximum", false, false},
                      InFlightCase{"SigmaExpanded", "radioButton_sigma", true, false},
                      InFlightCase{"SigmaThreeStars", "radioButton_sigma", false, true}),
    [](const ::testing::TestParamInfo<InFlightCase>& info) { return std::string(info.param.name); });

// Delete pressed while frame 4's line is written, frames 5 to 8 being read
// and worked on meanwhile: the run stops before it takes frame 5, and
// nothing of the frames in flight reaches the log.
TEST_F(AnalyzeDSTest, DeleteStopsARunWithFramesInFlightAtTheNextFrame)
{
    const QStringList files = WriteField(TenFieldMotions(), cv::Size(320, 240));
    LoadFiles(files);
    // The fourth and the sixth frame cannot be read. The fourth writes the line that triggers the
    // key, and the sixth would add a warning of its own if a frame in flight reached the log.
    ASSERT_TRUE(QFile::remove(files[3]));
    ASSERT_TRUE(QFile::remove(files[5]));
    ASSERT_TRUE(Open());
    ds->framesInFlight = 4;
    Click(Ui()->pushButton_doReference);
    const QString fourth = QStringLiteral("WARNING_1 :   Read error at position :   4");
    bool pressed = false;
    // textChanged is emitted while the line is being added, so the key press is handled before the
    // run moves on to frame 5.
    const QMetaObject::Connection watch =
        QObject::connect(window->Form()->textEdit_Output, &QTextEdit::textChanged, ds, [&] {
            if (!pressed && LogLines().last() == fourth) {
                // Set before the key is sent, so text changes that follow from it do not send it
                // again.
                pressed = true;
                QTest::keyClick(ds, Qt::Key_Delete);
            }
        });
    window->TextDisplayClear();
    Click(Ui()->pushButton_process);
    // The connection refers to local variables and is cut before the rest of the log is examined.
    QObject::disconnect(watch);
    const QStringList log = LogLines();
    ASSERT_TRUE(pressed) << log.join('\n').toStdString();
    const int at = log.indexOf(fourth);
    ASSERT_GE(at, 0);
    // Everything from the fourth frame's line to the end must be these two lines, which rules out
    // a warning for frame 6 and any line about saving.
    EXPECT_EQ(log.mid(at), QStringList({fourth, QStringLiteral("STOPPED :   by user at image  5 !")}))
        << log.join('\n').toStdString();
    EXPECT_FALSE(ds->busy);
    EXPECT_TRUE(Ui()->pushButton_process->isEnabled());
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("/Aligned")).exists()
                 && !QDir(folder.path() + QStringLiteral("/Aligned")).isEmpty());
}

} // namespace
