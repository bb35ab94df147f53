#pragma once
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/ProgressCallbacks.h"

// Tone curves of the curves dialog: four channels (0 luminance, 1 blue,
// 2 green, 3 red), each a preset plus seven integer offsets, evaluated as a
// cubic through seven control points and sampled into float look-up tables
// (one entry per level of the image's depth, values in 0 .. 0.99999).
// Failures write the dialog's log line through log and leave outputs as
// they were.
namespace Calculate {

// Number of control points of a curve.
constexpr int kCurvePoints = 7;
// The presets offered by the dialog's list and slider (0 .. 12, 6 Linear).
constexpr int kCurvePresetCount = 13;
constexpr int kCurveLinearPreset = 6;

// One channel's curve state for all four channels. offsets is point-major:
// offsets[4 * k + c] is the offset of point k for channel c (-99 .. 99).
struct CurvesState {
    double offsets[4 * kCurvePoints] = {};
    int presets[4] = {kCurveLinearPreset, kCurveLinearPreset, kCurveLinearPreset, kCurveLinearPreset};

    double Offset(int channel, int point) const { return offsets[4 * point + channel]; }
    void SetOffset(int channel, int point, double value) { offsets[4 * point + channel] = value; }
    // Preset 6 and seven offsets exactly 0: the identity.
    bool IsLinear(int channel) const;
    bool AreAllLinear() const;
    // The channel's control points: its preset's points + offset / 60.
    std::vector<double> Points(int channel) const;
};

// The preset's seven points: 0 .. 12, 17 and 18 have their own; every other
// number gives Linear.
std::vector<double> Curves_PresetPoints(int preset);
// points := the preset's seven points.
void ControlPoints_FromPreset(int preset, std::vector<double>& points);
// points[k] += offsets[k] / 60 (k = 0 .. 6).
void ControlPoints_AddOffsets(std::vector<double>& points, const double offsets[kCurvePoints]);
// The curve at x (0 .. 1), clamped to 0 .. 0.99999. A vector of other than
// seven points logs "ERROR : Bad number of control points !" and gives 0.
double Curve_Interpolate(double x, const std::vector<double>& points, const LogCallback& log);
// The depth code of image (0 for 8 bits, 2 for 16 bits, the OpenCV code for
// others); -1 with "ERROR : in Depth_OriginalMat() " for an empty image.
int Curves_DepthCode(const cv::Mat& image, const LogCallback& log);
// table := 1 x N CV_32F, entry i the curve at i / N (N 256 for depth 0,
// 65536 for depth 2). False, table untouched, for a wrong point count
// ("ERROR 1 : in DefineLUT() ") or another depth ("ERROR 2 : in DefineLUT() ").
bool DefineLUT(cv::Mat& table, const std::vector<double>& points, int depthCode, const LogCallback& log);
// Three channels, 8 or 16 bits, written into dst in place (dst may be a view
// into a larger image; it must have src's size and type). Each sample goes
// through the luminance table (tables[0]) when lum is set, then through its
// channel's table (1 blue, 2 green, 3 red) when that flag is set, each step
// truncated: trunc(S x T[trunc(S x L[v])]), S = 256 or 65536. No flag: an
// exact copy. False, dst untouched: "ERROR 12 : type of image" for another
// source, "ERROR 13 : type or size of images " for another destination or a
// table without one entry per level.
bool ApplyLUTs_Color(const cv::Mat& src, cv::Mat& dst, const std::vector<cv::Mat>& tables, bool lum, bool blue,
                     bool green, bool red, const LogCallback& log);
// One channel: dst := round(S x table[v]), saturated. dst keeps its storage
// when it has src's size and type (a view is written in place). False, dst
// untouched, with "ERROR : in ApplyOneLUT" for another source type or a table
// of another width.
bool ApplyOneLUT(const cv::Mat& src, const cv::Mat& table, cv::Mat& dst, const LogCallback& log);
// picture := the 280 x 280 BGR picture of table (256 or 65536 entries, the
// latter drawn from every 256th) in the channel's colour, with its guides and
// ticks. False, picture a blank 256 x 256, with "Error :  in FrameCurveCreate() "
// for another table width.
bool FrameCurveCreate(const cv::Mat& table, int channel, cv::Mat& picture, const LogCallback& log);

} // namespace Calculate
