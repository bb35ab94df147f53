// Image files in the layouts other programs write, read as their samples
// say: TIFF strips and tiles counted as the decoder allocates them (a tile
// much larger than its image is refused from the header), separate planes,
// unassociated alpha and 16-bit MinIsWhite read by libtiff (the tags read
// as libtiff reads them) and turned by their Orientation tag as OpenCV turns
// the files it reads, run-length BMP by our decoder; a
// layout that no decoder here reads right is refused with a line naming it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "support/ExternalTools.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"
#include "support/TestTiff.h"

namespace {
// The file's image as the program shows it: file order red, green, blue
// becomes blue, green, red; alpha is dropped.
cv::Mat Shown(const cv::Mat& samples)
{
    cv::Mat out = samples;
    if (samples.channels() == 3)
        cv::cvtColor(samples, out, cv::COLOR_RGB2BGR);
    else if (samples.channels() == 4)
        cv::cvtColor(samples, out, cv::COLOR_RGBA2BGR);
    else if (samples.channels() == 2)
        cv::extractChannel(samples, out, 0);
    return out;
}

// Samples in file order with every channel different and an alpha that is
// neither 0 nor full where there is one.
cv::Mat Samples(int width, int height, int depth, int channels)
{
    cv::Mat m(height, width, CV_MAKETYPE(depth, channels));
    const double top = depth == CV_8U ? 255.0 : depth == CV_16U ? 65535.0 : 1.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double v = std::fmod(0.013 * (x + 1) * (c + 2) + 0.029 * (y + 1) * (3 - c % 3), 1.0);
                if (c == 3)
                    v = 0.25 + 0.5 * v;  // alpha
                const double s = depth == CV_32F ? v : std::round(v * top);
                if (depth == CV_8U)
                    m.ptr<uchar>(y)[x * channels + c] = uchar(s);
                else if (depth == CV_16U)
                    m.ptr<quint16>(y)[x * channels + c] = quint16(s);
                else
                    m.ptr<float>(y)[x * channels + c] = float(s);
            }
    return m;
}

QString Write(const TestFolder& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.file(QLatin1String(name));
    EXPECT_TRUE(TestFile_Write(path, bytes));
    return path;
}

// The program's image of the file, with the expectation on the reason.
cv::Mat ReadExpecting(const QString& path, const char* reason)
{
    cv::Mat image;
    QString given;
    const bool read = ReadImageFile_ToMat(path, image, &given);
    EXPECT_EQ(read, *reason == '\0') << given.toStdString();
    if (*reason != '\0') {
        EXPECT_TRUE(given.startsWith(QLatin1String(reason))) << given.toStdString();
        return cv::Mat();
    }
    return image;
}

struct TiffCase {
    const char* name;
    TestTiff tiff;
    const char* reason;  // empty: read, with the samples of the file
};

void PrintTo(const TiffCase& c, std::ostream* os)
{
    *os << c.name;
}

class TiffLayouts : public ::testing::TestWithParam<TiffCase>
{
};

TestTiff Tiff(const cv::Mat& samples)
{
    TestTiff t;
    t.samples = samples;
    return t;
}

TestTiff Tiled(TestTiff t, int width, int length)
{
    t.tileWidth = width;
    t.tileLength = length;
    return t;
}

// A header declaring a tile or strip whose data the file holds only the start of.
TestTiff Cut(TestTiff t, qint64 kept)
{
    t.pieceBytesKept = kept;
    return t;
}

TestTiff Planar(TestTiff t)
{
    t.planar = true;
    return t;
}

TestTiff Deflated(TestTiff t)
{
    t.deflate = true;
    return t;
}

TestTiff Big(TestTiff t)
{
    t.big = true;
    return t;
}

TestTiff Strips(TestTiff t, int rows)
{
    t.rowsPerStrip = rows;
    return t;
}

TestTiff Alpha(TestTiff t, int extra)
{
    t.extraSample = extra;
    return t;
}

TestTiff Photometric(TestTiff t, int photometric)
{
    t.photometric = photometric;
    return t;
}

// A tag stored in another integer type; libtiff reads it all the same.
TestTiff Typed(TestTiff t, int tag, int type)
{
    t.tagTypes[tag] = type;
    return t;
}

TestTiff MinIsWhite(TestTiff t)
{
    return Photometric(t, 0);
}

std::vector<TiffCase> TiffCases()
{
    const cv::Mat grey9 = Samples(9, 9, CV_8U, 1);
    const cv::Mat rgb16 = Samples(13, 7, CV_16U, 3);
    const cv::Mat rgba8 = Samples(11, 6, CV_8U, 4);
    return {
        // Tiles as writers make them: sides of multiples of 16 over the image.
        {"TileOverASmallImage", Tiled(Tiff(grey9), 16, 16), ""},
        {"TilesOfALargerImage", Tiled(Tiff(Samples(300, 200, CV_8U, 3)), 128, 64), ""},
        {"TileOf512OverASmallImage", Tiled(Tiff(Samples(100, 90, CV_8U, 1)), 512, 512), ""},
        {"DeflatedTiles16Bit", Deflated(Tiled(Tiff(rgb16), 16, 16)), ""},
        {"StripRowsBeyondTheImage", Strips(Tiff(grey9), 16777215), ""},
        // A 9 x 9 image in one tile of 64 x 16777215 pixels once took 4.2 GB
        // (4 bytes a pixel of the tile); 16 x 16777215 1.1 GB, also as
        // BigTIFF and with a deflate tile.
        {"TileOf64x16777215For9x9", Cut(Tiled(Tiff(grey9), 64, 16777215), 81),
         "TIFF tile of 64 x 16777215 pixels much larger than the image of 9 x 9 pixels (4096 MB to decode it)"},
        {"TileOf16x16777215For9x9", Cut(Tiled(Tiff(grey9), 16, 16777215), 81),
         "TIFF tile of 16 x 16777215 pixels much larger than the image of 9 x 9 pixels (1024 MB to decode it)"},
        {"BigTiffTileOf16x16777215", Big(Cut(Tiled(Tiff(grey9), 16, 16777215), 81)),
         "TIFF tile of 16 x 16777215 pixels much larger than the image of 9 x 9 pixels"},
        {"DeflateTileOf16x16777215", Deflated(Cut(Tiled(Tiff(grey9), 16, 16777215), 4096)),
         "TIFF tile of 16 x 16777215 pixels much larger than the image of 9 x 9 pixels"},
        // 16-bit samples are decoded as stored: 2 bytes a sample.
        {"TileOf16BitSamples", Cut(Tiled(Tiff(rgb16), 4096, 4096), 546),
         "TIFF tile of 4096 x 4096 pixels much larger than the image of 13 x 7 pixels (96 MB to decode it)"},
        // Separate planes: libtiff reads them (OpenCV took them as interleaved).
        {"Planar16BitRgb", Planar(Tiff(rgb16)), ""},
        {"Planar16BitRgbStripsDeflated", Deflated(Strips(Planar(Tiff(rgb16)), 3)), ""},
        {"Planar8BitRgbTiled", Tiled(Planar(Tiff(Samples(40, 33, CV_8U, 3))), 16, 16), ""},
        {"PlanarFloatRgb", Planar(Tiff(Samples(6, 5, CV_32F, 3))), ""},
        {"PlanarGreyAndAlpha", Alpha(Planar(Tiff(Samples(6, 5, CV_16U, 2))), 2), ""},
        // Unassociated alpha: the colours as stored, not multiplied by it.
        {"UnassociatedAlpha8Bit", Alpha(Tiff(rgba8), 2), ""},
        {"UnassociatedAlpha8BitTiled", Tiled(Alpha(Tiff(rgba8), 2), 16, 16), ""},
        {"UnassociatedAlpha16Bit", Alpha(Tiff(Samples(11, 6, CV_16U, 4)), 2), ""},
        // The tags that choose the decoder in any integer type libtiff reads
        // (read as interleaved, or multiplied by the alpha, when only SHORT counted).
        {"PlanarTagStoredAsByte", Typed(Planar(Tiff(rgb16)), 284, 1), ""},
        {"PlanarTagStoredAsSShort", Typed(Strips(Planar(Tiff(rgb16)), 3), 284, 8), ""},
        {"PlanarTagStoredAsSLong", Typed(Tiled(Planar(Tiff(rgb16)), 16, 16), 284, 9), ""},
        {"ExtraSamplesStoredAsByte", Typed(Alpha(Tiff(rgba8), 2), 338, 1), ""},
        {"ExtraSamplesStoredAsSShort", Typed(Alpha(Tiff(rgba8), 2), 338, 8), ""},
        {"SizeAndSamplesStoredAsByte", Typed(Typed(Typed(Tiff(Samples(9, 7, CV_8U, 3)), 256, 1), 257, 1), 277, 1),
         ""},
        // MinIsWhite: the largest sample is black, in every layout (OpenCV
        // handed out 16-bit samples as stored, a negative).
        {"MinIsWhite8Bit", MinIsWhite(Tiff(grey9)), ""},
        {"MinIsWhite16Bit", MinIsWhite(Tiff(Samples(13, 7, CV_16U, 1))), ""},
        {"MinIsWhite16BitTiledDeflated", Deflated(Tiled(MinIsWhite(Tiff(Samples(40, 20, CV_16U, 1))), 16, 16)), ""},
        {"MinIsWhite16BitWithAlpha", Alpha(MinIsWhite(Tiff(Samples(6, 5, CV_16U, 2))), 2), ""},
        {"MinIsWhite8BitPlanarWithAlpha", Planar(Alpha(MinIsWhite(Tiff(Samples(6, 5, CV_8U, 2))), 2)), ""},
        {"MinIsWhiteTagStoredAsByte", Typed(MinIsWhite(Tiff(Samples(13, 7, CV_16U, 1))), 262, 1), ""},
        // Grey with alpha above 8 bits: the grey as stored (OpenCV gave 8 bits).
        {"GreyAndUnassociatedAlpha16Bit", Alpha(Tiff(Samples(11, 6, CV_16U, 2)), 2), ""},
        {"GreyAndAssociatedAlpha16Bit", Alpha(Tiff(Samples(11, 6, CV_16U, 2)), 1), ""},
        {"GreyAndAlphaFloat", Alpha(Tiff(Samples(6, 5, CV_32F, 2)), 2), ""},
        {"MinIsWhiteFloat", MinIsWhite(Tiff(Samples(6, 5, CV_32F, 1))),
         "MinIsWhite TIFF of 32-bit float samples is not read"},
        // What no decoder here reads right is said.
        {"PlanarSigned16Bit", Planar(Tiff(cv::Mat(5, 6, CV_16SC3, cv::Scalar(100, -5, 7)))),
         "planar TIFF of 16-bit signed samples is not read"},
        {"PlanarYCbCr", Photometric(Planar(Tiff(Samples(6, 5, CV_8U, 3))), 6),
         "planar TIFF of photometric 6 with 3 samples a pixel is not read"},
    };
}
}  // namespace

TEST_P(TiffLayouts, AreReadAsTheirSamplesOrRefusedFromTheHeader)
{
    const TiffCase& c = GetParam();
    TestFolder folder;
    const QString path = Write(folder, "t.tif", TestTiff_Bytes(c.tiff));
    const cv::Mat image = ReadExpecting(path, c.reason);
    if (*c.reason != '\0')
        return;
    cv::Mat expected = Shown(c.tiff.samples);
    if (expected.depth() == CV_32F)
        expected.convertTo(expected, CV_16U, 65535.0);
    if (c.tiff.photometric == 0)
        expected.convertTo(expected, expected.depth(), -1.0, expected.depth() == CV_8U ? 255.0 : 65535.0);
    ASSERT_EQ(image.size(), expected.size());
    ASSERT_EQ(image.type(), expected.type());
    EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Files, TiffLayouts, ::testing::ValuesIn(TiffCases()),
                         [](const ::testing::TestParamInfo<TiffCase>& info) { return std::string(info.param.name); });

namespace {
struct MemoryCase {
    const char* name;
    // The file: samples of this size and type, separate planes or not, its
    // Orientation tag (0: none), MinIsWhite or not; made in the test, so that
    // no other test pays for its samples.
    int width, height, depth, channels;
    bool planar;
    int orientation;
    bool minIsWhite;
    // The address space the read may take beyond what the process holds, in
    // images of the file's samples (besides 3 MB for libtiff and the rest).
    double images;
    bool read;
};

TestTiff MemoryTiff(const MemoryCase& c)
{
    cv::Mat samples(c.height, c.width, CV_MAKETYPE(c.depth, c.channels));
    cv::RNG(93).fill(samples, cv::RNG::UNIFORM, 0.0, c.depth == CV_32F ? 1.0 : c.depth == CV_8U ? 256.0 : 65536.0);
    TestTiff t = Tiff(samples);
    t.planar = c.planar;
    t.orientation = c.orientation;
    if (c.minIsWhite)
        t.photometric = 0;
    return t;
}

void PrintTo(const MemoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class TiffMemory : public ::testing::TestWithParam<MemoryCase>
{
};

// The program's image of a file's samples.
cv::Mat Expected(const TestTiff& tiff)
{
    cv::Mat expected = Shown(tiff.samples);
    if (expected.depth() == CV_32F)
        expected.convertTo(expected, CV_16U, 65535.0);
    if (tiff.photometric == 0)
        expected.convertTo(expected, expected.depth(), -1.0, expected.depth() == CV_8U ? 255.0 : 65535.0);
    if (tiff.orientation == 6)
        cv::rotate(expected, expected, cv::ROTATE_90_CLOCKWISE);
    return expected;
}

// In the death test's child: the address space limited to what it holds and
// bytes more, so that an allocation past them fails as the system's would;
// the file read, its outcome said on stderr.
[[noreturn]] void ReadWithin(const QString& path, qint64 bytes, const TestTiff& tiff)
{
    // No worker threads, whose start under the limit would fail.
    cv::setNumThreads(0);
    const cv::Mat expected = Expected(tiff);
    // Every large buffer mapped afresh, none served from memory the C
    // library kept of the test's own freed buffers.
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    malloc_trim(0);
    const qint64 held = PeakMemory_AddressSpaceKb() * 1024;
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(held + bytes);
    if (held < 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::fprintf(stderr, "no limit set\n");
        std::_Exit(1);
    }
    cv::Mat image;
    QString reason;
    if (!ReadImageFile_ToMat(path, image, &reason))
        std::fprintf(stderr, "refused: %s\n", qPrintable(reason));
    else if (image.size() == expected.size() && image.type() == expected.type()
             && cv::norm(image, expected, cv::NORM_INF) == 0.0)
        std::fprintf(stderr, "the image of the file\n");
    else
        std::fprintf(stderr, "another image\n");
    std::_Exit(0);
}

std::vector<MemoryCase> MemoryCases()
{
    return {
        // Once the stored planes, the converted image, a third copy and the
        // file's mapping (3.8 images), and "decoding failed: Failed to allocate".
        {"PlanarRgb8BitInTwoImages", 1600, 1200, CV_8U, 3, true, 0, false, 2.0, true},
        {"PlanarRgb8BitTurnedInTwoImages", 1600, 1200, CV_8U, 3, true, 6, false, 2.0, true},
        {"MinIsWhite16BitInTwoImages", 1600, 1200, CV_16U, 1, false, 0, true, 2.0, true},
        {"PlanarFloatRgbInTwoImages", 800, 800, CV_32F, 3, true, 0, false, 2.0, true},
        // Refused before the read with the memory line (once after it, with
        // "the TIFF decoder gave no image" or "decoding failed").
        {"PlanarRgb8BitWithoutTheMemory", 1600, 1200, CV_8U, 3, true, 0, false, 0.0, false},
        {"PlanarRgb8BitWithoutTheMemoryToTurnIt", 1600, 1200, CV_8U, 3, true, 6, false, 1.0, false},
        {"ContiguousRgb8BitWithoutTheMemory", 1600, 1200, CV_8U, 3, false, 0, false, 0.0, false},
    };
}
}  // namespace

// A TIFF is read in at most two images of its samples: libtiff's reading
// puts the planes straight into the image and reads the file rather than
// mapping it; a TIFF whose reading cannot have the memory it needs is
// refused before the read with the memory line and its size. The limit is
// the system's own (the address space of a child process).
TEST_P(TiffMemory, IsReadInTwoImagesOrRefusedBeforeTheRead)
{
    const MemoryCase& c = GetParam();
    const TestTiff tiff = MemoryTiff(c);
    TestFolder folder;
    const QString path = Write(folder, "m.tif", TestTiff_Bytes(tiff));
    const qint64 image = qint64(tiff.samples.total() * tiff.samples.elemSize());
    const qint64 bytes = qint64(c.images * double(image)) + (qint64(3) << 20);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The line gives the file's size, as stored.
    const std::string said = c.read ? std::string("the image of the file")
                                    : "refused: not enough memory to decode " + std::to_string(c.width) + " x "
                                          + std::to_string(c.height) + " pixels";
    EXPECT_EXIT(ReadWithin(path, bytes, tiff), ::testing::ExitedWithCode(0), said);
}

INSTANTIATE_TEST_SUITE_P(Files, TiffMemory, ::testing::ValuesIn(MemoryCases()),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

namespace {
// The samples the peers' script writes: a formula both sides compute.
cv::Mat PeerSamples(int width, int height, int depth, int channels)
{
    cv::Mat m(height, width, CV_MAKETYPE(depth, channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                if (depth == CV_8U)
                    m.ptr<uchar>(y)[x * channels + c] = uchar((x * 7 + y * 13 + c * 50 + (c == 3 ? 60 : 0)) % 256);
                else
                    m.ptr<quint16>(y)[x * channels + c] = quint16((x * 1000 + y * 3000 + c * 20000) % 65536);
            }
    return m;
}

const char* const kPeerSamples =
    "import sys\nimport numpy as np\n"
    "def samples(w, h, c, dtype):\n"
    "    y, x, k = np.mgrid[0:h, 0:w, 0:c]\n"
    "    if dtype == np.uint8:\n"
    "        return ((x * 7 + y * 13 + k * 50 + np.where(k == 3, 60, 0)) % 256).astype(np.uint8)\n"
    "    return ((x * 1000 + y * 3000 + k * 20000) % 65536).astype(np.uint16)\n";
}  // namespace

// TIFFs from independent writers: tifffile's separate planes and tiles,
// Pillow's RGBA (unassociated alpha), libtiff's tiffcp retiling a file of
// ours. Each gives the samples its writer was handed.
TEST(ImageLayouts, TiffsOfOtherWritersGiveTheirSamples)
{
    TestFolder folder;
    const QString planar = folder.file("planar.tif"), tiles = folder.file("tiles.tif"),
                  bigTile = folder.file("bigtile.tif"), rgba = folder.file("rgba.tif");
    const QString written = SystemPython_Output(
        QLatin1String(kPeerSamples)
            + QStringLiteral("import tifffile\nfrom PIL import Image\n"
                             "tifffile.imwrite(sys.argv[1], samples(13, 7, 3, np.uint16).transpose(2, 0, 1), planarconfig='separate', "
                             "photometric='rgb')\n"
                             "tifffile.imwrite(sys.argv[2], samples(50, 40, 1, np.uint8)[:, :, 0], tile=(32, 32))\n"
                             "tifffile.imwrite(sys.argv[3], samples(100, 90, 3, np.uint8), tile=(512, 512), "
                             "photometric='rgb')\n"
                             "Image.fromarray(samples(11, 6, 4, np.uint8), 'RGBA').save(sys.argv[4])\n"
                             "print('written')\n"),
        {planar, tiles, bigTile, rgba});
    if (written != QLatin1String("written"))
        GTEST_SKIP() << "tifffile or Pillow not available";
    const struct {
        QString path;
        cv::Mat samples;
    } files[] = {{planar, PeerSamples(13, 7, CV_16U, 3)},
                 {tiles, PeerSamples(50, 40, CV_8U, 1)},
                 {bigTile, PeerSamples(100, 90, CV_8U, 3)},
                 {rgba, PeerSamples(11, 6, CV_8U, 4)}};
    for (const auto& f : files) {
        const cv::Mat image = ReadExpecting(f.path, "");
        ASSERT_EQ(image.size(), f.samples.size()) << f.path.toStdString();
        EXPECT_EQ(cv::norm(image, Shown(f.samples), cv::NORM_INF), 0.0) << f.path.toStdString();
    }

    const QString strips = folder.file("strips.tif"), retiled = folder.file("retiled.tif");
    const cv::Mat ours = TestImage_Ramp(70, 45, CV_8UC3);
    ASSERT_TRUE(SaveMatToFile(ours, strips, 1));
    QProcess tiffcp;
    tiffcp.start(QStringLiteral("tiffcp"), {QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("32"),
                                            QStringLiteral("-l"), QStringLiteral("16"), strips, retiled});
    if (!tiffcp.waitForFinished(20000) || tiffcp.exitCode() != 0)
        GTEST_SKIP() << "tiffcp not available";
    EXPECT_EQ(cv::norm(ReadExpecting(retiled, ""), ours, cv::NORM_INF), 0.0);
}


// The tags that choose the decoder stored in other integer types, and a
// 16-bit MinIsWhite image, held against the independent readers: tifffile's
// samples of the planes and of the unassociated alpha (Pillow does not open
// an ExtraSamples tag stored as BYTE), and for MinIsWhite both tifffile's stored samples (the image is their
// inverse) and libtiff's own RGBA reading (tiff2rgba), which turns them.
TEST(ImageLayouts, TiffTagsAndMinIsWhiteReadAsLibtiffAndTifffileReadThem)
{
    TestFolder folder;
    const QString planarByte = Write(folder, "planar-byte.tif",
                                     TestTiff_Bytes(Typed(Planar(Tiff(PeerSamples(13, 7, CV_16U, 3))), 284, 1)));
    const QString planarSShort = Write(folder, "planar-sshort.tif",
                                       TestTiff_Bytes(Typed(Planar(Tiff(PeerSamples(9, 5, CV_16U, 3))), 284, 8)));
    const QString alphaByte = Write(folder, "alpha-byte.tif",
                                    TestTiff_Bytes(Typed(Alpha(Tiff(PeerSamples(11, 6, CV_8U, 4)), 2), 338, 1)));
    const QString white = Write(folder, "white.tif", TestTiff_Bytes(MinIsWhite(Tiff(PeerSamples(17, 9, CV_16U, 1)))));
    const QString whiteRgba = folder.file("white-rgba.tif");
    const ExternalToolResult rgba =
        ExternalTool_Run(QStringLiteral("tiff2rgba"), {QStringLiteral("-c"), QStringLiteral("none"), white, whiteRgba});
    if (!rgba.started || rgba.exitCode != 0)
        GTEST_SKIP() << "tiff2rgba not available";
    const QString independent = SystemPython_Output(
        QLatin1String(kTestImage_PythonShown)
            + QStringLiteral("import sys\nimport tifffile\n"
                       "for path in sys.argv[1:3]:\n"
                       "    print(shown(tifffile.imread(path).transpose(1, 2, 0)))\n"
                       "print(shown(tifffile.imread(sys.argv[3])))\n"
                       "page = tifffile.TiffFile(sys.argv[4]).pages[0]\n"
                       "print(int(page.photometric), shown(65535 - page.asarray()))\n"
                       "print(shown(tifffile.imread(sys.argv[5])[:, :, 0]))\n"),
        {planarByte, planarSShort, alphaByte, white, whiteRgba});
    if (independent.isEmpty())
        GTEST_SKIP() << "tifffile not available";
    const QStringList expected = independent.split(QLatin1Char('\n'));
    ASSERT_EQ(expected.size(), 5) << independent.toStdString();
    EXPECT_EQ(TestImage_Described(ReadExpecting(planarByte, "")), expected[0]);
    EXPECT_EQ(TestImage_Described(ReadExpecting(planarSShort, "")), expected[1]);
    EXPECT_EQ(TestImage_Described(ReadExpecting(alphaByte, "")), expected[2]);
    const cv::Mat turned = ReadExpecting(white, "");
    EXPECT_EQ(QStringLiteral("0 ") + TestImage_Described(turned), expected[3]);
    // libtiff's RGBA reading gives 8 bits: within one level of ours.
    const QStringList eight = expected[4].split(QLatin1Char(' '));
    ASSERT_EQ(eight.size(), 5);
    const QByteArray bytes = QByteArray::fromHex(eight[4].toLatin1());
    ASSERT_EQ(bytes.size(), int(turned.total()));
    cv::Mat libtiff(turned.rows, turned.cols, CV_8UC1, const_cast<char*>(bytes.constData()));
    cv::Mat ours;
    turned.convertTo(ours, CV_8U, 1.0 / 257.0);
    EXPECT_LE(cv::norm(ours, libtiff, cv::NORM_INF), 1.0);
    EXPECT_GT(cv::norm(libtiff, cv::NORM_INF), 200.0);
}

namespace {
// A layout libtiff reads, and the contiguous file of the image it shows,
// which OpenCV reads.
struct OrientedCase {
    const char* name;
    TestTiff libtiff;
    TestTiff contiguous;
};

void PrintTo(const OrientedCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrientedTiffs : public ::testing::TestWithParam<OrientedCase>
{
};

TestTiff Oriented(TestTiff t, int orientation)
{
    t.orientation = orientation;
    return t;
}

std::vector<OrientedCase> OrientedCases()
{
    // 101 x 77: a quarter turn shows in the shape.
    const cv::Mat rgb16 = Samples(101, 77, CV_16U, 3), rgba8 = Samples(101, 77, CV_8U, 4);
    const cv::Mat grey16 = Samples(101, 77, CV_16U, 1), greyAlpha16 = Samples(101, 77, CV_16U, 2);
    cv::Mat rgb8, negative, grey;
    cv::cvtColor(rgba8, rgb8, cv::COLOR_RGBA2RGB);
    grey16.convertTo(negative, CV_16U, -1.0, 65535.0);
    cv::extractChannel(greyAlpha16, grey, 0);
    return {
        {"PlanarRgb16Bit", Planar(Tiff(rgb16)), Tiff(rgb16)},
        {"UnassociatedAlphaRgba8Bit", Alpha(Tiff(rgba8), 2), Tiff(rgb8)},
        {"MinIsWhite16Bit", MinIsWhite(Tiff(grey16)), Tiff(negative)},
        {"GreyAndUnassociatedAlpha16Bit", Alpha(Tiff(greyAlpha16), 2), Tiff(grey)},
    };
}
}  // namespace

// Each Orientation of the layouts libtiff reads turns the image as OpenCV
// turns the contiguous file of the same image, and as tifffile's stored
// samples turned by the tag's meaning (numpy) show it: 5 to 8 swap width
// and height. Once they showed as stored.
TEST_P(OrientedTiffs, AreTurnedAsTheContiguousFileAndTifffileSay)
{
    const OrientedCase& c = GetParam();
    TestFolder folder;
    QStringList paths;
    std::vector<cv::Mat> images;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = Write(folder, qPrintable(QStringLiteral("libtiff-%1.tif").arg(orientation)),
                                   TestTiff_Bytes(Oriented(c.libtiff, orientation)));
        const QString contiguous = Write(folder, qPrintable(QStringLiteral("contiguous-%1.tif").arg(orientation)),
                                         TestTiff_Bytes(Oriented(c.contiguous, orientation)));
        ImageHeaderInfo header, contiguousHeader;
        QString why;
        ASSERT_TRUE(ImageHeader_Check(path, header, why)) << why.toStdString();
        ASSERT_TRUE(ImageHeader_Check(contiguous, contiguousHeader, why)) << why.toStdString();
        ASSERT_EQ(header.decoder, ImageDecoder::LibTiff);
        ASSERT_EQ(contiguousHeader.decoder, ImageDecoder::OpenCV);
        const cv::Mat image = ReadExpecting(path, ""), opencv = ReadExpecting(contiguous, "");
        ASSERT_EQ(image.size(), orientation >= 5 ? cv::Size(77, 101) : cv::Size(101, 77));
        ASSERT_EQ(image.size(), opencv.size());
        ASSERT_EQ(image.type(), opencv.type());
        EXPECT_EQ(cv::norm(image, opencv, cv::NORM_INF), 0.0);
        paths << path;
        images.push_back(image);
    }
    const QString independent = SystemPython_Output(
        QLatin1String(kTestImage_PythonShown)
            + QStringLiteral("import sys\nimport tifffile\n"
                             "def seen(a, o):\n"
                             "    # Where the stored first row and column lie in the picture.\n"
                             "    return [a, a[:, ::-1], a[::-1, ::-1], a[::-1], a.swapaxes(0, 1), np.rot90(a, -1),\n"
                             "            np.rot90(a, -1)[::-1], np.rot90(a, 1)][o - 1]\n"
                             "for path in sys.argv[1:]:\n"
                             "    with tifffile.TiffFile(path) as f:\n"
                             "        page = f.pages[0]\n"
                             "        a = page.asarray()\n"
                             "        if int(page.planarconfig) == 2:\n"
                             "            a = a.transpose(1, 2, 0)\n"
                             "        if int(page.photometric) == 0:\n"
                             "            a = np.iinfo(a.dtype).max - a\n"
                             "        if a.ndim == 3 and a.shape[2] in (2, 4):\n"
                             "            a = a[:, :, :-1]\n"
                             "        if a.ndim == 3 and a.shape[2] == 1:\n"
                             "            a = a[:, :, 0]\n"
                             "        print(shown(seen(a, int(page.tags['Orientation'].value))))\n"),
        paths);
    if (independent.isEmpty())
        GTEST_SKIP() << "tifffile not available";
    const QStringList expected = independent.split(QLatin1Char('\n'));
    ASSERT_EQ(expected.size(), int(images.size()));
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(TestImage_Described(images[i]), expected[int(i)]) << "Orientation " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Files, OrientedTiffs, ::testing::ValuesIn(OrientedCases()),
                         [](const ::testing::TestParamInfo<OrientedCase>& info) { return std::string(info.param.name); });

namespace {
QByteArray LeBytes(quint32 value, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((value >> (8 * i)) & 0xff);
    return b;
}

// The palette of the test's run-length BMPs: index i is grey i (i x 17 for
// 16 colours), or blue i, green 255 - i, red i / 2.
QByteArray RunLengthPalette(bool four, bool greyPalette)
{
    QByteArray palette;
    for (int i = 0; i < (four ? 16 : 256); ++i) {
        const int v = four ? i * 17 : i;
        palette += char(v) + QByteArray(1, char(greyPalette ? v : 255 - v)) + QByteArray(1, char(greyPalette ? v : v / 2)) + '\0';
    }
    return palette;
}

// A run-length BMP (RLE8, or RLE4 with 16 colours) of the coded data given.
QByteArray RunLengthBmpFile(int width, int height, bool four, bool greyPalette, const QByteArray& data)
{
    const QByteArray palette = RunLengthPalette(four, greyPalette);
    const int offset = 14 + 40 + palette.size();
    QByteArray b = "BM" + LeBytes(quint32(offset + data.size()), 4) + LeBytes(0, 4) + LeBytes(quint32(offset), 4);
    b += LeBytes(40, 4) + LeBytes(quint32(width), 4) + LeBytes(quint32(height), 4) + LeBytes(1, 2)
         + LeBytes(four ? 4 : 8, 2) + LeBytes(four ? 2 : 1, 4) + LeBytes(quint32(data.size()), 4) + LeBytes(2835, 4)
         + LeBytes(2835, 4) + LeBytes(quint32(palette.size() / 4), 4) + LeBytes(0, 4);
    return b + palette + data;
}

// A run-length BMP (RLE8, or RLE4 with 16 colours) of the indices given,
// top row first, coded bottom-up as other writers code it: each row as runs
// of two pixels padded to an even width (the last run may pass the row's
// end), the top row as one absolute run, each row then its end of line.
QByteArray RunLengthBmp(const cv::Mat& indices, bool four, bool greyPalette)
{
    QByteArray data;
    for (int r = indices.rows - 1; r >= 0; --r) {
        const uchar* row = indices.ptr<uchar>(r);
        if (r == 0 && indices.cols >= 3) {
            // The top row as one absolute run, its bytes padded to 16 bits.
            QByteArray run;
            for (int x = 0; x < indices.cols; x += four ? 2 : 1)
                run += four ? char((row[x] << 4) | (x + 1 < indices.cols ? row[x + 1] : 0)) : char(row[x]);
            data += QByteArray(1, '\0') + char(indices.cols) + run + QByteArray(run.size() % 2, '\0');
            data += QByteArray(2, '\0');
            continue;
        }
        for (int x = 0; x < indices.cols; x += 2) {
            const int a = row[x], b = x + 1 < indices.cols ? row[x + 1] : 0;
            if (four)
                data += QByteArray(1, '\x02') + char((a << 4) | b);
            else
                data += QByteArray(1, '\x01') + char(a) + QByteArray(1, '\x01') + char(b);
        }
        data += QByteArray(2, '\0');
    }
    data += QByteArray("\x00\x01", 2);
    return RunLengthBmpFile(indices.cols, indices.rows, four, greyPalette, data);
}

// Each file's pixels as Pillow decodes them to RGB, "r,g,b" joined by blanks,
// a line a file; empty without Pillow.
QString PillowRgbPixels(const QStringList& paths)
{
    return SystemPython_Output(QStringLiteral("import sys\nfrom PIL import Image\nfor path in sys.argv[1:]:\n"
                                              "    im = Image.open(path).convert('RGB')\n"
                                              "    print(' '.join('%d,%d,%d' % p for p in im.getdata()))\n"),
                               paths);
}
}  // namespace

// Run-length BMP of odd width: OpenCV ran each row's padding pixel into the
// next row, so all but the bottom rows came out wrong. Ours clips it; held
// against the pixels the test coded and, for RLE8, Pillow's decoding.
TEST(ImageLayouts, RunLengthBmpOfOddWidthGivesItsPixels)
{
    TestFolder folder;
    QStringList paths, expectedPixels;
    for (const bool four : {false, true})
        for (const bool grey : {true, false}) {
            cv::Mat indices(5, 7, CV_8UC1);
            for (int y = 0; y < indices.rows; ++y)
                for (int x = 0; x < indices.cols; ++x)
                    indices.at<uchar>(y, x) = uchar(four ? (x + 3 * y) % 16 : (x * 31 + y * 17 + 5) % 256);
            const QString path = Write(folder, four ? (grey ? "g4.bmp" : "c4.bmp") : (grey ? "g8.bmp" : "c8.bmp"),
                                       RunLengthBmp(indices, four, grey));
            const cv::Mat image = ReadExpecting(path, "");
            ASSERT_EQ(image.size(), indices.size());
            ASSERT_EQ(image.channels(), grey ? 1 : 3);
            cv::Mat expected(indices.size(), grey ? CV_8UC1 : CV_8UC3);
            for (int y = 0; y < indices.rows; ++y)
                for (int x = 0; x < indices.cols; ++x) {
                    const int v = four ? indices.at<uchar>(y, x) * 17 : indices.at<uchar>(y, x);
                    if (grey)
                        expected.at<uchar>(y, x) = uchar(v);
                    else
                        expected.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(v), uchar(255 - v), uchar(v / 2));
                }
            EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0) << path.toStdString();
            cv::Mat rgb;
            cv::cvtColor(expected, rgb, grey ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
            QStringList pixels;
            for (int y = 0; y < rgb.rows; ++y)
                for (int x = 0; x < rgb.cols; ++x) {
                    const cv::Vec3b p = rgb.at<cv::Vec3b>(y, x);
                    pixels << QStringLiteral("%1,%2,%3").arg(p[0]).arg(p[1]).arg(p[2]);
                }
            // Pillow reads one 4-bit index too few of an odd absolute run: RLE8 only.
            if (!four) {
                paths << path;
                expectedPixels << pixels.join(QLatin1Char(' '));
            }
        }
    const QString pillow = PillowRgbPixels(paths);
    if (pillow.isEmpty())
        GTEST_SKIP() << "Pillow not available";
    EXPECT_EQ(pillow.split(QLatin1Char('\n')), expectedPixels);
}

// Runs past a row's end are cut: the row keeps its pixels, the next row
// starts where its end of line says, and a file of many such runs (a 1 x 1
// RLE8 BMP with 20 MB of them once took 2.7 s) decodes in one pass. Held
// against the pixels the test coded and Pillow's decoding, RLE8 and RLE4.
TEST(ImageLayouts, RunLengthBmpRunsPastTheRowAreCut)
{
    TestFolder folder;
    QStringList paths, expectedPixels;
    for (const bool four : {false, true}) {
        // Indices: RLE8 takes them as they are; RLE4 runs alternate the two
        // nibbles of the byte, so a run of byte 0x5a gives 5, 10, 5, ...
        const auto run = [four](int count, int index) {
            return QByteArray(1, char(count)) + char(four ? (index << 4) | ((index + 3) % 16) : index);
        };
        const auto at = [four](int index, int i) { return four ? (i % 2 == 0 ? index : (index + 3) % 16) : index; };
        const QByteArray endOfLine(2, '\0');
        QByteArray data;
        data += run(255, 9) + run(200, 4) + endOfLine;  // bottom row
        // Four pixels as they are, then a run cut to the one pixel left.
        data += four ? QByteArray("\x00\x04\x7c\x13", 4) : QByteArray("\x00\x04\x07\x0c\x01\x03", 6);
        data += run(255, 2) + endOfLine;
        data += run(3, 5) + run(255, 11) + endOfLine;
        for (int i = 0; i < 10000; ++i)
            data += run(255, 6 + i % 2);  // the top row, then far past it
        data += QByteArray("\x00\x01", 2);
        const int rows[4][5] = {{at(6, 0), at(6, 1), at(6, 2), at(6, 3), at(6, 4)},
                                {at(5, 0), at(5, 1), at(5, 2), at(11, 0), at(11, 1)},
                                {7, 12, 1, 3, at(2, 0)},
                                {at(9, 0), at(9, 1), at(9, 2), at(9, 3), at(9, 4)}};
        const QString path = Write(folder, four ? "past4.bmp" : "past8.bmp", RunLengthBmpFile(5, 4, four, false, data));
        const cv::Mat image = ReadExpecting(path, "");
        ASSERT_EQ(image.size(), cv::Size(5, 4));
        ASSERT_EQ(image.type(), CV_8UC3);
        QStringList pixels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const int v = four ? rows[y][x] * 17 : rows[y][x];
                EXPECT_EQ(image.at<cv::Vec3b>(y, x), cv::Vec3b(uchar(v), uchar(255 - v), uchar(v / 2)))
                    << (four ? "RLE4" : "RLE8") << " at " << x << ", " << y;
                pixels << QStringLiteral("%1,%2,%3").arg(v / 2).arg(255 - v).arg(v);
            }
        paths << path;
        expectedPixels << pixels.join(QLatin1Char(' '));
    }
    const QString pillow = PillowRgbPixels(paths);
    if (pillow.isEmpty())
        GTEST_SKIP() << "Pillow not available";
    EXPECT_EQ(pillow.split(QLatin1Char('\n')), expectedPixels);
}

// A float sample without a level of its own shows as 0 (+Inf once gave the
// brightest level, NaN 0 already).
TEST(ImageLayouts, NonFiniteFloatSamplesShowAsZero)
{
    TestFolder folder;
    cv::Mat samples(2, 3, CV_32FC1);
    const float inf = std::numeric_limits<float>::infinity();
    samples.at<float>(0, 0) = 0.5f;
    samples.at<float>(0, 1) = inf;
    samples.at<float>(0, 2) = -inf;
    samples.at<float>(1, 0) = std::numeric_limits<float>::quiet_NaN();
    samples.at<float>(1, 1) = 1.0f;
    samples.at<float>(1, 2) = 0.25f;
    const cv::Mat image = ReadExpecting(Write(folder, "f.tif", TestTiff_Bytes(Tiff(samples))), "");
    ASSERT_EQ(image.type(), CV_16UC1);
    const quint16 expected[] = {32768, 0, 0, 0, 65535, 16384};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.at<quint16>(i / 3, i % 3), expected[i]) << i;
}

// Float samples past 1 are white however large (1E5 and more once came out
// black: the conversion rounds through int).
TEST(ImageLayouts, FloatSamplesPastOneAreWhite)
{
    TestFolder folder;
    const cv::Mat samples = (cv::Mat_<float>(1, 5) << 2.0f, 1e5f, 3e38f, -1e10f, 0.75f);
    const cv::Mat image = ReadExpecting(Write(folder, "f.tif", TestTiff_Bytes(Tiff(samples))), "");
    ASSERT_EQ(image.type(), CV_16UC1);
    const quint16 expected[] = {65535, 65535, 65535, 0, 49151};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(image.at<quint16>(0, i), expected[i]) << i;
}
