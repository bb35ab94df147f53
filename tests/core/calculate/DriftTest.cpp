// Target tracking and the drift series: one frame's match, the run's rules,
// the summary and plots, the spectra and the drift file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Drift.h"
#include "calculate/Calculate_Match.h"
#include "support/ExternalTools.h"
#include "support/TestImages.h"

namespace {

// A Gaussian spot centred at (cx, cy).
cv::Mat DriftSpot(int width, int height, double cx, double cy)
{
    // The centre may lie between pixels, which gives the sub-pixel shifts. Values run from 20 to
    // 240 and never clip: at 3 pixels from the centre it is 20 + 220 * exp(-0.5), about 153.
    cv::Mat image(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            image.at<uchar>(y, x) = cv::saturate_cast<uchar>(20 + 220 * std::exp(-r2 / (2 * 3.0 * 3.0)));
        }
    return image;
}

}  // namespace

TEST(DriftMatch, FindsAShiftedTargetAndReportsEdges)
{
    const cv::Mat canvas = TestImage_SmoothRandom(200, 160, 48);
    const cv::Rect target(60, 50, 32, 32);
    const cv::Mat templ = canvas(target).clone();
    // The frame is the canvas moved by (+5, -3).
    cv::Mat frame(canvas.size(), canvas.type(), cv::Scalar(0));
    // Columns 0 to 4 and the bottom three rows of the frame stay black. The target's corner moves
    // from (60, 50) to (65, 47), which is what the match has to report.
    canvas(cv::Rect(0, 3, 195, 157)).copyTo(frame(cv::Rect(5, 0, 195, 157)));
    cv::Rect found;
    cv::Point2d position;
    ASSERT_EQ(Calculate::Drift_MatchFrame(frame, target, cv::Rect(40, 30, 72, 72), templ, Calculate::MATCH_SCALE_NONE,
                                          found, position),
              Calculate::DriftMatch::Found);
    EXPECT_EQ(found, cv::Rect(65, 47, 32, 32));
    EXPECT_DOUBLE_EQ(position.x, 65.0);
    EXPECT_DOUBLE_EQ(position.y, 47.0);

    // In this 80 x 80 crop the moved target would reach from x = 65 to 97, past the right edge,
    // and the search area is larger than the crop too. That must be told apart from finding
    // nothing.
    EXPECT_EQ(Calculate::Drift_MatchFrame(frame(cv::Rect(0, 0, 80, 80)), target, cv::Rect(40, 30, 72, 72), templ,
                                          Calculate::MATCH_SCALE_NONE, found, position),
              Calculate::DriftMatch::EdgeCollision);
    // A search area that lies outside the frame matches nothing.
    EXPECT_EQ(Calculate::Drift_MatchFrame(frame, target, cv::Rect(300, 300, 40, 40), templ,
                                          Calculate::MATCH_SCALE_NONE, found, position),
              Calculate::DriftMatch::NoMatch);
}

TEST(DriftMatch, QuarterPixelModeFindsQuarterSteps)
{
    const cv::Rect target(28, 28, 24, 24);
    const cv::Mat templ = DriftSpot(80, 80, 40.0, 40.0)(target).clone();
    // The spot moves right and up by the same amount, so swapped axes or a wrong sign fail. The
    // step 1.25 combines a whole pixel with a quarter, and the tolerance is one quarter step.
    for (const double shift : {0.0, 0.25, 0.5, 0.75, 1.25}) {
        const cv::Mat frame = DriftSpot(80, 80, 40.0 + shift, 40.0 - shift);
        cv::Rect found;
        cv::Point2d position;
        ASSERT_EQ(Calculate::Drift_MatchFrame(frame, target, cv::Rect(16, 16, 48, 48), templ, Calculate::MATCH_SCALE_4,
                                              found, position),
                  Calculate::DriftMatch::Found);
        EXPECT_NEAR(position.x - target.x, shift, 0.25) << shift;
        EXPECT_NEAR(position.y - target.y, -shift, 0.25) << shift;
    }
}

TEST(DriftTrack, FirstFoundIsZeroLostFramesHoldTheMarkAndSearchTheWholeFrame)
{
    // Frames 2 to 6 get analysed, since a count of 7 ends the stream at index 6. Each search area
    // is the last found rectangle widened by the margin on all sides, or the whole frame right
    // after a loss.
    Calculate::DriftRunSetup setup;
    setup.target = cv::Rect(10, 10, 8, 8);
    setup.margin = 5;
    setup.wholeFrame = cv::Rect(0, 0, 100, 80);
    setup.firstIndex = 2;
    setup.lastIndex = 7;
    setup.frameCount = 7;  // the stream ends before the last index
    std::vector<cv::Rect> searched;
    // Frame 2 is lost; the others are found at x = 10 + i, y = 10 - i.
    auto analyse = [&](unsigned i, const cv::Rect& search, cv::Rect& found, cv::Point2d& position) {
        // Recording each search area lets the test check where the tracker looked, not only what
        // it stored.
        searched.push_back(search);
        if (i == 2 || i == 4)
            return false;
        position = cv::Point2d(10.0 + i, 10.0 - i);
        found = cv::Rect(10 + int(i), 10 - int(i), 8, 8);
        return true;
    };
    Calculate::DriftRunResult run;
    Calculate::Drift_Track(setup, analyse, {}, run);
    // Lost frames store the mark 0.002. Frame 3, the first one found, is stored as 0 although it
    // lies at x = 13. Later frames are measured from the target's own corner: frame 5 at x = 15
    // gives 15 - 10 = 5, not the 2 that counting from frame 3 would give.
    EXPECT_EQ(run.x, (std::vector<double>{0.002, 0.0, 0.002, 5.0, 6.0}));
    EXPECT_EQ(run.y, (std::vector<double>{0.002, 0.0, 0.002, -5.0, -6.0}));
    EXPECT_EQ(run.failures, 2u);
    EXPECT_EQ(run.lastAnalysed, 6u);
    EXPECT_FALSE(run.stopped);
    ASSERT_EQ(searched.size(), 5u);
    EXPECT_EQ(searched[0], cv::Rect(5, 5, 18, 18));
    EXPECT_EQ(searched[1], setup.wholeFrame);
    // Frame 3 was found at (13, 7), so frame 4 is searched from (13 - 5, 7 - 5) with a side of 8 +
    // 2 * 5 = 18.
    EXPECT_EQ(searched[2], cv::Rect(8, 2, 18, 18));
    EXPECT_EQ(searched[3], setup.wholeFrame);

    // A stop after the second stored frame ends the run there.
    Calculate::Drift_Track(setup, analyse, [](unsigned i) { return i == 3; }, run);
    // The result object is reused, so a size of 2 also shows that the earlier run's five entries
    // were cleared. The frame at which the stop is raised is still stored.
    EXPECT_EQ(run.x.size(), 2u);
    EXPECT_EQ(run.lastAnalysed, 3u);
    EXPECT_TRUE(run.stopped);
}

TEST(DriftSummary, ExtremesAmplitudesAndAllLost)
{
    const Calculate::DriftSummary s = Calculate::Drift_Summary({0, 1.5, -2, 0.002}, {0, 3, 1, 0.002});
    EXPECT_DOUBLE_EQ(s.xmin, -2);
    EXPECT_DOUBLE_EQ(s.xmax, 1.5);
    EXPECT_DOUBLE_EQ(s.amplitudeX, 3.5);
    EXPECT_DOUBLE_EQ(s.amplitudeY, 3);
    EXPECT_DOUBLE_EQ(s.reference, 3);
    // When all frames are lost the marks must not count as positions: the extremes are exactly 0,
    // not 0.002.
    const Calculate::DriftSummary lost = Calculate::Drift_Summary({0.002, 0.002, 0.002}, {0.002, 0.002, 0.002});
    EXPECT_EQ(lost.xmin, 0);
    EXPECT_EQ(lost.ymax, 0);
    EXPECT_EQ(lost.amplitudeX, 0);
    EXPECT_EQ(lost.reference, 0);
    // Digits are cut off towards zero. Rounding would give 1.24, and rounding down would give
    // -1.24 for the negative value.
    EXPECT_DOUBLE_EQ(Calculate::Drift_TwoDecimals(1.239), 1.23);
    EXPECT_DOUBLE_EQ(Calculate::Drift_TwoDecimals(-1.239), -1.23);
}

TEST(DriftPlot, KeepsPointsThatMoveMoreThanOneUnitAndPlacesTheCursor)
{
    // Five values spread over a width of 480 lie 120 apart. Zero sits at height 60 and the y axis
    // points down, so 2 at scale 10 is drawn at 60 - 20 = 40.
    const std::vector<cv::Point2d> points = Calculate::Drift_PlotPoints({0, 0, 0, 2, -2}, 10.0);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0], cv::Point2d(0, 60));
    EXPECT_EQ(points[2], cv::Point2d(240, 60));
    EXPECT_EQ(points[3], cv::Point2d(360, 40));
    EXPECT_EQ(points[4], cv::Point2d(480, 80));
    // Dense series: only the points more than a unit apart stay.
    const size_t dense = Calculate::Drift_PlotPoints(std::vector<double>(2000, 0.0), 1.0).size();
    // 2000 values lie about 0.24 units apart, so the fifth step is the first to exceed one unit
    // (1.2). Roughly 400 points remain, well inside these limits.
    EXPECT_GT(dense, 300u);
    EXPECT_LE(dense, 480u);
    EXPECT_DOUBLE_EQ(Calculate::Drift_CursorX(1, 1, 5), 1.0);
    // The cursor runs linearly from 1 to 478: image 3 in the range 1 to 5 is halfway, 1 + 477 * 2
    // / 4 = 239.5.
    EXPECT_DOUBLE_EQ(Calculate::Drift_CursorX(3, 1, 5), 239.5);
    EXPECT_DOUBLE_EQ(Calculate::Drift_CursorX(5, 1, 5), 478.0);
    EXPECT_DOUBLE_EQ(Calculate::Drift_CursorX(1, 3, 5), 478.0);  // before the first analysed image
    // A last index of 0 leaves no range to divide by, and the cursor stays at the left end.
    EXPECT_DOUBLE_EQ(Calculate::Drift_CursorX(7, 1, 0), 1.0);
}

TEST(DriftFile, TheWorkedExampleByteForByte)
{
    // Positions are multiplied by the sampling, so 1 becomes 0.5. The spectrum is not: its middle
    // term 0.5 is the amplitude in samples. Four samples give 4 / 2 + 1 = 3 spectrum rows, so the
    // last row has only two columns.
    const QByteArray expected = "Sampling        is         arcSec        0.5\r\n"
                                "FourierPeriod   isFor      samples       4\r\n"
                                "MoveX          MoveY       FourierX     FourierY\r\n"
                                "Size=4    Size=4    Size=3    Size=3\r\n"
                                "arcSecX     arcSecY     Offset_first  Offset_first\r\n"
                                "------        ------       ------       ------\r\n"
                                "0.0000000    0.0000000    0.0000000    0.0000000\r\n"
                                "0.5000000    0.0000000    0.5000000    0.0000000\r\n"
                                "0.0000000    0.0000000    0.0000000    0.0000000\r\n"
                                "-0.5000000    0.0000000\r\n";
    EXPECT_EQ(Calculate::Drift_FileText({0, 1, 0, -1}, {0, 0, 0, 0}, 0.5), expected);
}

TEST(DriftFile, TwoAndThreeFramesAndAllLost)
{
    // Splitting at the line feed leaves the carriage return on each piece. Six header lines come
    // first, so data starts at index 6. With two frames the spectrum is empty and rows carry
    // positions only.
    const QList<QByteArray> two = Calculate::Drift_FileText({0, 2}, {0, -1}, 1.0).split('\n');
    EXPECT_EQ(two[0], QByteArray("Sampling        is         arcSec        1\r"));
    EXPECT_EQ(two[3], QByteArray("Size=2    Size=2    Size=0    Size=0\r"));
    EXPECT_EQ(two[7], QByteArray("2.0000000    -1.0000000\r"));

    const QList<QByteArray> three = Calculate::Drift_FileText({0, 3, 0}, {0, 0, 3}, 2.0).split('\n');
    EXPECT_EQ(three[3], QByteArray("Size=3    Size=3    Size=2    Size=2\r"));
    // Splitting a gap of four blanks yields three empty pieces, so three gaps make 9.
    EXPECT_EQ(three[6].split(' ').count(QByteArray()), 9);  // four columns: three gaps of four blanks
    EXPECT_EQ(three[8], QByteArray("0.0000000    6.0000000\r"));

    const QList<QByteArray> lost = Calculate::Drift_FileText({0.002, 0.002, 0.002}, {0.002, 0.002, 0.002}, 2.0).split('\n');
    // The marks are scaled like positions, 0.002 * 2 = 0.004, while the spectrum's first term is
    // their unscaled mean of 0.002.
    EXPECT_EQ(lost[6], QByteArray("0.0040000    0.0040000    0.0020000    0.0020000\r"));
    EXPECT_EQ(lost[7], QByteArray("0.0040000    0.0040000    0.0000000    0.0000000\r"));
}

TEST(DriftSpectra, MatchNumpyAndAreClearedBelowOneTwoHundredth)
{
    // A slow drift with a small wobble: both terms above the cleaning level,
    // and a constant offset far below it for Y.
    std::vector<double> x, y;
    // Whole numbers of cycles (3, 5 and 7) over 37 samples put each wave into a single spectrum
    // term. A wave of amplitude 2.0 appears as 1.0, half of it, because only the first 37 / 2 + 1
    // = 19 terms are kept.
    for (int j = 0; j < 37; ++j) {
        x.push_back(3.0 + 2.0 * std::sin(2 * M_PI * 3 * j / 37.0) + 0.4 * std::cos(2 * M_PI * 7 * j / 37.0));
        y.push_back(0.002 + 1.5 * std::sin(2 * M_PI * 5 * j / 37.0));
    }
    std::vector<double> fx, fy;
    Calculate::Drift_Spectra(x, y, fx, fy);
    ASSERT_EQ(fx.size(), 19u);
    ASSERT_EQ(fy.size(), 19u);

    auto join = [](const std::vector<double>& v) {
        QStringList parts;
        // 17 significant digits carry a double through text unchanged, so numpy works on exactly
        // the same series.
        for (double d : v)
            parts << QString::number(d, 'g', 17);
        return parts.join(QLatin1Char(','));
    };
    // The reference divides by the sample count and clears terms below 1/200 of the largest one,
    // leaving the zero-frequency term out when looking for that largest. For y the peak is 0.75
    // and the limit 0.00375, so the mean of 0.002 is cleared.
    const QString script = QStringLiteral(
        "import sys, numpy as np\n"
        "for arg in sys.argv[1:]:\n"
        "    s = np.array([float(v) for v in arg.split(',')])\n"
        "    f = np.abs(np.fft.fft(s))[: len(s) // 2 + 1] / len(s)\n"
        "    f[f < f[1:].max() / 200] = 0\n"
        "    print(','.join(repr(float(v)) for v in f))\n");
    const QStringList lines = SystemPython_Output(script, {join(x), join(y)}).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << "the system python with numpy is needed";
    const std::vector<std::vector<double>*> ours = {&fx, &fy};
    for (int s = 0; s < 2; ++s) {
        const QStringList values = lines[s].split(QLatin1Char(','));
        ASSERT_EQ(values.size(), int(ours[size_t(s)]->size()));
        for (int k = 0; k < values.size(); ++k)
            EXPECT_NEAR((*ours[size_t(s)])[size_t(k)], values[k].toDouble(), 1e-7) << s << " " << k;
    }
    EXPECT_EQ(fy[0], 0.0);  // the offset is far below the largest amplitude / 200
    EXPECT_GT(fx[0], 0.0);
}
