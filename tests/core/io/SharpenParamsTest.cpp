// The sharpen dialog's ".qs1" record: what the writer makes of its typed
// values and how the reader takes texts by position.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "io/ParametersFile.h"
#include "io/SharpenParams.h"

namespace {

TEST(SharpenParamsTest, WrittenWordsAndShortestRealsReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.qs1"));
    SharpenParams p;
    // 1.35 has no exact binary form, so its text shows whether the writer picks the shortest
    // digits that read back to the same double.
    p.radius = 1.35;
    p.noisemode_coarse = true;
    ASSERT_TRUE(ParametersRecord_Save(path, p));
    QFile file(path);
    // Opened without QIODevice::Text, so line ends arrive untranslated and a carriage return would
    // break the matches below.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[sharpen_filter_parameters]\noffset=0\ngain=100\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("noisemode_coarse=true\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("radius=1.35\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("gainred=1\n")));
    SharpenParams back;
    ASSERT_TRUE(ParametersRecord_Load(path, back));
    EXPECT_EQ(back.toValues(), p.toValues());
}

TEST(SharpenParamsTest, TextsByPosition)
{
    SharpenParams p;
    // Neighbouring texts differ, so a field read one position off shows up: 0.5 belongs to index
    // 6, -3 to index 8 and 0.8 to index 11.
    ASSERT_TRUE(SharpenParams::fromValues(
        QVariantList{"0", "150", "100", "false", "3", "2", "0.5", "40", "-3", "1.2", "1.0", "0.8"}, p));
    EXPECT_EQ(p.gain, 150);
    EXPECT_FALSE(p.noisemode_coarse);
    EXPECT_DOUBLE_EQ(p.radius, 0.5);
    EXPECT_EQ(p.saturation, -3);
    const SharpenChainValues v = p.ChainValues();
    EXPECT_DOUBLE_EQ(v.gamma, 1.0);
    EXPECT_TRUE(v.gaussianPrefilter);
    EXPECT_DOUBLE_EQ(v.gainBlue, 0.8);
    // The flag at index 3 is set by 1 or 2 as well as by "true" in small or capital letters.
    for (const char* word : {"1", "true", "TRUE", "2"}) {
        SharpenParams q;
        QVariantList values = SharpenParams().toValues();
        values[3] = QString::fromLatin1(word);
        ASSERT_TRUE(SharpenParams::fromValues(values, q));
        EXPECT_TRUE(q.noisemode_coarse) << word;
    }
    // A gain written as a real, or a flag that is no word of a flag, is no record.
    for (const auto& [index, text] : {std::make_pair(1, "1.5"), std::make_pair(3, "yes"), std::make_pair(3, "")}) {
        // Starts at the defaults and must still equal them afterwards: one bad text rejects the
        // record and stores none of the other eleven values.
        SharpenParams kept;
        QVariantList values = SharpenParams().toValues();
        values[index] = QString::fromLatin1(text);
        EXPECT_FALSE(SharpenParams::fromValues(values, kept)) << text;
        EXPECT_EQ(kept.toValues(), SharpenParams().toValues());
    }
    // Three values are too few for a record of twelve, and p must keep the -3 it took at the top
    // of the test.
    EXPECT_FALSE(SharpenParams::fromValues(QVariantList{1, 2, 3}, p));
    EXPECT_EQ(p.saturation, -3);
}

}  // namespace
