/*
 * Checks when an image may be processed whole, how the factor behind that decision is stored, and
 * how large images are cut into pieces. The cutters fill parallel lists: a piece widened by a
 * margin, and the part of that piece to keep, given relative to the piece. The join tests apply
 * both lists in step and expect the original image back, so the kept parts must neither overlap
 * nor leave gaps. The stored-factor tests share a fixture that redirects and clears the settings
 * before each one.
 */
#include <gtest/gtest.h>

#include "support/TestImages.h"
#include "settings/Settings.h"
#include "calculate/Calculate_Roi.h"

#include <QSettings>

using namespace Calculate;

// One case of the size rule: image shape and type, the factor, and the expected answer.
struct RoiRow {
    int rows, cols, type;
    double factor;
    bool allowed;
};

class RoiRule : public ::testing::TestWithParam<RoiRow> {};

TEST_P(RoiRule, WholeImageAllowed)
{
    const RoiRow& r = GetParam();
    // Headers only: the rule looks at sizes and type, not samples.
    const cv::Mat image(r.rows, r.cols, r.type);
    EXPECT_EQ(RoiFactor_IsWholeImageAllowed(image, r.factor), r.allowed);
}

// The rows fit rows * cols * weight < 6,000,000 * factor * factor, with weight 2 for three 8-bit
// channels or one 16-bit channel and 4 for three 16-bit channels. For example, 1500 * 1000 * 4
// equals the limit and is refused. At factor 0.6 the limit is 2,160,000, so 1000 * 1000 * 2
// passes.
INSTANTIATE_TEST_SUITE_P(Boundaries, RoiRule,
                         ::testing::Values(RoiRow{3000, 2000, CV_8UC1, 1.0, false}, // equality refuses
                                           RoiRow{2999, 2000, CV_8UC1, 1.0, true},
                                           RoiRow{1500, 1000, CV_16UC3, 1.0, false},
                                           RoiRow{1499, 1000, CV_16UC3, 1.0, true},
                                           RoiRow{3000, 2000, CV_16UC3, 2.0, false},
                                           RoiRow{2999, 2000, CV_16UC3, 2.0, true},
                                           RoiRow{1500, 2000, CV_8UC3, 1.0, false},
                                           RoiRow{2999, 2000, CV_8UC4, 1.0, true}, // four channels weigh 1
                                           RoiRow{2999, 2000, CV_32FC1, 1.0, true},
                                           RoiRow{1500, 1000, CV_16UC1, 0.6, false},
                                           RoiRow{1000, 1000, CV_16UC1, 0.6, true}));

TEST(RoiRuleEmpty, EmptyImageIsAllowed)
{
    // With a factor of 0 no positive size could pass, yet an empty image is still allowed.
    EXPECT_TRUE(RoiFactor_IsWholeImageAllowed(cv::Mat(), 0.0));
}

// Gives each test a settings store without the key. GoogleTest builds a new fixture per test, so
// the folder member exists before SetUp asks for its path.
class RoiFactorStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings::setPath does not affect objects that already exist, so it has to come before
        // the first Settings object is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        Settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication)).Clear();
    }
    TestFolder folder;
};

TEST_F(RoiFactorStore, MissingKeyWritesDefault)
{
    // This read comes first because it is the step that stores the default. The separate Settings
    // object below then finds it.
    EXPECT_EQ(RoiFactorX100_Read(), 100);
    Settings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    QVariant v;
    ASSERT_TRUE(settings.GetValue(QStringLiteral("RoiFactorX100"), v));
    EXPECT_EQ(v.toInt(), 100);
    EXPECT_DOUBLE_EQ(RoiFactor_Get(), 1.0);
}

TEST_F(RoiFactorStore, StoredValueIsUsed)
{
    Settings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    ASSERT_TRUE(settings.SetValue(QStringLiteral("RoiFactorX100"), 60));
    EXPECT_EQ(RoiFactorX100_Read(), 60);
    EXPECT_DOUBLE_EQ(RoiFactor_Get(), 0.6);
    // Text that is no number reads as 0. The default of 100 stands in for a missing key, not for a
    // bad value.
    ASSERT_TRUE(settings.SetValue(QStringLiteral("RoiFactorX100"), QStringLiteral("abc")));
    EXPECT_EQ(RoiFactorX100_Read(), 0);
}

TEST(SizeLimits, PixelsBytesAndStack)
{
    // Reaching the limit is not exceeding it.
    EXPECT_FALSE(Size_Exceeds(1000, 1000, 1e6));
    EXPECT_TRUE(Size_Exceeds(1000, 1001, 1e6));
    EXPECT_TRUE(Size_Exceeds(100000, 100000, 9.9e9)); // no 32-bit wrap
    // These types report false even at a limit of 0, although the matrices occupy memory.
    for (int type : {CV_8SC1, CV_16SC3, CV_32SC1, CV_64FC1, CV_64FC3})
        EXPECT_FALSE(MatBytes_Exceed(cv::Mat(10, 10, type), 0)) << type;
    // 10 * 10 pixels * 3 channels * 2 bytes = 600 bytes, so 599 is exceeded and 600 is not.
    EXPECT_TRUE(MatBytes_Exceed(cv::Mat(10, 10, CV_16UC3), 599));
    EXPECT_FALSE(MatBytes_Exceed(cv::Mat(10, 10, CV_16UC3), 600));
    EXPECT_TRUE(MatBytes_Exceed(cv::Mat(10, 10, CV_32FC4), 1599));
    double mb = -1;
    EXPECT_FALSE(Memory_StackExceeds(cv::Mat(), 13, mb, 0));
    EXPECT_EQ(mb, -1);
    // 6,000,000 bytes * 13 images = 78 megabytes, counted as 1,000,000 bytes each. The size is
    // written whether or not the limit is passed.
    EXPECT_TRUE(Memory_StackExceeds(cv::Mat(1000, 1000, CV_16UC3), 13, mb, 77.9));
    EXPECT_DOUBLE_EQ(mb, 78);
    EXPECT_FALSE(Memory_StackExceeds(cv::Mat(1000, 1000, CV_16UC3), 13, mb, 78));
    // 10,000 images of 1,000,000 bytes go beyond 32 bits, so the product needs a wider type.
    EXPECT_TRUE(Memory_StackExceeds(cv::Mat(1000, 1000, CV_8UC1), 10000, mb, 9999));
    EXPECT_DOUBLE_EQ(mb, 10000);
}

TEST(StripSplit, Decisions)
{
    // Old entries show that an undivided result also empties both lists.
    std::vector<cv::Rect> g{{1, 1, 1, 1}}, in{{1, 1, 1, 1}};
    // A height of 499 stays whole even with an area limit of 0, while 600 below is split.
    EXPECT_EQ(RectanglesDividedBy4({0, 0, 1000, 499}, g, in, 0, 10), 1);
    EXPECT_TRUE(g.empty() && in.empty());
    EXPECT_EQ(RectanglesDividedBy4({0, 0, 1000, 600}, g, in, 600000, 10), 4); // equality splits
    EXPECT_EQ(RectanglesDividedBy4({0, 0, 1000, 600}, g, in, 600001, 10), 1);
    // 0 means unusable input, here a zero width and then a negative margin. 1 means that the image
    // stays whole.
    EXPECT_EQ(RectanglesDividedBy4({0, 0, 0, 600}, g, in, 0, 10), 0);
    EXPECT_EQ(RectanglesDividedBy4({0, 0, 1000, 600}, g, in, 0, -1), 0);
}

TEST(StripSplit, PiecesWithMargin)
{
    std::vector<cv::Rect> g, in;
    // 1003 / 4 gives strips of 250, and the last takes the remainder: 253.
    ASSERT_EQ(RectanglesDividedBy4({0, 0, 1003, 600}, g, in, 0, 200), 4);
    // The second strip covers 250 to 500. With a margin of 200 it becomes 50 to 700, while the
    // outer strips are clipped at the image edge.
    EXPECT_EQ(g, (std::vector<cv::Rect>{{0, 0, 450, 600}, {50, 0, 650, 600}, {300, 0, 650, 600}, {550, 0, 453, 600}}));
    // Offsets are relative to the widened piece: 0 for the first strip, which has no left margin,
    // and 200 for the others.
    EXPECT_EQ(in, (std::vector<cv::Rect>{{0, 0, 250, 600}, {200, 0, 250, 600}, {200, 0, 250, 600}, {200, 0, 253, 600}}));
}

// Cutting, processing piece by piece and joining gives back the image.
TEST(StripSplit, JoinRebuildsImage)
{
    const cv::Mat image = TestImage_Ramp(1003, 601, CV_16UC3);
    std::vector<cv::Rect> g, in;
    // The margin is wider than the image, so each piece is clipped to the full width and the inner
    // rectangles alone decide the join.
    ASSERT_EQ(RectanglesDividedBy4({0, 0, image.cols, image.rows}, g, in, 0, 1500), 4);
    std::vector<cv::Mat> parts;
    for (size_t i = 0; i < g.size(); ++i) {
        ASSERT_TRUE(cv::Rect(0, 0, image.cols, image.rows).contains(g[i].tl()));
        // The inner rectangle must be applied to the cut piece, not to the image, because its
        // origin is the corner of the piece.
        parts.push_back(image(g[i])(in[i]));
    }
    cv::Mat joined;
    cv::hconcat(parts, joined);
    EXPECT_EQ(cv::norm(joined, image, cv::NORM_INF), 0);
}

TEST(TileSplit, DecisionsAndPieces)
{
    std::vector<cv::Rect> tg, ti, bg, bi;
    // A side of 799 keeps the image whole whichever side it is.
    EXPECT_EQ(RectanglesDividedBy8({0, 0, 799, 2000}, tg, ti, bg, bi, 0, 75), 1);
    EXPECT_EQ(RectanglesDividedBy8({0, 0, 2000, 799}, tg, ti, bg, bi, 0, 75), 1);
    EXPECT_EQ(RectanglesDividedBy8({0, 0, 1000, 1000}, tg, ti, bg, bi, 1000001, 75), 1);
    EXPECT_EQ(RectanglesDividedBy8({0, 0, 1000, 1000}, tg, ti, bg, bi, 1000000, 75), 8);
    EXPECT_EQ(RectanglesDividedBy8({0, 0, -5, 1000}, tg, ti, bg, bi, 0, 75), 0);
    EXPECT_TRUE(tg.empty() && bg.empty());

    ASSERT_EQ(RectanglesDividedBy8({0, 0, 1001, 801}, tg, ti, bg, bi, 0, 75), 8);
    ASSERT_EQ(tg.size(), 4u);
    ASSERT_EQ(bg.size(), 4u);
    // 801 rows split into 400 above and 401 below; the odd row goes to the bottom.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ti[i].height, 400);
        EXPECT_EQ(bi[i].height, 401);
    }
    EXPECT_EQ(ti[3].width, 251);
    EXPECT_EQ(bi[3].width, 251);
    EXPECT_EQ(tg[0], cv::Rect(0, 0, 325, 475));
    EXPECT_EQ(ti[0], cv::Rect(0, 0, 250, 400));
    // The tile starts at (250, 400). Minus the margin of 75 that is (175, 325), and the height
    // runs to the image end: 801 - 325 = 476.
    EXPECT_EQ(bg[1], cv::Rect(175, 325, 400, 476));
    EXPECT_EQ(bi[1], cv::Rect(75, 75, 250, 401));
    EXPECT_EQ(tg[3], cv::Rect(675, 0, 326, 475));
}

TEST(TileSplit, JoinRebuildsImage)
{
    const cv::Mat image = TestImage_Ramp(1001, 803, CV_8UC1);
    std::vector<cv::Rect> tg, ti, bg, bi;
    ASSERT_EQ(RectanglesDividedBy8({0, 0, image.cols, image.rows}, tg, ti, bg, bi, 0, 900), 8);
    std::vector<cv::Mat> columns;
    for (int i = 0; i < 4; ++i) {
        cv::Mat column;
        // Equal indices in the top and bottom lists form one column, so the halves are stacked
        // first and the columns joined afterwards.
        cv::vconcat(image(tg[i])(ti[i]), image(bg[i])(bi[i]), column);
        columns.push_back(column);
    }
    cv::Mat joined;
    cv::hconcat(columns, joined);
    // A maximum difference of 0 means that every sample is back in its place.
    EXPECT_EQ(cv::norm(joined, image, cv::NORM_INF), 0);
}
