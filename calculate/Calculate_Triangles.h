#pragma once
#include "calculate/StructTriangle.h"

#include <vector>

// Lists of star triangles.

// Removes every triangle whose value is at or below the limit; returns how many are left.
int Triangles_RemoveUpToValue(std::vector<StructTriangle>& triangles, double limit);
// The same cut, except where ties at the limit would leave fewer than
// atLeast: then every triangle whose value reaches the atLeast-th largest
// stays (all of a tied value, since cutting among equal values keeps an
// arbitrary part of them), in list order. Returns how many are left.
int Triangles_RemoveUpToValueKeeping(std::vector<StructTriangle>& triangles, double limit, int atLeast);
// Removes the triangles that IsRejectedBySize rejects; returns how many are left.
int Triangles_RemoveRejectedBySize(std::vector<StructTriangle>& triangles, double sizeLimit);
// n (n - 1) (n - 2) / 6, 0 below 3 stars.
double Triangles_CountFor(int starCount);
// counts[k]: triangles with nearly equal sides at tolerance k (tolerances increasing).
// False for an empty list or when every count is 0.
bool Triangles_ToleranceHistogram(const std::vector<StructTriangle>& triangles, int counts[11],
                                  const double tolerances[11], double minSide);
// counts[k]: triangles passing Test_TwoEqualSidePairs at tolerance k, each independent.
bool Triangles_EqualSideCounts(const std::vector<StructTriangle>& triangles, int counts[7],
                               const double tolerances[7], double minSide);
// First list element that is the same triangle as a valid one.
bool Triangles_FindSame(const StructTriangle& triangle, StructTriangle& found,
                        const std::vector<StructTriangle>& triangles, double tolerance);

// 2 x n CV_64F matrix of the points minus centre (row 0 x, row 1 y); empty
// for fewer than two points.
cv::Mat Points_CenteredMatrix(const std::vector<cv::Point2d>& points, const cv::Point2d& centre);
// Least-squares rotation and translation mapping P onto Q (p -> R p + t),
// SVD of the centred cross-covariance with the reflection fixed. Nothing is
// written unless both lists hold exactly three points.
void Points3_RigidTransform(const std::vector<cv::Point2d>& p, const std::vector<cv::Point2d>& q, double& angle,
                            double& cosOut, double& sinOut, cv::Point2d& translation);
