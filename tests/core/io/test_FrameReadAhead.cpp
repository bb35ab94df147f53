// Frames read one ahead on a thread of their own are the frames a direct read
// gives, in the order taken or out of it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "io/FrameReadAhead.h"
#include "io/OpenedStream.h"
#include "StreamFixtures.h"

TEST(FrameReadAhead, TheFramesOfADirectReadInAnyOrder)
{
    Fixture_EnsureGuiApplication();
    QTemporaryDir folder;
    const std::vector<cv::Mat> written = Fixture_RandomFrames(6, 37, 23, CV_16UC1, 4);
    const QString path = folder.filePath(QStringLiteral("ahead.ser"));
    ASSERT_TRUE(Fixture_WriteSer(path, written, 0));
    OpenedStream stream(nullptr);
    ASSERT_EQ(stream.OpenVideoSER(path, 0), 6u);
    stream.SetLoadMode(SER_IS_LOADED);

    FrameReadAhead frames(&stream);
    // In order with the next started, a jump past the frame started, the
    // last with nothing after it.
    const std::vector<std::pair<unsigned, unsigned>> takes = {{0, 1}, {1, 2}, {2, 3}, {4, 5}, {5, FrameReadAhead::kNone},
                                                              {3, 0}, {0, FrameReadAhead::kNone}};
    for (const auto& [index, next] : takes) {
        cv::Mat frame;
        ASSERT_TRUE(frames.Take(index, frame, next)) << index;
        EXPECT_EQ(cv::norm(frame, written[index], cv::NORM_INF), 0.0) << index;
    }
    // A frame the file does not hold fails, read ahead or not.
    cv::Mat frame;
    EXPECT_TRUE(frames.Take(2, frame, 17));
    EXPECT_FALSE(frames.Take(17, frame, FrameReadAhead::kNone));
    EXPECT_FALSE(frames.Take(18, frame, FrameReadAhead::kNone));
}
