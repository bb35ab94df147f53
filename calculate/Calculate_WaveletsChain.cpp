/*
 * Runs a full sharpening chain on an 8-bit or 16-bit image and converts slider positions to filter
 * sizes. WaveletsChain_Apply works on 16-bit samples in a fixed order: offset and gain, gamma,
 * pre-blur, Wiener deconvolution, then the wavelet step, with each stage reading the output of the
 * one before. Stages with neutral settings are skipped, except the wavelet step, which always
 * runs. The result code tells which stage stopped the chain, and out is assigned only on success.
 */
#include "calculate/Calculate_WaveletsChain.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Wavelets.h"

bool WaveletsChainValues::ColourIsNeutral() const
{
    return saturation == 0.0 && offsetR == 0.0 && offsetG == 0.0 && offsetB == 0.0 && gainR == 1.0 && gainG == 1.0 &&
           gainB == 1.0 && gammaR == 1.0 && gammaG == 1.0 && gammaB == 1.0 && shiftRedX == 0.0 && shiftRedY == 0.0 &&
           shiftBlueX == 0.0 && shiftBlueY == 0.0 && colorNoiseSigma == 0.0;
}

bool WaveletsChainValues::IsNeutral() const
{
    // Wiener counts as neutral when switched off or when its noise factor is 80. The layer sizes
    // and noise mode are not compared, because they have no effect while the amounts are 0.
    return amountFine == 0 && amountLarge == 0 && amountNoise == 0 && gamma == 1.0 && gain == 1.0 && offset == 0 &&
           prefilterSigma == 0.0 && (!wiener || noiseFactor == 80) && ColourIsNeutral();
}

namespace Calculate {

double WaveletsChain_FineSize(int position)
{
    // Each position adds 10 percent: positions up to 1 give 0.4 and position 2 gives 0.44.
    return 0.4 * std::pow(1.1, position > 0 ? position - 1 : 0);
}

double WaveletsChain_LargeSize(int position)
{
    // Grows by 8 percent per position, from 3.0 at position 1 to 3.24 at position 2.
    return 3.0 * std::pow(1.08, position > 0 ? position - 1 : 0);
}

double WaveletsChain_PrefilterSigma(int position)
{
    // Position 0 or below means off; position 1 starts at 0.5, so there is no value between 0 and
    // 0.5.
    return position > 0 ? position / 10.0 + 0.4 : 0.0;
}

double WaveletsChain_ColorNoiseSigma(int position)
{
    // Any positive position gives at least 0.5, which clears the 0.4 threshold below which
    // Wavelets_V2 ignores colour noise.
    return position > 0 ? position / 10.0 + 0.4 : 0.0;
}

int WaveletsChain_PsfRadius(double size)
{
    // A size shown with one decimal times 5 is a whole or half number; the
    // small bias keeps a product that lands just below a whole number whole.
    // A size from a file may be anything: the radius stays within +-1e6.
    const double radius = size * 5.0 + 1e-9;
    // std::clamp would let a NaN through, and converting that to int is undefined.
    if (std::isnan(radius))
        return 0;
    // The clamp must precede the cast, since a double beyond the int range has no defined
    // conversion. The cast drops the fraction: size 1.5 gives 7.5 and so 7.
    return static_cast<int>(std::clamp(radius, -1e6, 1e6));
}

WaveletsChainResult WaveletsChain_Apply(const cv::Mat& source, cv::Mat& out, const WaveletsChainValues& v,
                                        bool threadedWiener, bool threadedWavelets)
{
    if (source.empty() || (source.depth() != CV_8U && source.depth() != CV_16U) ||
        (source.channels() != 1 && source.channels() != 3))
        return WaveletsChainResult::Refused;
    // Also refuses zero and negative gammas, before any pixel work is done.
    if (v.gamma != 1.0 && v.gamma < 0.001)
        return WaveletsChainResult::Refused;

    // The working image stays the source itself until a step writes a new one.
    cv::Mat work = source;
    // An 8-bit source is raised to 16 bits for all stages and is not brought back, so out is
    // 16-bit for both input depths.
    if (source.depth() == CV_8U)
        source.convertTo(work, CV_16U, 257.0);

    if (v.gain != 1.0 || v.offset != 0) {
        cv::Mat levels;
        if (!ApplyOffsetGain(work, levels, v.offset, v.gain, false))
            return WaveletsChainResult::Refused;
        work = levels;
    }
    if (v.gamma != 1.0) {
        cv::Mat curved;
        if (!Gamma_ApplyLUT(work, curved, v.gamma))
            return WaveletsChainResult::Refused;
        work = curved;
    }
    if (v.prefilterSigma != 0.0) {
        cv::Mat blurred;
        cv::GaussianBlur(work, blurred, cv::Size(0, 0), v.prefilterSigma, v.prefilterSigma, cv::BORDER_REFLECT_101);
        work = blurred;
    }
    if (v.WienerRuns()) {
        const float K = static_cast<float>(Wiener_NoiseFactorToK(v.noiseFactor));
        cv::Mat model;
        const cv::Mat kernel = Kernel_NormalizeToFloat(PSF_FromModel(model, v.psfRadius, 30));
        cv::Mat deconvolved(work.size(), work.type());
        // An empty kernel short-circuits the test, so neither deconvolution runs and the chain
        // reports WienerFailed. Only the parallel version takes the region factor.
        const bool ok =
            !kernel.empty() && (threadedWiener ? Deconvolution_Wiener_Parallel(work, deconvolved, kernel, K, 1.0,
                                                                               v.regionFactor)
                                               : Deconvolution_Wiener_Main(work, deconvolved, kernel, K, 1.0));
        if (!ok)
            return WaveletsChainResult::WienerFailed;
        work = deconvolved;
    }

    cv::Mat result;
    bool ok = false;
    // Three channels take the colour version, with the one saturation value used for both a* and
    // b*. A single channel takes the mono version, where the colour settings play no part.
    if (work.channels() == 3) {
        if (threadedWavelets) {
            ok = Wavelets_V2_Parallel(work, result, v.amountFine, v.amountLarge, v.amountNoise, v.sizeFine,
                                      v.sizeLarge, v.noiseMode, v.saturation, v.saturation, v.offsetR, v.offsetG,
                                      v.offsetB, v.gainR, v.gainG, v.gainB, v.gammaR, v.gammaG, v.gammaB,
                                      v.shiftRedX, v.shiftRedY, v.shiftBlueX, v.shiftBlueY, v.colorNoiseSigma,
                                      v.regionFactor);
        } else {
            Wavelets_V2(work, result, v.amountFine, v.amountLarge, v.amountNoise, v.sizeFine, v.sizeLarge,
                        v.noiseMode, v.saturation, v.saturation, v.offsetR, v.offsetG, v.offsetB, v.gainR, v.gainG,
                        v.gainB, v.gammaR, v.gammaG, v.gammaB, v.shiftRedX, v.shiftRedY, v.shiftBlueX, v.shiftBlueY,
                        v.colorNoiseSigma);
            // Wavelets_V2 returns nothing, so success is assumed here and judged by the size and
            // type check below.
            ok = true;
        }
    } else if (threadedWavelets) {
        ok = WaveletsMono_V2_Parallel(work, result, v.amountFine, v.amountLarge, v.amountNoise, v.sizeFine,
                                      v.sizeLarge, v.noiseMode, v.regionFactor);
    } else {
        WaveletsMono_V2(work, result, v.amountFine, v.amountLarge, v.amountNoise, v.sizeFine, v.sizeLarge,
                        v.noiseMode);
        ok = true;
    }
    // A wavelet step that gave up leaves result empty, so its size differs from the source and the
    // failure is caught here even when ok is true.
    if (!ok || result.size() != source.size() || result.type() != CV_MAKETYPE(CV_16U, source.channels()))
        return WaveletsChainResult::WaveletsFailed;
    out = result;
    return WaveletsChainResult::Done;
}

} // namespace Calculate
