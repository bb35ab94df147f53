/*
 * Makes a known planetary image, bends it into noisy frames, and scores a result against the
 * original. The work is done in floating point on the 16-bit scale, and rounding to the output
 * depth comes last. Truth and frame number fix the warp, so a test can rebuild the same frame.
 */
#include "WarpedVideo.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

cv::Mat WarpedVideo_Truth(int width, int height, int radius, unsigned seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(height, width, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    cv::Mat fine, coarse;
    cv::GaussianBlur(noise, fine, cv::Size(), 2.0);
    cv::GaussianBlur(noise, coarse, cv::Size(), 7.0);
    // Blurring shrinks the spread of the noise, so both layers are stretched to 0..1 before they
    // are weighted.
    cv::normalize(fine, fine, 0, 1, cv::NORM_MINMAX);
    cv::normalize(coarse, coarse, 0, 1, cv::NORM_MINMAX);
    cv::Mat texture = 0.55 * fine + 0.45 * coarse;
    // Levels run from 12000 up to at most 52000, which leaves room for noise before 16 bits clip.
    cv::Mat truth = 12000 + 40000 * texture;
    if (radius > 0) {
        cv::Mat mask = cv::Mat::zeros(height, width, CV_32F);
        cv::circle(mask, cv::Point(width / 2, height / 2), radius, cv::Scalar(1), cv::FILLED, cv::LINE_AA);
        // Softens the limb; the mask then fades the texture down to the sky level of 1500.
        cv::GaussianBlur(mask, mask, cv::Size(), 1.0);
        truth = 1500 + truth.mul(mask);
    }
    cv::Mat out;
    truth.convertTo(out, CV_16U);
    return out;
}

cv::Mat WarpedVideo_Frame(const cv::Mat& truth, int frame, double amplitude, double noise, bool eightBit)
{
    // The phases come from MT19937: the first draws of cv::RNG under
    // consecutive seeds step evenly round the circle, so the warps of a run of
    // frames would cancel far better than random ones do.
    std::mt19937 phases(1000u + unsigned(frame));
    std::uniform_real_distribution<double> angle(0.0, 6.283);
    double phase[4];
    for (double& p : phase)
        p = angle(phases);
    cv::RNG rng(1000u + unsigned(frame));
    // The longer side spans 1.5 waves, so neighbouring pixels move almost together.
    const double wave = std::max(truth.cols, truth.rows) / 1.5;
    cv::Mat mapX(truth.size(), CV_32F), mapY(truth.size(), CV_32F);
    for (int y = 0; y < truth.rows; ++y) {
        float* mx = mapX.ptr<float>(y);
        float* my = mapY.ptr<float>(y);
        for (int x = 0; x < truth.cols; ++x) {
            const double u = 6.283 * x / wave, v = 6.283 * y / wave;
            // Two sines add up to at most 2, and the half brings that back to amplitude on each
            // axis.
            const double dx = amplitude * 0.5 * (std::sin(u + phase[0]) + std::sin(v + phase[1]));
            const double dy = amplitude * 0.5 * (std::sin(v + phase[2]) + std::sin(u + phase[3]));
            // remap reads the source position for each output pixel, so the content moves against
            // (dx, dy).
            mx[x] = float(x + dx);
            my[x] = float(y + dy);
        }
    }
    cv::Mat truthF, warped;
    truth.convertTo(truthF, CV_32F);
    cv::remap(truthF, warped, mapX, mapY, cv::INTER_CUBIC, cv::BORDER_REFLECT);
    cv::Mat n(truth.size(), CV_32F);
    rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
    warped += n;
    cv::Mat out;
    // 257 maps 65535 to 255, the inverse of the scaling in WarpedVideo_Psnr.
    warped.convertTo(out, eightBit ? CV_8U : CV_16U, eightBit ? 1.0 / 257 : 1.0);
    return out;
}

double WarpedVideo_Psnr(const cv::Mat& image, const cv::Mat& truth, const cv::Mat& mask)
{
    cv::Mat a, b;
    image.convertTo(a, CV_64F, image.depth() == CV_8U ? 257.0 : 1.0);
    truth.convertTo(b, CV_64F, truth.depth() == CV_8U ? 257.0 : 1.0);
    cv::Mat d = a - b;
    d = d.mul(d);
    // Averages the first channel; an empty mask means the whole image.
    const double mse = cv::mean(d, mask)[0];
    // The floor keeps identical images finite, at about 216 dB.
    return 10 * std::log10(65535.0 * 65535.0 / std::max(mse, 1e-12));
}
