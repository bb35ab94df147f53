#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// The five operations of the image arithmetic, in the panel's order.
enum class ArithmeticOp { Add, Subtract, Multiply, Divide, AbsDiff };

// src op v in src's own type (8 or 16 bits, 1 or 3 channels), saturated. A division by
// a v below 1/256 (8 bits) or 1/65536 (other depths) gives the image of src's size and
// type at its maximum and sets overflow. False, out untouched, for an empty src.
bool Arithmetic_WithValue(const cv::Mat& src, cv::Mat& out, ArithmeticOp op, double v, bool& overflow);

// a op b in 32-bit float (both float, one size and channel count), then times factor
// (multiplication: a x b x factor / 256 for an 8-bit result, / 65536 otherwise), rounded
// and saturated to 8 bits when eightBits, else 16 bits. A division by a 0 sample gives
// 0 there. scaleUsed gets the factor applied. False, out untouched, for mismatched inputs.
bool Arithmetic_WithImage(const cv::Mat& a, const cv::Mat& b, cv::Mat& out, ArithmeticOp op, double factor,
                          bool eightBits, double& scaleUsed);

} // namespace Calculate
