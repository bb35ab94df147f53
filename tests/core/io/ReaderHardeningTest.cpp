/*
 * Gives the image, list, RAW, SER, AVI, FITS and GIF readers input that is damaged, mislabelled,
 * too large or a pipe, and checks that they refuse it, with a reason where they give one. Stored
 * samples come from the source tree named by VMQ_SOURCE_DIR; the rest is built in a test folder.
 * The outcome is read from a return value, a reason string, or the lines a LoggedSource collects
 * from an OpenedStream. Sound files run beside the bad ones, so a reader that refused everything
 * would fail too. The RAW tests steer a helper process through environment variables, set before
 * the reader opens.
 */
#include <gtest/gtest.h>

#include "StreamFixtures.h"
#include "io/AVIReader.h"
#include "io/FilesListReader.h"
#include "io/FitsFile.h"
#include "io/GifCanvas.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "io/RawImageFile.h"
#include "io/SERReader.h"
#include "support/DngWriter.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <opencv2/imgcodecs.hpp>

#include <functional>

namespace {

// With VMQ_SOURCE_DIR unset the path starts at the file system's root and finds nothing, so the
// tests check that their samples exist before they judge a refusal.
QString FindingsFolder()
{
    return QString::fromLocal8Bit(qgetenv("VMQ_SOURCE_DIR")) + QStringLiteral("/tests/data/fuzz-findings");
}

// A logging source, as the main window holds it.
struct LoggedSource {
    // Members are initialised in the order declared: the comma expression makes the GUI
    // application exist before the stream below it is constructed. Moved under stream, it would
    // run too late.
    bool app = (Fixture_EnsureGuiApplication(), true);
    OpenedStream stream{nullptr};
    QStringList log;
    // The callback holds this, so a LoggedSource has to stay where it was made: the stream of a
    // copy would go on writing to the first one's log.
    LoggedSource() { stream.SetLogCallbacks([this](const QString& line) { log << line; }); }
};

// A cv::Mat assigned from this one shares its pixel buffer. A test hands such a copy to a reader
// and compares data pointers afterwards: the same pointer means no other image was put in its
// place.
const cv::Mat kUntouched(2, 2, CV_8UC1, cv::Scalar(7));

}  // namespace

// The parameter is a file name under image/. It serves twice: to build the path, and as the text
// the logged refusal must contain.
class ImageFinding : public ::testing::TestWithParam<const char*>
{
};

// Each file once crashed the reader or made it allocate gigabytes.
TEST_P(ImageFinding, IsRefusedWithAReasonAndNothingChanged)
{
    const QString path = FindingsFolder() + QStringLiteral("/image/") + QLatin1String(GetParam());
    // Checked first so that the refusals below come from the file's content, not from its absence.
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    cv::Mat image = kUntouched;
    QString reason;
    EXPECT_FALSE(ReadImageFile_ToMat(path, image, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(image.data, kUntouched.data);
    int h = 0, w = 0, c = 0, d = 0;
    // The size query is an entry point of its own and has to refuse the same file without help
    // from the read above.
    EXPECT_FALSE(ImageFile_ReadInfos(path, h, w, c, d));

    LoggedSource s;
    cv::Mat out;
    // The same file once more through the stream, where the refusal arrives as a log line instead
    // of a reason string.
    EXPECT_FALSE(s.stream.GetFrameFromOneFileFromDisk(out, path, true));
    // One refusal makes one line. ASSERT, not EXPECT, because log[0] is read next and must exist.
    ASSERT_EQ(s.log.size(), 1);
    EXPECT_TRUE(s.log[0].startsWith(QStringLiteral("ERROR :  file refused :  "))) << s.log[0].toStdString();
    EXPECT_TRUE(s.log[0].contains(QLatin1String(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Findings, ImageFinding,
                         ::testing::Values("manual-uncaught-cvtColor-16SC4.tif", "crash-gdcm-assert-dicm.bin",
                                           "manual-oom-imread-6GiB.ppm", "oom-jpeg-64784x12812.jpg",
                                           "manual-bmp-rle8-27000x27000-grey.bmp",
                                           "manual-oom-bmp-rle8-2GiB-colour.bmp",
                                           "manual-oom-tiff-deflate-4.5GB.tif"));

// The parameter is a folder under fileslist/ that holds a sequence of two TIFF files.
class ListFinding : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ListFinding, OpensNothingAndNamesTheFile)
{
    const QDir folder(FindingsFolder() + QStringLiteral("/fileslist/") + QLatin1String(GetParam()));
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("*.tif")}, QDir::Files))
        files << folder.filePath(name);
    // An absent folder gives an empty list, which would also open as 0 frames; this stops the test
    // before that can pass for a refusal.
    ASSERT_EQ(files.size(), 2);
    LoggedSource s;
    for (int colorID : {0, 1, 3}) {
        // Cleared each round, so the count of one line below belongs to one open.
        s.log.clear();
        // A fresh copy for each colour ID: whatever the call does to its list does not reach the
        // next round.
        QStringList list = files;
        EXPECT_EQ(s.stream.OpenListOfFiles(list, colorID), 0u);
        EXPECT_FALSE(s.stream.IsAnythingLoaded());
        ASSERT_EQ(s.log.size(), 1);
        EXPECT_TRUE(s.log[0].contains(QStringLiteral("16-bit signed"))) << s.log[0].toStdString();
    }
    int h, w, c, d;
    EXPECT_FALSE(FilesList_VerifyCompatibility(files, h, w, c, d));
}

INSTANTIATE_TEST_SUITE_P(Findings, ListFinding,
                         ::testing::Values("manual-uncaught-bayer-16SC1", "manual-uncaught-gray-16SC3"));

// A reader's open given a path that names a pipe: true when it opened it;
// reason gets its refusal's reason where it gives one.
struct PipeOpen {
    // The name of the pipe on disk, whose suffix fits the reader under test, and also what PrintTo
    // shows when a case fails.
    const char* name;
    std::function<bool(const QString& pipe, QString& reason)> open;
    const char* reason;  // "" for a reader that gives none
};

// googletest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct, std::function included.
void PrintTo(const PipeOpen& p, std::ostream* os)
{
    *os << p.name;
}

class PipeNamedAsAFile : public ::testing::TestWithParam<PipeOpen>
{
};

// Opening a pipe waits for a writer for ever: every reader refuses the path
// unopened (were one to open it, the test would hang until its time-out).
TEST_P(PipeNamedAsAFile, IsRefusedUnopened)
{
    TestFolder folder;
    const QString pipe = folder.file(QLatin1String(GetParam().name));
    // If no pipe could be made, the open would fail on a missing file and prove nothing about
    // pipes.
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    QString reason;
    EXPECT_FALSE(GetParam().open(pipe, reason));
    EXPECT_EQ(reason, QLatin1String(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, PipeNamedAsAFile,
    ::testing::Values(
        PipeOpen{"v.ser",
                 [](const QString& pipe, QString& reason) {
                     SERReader reader;
                     int colorID = 0;
                     const bool opened = reader.Open(pipe, colorID) != 0;
                     // Taken while the reader is in scope, since the reason is kept in the reader
                     // and goes with it.
                     reason = reader.GetLastError();
                     return opened;
                 },
                 "not a regular file"},
        PipeOpen{"v.avi",
                 [](const QString& pipe, QString&) {
                     AVIReader reader;
                     int colorID = 0;
                     return reader.Open(pipe, colorID) != 0;
                 },
                 ""},
        PipeOpen{"s.ser",
                 [](const QString& pipe, QString&) {
                     LoggedSource s;
                     // The second open runs only when the first returned 0, so a false result
                     // means that both refused the pipe.
                     return s.stream.OpenVideoSER(pipe, 0) != 0 || s.stream.OpenVideoAVI(pipe, 0) != 0;
                 },
                 ""},
        PipeOpen{"i.fits",
                 [](const QString& pipe, QString& reason) {
                     cv::Mat image;
                     return ReadFitsFile(pipe, image, 1, 1.0, &reason);
                 },
                 "not a regular file"},
        PipeOpen{"h.fit",
                 [](const QString& pipe, QString&) {
                     // Handed over unopened: the open that would wait for a writer is left to the
                     // reader under test. As above, rows.Open is reached only after the header
                     // read has refused.
                     QFile file(pipe);
                     QStringList cards;
                     int headerBytes = 0;
                     FitsRowsReader rows;
                     return FitsHeader_Read(file, cards, headerBytes, true) || rows.Open(pipe);
                 },
                 ""},
        PipeOpen{"l.fts",
                 [](const QString& pipe, QString& reason) {
                     int h, w, c, d;
                     // The reason compared by the test comes from this call; the list's open below
                     // returns a count and does not touch it.
                     const bool read = ImageFile_ReadInfos(pipe, h, w, c, d, &reason);
                     // Named twice, as a sequence of two frames.
                     FilesListReader list;
                     QStringList files{pipe, pipe};
                     int colorID = 0;
                     return read || list.Open(files, colorID) != 0;
                 },
                 "not a regular file"},
        PipeOpen{"g.gif", [](const QString& pipe, QString&) { return GifFile_Canvas(pipe).isValid(); }, ""}));

// typeRead and largest count only where read is true; refused cases fill them with 0.
struct SampleCase {
    int type;
    bool read;
    int typeRead;
    double largest;  // of the image read from samples of 1
};

class SampleFormat : public ::testing::TestWithParam<SampleCase>
{
};

// Signed and 32-bit integer samples have no one meaning in 0..65535;
// float samples (0 to 1) do.
TEST_P(SampleFormat, IsConvertedOrRefused)
{
    const SampleCase c = GetParam();
    TestFolder folder;
    cv::Mat written(3, 5, c.type, cv::Scalar::all(1));
    const QString path = folder.file(QStringLiteral("s.tif"));
    // Written as TIFF so that the samples reach the file in the depth of the case, floats and
    // signed integers among them.
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(path).toStdString(), written));
    cv::Mat image;
    QString reason;
    EXPECT_EQ(ReadImageFile_ToMat(path, image, &reason), c.read) << reason.toStdString();
    if (c.read) {
        EXPECT_EQ(image.type(), c.typeRead);
        // NORM_INF is the largest absolute sample. A float 1.0 becomes 65535, while an integer 1
        // stays 1, so integer samples stretched by mistake would show here.
        EXPECT_EQ(cv::norm(image, cv::NORM_INF), c.largest);
    } else {
        EXPECT_TRUE(reason.contains(QStringLiteral("are not read"))) << reason.toStdString();
        // The image was empty before the call, so this is again the check that a refusal leaves
        // the caller's image alone.
        EXPECT_TRUE(image.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, SampleFormat,
    ::testing::Values(SampleCase{CV_8SC1, false, 0, 0}, SampleCase{CV_16SC1, false, 0, 0},
                      SampleCase{CV_32SC1, false, 0, 0}, SampleCase{CV_64FC1, true, CV_16UC1, 65535},
                      SampleCase{CV_32FC3, true, CV_16UC3, 65535}, SampleCase{CV_16UC3, true, CV_16UC3, 1},
                      SampleCase{CV_8UC1, true, CV_8UC1, 1}));

// The name gives the suffix the reader goes by, writeAs the bytes it finds; read tells whether the
// two go together.
struct SignatureCase {
    const char* name;
    const char* writeAs;  // the format actually written
    bool read;
};

class Signature : public ::testing::TestWithParam<SignatureCase>
{
};

// Only the decoder of the format the suffix names ever sees the file.
TEST_P(Signature, MustAgreeWithTheSuffix)
{
    const SignatureCase c = GetParam();
    TestFolder folder;
    std::vector<uchar> bytes;
    // Encoded in memory and written as plain bytes, because imwrite would pick the format from the
    // suffix and no mismatch could be made.
    ASSERT_TRUE(cv::imencode(c.writeAs, TestImage_Ramp(9, 4, CV_8UC3), bytes));
    const QString path = folder.file(QLatin1String(c.name));
    ASSERT_TRUE(TestFile_Write(path, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()))));
    cv::Mat image;
    QString reason;
    EXPECT_EQ(ReadImageFile_ToMat(path, image, &reason), c.read) << c.name;
    if (!c.read) {
        EXPECT_TRUE(reason.startsWith(QStringLiteral("not a"))) << reason.toStdString();
    }
}

// The sound cases include a suffix in capitals, the longer .jpeg, and PPM content under .pgm,
// which is accepted as the same family. The others put one format's bytes under another's suffix.
INSTANTIATE_TEST_SUITE_P(Files, Signature,
                         ::testing::Values(SignatureCase{"a.png", ".png", true}, SignatureCase{"a.TIF", ".tif", true},
                                           SignatureCase{"a.jpeg", ".jpg", true}, SignatureCase{"a.bmp", ".bmp", true},
                                           SignatureCase{"a.ppm", ".ppm", true}, SignatureCase{"a.pgm", ".ppm", true},
                                           SignatureCase{"a.png", ".bmp", false}, SignatureCase{"a.jpg", ".png", false},
                                           SignatureCase{"a.tiff", ".ppm", false},
                                           SignatureCase{"a.bmp", ".tif", false}, SignatureCase{"a.webp", ".png", false},
                                           SignatureCase{"a.fits", ".png", false}));

// A plain test may share the name Signature with the parameterised class: that one is registered
// under its prefix, as Files/Signature.
TEST(Signature, DicomNamedPngIsRefused)
{
    TestFolder folder;
    // A DICOM file has 128 free bytes and then the letters DICM, so a decoder that probes content
    // would recognise it despite the .png name. The 64 bytes after it are filler.
    QByteArray dicom(128, '\0');
    dicom += "DICM";
    dicom += QByteArray(64, '\x02');
    const QString path = folder.file(QStringLiteral("scan.png"));
    ASSERT_TRUE(TestFile_Write(path, dicom));
    cv::Mat image;
    QString reason;
    EXPECT_FALSE(ReadImageFile_ToMat(path, image, &reason));
    EXPECT_EQ(reason, QStringLiteral("not a PNG file"));
}

namespace {
// A JPEG header up to its frame header, arithmetic-coded (no floor of bytes per pixel).
QByteArray JpegFrameHeader(int marker, int width, int height)
{
    // The third byte opens the next marker, which the marker argument completes. The lengths are
    // passed by hand here and below because bytes of 0 would end a plain C string.
    QByteArray b("\xff\xd8\xff", 3);
    b += char(marker);
    // The length 11 counts itself and what follows it: 2 + 1 + 2 + 2 + 4 bytes, the last four
    // being the component's.
    b += QByteArray("\x00\x0b\x08", 3);
    // Height comes before width, high byte first: 30000 is 0x7530 and goes out as 0x75, 0x30.
    b += char(height >> 8);
    b += char(height & 0xff);
    b += char(width >> 8);
    b += char(width & 0xff);
    b += QByteArray("\x01\x01\x11\x00", 4);
    return b + QByteArray(200, '\0');
}
}  // namespace

TEST(ImageSize, FileViewLimitIsSevenHundredFiftyMegapixels)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("big.jpg"));
    ImageHeaderInfo info;
    QString reason;
    ASSERT_TRUE(TestFile_Write(path, JpegFrameHeader(0xC9, 25000, 30000)));
    EXPECT_TRUE(ImageHeader_Check(path, info, reason)) << reason.toStdString();
    // 25000 x 30000 is exactly the limit and passes; 30000 x 30000, 900 million, is refused below.
    // The product still fits an int.
    EXPECT_EQ(info.width * info.height, 750000000);
    ASSERT_TRUE(TestFile_Write(path, JpegFrameHeader(0xC9, 30000, 30000)));
    EXPECT_FALSE(ImageHeader_Check(path, info, reason));
    EXPECT_EQ(reason, QStringLiteral("image too large: 30000 x 30000 pixels"));
    // Huffman coding needs bytes for its blocks: 200 bytes cannot hold 4000 x 4000.
    ASSERT_TRUE(TestFile_Write(path, JpegFrameHeader(0xC0, 4000, 4000)));
    EXPECT_FALSE(ImageHeader_Check(path, info, reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("image too large for the file"))) << reason.toStdString();
}

// The decoder skips stray bytes before a marker: the check sees the frame
// header behind them, so a sound file still opens and a large one is refused.
TEST(ImageSize, JpegFrameHeaderBehindStrayBytesIsSeen)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("stray.jpg"));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(path).toStdString(), TestImage_Ramp(40, 30, CV_8UC1)));
    QByteArray bytes = TestFile_Read(path);
    const int frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    // indexOf gives -1 when there is no such marker, and left(-1) would then keep the whole file.
    ASSERT_GT(frame, 0);
    // The stray bytes hold an 0xFF followed by 0, which is no marker: a scan that stopped at the
    // first 0xFF would take the wrong place for a segment.
    ASSERT_TRUE(TestFile_Write(path, bytes.left(frame) + QByteArray("\x0a\xff\x00\x70", 4) + bytes.mid(frame)));
    cv::Mat back;
    QString reason;
    ASSERT_TRUE(ReadImageFile_ToMat(path, back, &reason)) << reason.toStdString();
    EXPECT_EQ(back.size(), cv::Size(40, 30));

    QByteArray large = JpegFrameHeader(0xC9, 30000, 30000);
    // A comment segment of length 4 (itself and "ab"), then two stray bytes, all put between the
    // first two bytes and the frame header. The literal is split because "\x04ab" would be read as
    // one long hex escape.
    ASSERT_TRUE(TestFile_Write(path, large.left(2) + QByteArray("\xff\xfe\x00\x04" "ab\x11\x22", 8) + large.mid(2)));
    ImageHeaderInfo info;
    EXPECT_FALSE(ImageHeader_Check(path, info, reason));
    // The size in the text shows that the frame header behind the stray bytes was really parsed.
    EXPECT_EQ(reason, QStringLiteral("image too large: 30000 x 30000 pixels"));
}

TEST(ImageSize, UncompressedFilesMustHoldTheirSamples)
{
    TestFolder folder;
    const cv::Mat image = TestImage_Ramp(40, 30, CV_16UC3);
    for (const char* name : {"u.ppm", "u.bmp", "u.tif"}) {
        const QString path = folder.file(QLatin1String(name));
        std::vector<int> params;
        // Uncompressed samples have a byte count that follows from the image's size; compressed
        // ones would not, and half a file would prove less.
        if (QByteArray(name).endsWith("tif"))
            params = {cv::IMWRITE_TIFF_COMPRESSION, 1};
        ASSERT_TRUE(cv::imwrite(QFile::encodeName(path).toStdString(), image, params));
        cv::Mat back;
        // The whole file has to read first, so that the refusal below is owed to the cut alone.
        ASSERT_TRUE(ReadImageFile_ToMat(path, back)) << name;
        QByteArray bytes = TestFile_Read(path);
        // The header stays, the samples are cut short.
        ASSERT_TRUE(TestFile_Write(path, bytes.left(bytes.size() / 2)));
        ImageHeaderInfo info;
        QString reason;
        EXPECT_FALSE(ImageHeader_Check(path, info, reason)) << name;
        // A TIFF writer may put its directory after the samples, and lose it here.
        if (!QByteArray(name).endsWith("tif")) {
            EXPECT_TRUE(reason.startsWith(QStringLiteral("image too large for the file"))) << reason.toStdString();
        }
    }
}

class RawFinding : public ::testing::TestWithParam<const char*>
{
};

// LibRaw overflows a buffer on one of them and allocates 8 GB on the other:
// both end the helper process or are refused there, never this one.
TEST_P(RawFinding, IsRefusedWithItsName)
{
    const QString path = FindingsFolder() + QStringLiteral("/raw/") + QLatin1String(GetParam());
    ASSERT_TRUE(QFile::exists(path));
    RawImageFile raw;
    cv::Mat image = kUntouched;
    EXPECT_FALSE(raw.DecodeToMat_WithParameters(path, image, {}, 0));
    EXPECT_EQ(image.data, kUntouched.data);
    EXPECT_TRUE(raw.LastRefusal().startsWith(QStringLiteral("ERROR :  file refused :  ")));
    EXPECT_TRUE(raw.LastRefusal().contains(QLatin1String(GetParam()))) << raw.LastRefusal().toStdString();
    QString base, suffix, where, refusal;
    int width = 0, height = 0;
    QDateTime born;
    // The info query has its own way to the file and hands its refusal out by pointer, where the
    // decoder keeps it in LastRefusal.
    EXPECT_FALSE(RawFile_ReadInfos(path, base, suffix, width, height, born, where, &refusal));
    EXPECT_TRUE(refusal.contains(QLatin1String(GetParam()))) << refusal.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Findings, RawFinding,
                         ::testing::Values("min-hassy-strcat-overflow.dng", "oom-libraw-32803x31475.raw"));

namespace {

QString SmallDng(const TestFolder& folder)
{
    const QString path = folder.file(QStringLiteral("small.dng"));
    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
    // one.
    EXPECT_TRUE(Dng_WriteSmallRggb(path));
    return path;
}
}  // namespace

// fault goes into the environment for the helper; reason is a part of the refusal it must lead to.
struct HelperFault {
    const char* fault;
    const char* reason;
};

class RawHelperFault : public ::testing::TestWithParam<HelperFault>
{
};

TEST_P(RawHelperFault, RefusesTheFileAndTheNextOneOpens)
{
    TestFolder folder;
    const QString path = SmallDng(folder);
    {
        // Set in a block of its own: the second reader, after the block, needs the fault gone.
        ScopedEnv fault("VMQ_RAW_HELPER_FAULT", GetParam().fault);
        // Only the hanging helper waits for the short time-out; a slow start is no fault.
        ScopedEnv timeout("VMQ_RAW_HELPER_TIMEOUT_MS", qstrcmp(GetParam().fault, "hang") == 0 ? "300" : "60000");
        RawImageFile raw;
        EXPECT_FALSE(raw.Open(path, 0));
        EXPECT_TRUE(raw.LastRefusal().contains(QLatin1String(GetParam().reason))) << raw.LastRefusal().toStdString();
        EXPECT_TRUE(raw.LastRefusal().contains(QStringLiteral("small.dng")));
    }
    // The same path again through a new reader: the file is sound, and one helper's end does not
    // spoil the next decode.
    RawImageFile raw;
    cv::Mat image;
    EXPECT_TRUE(raw.DecodeToMat_WithParameters(path, image, {}, 0)) << raw.LastRefusal().toStdString();
    EXPECT_EQ(image.type(), CV_16UC3);
}

// The 0.3 s is the 300 ms set in the test. The signal's text is left open after 6, the number of
// SIGABRT on the usual platforms.
INSTANTIATE_TEST_SUITE_P(Faults, RawHelperFault,
                         ::testing::Values(HelperFault{"abort", "the RAW decoder crashed on this file (signal 6"},
                                           HelperFault{"hang", "the RAW decoder did not answer within 0.3 s"}));

TEST(RawHelper, MissingHelperIsARefusalLine)
{
    TestFolder folder;
    const QString path = SmallDng(folder);
    // Names a file that was not created in the test folder, so the start itself fails, before
    // there is a helper to crash or hang.
    ScopedEnv helper("VMQ_RAW_HELPER", QFile::encodeName(folder.file(QStringLiteral("no-such-helper"))));
    RawImageFile raw;
    EXPECT_FALSE(raw.Open(path, 0));
    EXPECT_TRUE(raw.LastRefusal().contains(QStringLiteral("cannot be started"))) << raw.LastRefusal().toStdString();
}
