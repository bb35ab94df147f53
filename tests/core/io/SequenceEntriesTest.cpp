/*
 * Checks how numbered files are recognised as a sequence and gathered in order. A name is split
 * into root, number and suffix; files belong together when root and suffix match exactly, and the
 * number alone decides their order. The collecting calls replace what their output list held, and
 * the result can then be turned into full paths. Most tests work on plain name lists, and only the
 * folder listing needs real files.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "io/SequenceEntries.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// test that called it.
void SequenceTouch(const QString& path)
{
    ASSERT_TRUE(TestFile_Write(path, "x"));
}

QStringList Names(const std::vector<SequenceEntry>& entries)
{
    QStringList names;
    for (const auto& e : entries)
        names << e.name;
    return names;
}

TEST(SequenceEntries, SplitsBaseNameAndSuffix)
{
    const struct {
        const char* path;
        bool ok;
        const char* suffix;
        const char* root;
        int number;
    } cases[] = {
        {"/a/img_0007.png", true, "png", "img_", 7},
        {"f12.tar.gz", true, "gz", "f", 12},  // base name up to the first dot, suffix after the last
        {"moon.png", false, "", "", 0},
        {"7.tif", true, "tif", "", 7},
        {"x1", true, "", "x", 1},
    };
    for (const auto& c : cases) {
        QString suffix, root;
        int number = -1;
        EXPECT_EQ(SplitSequenceName(QLatin1String(c.path), suffix, root, number), c.ok) << c.path;
        // The outputs are compared only after a successful split; for moon.png, which has no
        // number, just the false result counts.
        if (c.ok) {
            EXPECT_EQ(suffix, QLatin1String(c.suffix)) << c.path;
            EXPECT_EQ(root, QLatin1String(c.root)) << c.path;
            EXPECT_EQ(number, c.number) << c.path;
        }
    }
}

TEST(SequenceEntries, OneSequenceNeedsOneRootAndSuffix)
{
    // Neither order nor gaps matter: 3, 1 and 1000 still form one sequence. A single numbered file
    // passes as well, but an empty list does not.
    EXPECT_TRUE(FileList_IsOneSequence({"/d/f3.png", "/d/f1.png", "/d/f1000.png"}));
    EXPECT_TRUE(FileList_IsOneSequence({"/d/f3.png"}));
    EXPECT_FALSE(FileList_IsOneSequence({}));
    EXPECT_FALSE(FileList_IsOneSequence({"/d/a1.png", "/d/b2.png"}));
    EXPECT_FALSE(FileList_IsOneSequence({"/d/f1.png", "/d/f2.PNG"}));  // exact suffix comparison
    EXPECT_FALSE(FileList_IsOneSequence({"/d/f1.png", "/d/F2.png"}));
    EXPECT_FALSE(FileList_IsOneSequence({"/d/moon.png", "/d/moon1.png"}));
    EXPECT_FALSE(FileList_IsOneSequence({"/d/f1.png", "/d/f.png"}));
}

TEST(SequenceEntries, CollectsTheWholeSequenceByNumber)
{
    const QStringList names{"img_0010.png", "notes.txt", "img_0003.tif", "img_0002.png", "img1.png",
                            "img_0001.png", "img_0011.png", "other_0005.png"};
    // The stale entry shows that collecting starts from an empty list instead of appending.
    std::vector<SequenceEntry> entries{{"stale", 1}};
    // Four of the eight names share root "img_" and suffix "png". The .tif differs in suffix,
    // img1.png has root "img" without the underscore, and the gap from 2 to 10 does not end the
    // sequence.
    EXPECT_EQ(SequenceEntries_FromOneFile("/x/img_0002.png", names, entries), 4);
    EXPECT_EQ(Names(entries), (QStringList{"img_0001.png", "img_0002.png", "img_0010.png", "img_0011.png"}));

    EXPECT_EQ(SequenceEntries_FromOneFile("/x/moon.png", names, entries), 0);
    // other_0005.png is in the list but has no companion, and a lone match counts as no sequence:
    // the result is 0 and the entries are emptied.
    EXPECT_EQ(SequenceEntries_FromOneFile("/x/other_0005.png", names, entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(SequenceEntries_Collect({"img_0001.png"}, entries, "png", "img_"), 0);

    // Equal numbers keep the listing order.
    EXPECT_EQ(SequenceEntries_Collect({"img01.png", "img2.png", "img1.png"}, entries, "png", "img"), 3);
    // img01 and img1 both have number 1, so they stay as listed, ahead of img2; the reversed
    // listing below gives the reversed order.
    EXPECT_EQ(Names(entries), (QStringList{"img01.png", "img1.png", "img2.png"}));
    EXPECT_EQ(SequenceEntries_Collect({"img1.png", "img01.png"}, entries, "png", "img"), 2);
    EXPECT_EQ(Names(entries), (QStringList{"img1.png", "img01.png"}));

    QStringList paths{"stale"};
    SequenceEntries_ToPaths("/data/./seq/", entries, paths);
    // The folder comes out cleaned, without the "./" step or a doubled slash, and the old content
    // of `paths` is gone.
    EXPECT_EQ(paths, (QStringList{"/data/seq/img1.png", "/data/seq/img01.png"}));
}

TEST(SequenceEntries, ReadableFilesOfAFolder)
{
    TestFolder folder;
    SequenceTouch(folder.file("a1.png"));
    SequenceTouch(folder.file("a2.png"));
    SequenceTouch(folder.file("noext"));
    // The directory's name fits "*.*" too, so its absence from the result shows that only files
    // are returned. The file noext drops out for want of a dot.
    QDir(folder.path()).mkdir("sub.d");
    QStringList names = Dir_ReadableFiles(folder.path(), "*.*");
    // Sorted here so that the check does not depend on the order of the listing.
    names.sort();
    EXPECT_EQ(names, (QStringList{"a1.png", "a2.png"}));
    EXPECT_TRUE(Dir_ReadableFiles(folder.file("missing"), "*.*").isEmpty());
}
}  // namespace
