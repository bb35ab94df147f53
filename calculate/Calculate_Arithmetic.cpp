/*
 * Combines an image with a constant or with a second image, one switch branch per operation. The
 * constant form works in src's own type and saturates there; the image form computes in float and
 * rounds once at the end, so factor still acts on fractions and negative differences.
 */
#include "calculate/Calculate_Arithmetic.h"


namespace Calculate {

bool Arithmetic_WithValue(const cv::Mat& src, cv::Mat& out, ArithmeticOp op, double v, bool& overflow)
{
    overflow = false;
    if (src.empty())
        return false;
    const cv::Scalar value = cv::Scalar::all(v);
    cv::Mat result;
    switch (op) {
    case ArithmeticOp::Add:
        cv::add(src, value, result);
        break;
    case ArithmeticOp::Subtract:
        cv::subtract(src, value, result);
        break;
    case ArithmeticOp::Multiply:
        src.convertTo(result, src.type(), v);
        break;
    case ArithmeticOp::Divide: {
        const double threshold = src.depth() == CV_8U ? 1.0 / 256.0 : 1.0 / 65536.0;
        // Below the threshold 1 / v would exceed 256 (or 65536), so the full-scale image is
        // returned instead; this also keeps a zero v out of the division.
        if (v < threshold) {
            overflow = true;
            result = cv::Mat(src.size(), src.type(), cv::Scalar::all(src.depth() == CV_8U ? 255 : 65535));
        } else {
            src.convertTo(result, src.type(), 1.0 / v);
        }
        break;
    }
    case ArithmeticOp::AbsDiff: {
        // Filling the constant image saturates v to src's type: 300 on 8 bits compares as 255.
        const cv::Mat constant(src.size(), src.type(), cv::Scalar::all(v));
        cv::absdiff(src, constant, result);
        break;
    }
    }
    out = result;
    return true;
}

bool Arithmetic_WithImage(const cv::Mat& a, const cv::Mat& b, cv::Mat& out, ArithmeticOp op, double factor,
                          bool eightBits, double& scaleUsed)
{
    if (a.empty() || a.size() != b.size() || a.type() != b.type() || a.depth() != CV_32F)
        return false;
    cv::Mat f;
    scaleUsed = factor;
    switch (op) {
    case ArithmeticOp::Add:
        f = (a + b) * factor;
        break;
    case ArithmeticOp::Subtract:
        f = (a - b) * factor;
        break;
    case ArithmeticOp::Multiply:
        // Brings the product back into range: for 8 bits 200 x 128 x 1 / 256 gives 100.
        scaleUsed = factor / (eightBits ? 256.0 : 65536.0);
        cv::multiply(a, b, f, scaleUsed);
        break;
    case ArithmeticOp::Divide: {
        cv::divide(a, b, f, factor);
        // A 0 in b would give inf or NaN: those samples are 0.
        cv::Mat samples = f.reshape(1);
        // samples shares f's data with the channels laid side by side, so one zero channel clears
        // that channel only.
        samples.setTo(0, b.reshape(1) == 0);
        break;
    }
    case ArithmeticOp::AbsDiff:
        cv::absdiff(a, b, f);
        f *= factor;
        break;
    }
    f.convertTo(out, CV_MAKETYPE(eightBits ? CV_8U : CV_16U, a.channels()));
    return true;
}

} // namespace Calculate
