// Encoding an animated GIF against writing the same frames as PNG files.
#include "BenchRatio.h"

#include "io/GifEncoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// 100 frames of 640 x 480 colour: a shaded planet disc with bands that drift
// from frame to frame, on a dark, slightly noisy sky.
const std::vector<cv::Mat>& PlanetFrames()
{
    // Built on the first call and kept for the life of the process; the fixed seed 11 gives the
    // same noise in each run.
    static std::vector<cv::Mat> frames;
    if (frames.empty()) {
        cv::RNG rng(11);
        for (int n = 0; n < 100; ++n) {
            cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(8, 6, 5));
            cv::Mat noise(frame.size(), CV_8UC3);
            // The upper bound is exclusive, so this adds 0 to 5 to each channel.
            rng.fill(noise, cv::RNG::UNIFORM, 0, 6);
            frame += noise;
            // The centre moves 0 to 6 pixels right, so the disc covers columns 170 to 476 and rows
            // 90 to 390, inside the frame without bounds checks.
            const cv::Point centre(320 + n % 7, 240);
            for (int y = -150; y <= 150; ++y)
                for (int x = -150; x <= 150; ++x) {
                    const double r2 = (x * x + y * y) / (150.0 * 150.0);
                    if (r2 > 1.0)
                        continue;
                    const double shade = std::sqrt(1.0 - r2);
                    // Ranges from 0.5 to 1.0; the pattern climbs 0.8 rows per frame.
                    const double band = 0.75 + 0.25 * std::sin((y + n * 0.8) / 9.0);
                    const double v = 230.0 * shade * band;
                    // Stored as blue, green, red. At the disc's middle in frame 0, shade is 1 and
                    // band 0.75, so v is 172.5 and blue becomes 129.
                    frame.at<cv::Vec3b>(centre.y + y, centre.x + x) =
                        cv::Vec3b(cv::saturate_cast<uchar>(v * 0.75), cv::saturate_cast<uchar>(v * 0.9),
                                  cv::saturate_cast<uchar>(v));
                }
            frames.push_back(frame);
        }
    }
    return frames;
}

void BM_GifVersusPng(benchmark::State& state)
{
    // Fetched before the timed calls, so drawing the frames is not measured.
    const std::vector<cv::Mat>& frames = PlanetFrames();
    QTemporaryDir folder;
    const QString gif = folder.filePath(QStringLiteral("anim.gif"));
    Bench_RunRatio(
        state, [&]() { CreateGIFfromMats(frames, gif, 16, 10); },
        [&]() {
            for (size_t i = 0; i < frames.size(); ++i)
                cv::imwrite(QFile::encodeName(folder.filePath(QStringLiteral("f%1.png").arg(i))).toStdString(), frames[i]);
        });
    state.counters["gif_bytes"] = double(QFile(gif).size());
}
BENCHMARK(BM_GifVersusPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
