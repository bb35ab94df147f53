// The GIF player window: stepping, playing and pausing, rescaling, a file it
// cannot read, and how the main window's open paths run it.
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "dialogs/MyQMovie.h"
#include "io/GifCanvas.h"
#include "io/GifEncoder.h"
#include "io/OpenedStream.h"
#include "settings/Settings.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "support/TestGif.h"
#include "ui_MainWindow.h"
#include "WindowOnScreenCheck.h"

namespace {
constexpr int kFrames = 15;

// Frame n is a flat grey of 15 * n, far enough apart to tell after dithering.
int GreyOfFrame(int n)
{
    return 15 * n;
}

class GifPlayerTest : public MainWindowFilesTest
{
protected:
    void SetUp() override
    {
        MainWindowFilesTest::SetUp();
        std::vector<cv::Mat> frames;
        for (int n = 0; n < kFrames; ++n)
            frames.emplace_back(180, 320, CV_8UC3, cv::Scalar::all(GreyOfFrame(n)));
        gif = folder.file(QStringLiteral("jupiter.gif"));
        ASSERT_TRUE(CreateGIFfromMats(frames, gif, 16, 10));
    }

    void TearDown() override
    {
        delete movie.data();
        MainWindowFilesTest::TearDown();
    }

    MyQMovie* Open(const QString& path)
    {
        movie = new MyQMovie(path, window);
        movie->show();
        return movie;
    }

    int ShownGrey() const
    {
        const QImage image = movie->PixmapItem()->pixmap().toImage();
        return image.isNull() ? -1 : qGray(image.pixel(160, 90));
    }

    QString Counter() const { return movie->FrameLabel()->text(); }

    QString gif;
    QPointer<MyQMovie> movie;
};

// Closes the player window that runs modal and keeps its title.
ModalScript::Step ClosePlayer(QString* title)
{
    return [title](QWidget* box) {
        if (auto* player = qobject_cast<MyQMovie*>(box)) {
            *title = player->windowTitle();
            QMetaObject::invokeMethod(player, "close", Qt::QueuedConnection);
        }
    };
}
}  // namespace

TEST_F(GifPlayerTest, StartsPlayingWithTheFileNameAsTitle)
{
    Open(gif);
    EXPECT_EQ(movie->windowTitle(), QStringLiteral("jupiter.gif"));
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->Movie()->state(), QMovie::Running);
    EXPECT_EQ(movie->PlayButton()->text(), QStringLiteral("Pause"));
    EXPECT_FALSE(movie->FrameLabel()->isVisible());
    // The frame's size, with 40 pixels for the button row.
    EXPECT_EQ(movie->size(), QSize(320, 220));
    EXPECT_EQ(Window_PlacementFault(movie, QPoint(20, 40)), QString());
    EXPECT_EQ(movie->View()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(movie->View()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(movie->windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(GifPlayerTest, StepButtonsPauseAndShowTheFrameAndItsCounter)
{
    Open(gif);
    QTest::mouseClick(movie->FirstButton(), Qt::LeftButton);
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->PlayButton()->text(), QStringLiteral("Play"));
    EXPECT_TRUE(movie->FrameLabel()->isVisible());
    EXPECT_EQ(Counter(), QStringLiteral(" Frame 1 / 15"));
    EXPECT_NEAR(ShownGrey(), GreyOfFrame(0), 8);

    // Previous on the first frame only pauses.
    QTest::mouseClick(movie->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(Counter(), QStringLiteral(" Frame 1 / 15"));

    for (int n = 1; n < kFrames; ++n) {
        QTest::mouseClick(movie->NextButton(), Qt::LeftButton);
        EXPECT_EQ(Counter(), QStringLiteral(" Frame %1 / 15").arg(n + 1));
        EXPECT_NEAR(ShownGrey(), GreyOfFrame(n), 8) << "frame " << n;
    }
    // Next on the last frame only pauses.
    QTest::mouseClick(movie->NextButton(), Qt::LeftButton);
    EXPECT_EQ(Counter(), QStringLiteral(" Frame 15 / 15"));

    // Going back reaches frames already shown.
    QTest::mouseClick(movie->PreviousButton(), Qt::LeftButton);
    QTest::mouseClick(movie->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(Counter(), QStringLiteral(" Frame 13 / 15"));
    EXPECT_NEAR(ShownGrey(), GreyOfFrame(12), 8);
    EXPECT_EQ(movie->Movie()->state(), QMovie::Paused);
}

TEST_F(GifPlayerTest, PauseAndResumeKeepTheFramePosition)
{
    Open(gif);
    QTest::mouseClick(movie->FirstButton(), Qt::LeftButton);
    QTest::mouseClick(movie->NextButton(), Qt::LeftButton);
    QTest::mouseClick(movie->NextButton(), Qt::LeftButton);
    ASSERT_EQ(movie->Movie()->currentFrameNumber(), 2);

    // The animation goes on from where it was paused: its first frame after
    // the resume is 3 (polling the frame number could miss it under load).
    QSignalSpy frames(movie->Movie(), &QMovie::frameChanged);
    QTest::mouseClick(movie->PlayButton(), Qt::LeftButton);
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->PlayButton()->text(), QStringLiteral("Pause"));
    EXPECT_FALSE(movie->FrameLabel()->isVisible());
    EXPECT_EQ(movie->Movie()->state(), QMovie::Running);
    ASSERT_TRUE(QTest::qWaitFor([&frames]() { return !frames.isEmpty(); }, 5000));
    EXPECT_EQ(frames.first().first().toInt(), 3);

    QTest::mouseClick(movie->PlayButton(), Qt::LeftButton);
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->PlayButton()->text(), QStringLiteral("Play"));
    EXPECT_TRUE(movie->FrameLabel()->isVisible());
    const int at = movie->Movie()->currentFrameNumber();
    EXPECT_EQ(Counter(), QStringLiteral(" Frame %1 / 15").arg(at + 1));
    EXPECT_NEAR(ShownGrey(), GreyOfFrame(at), 8);
}

TEST_F(GifPlayerTest, TogglePlayPauseStopsAndRestartsWithoutTheCounter)
{
    Open(gif);
    movie->TogglePlayPause();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->Movie()->state(), QMovie::NotRunning);
    EXPECT_EQ(movie->PlayButton()->text(), QStringLiteral("Play"));
    EXPECT_FALSE(movie->FrameLabel()->isVisible());
    movie->TogglePlayPause();
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->Movie()->state(), QMovie::Running);
    EXPECT_EQ(movie->PlayButton()->text(), QStringLiteral("Pause"));
}

TEST_F(GifPlayerTest, ResizingRescalesTheImageKeepingItsAspect)
{
    Open(gif);
    QTest::mouseClick(movie->FirstButton(), Qt::LeftButton);
    for (const QSize& size : {QSize(600, 200), QSize(300, 500), QSize(260, 100)}) {
        movie->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&]() { return movie->size() == size; }, 5000));
        const QTransform transform = movie->View()->transform();
        EXPECT_NEAR(transform.m11(), transform.m22(), 1e-9) << size.width() << " x " << size.height();
        const QRectF shown = transform.mapRect(movie->PixmapItem()->boundingRect());
        const QSize room = movie->View()->viewport()->size();
        EXPECT_LE(shown.width(), room.width() + 1);
        EXPECT_LE(shown.height(), room.height() + 1);
        // One side fills the view.
        EXPECT_TRUE(shown.width() >= room.width() - 6 || shown.height() >= room.height() - 6)
            << shown.width() << " x " << shown.height() << " in " << room.width() << " x " << room.height();
    }
}

TEST_F(GifPlayerTest, AFileItCannotReadGivesAnEmptyErrorWindow)
{
    const QString bad = folder.file(QStringLiteral("broken.gif"));
    ASSERT_TRUE(TestFile_Write(bad, QByteArray("GIF89a not really a picture")));
    const int logLines = LogLines().size();
    Open(bad);
    EXPECT_EQ(movie->windowTitle(), QStringLiteral("ERROR : GIF file not loaded ! "));
    EXPECT_EQ(movie->size(), QSize(300, 100));
    EXPECT_TRUE(movie->findChildren<QPushButton*>().isEmpty());
    EXPECT_TRUE(movie->findChildren<QGraphicsView*>().isEmpty());
    EXPECT_EQ(LogLines().size(), logLines);

    Open(folder.file(QStringLiteral("missing.gif")));
    EXPECT_EQ(movie->windowTitle(), QStringLiteral("ERROR : GIF file not loaded ! "));

    // A pipe is never opened (the open would wait for ever).
    const QString pipe = folder.file(QStringLiteral("pipe.gif"));
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    Open(pipe);
    EXPECT_EQ(movie->windowTitle(), QStringLiteral("ERROR : GIF file not loaded ! "));
    EXPECT_TRUE(movie->findChildren<QGraphicsView*>().isEmpty());
}

TEST_F(GifPlayerTest, ClosingDeletesTheWindow)
{
    Open(gif);
    movie->close();
    EXPECT_TRUE(QTest::qWaitFor([this]() { return movie.isNull(); }, 5000));
}

// Opening a GIF plays it modally and keeps what is loaded; its folder becomes
// the last folder without the setting being written.
TEST_F(GifPlayerTest, OpenActionPlaysTheGifAndKeepsTheLoadedVideo)
{
    const QString video = folder.file(QStringLiteral("moon.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 8, 6, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    window->lastDirectory = QDir::homePath();
    QVariant before;
    window->GetSettings()->GetValue(QStringLiteral("LastDirectoy"), before);

    QString title;
    ASSERT_TRUE(RunWith({ChooseFile(gif), ClosePlayer(&title)},
                        [this]() { window->Form()->actionOpen_File_Or_Video->trigger(); }));
    EXPECT_EQ(title, QStringLiteral("jupiter.gif"));
    EXPECT_TRUE(window->GetOpenedStream()->IsSERLoaded());
    EXPECT_EQ(window->lastDirectory, QFileInfo(gif).absolutePath());
    QVariant after;
    window->GetSettings()->GetValue(QStringLiteral("LastDirectoy"), after);
    EXPECT_EQ(after, before);
    ASSERT_FALSE(window->recentFileActions.isEmpty());
    EXPECT_EQ(window->recentFileActions.first()->text(), gif);
}

TEST_F(GifPlayerTest, VideoOpenAndRecentEntryPlayTheGif)
{
    QString title;
    ASSERT_TRUE(RunWith({ChooseFile(gif), ClosePlayer(&title)},
                        [this]() { window->Form()->actionOpen_SER_AVI_only->trigger(); }));
    EXPECT_EQ(title, QStringLiteral("jupiter.gif"));
    EXPECT_EQ(window->recentFileActions.first()->text(), gif);

    // A recent GIF whose file is gone still heads the list; the player says why.
    window->lastDirectory.clear();
    const QString gone = folder.file(QStringLiteral("gone.gif"));
    window->RecentAdjustForCurrentFile(gone);
    window->RecentAdjustForCurrentFile(gif);
    title.clear();
    ASSERT_TRUE(RunWith({ClosePlayer(&title)}, [this]() { window->recentFileActions.at(1)->trigger(); }));
    EXPECT_EQ(title, QStringLiteral("ERROR : GIF file not loaded ! "));
    EXPECT_EQ(window->recentFileActions.first()->text(), gone);
    EXPECT_EQ(window->lastDirectory, folder.path());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
}

// 300 one-pixel frames on a 2000 x 2000 screen would cache 4.8 GB: the
// player plays them uncached, stepping back by playing forward again.
TEST_F(GifPlayerTest, FramesBeyondTheCacheBudgetArePlayedWithoutACache)
{
    Open(gif);
    EXPECT_EQ(movie->Movie()->cacheMode(), QMovie::CacheAll);
    delete movie.data();
    const QString screen = folder.file(QStringLiteral("screen.gif"));
    ASSERT_TRUE(TestFile_Write(screen, TestGif_TinyFrames(2000, 2000, 300)));
    // Frames of 16 MB: 33 are within the 512 MB, 34 are not.
    EXPECT_TRUE(MyQMovie_CachesFrames(screen, 33));
    EXPECT_FALSE(MyQMovie_CachesFrames(screen, 34));
    PeakMemoryGrowth growth;
    Open(screen);
    EXPECT_EQ(movie->Movie()->cacheMode(), QMovie::CacheNone);
    EXPECT_EQ(movie->Movie()->frameCount(), 300);
    QTest::mouseClick(movie->FirstButton(), Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(movie->NextButton(), Qt::LeftButton);
    EXPECT_EQ(Counter(), QStringLiteral(" Frame 6 / 300"));
    QTest::mouseClick(movie->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(Counter(), QStringLiteral(" Frame 5 / 300"));
    QTest::mouseClick(movie->PlayButton(), Qt::LeftButton);
    EXPECT_TRUE(movie->IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return movie->Movie()->currentFrameNumber() >= 6; }));
    EXPECT_LT(growth.Kb(), 256 * 1024);
}

struct PlayerFinding {
    const char* file;
    bool plays;
};

void PrintTo(const PlayerFinding& f, std::ostream* os)
{
    *os << f.file;
}

class GifPlayerFinding : public GifPlayerTest, public ::testing::WithParamInterface<PlayerFinding>
{
};

// The saved findings: 6.9 KB each, 300 frames decoded at 6000 x 6000 (43 GB
// if cached) or at 12000 x 12000. Whether the screen says so or its side of
// 0 is sized by the first image, the first plays uncached, holding about two
// frames of 144 MB, and the second is refused unread.
TEST_P(GifPlayerFinding, PlaysUncachedWithinTheBudgetOrIsRefusedUnread)
{
    PeakMemoryGrowth growth;
    Open(QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/gif/") + QLatin1String(GetParam().file));
    if (GetParam().plays) {
        EXPECT_EQ(movie->Movie()->cacheMode(), QMovie::CacheNone);
        QTest::mouseClick(movie->FirstButton(), Qt::LeftButton);
        QTest::mouseClick(movie->NextButton(), Qt::LeftButton);
        EXPECT_EQ(Counter(), QStringLiteral(" Frame 2 / 300"));
        EXPECT_EQ(movie->Movie()->currentImage().size(), QSize(6000, 6000));
        EXPECT_LT(growth.Kb(), kGifDecodeBudgetBytes / 1024);
    } else {
        EXPECT_EQ(movie->windowTitle(), QStringLiteral("ERROR : GIF file not loaded ! "));
        EXPECT_TRUE(movie->findChildren<QGraphicsView*>().isEmpty());
        EXPECT_LT(growth.Kb(), 256 * 1024);
    }
    EXPECT_TRUE(movie->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Findings, GifPlayerFinding,
    ::testing::Values(PlayerFinding{"manual-player-cache-6000x6000-300frames.gif", true},
                      PlayerFinding{"manual-player-zero-screen-first-image-at-5999-300frames.gif", true},
                      PlayerFinding{"manual-player-zero-screen-first-image-at-11999-300frames.gif", false}));

// A 12000 x 12000 screen, which Qt still takes: 576 MB a frame, two held at
// once even uncached. Refused unread; 8192 x 8192 (256 MB a frame) is the
// largest played.
TEST_F(GifPlayerTest, AScreenTooLargeToPlayWithinTheBudgetIsRefused)
{
    const QString screen = folder.file(QStringLiteral("screen.gif"));
    ASSERT_TRUE(TestFile_Write(screen, TestGif_TinyFrames(8192, 8192, 2)));
    EXPECT_TRUE(MyQMovie_PlaysFrames(screen));
    ASSERT_TRUE(TestFile_Write(screen, TestGif_TinyFrames(8193, 8192, 2)));
    EXPECT_FALSE(MyQMovie_PlaysFrames(screen));
    ASSERT_TRUE(TestFile_Write(screen, TestGif_TinyFrames(12000, 12000, 300)));
    PeakMemoryGrowth growth;
    Open(screen);
    EXPECT_EQ(movie->windowTitle(), QStringLiteral("ERROR : GIF file not loaded ! "));
    EXPECT_TRUE(movie->findChildren<QGraphicsView*>().isEmpty());
    EXPECT_LT(growth.Kb(), 256 * 1024);
}
