// The program's side of the RAW helper: replies checked before their sizes
// are used, and a wait that a hook can end.
#include <gtest/gtest.h>

#include "RawHelperStandInScript.h"
#include "io/RawHelperProcess.h"
#include "io/RawImageFile.h"
#include "support/DngWriter.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QElapsedTimer>
#include <QFile>

namespace {
// One scripted conversation and its outcome. A size with no area, as cv::Size() has, marks a case
// that must be refused, and then the reason must appear in the refusal.
struct ReplyCase {
    const char* name;
    QByteArray script;
    cv::Size size;       // of the image, when it is delivered
    const char* reason;  // of the refusal otherwise
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class HelperReply : public ::testing::TestWithParam<ReplyCase>
{
};

// Three 16-bit samples make 6 bytes a pixel, so 64 x 48 pixels need 18432 bytes.
const std::uint32_t kImage64x48 = 64 * 48 * 6;
}  // namespace

// A stand-in helper answers as the script says.
TEST_P(HelperReply, GivesAWholeImageOrARefusal)
{
    const ReplyCase c = GetParam();
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("script.dng"));
    ASSERT_TRUE(TestFile_Write(path, c.script));
    ScopedEnv helper("VMQ_RAW_HELPER", VMQ_RAW_STANDIN_PATH);
    RawImageFile raw;
    cv::Mat image;
    const bool decoded = raw.DecodeToMat_WithParameters(path, image, {}, 0);
    EXPECT_EQ(decoded, c.size.area() > 0) << raw.LastRefusal().toStdString();
    if (decoded) {
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.type(), CV_16UC3);
        EXPECT_EQ(cv::sum(image)[0], 0);  // every sample there to be read
    } else {
        EXPECT_TRUE(raw.LastRefusal().startsWith(QStringLiteral("ERROR :  file refused :  ")));
        EXPECT_TRUE(raw.LastRefusal().contains(QLatin1String(c.reason))) << raw.LastRefusal().toStdString();
    }
}

// Each script gives the reply to the opening, the bytes of the memory file, a variation of the
// answer and the reply to the development. Where one check is meant to refuse, the other numbers
// are kept plausible: 65 x 48 needs 18720 bytes and gets 1 << 20, so the opened size must be what
// refuses it. The short memory file lacks a single byte of its 18432. The stretched case opens as
// 64 x 24 with aspect 0.5 and is delivered as 64 x 48.
INSTANTIATE_TEST_SUITE_P(
    Replies, HelperReply,
    ::testing::Values(
        ReplyCase{"sound", StandIn_Script(StandIn_Reply(true, 64, 48), kImage64x48, 0, StandIn_Reply(true, 64, 48, 64, 48)),
                  cv::Size(64, 48), ""},
        // The orientation turns the image a quarter.
        ReplyCase{"turned", StandIn_Script(StandIn_Reply(true, 64, 48), kImage64x48, 0, StandIn_Reply(true, 64, 48, 48, 64)),
                  cv::Size(48, 64), ""},
        // Pixels half as wide as high: LibRaw doubles the height.
        ReplyCase{"stretched",
                  StandIn_Script(StandIn_Reply(true, 64, 24, 0, 0, 0.5), kImage64x48, 0, StandIn_Reply(true, 64, 24, 64, 48)),
                  cv::Size(64, 48), ""},
        ReplyCase{"product over 64 bits",
                  StandIn_Script(StandIn_Reply(true, 64, 48), kImage64x48, 0,
                                 StandIn_Reply(true, 64, 48, 2147450910, 1431677591)),
                  cv::Size(), "the RAW decoder answered an impossible size: 2147450910 x 1431677591 pixels"},
        ReplyCase{"larger than opened",
                  StandIn_Script(StandIn_Reply(true, 64, 48), 1 << 20, 0, StandIn_Reply(true, 64, 48, 65, 48)),
                  cv::Size(), "the RAW decoder answered an impossible size: 65 x 48 pixels"},
        ReplyCase{"open of no size", StandIn_Script(StandIn_Reply(true, 0, 48), kImage64x48, 0, QByteArray()), cv::Size(),
                  "the RAW decoder answered an impossible size: 0 x 48 pixels"},
        ReplyCase{"open over the limit",
                  StandIn_Script(StandIn_Reply(true, 65535, 65535), kImage64x48, 0, QByteArray()), cv::Size(),
                  "the RAW decoder answered an impossible size: 65535 x 65535 pixels"},
        ReplyCase{"open of no aspect",
                  StandIn_Script(StandIn_Reply(true, 64, 48, 0, 0, 0.0), kImage64x48, 0, QByteArray()), cv::Size(),
                  "the RAW decoder answered an impossible pixel aspect: 0"},
        ReplyCase{"memory file too short",
                  StandIn_Script(StandIn_Reply(true, 64, 48), kImage64x48 - 1, 0, StandIn_Reply(true, 64, 48, 64, 48)),
                  cv::Size(), "the RAW helper gave no image"},
        ReplyCase{"half a reply",
                  StandIn_Script(StandIn_Reply(true, 64, 48), kImage64x48, RawHelperStandIn::Half,
                                 StandIn_Reply(true, 64, 48, 64, 48)),
                  cv::Size(), "the RAW decoder ended without an answer"},
        ReplyCase{"another language",
                  StandIn_Script(StandIn_Reply(true, 64, 48), kImage64x48, RawHelperStandIn::KeepMagic, QByteArray(8, 'x')),
                  cv::Size(), "the RAW helper does not speak this program's language"}));

namespace {
// A function that returns a value cannot use the ASSERT macros, so a failed write is recorded here
// and the path is returned all the same.
QString SoundDng(const TestFolder& folder)
{
    const QString path = folder.file(QStringLiteral("sound.dng"));
    EXPECT_TRUE(Dng_WriteSmallRggb(path));
    return path;
}
}  // namespace

// The helper's own test switch: every reply, or only the development's,
// with a size whose product overflows.
TEST(HelperGarbage, IsAnImpossibleSize)
{
    TestFolder folder;
    const QString path = SoundDng(folder);
    // At 6 bytes a pixel this size comes to 2^64 + 7795244 bytes. A 64-bit product would wrap to
    // 7795244, which looks like an ordinary image, so a check on the wrapped product would let it
    // pass.
    const QString impossible = QStringLiteral("the RAW decoder answered an impossible size: 2147450910 x 1431677591 pixels");
    {
        // The inner block ends this setting before the second fault is set below.
        ScopedEnv fault("VMQ_RAW_HELPER_FAULT", "garbage");
        RawImageFile raw;
        EXPECT_FALSE(raw.Open(path, 0));
        EXPECT_TRUE(raw.LastRefusal().endsWith(impossible)) << raw.LastRefusal().toStdString();
        QString base, suffix, where, refusal;
        int width = 0, height = 0;
        QDateTime born;
        // Reading the file's information meets the same garbled reply, and hands its refusal out
        // through the optional last argument.
        EXPECT_FALSE(RawFile_ReadInfos(path, base, suffix, width, height, born, where, &refusal));
        EXPECT_TRUE(refusal.endsWith(impossible)) << refusal.toStdString();
    }
    // With only the development garbled, the opening must succeed, so the refusal has to come from
    // Decode, which leaves the image empty.
    ScopedEnv fault("VMQ_RAW_HELPER_FAULT", "garbage-develop");
    RawImageFile raw;
    ASSERT_TRUE(raw.Open(path, 0)) << raw.LastRefusal().toStdString();
    cv::Mat image;
    EXPECT_FALSE(raw.Decode(image, 1.0, 0, 0, 0, 1.0, 1.0, 1.0, 0));
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(raw.LastRefusal().endsWith(impossible)) << raw.LastRefusal().toStdString();
}

// The hook is called while the helper hangs, and ends it at once when it
// says stop; the refusal is then a stop, not a fault of the file.
TEST(HelperWait, HookEndsAHangingHelper)
{
    TestFolder folder;
    const QString path = SoundDng(folder);
    ScopedEnv fault("VMQ_RAW_HELPER_FAULT", "hang");
    // The time limit lies far above the 10 seconds allowed below, so an early end can be the
    // hook's doing but not the timeout's.
    ScopedEnv timeout("VMQ_RAW_HELPER_TIMEOUT_MS", "60000");
    RawImageFile raw;
    int calls = 0;
    // Starting at -1 lets a first wait of 0 ms count as increasing; equal times in a row are
    // accepted too.
    int lastWaited = -1;
    bool increasing = true;
    raw.SetWaitHook([&](int waitedMs) {
        increasing = increasing && waitedMs >= lastWaited;
        lastWaited = waitedMs;
        // Calls one to four return true and the fifth returns false. The count of exactly 5 below
        // therefore also shows that the hook is not called again after it said stop.
        return ++calls < 5;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(raw.Open(path, 0));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(increasing);
    EXPECT_EQ(raw.LastRefusal(), RawFile_StoppedLine(path));
}

// The counterpart of the test above: with no fault set, a hook that returns true must not disturb
// the opening or the development.
TEST(HelperWait, HookThatGoesOnLetsTheFileOpen)
{
    TestFolder folder;
    const QString path = SoundDng(folder);
    RawImageFile raw;
    raw.SetWaitHook([](int) { return true; });
    cv::Mat image;
    ASSERT_TRUE(raw.DecodeToMat_WithParameters(path, image, {}, 0)) << raw.LastRefusal().toStdString();
    EXPECT_EQ(image.size(), cv::Size(64, 48));
}
