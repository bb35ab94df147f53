// The contrast tools' chain: the method's equalisation blended with the
// image by the strength, against the library calls it is made of.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_LocalContrastChain.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

namespace {

// Sets only the method and the strength; other fields, if there are any, keep their defaults.
LocalContrastChainValues Values(int method, int strength)
{
    LocalContrastChainValues v;
    v.method = method;
    v.strength = strength;
    return v;
}

// Writes the blend out in numbers, so the weights are pinned down independently of the library's
// own blend function.
TEST(LocalContrastChain, LocalContrastIsTheEqualisationBlended)
{
    for (int type : {CV_8UC1, CV_16UC3}) {
        const cv::Mat image = TestImage_Random(64, 48, type, 4);
        for (int method : {0, 1}) {
            cv::Mat out, equalised, expected;
            ASSERT_TRUE(Calculate::LocalContrastChain_Apply(image, out, Values(method, 12)));
            // Method 0 equalises with CLAHE and the fixed parameter 5, method 1 equalises the
            // lightness.
            ASSERT_TRUE(method == 0 ? Calculate::EqualizeHistogramCLAHE(image, equalised, 5)
                                    : Calculate::EqualizeHistogram_Lightness(image, equalised));
            // At strength 12 the image's share is (20 - 6) * 5 / 100 = 0.7, leaving 0.3 for the
            // equalised version. The weights sum to 1, so flat brightness is preserved.
            cv::addWeighted(equalised, 1 - (20 - 12 * 0.5) * 5 / 100.0, image, (20 - 12 * 0.5) * 5 / 100.0, 0, expected);
            EXPECT_TRUE(TestImage_Same(out, expected)) << type << " " << method;
        }
    }
}

struct ContrastRow {
    int type;
    // 0 selects CLAHE; the expected image uses the lightness equalisation for other values.
    int method;
    int strength;
};

class LocalContrastChainRows : public ::testing::TestWithParam<ContrastRow>
{
};

// Every method, depth and channel count, at the ends of the strength and
// between: the chain is the equalisation and the panel's blend; the input
// is never written.
TEST_P(LocalContrastChainRows, EqualsEqualisationThenBlend)
{
    const ContrastRow row = GetParam();
    const cv::Mat image = TestImage_Random(41, 33, row.type, 9);
    // A deep copy is needed: a plain Mat copy would share the pixels and change along with the
    // image, hiding a write to the input.
    const cv::Mat before = image.clone();
    cv::Mat out, equalised, expected;
    ASSERT_TRUE(Calculate::LocalContrastChain_Apply(image, out, Values(row.method, row.strength)));
    ASSERT_TRUE(row.method == 0 ? Calculate::EqualizeHistogramCLAHE(image, equalised, 5)
                                : Calculate::EqualizeHistogram_Lightness(image, equalised));
    // Uses the blend function itself, which ties the chain to it at each strength in the table.
    ASSERT_TRUE(Calculate::LocalContrast_Blend(image, equalised, row.strength, expected));
    EXPECT_TRUE(TestImage_Same(out, expected));
    EXPECT_TRUE(TestImage_Same(image, before));
}

// The strengths run from 1 to 20. Under the formula tested above, 20 would still leave half of the
// original image and 1 would leave 97.5 percent of it. The last row passes a method outside 0 and
// 1, which must behave like the lightness equalisation.
INSTANTIATE_TEST_SUITE_P(Rows, LocalContrastChainRows,
                         ::testing::Values(ContrastRow{CV_8UC1, 0, 1}, ContrastRow{CV_8UC1, 1, 20},
                                           ContrastRow{CV_16UC1, 0, 20}, ContrastRow{CV_16UC1, 1, 7},
                                           ContrastRow{CV_8UC3, 0, 10}, ContrastRow{CV_8UC3, 1, 1},
                                           ContrastRow{CV_16UC3, 0, 5}, ContrastRow{CV_16UC3, 1, 20},
                                           ContrastRow{CV_8UC1, 2, 12}));

TEST(LocalContrastChain, NeutralAtStrengthZeroAndRefusals)
{
    // Default values are neutral, and strength 0 is neutral whatever the method, since nothing of
    // the equalised image would be mixed in.
    EXPECT_TRUE(LocalContrastChainValues().IsNeutral());
    EXPECT_TRUE(Values(1, 0).IsNeutral());
    EXPECT_FALSE(Values(0, 1).IsNeutral());

    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(4));
    // An empty image, a float image and a four-channel image are refused in turn.
    EXPECT_FALSE(Calculate::LocalContrastChain_Apply(cv::Mat(), out, Values(0, 10)));
    EXPECT_FALSE(Calculate::LocalContrastChain_Apply(cv::Mat(8, 8, CV_32FC1, cv::Scalar(0.5)), out, Values(0, 10)));
    EXPECT_FALSE(Calculate::LocalContrastChain_Apply(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(9)), out, Values(0, 10)));
    // The size and a pixel are both checked, because a refused call must neither reallocate the
    // output nor write into it.
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    EXPECT_EQ(out.at<uchar>(0, 0), 4);
}

}  // namespace
