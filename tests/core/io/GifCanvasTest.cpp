// The canvas Qt's GIF reader decodes a file's frames at, read from the
// blocks, and the one limit that the player and the export share.
#include <gtest/gtest.h>

#include <QImageReader>

#include "StreamFixtures.h"
#include "io/GifCanvas.h"
#include "io/GifEncoder.h"
#include "support/TestFiles.h"
#include "support/TestGif.h"
#include "support/TestImages.h"

// Sizes read as sizes in a failure's message.
void PrintTo(const QSize& size, std::ostream* os)
{
    *os << size.width() << " x " << size.height();
}

namespace {
struct CanvasCase {
    const char* name;
    int screenWidth;
    int screenHeight;
    std::vector<TestGifImage> images;
    QByteArray beforeImages;
    QSize canvas;   // what GifFile_Canvas reads
    QSize decoded;  // what Qt's reader decodes every frame at
};

void PrintTo(const CanvasCase& c, std::ostream* os)
{
    *os << c.name;
}

// A graphic control block whose first sub-block is empty: Qt reads the next
// byte (0x2c) as a block length and skips 44 bytes, a decoy image
// descriptor among them, before it reaches the terminator.
QByteArray EmptyControlBlockHidingAnImage()
{
    QByteArray blocks("\x21\xf9\x00", 3);
    blocks += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    blocks += QByteArray(35, '\x01');
    return blocks + QByteArray(1, '\0');
}

class GifCanvas : public ::testing::TestWithParam<CanvasCase>
{
};
}  // namespace

TEST_P(GifCanvas, IsWhatQtDecodesTheFramesAt)
{
    Fixture_EnsureGuiApplication();
    const CanvasCase& c = GetParam();
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("c.gif"));
    ASSERT_TRUE(TestFile_Write(path, TestGif_Build(c.screenWidth, c.screenHeight, c.images, c.beforeImages)));
    EXPECT_EQ(GifFile_Canvas(path), c.canvas);

    QImageReader reader(path);
    int frames = 0;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames)
        EXPECT_EQ(frame.size(), c.decoded) << "frame " << frames;
    EXPECT_EQ(frames, int(c.images.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, GifCanvas,
    ::testing::Values(
        CanvasCase{"screen", 40, 30, {{0, 0, 1, 1}, {5, 5, 1, 1}}, {}, QSize(40, 30), QSize(40, 30)},
        CanvasCase{"zeroScreenSizedByFirstImage", 0, 0, {{599, 599, 1, 1}, {0, 0, 1, 1}}, {}, QSize(600, 600),
                   QSize(600, 600)},
        CanvasCase{"zeroWidth", 0, 10, {{100, 0, 1, 1}, {0, 500, 1, 1}}, {}, QSize(101, 10), QSize(101, 10)},
        CanvasCase{"zeroHeight", 10, 0, {{0, 100, 1, 1}, {500, 0, 1, 1}}, {}, QSize(10, 101), QSize(10, 101)},
        CanvasCase{"zeroHeightWideImage", 10, 0, {{0, 0, 300, 200}}, {}, QSize(300, 200), QSize(10, 200)},
        CanvasCase{"zeroSizedFirstImage", 0, 0, {{599, 599, 0, 0}, {0, 0, 1, 1}}, {}, QSize(599, 599),
                   QSize(599, 599)},
        // Qt keeps the canvas of its first image.
        CanvasCase{"laterImagesDoNotGrowIt", 0, 0, {{0, 0, 1, 1}, {599, 599, 1, 1}}, {}, QSize(1, 1), QSize(1, 1)},
        // Qt clips such an image to the screen; the larger counts.
        CanvasCase{"firstImagePastTheScreen", 10, 10, {{599, 599, 1, 1}}, {}, QSize(600, 600), QSize(10, 10)},
        CanvasCase{"emptyControlBlockHidesNoImage", 0, 0, {{599, 599, 1, 1}}, EmptyControlBlockHidingAnImage(),
                   QSize(600, 600), QSize(600, 600)}));

TEST(GifCanvas, IsUnknownForNoFileAndForNoImage)
{
    TestFolder folder;
    EXPECT_FALSE(GifFile_Canvas(folder.file(QStringLiteral("missing.gif"))).isValid());
    EXPECT_FALSE(GifFile_Canvas(folder.path()).isValid());
    const QString pipe = folder.file(QStringLiteral("pipe.gif"));
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    EXPECT_FALSE(GifFile_Canvas(pipe).isValid());
    const QString path = folder.file(QStringLiteral("c.gif"));
    ASSERT_TRUE(TestFile_Write(path, QByteArray("GIF89a\x00\x00", 8)));
    EXPECT_FALSE(GifFile_Canvas(path).isValid());
    // No image before the trailer: a side of 0 stays 0, and nothing plays.
    ASSERT_TRUE(TestFile_Write(path, TestGif_Build(0, 20, {})));
    EXPECT_EQ(GifFile_Canvas(path), QSize(0, 20));
    EXPECT_FALSE(GifCanvas_Plays(0, 20));
}

struct LimitCase {
    int width;
    int height;
    bool plays;
};

class GifCanvasLimit : public ::testing::TestWithParam<LimitCase>
{
};

// Two frames of 4 bytes a pixel within 512 MB: 8192 x 8192 pixels. The
// encoder writes no canvas beyond it (nor a side past the format's 65535).
TEST_P(GifCanvasLimit, IsSharedByThePlayerAndTheEncoder)
{
    const LimitCase& c = GetParam();
    EXPECT_EQ(GifCanvas_Plays(c.width, c.height), c.plays) << c.width << " x " << c.height;
    if (!c.plays) {
        GifEncoder encoder;
        EXPECT_FALSE(encoder.Begin(c.width, c.height));
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, GifCanvasLimit,
                         ::testing::Values(LimitCase{8192, 8192, true}, LimitCase{8193, 8192, false},
                                           LimitCase{8192, 8193, false}, LimitCase{65535, 1024, true},
                                           LimitCase{65535, 1025, false}, LimitCase{1, 1, true},
                                           LimitCase{0, 1, false}, LimitCase{1, 0, false}));

TEST(GifCanvasLimit, CachesFramesWithinTheBudget)
{
    EXPECT_EQ(GifCanvas_MaxPixels(), 8192LL * 8192);
    // 2000 x 2000 frames of 16 MB: 33 fit in 512 MB, 34 do not.
    EXPECT_TRUE(GifCanvas_Caches(2000, 2000, 33));
    EXPECT_FALSE(GifCanvas_Caches(2000, 2000, 34));
    EXPECT_FALSE(GifCanvas_Caches(2000, 2000, 0));
    EXPECT_FALSE(GifCanvas_Caches(0, 2000, 1));
}
