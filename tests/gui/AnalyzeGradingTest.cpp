// The planetary analysis: the reference frame and the grading of every
// frame, on SER files the tests write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <set>

#include "AnalyzeFixture.h"
#include "analyze/Analyze.h"
#include "io/AnalyzeParams.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "ui_Analyze.h"

namespace {
// Reads the log in binary mode so that its CR LF pairs survive, then splits at them. A file that
// cannot be opened gives an empty list, and a text without a final CR LF gives one marker line, so
// both fail the caller's check of the line count.
QStringList LogFileLines()
{
    QFile file(GuiTest_ProgramFolder() + QStringLiteral("/Analyze_Log_File.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.endsWith(QStringLiteral("\r\n")))
        return {QStringLiteral("<no CR LF at the end>")};
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The text ends with a separator, so the split leaves an empty last item: three lines give
    // four items.
    lines.removeLast();
    return lines;
}
}  // namespace

// --- reference frame count ----------------------------------------------------

struct ReferenceCountCase {
    int frames;
    int expected;
};

class AnalyzeReferenceCountTest : public AnalyzeTest, public ::testing::WithParamInterface<ReferenceCountCase>
{
};

// Small frames (64 x 64) keep the 5000-frame video small; the 41-pixel disk
// is then followed by matching.
TEST_P(AnalyzeReferenceCountTest, LogsTheFramesAveraged)
{
    const ReferenceCountCase c = GetParam();
    LoadSer(c.frames, 64, 64, 20);
    ASSERT_NE(Register(), nullptr);
    // The count is already proposed after Register, before any analysis, and follows the length of
    // the video: 40 frames give 12, 5000 give 175.
    EXPECT_EQ(Ui()->spinBox_nbrFramesRef->value(), c.expected);
    ASSERT_TRUE(DetectAndAnalyze()) << LogLines().join(QLatin1Char('\n')).toStdString();
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("--->  Please wait :    REFERENCE processing :    %1 images").arg(c.expected)))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   REFERENCE improved :   %1 images ").arg(c.expected)));
    EXPECT_TRUE(Stream()->IsReferenceDefined());
    EXPECT_TRUE(Stream()->registered);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzeReferenceCountTest,
                         ::testing::Values(ReferenceCountCase{40, 12}, ReferenceCountCase{50, 17},
                                           ReferenceCountCase{100, 25}, ReferenceCountCase{5000, 175}));

// --- blank frames ---------------------------------------------------------------

struct BlankFramesCase {
    int blanks;
    bool warned;
};

class AnalyzeBlankFramesTest : public AnalyzeTest, public ::testing::WithParamInterface<BlankFramesCase>
{
};

// Blank frames at 2, 6, 10, ... (and 99 for the 26th) are rejected.
TEST_P(AnalyzeBlankFramesTest, RejectedListedAndCounted)
{
    const BlankFramesCase c = GetParam();
    std::set<int> blank;
    // The steps 2, 6, ... 98 supply exactly 25 frames, so the case of 26 needs the extra frame 99.
    // Frame 0 stays a planet because it is the one LoadSer displays before the detection.
    for (int p = 2; int(blank.size()) < c.blanks && p < 100; p += 4)
        blank.insert(p);
    if (int(blank.size()) < c.blanks)
        blank.insert(99);
    ASSERT_EQ(int(blank.size()), c.blanks);
    LoadSer(100, 200, 160, 60, [&](int i, cv::Mat& frame) {
        if (blank.count(i))
            frame.setTo(0);
    });
    ASSERT_NE(Register(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze());

    const QStringList log = LogLines();
    const int valid = 100 - c.blanks;
    EXPECT_TRUE(log.contains(QStringLiteral("--->  OK :    IMAGES STATUS :   valid / tested / video :   %1  /  100  /  100 ")
                                 .arg(valid)))
        << log.join(QLatin1Char('\n')).toStdString();
    // 25 blanks leave 75 of 100 valid, which is not below 75%; 26 leave 74 and bring the warning.
    EXPECT_EQ(log.contains(QStringLiteral("--->  Warning :   < 75% of tested images are valid !")), c.warned);

    const QStringList file = LogFileLines();
    ASSERT_EQ(file.size(), 5 + c.blanks) << file.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(file[0], QStringLiteral("AnalyzeStream  "));
    EXPECT_EQ(file[1], Stream()->fileName);
    EXPECT_EQ(file[2], QStringLiteral("nbrFramesToUse here :   100  "));
    EXPECT_TRUE(file[3].startsWith(QStringLiteral("Date :  ")));
    EXPECT_TRUE(file[4].startsWith(QStringLiteral("Time :  ")));
    int line = 5;
    // The set yields its numbers in rising order, which has to match the order of the log. The log
    // counts from 1, so blank frame 2 appears as 3.
    for (int p : blank) {
        EXPECT_TRUE(file[line].startsWith(QStringLiteral("--->  Frame rejected :  %1     status  ").arg(p + 1)))
            << file[line].toStdString();
        ++line;
    }
    for (const StructImageInVideo& r : Stream()->framesList) {
        EXPECT_EQ(r.valid, blank.count(int(r.index)) == 0) << r.index;
        // A negative quality marks a rejected frame, so the sign and the valid flag must agree.
        EXPECT_EQ(r.quality >= 0, r.valid) << r.index;
    }
    // Sorted best first: every graded frame before every rejected one.
    for (std::size_t p = 1; p < Stream()->framesList.size(); ++p)
        EXPECT_GE(Stream()->framesList[p - 1].quality, Stream()->framesList[p].quality);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzeBlankFramesTest,
                         ::testing::Values(BlankFramesCase{25, false}, BlankFramesCase{26, true}));

// --- ranking under each estimator -----------------------------------------------------

class AnalyzeRankingTest : public AnalyzeTest, public ::testing::WithParamInterface<bool>
{
};

// Odd frames blurred by a Gaussian of sigma 2 come after every sharp frame.
TEST_P(AnalyzeRankingTest, SharpFramesFirst)
{
    const bool cosine = GetParam();
    const int frames = 20;
    LoadSer(frames, 200, 160, 60, [](int i, cv::Mat& frame) {
        if (i % 2 == 1)
            cv::GaussianBlur(frame, frame, cv::Size(0, 0), 2.0);
    });
    ASSERT_NE(Register(), nullptr);
    (cosine ? Ui()->radioButton_algoCosine : Ui()->radioButton_algoSimilarity)->setChecked(true);
    ASSERT_TRUE(DetectAndAnalyze());
    ASSERT_TRUE(Stream()->registered) << LogLines().join(QLatin1Char('\n')).toStdString();
    // The estimator chosen by radio button before the analysis is recorded in the stream: 3 for
    // cosine, 2 for similarity.
    EXPECT_EQ(Stream()->qualityAlgo, cosine ? 3 : 2);
    const std::vector<StructImageInVideo>& list = Stream()->framesList;
    ASSERT_EQ(list.size(), std::size_t(frames));
    for (int p = 0; p < frames; ++p) {
        // Ten even frames stay sharp, so positions 0 to 9 must hold even indices and 10 to 19 odd
        // ones. The order within each half is left open.
        EXPECT_EQ(list[std::size_t(p)].index % 2, p < frames / 2 ? 0u : 1u) << "position " << p;
        EXPECT_EQ(list[std::size_t(p)].rank, p);
        EXPECT_GT(list[std::size_t(p)].quality2, 0.0);
    }
    // Without the quality window every graded frame is flagged and the count kept.
    EXPECT_EQ(Stream()->CountBestFrames(), unsigned(frames));
    // The limit stays at half the video, 10 of 20, although 20 frames carry the best flag.
    EXPECT_EQ(Ui()->spinBox_limitBest->value(), frames / 2);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :    QUALITY SORTED BEST IMAGES :  %1").arg(frames / 2)));
    EXPECT_TRUE(Ui()->groupBox_stacking->isEnabled());
    EXPECT_FALSE(Ui()->groupBox_Target->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Estimators, AnalyzeRankingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest builds the name of each case from this text, so it has
                             // to be unique and free of spaces.
                             return info.param ? std::string("Cosine") : std::string("Similarity");
                         });

// --- the reference record ------------------------------------------------------------

TEST_F(AnalyzeTest, ReferenceIsTheSharpenedMeanCentredOnTheTarget)
{
    LoadSer(12);
    ASSERT_NE(Register(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze());
    const StructReference& r = Stream()->reference;
    const StructTarget& t = Stream()->target;
    ASSERT_TRUE(Stream()->IsReferenceDefined());
    EXPECT_EQ(r.image.size(), Stream()->currentImage.size());
    EXPECT_EQ(r.image.type(), CV_8UC1);
    // The target became the mean disk, centred where it was.
    EXPECT_EQ(cv::Rect(r.x, r.y, r.w, r.h), cv::Rect(t.x, t.y, t.w, t.h));
    // The planet's centre on the canvas is ((200 + 16) / 2, (160 + 16) / 2) = (108, 88). Frame 0
    // is cut at (5, 5), which puts the centre at (103, 83).
    EXPECT_NEAR(r.x + r.dx, 103, 3);
    EXPECT_NEAR(r.y + r.dy, 83, 3);
    EXPECT_NEAR(r.auxValues[2], t.w, 1.0);
    EXPECT_GT(r.auxValue, 0.0);
    EXPECT_EQ(t.image2.size(), cv::Size(t.w, t.h));
    // Each frame's shift onto the reference (frame 0's target) undoes its
    // crop offset from frame 0's.
    for (const StructImageInVideo& f : Stream()->framesList) {
        ASSERT_TRUE(f.valid);
        const int i = int(f.index);
        // A crop further right moves the planet left. Frame 2 is cut at x = 11 and frame 0 at x =
        // 5, so its planet lies 6 pixels to the left, and (2 * 3) % 7 = 6 gives -6. The tolerance
        // allows one pixel.
        EXPECT_NEAR((f.x + f.dx) - (r.x + r.dx), -((i * 3) % 7), 1.01) << i;
        EXPECT_NEAR((f.y + f.dy) - (r.y + r.dy), -((i * 5) % 7), 1.01) << i;
    }
}

// --- refusals --------------------------------------------------------------------

TEST_F(AnalyzeTest, AnalyzeWithoutATargetAsksForOne)
{
    LoadSer(12);
    ASSERT_NE(Register(), nullptr);
    // The group state is set by hand in place of Detect, so the click on Analyze arrives while
    // there is no target.
    analyze->SetGroupBoxState(2, true);
    QTest::mouseClick(Ui()->pushButton_doREF, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("USER ERROR :    Define a mode and a Target ...  [1] ")});
}

TEST_F(AnalyzeTest, AnalyzeAgainAsksFirst)
{
    LoadSer(12);
    ASSERT_NE(Register(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze());
    ASSERT_TRUE(Stream()->registered);
    QString title;
    // The handler must be in place before the click, as the box blocks until it is answered. The
    // answer No leaves the finished analysis as it was.
    GuiTest_OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        AnswerBox(box, QMessageBox::No);
    });
    QTest::mouseClick(Ui()->pushButton_doREF, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" Analyse already done ! "));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral(" ANALYZE ALREADY DONE ! ")});
    EXPECT_TRUE(Stream()->registered);
}

// --- Delete stops the analysis -------------------------------------------------------

TEST_F(AnalyzeTest, DeleteStopsTheAnalysisAndKeepsTheFramesGradedSoFar)
{
    const int frames = 200;
    LoadSer(frames);
    ASSERT_NE(Register(), nullptr);
    // Delete once the grading pass has reached its 30th frame (the
    // reference pass ignores it).
    QTimer press;
    // An interval of 0 fires whenever the event loop has nothing else to do, so the key press
    // arrives while the analysis lets events through.
    press.setInterval(0);
    QObject::connect(&press, &QTimer::timeout, [&] {
        // The log line marks the start of the grading pass, so a progress value from the reference
        // pass does not trigger the key.
        if (analyze && analyze->busy && LogLines().contains(QStringLiteral("--->  Please wait :    ANALYZE started    200 images"))
            && Ui()->progressBar_1->value() >= 30) {
            press.stop();
            QTest::keyClick(analyze.data(), Qt::Key_Delete);
        }
    });
    press.start();
    QString title, text;
    GuiTest_OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        text = qobject_cast<QMessageBox*>(box)->text();
        AnswerBox(box, QMessageBox::Ok);
    });
    ASSERT_TRUE(DetectAndAnalyze());
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" Analyze Reduced ! "));
    QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^ Images analyzed :   (\\d+) \n\npercent are relative\nto available frames !$"))
            .match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    // The count is not fixed in advance, since the pass may move on before the key takes effect,
    // so the test takes it from the message and builds the later checks on it.
    const unsigned analyzed = m.captured(1).toUInt();
    EXPECT_GE(analyzed, 30u);
    EXPECT_LT(analyzed, unsigned(frames));
    // arg replaces both %1 markers at once; with 40 frames analysed the line reads 40 / 40 / 200.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :    IMAGES STATUS :   valid / tested / video :   %1  /  %1  /  %2 ")
                                        .arg(analyzed)
                                        .arg(frames)))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    // The frames analysed keep their grades, first in the list; the rest stay ungraded.
    const std::vector<StructImageInVideo>& list = Stream()->framesList;
    for (std::size_t p = 0; p < list.size(); ++p) {
        // Grading runs in video order, so the graded frames are those with an index below the
        // count; the sort then has to keep them in the first positions.
        const bool graded = list[p].index < analyzed;
        EXPECT_EQ(list[p].valid, graded) << p;
        EXPECT_EQ(list[p].quality >= 0, graded) << p;
        EXPECT_EQ(p < analyzed, graded) << p;
    }
    EXPECT_TRUE(Stream()->registered);
    EXPECT_TRUE(Ui()->pushButton_doREF->isEnabled());
    EXPECT_FALSE(analyze->busy);
}

// --- parameters at Exit --------------------------------------------------------------

TEST_F(AnalyzeTest, LastParamsWrittenAtExitAfterAnAnalysis)
{
    const QString last = ParametersFile_LastParamsPath(AnalyzeParams::fileExtension());
    // Removes a file left by an earlier run, which could otherwise satisfy the read below.
    QFile::remove(last);
    LoadSer(12);
    ASSERT_NE(Register(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze());
    ASSERT_TRUE(Stream()->registered);
    // Changed after the analysis, so finding 64 in the file shows that the value was taken at
    // Exit.
    Ui()->spinBox_tileSize->setValue(64);
    QTest::mouseClick(Ui()->pushButton_close, Qt::LeftButton);
    // The file is read once the window is destroyed. TearDown then finds a null pointer and skips
    // its own close.
    ASSERT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }));
    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(last, AnalyzeParams::sectionLine(), AnalyzeParams::count(), values));
    // Index 9 is the place of the tile size in the list of parameters, so it has to follow any
    // change of their order.
    EXPECT_EQ(values[9].toString(), QStringLiteral("64"));
}
