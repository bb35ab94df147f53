#include "calculate/Calculate_Deconvolution.h"

#include "calculate/Calculate_Memory.h"

#include <algorithm>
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

// The plane * scale + offset as CV_32F in the R x C frame, from row and column kMargin on, the
// rest repeating the edge pixels: the image extended by the margin and then to the frame size,
// both by repetition, built in one buffer with no float copy of the plane.
cv::Mat ReplicatedFrame(const cv::Mat& plane, double scale, double offset, int R, int C)
{
    cv::Mat frame = Memory_LargeFrame(R, C, CV_32FC1);
    for (int y = 0; y < plane.rows; ++y) {
        cv::Mat dst(1, plane.cols, CV_32FC1, frame.ptr<float>(y + kMargin) + kMargin);
        plane.row(y).convertTo(dst, CV_32F, scale, offset);
    }
    for (int y = kMargin; y < kMargin + plane.rows; ++y) {
        float* row = frame.ptr<float>(y);
        std::fill(row, row + kMargin, row[kMargin]);
        std::fill(row + kMargin + plane.cols, row + C, row[kMargin + plane.cols - 1]);
    }
    for (int y = 0; y < kMargin; ++y)
        frame.row(kMargin).copyTo(frame.row(y));
    for (int y = kMargin + plane.rows; y < R; ++y)
        frame.row(kMargin + plane.rows - 1).copyTo(frame.row(y));
    return frame;
}

// Q of a division core at one frequency: single(a, b, c, d, frameValue, re, im) is the method's
// quotient of N = a + ib by H = c + id. Through the packed spectra of real transforms the inverse
// sees only the Hermitian part (Q(k) + conj(Q(-k))) / 2, which is the real part of the inverse
// of Q; where Q(-k) is conj(Q(k)) that part is Q(k) itself.
template <typename Single>
inline void HermitianPart(Single single, float a, float b, float c, float d, float sk, float smk, float& re,
                          float& im)
{
    float re1 = 0.0f, im1 = 0.0f, re2 = 0.0f, im2 = 0.0f;
    single(a, b, c, d, sk, re1, im1);
    single(a, -b, c, -d, smk, re2, im2);
    re = 0.5f * (re1 + re2);
    im = 0.5f * (im1 - im2);
}

// Spectrum of an odd kernel with its centre on the origin of an R x C frame, summed straight from
// its samples: H(u, v) = sum over rows i of exp(-2 pi i u di / R) times the transform of row i at v
// (di, dj the offsets from the centre). A small kernel's spectrum costs far less this way than
// the transform of a frame-sized buffer holding it.
class KernelSpectrum {
public:
    KernelSpectrum(const cv::Mat& odd, int R, int C) : kr_(odd.rows), R_(R), half_(C / 2 + 1)
    {
        rowRe_.assign(size_t(kr_) * half_, 0.0f);
        rowIm_.assign(size_t(kr_) * half_, 0.0f);
        for (int i = 0; i < kr_; ++i)
            for (int v = 0; v < half_; ++v) {
                double re = 0.0, im = 0.0;
                for (int j = 0; j < odd.cols; ++j) {
                    const double a = Angle(v, j - odd.cols / 2, C);
                    re += odd.at<float>(i, j) * std::cos(a);
                    im -= odd.at<float>(i, j) * std::sin(a);
                }
                rowRe_[size_t(i) * half_ + v] = float(re);
                rowIm_[size_t(i) * half_ + v] = float(im);
            }
    }

    // H(u, v) for v = 0 .. C / 2 into re and im.
    void Row(int u, float* re, float* im) const
    {
        std::fill(re, re + half_, 0.0f);
        std::fill(im, im + half_, 0.0f);
        for (int i = 0; i < kr_; ++i) {
            const double a = Angle(u, i - kr_ / 2, R_);
            const float pr = float(std::cos(a)), pi = float(-std::sin(a));
            const float* kRe = &rowRe_[size_t(i) * half_];
            const float* kIm = &rowIm_[size_t(i) * half_];
            for (int v = 0; v < half_; ++v) {
                re[v] += pr * kRe[v] - pi * kIm[v];
                im[v] += pr * kIm[v] + pi * kRe[v];
            }
        }
    }

private:
    // 2 pi (k d mod n) / n, the phase reduced in integers first.
    static double Angle(int k, int d, int n)
    {
        const long long m = ((long long)k * d) % n;
        return 2.0 * CV_PI * double(m < 0 ? m + n : m) / n;
    }

    int kr_, R_, half_;
    std::vector<float> rowRe_, rowIm_;
};

// Shared frame of the frequency-domain division cores, on the plane * scale + offset.
// quotient(a, b, c, d, frameValue(k), frameValue(-k), re, im) gives the Hermitian part of Q.
// plain(a, b, c, d, re, im) is Q where the kernel frame is 0 at k and -k, for an H whose sign
// Q follows (Q(N, -H) = -Q(N, H)); it returns false where the quotient must decide instead.
// The kernel frame holds the kernel at the frame's centre (frameValue reads it there); its
// spectrum is taken with the kernel's centre on the origin and the sign (-1)^(u+v) of the centred
// one restored, and Q is returned to the origin the same way: the inverse then needs no
// half-frame shift and the result is a plain view of it.
template <typename Quotient, typename Plain>
bool DivideInFrequency(const cv::Mat& image, double scale, double offset, cv::Mat& out, const cv::Mat& kernel,
                       Quotient quotient, Plain plain)
{
    if (!PlaneAndKernelUsable(image, kernel))
        return false;
    cv::Mat odd;
    OddKernel(kernel).convertTo(odd, CV_32F);

    // The packed spectrum of the real transform, taken in place, and the quotient over it: on
    // large frames fresh buffers cost as much as the transforms.
    const int R = EvenDftSize(image.rows + 2 * kMargin);
    const int C = EvenDftSize(image.cols + 2 * kMargin);
    cv::Mat n = ReplicatedFrame(image, scale, offset, R, C);
    cv::dft(n, n);
    const KernelSpectrum h(odd, R, C);

    const int kr = odd.rows, kc = odd.cols;
    const int top = R / 2 - kr / 2, left = C / 2 - kc / 2;
    const auto frameValue = [&](int u, int v) {
        const int i = u - top, j = v - left;
        return i >= 0 && i < kr && j >= 0 && j < kc ? odd.at<float>(i, j) : 0.0f;
    };
    const auto at = [&](int u, int v, float a, float b, float c, float d, float& re, float& im) {
        const float sign = ((u + v) & 1) ? -1.0f : 1.0f;
        quotient(a, b, sign * c, sign * d, frameValue(u, v), frameValue(u == 0 ? 0 : R - u, v == 0 ? 0 : C - v), re,
                 im);
        re *= sign;
        im *= sign;
    };
    // Columns 1 .. C/2 - 1 of the spectrum, interleaved on every row; columns 0 and C/2 of the
    // kernel's rows 0 .. R/2 are kept for the packed columns.
    std::vector<float> hRe(C / 2 + 1), hIm(C / 2 + 1);
    std::vector<cv::Vec2f> first(R / 2 + 1), last(R / 2 + 1);
    for (int y = 0; y < R; ++y) {
        h.Row(y, hRe.data(), hIm.data());
        if (y <= R / 2) {
            first[y] = cv::Vec2f(hRe[0], hIm[0]);
            last[y] = cv::Vec2f(hRe[C / 2], hIm[C / 2]);
        }
        float* ab = n.ptr<float>(y);
        // Off the rows of the footprint (at y and at -y) the signs cancel and the plain quotient
        // serves every sample it can.
        const bool footprint = unsigned(y - top) < unsigned(kr) || unsigned((R - y) % R - top) < unsigned(kr);
        for (int j = 1; j < C / 2; ++j) {
            float re = 0.0f, im = 0.0f;
            if (footprint || !plain(ab[2 * j - 1], ab[2 * j], hRe[j], hIm[j], re, im))
                at(y, j, ab[2 * j - 1], ab[2 * j], hRe[j], hIm[j], re, im);
            ab[2 * j - 1] = re;
            ab[2 * j] = im;
        }
    }
    // Columns 0 and C/2, packed down the first and last column: real at rows 0 and R/2.
    for (const int col : {0, C - 1}) {
        const int v = col == 0 ? 0 : C / 2;
        const std::vector<cv::Vec2f>& hv = col == 0 ? first : last;
        for (const int u : {0, R / 2}) {
            const int row = u == 0 ? 0 : R - 1;
            float re = 0.0f, im = 0.0f;
            at(u, v, n.at<float>(row, col), 0.0f, hv[u][0], 0.0f, re, im);
            n.at<float>(row, col) = re;
        }
        for (int u = 1; u < R / 2; ++u) {
            float re = 0.0f, im = 0.0f;
            at(u, v, n.at<float>(2 * u - 1, col), n.at<float>(2 * u, col), hv[u][0], hv[u][1], re, im);
            n.at<float>(2 * u - 1, col) = re;
            n.at<float>(2 * u, col) = im;
        }
    }
    // Only the rows that hold the image are transformed back.
    cv::dft(n, n, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, kMargin + image.rows);
    out = n(cv::Rect(kMargin, kMargin, image.cols, image.rows));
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

// Source index of every row (or column) of the working frame: the image extended by the
// margin by reflection, then padded to the frame size by reflecting the extended image.
std::vector<int> ReflectedFrameIndex(int n, int frame)
{
    std::vector<int> index(frame);
    const int extended = n + 2 * kMargin;
    for (int p = 0; p < frame; ++p) {
        const int e = p < extended ? p : cv::borderInterpolate(p, extended, cv::BORDER_REFLECT);
        index[p] = cv::borderInterpolate(e - kMargin, n, cv::BORDER_REFLECT);
    }
    return index;
}

// Rows of the working frame of plane * scale + offset as CV_32F, built straight from the plane:
// the inner part converted, the margins copied from it by the index tables. The observed frame
// is rebuilt band by band at every iteration rather than held: on large images a frame-sized
// buffer costs more to fault in and stream through than the conversion of a band in cache.
class ReflectedFrameRows {
public:
    ReflectedFrameRows(const cv::Mat& plane, double scale, double offset, int R, int C)
        : plane_(plane), scale_(scale), offset_(offset), rows_(ReflectedFrameIndex(plane.rows, R)),
          cols_(ReflectedFrameIndex(plane.cols, C))
    {
    }

    // Frame rows y0 .. y0 + dst.rows - 1 into dst (CV_32FC1, C columns).
    void Fill(int y0, cv::Mat& dst) const
    {
        for (int r = 0; r < dst.rows; ++r) {
            float* row = dst.ptr<float>(r);
            float* inner = row + kMargin;
            cv::Mat innerRow(1, plane_.cols, CV_32FC1, inner);
            plane_.row(rows_[y0 + r]).convertTo(innerRow, CV_32F, scale_, offset_);
            for (int x = 0; x < kMargin; ++x)
                row[x] = inner[cols_[x]];
            for (int x = kMargin + plane_.cols; x < dst.cols; ++x)
                row[x] = inner[cols_[x]];
        }
    }

private:
    const cv::Mat& plane_;
    double scale_, offset_;
    std::vector<int> rows_, cols_;
};

// Rows per band of an iteration sweep. Small PSFs are filtered directly, band by band while the
// band's rows are still in cache; larger ones go through the library's transform path, which
// it takes only for whole images.
int SweepBandRows(const cv::Mat& kernel, int frameRows)
{
    return kernel.rows * kernel.cols < 130 ? std::min(64, frameRows) : frameRows;
}

bool RLucyCommon(const cv::Mat& image, double scale, double offset, cv::Mat& out, const cv::Mat& psf,
                 int iterations, double lambda, bool flatStart)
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

    const int R = EvenDftSize(image.rows + 2 * kMargin), C = EvenDftSize(image.cols + 2 * kMargin);
    const ReflectedFrameRows observed(image, scale, offset, R, C);
    cv::Mat u = Memory_LargeFrame(R, C, CV_32FC1);
    if (flatStart)
        u.setTo(0.5);
    else
        observed.Fill(0, u);
    const bool damped = !flatStart && lambda != 0.0;

    // Each iteration sweeps the bands once: the estimate's filtering and the quotient (with the
    // damping, from the estimate before its update) of band k, then the quotient's filtering of
    // band k - 1 multiplied into the estimate. The quotient of a band lives in one of three
    // windows, with the rows of its neighbours that the second filtering reads above and below.
    const int band = SweepBandRows(h, R);
    const int bands = (R + band - 1) / band;
    const int halo = bands > 1 ? h.rows / 2 : 0;
    std::vector<cv::Mat> windows(std::min(3, bands));
    for (cv::Mat& w : windows)
        w = Memory_LargeFrame(band + 2 * halo, C, CV_32FC1);
    cv::Mat g = Memory_LargeFrame(band, C, CV_32FC1), c, lap;
    cv::Mat den[2];
    if (damped)
        for (cv::Mat& d : den)
            d.create(band, C, CV_32FC1);
    const auto rowsOf = [&](int k) { return cv::Range(k * band, std::min(R, (k + 1) * band)); };
    const auto window = [&](int k) -> cv::Mat& { return windows[k % windows.size()]; };

    const auto quotient = [&](int k) {
        const cv::Range rows = rowsOf(k);
        const int n = rows.size();
        RLucyFilter(u.rowRange(rows), c, h);
        cv::Mat gRows = g.rowRange(0, n);
        observed.Fill(rows.start, gRows);
        cv::Mat q = window(k).rowRange(halo, halo + n);
        cv::divide(gRows, c, q, 1.0);
        if (k > 0) {
            const int m = std::min(halo, n);
            q.rowRange(0, m).copyTo(window(k - 1).rowRange(halo + band, halo + band + m));
        }
        if (k + 1 < bands)
            q.rowRange(n - halo, n).copyTo(window(k + 1).rowRange(0, halo));
        if (damped) {
            cv::Laplacian(u.rowRange(rows), lap, CV_32F, 1, 1, 0, cv::BORDER_REFLECT);
            cv::Mat d = den[k % 2].rowRange(0, n);
            lap.convertTo(d, CV_32F, -2.0 * lambda, 1.0);
            // Where strong edges drive the damping to zero or below, the sample is left undamped.
            for (int r = 0; r < d.rows; ++r) {
                float* p = d.ptr<float>(r);
                for (int x = 0; x < C; ++x)
                    p[x] = p[x] < 1e-3f ? 1.0f : p[x];
            }
        }
    };
    const auto update = [&](int k) {
        const cv::Range rows = rowsOf(k);
        const int n = rows.size();
        const int above = k > 0 ? halo : 0;
        const int below = k + 1 < bands ? std::min(halo, R - rows.end) : 0;
        // A header of its own, so that the filtering sees the window's rows and nothing beyond.
        const cv::Mat q(above + n + below, C, CV_32FC1, window(k).ptr<float>(halo - above));
        RLucyFilter(q.rowRange(above, above + n), c, hFlip);
        if (damped)
            cv::divide(c, den[k % 2].rowRange(0, n), c);
        cv::Mat uRows = u.rowRange(rows);
        cv::multiply(uRows, c, uRows);
    };
    for (int i = 0; i < iterations; ++i)
        for (int k = 0; k <= bands; ++k) {
            if (k < bands)
                quotient(k);
            if (k > 0)
                update(k - 1);
        }
    out = u(cv::Rect(kMargin, kMargin, image.cols, image.rows));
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

bool Wiener_FrequencyDivideScaled(const cv::Mat& image, double scale, double offset, cv::Mat& out,
                                  const cv::Mat& kernel, float K)
{
    const auto single = [K](float a, float b, float c, float d, float frame, float& re, float& im) {
        const float P = c * c + d * d;
        const float e = P < 1e-9f ? 1e-9f : 0.0f;
        const float s = frame > 0.0f ? 1.0f : 0.0f;
        ComplexDivide(a, b, c + e, d + e, re, im);
        // With K = 0 a zero kernel power off the footprint would give 0 / 0.
        const float den = P + K + s;
        const float factor = den > 0.0f ? P / den : 0.0f;
        re *= factor;
        im *= factor;
    };
    return DivideInFrequency(
        image, scale, offset, out, kernel,
        [single](float a, float b, float c, float d, float sk, float smk, float& re, float& im) {
            if (c * c + d * d >= 1e-9f && (sk > 0.0f) == (smk > 0.0f))
                single(a, b, c, d, sk, re, im);
            else
                HermitianPart(single, a, b, c, d, sk, smk, re, im);
        },
        // N / H * P / (P + K) = N conj(H) / (P + K).
        [K](float a, float b, float c, float d, float& re, float& im) {
            const float P = c * c + d * d;
            if (P < 1e-9f)
                return false;
            const float den = P + K;
            const float inv = den > 0.0f ? 1.0f / den : 0.0f;
            re = (a * c + b * d) * inv;
            im = (b * c - a * d) * inv;
            return true;
        });
}

bool Wiener_FrequencyDivide(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, float K)
{
    return Wiener_FrequencyDivideScaled(image, 1.0, 0.0, out, kernel, K);
}

bool Deconvolution_BasicPlaneScaled(const cv::Mat& image, double scale, double offset, cv::Mat& out,
                                    const cv::Mat& kernel, double threshold)
{
    const float floor = static_cast<float>(1.0 / threshold);
    const auto single = [threshold, floor](float a, float b, float c, float d, float, float& re, float& im) {
        if (threshold > c * c + d * d) {
            c = floor;
            d = floor;
        }
        ComplexDivide(a, b, c, d, re, im);
    };
    return DivideInFrequency(
        image, scale, offset, out, kernel,
        [single, threshold](float a, float b, float c, float d, float sk, float smk, float& re, float& im) {
            if (threshold > c * c + d * d)
                HermitianPart(single, a, b, c, d, sk, smk, re, im);
            else
                single(a, b, c, d, sk, re, im);
        },
        [threshold](float a, float b, float c, float d, float& re, float& im) {
            if (threshold > c * c + d * d)
                return false;
            ComplexDivide(a, b, c, d, re, im);
            return true;
        });
}

bool Deconvolution_BasicPlane(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, double threshold)
{
    return Deconvolution_BasicPlaneScaled(image, 1.0, 0.0, out, kernel, threshold);
}

bool Deconvolution_Basic_Plane(const cv::Mat& plane, cv::Mat& out, const cv::Mat& kernel, double K)
{
    return Deconvolution_BasicPlaneScaled(plane, 1.0, 0.0, out, kernel, K);
}

bool ConvolutionDFT_Plane(const cv::Mat& plane, cv::Mat& out, const cv::Mat& kernel)
{
    return ConvolutionDFT(plane, kernel, out);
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

void Deconvolution_Prefilter(const cv::Mat& in, cv::Mat& out, double prefilter, bool always)
{
    cv::Mat work = in;
    if (in.depth() == CV_8U)
        in.convertTo(work, CV_16U, 257.0);
    const double sigma = prefilter + 0.3;
    if (!always && !(sigma > 0.3)) {
        out = work;
        return;
    }
    cv::Mat blurred;
    cv::GaussianBlur(work, blurred, cv::Size(0, 0), sigma, sigma);
    out = blurred;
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

bool Deconvolution_RLucyPlaneScaled(const cv::Mat& image, double scale, double offset, cv::Mat& out,
                                    const cv::Mat& psf, int iterations, double lambda)
{
    return RLucyCommon(image, scale, offset, out, psf, iterations, lambda, false);
}

bool Deconvolution_RLucyPlane(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations, double lambda)
{
    return RLucyCommon(image, 1.0, 0.0, out, psf, iterations, lambda, false);
}

bool Deconvolution_RLucy_Plane(const cv::Mat& plane, cv::Mat& out, const cv::Mat& psf, int iterations,
                               double regularization)
{
    return RLucyCommon(plane, 1.0, 0.0, out, psf, iterations, regularization, false);
}

bool Deconvolution_RLucyFlat(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations)
{
    return RLucyCommon(image, 1.0, 0.0, out, psf, iterations, 0.0, true);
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
