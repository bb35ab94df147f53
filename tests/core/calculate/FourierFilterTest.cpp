/*
 * Checks the Fourier filter from its parts to a whole run: the mapping of marked rectangles from a
 * centred spectrum to the transform's own layout, then results and refusals on small images, then
 * the removal of a known noise peak. The mapping cases are table rows fed to one parameterised
 * test. The last test builds a clean and a noisy scene, marks the noise frequency and its twin,
 * filters, and compares the output planes with the clean ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Fourier.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

struct MapCase {
    cv::Rect spectrum;
    std::vector<cv::Rect> areas;
    // Order matters, since the output vector is compared element by element. An empty list stands
    // for areas that map to nothing.
    std::vector<cv::Rect> mapped;
};

class FourierMapAreas : public ::testing::TestWithParam<MapCase> {};

} // namespace

TEST_P(FourierMapAreas, QuadrantsMoveToTheTransformLayout)
{
    const MapCase c = GetParam();
    std::vector<cv::Rect> out;
    EXPECT_EQ(FourierFilter_MapAreas(c.spectrum, c.areas, out), int(c.mapped.size()));
    EXPECT_EQ(out, c.mapped);
}

// Each part moves by half the spectrum, here 50 and 40. The first area crosses both centre lines
// and is cut in four: x 45..49 goes to 95..99 and x 50..54 to 0..4. An area within one quadrant
// only shifts, as 70 - 50 = 20 and 10 + 40 = 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, FourierMapAreas,
    ::testing::Values(
        // Around the zero frequency: the four corners of the transform.
        MapCase{{0, 0, 100, 80},
                {{45, 35, 10, 10}},
                {{95, 75, 5, 5}, {0, 75, 5, 5}, {95, 0, 5, 5}, {0, 0, 5, 5}}},
        MapCase{{0, 0, 100, 80}, {{10, 10, 5, 5}}, {{60, 50, 5, 5}}},
        MapCase{{0, 0, 100, 80}, {{70, 10, 5, 5}, {10, 50, 3, 4}}, {{20, 50, 5, 5}, {60, 10, 3, 4}}},
        MapCase{{0, 0, 100, 80}, {{49, 39, 2, 2}}, {}}, // four single pixels
        MapCase{{0, 0, 100, 80}, {}, {}},
        MapCase{{0, 0, 7, 80}, {{1, 1, 3, 3}}, {}},
        MapCase{{0, 0, 8, 8}, {{1, 1, 2, 2}}, {{5, 5, 2, 2}}}));

TEST(FourierFilterPlane, NoAreaGivesTheImageIn16Bits)
{
    const cv::Mat img8 = TestImage_Ramp(33, 20, CV_8UC1);
    cv::Mat out, expected;
    ASSERT_TRUE(FourierFilter_Main(img8, out, {}, true));
    // 255 * 257 = 65535, so the factor spreads 8 bits over the full 16-bit range without rounding.
    img8.convertTo(expected, CV_16U, 257.0);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
    const cv::Mat img16 = TestImage_Ramp(33, 20, CV_16UC1);
    ASSERT_TRUE(FourierFilter_Main(img16, out, {}, true));
    EXPECT_EQ(cv::norm(out, img16, cv::NORM_INF), 0.0);
}

TEST(FourierFilterPlane, RefusesWhatCannotBeMapped)
{
    // Known content, to show below that refused calls leave their destination alone.
    cv::Mat out(2, 2, CV_16UC1, cv::Scalar(4));
    // 5 rows pad to 6: no quadrant mapping.
    EXPECT_FALSE(FourierFilter_Main(TestImage_Ramp(40, 5, CV_8UC1), out, {{1, 1, 3, 3}}, true));
    // The area straddles the centre (20, 20) and falls apart into single pixels, which are not
    // mapped.
    EXPECT_FALSE(FourierFilter_Main(TestImage_Ramp(40, 40, CV_8UC1), out, {{19, 19, 2, 2}}, true));
    EXPECT_FALSE(FourierFilter_Main(cv::Mat(), out, {{1, 1, 3, 3}}, true));
    EXPECT_FALSE(FourierFilter_Color(TestImage_Ramp(40, 40, CV_8UC1), out, {{1, 1, 3, 3}}, true));
    EXPECT_FALSE(FourierFilter_Color(TestImage_Ramp(40, 5, CV_8UC3), out, {{1, 1, 3, 3}}, true));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    EXPECT_EQ(out.at<ushort>(1, 1), 4);
}

namespace {

// A smooth scene (a few wide blobs) plus a diagonal grating of kx = 32, ky = 20 cycles.
void Grating(cv::Mat& clean, cv::Mat& noisy, int channels)
{
    const int w = 256, h = 200;
    clean.create(h, w, CV_64FC(channels));
    noisy.create(h, w, CV_64FC(channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double blob = std::exp(-((x - 100.0) * (x - 100.0) + (y - 90.0) * (y - 90.0)) / (2 * 30.0 * 30.0));
            // Both frequencies make whole cycles over the image, so the grating sits in one bin
            // and its mirror instead of leaking into neighbours.
            const double grating = 0.15 * std::cos(2 * M_PI * (32.0 * x / w + 20.0 * y / h));
            for (int c = 0; c < channels; ++c) {
                const double v = 0.2 + 0.1 * c + 0.5 * blob + 0.1 * x / w;
                clean.ptr<double>(y)[x * channels + c] = v;
                noisy.ptr<double>(y)[x * channels + c] = v + grating;
            }
        }
}

double Peak(const cv::Mat& plane)
{
    cv::Mat spectrum;
    FourierFilter_ComputeDFT(plane, spectrum, false);
    // Row 20, column 32 is the grating's bin in the uncentred layout: the row is ky, the column
    // kx.
    const cv::Vec2f v = spectrum.at<cv::Vec2f>(20, 32);
    return std::hypot(v[0], v[1]);
}

} // namespace

// As the panel does it: areas marked on the centred spectrum with their point-symmetric twins.
TEST(FourierFilterPlane, MarkedPeakOfPeriodicNoiseIsRemoved)
{
    for (int channels : {1, 3}) {
        cv::Mat clean, noisy, noisy16;
        Grating(clean, noisy, channels);
        // The noisy values lie between 0.05 and 1.15, so dividing by 1.5 fits them into 16 bits
        // without clipping.
        noisy.convertTo(noisy16, CV_16UC(channels), 65535.0 / 1.5);

        // Centred display: zero frequency at (128, 100), the grating at (160, 120).
        const cv::Rect area(0, 0, 256, 200), drawn(157, 117, 7, 7);
        cv::Rect twin;
        ASSERT_TRUE(FourierFilter_FillRectAndMirror(area, drawn, twin));
        // The square's middle (160, 120) is (32, 20) away from the centre, so the twin's middle is
        // (96, 80) and its corner lies 3 pixels before that.
        EXPECT_EQ(twin, cv::Rect(93, 77, 7, 7));
        cv::Mat out;
        ASSERT_TRUE(FourierFilter_Main(noisy16, out, {drawn, twin}, true));
        ASSERT_EQ(out.type(), CV_16UC(channels));
        ASSERT_EQ(out.size(), noisy16.size());

        std::vector<cv::Mat> outPlanes, cleanPlanes, noisyPlanes;
        cv::split(out, outPlanes);
        cv::split(clean, cleanPlanes);
        cv::split(noisy16, noisyPlanes);
        for (int c = 0; c < channels; ++c) {
            // The grating's peak is gone (it held a quarter of the samples' range).
            cv::Mat before, after;
            noisyPlanes[c].convertTo(before, CV_64F, 1.0 / 65535.0);
            outPlanes[c].convertTo(after, CV_64F, 1.0 / 65500.0);
            EXPECT_LT(Peak(after), 0.01 * Peak(before)) << c;
            // The rest is the clean scene spread over 0..65500 by the normalisation.
            cv::Mat expected;
            cv::normalize(cleanPlanes[c], expected, 0, 1, cv::NORM_MINMAX);
            EXPECT_LT(cv::norm(after, expected, cv::NORM_INF), 0.02) << c;
            EXPECT_LT(cv::norm(after, expected, cv::NORM_L2) / std::sqrt(double(after.total())), 0.005) << c;
        }
    }
}
