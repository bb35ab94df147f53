// Frames read one ahead on a thread of the pool are the frames a direct read
// gives, in the order taken or out of it, and where no thread can start.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "io/FrameReadAhead.h"
#include "io/OpenedStream.h"
#include "StreamFixtures.h"
#include "support/PeakMemory.h"

namespace {
// In the death test's child: a SER's frames each taken with the next read
// ahead, with the address space limited so that no thread can be started;
// the outcome said on stderr. An alarm ends a child that waits.
[[noreturn]] void ReadAheadWithoutThreads()
{
    alarm(60);
    bool right = false;
    {
        Fixture_EnsureGuiApplication();
        QTemporaryDir folder;
        const std::vector<cv::Mat> written = Fixture_RandomFrames(4, 37, 23, CV_16UC1, 5);
        const QString path = folder.filePath(QStringLiteral("ahead.ser"));
        OpenedStream stream(nullptr);
        if (Fixture_WriteSer(path, written, 0) && stream.OpenVideoSER(path, 0) == 4
            && PeakMemory_LimitSoNoThreadStarts()) {
            stream.SetLoadMode(SER_IS_LOADED);
            FrameReadAhead frames(&stream);
            right = true;
            for (unsigned k = 0; k < 4; ++k) {
                cv::Mat frame;
                right = right && frames.Take(k, frame, k + 1 < 4 ? k + 1 : FrameReadAhead::kNone)
                        && cv::norm(frame, written[k], cv::NORM_INF) == 0.0;
            }
        }
    }
    std::fprintf(stderr, right ? "read without threads\n" : "read wrong\n");
    std::_Exit(0);
}
} // namespace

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

// Under an address-space limit the frame read ahead was waited for for ever
// (its thread could not start); now the wait reads it.
TEST(FrameReadAhead, EndsWhereNoThreadCanStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadAheadWithoutThreads(), ::testing::ExitedWithCode(0), "read without threads");
}
