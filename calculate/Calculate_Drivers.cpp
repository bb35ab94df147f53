/*
 * Runs slow image filters either on the whole image or on four strips in parallel. The
 * single-filter drivers check size limits, wrap their filter and its settings in a piece function
 * and pass it to RunFrame, which chooses between OnePass and Pieces_RunThreaded. The piece
 * functions capture the driver's arguments by reference, which holds only because the driver
 * blocks until its tasks have ended. VanCittert_PrefilteredPasses sits one level higher and chains
 * up to two such runs.
 */
#include "calculate/Calculate_Drivers.h"

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Tiles.h"
#include "calculate/Calculate_Wavelets.h"

namespace Calculate {

namespace {

constexpr double kStripPixelLimit = 3000000.0;

bool PixelsAbove(const cv::Mat& image, double limit)
{
    // The product is taken in double because it can exceed an int: 50000 x 50000 is 2,500,000,000.
    return double(image.rows) * double(image.cols) > limit;
}

// The whole image through the piece function; output untouched unless it gives a full-size result.
bool OnePass(const cv::Mat& input, cv::Mat& output, const PieceFunction& f)
{
    // Working into a local Mat also lets input and output be the same object, since output is
    // assigned only after the filter has run.
    cv::Mat result;
    if (!f(input, result) || result.size() != input.size())
        return false;
    output = result;
    return true;
}

// The common frame from the small-image test on: k scales the region-of-interest factor.
bool RunFrame(const cv::Mat& input, cv::Mat& output, double k, double regionFactor, int margin, int atOnce,
              const PieceFunction& f, int resultType = -1)
{
    if (RoiFactor_IsWholeImageAllowed(input, k * regionFactor))
        return OnePass(input, output, f);
    PieceLayout strips;
    // An image that cannot be laid out as strips is not an error; it is filtered whole instead.
    if (PieceLayout_FourStrips(input, kStripPixelLimit, margin, strips) != TileSplit_Strips)
        return OnePass(input, output, f);
    return Pieces_RunThreaded(input, output, strips, atOnce, f, resultType);
}

WaveletsParamsMono_V2 LayerSettings(int amountFine, int amountLarge, int amountNoise, double sizeFine,
                                    double sizeLarge, int noiseMode)
{
    // The values are matched by position, so swapping two neighbours of the same type would still
    // compile. Image and result stay empty here because each piece sets them on its own copy.
    return {cv::Mat(), nullptr, amountFine, amountLarge, amountNoise, sizeFine, sizeLarge, noiseMode};
}

// 8-bit images go through a 16-bit copy (x 257) and come back rounded.
bool WaveletsMonoPiece(const cv::Mat& view, cv::Mat& result, const WaveletsParamsMono_V2& settings)
{
    // Several pieces may run at once on the same settings, so each needs its own copy to hold its
    // image and result pointer.
    WaveletsParamsMono_V2 params = settings;
    const bool eightBits = view.depth() == CV_8U;
    // The factor 257 maps the full 8-bit range onto the full 16-bit one: 255 x 257 = 65535, and
    // dividing by 257 gives 255 again.
    if (eightBits)
        view.convertTo(params.image, CV_16U, 257.0);
    else
        params.image = view;
    cv::Mat sharpened;
    params.result = &sharpened;
    WaveletsMono_V2_Task(params);
    // Success is judged by the size of the result alone, so a task that leaves it empty counts as
    // a failed piece.
    if (sharpened.size() != view.size())
        return false;
    if (eightBits)
        sharpened.convertTo(result, CV_8U, 1.0 / 257.0);
    else
        result = sharpened;
    return true;
}

} // namespace

bool VanCittertDeconvolution(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations, double gain,
                             double regionFactor)
{
    if (input.empty() || PixelsAbove(input, 250000000.0))
        return false;
    // The last argument asks for 16 bits with the input's channel count, as the output depth does
    // not follow the input's.
    return RunFrame(
        input, output, 2.0, regionFactor, 130, 4,
        [&](const cv::Mat& view, cv::Mat& result) { return VanCittert_Task(view, result, psf, iterations, gain); },
        CV_MAKETYPE(CV_16U, input.channels()));
}

bool VanCittert_PrefilteredPasses(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf1, const cv::Mat& psf2,
                                  int prefilter, double gain, int iterations1, int iterations2, int& failedPass,
                                  double regionFactor, bool gainAfterPrefilter)
{
    // Set before each pass and cleared only on success, so every early return leaves the right
    // number. An empty input is reported as pass 1.
    failedPass = 1;
    if (input.empty())
        return false;
    cv::Mat work;
    if (input.depth() == CV_8U)
        input.convertTo(work, CV_16U, 257.0);
    else
        work = input;
    cv::Mat filtered;
    // A prefilter of 0 gives exactly 0.3, which the tests below treat as no blur; 5 gives 0.8.
    const double sigma = prefilter / 10.0 + 0.3;
    // The order changes the result because the gain saturates at the sample maximum. Averaging
    // 40000 and 10000 at gain 2 gives 50000 when the blur comes first, but about 42768 when 40000
    // has already been clipped to 65535.
    if (gainAfterPrefilter) {
        // filtered never shares the input's samples when it is scaled in place.
        if (sigma > 0.3) {
            cv::GaussianBlur(work, filtered, cv::Size(0, 0), sigma, sigma);
            filtered.convertTo(filtered, -1, gain);
        } else {
            work.convertTo(filtered, -1, gain);
        }
    } else {
        work.convertTo(filtered, -1, gain);
        if (sigma > 0.3)
            cv::GaussianBlur(filtered, filtered, cv::Size(0, 0), sigma, sigma);
    }
    cv::Mat first;
    // The gain is already in the samples, so the pass itself runs with 1.0; passing gain here
    // would apply it in a second role.
    if (!VanCittertDeconvolution(filtered, first, psf1, iterations1, 1.0, regionFactor))
        return false;
    if (psf2.empty()) {
        failedPass = 0;
        output = first;
        return true;
    }
    failedPass = 2;
    cv::Mat second;
    if (!VanCittertDeconvolution(first, second, psf2, iterations2, 1.0, regionFactor))
        return false;
    failedPass = 0;
    output = second;
    return true;
}

bool Deconvolution_RLucy_Parallel(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations,
                                  double regularization, double gain, double regionFactor)
{
    // A strip is about a quarter of the width but keeps the full height, so only the columns are
    // divided. A PSF 65 wide needs at least 260 columns, as 259 / 4 is 64 in integers. This test
    // comes before the size limits, so an image allowed whole is not refused by them here.
    if (RoiFactor_IsWholeImageAllowed(input, 2.0 * regionFactor) || input.cols / 4 < psf.cols ||
        input.rows < psf.rows)
        return Deconvolution_RLucy(input, output, psf, iterations, regularization, gain);
    if (input.empty())
        return false;
    if (input.channels() == 1 && PixelsAbove(input, 250000000.0))
        return false;
    if (input.channels() == 3 && PixelsAbove(input, 120000000.0))
        return Deconvolution_RLucy_Tiled(input, output, psf, iterations, regularization, gain);
    // The region test inside RunFrame repeats the one above with the same factor, so what remains
    // is strips, or one pass if no strip layout fits.
    return RunFrame(input, output, 2.0, regionFactor, 200, 2, [&](const cv::Mat& view, cv::Mat& result) {
        RLucyParams params;
        params.image = view;
        params.result = &result;
        params.psf = psf;
        params.iterations = iterations;
        params.regularization = regularization;
        params.gain = gain;
        return Deconvolution_RLucy_Task(params);
    });
}

bool WaveletsMono_V2_Parallel(const cv::Mat& input, cv::Mat& output, int amountFine, int amountLarge,
                              int amountNoise, double sizeFine, double sizeLarge, int noiseMode, double regionFactor)
{
    if (input.empty() || PixelsAbove(input, 250000000.0))
        return false;
    const WaveletsParamsMono_V2 settings =
        LayerSettings(amountFine, amountLarge, amountNoise, sizeFine, sizeLarge, noiseMode);
    return RunFrame(input, output, 2.0, regionFactor, 200, 4, [&](const cv::Mat& view, cv::Mat& result) {
        return WaveletsMonoPiece(view, result, settings);
    });
}

bool Wavelets_V2_Parallel(const cv::Mat& input, cv::Mat& output, int amountFine, int amountLarge, int amountNoise,
                          double sizeFine, double sizeLarge, int noiseMode, double saturationA, double saturationB,
                          double offsetR, double offsetG, double offsetB, double gainR, double gainG, double gainB,
                          double gammaR, double gammaG, double gammaB, double shiftRedX, double shiftRedY,
                          double shiftBlueX, double shiftBlueY, double colorNoiseSigma, double regionFactor)
{
    if (input.empty() || PixelsAbove(input, 150000000.0))
        return false;
    WaveletsParams_V2 settings;
    // Assigning through the base reference fills only the shared layer settings; the colour fields
    // belong to the derived struct and are set one by one below.
    static_cast<WaveletsParamsMono_V2&>(settings) =
        LayerSettings(amountFine, amountLarge, amountNoise, sizeFine, sizeLarge, noiseMode);
    settings.saturationA = saturationA;
    settings.saturationB = saturationB;
    settings.offsetR = offsetR;
    settings.offsetG = offsetG;
    settings.offsetB = offsetB;
    settings.gainR = gainR;
    settings.gainG = gainG;
    settings.gainB = gainB;
    settings.gammaR = gammaR;
    settings.gammaG = gammaG;
    settings.gammaB = gammaB;
    settings.shiftRedX = shiftRedX;
    settings.shiftRedY = shiftRedY;
    settings.shiftBlueX = shiftBlueX;
    settings.shiftBlueY = shiftBlueY;
    settings.colorNoiseSigma = colorNoiseSigma;
    return RunFrame(input, output, 2.0, regionFactor, 75, 2, [&](const cv::Mat& view, cv::Mat& result) {
        // The copy is made per piece because two run at once, each with its own view and result.
        WaveletsParams_V2 params = settings;
        params.image = view;
        params.result = &result;
        Wavelets_V2_Task(params);
        return result.size() == view.size();
    });
}

bool Deconvolution_Wiener_Parallel(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, float K, double gain,
                                   double regionFactor)
{
    const PieceFunction wiener = [&](const cv::Mat& view, cv::Mat& result) {
        return Deconvolution_Wiener_Main(view, result, psf, K, gain);
    };
    if (psf.cols >= 96 || psf.rows >= 96)
        return OnePass(input, output, wiener);
    if (RoiFactor_IsWholeImageAllowed(input, regionFactor))
        return OnePass(input, output, wiener);
    // One channel has the lower limit and any other count the higher one. Images already allowed
    // whole returned above and never meet these limits.
    if (PixelsAbove(input, input.channels() == 1 ? 160000000.0 : 950000000.0))
        return Deconvolution_Wiener_Tiled(input, output, psf, K, gain);
    return RunFrame(input, output, 1.0, regionFactor, 200, 2, wiener);
}

} // namespace Calculate
