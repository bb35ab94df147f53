// Writes the seed corpora of the fuzz targets with the program's own writers
// (and ffmpeg, when present, for a compressed video with B-frames):
// FOLDER/<target>/... for every target.
#include "FuzzSupport.h"
#include "io/AnalyzeDSParams.h"
#include "io/AVIWriter.h"
#include "io/AnalyzeParams.h"
#include "io/ContoursFile.h"
#include "io/CurvesParams.h"
#include "io/DecoderParams.h"
#include "io/DeconvolutionParams.h"
#include "io/HdrParams.h"
#include "io/LocalContrastParams.h"
#include "io/NoiseFilterParams.h"
#include "io/PsfParams.h"
#include "io/SharpenParams.h"
#include "io/VanCittertParams.h"
#include "io/WaveletsParams.h"
#include "io/FitsFile.h"
#include "io/GifEncoder.h"
#include "io/ImageFile.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "io/SERWriter.h"
#include "RawHelperStandInScript.h"
#include "support/DibAvi.h"
#include "support/DngWriter.h"
#include "support/TestGif.h"
#include "support/TestImages.h"
#include "support/TestTiff.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Has to be set before the first call of Seed, which builds its paths on it.
QString g_root;

// A short write counts as a failure too, since the number of bytes written is compared with the
// number given.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Creates the target's folder if needed, so callers can write to the returned path at once. The
// result of mkpath is not checked here; without the folder, the writer that opens the path fails
// and reports it.
QString Seed(const char* target, const char* name)
{
    QDir().mkpath(g_root + QLatin1Char('/') + QLatin1String(target));
    return g_root + QLatin1Char('/') + QLatin1String(target) + QLatin1Char('/') + QLatin1String(name);
}

// Puts the bytes that pick what a target does before a written file.
bool PrefixFile(const QString& path, const QByteArray& prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is in memory before WriteBytes opens the same path again and truncates it.
    const QByteArray text = file.readAll();
    file.close();
    return WriteBytes(path, prefix + text);
}

// A record's file as its tool writes it, after the byte that picks it.
template <class Record>
bool WriteRecordSeed(const char* target, const char* name, int first, const Record& record)
{
    // The record has to be saved first, because PrefixFile reads the finished file back and
    // rewrites it with the extra byte in front. If saving fails, the && skips the prefix.
    const QString path = Seed(target, name);
    return ParametersFile_SaveToFile(path, Record::sectionLine(), Record::count(), record.toValues(), Record::keys()) &&
           PrefixFile(path, QByteArray(1, char(first)));
}

// A contour file after the image's width and height.
bool WriteContoursSeed(const char* name, int width, int height, const Calculate::ContoursF& contours, int edge,
                       bool selections)
{
    const QString path = Seed("contours", name);
    // Width and height take one byte each, so neither may exceed 255; the largest image used below
    // is 200 x 150.
    return ContoursFile_Write(contours, path, edge, selections) &&
           PrefixFile(path, QByteArray(1, char(width)) + char(height));
}

// A little-endian TIFF of one 8-bit grey strip after its directory; the
// entries (tag, type 3 or 4, value) as given, in that order, so that a tag
// may come twice. The strip's offset is written where the value is 0.
QByteArray TiffWithEntries(const std::vector<std::array<quint32, 3>>& entries, const QByteArray& strip)
{
    // Gives the lowest bytes of a value, least significant first: le(273, 2) yields 0x11 0x01.
    const auto le = [](quint32 value, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b += char((value >> (8 * i)) & 0xff);
        return b;
    };
    // The strip starts after the 8-byte header, the 2-byte entry count, 12 bytes for each entry
    // and the 4-byte offset of the next directory. With 11 entries that is 8 + 2 + 132 + 4 = 146.
    const quint32 stripAt = 8 + 2 + 12 * quint32(entries.size()) + 4;
    // The length 4 is passed explicitly because the signature ends in a zero byte, which would
    // otherwise be taken for the end of the string. The 8 that follows places the directory
    // directly behind the header.
    QByteArray b = QByteArray("II*\0", 4) + le(8, 4) + le(quint32(entries.size()), 2);
    for (const auto& e : entries) {
        // Tag 273 holds the strip offset. Its value depends on the number of entries, so the
        // caller passes 0 and the real offset is put in here.
        const quint32 value = e[0] == 273 && e[2] == 0 ? stripAt : e[2];
        // Each entry holds one value. A 16-bit value (type 3) sits in the first two bytes of the
        // 4-byte field, so two zero bytes follow it to keep the entry at 12 bytes.
        b += le(e[0], 2) + le(e[1], 2) + le(1, 4) + (e[1] == 3 ? le(value, 2) + le(0, 2) : le(value, 4));
    }
    // A next-directory offset of 0 ends the list of directories.
    return b + le(0, 4) + strip;
}

bool WriteSer(const QString& path, int colorId, int type, int frames)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    // One 6 x 4 image serves for all frames; the header takes its size and depth from it, so the
    // two cannot disagree.
    const cv::Mat frame = TestImage_Ramp(6, 4, type);
    const int depth = CV_MAT_DEPTH(type) == CV_16U ? 16 : 8;
    if (!SER_WriteHeader(out, colorId, frame.cols, frame.rows, depth, frames))
        return false;
    for (int i = 0; i < frames; ++i)
        if (!SER_WriteFrame(out, frame))
            return false;
    return true;
}

// A SER of count 0 (frames counted from the file size) whose frames are
// followed by one date each, equal in pairs as a coarse capture clock gives.
bool WriteSerWithPairedTimes(const QString& path)
{
    const int frames = 10;
    if (!WriteSer(path, 0, CV_8UC1, frames))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    // In a SER header the frame count is the 32-bit field at byte 38. Only this field is cleared;
    // the ten frames stay, so the file size still tells how many there are.
    std::memset(bytes.data() + 38, 0, 4);
    const qint64 night = 638000000000000000LL;
    for (int n = 0; n < frames; ++n) {
        char date[8];
        // The integer division gives two neighbouring frames the same date: frames 4 and 5 both
        // get night + 200000. SER dates count in units of 100 ns, so the pairs lie 10 ms apart.
        qToLittleEndian<qint64>(night + 100000LL * (n / 2), date);
        bytes.append(date, 8);
    }
    return WriteBytes(path, bytes);
}

// A 16-bit FITS of 4 x 2 samples after the cards given (each padded to 80
// characters, END added).
QByteArray FitsWithCards(const std::vector<QByteArray>& cards)
{
    QByteArray header;
    // The third argument cuts a card longer than 80 characters, so one long card cannot shift
    // those after it.
    for (const QByteArray& card : cards)
        header += card.leftJustified(80, ' ', true);
    header += QByteArray("END").leftJustified(80, ' ');
    QByteArray data;
    // FITS stores the high byte first, so sample i is i * 30 * 256 + i. From i = 5 on the top bit
    // is set and the stored 16-bit value is negative; a positive BZERO then shifts the range.
    for (int i = 0; i < 8; ++i)
        data += QByteArray(1, char(i * 30)) + char(i);
    // FITS files consist of 2880-byte blocks. The header is filled up with spaces and the 16 data
    // bytes with zeros, so the data starts exactly at the second block.
    return header.leftJustified(2880, ' ') + data.leftJustified(2880, '\0');
}

bool WriteAvi(const QString& path, bool grey)
{
    AVIWriter writer;
    if (!writer.Open(QFile::encodeName(path).constData(), 8, 6, grey))
        return false;
    // Each frame is 40 brighter than the one before, so frames can be told apart; cv::Mat addition
    // saturates at 255 instead of wrapping.
    for (int i = 0; i < 3; ++i)
        if (!writer.WriteMat(TestImage_Ramp(8, 6, grey ? CV_8UC1 : CV_8UC3) + cv::Scalar::all(40 * i), i, grey))
            return false;
    // Closing is part of writing the file, so its result decides as well.
    return writer.Close();
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vmq_fuzz_seeds FOLDER\n");
        return 2;
    }
    g_root = QFile::decodeName(argv[1]);
    // Collects the results with &=, which, unlike &&, still evaluates the right side after a
    // failure. One seed that cannot be written therefore does not keep the later ones from being
    // made.
    bool ok = true;
    // Images of every kind the readers take, small and odd-sized.
    const struct {
        const char* name;
        int type;
    } images[] = {{"grey8.png", CV_8UC1}, {"colour16.png", CV_16UC3}, {"grey16.tif", CV_16UC1},
                  {"colour8.tif", CV_8UC3}, {"colour.jpg", CV_8UC3},  {"grey.jpg", CV_8UC1},
                  {"colour.bmp", CV_8UC3},  {"grey16.pgm", CV_16UC1}, {"colour.ppm", CV_8UC3}};
    for (const auto& i : images) {
        // The odd width matters for formats with padded rows: 7 colour pixels make 21 bytes, which
        // a BMP fills up to 24.
        ok &= SaveMatToFile(TestImage_Ramp(7, 5, i.type), Seed("image", i.name), 1);
        ok &= SaveMatToFile(TestImage_Ramp(6, 4, i.type), Seed("fileslist", i.name), 1);
    }
    // The header target: each format as the program writes it, and headers
    // that read only as their decoders read them.
    for (const auto& i : images)
        ok &= SaveMatToFile(TestImage_Ramp(9, 6, i.type), Seed("header", i.name), 1);
    // Has a comment line after the signature, leading zeros in the width and a comment right after
    // it. The size is 7 x 5, which the 35 sample bytes match.
    ok &= WriteBytes(Seed("header", "comments.pgm"), QByteArray("P5\n# c\n0007 #x\n5\n255\n") + QByteArray(35, '\x40'));
    // The comment starts directly behind a digit. If the rest of that line is skipped the image is
    // 3 x 2; if the 7 is taken as the height it is 3 x 7, and the 21 bytes are enough for either.
    ok &= WriteBytes(Seed("header", "after-number.pgm"), QByteArray("P5 3#7\n2 255\n") + QByteArray(21, '\x40'));
    // A plain PBM gives its pixels as text digits and has no maximum value after the size.
    ok &= WriteBytes(Seed("header", "plain.pbm"), QByteArray("P1\n4 2\n1 0 1 0\n0 1 0 1\n"));
    // Width (256) and height (257) each come twice with different types and values. The first of
    // each, 12 x 4, matches the 48 bytes of the strip; the second, 5 x 9, does not. The 0 of tag
    // 273 becomes the strip's offset.
    ok &= WriteBytes(Seed("header", "repeated.tif"),
                     TiffWithEntries({{256, 4, 12}, {256, 3, 5}, {257, 4, 4}, {257, 3, 9}, {258, 3, 8}, {259, 3, 1},
                                      {262, 3, 1}, {273, 4, 0}, {277, 3, 1}, {278, 4, 4}, {279, 4, 48}},
                                     QByteArray(48, '\x20')));
    {
        // Rows stored top-down: a negative height.
        QFile bmp(Seed("header", "colour.bmp"));
        // Reads the BMP that the loop above saved for this target, so this block has to come after
        // it.
        QByteArray bytes = bmp.open(QIODevice::ReadOnly) ? bmp.readAll() : QByteArray();
        bmp.close();
        // The height occupies bytes 22 to 25, and a shorter file must not be indexed there.
        ok &= bytes.size() > 26;
        if (bytes.size() > 26) {
            // The two low bytes are enough for a height of 6. It becomes -6, written as FA FF FF
            // FF; the pixel rows themselves stay as they are.
            const qint32 height = -qint32(quint8(bytes[22]) | quint8(bytes[23]) << 8);
            for (int i = 0; i < 4; ++i)
                bytes[22 + i] = char((quint32(height) >> (8 * i)) & 0xff);
            ok &= WriteBytes(Seed("header", "top-down.bmp"), bytes);
        }
    }
    ok &= SaveMatToFits(TestImage_Ramp(7, 5, CV_16UC1), Seed("header", "grey16.fits"), 1);
    {
        // TIFF strips and tiles as other writers lay them out, for the
        // decoders' allocations: small tiles, a tile longer than its image,
        // deflate, BigTIFF, separate planes, an unassociated alpha.
        const struct {
            const char* name;
            int type;
            // The rows below set either a tile size or rowsPerStrip and leave the other at 0.
            int tileWidth, tileLength, rowsPerStrip;
            bool planar, deflate, big;
            // The value 2 is TIFF's code for unassociated alpha; the images without an extra
            // channel have -1.
            int extraSample;
        } tiffs[] = {{"tiles16-grey8.tif", CV_8UC1, 16, 16, 0, false, false, false, -1},
                     {"tile-longer-rgb8.tif", CV_8UC3, 16, 48, 0, false, false, false, -1},
                     {"tiles-deflate-grey16.tif", CV_16UC1, 16, 16, 0, false, true, false, -1},
                     {"bigtiff-tiles-rgb16.tif", CV_16UC3, 16, 16, 0, false, false, true, -1},
                     {"planar-strips-rgb16.tif", CV_16UC3, 0, 0, 2, true, false, false, -1},
                     {"planar-tiles-rgb8.tif", CV_8UC3, 16, 16, 0, true, true, false, -1},
                     {"rgba-unassociated8.tif", CV_8UC4, 0, 0, 3, false, false, false, 2}};
        for (const auto& t : tiffs) {
            TestTiff tiff;
            // At 21 x 9 the image does not fill its tiles: two of width 16 are needed across, and
            // the second holds only 5 columns of the image. Strips of two rows leave a last strip
            // of one.
            tiff.samples = TestImage_Ramp(21, 9, t.type);
            tiff.tileWidth = t.tileWidth;
            tiff.tileLength = t.tileLength;
            tiff.rowsPerStrip = t.rowsPerStrip;
            tiff.planar = t.planar;
            tiff.deflate = t.deflate;
            tiff.big = t.big;
            tiff.extraSample = t.extraSample;
            ok &= WriteBytes(Seed("header", t.name), TestTiff_Bytes(tiff));
        }
    }

    ok &= SaveMatToFits(TestImage_Ramp(7, 5, CV_16UC1), Seed("fits", "grey16.fits"), 1);
    ok &= SaveMatToFits(TestImage_Ramp(5, 3, CV_16UC3), Seed("fits", "colour16.fits"), 0);
    ok &= SaveMatToFits(TestImage_Ramp(4, 4, CV_16UC1), Seed("fileslist", "grey16.fits"), 1);
    {
        // Cards in the formats the standard allows beside the fixed one, and
        // values the reader refuses.
        const QByteArray simple("SIMPLE  =                    T");
        // The mandatory cards in fixed format, with each value ending in column 30.
        const QByteArray layout[] = {"BITPIX  =                   16", "NAXIS   =                    2",
                                     "NAXIS1  =                    4", "NAXIS2  =                    2"};
        // Builds a header whose first card and closing cards vary around the same layout. SIMPLE
        // has to be the first card of a FITS file, so it is passed separately.
        const auto cards = [&](const QByteArray& first, std::vector<QByteArray> more) {
            std::vector<QByteArray> all{first, layout[0], layout[1], layout[2], layout[3]};
            all.insert(all.end(), more.begin(), more.end());
            return FitsWithCards(all);
        };
        // 3.2768D4 is 32768 with the Fortran exponent letter D, which C number parsers do not
        // accept. The logical T also stands right after the equals sign instead of in column 30.
        ok &= WriteBytes(Seed("fits", "free-simple-d-exponent.fits"),
                         cards("SIMPLE  = T / free format", {"BZERO   = 3.2768D4 / offset", "BSCALE  = 1.0D0"}));
        // The number runs past column 30, with its exponent behind that point. A reader that
        // stopped there would get 3.2768 instead of 32768.
        ok &= WriteBytes(Seed("fits", "long-free-value.fits"),
                         cards(simple, {"BZERO   = 3.27680000000000000000000E+04 / offset"}));
        // Nine characters and 19 spaces put the first digit in column 29, so the value crosses
        // column 30. Cut off there, 32768 would read as 32.
        ok &= WriteBytes(Seed("fits", "value-at-column-30.fits"),
                         cards(simple, {"BZERO   =" + QByteArray(19, ' ') + "32768 / offset"}));
        // Calls FitsWithCards directly, because the cards helper would insert the regular NAXIS1.
        // The width is written as a real number where an integer belongs.
        ok &= WriteBytes(Seed("fits", "naxis1-not-integer.fits"),
                         FitsWithCards({simple, layout[0], layout[1], "NAXIS1  = 1.6E1 / 0000000000016", layout[3]}));
        ok &= WriteBytes(Seed("fits", "bscale-nan.fits"), cards(simple, {"BSCALE  = NAN", "BZERO   = INF"}));
    }

    // The number after the path is the SER colour ID and has to suit the image type: 100 and 101
    // stand for RGB and BGR, with three samples per pixel, while 0 and 8 have one.
    ok &= WriteSer(Seed("ser", "mono8.ser"), 0, CV_8UC1, 3);
    ok &= WriteSer(Seed("ser", "bayer16.ser"), 8, CV_16UC1, 2);
    ok &= WriteSer(Seed("ser", "rgb8.ser"), 100, CV_8UC3, 2);
    ok &= WriteSer(Seed("ser", "bgr16.ser"), 101, CV_16UC3, 2);
    ok &= WriteSerWithPairedTimes(Seed("ser", "count0-paired-times.ser"));

    ok &= WriteAvi(Seed("avi", "grey.avi"), true);
    ok &= WriteAvi(Seed("avi", "colour.avi"), false);
    {
        // Capture layouts: dropped frames and a palette change without an
        // index, a super index, the sizes a capture writes when it starts.
        std::vector<cv::Mat> frames;
        // Four frames at positions 0 to 3, each 30 brighter than the last. The width of 5 is not a
        // multiple of 4, so DIB rows need padding.
        for (int i = 0; i < 4; ++i)
            frames.push_back(TestImage_Ramp(5, 3, CV_8UC1) + cv::Scalar::all(30 * i));
        // Each layout below starts from the defaults in an object of its own, so no setting
        // carries over from one file to the next.
        DibAviLayout dropped;
        dropped.index = false;
        dropped.droppedBefore = {{0, 1}, {2, 2}};
        dropped.paletteBefore[2] = {{10, {cv::Vec3b(200, 10, 10), cv::Vec3b(10, 200, 10)}}};
        ok &= DibAvi_Write(Seed("avi", "dib-dropped-palette.avi"), frames, dropped);
        DibAviLayout super;
        super.index = false;
        super.superIndexListings = 2;
        ok &= DibAvi_Write(Seed("avi", "dib-super-index.avi"), frames, super);
        DibAviLayout started;
        started.index = false;
        started.sizesAtStart = true;
        started.tailBytes = 1;
        started.padBytes = false;
        ok &= DibAvi_Write(Seed("avi", "dib-sizes-at-start.avi"), frames, started);
        // Frames past the index (a second RIFF left as a crash leaves it),
        // index entries that name empty chunks or the chunk index itself,
        // frames in 'rec ' lists.
        DibAviLayout crashed;
        crashed.index = false;
        crashed.superIndexListings = 1;
        crashed.chunkIndexLastAtItself = true;
        // The split falls inside the four frames, so the second RIFF really has frames in it.
        crashed.secondRiffFrom = 2;
        ok &= DibAvi_Write(Seed("avi", "dib-crashed-second-riff.avi"), frames, crashed);
        DibAviLayout lying;
        lying.droppedBefore = {{1, 3}};
        lying.droppedIndexedAsFrames = true;
        // One less than the four frames, so the index does not cover the whole video.
        lying.indexedFrames = 3;
        lying.indexedTwice = {0};
        ok &= DibAvi_Write(Seed("avi", "dib-lying-index.avi"), frames, lying);
        DibAviLayout rec;
        rec.index = false;
        rec.recLists = true;
        rec.streamLength = 0;
        ok &= DibAvi_Write(Seed("avi", "dib-rec-lists.avi"), frames, rec);
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // A missing ffmpeg only leaves this seed out; it does not count as a failure.
    if (!ffmpeg.isEmpty()) {
        // A compressed video whose frames come out of order (B-frames).
        const int result = QProcess::execute(
            ffmpeg, {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=16x12:rate=25"),
                     QStringLiteral("-frames:v"), QStringLiteral("5"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                     QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("5"),
                     Seed("avi", "bframes.avi")});
        // QProcess::execute waits for the program and returns a negative value if it could not
        // start or crashed, so only a regular exit with status 0 passes.
        ok &= result == 0;
    }

    const cv::Mat scene = Dng_TestSceneRGB(64, 48, 4095);
    DngOptions options;
    ok &= Dng_WriteCfa(Seed("raw", "cfa.dng"), Dng_MosaicRGGB(scene), options);
    // The same options object is used again, so the plain file has to be written before these
    // changes; neutral.dng then has both the neutral and the orientation.
    options.asShotNeutral = true;
    options.orientation = 6;
    ok &= Dng_WriteCfa(Seed("raw", "neutral.dng"), Dng_MosaicRGGB(scene), options);
    DngOptions mono;
    mono.monochrome = true;
    // cv::Mat takes rows first, so this image is 64 wide and 48 high like the scene.
    cv::Mat grey(48, 64, CV_16UC1, cv::Scalar(1000));
    ok &= Dng_WriteCfa(Seed("raw", "mono.dng"), grey, mono);

    // The stand-in helper's scripts: sound, refused, impossible, cut short, crashed.
    ok &= WriteBytes(Seed("rawhelper", "sound.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 64, 48)));
    // The second reply swaps the sides. The byte count stays at 18432, so comparing the memory
    // size alone would not show the difference.
    ok &= WriteBytes(Seed("rawhelper", "rotated.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 48, 64)));
    // Put together by hand from the mode byte and a single refusing reply, without memory or a
    // second reply.
    ok &= WriteBytes(Seed("rawhelper", "refused.dng"), QByteArray(1, char(RawHelperStandIn::Whole)) + StandIn_Reply(false, 0, 0));
    // Both sides fit a signed 32-bit integer, but width * height * 6 is 2^64 + 7795244. In
    // unsigned 64-bit arithmetic it wraps to 7795244, which looks like a possible image size.
    ok &= WriteBytes(Seed("rawhelper", "overflow.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 2147450910, 1431677591)));
    // The second reply doubles both sides. The image needs 128 * 96 * 6 = 73728 bytes, which fits
    // the 1048576 given, so the memory size is no reason to refuse it.
    ok &= WriteBytes(Seed("rawhelper", "larger.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 1 << 20, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 128, 96)));
    // The sizes agree, but 100 bytes are far fewer than the 18432 the image needs.
    ok &= WriteBytes(Seed("rawhelper", "short-memory.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 100, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 64, 48)));
    ok &= WriteBytes(Seed("rawhelper", "half.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Half,
                                   StandIn_Reply(true, 64, 48, 64, 48)));
    ok &= WriteBytes(Seed("rawhelper", "abort.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 0, RawHelperStandIn::Abort, QByteArray()));

    RawParameters raw;
    ok &= ParametersFile_SaveToFile(Seed("parameters", "raw.qr1"), RawParameters::sectionLine(), 9, raw.toValues(),
                                    RawParameters::keys());
    ok &= PointsFile_Write(Seed("parameters", "points.txt"), {QPointF(1, 2), QPointF(3.5, 4), QPointF(10, 20)});
    // Every record's default file, and a few with values off the defaults.
    ok &= WriteRecordSeed("records", "raw.qr1", FuzzRecord_Raw, RawParameters());
    // This object is used again for the curves target further down, so its changed values reach
    // both corpora.
    CurvesParams curves;
    curves.offsets[5] = -12;
    curves.channel = 3;
    curves.presets[1] = 17;
    ok &= WriteRecordSeed("records", "curves.qc1", FuzzRecord_Curves, curves);
    // The braces fill the members in the order of their declaration, so reordering them in the
    // struct would change this seed.
    ok &= WriteRecordSeed("records", "decoder.qc2", FuzzRecord_Decoder, DecoderParams{3, 16.0, 0});
    ok &= WriteRecordSeed("records", "wiener.qd1", FuzzRecord_Wiener, DeconvolutionWienerParams());
    DeconvolutionRLucyParams rlucy;
    rlucy.mode = 2;
    rlucy.filename_kernel = QStringLiteral("/tmp/psf.png");
    ok &= WriteRecordSeed("records", "rlucy.qd2", FuzzRecord_RLucy, rlucy);
    ok &= WriteRecordSeed("records", "hdr.qh1", FuzzRecord_Hdr, HdrParams{20, 30000, true, 40});
    ok &= WriteRecordSeed("records", "localcontrast.ql1", FuzzRecord_LocalContrast, LocalContrastParams());
    ok &= WriteRecordSeed("records", "noise.qn1", FuzzRecord_Noise, NoiseFilterParams());
    ok &= WriteRecordSeed("records", "psf.qp1", FuzzRecord_Psf, PsfGenerateParams());
    ok &= WriteRecordSeed("records", "sharpen.qs1", FuzzRecord_Sharpen, SharpenParams());
    ok &= WriteRecordSeed("records", "vancittert.qv1", FuzzRecord_VanCittert, VanCittertBatch());
    ok &= WriteRecordSeed("records", "wavelets.qw1", FuzzRecord_Wavelets, WaveletsParams());
    ok &= WriteRecordSeed("records", "analyzeds.qz2", FuzzRecord_AnalyzeDS, AnalyzeDSParams());
    ok &= WriteRecordSeed("records", "analyze.qz1", FuzzRecord_Analyze, AnalyzeParams());

    // Curves files on each kind of image.
    for (int type = 0; type < 4; ++type) {
        // The digit works for a single figure only, which the four types keep to. The type is also
        // the byte in front of the file; types 0 and 1 get the default curves, 2 and 3 the changed
        // ones.
        const QByteArray name = QByteArray("curves-") + char('0' + type) + ".qc1";
        ok &= WriteRecordSeed("curves", name.constData(), type, type < 2 ? CurvesParams() : curves);
    }

    // Contour files: a square and a circle on a small image, two contours on a larger one.
    const Calculate::ContourF square{QPointF(10, 10), QPointF(40, 10), QPointF(40, 30), QPointF(10, 30)};
    const Calculate::ContourF circle = Calculate::Contour_Circle(cv::Point(30, 25), 12, 24);
    ok &= WriteContoursSeed("square.qc9", 64, 48, {square}, 5, true);
    ok &= WriteContoursSeed("circle.qc9", 64, 48, {circle}, 12, false);
    // 200 and 150 lie above 127, so their bytes are negative where char is signed and give the
    // right size only when read as unsigned.
    ok &= WriteContoursSeed("two.qc9", 200, 150, {square, circle}, 0, true);

    // GIFs as the export writes them, and screens sized by their first image.
    ok &= CreateGIFfromMats({TestImage_Ramp(7, 5, CV_8UC3), TestImage_Ramp(7, 5, CV_8UC3) + cv::Scalar::all(60)},
                            Seed("gif", "export.gif"), 16, 10);
    // In GIF's order of left, top, width and height, the first image ends at 32 x 22, while the
    // screen itself is given as 0 x 0.
    ok &= WriteBytes(Seed("gif", "zero-screen.gif"), TestGif_Build(0, 0, {{30, 20, 2, 2}, {0, 0, 1, 1}}));
    // Only the width is 0; the height of 9 is larger than the 1 + 3 rows the image reaches.
    ok &= WriteBytes(Seed("gif", "zero-width.gif"), TestGif_Build(0, 9, {{5, 1, 3, 3}}));
    if (!ok)
        std::fprintf(stderr, "vmq_fuzz_seeds: a seed could not be written\n");
    // A failure is reported once, after all seeds were tried, so the folder may hold a partial
    // corpus when the status is 1.
    return ok ? 0 : 1;
}
