// Noise reduction, impulse-noise cleaning, colour noise and saturation on a 6000 x 4000
// 16-bit colour image, each against the bare OpenCV calls it is made of, in one run.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Noise.h"

namespace {

// Times four Calculate filters, each against the OpenCV calls that serve as its floor. All of them
// read the one image kept by Photo16, which is built on first use and shared as const because it
// takes 144 MB. Conversions and plane splits that the floor needs are done before Bench_RunRatio,
// so they stay out of the floor's time. ColorNoiseFilter_ApplyGaussian_Main and
// ColorSaturation_Parallel share ChromaPlanes and LabAndBlurs and differ in the blur they pass in.
const cv::Mat& Photo16()
{
    static const cv::Mat image = [] {
        cv::Mat img(4000, 6000, CV_16UC3);
        cv::randu(img, cv::Scalar::all(8000), cv::Scalar::all(40000));
        cv::GaussianBlur(img, img, cv::Size(0, 0), 2.0);
        cv::Mat noise(img.size(), img.type());
        cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(800));
        img += noise;
        return img;
    }();
    return image;
}

// The drivers read the region-of-interest factor from the settings store: keep it private.
void PrivateSettings()
{
    // Static because the path set below stays in force for the whole process; a local folder would
    // be deleted on return.
    static QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
}

} // namespace

static void BM_ReduceNoise_vs_Bilateral(benchmark::State& state)
{
    PrivateSettings();
    const cv::Mat& img = Photo16();
    const int level = 5; // mode 1: diameter 6, sigma 17
    cv::Mat f;
    // The bilateral filter takes 8-bit or float images, not 16-bit ones. Dividing by 257 maps
    // 65535 to 255, so a sigma of 17 is in 8-bit units.
    img.convertTo(f, CV_32FC3, 1.0 / 257.0);
    cv::Mat out, bare;
    Bench_RunRatio(
        state, [&] { Calculate::ReduceNoise(img, out, 0.0, level, 1, 0, 1.0, 0.0, 0.0, 0.0, 1.0); },
        [&] { cv::bilateralFilter(f, bare, level + 1, 3 * level + 2, 3 * level + 2); });
}
BENCHMARK(BM_ReduceNoise_vs_Bilateral)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_CleanBadPixelsRGB_vs_MedianBlur(benchmark::State& state)
{
    PrivateSettings();
    const cv::Mat& img = Photo16();
    const int window = static_cast<int>(state.range(0));
    cv::Mat planes[3];
    cv::split(img, planes);
    cv::Mat out, median;
    // The threshold is 13100, about a fifth of the 16-bit range.
    Bench_RunRatio(
        state, [&] { Calculate::CleanBadPixelsRGB(img, out, 20 * 655, window, true, true, true, 1); },
        [&] {
            for (const cv::Mat& p : planes)
                cv::medianBlur(p, median, window);
        });
}
// On 16-bit planes medianBlur accepts only windows of 3 and 5, so other sizes cannot be added
// here.
BENCHMARK(BM_CleanBadPixelsRGB_vs_MedianBlur)->Arg(3)->Arg(5)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Floor: BGR to Lab and back on the float image, and the blurs of its two chroma planes.
static void LabAndBlurs(const cv::Mat& f, const cv::Mat chroma[2], const std::function<void(const cv::Mat&, cv::Mat&)>& blur)
{
    cv::Mat lab, back, blurred;
    cv::cvtColor(f, lab, cv::COLOR_BGR2Lab);
    // Both blurs write to the same output and nothing is merged back into lab, since only the time
    // counts.
    blur(chroma[0], blurred);
    blur(chroma[1], blurred);
    cv::cvtColor(lab, back, cv::COLOR_Lab2BGR);
}

static void ChromaPlanes(const cv::Mat& img, cv::Mat& f, cv::Mat chroma[2])
{
    // For float images the Lab conversion expects values from 0 to 1.
    img.convertTo(f, CV_32FC3, 1.0 / 65535.0);
    cv::Mat lab, planes[3];
    cv::cvtColor(f, lab, cv::COLOR_BGR2Lab);
    cv::split(lab, planes);
    // The planes share their pixels by reference count, so they stay valid after the local array
    // is gone.
    chroma[0] = planes[1];
    chroma[1] = planes[2];
}

static void BM_ColorNoise_vs_LabAndBlurs(benchmark::State& state)
{
    const cv::Mat& img = Photo16();
    const int size = static_cast<int>(state.range(0));
    cv::Mat f, chroma[2], out;
    ChromaPlanes(img, f, chroma);
    // The kernel side must be odd, and 6 * size - 1 is odd for any size: 2 gives 11 and 6 gives
    // 35. With a sigma of 0 OpenCV derives it from the side, 2.0 for 11 and 5.6 for 35.
    const int side = 6 * size - 1;
    Bench_RunRatio(
        state, [&] { Calculate::ColorNoiseFilter_ApplyGaussian_Main(img, out, size); },
        [&] {
            LabAndBlurs(f, chroma, [side](const cv::Mat& p, cv::Mat& b) {
                cv::GaussianBlur(p, b, cv::Size(side, side), 0, 0, cv::BORDER_REFLECT_101);
            });
        });
}
BENCHMARK(BM_ColorNoise_vs_LabAndBlurs)->Arg(2)->Arg(6)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_ColorSaturation_vs_LabAndBlurs(benchmark::State& state)
{
    const cv::Mat& img = Photo16();
    const double sigma = 1.4;
    cv::Mat f, chroma[2], out;
    ChromaPlanes(img, f, chroma);
    Bench_RunRatio(
        state, [&] { Calculate::ColorSaturation_Parallel(img, out, 20, sigma); },
        [&] {
            LabAndBlurs(f, chroma, [sigma](const cv::Mat& p, cv::Mat& b) {
                // The empty size lets OpenCV derive the kernel from sigma: 1.4 gives 13 pixels on
                // float data.
                cv::GaussianBlur(p, b, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
            });
        });
}
BENCHMARK(BM_ColorSaturation_vs_LabAndBlurs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
