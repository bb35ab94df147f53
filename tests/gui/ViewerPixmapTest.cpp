// The viewer's conversion of an image into the pixels it draws, where no
// thread can be started.
#include <gtest/gtest.h>

#include <QImage>

#include <opencv2/core.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/PeakMemory.h"
#include "view/ViewerPixmap.h"

namespace {
// Whether every pixel of out within rect shows image through table (red first).
bool DrawnThroughTable(const cv::Mat& image, const std::vector<uchar>& table, const QImage& out, const cv::Rect& rect)
{
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const uchar* drawn = out.constScanLine(y);
        const cv::Vec3w* samples = image.ptr<cv::Vec3w>(y);
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (drawn[3 * x + c] != table[samples[x][2 - c]])
                    return false;
    }
    return true;
}

// In the death test's child: a 16-bit colour image of 4 Mpixels (strips for
// several threads) drawn whole, then a rectangle of it, with the address space
// limited to what the child holds and a little more, so that no thread can be
// started; its outcome said on stderr. An alarm ends a child that waits.
[[noreturn]] void DrawWithoutThreads()
{
    alarm(60);
    cv::Mat image(2048, 2048, CV_16UC3);
    cv::RNG(11).fill(image, cv::RNG::UNIFORM, 0, 65536);
    std::vector<uchar> table;
    if (!ViewerPixmap_BuildTable(CV_16U, true, -300, 1.5, false, table)) {
        std::fprintf(stderr, "no table\n");
        std::_Exit(1);
    }
    // Pixels of its own, which the conversion reuses.
    QImage out(image.cols, image.rows, QImage::Format_RGB888);
    if (!PeakMemory_LimitSoNoThreadStarts())
        std::_Exit(1);
    const cv::Rect whole(0, 0, image.cols, image.rows), part(100, 200, 1024, 1024);
    const bool drawn = ViewerPixmap_Draw(image, table, out) && DrawnThroughTable(image, table, out, whole);
    std::fill(table.begin(), table.end(), uchar(0));
    table[65535] = 255;
    const bool redrawn = ViewerPixmap_DrawRect(image, table, part, out) && DrawnThroughTable(image, table, out, part);
    std::fprintf(stderr, drawn && redrawn ? "drawn without threads\n" : "drawn wrong\n");
    std::_Exit(0);
}
}  // namespace

// The conversion runs its strips in the calling thread when no thread can be
// started (once it waited for ever in QtConcurrent::blockingMap for threads
// the system had not started: an RGB TIFF of 20000 x 20000 under an address
// space of 4 GB, and the main window never came back).
TEST(ViewerPixmapTest, EndsWhereNoThreadCanStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DrawWithoutThreads(), ::testing::ExitedWithCode(0), "drawn without threads");
}
