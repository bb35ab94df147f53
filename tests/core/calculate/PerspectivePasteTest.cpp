/*
 * Checks the geometry around perspective correction and pasting: scaling an image inside a frame
 * of its own size, warping by corner offsets, and cutting a pasted patch to the image. Expected
 * positions are worked out by hand, and refused calls must leave their output alone.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Paste.h"
#include "calculate/Calculate_Perspective.h"
#include "support/TestImages.h"

TEST(PerspectiveFrame, FullScaleIsTheImageAndAnOddRemainderGoesRight)
{
    // Adding 100 keeps every image value above the fill value 7, so a pixel that differs from the
    // fill must come from the image.
    const cv::Mat image = TestImage_Ramp(22, 12, CV_16UC3) + cv::Scalar::all(100);
    cv::Mat framed;
    ASSERT_TRUE(Calculate::Perspective_Frame(image, 100, 7, framed));
    EXPECT_TRUE(Calculate::Mat_IsEqual(framed, image));

    // 50 %: 11 x 6 inside 22 x 12: 3 rows above and below, 5 columns left, 6 right.
    ASSERT_TRUE(Calculate::Perspective_Frame(image, 50, 7, framed));
    ASSERT_EQ(framed.size(), image.size());
    const cv::Vec3w fill(7, 7, 7);
    EXPECT_EQ(framed.at<cv::Vec3w>(2, 5), fill);
    EXPECT_NE(framed.at<cv::Vec3w>(3, 5), fill);
    EXPECT_EQ(framed.at<cv::Vec3w>(3, 4), fill);
    EXPECT_NE(framed.at<cv::Vec3w>(8, 15), fill);
    EXPECT_EQ(framed.at<cv::Vec3w>(8, 16), fill);
    EXPECT_EQ(framed.at<cv::Vec3w>(9, 15), fill);
    EXPECT_FALSE(Calculate::Perspective_Frame(cv::Mat(), 50, 0, framed));
}

TEST(PerspectiveWarp, DegenerateCornersDoNotFail)
{
    const cv::Mat image = TestImage_Ramp(40, 30, CV_8UC1);
    cv::Mat out;
    // P1 pulled onto P2's source point, and all four on one point.
    EXPECT_TRUE(Calculate::Perspective_Warp(image, {-40, 0, 0, 0, 0, 0, 0, 0}, 3, out));
    EXPECT_EQ(out.size(), image.size());
    EXPECT_TRUE(Calculate::Perspective_Warp(image, {0, 0, 40, 0, 40, 30, 0, 30}, 3, out));
    EXPECT_EQ(out.size(), image.size());
}

TEST(PasteComposite, RefusesMismatchesAndLeavesTheOutput)
{
    const cv::Mat image(10, 10, CV_8UC1, cv::Scalar(1));
    // A 2 x 2 output unlike any valid result shows whether a refused call touched it.
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(Calculate::Paste_Composite(image, cv::Mat(3, 3, CV_16UC1), cv::Rect(0, 0, 3, 3), cv::Rect(0, 0, 3, 3),
                                            1, 0, 100, out));
    // A 3 x 3 rectangle starting at (1, 1) runs past the 3 x 3 patch.
    EXPECT_FALSE(Calculate::Paste_Composite(image, cv::Mat(3, 3, CV_8UC1), cv::Rect(1, 1, 3, 3), cv::Rect(0, 0, 3, 3),
                                            1, 0, 100, out));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    cv::Rect dst, src;
    EXPECT_FALSE(Calculate::Paste_Overlap({10, 10}, {5, 5}, -5, 0, dst, src));
    // Of patch columns 0-4 placed at x = -4 only column 4 is inside, and from y = 8 only 2 of its
    // 5 rows fit.
    ASSERT_TRUE(Calculate::Paste_Overlap({10, 10}, {5, 5}, -4, 8, dst, src));
    EXPECT_EQ(dst, cv::Rect(0, 8, 1, 2));
    EXPECT_EQ(src, cv::Rect(4, 0, 1, 2));
}
