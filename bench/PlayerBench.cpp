// The player at its maximum speed on an 8-bit 640 x 480 SER: the timer's
// ticks back to back, each reading the next frame and drawing it into the
// viewer's scene, against reading the same frames with SERReader alone. The
// player's own interval (5 ms at most speed) is left out: it caps playing at
// 200 frames a second whatever the work costs. "painted_fps" adds the
// window's repaint after each tick, which the ratio leaves out.
#include <QCoreApplication>
#include <QRadioButton>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "tests/support/DecoderPanelAnswer.h"

namespace {
constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct PlayerFixture {
    QString video;
    std::unique_ptr<MainWindow> window;

    PlayerFixture()
    {
        Bench_Application();
        video = Bench_Folder().path() + QStringLiteral("/player.ser");
        Bench_WriteSer8(video, kWidth, kHeight, kFrames);
        window = std::make_unique<MainWindow>();
        window->show();
        window->GetDisplayVideoFile_FromDisk(video);
        DecoderPanel_PressOk(window.get());
        window->Form()->radioButton_SpeedMax->setChecked(true);
        QCoreApplication::processEvents();
    }
};
}  // namespace

static void BM_Player_MaxSpeedSer8Bit_vs_SERReader(benchmark::State& state)
{
    static PlayerFixture fixture;
    MainWindow* window = fixture.window.get();
    OpenedStream* stream = window->GetOpenedStream();
    Bench_RunRatio(
        state,
        [&]() {
            stream->position = 0;
            for (int n = 0; n < kFrames; ++n)
                window->GetDisplayOneFrameOfOpenedStreamByTimer();
        },
        [&]() { Bench_ReadSerFrames(fixture.video, kFrames); });
    const double ratio = state.counters["ratio"];
    state.counters["rate_of_reader"] = ratio > 0 ? 1.0 / ratio : 0;
    state.counters["player_fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
    stream->position = 0;
    const double painted = Bench_Seconds([&]() {
        for (int n = 0; n < kFrames; ++n) {
            window->GetDisplayOneFrameOfOpenedStreamByTimer();
            QCoreApplication::processEvents();
        }
    });
    state.counters["painted_fps"] = painted > 0 ? kFrames / painted : 0;
}
BENCHMARK(BM_Player_MaxSpeedSer8Bit_vs_SERReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
