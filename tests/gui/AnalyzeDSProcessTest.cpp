// The deep-sky pipeline end to end through the window's real buttons, on
// ten star fields the test writes: registration, the stacking methods, the
// result file and its view.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

#include <fitsio.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "AnalyzeDSFixture.h"
#include "ImageDigest.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "view/FileViewDialog.h"

namespace {

cv::Mat ReadBack(const QString& path)
{
    return cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
}

// The sample deviation of the stack where no star lies.
double BackgroundSigma(const cv::Mat& stack, const std::vector<FieldStar>& stars, const cv::Rect& inside)
{
    cv::Mat mask(stack.size(), CV_8UC1, cv::Scalar(0));
    mask(inside).setTo(255);
    for (const FieldStar& s : stars)
        cv::circle(mask, cv::Point(int(s.x), int(s.y)), 14, cv::Scalar(0), cv::FILLED);
    cv::Scalar mean, deviation;
    cv::meanStdDev(stack, mean, deviation, mask);
    return deviation[0];
}

FileViewDialog* ViewOf(MainWindow* window, const QString& name)
{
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
    ASSERT_GT(N, 0) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OK :   ANALYZE :   valid images   10 / 10"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("OK :   STACKED images  10 / 10  ")));
    // A sequence is named after its first file with "_list".
    const QString name = Aligned(QStringLiteral("field_000_list_med_100R_10Reg__tr%1.png").arg(N));
    EXPECT_TRUE(log.contains(QStringLiteral("File saved   %1").arg(name))) << log.join('\n').toStdString();

    // Each frame registered on the true motion (about the frame's centre).
    const cv::Point2d centre(320, 240);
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
    EXPECT_EQ(PillowDigest(name), MatDigest(view->Image()));
    EXPECT_EQ(MatDigest(view->Image()), MatDigest(stack));
    EXPECT_FALSE(ds->busy);
}

} // namespace
