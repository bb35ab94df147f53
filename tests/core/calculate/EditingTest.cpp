// The editing tools' library: arithmetic with a value or an image, added
// noise, drawn shapes, arrow tips and snaps, and the clone stamp's areas.
#include <gtest/gtest.h>

#include <QLineF>
#include <cmath>
#include <opencv2/core.hpp>

#include "calculate/Calculate_Arithmetic.h"
#include "calculate/Calculate_Drawing.h"
#include "calculate/Calculate_Noise.h"

using Calculate::ArithmeticOp;

namespace {

// One sample value, an operation and its operand, with the result and the overflow flag expected
// from them.
struct ValueCase {
    int type;
    double pixel;
    ArithmeticOp op;
    double value;
    double expected;
    bool overflow;
};

class ArithmeticValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ArithmeticValue, SaturatesInTheImagesOwnType)
{
    const ValueCase c = GetParam();
    // All samples are equal, so checking the smallest and the largest result below covers the
    // whole image.
    const cv::Mat src(3, 5, c.type, cv::Scalar::all(c.pixel));
    cv::Mat out;
    bool overflow = false;
    ASSERT_TRUE(Calculate::Arithmetic_WithValue(src, out, c.op, c.value, overflow));
    EXPECT_EQ(out.type(), c.type);
    EXPECT_EQ(overflow, c.overflow);
    double low = 0, high = 0;
    // minMaxLoc works on one channel; reshape(1) lays the channels side by side without copying.
    cv::minMaxLoc(out.reshape(1), &low, &high);
    EXPECT_EQ(low, c.expected);
    EXPECT_EQ(high, c.expected);
}

// The flag is raised for divisions that leave the range: 1 / 0.002 is 500, clipped to 255 and
// flagged, while 1 / 0.004 is 250 and fits. Division by 0 gives the maximum and the flag. Sums and
// differences clip silently, as 200 + 100 does at 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArithmeticValue,
    ::testing::Values(ValueCase{CV_8UC3, 200, ArithmeticOp::Add, 100, 255, false},
                      ValueCase{CV_8UC3, 200, ArithmeticOp::Subtract, 250, 0, false},
                      ValueCase{CV_8UC1, 100, ArithmeticOp::Multiply, 2.5, 250, false},
                      ValueCase{CV_8UC1, 1, ArithmeticOp::Divide, 0.002, 255, true},
                      ValueCase{CV_8UC1, 1, ArithmeticOp::Divide, 0.004, 250, false},
                      ValueCase{CV_16UC1, 1, ArithmeticOp::Divide, 0.0001, 10000, false},
                      ValueCase{CV_16UC3, 1, ArithmeticOp::Divide, 0, 65535, true},
                      ValueCase{CV_8UC3, 30, ArithmeticOp::AbsDiff, 100, 70, false},
                      ValueCase{CV_16UC1, 65534, ArithmeticOp::Add, 1000, 65535, false}));

TEST(ArithmeticImage, MultiplicationIsNormalisedAndDivisionByZeroGivesZero)
{
    cv::Mat a(2, 2, CV_32FC3, cv::Scalar::all(128)), b(2, 2, CV_32FC3, cv::Scalar::all(128)), out;
    double scale = 0;
    ASSERT_TRUE(Calculate::Arithmetic_WithImage(a, b, out, ArithmeticOp::Multiply, 1.0, true, scale));
    // The factor is 1/256, so 128 x 128 comes back as 64 instead of leaving the 8-bit range.
    EXPECT_EQ(scale, 0.00390625);
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(64, 64, 64));

    b.at<cv::Vec3f>(0, 1) = cv::Vec3f(0, 4, 0);
    // Passing false instead of true gives a 16-bit result. The factor 2 is applied before
    // dividing: 2 x 128 / 4 is 64, 2 x 128 / 128 is 2, and the channels with divisor 0 yield 0.
    ASSERT_TRUE(Calculate::Arithmetic_WithImage(a, b, out, ArithmeticOp::Divide, 2.0, false, scale));
    EXPECT_EQ(out.type(), CV_16UC3);
    EXPECT_EQ(out.at<cv::Vec3w>(0, 1), cv::Vec3w(0, 64, 0));
    EXPECT_EQ(out.at<cv::Vec3w>(0, 0), cv::Vec3w(2, 2, 2));

    // Negative differences are 0.
    ASSERT_TRUE(Calculate::Arithmetic_WithImage(b, a, out, ArithmeticOp::Subtract, 2.0, true, scale));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
    // Three rows against two: images of different sizes are refused.
    EXPECT_FALSE(Calculate::Arithmetic_WithImage(a, cv::Mat(3, 2, CV_32FC3), out, ArithmeticOp::Add, 1, true, scale));
}

// With a deviation of 0 the noise is the mean alone, which makes the result predictable: 250 + 10
// saturates at 255.
TEST(AddNoise, MeanWithoutDeviationAddsExactlyAndSaturates)
{
    cv::Mat src8(4, 4, CV_8UC3, cv::Scalar(0, 100, 250)), out;
    ASSERT_TRUE(Calculate::AddNoise_Apply(src8, out, 10, 0, false));
    EXPECT_EQ(out.at<cv::Vec3b>(2, 2), cv::Vec3b(10, 110, 255));
    const cv::Mat src16(4, 4, CV_16UC1, cv::Scalar(1000));
    ASSERT_TRUE(Calculate::AddNoise_Apply(src16, out, 10, 0, false));
    // The mean is given in 8-bit units and multiplied by 256 for 16-bit images, so 10 adds 2560.
    EXPECT_EQ(out.at<quint16>(3, 3), 1000 + 2560);
    // Monochromatic noise is grey: the same in the three channels.
    ASSERT_TRUE(Calculate::AddNoise_Apply(src8, out, 10, 0, true));
    // The third channel starts at 250 and may saturate, so just the first two differences are
    // compared. The first starts at 0, hence its output is the noise itself.
    const cv::Vec3b d = out.at<cv::Vec3b>(1, 1) - src8.at<cv::Vec3b>(1, 1);
    EXPECT_GT(d[0], 0);
    EXPECT_EQ(d[0], d[1]);
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1)[0], d[0]);
    EXPECT_FALSE(Calculate::AddNoise_Apply(cv::Mat(), out, 10, 0, false));
}

TEST(Drawing, RectangleBlendsOverTheBase)
{
    cv::Mat image(10, 10, CV_8UC1, cv::Scalar(100));
    // The blend reads this copy and writes into the image, so the base has to be a separate set of
    // pixels. The rectangles passed below are views, and writing to them changes the image itself.
    const cv::Mat base = image.clone();
    ASSERT_TRUE(Calculate::Drawing_BlendRect(image(cv::Rect(2, 2, 4, 4)), base(cv::Rect(2, 2, 4, 4)),
                                             cv::Scalar(200), 0.5));
    EXPECT_EQ(image.at<uchar>(3, 3), 150);
    EXPECT_EQ(image.at<uchar>(8, 8), 100);
    // The image already holds 150 here. An opacity of 0 brings back 100, which proves that the
    // blend starts from the base and does not build up over earlier strokes.
    ASSERT_TRUE(Calculate::Drawing_BlendRect(image(cv::Rect(2, 2, 4, 4)), base(cv::Rect(2, 2, 4, 4)),
                                             cv::Scalar(200), 0.0));
    EXPECT_EQ(image.at<uchar>(3, 3), 100);
}

// The first box reaches from -7 to 13, so clipping leaves columns 0 to 12, and its even height of
// 20 becomes 21. An odd side gives the ellipse a centre pixel. A box fully outside the image comes
// back empty.
TEST(Drawing, EllipseBoxIsClippedAndOdd)
{
    // A circle of radius 10 around (3, 20) on a 40 x 40 image.
    EXPECT_EQ(Calculate::Drawing_EllipseBox(QRectF(-7, 10, 20, 20), cv::Size(40, 40)), cv::Rect(0, 10, 13, 21));
    EXPECT_EQ(Calculate::Drawing_EllipseBox(QRectF(5.7, 5.2, 10.9, 9.0), cv::Size(40, 40)), cv::Rect(5, 5, 11, 9));
    EXPECT_EQ(Calculate::Drawing_EllipseBox(QRectF(50, 50, 5, 5), cv::Size(40, 40)), cv::Rect());
    // 21 rows by 13 columns, the size of the first box above. The ellipse fills it: the centre and
    // the middle of the left edge are painted, the corner is not.
    cv::Mat image(21, 13, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(Calculate::Drawing_BlendEllipse(image, image.clone(), cv::Scalar(255), 1.0));
    EXPECT_EQ(image.at<uchar>(10, 6), 255);
    EXPECT_EQ(image.at<uchar>(0, 0), 0);
    EXPECT_EQ(image.at<uchar>(10, 0), 255);
}

// With 1 as first and 100 as last argument, raising the second from 2 to 10 doubles the result
// from 0.1 to 0.2.
TEST(Drawing, ArrowTips)
{
    EXPECT_DOUBLE_EQ(Calculate::Drawing_ArrowTip(1, 2, 100), 0.1);
    EXPECT_DOUBLE_EQ(Calculate::Drawing_ArrowTip(1, 10, 100), 0.2);
    EXPECT_DOUBLE_EQ(Calculate::Drawing_ArrowTip(1, 1, 200), 0.06);
    EXPECT_DOUBLE_EQ(Calculate::Drawing_ArrowTip(0, 5, 100), 0.0);
    EXPECT_DOUBLE_EQ(Calculate::Drawing_ArrowTip(3, 5, 100), 0.11);
}

// An angle close to an axis snaps to the opposite direction: 20 and 340 both lie 20 degrees from 0
// and give 180, and 100 gives 270. At 30 degrees from an axis nothing snaps and the answer is -1,
// so the limit lies somewhere from 20 to 30.
TEST(Drawing, SnapAngles)
{
    EXPECT_EQ(Calculate::Drawing_SnapAngle(20), 180);
    EXPECT_EQ(Calculate::Drawing_SnapAngle(340), 180);
    EXPECT_EQ(Calculate::Drawing_SnapAngle(100), 270);
    EXPECT_EQ(Calculate::Drawing_SnapAngle(190), 0);
    EXPECT_EQ(Calculate::Drawing_SnapAngle(260), 90);
    EXPECT_EQ(Calculate::Drawing_SnapAngle(45), -1);
    EXPECT_EQ(Calculate::Drawing_SnapAngle(30), -1);
}

// A line of 4 pixels drawn 50 wide spreads 25 pixels to each side, so the region must reach from
// 25 or less to 79 or more. A region built from the end points alone would cut it off. Near the
// corner the region is clipped to start at 0.
TEST(Drawing, LineRegionHoldsAWideShortLine)
{
    const cv::Rect region = Calculate::Drawing_LineRegion(cv::Point(50, 50), cv::Point(54, 50), 50, 0, cv::Size(200, 200));
    EXPECT_LE(region.x, 50 - 25);
    EXPECT_GE(region.x + region.width, 54 + 25);
    EXPECT_LE(region.y, 50 - 25);
    EXPECT_EQ(Calculate::Drawing_LineRegion(cv::Point(1, 1), cv::Point(3, 1), 2, 0, cv::Size(10, 10)).x, 0);
}

TEST(CloneStamp, FixedAreasFollowTheClickAndClip)
{
    cv::Rect target, source;
    int failure = -1;
    // The 9 x 9 target is centred on the clicked pixel: 40 - 4 is 36 and 30 - 4 is 26.
    ASSERT_TRUE(Calculate::CloneStamp_FixedAreas(cv::Rect(116, 76, 9, 9), QPointF(40.5, 30.5), cv::Size(200, 150),
                                                 target, source, failure));
    EXPECT_EQ(target, cv::Rect(36, 26, 9, 9));
    EXPECT_EQ(source, cv::Rect(116, 76, 9, 9));
    // Near the border only the visible part is laid.
    ASSERT_TRUE(Calculate::CloneStamp_FixedAreas(cv::Rect(116, 76, 9, 9), QPointF(1.5, 30.5), cv::Size(200, 150),
                                                 target, source, failure));
    EXPECT_EQ(target, cv::Rect(0, 26, 6, 9));
    EXPECT_EQ(source, cv::Rect(119, 76, 6, 9));
    // The source starts at column 300 of an image 200 wide, so nothing can be copied, and the
    // reason is reported as code 5.
    EXPECT_FALSE(Calculate::CloneStamp_FixedAreas(cv::Rect(300, 76, 9, 9), QPointF(1.5, 30.5), cv::Size(200, 150),
                                                  target, source, failure));
    EXPECT_EQ(failure, 5);
}

TEST(CloneStamp, RelativeAreasTravelWithTheClicks)
{
    cv::Rect patch, target;
    int failure = -1;
    // The offset leads from the source point to the first stamp: 120.5 - 80 is 40.5 and 80.5 - 50
    // is 30.5.
    const QPointF sourcePoint(120.5, 80.5), offset(-80, -50);
    // The first stamp's place: no travel.
    ASSERT_TRUE(Calculate::CloneStamp_RelativeAreas(cv::Rect(116, 76, 9, 9), sourcePoint, offset, QPointF(40.5, 30.5),
                                                    cv::Size(200, 150), patch, target, failure));
    EXPECT_EQ(patch, cv::Rect(116, 76, 9, 9));
    EXPECT_EQ(target, cv::Rect(36, 26, 9, 9));
    // This click lies 30 columns right of the first stamp, so patch and target both move by 30:
    // 116 to 146 and 36 to 66.
    ASSERT_TRUE(Calculate::CloneStamp_RelativeAreas(cv::Rect(116, 76, 9, 9), sourcePoint, offset, QPointF(70.5, 30.5),
                                                    cv::Size(200, 150), patch, target, failure));
    EXPECT_EQ(patch, cv::Rect(146, 76, 9, 9));
    EXPECT_EQ(target, cv::Rect(66, 26, 9, 9));
}

TEST(CloneStamp, FullHardnessAndOpacityCopyTheSquare)
{
    cv::Mat patch(9, 9, CV_16UC3, cv::Scalar(1000, 2000, 3000)), region(9, 9, CV_16UC3, cv::Scalar::all(7));
    // 255 throughout means full hardness, so the opacity alone decides how much of the patch is
    // laid.
    const cv::Mat square(9, 9, CV_8UC1, cv::Scalar(255));
    ASSERT_TRUE(Calculate::CloneStamp_Lay(patch, region, square, 100));
    EXPECT_EQ(cv::norm(region, patch, cv::NORM_INF), 0.0);
    // The region is blended in place, so it is cleared before each call. Over 0, just the patch's
    // share remains: 90 percent of 1000 is 900.
    region.setTo(cv::Scalar::all(0));
    ASSERT_TRUE(Calculate::CloneStamp_Lay(patch, region, square, 90));
    EXPECT_EQ(region.at<cv::Vec3w>(4, 4), cv::Vec3w(900, 1800, 2700));
    // The patch itself is left as it was.
    EXPECT_EQ(patch.at<cv::Vec3w>(4, 4), cv::Vec3w(1000, 2000, 3000));
    region.setTo(cv::Scalar::all(0));
    ASSERT_TRUE(Calculate::CloneStamp_Lay(patch, region, square, 50));
    EXPECT_EQ(region.at<cv::Vec3w>(4, 4), cv::Vec3w(500, 1000, 1500));
}

}  // namespace
