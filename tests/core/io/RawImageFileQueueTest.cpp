// Developing a list of RAW files ahead of their turn: the images come out in
// list order, equal to one development at a time, failures in their place.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "io/RawImageFile.h"
#include "io/RawImageFileQueue.h"
#include "support/DngWriter.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// Scene n: the test scene brightened by n, so every file differs.
QString WriteScene(const TestFolder& folder, int n)
{
    // Scalar::all brightens the three channels alike; a bare number would convert to a Scalar that
    // is zero beyond the first channel.
    cv::Mat scene = Dng_TestSceneRGB(64, 48, 4095);
    scene += cv::Scalar::all(40 * n);
    const QString path = folder.file(QStringLiteral("IMG_%1.DNG").arg(n));
    // A failed write gives a null string, which a caller can look for in its list of paths.
    return Dng_WriteCfa(path, Dng_MosaicRGGB(scene), DngOptions()) ? path : QString();
}

// The reference for the queue: one file developed by its own decoder, or an empty Mat when that
// fails.
cv::Mat DevelopOne(const QString& path, const QVariantList& parameters)
{
    RawImageFile raw;
    cv::Mat image;
    if (!raw.DecodeToMat_WithParameters(path, image, parameters, 0))
        return cv::Mat();
    return image.clone();
}

TEST(RawImageFileQueue, HandsOutTheImagesInListOrderWithFailuresInPlace)
{
    TestFolder folder;
    QStringList paths;
    for (int n = 1; n <= 5; ++n)
        paths << WriteScene(folder, n);
    ASSERT_FALSE(paths.contains(QString()));
    // The third file is cut: it opens but does not develop.
    QFile cut(paths[2]);
    // The cut comes before the queue is built, because the queue works ahead of the calls to Take.
    ASSERT_TRUE(cut.resize(3000));
    const QVariantList parameters{1.5, 1, 0, 0, 1.0, 1.0, 1.0, 0, 0};

    // Full size, with at most two files in flight.
    RawImageFileQueue queue(paths, parameters, 0, 2);
    for (int i = 0; i < paths.size(); ++i) {
        cv::Mat image;
        QString refusal;
        const bool ok = queue.Take(i, paths[i], image, refusal);
        // The failure belongs to this index alone: its refusal names the file, and the loop goes
        // on to check that the fourth and fifth images still come out right.
        if (i == 2) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(image.empty());
            EXPECT_TRUE(refusal.contains(QStringLiteral("IMG_3.DNG"))) << refusal.toStdString();
            continue;
        }
        ASSERT_TRUE(ok) << refusal.toStdString();
        const cv::Mat alone = DevelopOne(paths[i], parameters);
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(TestImage_MaxDiff(image, alone), 0) << i;
    }
    // Exactly two: the bound was reached, so files did overlap, and it was not passed.
    EXPECT_EQ(queue.MostInFlight(), 2);
}

TEST(RawImageFileQueue, AFileTheListDoesNotHoldThereIsDevelopedOnItsOwn)
{
    TestFolder folder;
    const QStringList paths{WriteScene(folder, 1), WriteScene(folder, 2)};
    const QString other = WriteScene(folder, 3);
    RawImageFileQueue queue(paths, {}, 1, 1);
    cv::Mat image;
    QString refusal;
    // Index 0 holds another path, so the path decides and not the index alone. The file is still
    // developed with the queue's own settings, here half size, which makes 64 columns 32.
    ASSERT_TRUE(queue.Take(0, other, image, refusal));
    EXPECT_EQ(image.cols, 32);
    EXPECT_EQ(TestImage_MaxDiff(image, [&] {
                  RawImageFile raw;
                  cv::Mat half;
                  raw.DecodeToMat_WithParameters(other, half, {}, 1);
                  return half.clone();
              }()),
              0);
    // An index past the end of the list is no error in itself; this call fails because the file
    // does not exist.
    EXPECT_FALSE(queue.Take(5, folder.file(QStringLiteral("missing.DNG")), image, refusal));
}

TEST(RawImageFileQueue, StoppedFilesAreNotDeveloped)
{
    TestFolder folder;
    QStringList paths;
    for (int n = 1; n <= 4; ++n)
        paths << WriteScene(folder, n);
    RawImageFileQueue queue(paths, {}, 0, 1);
    cv::Mat image;
    QString refusal;
    ASSERT_TRUE(queue.Take(0, paths[0], image, refusal));
    queue.Stop();
    // After Stop, a file whose turn has not come is refused with a fixed word instead of being
    // waited for.
    EXPECT_FALSE(queue.Take(3, paths[3], image, refusal));
    EXPECT_EQ(refusal, QStringLiteral("stopped"));
}

TEST(RawImageFileQueue, FilesInFlightAreBoundedByThreadsMemoryAndFiles)
{
    // The thread count differs between machines, so the expected values are computed from it.
    const int threads = QThread::idealThreadCount();
    EXPECT_EQ(RawImageFileQueue_FilesInFlight(64 * 48, 1000), threads);
    EXPECT_EQ(RawImageFileQueue_FilesInFlight(64 * 48, 1), 1);
    // A frame of no pixels sets no memory bound and must not divide by zero; threads and files
    // still limit the count.
    EXPECT_EQ(RawImageFileQueue_FilesInFlight(0, 3), std::min(threads, 3));
    // A frame larger than the budget still decodes, one at a time.
    EXPECT_EQ(RawImageFileQueue_FilesInFlight(1LL << 40, 20), 1);
}
}  // namespace
