// The curves dialog's ".qc1" record: its 41 lines, its key order and what a
// file may hold.
#include <gtest/gtest.h>

#include "io/CurvesParams.h"
#include "io/ParametersFile.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

TEST(CurvesParams, DefaultFileIsTheSectionAnd41Lines)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("parameters.qc1"));
    ASSERT_TRUE(ParametersRecord_Save(path, CurvesParams()));
    QByteArray want("[curve_parameters]\n");
    // The names repeat: point_0 to point_3 come seven times here, and point_0 to point_6 follow
    // once more for the spin boxes. A name therefore doesn't identify a value, only its position
    // does. The lines add up as 28 + 2 + 7 + 4 = 41.
    for (int i = 0; i < 28; ++i)
        want += "point_" + QByteArray::number(i % 4) + "=0\n";
    want += "curve_preset=6\nchannel=0\n";
    for (int k = 0; k < 7; ++k)
        want += "point_" + QByteArray::number(k) + "=0\n";
    for (int c = 0; c < 4; ++c)
        want += "curve_for_channel_" + QByteArray::number(c) + "=6\n";
    EXPECT_EQ(TestFile_Read(path), want);
    EXPECT_EQ(CurvesParams::fileExtension(), QStringLiteral("qc1"));
    EXPECT_EQ(CurvesParams::keys().size(), CurvesParams::count());
}

TEST(CurvesParams, ValuesComeBackInPositionOrder)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("p.qc1"));
    CurvesParams p;
    // The index is 4 * point + channel, so this is offset 9, written as point_1 because 9 % 4 = 1.
    p.offsets[4 * 2 + 1] = -12;   // point 2 of blue
    p.offsets[4 * 6 + 3] = 99;    // point 6 of red
    p.curvePreset = 9;
    p.channel = 3;
    p.spinBoxes[6] = 99;
    p.presets[1] = 17;
    p.presets[3] = 9;
    ASSERT_TRUE(ParametersRecord_Save(path, p));
    const QByteArray text = TestFile_Read(path);
    // The line breaks on both sides tie the match to a whole line, so "curve_point_1" or "-120"
    // would not pass.
    EXPECT_TRUE(text.contains("\npoint_1=-12\n"));
    EXPECT_TRUE(text.contains("\ncurve_for_channel_1=17\n"));
    CurvesParams read;
    ASSERT_TRUE(ParametersRecord_Load(path, read));
    EXPECT_EQ(read.toValues(), p.toValues());
}

TEST(CurvesParams, KeysAreNotReadAndBadChannelsAreRefused)
{
    QVariantList values;
    for (int i = 0; i < 41; ++i)
        values << QStringLiteral("0");
    // Positions in the list: 0 to 27 offsets, 28 the preset, 29 the channel, 30 to 36 spin boxes,
    // 37 to 40 the presets per channel.
    values[38] = QStringLiteral("x");     // blue's preset: no number, no record
    values[37] = QStringLiteral("17");    // luminance preset
    values[29] = QStringLiteral("2");
    CurvesParams p;
    EXPECT_FALSE(CurvesParams::fromValues(values, p));
    values[38] = QStringLiteral("0");
    ASSERT_TRUE(CurvesParams::fromValues(values, p));
    EXPECT_EQ(p.presets[0], 17);
    EXPECT_EQ(p.presets[1], 0);
    EXPECT_EQ(p.channel, 2);
    // Channels run from 0 to 3. A refused list must leave the target record as it was, which the
    // preset of 3 shows.
    for (const char* bad : {"-1", "4", "7"}) {
        CurvesParams kept;
        kept.curvePreset = 3;
        values[29] = QString::fromLatin1(bad);
        EXPECT_FALSE(CurvesParams::fromValues(values, kept)) << bad;
        EXPECT_EQ(kept.curvePreset, 3);
    }
    values[29] = QStringLiteral("0");
    // With 40 values left the list is refused, although each one is a valid number.
    values.removeLast();
    EXPECT_FALSE(CurvesParams::fromValues(values, p));
}

} // namespace
