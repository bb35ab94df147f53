/*
 * Checks the helpers that split, order, build and check file names, and those that look at or
 * rename files. The text functions get paths that need not exist, mostly as tables of input and
 * expected result. Functions that depend on the disk work in a TestFolder of their own, filled by
 * Touch with files whose size matters but whose content doesn't. In those tests the order of the
 * steps counts: the rename test in particular hands the files of one step on to the next.
 */
#include <gtest/gtest.h>

#include "io/FileNames.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {
// A failed ASSERT leaves only this function, not the calling test, which goes on with the failure
// recorded. The folder must exist already; an existing file is emptied first.
void Touch(const QString& path, int bytes = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}
}  // namespace

TEST(FileNames, SplitTrailingNumber)
{
    struct {
        const char* text;
        bool ok;
        const char* root;
        int number;
    } const cases[] = {{"img_0012", true, "img_", 12}, {"img0007", true, "img", 7}, {"2024", true, "", 2024},
                       {"img", false, "", 0},          {"", false, "", 0},          {"a1b", false, "", 0}};
    // Only digits at the very end count, so "a1b" has no number, while "2024" is all number with
    // an empty root. Leading zeros are lost: "img_0012" gives 12. Rows that fail don't check root
    // and number.
    for (const auto& c : cases) {
        QString root = QStringLiteral("unchanged");
        int number = -1;
        EXPECT_EQ(SplitTrailingNumber(QString::fromUtf8(c.text), root, number), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(root, QString::fromUtf8(c.root)) << c.text;
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
    QString root;
    // The folder and the suffix are taken off before the number is split, so the digits are found
    // although the path ends in ".png".
    EXPECT_TRUE(FileBaseName_Root("/d/img_0012.png", root));
    EXPECT_EQ(root, QStringLiteral("img_"));
    EXPECT_FALSE(FileBaseName_Root("/d/img.png", root));
    EXPECT_TRUE(Name_HasRoot("moon15", "moon"));
    // The root must be everything before the digits; a mere beginning such as "mo" is not enough.
    EXPECT_FALSE(Name_HasRoot("moon15", "mo"));
}

TEST(FileNames, NameOrder)
{
    EXPECT_TRUE(FileNames_LessThan("f9.png", "f10.png"));
    EXPECT_FALSE(FileNames_LessThan("f10.png", "f9.png"));
    // Names that differ only in case are equal, so the answer is false both ways. std::stable_sort
    // needs such a consistent order, and it then keeps equal names in the sequence they came in.
    EXPECT_FALSE(FileNames_LessThan("F2.png", "f2.png"));
    EXPECT_FALSE(FileNames_LessThan("f2.png", "F2.png"));
    QStringList list{"b10.tif", "a2.tif", "B1.tif", "c100.tif", "a1.tif"};
    std::stable_sort(list.begin(), list.end(), FileNames_LessThan);
    EXPECT_EQ(list, QStringList({"a1.tif", "a2.tif", "B1.tif", "b10.tif", "c100.tif"}));
}

TEST(FileNames, BytesToText)
{
    // Decimals are cut, not rounded: 1048575 / 1024 is 1023.999 and shows as 1023.99, and 5.256
    // shows as 5.25. Trailing zeros are dropped. GBytes is the largest unit, so 2048 of them stay
    // in GBytes.
    const std::pair<double, const char*> cases[] = {{0, "0 Bytes"},
                                                    {512, "512 Bytes"},
                                                    {1023, "1023 Bytes"},
                                                    {1024, "1 KBytes"},
                                                    {1536, "1.5 KBytes"},
                                                    {1048575, "1023.99 KBytes"},
                                                    {1048576.0 * 5.256, "5.25 MBytes"},
                                                    {1073741824.0 * 3, "3 GBytes"},
                                                    {1073741824.0 * 2048, "2048 GBytes"}};
    for (const auto& c : cases) {
        QString text;
        BytesToText(c.first, text);
        EXPECT_EQ(text, QString::fromLatin1(c.second)) << c.first;
    }
    QString text;
    // A file that doesn't exist gives a plain "0" without a unit, unlike the "0 Bytes" of a zero
    // size.
    FileSizeText(QFileInfo("/nonexistent/file"), text);
    EXPECT_EQ(text, QStringLiteral("0"));
    // 16 bits in 3 channels are 6 bytes per pixel, here 60,000,000,000 bytes. That doesn't fit
    // into 32 bits, so the product must be formed in 64. A depth of 12 bits gives 0.
    EXPECT_EQ(ImageSize_InBytes(100000, 100000, 16, 3), qint64(100000) * 100000 * 6);
    EXPECT_EQ(ImageSize_InBytes(10, 10, 12, 1), 0);
}

TEST(FileNames, CheckedNames)
{
    // A dot and a slash are refused as well, so this checks a bare name without suffix or folder.
    // Of the accented letters only some pass: à, ç and ë are refused here, while é, Ç and À are
    // accepted below.
    for (const char* bad : {"", "a.b", "a/b", "x!", "q?", "100%", "a\\b", "deg\xc2\xb0", "\xc3\xa0la", "gar\xc3\xa7on",
                            "No\xc3\xabl", "o\xc3\xb9", "\xc3\xbc", "\xc2\xa3", "\xc2\xb5m", "a=b", "[x]", "{x}", "a|b",
                            "a^b", "a@b", "a,b", "a;b", "a:b", "<>", "\"q\"", "#1", "a&b", "(x)", "a*"})
        EXPECT_FALSE(FileNameText_IsValid(QString::fromUtf8(bad))) << bad;
    // Two literals stand side by side where a hex escape is followed by a or B. In one literal the
    // compiler would read that letter as a further hex digit.
    for (const char* good : {"moon 2", "my-file_01", "caf\xc3\xa9", "\xc3\x87" "a", "\xc3\x80" "B", "Ju piter"})
        EXPECT_TRUE(FileNameText_IsValid(QString::fromUtf8(good))) << good;
}

TEST(FileNames, StackOutputNames)
{
    struct {
        int size;
        int method;
        double resize;
        int tiles;
        unsigned reg;
        const char* text;
        const char* suffix;
        const char* expected;
    } const cases[] = {
        {1, 1, 1.5, 16, 250, "final", "tif", "/out/jupiter_cro_med_150R_16T_250Reg_final.tif"},
        {2, 0, 1.0, 0, 10, "", "png", "/out/jupiter_exp_mean_100R_10Reg.png"},
        {0, 2, 2.0, 4, 0, "", "fits", "/out/jupiter_max_200R_4T_0Reg.fits"},
        {7, 3, 3.0, 0, 5, "x", "", "/out/jupiter_sigma_300R_5Reg_x"},
        {0, 9, 1.25, 0, 3, "", "png", "/out/jupiter_3Reg.png"},
    };
    // The name is put together from parts that can drop out: size 1 gives cro and 2 gives exp,
    // other sizes nothing; methods 0 to 3 give mean, med, max and sigma. The factor appears in
    // percent, 1.5 as 150R. Zero tiles leave out the T part, but zero frames still give 0Reg. The
    // last row, with method 9, has neither a method nor an R part. Without a suffix there is no
    // dot.
    for (const auto& c : cases) {
        QString name;
        StackOutputFileName_Build("/videos/jupiter.ser", "/out", QString::fromLatin1(c.text), c.size, c.resize, c.tiles,
                                  c.reg, QString::fromLatin1(c.suffix), c.method, name);
        EXPECT_EQ(name, QString::fromLatin1(c.expected));
    }
}

TEST(FileNames, OutputNames)
{
    QString out;
    // The suffix taken from the input becomes lower case. In the next call the added text is
    // empty, but its underscore stays: "Moon_.png".
    EXPECT_TRUE(BatchOutputFileName_Build("/data/Moon.TIF", out, "sharp", ""));
    EXPECT_EQ(out, QStringLiteral("/data/Moon_sharp.tif"));
    EXPECT_TRUE(BatchOutputFileName_Build("/data/Moon.TIF", out, "", "png"));
    EXPECT_EQ(out, QStringLiteral("/data/Moon_.png"));
    // The folder is simplified, "/a/./b/../c" to "/a/c", and only the last suffix is taken off, so
    // "M42.2023" survives. The prefix variant below keeps CR2 in upper case, while this one lowers
    // it.
    EXPECT_EQ(OutputFileName_Build("/a/./b/../c/M42.2023.CR2", "_x", false, false, ""), QStringLiteral("/a/c/M42.2023_x.cr2"));
    EXPECT_EQ(OutputFileName_Build("/a/M42.CR2", "", true, true, "png"), QStringLiteral("M42.png"));
    EXPECT_EQ(OutputFileName_BuildWithPrefix("/a/M42.CR2", "dark_", false, false, ""), QStringLiteral("/a/dark_M42.CR2"));
    // The number is removed by its digits without padding: taking 123 off "img0123" leaves the
    // zero, hence "img0_new".
    EXPECT_EQ(OutputFileName_ReplaceNumber("/a/img0123.png", 123, "_new", false, ""), QStringLiteral("/a/img0_new.png"));
    EXPECT_EQ(OutputFileName_ReplaceNumber("/a/img0123.png", 123, "_new", true, "tif"), QStringLiteral("/a/img0_new.tif"));
}

struct SaveNameCase {
    const char* proposed;
    const char* placed;
};

class SaveNameInFolder : public ::testing::TestWithParam<SaveNameCase>
{
};

// Names without a folder of their own land in the given one, never in the
// working folder; absolute ones stay where they are.
TEST_P(SaveNameInFolder, PlacesOnlyNamesWithoutAFolder)
{
    EXPECT_EQ(SaveName_InFolder(QString::fromUtf8(GetParam().proposed), QStringLiteral("/data/night")),
              QString::fromUtf8(GetParam().placed));
}

// A relative folder such as "sub" is kept below the given one, and "./" disappears. An empty
// proposal gives the folder itself, which is no file name, so a caller has to deal with that case.
INSTANTIATE_TEST_SUITE_P(FileNames, SaveNameInFolder,
                         ::testing::Values(SaveNameCase{"image_Red.png", "/data/night/image_Red.png"},
                                           SaveNameCase{"sub/x.tif", "/data/night/sub/x.tif"},
                                           SaveNameCase{"./new_name.png", "/data/night/new_name.png"},
                                           SaveNameCase{"", "/data/night"},
                                           SaveNameCase{"/other/m42.fit", "/other/m42.fit"}));

TEST(FileNames, NamesOfNewFiles)
{
    TestFolder folder;
    const QString base = folder.file("anim.png");
    // anim.png itself is never created: the name only serves as a pattern, and counting starts at
    // 1 even when the plain name is free.
    EXPECT_EQ(FreeFileName_WithCounter(base, "gif"), folder.file("anim_1.gif"));
    Touch(folder.file("anim_1.gif"));
    Touch(folder.file("anim_2.gif"));
    // The new suffix may come with or without its dot. The counter goes up until a free name is
    // found, here past 1 and 2.
    EXPECT_EQ(FreeFileName_WithCounter(base, ".gif"), folder.file("anim_3.gif"));
    // A blank suffix keeps that of the base. The count is back at 1 because the names taken so far
    // end in .gif, and whole names are compared.
    EXPECT_EQ(FreeFileName_WithCounter(base, "  "), folder.file("anim_1.png"));
    EXPECT_EQ(FreeFileName_WithCounter(folder.file("plain"), ""), folder.file("plain_1"));

    // While the source file is missing, the proposal is a fixed name without a folder. Once it
    // exists, the name is cut at its first dot, so "moon.stack.png" gives "moon.tif" next to it.
    EXPECT_EQ(DefaultSaveName_WithSuffix(folder.file("moon.stack.png"), "tif"), QStringLiteral("new_name.tif"));
    Touch(folder.file("moon.stack.png"));
    EXPECT_EQ(DefaultSaveName_WithSuffix(folder.file("moon.stack.png"), "tif"), folder.file("moon.tif"));
}

TEST(FileNames, AlignedFolder)
{
    TestFolder folder;
    QString out;
    // v.ser doesn't exist; only its folder matters. Without the flag that folder is returned and
    // nothing is created.
    EXPECT_TRUE(OutputDir_Aligned(folder.file("v.ser"), false, out));
    EXPECT_EQ(out, folder.path());
    EXPECT_TRUE(OutputDir_Aligned(folder.file("v.ser"), true, out));
    EXPECT_EQ(out, folder.path() + QStringLiteral("/Aligned"));
    EXPECT_TRUE(QDir(out).exists());
    EXPECT_TRUE(OutputDir_Aligned(folder.file("v.ser"), true, out));  // already there
    // Only the last level is created. With the parent folder missing the call fails.
    EXPECT_FALSE(OutputDir_Aligned(folder.file("missing/v.ser"), true, out));
}

TEST(FileNames, SizeStatsAndSuffixes)
{
    TestFolder folder;
    Touch(folder.file("a.png"), 2048);
    Touch(folder.file("b.png"), 1024);
    Touch(folder.file("c.PNG"), 4096);
    double small = -1, large = -1;
    int ps = 9, pl = 9;
    // Sizes are given in units of 1024 bytes: 1024 is 1.0 and 4096 is 4.0. The positions 1 and 2
    // refer to the order of the list passed in.
    ASSERT_TRUE(FileList_SizeStats({folder.file("a.png"), folder.file("b.png"), folder.file("c.PNG")}, small, large, ps, pl));
    EXPECT_DOUBLE_EQ(small, 1.0);
    EXPECT_DOUBLE_EQ(large, 4.0);
    EXPECT_EQ(ps, 1);
    EXPECT_EQ(pl, 2);

    Touch(folder.file("d.png"), 100);
    Touch(folder.file("e.png"), 100);
    Touch(folder.file("f.png"), 100);
    // With equal sizes the smallest is the first file and the largest the last, so the two
    // positions still differ.
    ASSERT_TRUE(FileList_SizeStats({folder.file("d.png"), folder.file("e.png"), folder.file("f.png")}, small, large, ps, pl));
    EXPECT_EQ(ps, 0);
    EXPECT_EQ(pl, 2);
    // One missing file fails the whole list and sets the size back to 0. An empty list also fails,
    // with -1 as the position.
    EXPECT_FALSE(FileList_SizeStats({folder.file("d.png"), folder.file("none.png")}, small, large, ps, pl));
    EXPECT_EQ(small, 0.0);
    EXPECT_FALSE(FileList_SizeStats({}, small, large, ps, pl));
    EXPECT_EQ(ps, -1);

    EXPECT_TRUE(FilesList_HaveSameSuffix({"a.png", "b.PNG", "c.Png"}));
    EXPECT_TRUE(FilesList_HaveSameSuffix({"a.png"}));
    EXPECT_FALSE(FilesList_HaveSameSuffix({"a.png", "b.tif"}));
    EXPECT_FALSE(FilesList_HaveSameSuffix({}));
}

// What a reader may open: a regular file, also through a link; never a pipe,
// which would block the open for ever.
TEST(FileNames, RegularFiles)
{
    TestFolder folder;
    Touch(folder.file("a.ser"), 10);
    ASSERT_TRUE(TestFile_MakePipe(folder.file("p.ser")));
    ASSERT_TRUE(QFile::link(folder.file("a.ser"), folder.file("link.ser")));
    // A link is judged by what it points to, so one to a pipe is refused, and so is one whose
    // target is missing. The folder has a fitting suffix but is still no regular file.
    ASSERT_TRUE(QFile::link(folder.file("p.ser"), folder.file("linkToPipe.ser")));
    ASSERT_TRUE(QFile::link(folder.file("none.ser"), folder.file("broken.ser")));
    ASSERT_TRUE(QDir(folder.path()).mkdir("d.ser"));
    EXPECT_TRUE(IsRegularFile(folder.file("a.ser")));
    EXPECT_TRUE(IsRegularFile(folder.file("link.ser")));
    for (const char* name : {"p.ser", "linkToPipe.ser", "broken.ser", "d.ser", "none.ser"})
        EXPECT_FALSE(IsRegularFile(folder.file(name))) << name;
    EXPECT_FALSE(IsRegularFile(QString()));
    // A device exists and can be opened, so this shows that existence alone is not the test.
    EXPECT_FALSE(IsRegularFile(QStringLiteral("/dev/null")));
}

TEST(FileNames, RenameLists)
{
    TestFolder folder;
    Touch(folder.file("img_0012.png"));
    Touch(folder.file("img_0013.PNG"));
    QStringList renamed;
    // The number is written without its leading zeros, 0012 as 12, while the suffix keeps its
    // case. The result is the count of renamed files.
    EXPECT_EQ(RenameList_KeepTrailingNumber({folder.file("img_0012.png"), folder.file("img_0013.PNG")}, renamed, "moon", false), 2);
    EXPECT_EQ(renamed, QStringList({folder.file("moon12.png"), folder.file("moon13.PNG")}));
    EXPECT_TRUE(QFile::exists(folder.file("moon13.PNG")));

    // The same list is input and output, so the function has to cope with filling the list it
    // reads from. The new numbers are 1 and 2 by position, whatever the old ones were.
    EXPECT_EQ(RenameList_WithIndex(renamed, renamed, "m_"), 2);
    EXPECT_EQ(renamed, QStringList({folder.file("m_1.png"), folder.file("m_2.PNG")}));

    // A single file is not renamed; an existing target is never replaced.
    EXPECT_EQ(RenameList_WithIndex({folder.file("m_1.png")}, renamed, "z"), 0);
    EXPECT_TRUE(renamed.isEmpty());
    Touch(folder.file("k1.png"));
    QString newPath;
    // k1.png is taken, so the rename is refused and the source stays in place. A negative number
    // is refused next, and after that a name without digits at its end.
    EXPECT_FALSE(RenameFile_WithNumber(folder.file("m_1.png"), newPath, "k", 1));
    EXPECT_TRUE(QFile::exists(folder.file("m_1.png")));
    EXPECT_FALSE(RenameFile_WithNumber(folder.file("m_1.png"), newPath, "k", -1));
    EXPECT_FALSE(RenameFile_KeepNumber(folder.file("k1.png").replace("k1", "nonumber"), newPath, "k", -1));

    // m_1.png and m_2.PNG still exist because the refused calls above changed nothing. This step
    // needs them.
    EXPECT_EQ(RenameList_KeepTrailingNumber({folder.file("m_1.png"), folder.file("m_2.PNG")}, renamed, "r", true), 2);
    EXPECT_EQ(renamed, QStringList({folder.file("r1.png"), folder.file("r2.PNG")}));
    QString root;
    EXPECT_TRUE(FileList_FirstRoot(renamed, root));
    EXPECT_EQ(root, QStringLiteral("r"));
}
