// Every writer of the program replaces a file through the one safe writing:
// on a full file system, under a file-size limit and in a read-only one, a
// write that fails says so with the system's word, leaves the old file as it
// was and no new or partial file beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "io/ContoursFile.h"
#include "io/GifEncoder.h"
#include "io/ImageFile.h"
#include "io/Mat16Csv.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "io/SERWriter.h"
#include "io/SafeFile.h"
#include "support/FaultyFolder.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

// What the reason of a failed write says.
enum class Says {
    SystemWord,  // the system's word for the refused write or the refused new file
    Anything     // a reason of the encoder's own (an image format's)
};

// One way the program writes a file. `name` becomes part of a test's name, `file` is what the
// writer is asked to replace, and `write` returns the writer's own verdict and puts its reason
// into `reason`.
struct SafeWriter {
    const char* name;
    const char* file;
    // The old file: a good one of the writer's kind where it updates one.
    const char* old;
    Says says;
    std::function<bool(const QString& path, QString* reason)> write;
};

// The lambdas below use this image directly, without capturing it, so each image format is given
// the same 16-bit three-channel pixels.
const cv::Mat kImage = TestImage_Ramp(60, 40, CV_16UC3);

// Builds the table afresh at each call. A new writer needs only a row here, as the cases and test
// names are derived from it.
std::vector<SafeWriter> SafeWriters()
{
    return {
        {"ParametersFile", "p.qw1", "[s]\na=1\nb=2\n", Says::SystemWord,
         [](const QString& path, QString* reason) {
             // The values 3 and 4 differ from the 1 and 2 of the old file, so a file replaced in
             // spite of the fault would show up when the folder's contents are compared.
             return ParametersFile_SaveToFile(path, QStringLiteral("[s]"), 2, {3, 4},
                                              {QStringLiteral("a="), QStringLiteral("b=")}, reason);
         }},
        {"ParametersFileUpdate", "p.qw1", "[s]\na=1\nb=2\n", Says::SystemWord,
         [](const QString& path, QString* reason) {
             return ParametersFile_UpdateValues(path, QStringLiteral("[s]"), 2, {3, 4}, reason);
         }},
        {"Contours", "c.qc9", "GradualEdge=1\nContoursAreSelections=0\n", Says::SystemWord,
         [](const QString& path, QString* reason) {
             const Calculate::ContoursF contours{{QPointF(1, 2), QPointF(30, 2), QPointF(15, 20)}};
             return ContoursFile_Write(contours, path, 3, true, reason);
         }},
        {"Csv", "profile.csv", "1,2\n", Says::SystemWord,
         [](const QString& path, QString* reason) {
             // This writer takes its target in pieces: profile.csv goes in as suffix "csv", base
             // name "profile" and the absolute folder.
             const QFileInfo info(path);
             return Calculate::Mat16_SaveAsCsv(TestImage_Ramp(7, 3, CV_16UC1), info.suffix(), info.completeBaseName(),
                                               info.absolutePath(), reason);
         }},
        {"Gif", "movie.gif", "GIF89a old", Says::SystemWord,
         [](const QString& path, QString* reason) {
             // A colour frame and a gray one of equal size, so both channel counts go through the
             // encoder in one file.
             const std::vector<cv::Mat> frames{TestImage_Ramp(32, 24, CV_8UC3), TestImage_Ramp(32, 24, CV_8UC1)};
             return CreateGIFfromMats(frames, path, 16, 10, reason);
         }},
        {"Ser", "video.ser", "LUCAM-RECORDER old", Says::SystemWord,
         [](const QString& path, QString* reason) {
             SERWriter writer;
             // The chain stops at the first step that fails, and Close counts as a step: a file
             // that could not be finished is not a written one. cv::Mat takes rows first, so 30 by
             // 40 matches the width 40 and height 30 given to Open.
             const bool written = writer.Open(path, 40, 30, 1, 8, 3) &&
                                  writer.WriteFrame(cv::Mat(30, 40, CV_8UC1, cv::Scalar(7))) &&
                                  writer.WriteFrame(cv::Mat(30, 40, CV_8UC1, cv::Scalar(9))) && writer.Close();
             *reason = writer.GetLastError();
             return written;
         }},
        {"ImageBmp", "i.bmp", "BM old", Says::Anything,
         [](const QString& path, QString* reason) { return SaveMatToFile(kImage, path, 1, reason); }},
        {"ImageJpg", "i.jpg", "old jpeg", Says::Anything,
         [](const QString& path, QString* reason) { return SaveMatToFile(kImage, path, 1, reason); }},
        {"ImagePng", "i.png", "old png", Says::SystemWord,
         [](const QString& path, QString* reason) { return SaveMatToFile(kImage, path, 1, reason); }},
        {"ImageTif", "i.tif", "old tiff", Says::Anything,
         [](const QString& path, QString* reason) { return SaveMatToFile(kImage, path, 1, reason); }},
        {"ImageFits", "i.fit", "SIMPLE  = old", Says::SystemWord,
         [](const QString& path, QString* reason) { return SaveMatToFile(kImage, path, 1, reason); }},
        {"RawDefaultFile", "LastParams.qr1", "[raw_parameters]\ngain=2\n", Says::Anything,
         [](const QString& path, QString* reason) {
             // The writer takes no path, so the folder is passed through the environment, which
             // must be set before the call. Only the folder of `path` counts here; its file name
             // is not passed on.
             ScopedEnv program("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(QFileInfo(path).absolutePath()));
             *reason = QStringLiteral("no reason given");
             return RawParameters_WriteDefaultFile();
         }},
    };
}

// Holds the writer by value, since the table it comes from is a temporary that is gone once the
// cases are built.
struct SafeWriteCase {
    SafeWriter writer;
    WriteFault fault;
};

// Pairs each fault with each writer: 3 faults and 12 writers give 36 tests.
std::vector<SafeWriteCase> SafeWriteCases()
{
    std::vector<SafeWriteCase> cases;
    for (const WriteFault fault : {WriteFault::FullFileSystem, WriteFault::FileSizeLimit, WriteFault::ReadOnly})
        for (const SafeWriter& writer : SafeWriters())
            cases.push_back({writer, fault});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SafeWriteCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SafeWriteCase& c, std::ostream* out)
{
    *out << WriteFault_Name(c.fault) << " " << c.writer.name;
}

class SafeWriteTest : public ::testing::TestWithParam<SafeWriteCase>
{
};

}  // namespace

// Runs one writer twice in the same folder, first with the fault off and then with it on, and
// compares the folder before and after the second run. The steps depend on their order: old files,
// good write, snapshot, Start, faulty write, Lift, checks.
TEST_P(SafeWriteTest, FailsWithTheSystemsWordAndLeavesTheOldFileAlone)
{
    const SafeWriteCase& c = GetParam();
    TestFolder base;
    // The faulty folder lies inside `base`, which is declared first and so is destroyed last.
    FaultyFolder folder(c.fault, base.file(QStringLiteral("faulty")));
    // A machine that cannot produce this fault skips the case instead of failing it; Start below
    // can still refuse for the same kind of reason.
    if (!folder.Unavailable().isEmpty())
        GTEST_SKIP() << folder.Unavailable().toStdString();
    const QString path = folder.file(QString::fromLatin1(c.writer.file));
    ASSERT_TRUE(folder.Put(QString::fromLatin1(c.writer.file), c.writer.old));
    // A good write first, so the fault alone makes the failure.
    const QString good = QStringLiteral("good_") + QString::fromLatin1(c.writer.file);
    ASSERT_TRUE(folder.Put(good, c.writer.old));
    QString reason;
    ASSERT_TRUE(c.writer.write(folder.file(good), &reason)) << reason.toStdString();
    // Taken after the good write, so it holds that result as well as the untouched old file.
    // Comparing names and bytes catches a changed file, a lost one and a leftover temporary alike.
    const QMap<QString, QByteArray> before = folder.Contents();
    if (!folder.Start())
        GTEST_SKIP() << folder.Unavailable().toStdString();
    // Drops anything the good write left, so a reason found later comes from the failed one.
    reason.clear();
    const bool written = c.writer.write(path, &reason);
    // Asked for before Lift, while the fault is still in force; the folder is read again only
    // after it.
    const QString word = folder.SystemWord();
    folder.Lift();

    EXPECT_FALSE(written);
    EXPECT_EQ(folder.Contents(), before) << "the old file changed or a file was left";
    EXPECT_FALSE(reason.isEmpty());
    if (c.writer.says == Says::SystemWord) {
        // In a read-only folder the new file cannot even be created, so the reason names the
        // folder before the system's word. Under the other two faults the reason is the bare word.
        const QString expected = c.fault == WriteFault::ReadOnly
                                     ? QStringLiteral("cannot create a file in %1: %2").arg(folder.path(), word)
                                     : word;
        EXPECT_EQ(reason.toStdString(), expected.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, SafeWriteTest, ::testing::ValuesIn(SafeWriteCases()),
                         [](const ::testing::TestParamInfo<SafeWriteCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants them unique, hence the underscore here where
                             // PrintTo has a space.
                             return std::string(WriteFault_Name(info.param.fault)) + "_" + info.param.writer.name;
                         });

// The bytes are the whole new file; the temporary beside it is gone.
TEST(SafeWrite, BytesReplaceTheFileAndLeaveNothingBeside)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("note.txt"));
    // The old text has 24 bytes and the new one 3, so writing over the start without replacing the
    // file would leave a visible tail.
    ASSERT_TRUE(TestFile_Write(path, "an older and longer text"));
    QString reason;
    ASSERT_TRUE(SafeWrite_Bytes(path, "new", &reason)) << reason.toStdString();
    EXPECT_EQ(TestFile_Read(path), QByteArray("new"));
    // Empty data is a valid content: the call succeeds and the file stays, with no bytes in it, as
    // the listing below confirms.
    ASSERT_TRUE(SafeWrite_Bytes(path, QByteArray(), &reason));
    EXPECT_EQ(TestFile_Read(path), QByteArray());
    // Hidden entries are listed too, so a temporary with a leading dot would not go unnoticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("note.txt")});
    // A missing parent folder is not created. The write fails, and the reason names the folder,
    // not the file.
    EXPECT_FALSE(SafeWrite_Bytes(folder.file(QStringLiteral("missing/x.txt")), "x", &reason));
    EXPECT_EQ(reason, QStringLiteral("cannot create a file in %1: No such file or directory")
                          .arg(folder.file(QStringLiteral("missing"))));
}
