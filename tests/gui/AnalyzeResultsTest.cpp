// The analysis gives the same results as it always has: the reference, the
// target it ends on, every frame's grades and position, the order, the frames
// chosen in the quality window and the log lines, on a small video of each
// kind of target. The figures were recorded from the analysis as it was
// before it was made faster; a change of speed must change none of them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include <opencv2/imgproc.hpp>

#include <cstdio>

#include "AnalyzeFixture.h"
#include "analyze/DialogQuality.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/WarpedVideo.h"
#include "ui_Analyze.h"

namespace {

// One expected entry of the frame list. The index is the frame's number in the video, not its
// place in the list, which the analysis reorders.
struct KeptFrame {
    unsigned index;
    bool valid;
    int x, y;
    double quality, quality2;
    bool best;
};

// The rows are filled by position, so the order of the members must stay in step with both the
// table below and the text that KeptPrinted() writes from the target onwards.
struct KeptResults {
    const char* name;
    bool disk;  // "Detect" or "Auto ROI"
    int width, height, radius;
    cv::Rect target;  // after the reference
    double halfWidth, halfHeight, meanDiskArea;
    double referenceMean, referenceDeviation;
    std::vector<KeptFrame> frames;  // in list order after the analysis
    QStringList log;                // the log pane when the quality window opens, then after its "OK"
    QStringList logFile;            // "Analyze_Log_File.txt" after its header
};

const int kKeptFrames = 16;
// A frame with nothing on it, rejected by the analysis.
const int kKeptBlankFrame = 11;

// Frames of a seeing-warped textured truth, each moved by a few pixels and
// blurred by its own amount, with noise.
bool WriteKeptVideo(const QString& path, const KeptResults& c)
{
    // Room for the crop to move: its shifts run from -3 to 3, so it starts between 5 and 11 and
    // still ends inside the truth, which is 16 pixels larger each way.
    const int border = 8;
    const cv::Mat truth = WarpedVideo_Truth(c.width + 2 * border, c.height + 2 * border, c.radius, 7);
    SERWriter writer;
    if (!writer.Open(path, c.width, c.height, 1, 8, kKeptFrames))
        return false;
    for (int i = 0; i < kKeptFrames; ++i) {
        const cv::Mat warped = WarpedVideo_Frame(truth, i, 1.0, 500.0, true);
        // Frame 0 is shifted by (-3, -3) and frame 1 by (0, 2), so the crop moves by (3, 5)
        // between them. The scene moves the other way, which is why the disk table has frame 0 at
        // (71, 41) and frame 1 at (68, 36).
        const cv::Rect crop(border + (i * 3) % 7 - 3, border + (i * 5) % 7 - 3, c.width, c.height);
        cv::Mat frame;
        // The sigma runs from 0.6 for frame 0 to 3.1 for frame 3. The factor (i * 7) % 11 differs
        // for frames 0 to 10 and then repeats, so the sharpness does not follow the frame order.
        // The zero size lets OpenCV derive the kernel from the sigma.
        cv::GaussianBlur(warped(crop), frame, cv::Size(0, 0), 0.6 + 0.25 * ((i * 7) % 11));
        // Done after the blur, so the frame is perfectly flat. The disk case rejects it, logged as
        // frame 12 because the log counts from one. The surface case keeps it as valid, but last
        // in the list and with a second grade of 0.
        if (i == kKeptBlankFrame)
            frame.setTo(6);
        if (!writer.WriteFrame(frame))
            return false;
    }
    // The result of Close() counts too, so a video that could not be finished is reported as not
    // written.
    return writer.Close();
}

QStringList KeptLogFileBody()
{
    QFile file(GuiTest_ProgramFolder() + QStringLiteral("/Analyze_Log_File.txt"));
    // A missing file gives a marker line instead of an empty list, because the surface case
    // expects an empty body and would otherwise pass without any log file.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no log file>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    // The text ends with a line break, so the split leaves an empty last piece, which is dropped
    // here. The header takes the first five lines; mid(5) gives an empty list when nothing follows
    // it.
    lines.removeLast();
    return lines.mid(5);
}

QString KeptQuoted(const QStringList& lines)
{
    // The quotes inside a line are escaped so that the output can be pasted into the table as C++
    // source.
    QString out;
    for (const QString& l : lines)
        out += QStringLiteral("      QStringLiteral(\"%1\"),\n").arg(QString(l).replace(QLatin1Char('"'), QStringLiteral("\\\"")));
    return out;
}

// What the analysis gave, written as the table below is.
std::string KeptPrinted(const OpenedStream* s, double mean, double deviation, const QStringList& log,
                    const QStringList& file)
{
    const StructTarget& t = s->target;
    const StructReference& r = s->reference;
    // Seventeen significant digits are enough to read a double back unchanged, so figures pasted
    // from this output lose nothing.
    QString out = QStringLiteral("    cv::Rect(%1, %2, %3, %4), %5, %6, %7,\n    %8, %9,\n    {\n")
                      .arg(t.x).arg(t.y).arg(t.w).arg(t.h)
                      .arg(r.dx, 0, 'g', 17).arg(r.dy, 0, 'g', 17).arg(r.auxValue, 0, 'g', 17)
                      .arg(mean, 0, 'g', 17).arg(deviation, 0, 'g', 17);
    for (const StructImageInVideo& f : s->framesList)
        out += QStringLiteral("      {%1, %2, %3, %4, %5, %6, %7},\n")
                   .arg(f.index).arg(f.valid ? "true" : "false").arg(f.x).arg(f.y)
                   .arg(f.quality, 0, 'g', 17).arg(f.quality2, 0, 'g', 17).arg(f.best ? "true" : "false");
    // The log texts are joined on rather than passed through arg(), so a per cent sign followed by
    // a digit in a log line cannot be taken for a place marker.
    out += QStringLiteral("    },\n    {\n") + KeptQuoted(log) + QStringLiteral("    },\n    {\n") + KeptQuoted(file) +
           QStringLiteral("    }\n");
    return out.toStdString();
}

}  // namespace

class AnalyzeResultsTest : public AnalyzeTest, public ::testing::WithParamInterface<KeptResults>
{
};

TEST_P(AnalyzeResultsTest, AsRecorded)
{
    const KeptResults& c = GetParam();
    const QString path = folder.file(QStringLiteral("kept.ser"));
    ASSERT_TRUE(WriteKeptVideo(path, c));
    OpenedStream* stream = Stream();
    // The video is opened on the stream directly, so the frame list and the load mode are set by
    // hand here, before the first frame is shown and the analysis window is opened.
    ASSERT_EQ(stream->OpenVideoSER(path, 0), unsigned(kKeptFrames));
    stream->FramesList_Init(stream->framesList, kKeptFrames);
    stream->SetLoadMode(SER_IS_LOADED);
    window->GetDisplayOneFrameOfOpenedStream(0);
    ASSERT_NE(Register(), nullptr);

    QTest::mouseClick(c.disk ? Ui()->pushButton_DISK : Ui()->pushButton_SURFACE_AUTO, Qt::LeftButton);
    ASSERT_TRUE(c.disk ? analyze->diskTargetSet : analyze->surfaceTargetSet)
        << LogLines().join(QLatin1Char('\n')).toStdString();
    // With this box checked the run ends in the quality window, which the test waits for and then
    // operates. The QPointer below turns null when that window is destroyed, and the last wait
    // relies on it.
    Ui()->checkBox_usegraph->setChecked(true);
    QTest::mouseClick(Ui()->pushButton_doREF, Qt::LeftButton);
    QPointer<DialogQuality> quality;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (quality = window->findChild<DialogQuality*>()) != nullptr; }, 5000))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    // Read before the clicks; the lines that follow "OK" are appended from a second reading
    // further down.
    QStringList log = LogLines();
    auto* goto25 = quality->findChild<QAbstractButton*>(QStringLiteral("pushButton_goto25"));
    auto* ok = quality->findChild<QAbstractButton*>(QStringLiteral("pushButton_set"));
    ASSERT_TRUE(goto25 && ok);
    // In both recorded cases this choice leaves the first four of the 16 list entries marked best,
    // matching the log line "For next process :   4 images".
    QTest::mouseClick(goto25, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quality.isNull(); }, 5000));

    ASSERT_TRUE(stream->IsReferenceDefined());
    cv::Scalar mean, deviation;
    cv::meanStdDev(stream->reference.image, mean, deviation);
    log += LogLines();
    const QStringList file = KeptLogFileBody();
    // Built before the checks, so that a failure can print the full set of figures in the form of
    // the table.
    const std::string printed = KeptPrinted(stream, mean[0], deviation[0], log, file);

    const StructTarget& t = stream->target;
    const StructReference& r = stream->reference;
    EXPECT_EQ(cv::Rect(t.x, t.y, t.w, t.h), c.target);
    EXPECT_EQ(cv::Rect(r.x, r.y, r.w, r.h), c.target);
    EXPECT_DOUBLE_EQ(r.dx, c.halfWidth);
    EXPECT_DOUBLE_EQ(r.dy, c.halfHeight);
    EXPECT_DOUBLE_EQ(r.auxValue, c.meanDiskArea);
    // The reference's own figures are floating-point sums: a processor of
    // another kind may round their last digits otherwise.
    EXPECT_NEAR(mean[0], c.referenceMean, 1e-6 * c.referenceMean);
    EXPECT_NEAR(deviation[0], c.referenceDeviation, 1e-6 * c.referenceDeviation);
    EXPECT_EQ(stream->framesList.size(), c.frames.size());
    // The loop stops at the shorter list, so a difference in length is reported by the check above
    // and does not lead to a read past the end.
    for (std::size_t p = 0; p < std::min(c.frames.size(), stream->framesList.size()); ++p) {
        const StructImageInVideo& f = stream->framesList[p];
        const KeptFrame& k = c.frames[p];
        EXPECT_EQ(f.index, k.index) << "position " << p;
        EXPECT_EQ(f.valid, k.valid) << "position " << p;
        EXPECT_EQ(f.x, k.x) << "position " << p;
        EXPECT_EQ(f.y, k.y) << "position " << p;
        // The tolerance is relative and needs the absolute value, since a rejected frame is graded
        // -1 and a negative tolerance could not be met. Where the recorded grade is 0 the
        // tolerance is 0 too, and the match must be exact.
        EXPECT_NEAR(f.quality, k.quality, 1e-6 * std::abs(k.quality)) << "position " << p;
        EXPECT_NEAR(f.quality2, k.quality2, 1e-6 * std::abs(k.quality2)) << "position " << p;
        EXPECT_EQ(f.best, k.best) << "position " << p;
    }
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(file, c.logFile);
    if (HasFailure())
        std::printf("What the analysis gave:\n%s", printed.c_str());
}

namespace {
// Entries stand in falling order of the first grade, with the rejected frame at the end. The half
// sizes are recorded apart from the target: for the surface, 32 and 23 are exactly half of 64 x
// 46, but for the disk 291.9375 and 291.75 are not half of 584.
const KeptResults kKept[] = {
    {"Disk", true, 720, 660, 290,
    cv::Rect(71, 41, 584, 584), 291.9375, 291.75, 267582.625,
    75.230168350168341, 62.891866961778042,
    {
      {5, true, 71, 38, 37.582573770821995, 123.26944990310821, true},
      {8, true, 68, 37, 37.141231006348548, 130.30524980181485, true},
      {13, true, 68, 40, 36.623513153274651, 116.38612708425168, true},
      {2, true, 66, 39, 36.186739565851475, 116.25892045618838, true},
      {0, true, 71, 41, 35.814078718790995, 135.82129329689894, false},
      {7, true, 72, 42, 35.350770273289058, 102.43364317295294, false},
      {4, true, 67, 36, 34.908232907853574, 96.152578786643815, false},
      {15, true, 69, 37, 34.379317127837773, 96.363707040700575, false},
      {12, true, 71, 38, 33.616661912878641, 90.975699115655985, false},
      {10, true, 69, 42, 33.337522220719919, 109.24506650630504, false},
      {1, true, 68, 36, 32.789983785435275, 90.240181491688318, false},
      {9, true, 66, 39, 32.689819383300858, 86.05240175633746, false},
      {6, true, 67, 40, 32.256112148473861, 81.273537230298757, false},
      {3, true, 69, 41, 31.566238708108656, 77.239462618725113, false},
      {14, true, 72, 43, 30.863901794425971, 77.57633521307713, false},
      {11, false, 0, 0, -1, -1, false},
    },
    {
      QStringLiteral("--->  Please wait :    REFERENCE processing :    8 images"),
      QStringLiteral("---> OK :   REFERENCE improved :   8 images "),
      QStringLiteral("--->  Please wait :    ANALYZE started    16 images"),
      QStringLiteral("--->  TO STOP :    click the title bar  'Analyze-Register' then press keyboard ' Suppr/Delete ' "),
      QStringLiteral("--->  Frame rejected :  12     status  other"),
      QStringLiteral("--->  OK :    IMAGES STATUS :   valid / tested / video :   15  /  16  /  16 "),
      QStringLiteral(" Correlation = 0.95293"),
      QStringLiteral(" Correlation = 0.95293"),
      QStringLiteral("---> OK :  For next process :   4 images"),
    },
    {
      QStringLiteral("--->  Frame rejected :  12     status  other"),
    }
    },
    {"Surface", false, 320, 240, 0,
    cv::Rect(174, 51, 64, 46), 32, 23, 0,
    122.17967447916668, 15.424608176353605,
    {
      {0, true, 174, 51, 41.682753041040215, 111.45965231730688, true},
      {5, true, 173, 47, 40.834710414688651, 101.07926435578106, true},
      {2, true, 168, 49, 40.41793512411094, 94.179599732001819, true},
      {8, true, 171, 46, 40.301123960612443, 107.42024296222637, true},
      {10, true, 173, 51, 39.069950375454809, 87.424245992032496, false},
      {13, true, 169, 50, 39.019336125218416, 93.176610159095048, false},
      {7, true, 174, 52, 37.047677084539011, 79.95957431404598, false},
      {15, true, 172, 47, 36.390889328099234, 74.398205570442684, false},
      {4, true, 170, 46, 36.09043365299938, 74.766478308910422, false},
      {12, true, 173, 47, 35.270509436030764, 69.727724388316432, false},
      {1, true, 171, 47, 35.262499927828216, 68.73902322496923, false},
      {9, true, 168, 49, 34.153941581752463, 63.764166470871054, false},
      {6, true, 170, 49, 33.273174769157237, 59.98387362595664, false},
      {3, true, 172, 51, 32.744538719107481, 56.142404413893189, false},
      {14, true, 174, 52, 32.574914521462198, 55.518942331754346, false},
      {11, true, 123, 1, 7.0187444913514616, 0, false},
    },
    {
      QStringLiteral("--->  Please wait :    REFERENCE processing :    8 images"),
      QStringLiteral("---> OK :   REFERENCE improved :   8 images "),
      QStringLiteral("--->  Please wait :    ANALYZE started    16 images"),
      QStringLiteral("--->  TO STOP :    click the title bar  'Analyze-Register' then press keyboard ' Suppr/Delete ' "),
      QStringLiteral("--->  OK :    IMAGES STATUS :   valid / tested / video :   16  /  16  /  16 "),
      QStringLiteral(" Correlation = 0.998849"),
      QStringLiteral(" Correlation = 0.998849"),
      QStringLiteral("---> OK :  For next process :   4 images"),
    },
    {
    }
    },
};

}  // namespace

// GoogleTest builds the test names from these strings, so a name in the table must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, AnalyzeResultsTest, ::testing::ValuesIn(kKept),
                         [](const ::testing::TestParamInfo<KeptResults>& info) { return std::string(info.param.name); });
