/*
 * Applies deconvolution and convolution filters to whole images by giving a plane helper a lambda
 * that filters one plane. The larger-image variants first test the size, then cut the image into
 * strips or tiles and run the matching whole-image function on each view in turn. A failure in any
 * step comes back as false through the same chain of calls.
 */
#include "calculate/Calculate_Restoration.h"

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Planes.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Tiles.h"

namespace Calculate {

namespace {

// Handed to Planes_ProcessRaw by Richardson-Lucy alone; the other filters here that use it pass 0.
constexpr double kTiny = 0.000001;

// Multiplied as doubles because rows * cols can exceed an int: 50000 x 50000 is 2.5 billion.
bool PixelsAbove(const cv::Mat& image, double limit)
{
    return double(image.rows) * double(image.cols) > limit;
}

} // namespace

bool Deconvolution_RLucy(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations,
                         double regularization, double gain)
{
    // The lambda passes scale and offset on with the plane, so the plane filter receives them
    // instead of a plane scaled beforehand.
    return Planes_ProcessRaw(input, output, gain, kTiny, false,
                             [&](const cv::Mat& plane, double scale, double offset, cv::Mat& result) {
                                 return Deconvolution_RLucyPlaneScaled(plane, scale, offset, result, psf, iterations,
                                                                       regularization);
                             });
}

// A null result gives false before any filtering starts. The record only borrows that buffer, so
// it has to outlive the call.
bool Deconvolution_RLucy_Task(RLucyParams& params)
{
    return params.result && Deconvolution_RLucy(params.image, *params.result, params.psf, params.iterations,
                                                 params.regularization, params.gain);
}

bool Deconvolution_RLucy_Tiled(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations,
                               double regularization, double gain)
{
    if (input.empty())
        return false;
    // A 13000 x 13000 image has 169 million pixels: refused in colour, accepted in grey.
    if (PixelsAbove(input, input.channels() == 3 ? 150000000.0 : 250000000.0))
        return false;
    PieceLayout strips;
    // An image that is not cut into strips is still processed, as a whole.
    if (PieceLayout_FourStrips(input, 4000000.0, 200, strips) != TileSplit_Strips)
        return Deconvolution_RLucy(input, output, psf, iterations, regularization, gain);
    // Each strip goes through the complete filter, gain included, so the gain must not be applied
    // again to the joined output.
    return Pieces_RunSequential(input, output, strips, [&](const cv::Mat& view, cv::Mat& result) {
        return Deconvolution_RLucy(view, result, psf, iterations, regularization, gain);
    });
}

bool Deconvolution_Wiener_Main(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, float K, double gain)
{
    return Planes_ProcessRaw(input, output, gain, 0.0, false,
                             [&](const cv::Mat& plane, double scale, double offset, cv::Mat& result) {
                                 return Wiener_FrequencyDivideScaled(plane, scale, offset, result, psf, K);
                             });
}

bool Deconvolution_Wiener_Tiled(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, float K, double gain)
{
    if (input.empty())
        return false;
    // Here more than one channel counts as colour, while the Richardson-Lucy limit tests for
    // exactly three.
    if (PixelsAbove(input, input.channels() > 1 ? 125000000.0 : 160000000.0))
        return false;
    PieceLayout strips;
    // Unlike Richardson-Lucy there is no fallback to the whole image, so a caller has to be ready
    // to run Deconvolution_Wiener_Main itself.
    if (PieceLayout_FourStrips(input, 3000000.0, 200, strips) != TileSplit_Strips)
        return false;
    return Pieces_RunSequential(input, output, strips, [&](const cv::Mat& view, cv::Mat& result) {
        return Deconvolution_Wiener_Main(view, result, psf, K, gain);
    });
}

bool Deconvolution_Basic(const cv::Mat& input, cv::Mat& output, const cv::Mat& kernel, double K, bool stretch)
{
    // The gain is fixed at 1, and stretch goes where the other filters pass false.
    return Planes_ProcessRaw(input, output, 1.0, 0.0, stretch,
                             [&](const cv::Mat& plane, double scale, double offset, cv::Mat& result) {
                                 return Deconvolution_BasicPlaneScaled(plane, scale, offset, result, kernel, K);
                             });
}

bool ConvolutionDFT_Main(const cv::Mat& input, cv::Mat& output, const cv::Mat& kernel)
{
    // k first shares the caller's kernel. Converting allocates new storage because the type
    // differs, so the caller's kernel stays unchanged, and it happens once for all planes. Values
    // keep their size: 255 becomes 255.0, not 1.0.
    cv::Mat k = kernel;
    if (!kernel.empty() && kernel.depth() != CV_32F)
        kernel.convertTo(k, CV_32F);
    return Planes_ProcessScaled(input, output, 1.0, 0.0, false, [&](const cv::Mat& plane, cv::Mat& result) {
        return ConvolutionDFT_Plane(plane, result, k);
    });
}

bool ConvolutionDFT_MainBig(const cv::Mat& input, cv::Mat& output, const cv::Mat& kernel, double regionFactor)
{
    // This also turns away an empty image whenever the kernel is not empty.
    if (input.rows < kernel.rows || input.cols < kernel.cols)
        return false;
    // Tiled kernels have sides of at most 95, below the tile margin of 105. Raising this limit
    // means raising the margin too, or a kernel could reach past the margin and leave seams.
    if (kernel.cols >= 96 || kernel.rows >= 96)
        return ConvolutionDFT_Main(input, output, kernel);
    if (RoiFactor_IsWholeImageAllowed(input, regionFactor))
        return ConvolutionDFT_Main(input, output, kernel);
    return EightTiles_RunSequential(
        input, output,
        [&](const cv::Mat& view, cv::Mat& result) { return ConvolutionDFT_Main(view, result, kernel); }, 20000000.0,
        105);
}

} // namespace Calculate
