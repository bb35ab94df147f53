/*
 * Checks the text format that keeps tool parameters: a section line followed by "key=value" lines,
 * read back by position and not by key. The first tests drive the plain functions that save, read
 * and update such files, along with the point list files. The later ones go through the record
 * templates, using a small two-value record, and through the opening read of the last used
 * parameters. Files are made in a temporary folder and compared byte for byte, so a change in line
 * ends or number formatting shows up here. Tests of the last used parameters must point the
 * program directory variable at that folder before any call that works out the path.
 */
#include <gtest/gtest.h>

#include "io/ParametersFile.h"
#include "support/TestFiles.h"
#include "support/ScopedEnv.h"
#include "support/TestImages.h"

#include <QFile>

namespace {


// Turns values into text before comparing, because what was saved as a number or a bool is
// compared here as the text found in the file.
QStringList Texts(const QList<QVariant>& values)
{
    QStringList out;
    for (const QVariant& v : values)
        out << v.toString();
    return out;
}

const QString kSection = QStringLiteral("[color_id_parameter]");
// The "=" is part of the key, so the writer puts the value straight after it.
const QStringList kKeys{"color_id=", "normalizefactor=", "fits_orientation="};
}  // namespace

TEST(ParametersFile, WritesTheFormat)
{
    TestFolder folder;
    const QString path = folder.file("LastParams.qcd");
    ASSERT_TRUE(ParametersFile_SaveToFile(path, kSection, 3, {3, 1.25, true}, kKeys));
    EXPECT_EQ(TestFile_Read(path), QByteArray("[color_id_parameter]\ncolor_id=3\nnormalizefactor=1.25\nfits_orientation=true\n"));

    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(path, kSection, 3, values));
    EXPECT_EQ(Texts(values), QStringList({"3", "1.25", "true"}));
}

TEST(ParametersFile, RefusedSavesWriteNothing)
{
    TestFolder folder;
    const QString path = folder.file("p.qc1");
    QList<QVariant> many;
    QStringList manyKeys;
    // 1001 entries are one more than a file may hold. Values and keys match in number, so the
    // limit alone is what refuses them.
    for (int i = 0; i < 1001; ++i) {
        many << i;
        manyKeys << QStringLiteral("k%1=").arg(i);
    }
    EXPECT_FALSE(ParametersFile_SaveToFile(path, kSection, 1001, many, manyKeys));
    EXPECT_FALSE(ParametersFile_SaveToFile(path, kSection, 0, {}, {}));
    EXPECT_FALSE(ParametersFile_SaveToFile(path, kSection, 3, {1, 2, 3}, {"a=", "b="}));
    // Here values and keys agree at three, but the stated count of 2 does not, which is enough to
    // refuse.
    EXPECT_FALSE(ParametersFile_SaveToFile(path, kSection, 2, {1, 2, 3}, kKeys));
    EXPECT_FALSE(QFile::exists(path));
    // Exactly 1000 is still valid, which fixes the limit from the other side.
    EXPECT_TRUE(ParametersFile_CountsAreValid(1000, many.mid(0, 1000), manyKeys.mid(0, 1000)));
}

TEST(ParametersFile, ProposedPathAndFilter)
{
    qputenv("VELMORQUASIN_PROGRAM_DIR", "/opt/vmq");
    // An empty name falls back to "parameters". The proposed path carries a double slash, while
    // the LastParams path below has a single one.
    EXPECT_EQ(ParametersFile_ProposedPath("qc1", ""), QStringLiteral("/opt/vmq//parameters.qc1"));
    EXPECT_EQ(ParametersFile_ProposedPath("qc1", "curves"), QStringLiteral("/opt/vmq//curves.qc1"));
    EXPECT_EQ(ParametersFile_Filter("qc1"), QStringLiteral("File(*.qc1)"));
    EXPECT_EQ(ParametersFile_LastParamsPath("qc1"), QStringLiteral("/opt/vmq/LastParams.qc1"));
    qunsetenv("VELMORQUASIN_PROGRAM_DIR");
}

TEST(ParametersFile, PositionalReading)
{
    TestFolder folder;
    const QString path = folder.file("p.txt");
    // Lines before the section, keys in another order, blanks around "=", CR LF line ends.
    ASSERT_TRUE(TestFile_Write(path, "junk\r\n[other]\r\nx=1\r\n[color_id_parameter]\r\n  fits_orientation = 0  \r\ncolor_id=a=b\r\nnormalizefactor=\r\n"));
    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(path, kSection, 3, values));
    // Values come in the file's line order, whatever the keys are called. Each is the text after
    // the first "=", so "color_id=a=b" gives "a=b". The blank after "=" stays, blanks at the line
    // end go, and an empty value is kept as an empty text.
    EXPECT_EQ(Texts(values), QStringList({" 0", "a=b", ""}));

    values.clear();
    // A count of 0 succeeds once the section is found and adds nothing.
    EXPECT_TRUE(ParametersFile_ReadValues(path, kSection, 0, values));
    EXPECT_TRUE(values.isEmpty());
    EXPECT_FALSE(ParametersFile_ReadValues(path, QStringLiteral("[missing]"), 1, values));
    EXPECT_FALSE(ParametersFile_ReadValues(folder.file("none.txt"), kSection, 1, values));

    ASSERT_TRUE(TestFile_Write(path, "[color_id_parameter] \na=1\n"));
    EXPECT_FALSE(ParametersFile_ReadValues(path, kSection, 1, values));  // trailing blank: not the section

    ASSERT_TRUE(TestFile_Write(path, "[s]\na=1\nno equal sign\n"));
    // The list must be emptied by the caller, since reading appends to it.
    values.clear();
    EXPECT_FALSE(ParametersFile_ReadValues(path, "[s]", 2, values));
    // The line without "=" fails the read, but the value before it has already been added.
    EXPECT_EQ(Texts(values), QStringList({"1"}));
}

TEST(ParametersFile, TooFewLinesKeepsWhatWasRead)
{
    TestFolder folder;
    const QString path = folder.file("six.txt");
    QByteArray text = "[s]\n";
    for (int i = 0; i < 6; ++i)
        text += QByteArray("k") + QByteArray::number(i) + "=" + QByteArray::number(i * 10) + "\n";
    ASSERT_TRUE(TestFile_Write(path, text));
    // The entry already present shows that reading appends: 1 old value plus the 6 read make 7,
    // and the last is 50 from "k5=50". A caller must therefore not use the size of the list as a
    // sign of success.
    QList<QVariant> values{QStringLiteral("before")};
    EXPECT_FALSE(ParametersFile_ReadValues(path, "[s]", 7, values));
    EXPECT_EQ(values.size(), 7);
    EXPECT_EQ(values.last().toString(), QStringLiteral("50"));
}

TEST(ParametersFile, UpdateKeepsFileKeysAndDropsOtherLines)
{
    TestFolder folder;
    const QString path = folder.file("u.txt");
    ASSERT_TRUE(TestFile_Write(path, "head\r\n[a]\r\nA1 =1\r\nA2=2\r\n[b]\r\nB1=1\r\n"));
    ASSERT_TRUE(ParametersFile_UpdateValues(path, "[a]", 2, {7, QStringLiteral("x")}));
    // The file is rebuilt from the section line and its updated lines. The key is taken from the
    // file as it stands, even the blank in "A1 ". The text before the section and the whole of [b]
    // are lost, and CR LF becomes LF.
    EXPECT_EQ(TestFile_Read(path), QByteArray("[a]\nA1 =7\nA2=x\n"));

    // With a count of 0 just the section line remains.
    ASSERT_TRUE(ParametersFile_UpdateValues(path, "[a]", 0, {}));
    EXPECT_EQ(TestFile_Read(path), QByteArray("[a]\n"));

    ASSERT_TRUE(TestFile_Write(path, "[a]\nA1=1\n"));
    // First the count exceeds the values given, then it exceeds the lines in the section. Both are
    // refused, and the file keeps its old content.
    EXPECT_FALSE(ParametersFile_UpdateValues(path, "[a]", 2, {1}));
    EXPECT_FALSE(ParametersFile_UpdateValues(path, "[a]", 2, {1, 2}));
    EXPECT_FALSE(ParametersFile_UpdateValues(path, "[z]", 1, {1}));
    EXPECT_FALSE(ParametersFile_UpdateValues(folder.file("none"), "[a]", 1, {1}));
    EXPECT_EQ(TestFile_Read(path), QByteArray("[a]\nA1=1\n"));
}

TEST(ParametersFile, PointsFiles)
{
    TestFolder folder;
    const QString path = folder.file("pts.txt");
    ASSERT_TRUE(PointsFile_Write(path, {{1.25, 2}, {300.4, 4}, {5, 6}}));
    // Coordinates are written with three significant digits, so 1.25 survives while 300.4 becomes
    // 300. The first line holds the number of points.
    EXPECT_EQ(TestFile_Read(path), QByteArray("3\n1.25 2\n300 4\n5 6\n"));
    QVector<QPointF> points;
    ASSERT_TRUE(PointsFile_Read(path, points));
    EXPECT_EQ(points.size(), 3);
    EXPECT_EQ(points[1], QPointF(300, 4));
    // Two points are refused even though the count matches the lines.
    ASSERT_TRUE(TestFile_Write(path, "2\n1 2\n3 4\n"));
    EXPECT_FALSE(PointsFile_Read(path, points));
    ASSERT_TRUE(TestFile_Write(path, "3\n1  2\n3 4 5\n6 7\n"));
    EXPECT_FALSE(PointsFile_Read(path, points));
}

namespace {
// A record as every tool declares one: defaults, two values, the key order.
struct TwoValues {
    int level = 7;
    double factor = 0.5;

    // The order here must match keys() and fromValues(), because values are matched by position.
    QVariantList toValues() const { return {level, factor}; }
    static bool fromValues(const QVariantList& values, TwoValues& out)
    {
        bool okLevel = false;
        bool okFactor = false;
        // Parsing goes into locals so that a refusal leaves the target as it was. QList::value
        // gives an invalid QVariant past the end, whose empty text fails to parse, so a short list
        // can be read before its size is checked.
        const int level = values.value(0).toString().toInt(&okLevel);
        const double factor = values.value(1).toString().toDouble(&okFactor);
        if (values.size() != 2 || !okLevel || !okFactor)
            return false;
        out.level = level;
        out.factor = factor;
        return true;
    }
    static int count() { return 2; }
    static QString sectionLine() { return QStringLiteral("[two_parameters]"); }
    static QStringList keys() { return {QStringLiteral("level="), QStringLiteral("factor=")}; }
    // The extension also picks the file of last used parameters, here LastParams.qt9.
    static QString fileExtension() { return QStringLiteral("qt9"); }
};
}  // namespace

TEST(ParametersRecord, SavesAndLoadsInTheRecordsKeyOrder)
{
    TestFolder folder;
    const QString path = folder.file("p.qt9");
    TwoValues saved;
    saved.level = 12;
    saved.factor = 1.25;
    ASSERT_TRUE(ParametersRecord_Save(path, saved));
    EXPECT_EQ(TestFile_Read(path), QByteArray("[two_parameters]\nlevel=12\nfactor=1.25\n"));
    TwoValues loaded;
    ASSERT_TRUE(ParametersRecord_Load(path, loaded));
    EXPECT_EQ(loaded.level, 12);
    EXPECT_EQ(loaded.factor, 1.25);

    // Values that make no record leave it as it was.
    ASSERT_TRUE(TestFile_Write(path, "[two_parameters]\nlevel=x\nfactor=2\n"));
    TwoValues kept;
    EXPECT_FALSE(ParametersRecord_Load(path, kept));
    EXPECT_EQ(kept.level, 7);
    EXPECT_FALSE(ParametersRecord_Load(folder.file("missing.qt9"), kept));
}

TEST(ParametersRecord, LastParamsWrittenWithDefaultsWhenMissingOrUnreadable)
{
    TestFolder folder;
    // Must come before the record calls below, which find LastParams.qt9 through this variable.
    ScopedEnv program("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(folder.path()));
    const QString last = folder.file("LastParams.qt9");

    TwoValues record;
    // A value other than the default makes the reset to 7 visible.
    record.level = 99;
    // False means that nothing usable was read, yet the record then holds the defaults and the
    // file has been written with them.
    EXPECT_FALSE(ParametersRecord_LastParams(record));
    EXPECT_EQ(record.level, 7);
    EXPECT_EQ(TestFile_Read(last), QByteArray("[two_parameters]\nlevel=7\nfactor=0.5\n"));

    // A file without the section, or whose values make no record, is
    // replaced by the defaults as a missing one is.
    for (const QByteArray& text : {QByteArray("[other]\n"), QByteArray("[two_parameters]\nlevel=x\nfactor=2\n")}) {
        ASSERT_TRUE(TestFile_Write(last, text));
        record.level = 99;
        EXPECT_FALSE(ParametersRecord_LastParams(record)) << text.constData();
        EXPECT_EQ(record.level, 7);
        EXPECT_EQ(TestFile_Read(last), QByteArray("[two_parameters]\nlevel=7\nfactor=0.5\n"));
    }

    record.level = 3;
    ASSERT_TRUE(ParametersRecord_SaveLast(record));
    TwoValues read;
    EXPECT_TRUE(ParametersRecord_LastParams(read));
    EXPECT_EQ(read.level, 3);
}

// A window's opening read tells a first opening (no file yet, the defaults
// written) from a file that is there and refused, so that only the latter
// is warned of.
TEST(ParametersFileLoadLast, TellsAFirstOpeningFromARefusedFile)
{
    TestFolder folder;
    ScopedEnv program("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(folder.path()));
    const QString last = folder.file("LastParams.qt8");
    const QString section = QStringLiteral("[two_parameters]");
    int applied = 0, written = 0;
    bool writes = true;
    // Captures by reference, so the counters and a later change of writes take effect on the next
    // call.
    const auto load = [&] {
        return ParametersFile_LoadLast(
            QStringLiteral("qt8"), section, 2,
            [&](const QList<QVariant>& values) {
                ++applied;
                return values.first().toString() != QLatin1String("refused");
            },
            [&] {
                ++written;
                // When writes is false the && stops before the file is touched, which stands for a
                // failed write.
                return writes && TestFile_Write(last, "[two_parameters]\nlevel=7\nfactor=0.5\n");
            });
    };
    EXPECT_EQ(load(), LastParamsRead::Defaults);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(written, 1);
    // The file written by the first call is now read, so the values are applied and the defaults
    // are not written again.
    EXPECT_EQ(load(), LastParamsRead::Applied);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(written, 1);
    // The two refusals differ: the first text lacks the section, while the second is read but
    // turned down by the apply callback.
    for (const QByteArray& text : {QByteArray("[other]\n"), QByteArray("[two_parameters]\nlevel=refused\nfactor=2\n")}) {
        ASSERT_TRUE(TestFile_Write(last, text));
        EXPECT_EQ(load(), LastParamsRead::Refused) << text.constData();
    }
    // A first opening whose defaults cannot be written is warned of too.
    ASSERT_TRUE(QFile::remove(last));
    writes = false;
    EXPECT_EQ(load(), LastParamsRead::Refused);
}
