/*
 * Draws stars of known centre, width and angle and checks that the measuring functions find them
 * again. GaussianStar makes the image and ExpectedFwhm predicts the width that the measuring steps
 * should report, which is not the textbook width of the Gaussian. Refused images must leave the
 * outputs as they were. The remaining tests check the sum inside an ellipse, the angle texts, the
 * centroids and the resolution limit against values worked out by hand.
 */
#include "calculate/Calculate_Star.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Calculate;

namespace {

// A Gaussian star with semi-axis sigmas sa (along the direction theta, y down) and sb.
cv::Mat GaussianStar(int size, double cx, double cy, double sa, double sb, double thetaDeg, double peak,
                     double background, int type)
{
    // The profile is computed in floating point and rounded once, when it is converted to the
    // wanted depth.
    cv::Mat f(size, size, CV_64F);
    const double c = std::cos(thetaDeg * M_PI / 180), s = std::sin(thetaDeg * M_PI / 180);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // u runs along the axis of sa and v across it. As y points down, a positive theta
            // turns the star clockwise on screen, and at 90 degrees sa lies vertically.
            const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
            f.at<double>(y, x) = background + peak * std::exp(-(u * u / (2 * sa * sa) + v * v / (2 * sb * sb)));
        }
    }
    cv::Mat out;
    f.convertTo(out, CV_MAKETYPE(CV_MAT_DEPTH(type), 1));
    if (CV_MAT_CN(type) == 3)
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    return out;
}

// What the pipeline reports for a Gaussian of sigma s: the width of the mask at 45 % of
// the blurred peak (the 17-tap box in tenths and the bilinear enlargement widen the
// profile), less one enlarged pixel, divided by 1.5.
double ExpectedFwhm(double s)
{
    // Variances of successive blurs add up: 1.7 * 1.7 / 12 for the box of 17 tenths and 1/6 for
    // the bilinear enlargement. Sigma 2 becomes 2.10.
    const double sigma = std::sqrt(s * s + 1.7 * 1.7 / 12 + 1.0 / 6);
    // For sigma 2 the mask is 2 * 2.10 * 1.264 = 5.31 pixels wide, 53.1 in the enlarged image.
    // Less one and divided by 15 this gives 3.47.
    return (2 * sigma * std::sqrt(2 * std::log(1 / 0.45)) * 10 - 1) / 15;
}

} // namespace

// The centre is in pixels of the star's own image. The peak comes on top of the background, and
// their sum has to fit the type or the star's top is cut flat: 220 + 20 = 240 in 8 bits.
struct StarCase
{
    double cx, cy, sigma;
    int type;
    double peak, background;
};

class GaussianStarMeasure : public ::testing::TestWithParam<StarCase>
{
};

TEST_P(GaussianStarMeasure, CentreAndFwhm)
{
    const StarCase& k = GetParam();
    const cv::Mat star = GaussianStar(35, k.cx, k.cy, k.sigma, k.sigma, 0, k.peak, k.background, k.type);
    cv::Point2d centre;
    double fx = 0, fy = 0;
    // The list starts with a stray point, so a size of 4 below shows that Star_MeasureInRoi
    // replaces the contents.
    QVector<QPointF> corners{QPointF(1, 1)};
    // The image passed in is already the cut-out. The region's origin only shifts the centre into
    // the coordinates of the whole picture.
    const cv::Rect region(300, 120, 35, 35);
    ASSERT_TRUE(Star_MeasureInRoi(star, region, centre, fx, fy, corners, 0));
    // Centres are in pixel-area coordinates (a pixel's centre at +0.5), from the
    // enlarged image's pixel grid (-0.05), truncated to one decimal (-0.05 on average).
    EXPECT_NEAR(centre.x, region.x + k.cx + 0.4, 0.1 + 1e-9);
    EXPECT_NEAR(centre.y, region.y + k.cy + 0.4, 0.1 + 1e-9);
    EXPECT_NEAR(fx, ExpectedFwhm(k.sigma), 0.1);
    EXPECT_NEAR(fy, ExpectedFwhm(k.sigma), 0.1);
    // The width is cut to hundredths, so a hundred times its value is a whole number.
    EXPECT_EQ(fx * 100, std::trunc(fx * 100));
    ASSERT_EQ(corners.size(), 4);
    // Corners of the rotated box (sides 1.5 x FWHM) around the centre.
    for (const QPointF& c : corners)
        EXPECT_NEAR(std::hypot(c.x() - centre.x, c.y() - centre.y), 0.75 * std::hypot(fx, fy), 0.3);
}

INSTANTIATE_TEST_SUITE_P(Stars, GaussianStarMeasure,
                         ::testing::Values(StarCase{17, 17, 1.0, CV_8UC1, 200, 10},
                                           StarCase{16.3, 17.6, 1.5, CV_8UC1, 220, 20},
                                           StarCase{17.77, 16.2, 2.0, CV_16UC1, 40000, 1500},
                                           StarCase{17.5, 17.5, 2.5, CV_16UC1, 20000, 300},
                                           StarCase{16.9, 17.1, 3.0, CV_8UC3, 180, 15}));

TEST(StarMeasure, RefusedStarsLeaveOutputsAlone)
{
    // All four refusals share these outputs, so a write by any of them would show in the checks at
    // the end.
    const cv::Point2d before(-1, -2);
    cv::Point2d centre = before;
    double fx = 7, fy = 8;
    QVector<QPointF> corners{QPointF(3, 3)};
    const cv::Rect region(0, 0, 35, 35);
    EXPECT_FALSE(Star_MeasureInRoi(cv::Mat(35, 35, CV_8UC1, cv::Scalar(90)), region, centre, fx, fy, corners, 0));
    EXPECT_FALSE(Star_MeasureInRoi(cv::Mat(), region, centre, fx, fy, corners, 0));
    // One blob larger than half the image.
    EXPECT_FALSE(Star_MeasureInRoi(GaussianStar(35, 17, 17, 14, 14, 0, 200, 0, CV_8UC1), region, centre, fx, fy,
                                   corners, 0));
    // A star at the edge comes closer than 1.5 px to the border.
    EXPECT_FALSE(Star_MeasureInRoi(GaussianStar(35, 1, 17, 1.5, 1.5, 0, 200, 0, CV_8UC1), region, centre, fx, fy,
                                   corners, 0));
    EXPECT_EQ(centre, before);
    EXPECT_EQ(fx, 7);
    EXPECT_EQ(fy, 8);
    EXPECT_EQ(corners.size(), 1);
}

TEST(StarMeasure, FwhmXFollowsTheHorizontalExtent)
{
    const cv::Rect region(0, 0, 41, 41);
    cv::Point2d centre;
    double fx = 0, fy = 0;
    QVector<QPointF> corners;
    ASSERT_TRUE(Star_MeasureInRoi(GaussianStar(41, 20, 20, 4, 2, 0, 200, 10, CV_8UC1), region, centre, fx, fy,
                                  corners, 0));
    // The widths belong to the image's axes, not to the star's: sigma 4 lies horizontally here,
    // giving about 6.76 against 3.47, and the star turned by 90 degrees must swap the two.
    EXPECT_NEAR(fx, ExpectedFwhm(4), 0.1);
    EXPECT_NEAR(fy, ExpectedFwhm(2), 0.1);
    ASSERT_TRUE(Star_MeasureInRoi(GaussianStar(41, 20, 20, 4, 2, 90, 200, 10, CV_8UC1), region, centre, fx, fy,
                                  corners, 0));
    EXPECT_NEAR(fx, ExpectedFwhm(2), 0.1);
    EXPECT_NEAR(fy, ExpectedFwhm(4), 0.1);
    // A faint halo above the offset threshold is dropped with a large offset.
    EXPECT_FALSE(Star_MeasureInRoi(GaussianStar(41, 20, 20, 4, 2, 0, 200, 10, CV_8UC1), region, centre, fx, fy,
                                   corners, 200));
}

TEST(StarMeasure, AngleOfAnElongatedStar)
{
    // theta is the clockwise angle the star is drawn with, so the expected angle is its negative.
    // 120 would give -120, outside the range, and the same axis is then called 60.
    struct Row { double theta, angle; };
    // The angle counts counter-clockwise on screen (y down), within (-90, 90].
    const Row rows[] = {{0, 0}, {30, -30}, {-30, 30}, {60, -60}, {120, 60}};
    for (const Row& r : rows) {
        cv::Mat enlarged, mask;
        cv::Rect box;
        cv::Point2f centre;
        // 99 lies outside the range of angles, so an angle that was never written fails the
        // comparison.
        double angle = 99, fx = 0, fy = 0;
        QVector<QPointF> corners{QPointF(9, 9)};
        ASSERT_TRUE(Star_MeasureFWHM(GaussianStar(41, 20, 20, 4, 2, r.theta, 200, 10, CV_8UC1), enlarged, mask, box,
                                     centre, angle, fx, fy, corners, 0))
            << r.theta;
        EXPECT_NEAR(angle, r.angle, 5) << r.theta;
        EXPECT_EQ(angle * 100, std::trunc(angle * 100));
        EXPECT_EQ(corners.size(), 5); // appended
        // The star is measured at ten times its size: 41 pixels become 410.
        EXPECT_EQ(enlarged.size(), cv::Size(410, 410));
        EXPECT_EQ(mask.size(), cv::Size(410, 410));
        // Pixel 20 has its middle at 20.5, which is 205 in the enlarged image and 204.5 counted
        // from pixel centres.
        EXPECT_NEAR(centre.x, 204.5, 1.5);
        // Cutting the box to the enlarged image changes nothing, so it lies inside.
        EXPECT_TRUE((box & cv::Rect(0, 0, 410, 410)) == box);
    }
}

TEST(StarMeasure, StarTestAreaFluxAndBoxes)
{
    const cv::Mat star = GaussianStar(41, 20, 20, 2, 2, 0, 200, 10, CV_8UC1);
    cv::Rect box;
    QRectF boxF;
    cv::Point2f centre;
    double angle = 0, fx = 0, fy = 0, area = 0, flux = 0;
    QVector<QPointF> corners;
    ASSERT_TRUE(StarTest_Measure(star, box, boxF, centre, angle, fx, fy, area, flux, corners, 0));
    // The mask is about the disk at 45 % of the peak: radius ~ 2.65 px.
    EXPECT_NEAR(area, M_PI * 2.65 * 2.65, 3);
    // Each pixel of the mask adds between about 100, which is 45 % of 200 plus the background of
    // 10, and the peak of 210. The flux therefore has to lie between these multiples of the area.
    EXPECT_GT(flux, area * 100);
    EXPECT_LT(flux, area * 211);
    EXPECT_NEAR(boxF.center().x(), 20.5, 0.3);
    // The whole-number box rounds its position but cuts its width: 17.8 becomes 18, while a width
    // of 5.3 becomes 5.
    EXPECT_EQ(box.x, static_cast<int>(boxF.x() + 0.5));
    EXPECT_EQ(box.width, static_cast<int>(boxF.width()));

    cv::Rect untouched(1, 2, 3, 4);
    double a2 = -1;
    EXPECT_FALSE(StarTest_Measure(cv::Mat(41, 41, CV_8UC1, cv::Scalar(5)), untouched, boxF, centre, angle, fx, fy, a2,
                                  flux, corners, 0));
    EXPECT_EQ(untouched, cv::Rect(1, 2, 3, 4));
    EXPECT_EQ(a2, -1);
}

TEST(StarPhotometry, EllipseMask)
{
    double count = 0, sum = 0;
    EXPECT_FALSE(EllipseMask_SumAndCount(cv::Mat(), count, sum));
    // Only the first channel is summed, 100 times 7, and at 10 x 10 all the pixels count, corners
    // included.
    ASSERT_TRUE(EllipseMask_SumAndCount(cv::Mat(10, 10, CV_16UC3, cv::Scalar(7, 1, 1)), count, sum));
    EXPECT_EQ(count, 100);
    EXPECT_EQ(sum, 700);
    ASSERT_TRUE(EllipseMask_SumAndCount(cv::Mat(100, 200, CV_8UC1, cv::Scalar(2)), count, sum));
    EXPECT_LT(count, 20000);
    // The ellipse inscribed in 200 x 100 has an area of 15708, so the count lies between that and
    // the 20000 pixels of the full rectangle.
    EXPECT_GT(count, M_PI * 100 * 50);
    EXPECT_EQ(sum, 2 * count);
}

TEST(StarText, ArcSecondsToText)
{
    // Values below 60 stay in seconds, those below 3600 become minutes and larger ones degrees.
    // Surplus digits are cut, not rounded: 5000 / 3600 = 1.3889 gives 1.388 at precision 3.
    // Trailing zeros are dropped, so 7200 gives a plain 2 even at precision 9.
    struct Row { double value; int precision; const char* text; };
    const Row rows[] = {{5.123456, 1, " 5.123  arcSec"}, {125, 1, " 2  arcMin"}, {7200, 9, " 2  deg"},
                        {45.678, 2, " 45.67  arcSec"}, {59.99, 0, " 59.99  arcSec"}, {3599, 4, " 59.9833  arcMin"},
                        {5000, 3, " 1.388  deg"}};
    for (const Row& r : rows)
        EXPECT_EQ(ArcSecondsToText(r.value, r.precision), QString::fromLatin1(r.text)) << r.value;
}

TEST(StarSpare, CentroidsAndResolution)
{
    cv::Mat image = cv::Mat::zeros(10, 20, CV_16UC1);
    cv::Point2d c(-1, -1);
    Centroid_Mono(image, c);
    // A black image has no weight to divide by, so the middle of the 20 x 10 image is returned.
    EXPECT_EQ(c, cv::Point2d(10, 5));
    // at() takes the row first: the two equal pixels lie at x 3 and 5 on row 2, and their mean is
    // (4, 2).
    image.at<ushort>(2, 3) = 100;
    image.at<ushort>(2, 5) = 100;
    Centroid_Mono(image, c);
    EXPECT_EQ(c, cv::Point2d(4, 2));
    c = cv::Point2d(-1, -1);
    // Floating-point samples are not measured, and the point keeps its value.
    Centroid_Mono(cv::Mat(5, 5, CV_32FC1, cv::Scalar(1)), c);
    EXPECT_EQ(c, cv::Point2d(-1, -1));

    EXPECT_EQ(Centroid(cv::Mat()), cv::Point2d(0, 0));
    EXPECT_EQ(Centroid(cv::Mat::zeros(6, 8, CV_8UC3)), cv::Point2d(4, 3));
    cv::Mat colour = cv::Mat::zeros(6, 8, CV_8UC3);
    colour.at<cv::Vec3b>(1, 6) = cv::Vec3b(200, 200, 200);
    EXPECT_EQ(Centroid(colour), cv::Point2d(6, 1));

    // 1.22 * 550e-9 / 0.2 is 3.355e-6 radians, and times 206265 that is 0.692 arc seconds. The
    // third argument divides the result.
    EXPECT_NEAR(ResolutionLimit_ArcSec(550e-9, 0.2, 1), 0.6919, 1e-3);
    EXPECT_NEAR(ResolutionLimit_ArcSec(550e-9, 0.2, 2), 0.6919 / 2, 1e-3);
}
