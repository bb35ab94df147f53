#include "calculate/Calculate_Deconvolution.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

constexpr int kMargin = 24;

int EvenDftSize(int n)
{
    return 2 * cv::getOptimalDFTSize((n + 1) / 2);
}

// Own copy of the kernel with an odd number of rows and columns (zeros appended).
cv::Mat OddKernel(const cv::Mat& kernel)
{
    cv::Mat odd;
    cv::copyMakeBorder(kernel, odd, 0, kernel.rows % 2 == 0 ? 1 : 0, 0, kernel.cols % 2 == 0 ? 1 : 0,
                       cv::BORDER_CONSTANT, cv::Scalar(0));
    return odd;
}

// Full complex spectrum (CV_32FC2) of a plane converted to float without scaling;
// the same as transforming it with a zero imaginary plane, at about half the cost.
cv::Mat ForwardComplex(const cv::Mat& image, int flags = 0)
{
    cv::Mat real = image, complex;
    if (image.depth() != CV_32F)
        image.convertTo(real, CV_32F);
    cv::dft(real, complex, cv::DFT_COMPLEX_OUTPUT | flags);
    return complex;
}

bool PlaneAndKernelUsable(const cv::Mat& image, const cv::Mat& kernel)
{
    if (image.empty() || image.channels() != 1 || kernel.empty() || kernel.channels() != 1)
        return false;
    if (kernel.rows < 3 || kernel.cols < 3 || image.rows < 3 || image.cols < 3)
        return false;
    return kernel.rows <= image.rows && kernel.cols <= image.cols;
}

// Shared frame of the frequency-domain division cores; quotient(a, b, c, d, frameValue, re, im).
template <typename Quotient>
bool DivideInFrequency(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, Quotient quotient)
{
    if (!PlaneAndKernelUsable(image, kernel))
        return false;
    const cv::Mat odd = OddKernel(kernel);

    // Spectra stay interleaved (one buffer each) and the quotient overwrites the image's
    // spectrum: on large frames fresh buffers cost as much as the transforms.
    cv::Mat n, frame;
    int R = 0, C = 0;
    {
        // Extending by the margin and then to the frame size, both by repetition, is one
        // repetition to the whole frame.
        R = EvenDftSize(image.rows + 2 * kMargin);
        C = EvenDftSize(image.cols + 2 * kMargin);
        cv::Mat padded;
        cv::copyMakeBorder(image, padded, kMargin, R - image.rows - kMargin, kMargin, C - image.cols - kMargin,
                           cv::BORDER_REPLICATE);
        n = ForwardComplex(padded);
        // The padded image's buffer becomes the kernel frame once its spectrum exists.
        if (padded.type() == CV_32FC1)
            frame = padded;
        frame.create(R, C, CV_32FC1);
        frame.setTo(0);
    }
    const int gr = R - odd.rows, gc = C - odd.cols;
    const int top = gr % 2 ? gr / 2 + 1 : gr / 2;
    const int left = gc % 2 ? gc / 2 + 1 : gc / 2;
    odd.convertTo(frame(cv::Rect(left, top, odd.cols, odd.rows)), CV_32F);
    const cv::Mat h = ForwardComplex(frame);

    for (int y = 0; y < R; ++y) {
        float* ab = n.ptr<float>(y);
        const float* cd = h.ptr<float>(y);
        const float* k = frame.ptr<float>(y);
        for (int x = 0; x < C; ++x) {
            float re = 0.0f, im = 0.0f;
            quotient(ab[2 * x], ab[2 * x + 1], cd[2 * x], cd[2 * x + 1], k[x], re, im);
            ab[2 * x] = re;
            ab[2 * x + 1] = im;
        }
    }
    cv::dft(n, n, cv::DFT_INVERSE | cv::DFT_SCALE);

    // Real part, half-frame shift (R and C are even) and crop in one pass.
    cv::Mat result(image.rows, image.cols, CV_32FC1);
    for (int y = 0; y < image.rows; ++y) {
        const float* src = n.ptr<float>((y + kMargin + R / 2) % R);
        float* dst = result.ptr<float>(y);
        for (int x = 0; x < image.cols; ++x)
            dst[x] = src[2 * ((x + kMargin + C / 2) % C)];
    }
    out = result;
    return true;
}

// (a + ib) / (c + id) in single precision; 0 where the divisor is 0.
inline void ComplexDivide(float a, float b, float c, float d, float& re, float& im)
{
    const float den = c * c + d * d;
    if (den == 0.0f) {
        re = im = 0.0f;
        return;
    }
    re = (a * c + b * d) / den;
    im = (b * c - a * d) / den;
}

void SwapBlocks(cv::Mat& m, int w, int h)
{
    cv::Mat q0(m, cv::Rect(0, 0, w, h)), q1(m, cv::Rect(w, 0, w, h));
    cv::Mat q2(m, cv::Rect(0, h, w, h)), q3(m, cv::Rect(w, h, w, h));
    cv::Mat tmp;
    q0.copyTo(tmp);
    q3.copyTo(q0);
    tmp.copyTo(q3);
    q1.copyTo(tmp);
    q2.copyTo(q1);
    tmp.copyTo(q2);
}

void RLucyFilter(const cv::Mat& src, cv::Mat& dst, const cv::Mat& kernel)
{
    const cv::Point anchor(kernel.cols - kernel.cols / 2 - 1, kernel.rows - kernel.rows / 2 - 1);
    cv::filter2D(src, dst, -1, kernel, anchor, 0, cv::BORDER_REFLECT);
}

bool RLucyCommon(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations, double lambda,
                 bool flatStart)
{
    if (!PlaneAndKernelUsable(image, psf))
        return false;
    cv::Mat h;
    OddKernel(psf).convertTo(h, CV_32F);
    // Every estimate is divided by its PSF-filtered self: a zero-sum PSF has no meaning here.
    if (cv::sum(h)[0] == 0.0)
        return false;
    cv::Mat hFlip;
    cv::flip(h, hFlip, -1);

    cv::Mat g;
    image.convertTo(g, CV_32F);
    cv::copyMakeBorder(g, g, kMargin, kMargin, kMargin, kMargin, cv::BORDER_REFLECT);
    const int R = EvenDftSize(g.rows), C = EvenDftSize(g.cols);
    cv::copyMakeBorder(g, g, 0, R - g.rows, 0, C - g.cols, cv::BORDER_REFLECT);

    cv::Mat u = flatStart ? cv::Mat(R, C, CV_32FC1, cv::Scalar(0.5)) : g.clone();
    cv::Mat c, q, lap, den;
    // c takes the filtered quotient too: filtering in place would copy the frame every iteration.
    for (int i = 0; i < iterations; ++i) {
        RLucyFilter(u, c, h);
        cv::divide(g, c, q, 1.0);
        RLucyFilter(q, c, hFlip);
        if (!flatStart && lambda != 0.0) {
            cv::Laplacian(u, lap, CV_32F, 1, 1, 0, cv::BORDER_REFLECT);
            den = 1.0 - 2.0 * lambda * lap;
            // Where strong edges drive the damping to zero or below, that sample is left undamped.
            den.setTo(1.0, den < 1e-3);
            cv::divide(c, den, c);
        }
        cv::multiply(u, c, u);
    }
    out = u(cv::Rect(kMargin, kMargin, image.cols, image.rows)).clone();
    return true;
}

} // namespace

cv::Mat PSF_FlipAndNormalize(const cv::Mat& psf)
{
    if (psf.empty())
        return cv::Mat();
    const double sum = cv::sum(psf)[0];
    if (sum == 0.0)
        return cv::Mat();
    cv::Mat flipped;
    cv::flip(psf, flipped, -1);
    flipped.convertTo(flipped, -1, 1.0 / sum);
    return flipped;
}

bool Convolve_Filter2D(const cv::Mat& src, cv::Mat& dst, const cv::Mat& kernel)
{
    if (src.empty() || kernel.empty() || kernel.channels() != 1)
        return false;
    cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
    return true;
}

bool VanCittert_Task(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations, double gain)
{
    if (image.empty() || psf.empty() || psf.channels() != 1)
        return false;
    cv::Mat g, p;
    image.convertTo(g, CV_MAKETYPE(CV_32F, image.channels()), 1.0 / 65535.0);
    psf.convertTo(p, CV_32F, 1.0 / 65535.0);
    const cv::Mat kernel = PSF_FlipAndNormalize(p);
    if (kernel.empty())
        return false;

    cv::Mat f = g.clone();
    cv::Mat c;
    for (int i = 0; i < iterations; ++i) {
        Convolve_Filter2D(f, c, kernel);
        cv::subtract(g, c, c);
        cv::scaleAdd(c, gain, f, f);
    }
    f = cv::max(f, 0.0);
    f.convertTo(out, CV_MAKETYPE(CV_16U, image.channels()), 65535.0);
    return true;
}

bool Wiener_FrequencyDivide(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, float K)
{
    return DivideInFrequency(image, out, kernel,
                             [K](float a, float b, float c, float d, float frame, float& re, float& im) {
                                 const float P = c * c + d * d;
                                 const float e = P < 1e-9f ? 1e-9f : 0.0f;
                                 const float s = frame > 0.0f ? 1.0f : 0.0f;
                                 ComplexDivide(a, b, c + e, d + e, re, im);
                                 // With K = 0 a zero kernel power off the footprint would give 0 / 0.
                                 const float den = P + K + s;
                                 const float factor = den > 0.0f ? P / den : 0.0f;
                                 re *= factor;
                                 im *= factor;
                             });
}

bool Deconvolution_BasicPlane(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, double threshold)
{
    const float floor = static_cast<float>(1.0 / threshold);
    return DivideInFrequency(image, out, kernel,
                             [threshold, floor](float a, float b, float c, float d, float, float& re, float& im) {
                                 if (threshold > c * c + d * d) {
                                     c = floor;
                                     d = floor;
                                 }
                                 ComplexDivide(a, b, c, d, re, im);
                             });
}

bool ConvolutionDFT(const cv::Mat& image, const cv::Mat& kernel, cv::Mat& out)
{
    if (image.empty() || kernel.empty() || image.channels() != 1 || kernel.channels() != 1)
        return false;
    if (image.rows <= 6 || image.cols <= 6 || kernel.rows <= 6 || kernel.cols <= 6)
        return false;
    if (kernel.rows > image.rows || kernel.cols > image.cols)
        return false;
    const int W = EvenDftSize(kernel.cols + image.cols);
    const int H = EvenDftSize(kernel.rows + image.rows);
    cv::Mat a = cv::Mat::zeros(H, W, image.type());
    cv::Mat b = cv::Mat::zeros(H, W, kernel.type());
    image.copyTo(a(cv::Rect(0, 0, image.cols, image.rows)));
    kernel.copyTo(b(cv::Rect(0, 0, kernel.cols, kernel.rows)));
    cv::dft(a, a, 0, image.rows);
    cv::dft(b, b, 0, kernel.rows);
    cv::mulSpectrums(a, b, a, 0, false);
    cv::dft(a, a, cv::DFT_INVERSE | cv::DFT_SCALE, image.rows + kernel.rows - 1);
    out = a(cv::Rect(kernel.cols / 2, kernel.rows / 2, image.cols, image.rows)).clone();
    return true;
}

double Wiener_NoiseFactorToK(int s)
{
    return std::pow(10.0, -(90 - s) / 10.0);
}

void DFT_ForwardPlanes(const cv::Mat& image, std::vector<cv::Mat>& spectrum)
{
    cv::split(ForwardComplex(image), spectrum);
}

void DFT_InverseReal(const std::vector<cv::Mat>& spectrum, cv::Mat& out)
{
    cv::Mat complex;
    cv::merge(spectrum, complex);
    cv::dft(complex, complex, cv::DFT_INVERSE | cv::DFT_SCALE);
    cv::extractChannel(complex, out, 0);
}

void QuadrantsExchanged(const cv::Mat& src, cv::Mat& out)
{
    out = src.clone();
    if (out.cols >= 2 && out.rows >= 2)
        SwapBlocks(out, out.cols / 2, out.rows / 2);
}

void DFT_ShiftQuadrants(const cv::Mat& src, cv::Mat& out)
{
    QuadrantsExchanged(src, out);
}

bool Deconvolution_RLucyPlane(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations, double lambda)
{
    return RLucyCommon(image, out, psf, iterations, lambda, false);
}

bool Deconvolution_RLucyFlat(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations)
{
    return RLucyCommon(image, out, psf, iterations, 0.0, true);
}

bool ConvolveSpectra(const cv::Mat& a, cv::Mat& out, const cv::Mat& b)
{
    if (a.empty() || b.empty() || a.channels() != 1 || b.channels() != 1 || a.size() != b.size())
        return false;
    cv::Mat P;
    cv::mulSpectrums(ForwardComplex(a, cv::DFT_SCALE), ForwardComplex(b), P, 0, false);
    cv::dft(P, P, cv::DFT_INVERSE);
    cv::extractChannel(P, out, 0);
    return true;
}

bool SpectrumInverseReal(const cv::Mat& kernel, cv::Mat& out, double K)
{
    if (kernel.empty() || kernel.channels() != 1)
        return false;
    cv::Mat exchanged;
    QuadrantsExchanged(kernel, exchanged);
    cv::Mat re;
    cv::extractChannel(ForwardComplex(exchanged), re, 0);
    cv::Mat den = re.mul(re) + K;
    cv::divide(re, den, out);
    return true;
}

} // namespace Calculate
