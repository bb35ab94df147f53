// The planetary analysis parameter record and its file.
#include <gtest/gtest.h>

#include "io/AnalyzeParams.h"
#include "io/ParametersFile.h"
#include "support/TestImages.h"

TEST(AnalyzeParams, EighteenKeysInFileOrder)
{
    const QStringList keys = AnalyzeParams::keys();
    // An ASSERT rather than an EXPECT, because the lines below read keys[7] and keys[8], which a
    // shorter list would not have.
    ASSERT_EQ(keys.size(), AnalyzeParams::count());
    EXPECT_EQ(keys.first(), QStringLiteral("noise_prefilter="));
    EXPECT_EQ(keys[7], QStringLiteral("mode_surface_or_tiles="));
    EXPECT_EQ(keys[8], QStringLiteral("normal_crop_expand="));
    EXPECT_EQ(keys.last(), QStringLiteral("std_dev="));
    EXPECT_EQ(AnalyzeParams::sectionLine(), QStringLiteral("[analyze_parameters]"));
    // Ties the length of the value list to the literal 18 that the round trip below passes as the
    // entry count.
    EXPECT_EQ(AnalyzeParams().toValues().size(), 18);
}

TEST(AnalyzeParams, RoundTripThroughTheFile)
{
    AnalyzeParams p;
    p.qualityAlgo = 1;
    p.trackingShiftMax = 75;
    p.percentImagesToStack = 33.25;
    p.secondStack = true;
    p.modeSurfaceOrTiles = 1;
    p.tilesSize = 96;
    p.alignRgb = false;
    p.textInFilenames = QStringLiteral("UVfilter");
    p.stackingMethod = 3;
    p.stdDev = 3.5;
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("p.qz1"));
    ASSERT_TRUE(ParametersFile_SaveToFile(path, AnalyzeParams::sectionLine(), 18, p.toValues(), AnalyzeParams::keys()));
    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(path, AnalyzeParams::sectionLine(), 18, values));
    AnalyzeParams back;
    ASSERT_TRUE(AnalyzeParams::fromValues(values, back));
    EXPECT_EQ(back.toValues(), p.toValues());
}

TEST(AnalyzeParams, RefusesAShortListOrAnUnreadableNumber)
{
    AnalyzeParams out;
    // A marker: the three refusals below must leave it at 64, so fromValues() may not write part
    // of a record into out before it fails.
    out.tilesSize = 64;
    QVariantList values = AnalyzeParams().toValues();
    values.removeLast();
    EXPECT_FALSE(AnalyzeParams::fromValues(values, out));
    values = AnalyzeParams().toValues();
    values[9] = QStringLiteral("big");
    EXPECT_FALSE(AnalyzeParams::fromValues(values, out));
    // Entry 9 is readable again, so this refusal can come from entry 11 alone.
    values[9] = QStringLiteral("48");
    values[11] = QStringLiteral("yes");
    EXPECT_FALSE(AnalyzeParams::fromValues(values, out));
    EXPECT_EQ(out.tilesSize, 64);
    values[11] = QStringLiteral("0");
    // The same list with "48" and "0" is accepted, so numbers held as text are valid input and "0"
    // turns the flag off.
    ASSERT_TRUE(AnalyzeParams::fromValues(values, out));
    EXPECT_FALSE(out.alignRgb);
}
