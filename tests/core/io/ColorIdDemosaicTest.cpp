#include <gtest/gtest.h>

#include "io/ColorIdCodes.h"
#include "io/ImageFile.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace {
struct BandCase {
    int depth;
    int rows, cols;
    int bandRows;
};

void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << (c.depth == CV_8U ? "8-bit " : "16-bit ") << c.cols << "x" << c.rows << " bands of " << c.bandRows;
}

class DemosaicBands : public ::testing::TestWithParam<BandCase>
{
};
}  // namespace

// Bands of any height give what one call gives, at the seams, the first and
// the last rows included, for every pattern.
TEST_P(DemosaicBands, EqualOneCall)
{
    const BandCase c = GetParam();
    cv::Mat mosaic(c.rows, c.cols, CV_MAKETYPE(c.depth, 1));
    cv::randu(mosaic, 0, c.depth == CV_8U ? 256 : 65536);
    for (int code : {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGR2BGR}) {
        cv::Mat one, banded;
        cv::cvtColor(mosaic, one, code);
        ColorId_DemosaicInBands(mosaic, code, c.bandRows, banded);
        ASSERT_EQ(banded.type(), one.type());
        ASSERT_EQ(banded.size(), one.size());
        EXPECT_EQ(cv::norm(banded, one, cv::NORM_INF), 0) << code;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DemosaicBands,
                         ::testing::Values(BandCase{CV_8U, 2, 2, 2}, BandCase{CV_8U, 3, 5, 2}, BandCase{CV_8U, 7, 13, 2},
                                           BandCase{CV_8U, 11, 8, 4}, BandCase{CV_8U, 9, 3, 6},
                                           BandCase{CV_8U, 64, 33, 6}, BandCase{CV_16U, 5, 7, 2},
                                           BandCase{CV_16U, 12, 9, 4}, BandCase{CV_16U, 13, 2, 6},
                                           BandCase{CV_16U, 100, 31, 8}));

// What the frame reader and the image files get: the band height keeps each
// band's output far from OpenCV's 2^31 samples, and wider frames than any
// band can hold are refused.
TEST(Demosaic, BandsOfLargeFramesStayWithinTheLimit)
{
    for (int cols : {640, 16000, 27000, 100000}) {
        const int rows = ColorId_DemosaicBandRows(cols);
        ASSERT_GE(rows, 2) << cols;
        EXPECT_EQ(rows % 2, 0);
        EXPECT_LE(std::int64_t(rows + 4) * cols * 3, std::int64_t(1) << 31) << cols;
    }
    // A frame of 27000 x 27000 goes in 2 bands.
    EXPECT_LT(ColorId_DemosaicBandRows(27000), 27000);
    EXPECT_GE(2 * ColorId_DemosaicBandRows(27000), 27000);
    EXPECT_EQ(ColorId_DemosaicBandRows(200000000), 0);
}

TEST(Demosaic, FollowsTheTableOfTheSource)
{
    cv::Mat mosaic(6, 8, CV_8UC1);
    cv::randu(mosaic, 0, 256);
    for (int colorID = 3; colorID <= 6; ++colorID) {
        for (BayerTable table : {BayerTable::Video, BayerTable::ImageFile}) {
            const int code = table == BayerTable::Video ? ColorId_VideoBayerCode(colorID)
                                                        : ColorId_ImageFileBayerCode(colorID);
            cv::Mat expected, decoded;
            cv::cvtColor(mosaic, expected, code);
            ASSERT_TRUE(ColorId_Demosaic(mosaic, colorID, table, decoded));
            EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0) << colorID;
            EXPECT_NE(decoded.data, mosaic.data);
        }
    }
}

namespace {
struct RefusalCase {
    const char* name;
    int colorID;
    int rows, cols, type;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class DemosaicRefusal : public ::testing::TestWithParam<RefusalCase>
{
};
}  // namespace

TEST_P(DemosaicRefusal, LeavesTheOutputAndSaysWhy)
{
    const RefusalCase c = GetParam();
    // Only a header for the large frames: the refusal comes before any pixel is read.
    std::vector<unsigned char> pixels(64 * 64 * 4);
    const cv::Mat mosaic(c.rows, c.cols, c.type, pixels.data());
    const cv::Mat before(2, 2, CV_8UC1, cv::Scalar(7));
    cv::Mat out = before;
    QString reason;
    EXPECT_FALSE(ColorId_Demosaic(mosaic, c.colorID, BayerTable::Video, out, &reason));
    EXPECT_EQ(out.data, before.data);
    EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemosaicRefusal,
    ::testing::Values(RefusalCase{"grey", 1, 4, 4, CV_8UC1, "colorID 1 is no Bayer pattern"},
                      RefusalCase{"colour", 3, 4, 4, CV_8UC3, "a Bayer decoding takes one channel of 8 or 16 bits"},
                      RefusalCase{"signed", 3, 4, 4, CV_16SC1, "a Bayer decoding takes one channel of 8 or 16 bits"},
                      RefusalCase{"float", 6, 4, 4, CV_32FC1, "a Bayer decoding takes one channel of 8 or 16 bits"},
                      RefusalCase{"too large", 3, 27387, 27387, CV_8UC1,
                                  "frames of 27387 x 27387 pixels are too large for a Bayer decoding"},
                      RefusalCase{"too wide", 4, 2, 200000000, CV_8UC1,
                                  "frames 200000000 pixels wide are too wide for a Bayer decoding"}));

// The colour step of image files goes through the same decoding, and a
// refusal leaves the image and its channel count as they were.
TEST(Demosaic, ImageFileColourStepRefusesAsTheDecodingDoes)
{
    cv::Mat image(4, 4, CV_16SC1, cv::Scalar(3));
    const uchar* before = image.data;
    int channels = 1;
    QString reason;
    EXPECT_FALSE(ImageFile_ApplyColorId(image, 3, channels, &reason));
    EXPECT_EQ(image.data, before);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(reason, QStringLiteral("a Bayer decoding takes one channel of 8 or 16 bits"));
}
