#pragma once
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/StructTriangle.h"

// Star triangles of a frame and their matching against another frame's.
// A triangle's value is the sum of its three stars' sizes.

// Every valid oriented triangle of the points (i < j < k) whose largest side
// reaches minLargestSide, with the median of their values; 0 for fewer than
// three points or a size list of another length.
int StarTriangles_BuildAll(const std::vector<cv::Point2d>& points, const std::vector<double>& sizes,
                           std::vector<StructTriangle>& trianglesOut, double& medianValueOut, double minLargestSide);
// All triangles with s1, then the count bands: large lists reduced by shape
// towards 180 or 160, small ones rebuilt with s2 or s3. Returns the count.
int StarTriangles_BuildAndSelect(const std::vector<cv::Point2d>& points, const std::vector<double>& sizes,
                                 std::vector<StructTriangle>& trianglesOut, double s1, double s2, double s3);
// Keeps the triangles with two nearly equal sides under the tolerance whose
// count comes closest to the target; unchanged when within 10 % already.
int Triangles_ReduceTo(std::vector<StructTriangle>& triangles, int target);
// Valid triangles with both AB-BC and BC-CA nearly equal (relative tolerance).
void Triangles_KeepNearEquilateral(const std::vector<StructTriangle>& triangles, std::vector<StructTriangle>& out,
                                   double tolerance);
// Every pair with the same sides (pixels) up to a rotation of their order;
// matchedFirst[i] and matchedSecond[i] form pair i. Returns the pair count.
int Triangles_MatchPairs(const std::vector<StructTriangle>& first, const std::vector<StructTriangle>& second,
                         std::vector<StructTriangle>& matchedFirst, std::vector<StructTriangle>& matchedSecond,
                         double tolerance);
// Second triangle's vertices reordered so that its A, B, C correspond to the
// first's by the cyclic side order that fits best.
StructTriangle Triangle_AlignedTo(const StructTriangle& first, const StructTriangle& second);
// Transform of every pair (second aligned to first); with angleLimit only
// |angle| < pi / 2 is kept. 0 for lists of unequal or zero length.
int Triangles_PairTransforms(const std::vector<StructTriangle>& first, const std::vector<StructTriangle>& second,
                             std::vector<double>& anglesOut, std::vector<cv::Point2d>& translationsOut,
                             bool angleLimit);
// Median rotation (degrees) and translation mapping the first frame's stars
// onto the second's; false when no pair matches or survives the angle limit.
bool StarMatch_MedianShift(const std::vector<StructTriangle>& first, const std::vector<StructTriangle>& second,
                           double& angleDegreesOut, cv::Point2d& translationOut, int& pairCountOut,
                           double tolerance);
// Rows (x, y) of a CV_64F matrix of two columns as points.
void MatRows_ToPoints(const cv::Mat& rows, std::vector<cv::Point2d>& points);
