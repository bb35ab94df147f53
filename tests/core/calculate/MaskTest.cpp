/*
 * Checks how masks are made from contours or a rotated rectangle and how they are applied to
 * images. Contour masks come with a result code and the rectangle they cover in the image, so mask
 * coordinates must be shifted by that rectangle's corner. The applying functions are tested on
 * flat images, where a mask value, gain or opacity leads to one number that can be worked out by
 * hand.
 */
#include "calculate/Calculate_Mask.h"

#include <gtest/gtest.h>

using namespace Calculate;

namespace {

// Lists four corners without repeating the first; the mask code closes the outline.
ContourF MaskSquare(double x0, double y0, double x1, double y1)
{
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)};
}

} // namespace

struct MaskCase
{
    const char* name;
    // Rows come before columns, so the narrow case with 100 and 9 is 9 pixels wide.
    int rows, cols;
    ContoursF contours;
    int softness;
    bool ok;
    // 1 means success. The refusals tested use even codes from 100 to 108, each tied to a reason.
    int code;
    cv::Rect rect;
};

class CreateMask : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(CreateMask, CodesAndRectangles)
{
    const MaskCase& k = GetParam();
    const cv::Mat image(k.rows, k.cols, CV_8UC3, cv::Scalar::all(0));
    cv::Mat mask;
    cv::Rect rect(-1, -1, -1, -1);
    int code = 0;
    EXPECT_EQ(Contours_CreateMask(image, k.contours, mask, rect, k.softness, false, code), k.ok) << k.name;
    EXPECT_EQ(code, k.code) << k.name;
    // After a refusal only the return value and the code are checked, so a caller should not use
    // the mask or rectangle then.
    if (k.ok) {
        EXPECT_EQ(rect, k.rect) << k.name;
        EXPECT_EQ(mask.size(), k.rect.size()) << k.name;
        EXPECT_EQ(mask.type(), CV_8UC1);
    }
}

// The rectangle begins one pixel before the contour and ends on its last pixel: 10..50 gives
// 9..50, a size of 42. Softness widens every side, so 4 gives 10 - 1 - 4 = 5 and 42 + 8 = 50. At
// the border the start is held at 0, and 40 + 3 gives a last pixel of 43, a size of 44.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateMask,
    ::testing::Values(MaskCase{"square", 100, 100, {MaskSquare(10, 10, 50, 50)}, 0, true, 1, {9, 9, 42, 42}},
                      MaskCase{"soft", 100, 100, {MaskSquare(10, 10, 50, 50)}, 4, true, 1, {5, 5, 50, 50}},
                      MaskCase{"at edge", 100, 100, {MaskSquare(0, 0, 40, 40)}, 3, true, 1, {0, 0, 44, 44}},
                      MaskCase{"no contours", 100, 100, {}, 0, false, 100, {}},
                      MaskCase{"narrow image", 100, 9, {MaskSquare(1, 1, 5, 5)}, 0, false, 102, {}},
                      MaskCase{"two points", 100, 100, {{QPointF(1, 1), QPointF(5, 5)}}, 0, false, 104, {}},
                      MaskCase{"flat box", 100, 100, {MaskSquare(10, 10, 50, 11)}, 0, false, 106, {}},
                      MaskCase{"outside", 100, 100, {MaskSquare(-5, 10, 50, 50)}, 0, false, 108, {}}));

TEST(CreateMask, EmptyImage)
{
    cv::Mat mask;
    cv::Rect rect;
    int code = 0;
    EXPECT_FALSE(Contours_CreateMask(cv::Mat(), {MaskSquare(1, 1, 5, 5)}, mask, rect, 0, false, code));
    // An empty image shares code 100 with a missing contour list.
    EXPECT_EQ(code, 100);
}

TEST(CreateMask, HardMaskValues)
{
    const cv::Mat image(100, 100, CV_16UC1, cv::Scalar(0));
    cv::Mat mask;
    cv::Rect rect;
    int code = 0;
    ASSERT_TRUE(Contours_CreateMask(image, {MaskSquare(10, 10, 50, 50)}, mask, rect, 0, false, code));
    // A view into the full-size mask.
    EXPECT_TRUE(mask.isSubmatrix());
    EXPECT_EQ(mask.at<uchar>(0, 0), 0);   // image (9, 9)
    EXPECT_EQ(mask.at<uchar>(1, 1), 255); // image (10, 10): border pixel included
    EXPECT_EQ(mask.at<uchar>(41, 41), 255); // image (50, 50)
    EXPECT_EQ(mask.at<uchar>(41, 0), 0);
    // Both borders count as inside: 10..50 is 41 pixels on each side.
    EXPECT_EQ(cv::countNonZero(mask), 41 * 41);
}

TEST(CreateMask, SoftAndInverted)
{
    const cv::Mat image(100, 100, CV_8UC1, cv::Scalar(0));
    cv::Mat soft, inverted;
    cv::Rect rect;
    int code = 0;
    ASSERT_TRUE(Contours_CreateMask(image, {MaskSquare(10, 10, 50, 50)}, soft, rect, 4, false, code));
    // The rectangle starts at (5, 5) with this softness, so mask and image coordinates differ by
    // 5.
    const uchar edge = soft.at<uchar>(5, 5); // image (10, 10): on the blurred edge
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(soft.at<uchar>(25, 25), 255);
    EXPECT_EQ(soft.at<uchar>(0, 0), 0);

    ASSERT_TRUE(Contours_CreateMask(image, {MaskSquare(10, 10, 50, 50)}, inverted, rect, 0, true, code));
    EXPECT_EQ(code, 1);
    // An inverted mask is white far from the contour, so it has to cover the whole image instead
    // of a box around the square.
    EXPECT_EQ(rect, cv::Rect(0, 0, 100, 100));
    EXPECT_EQ(inverted.at<uchar>(30, 30), 0);
    EXPECT_EQ(inverted.at<uchar>(5, 5), 255);
    EXPECT_EQ(inverted.at<uchar>(99, 99), 255);
}

TEST(Mask, ApplyMaskToImage)
{
    const cv::Mat image(10, 12, CV_16UC3, cv::Scalar(1000, 2000, 60000));
    cv::Mat mask(10, 12, CV_8UC1, cv::Scalar(255));
    mask.col(0).setTo(0);
    // 51 / 255 is exactly 0.2, which makes the scaled values whole: 60000 becomes 12000.
    mask.col(1).setTo(51);
    cv::Mat out;
    ASSERT_TRUE(ApplyMaskToImage(image, mask, out));
    EXPECT_EQ(out.type(), CV_16UC3);
    EXPECT_EQ(out.at<cv::Vec3w>(3, 0), cv::Vec3w(0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3w>(3, 1), cv::Vec3w(200, 400, 12000));
    EXPECT_EQ(out.at<cv::Vec3w>(3, 5), cv::Vec3w(1000, 2000, 60000));

    // Shares the image's data, so the output is not empty beforehand. Here a refusal clears the
    // output, and releasing it only drops this reference.
    out = image;
    EXPECT_FALSE(ApplyMaskToImage(image, cv::Mat(10, 12, CV_16UC1, cv::Scalar(1)), out));
    EXPECT_TRUE(out.empty());
    out = image;
    EXPECT_FALSE(ApplyMaskToImage(image, cv::Mat(10, 11, CV_8UC1, cv::Scalar(1)), out));
    EXPECT_TRUE(out.empty());
}

TEST(Mask, BlurAndGain)
{
    const cv::Mat image(8, 9, CV_8UC1, cv::Scalar(100));
    cv::Mat mask(8, 9, CV_8UC1, cv::Scalar(0));
    mask.row(2).setTo(255);
    mask.row(3).setTo(128);
    cv::Mat out;
    ASSERT_TRUE(ApplyProgressiveMaskWithBlurAndGain(image, out, mask, 0, 2.0));
    EXPECT_EQ(out.at<uchar>(2, 4), 200);
    EXPECT_EQ(out.at<uchar>(0, 4), 100);
    // The gain is weighted by the mask: 100 * (1 + 128 / 255) = 150.2, stored as 150.
    EXPECT_EQ(out.at<uchar>(3, 4), 150);
    // Blur alone on a flat image changes nothing.
    ASSERT_TRUE(ApplyProgressiveMaskWithBlurAndGain(image, out, mask, 25, 1.0));
    EXPECT_EQ(cv::norm(out, image, cv::NORM_INF), 0);
    EXPECT_FALSE(ApplyProgressiveMaskWithBlurAndGain(image, out, cv::Mat(8, 8, CV_8UC1), 0, 2));
    EXPECT_FALSE(ApplyProgressiveMaskWithBlurAndGain(cv::Mat(), out, mask, 0, 2));
}

TEST(Mask, ColourAndOpacity)
{
    const cv::Mat image(6, 7, CV_8UC3, cv::Scalar(10, 20, 30));
    const cv::Mat full(6, 7, CV_8UC1, cv::Scalar(255));
    cv::Mat out;
    // The colour is given red first while the pixels are stored blue first, so pure red ends up in
    // the last channel. The fourth component has no influence.
    ASSERT_TRUE(ApplyProgressiveMaskWithColorAndOpacity(image, out, full, cv::Scalar(255, 0, 0, 99), 100));
    EXPECT_EQ(out.at<cv::Vec3b>(2, 2), cv::Vec3b(0, 0, 255));
    ASSERT_TRUE(ApplyProgressiveMaskWithColorAndOpacity(image, out, full, cv::Scalar(255, 0, 0), 50));
    // Half of each side is mixed: 10 and 20 give 5 and 10, and red gives 15 + 127.5.
    EXPECT_EQ(out.at<cv::Vec3b>(2, 2), cv::Vec3b(5, 10, 142)); // 142.5 rounds to even
    ASSERT_TRUE(ApplyProgressiveMaskWithColorAndOpacity(image, out, cv::Mat::zeros(6, 7, CV_8UC1),
                                                        cv::Scalar(255, 0, 0), 100));
    EXPECT_EQ(cv::norm(out, image, cv::NORM_INF), 0);

    const cv::Mat grey16(5, 5, CV_16UC1, cv::Scalar(7));
    ASSERT_TRUE(ApplyProgressiveMaskWithColorAndOpacity(grey16, out, cv::Mat(5, 5, CV_8UC1, cv::Scalar(255)),
                                                        cv::Scalar(100, 100, 100), 100));
    EXPECT_EQ(out.type(), CV_16UC1);
    // Colours are given on the 8-bit scale and multiplied by 257 for a 16-bit image.
    EXPECT_EQ(out.at<ushort>(1, 1), 100 * 257);
    EXPECT_FALSE(ApplyProgressiveMaskWithColorAndOpacity(image, out, cv::Mat(6, 7, CV_8UC3), cv::Scalar(), 100));
    EXPECT_FALSE(ApplyProgressiveMaskWithColorAndOpacity(cv::Mat(6, 7, CV_8UC4), out, full, cv::Scalar(), 100));
}

TEST(Mask, FromRotatedRect)
{
    cv::Mat mask;
    // The last two arguments move the rectangle by 5 in x and 2 in y, putting its centre at (15,
    // 12).
    ASSERT_TRUE(Mask_FromRotatedRect(cv::RotatedRect(cv::Point2f(10, 10), cv::Size2f(8, 4), 0), mask, 30, 40, 5, 2));
    EXPECT_EQ(mask.size(), cv::Size(40, 30));
    EXPECT_EQ(mask.at<uchar>(12, 15), 255);
    EXPECT_EQ(mask.at<uchar>(10, 10), 0);
    // Filled edges count on both sides, so 8 x 4 covers x 11..19 and y 10..14, which is 9 by 5
    // pixels.
    EXPECT_EQ(cv::countNonZero(mask), 9 * 5);
}
