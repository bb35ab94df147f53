/*
 * Thins, counts and searches lists of star triangles, and fits a rotation and translation between
 * two triples of points. The removal functions shrink the caller's vector in place, keep the order
 * of what stays and return the new size. The two counting functions fill fixed arrays with one
 * entry per tolerance, zeroed before the empty-list check. The fit centres both triples with
 * Points_CenteredMatrix and takes the rotation from a singular value decomposition.
 */
#include "calculate/Calculate_Triangles.h"

#include "calculate/Calculate_Rect.h"

#include <algorithm>
#include <cmath>
#include <functional>

int Triangles_RemoveUpToValue(std::vector<StructTriangle>& triangles, double limit)
{
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [limit](const StructTriangle& t) { return t.value <= limit; }),
                    triangles.end());
    return static_cast<int>(triangles.size());
}

int Triangles_RemoveUpToValueKeeping(std::vector<StructTriangle>& triangles, double limit, int atLeast)
{
    const auto above = std::count_if(triangles.begin(), triangles.end(),
                                     [limit](const StructTriangle& t) { return t.value > limit; });
    // This also takes every atLeast of 0 or less, so the index atLeast - 1 further down cannot be
    // negative.
    if (above >= atLeast)
        return Triangles_RemoveUpToValue(triangles, limit);
    if (static_cast<int>(triangles.size()) <= atLeast)
        return static_cast<int>(triangles.size());
    std::vector<double> values;
    values.reserve(triangles.size());
    for (const StructTriangle& t : triangles)
        values.push_back(t.value);
    // A copy of the values is partitioned, so the triangles keep their order; the atLeast-th
    // largest value lands at index atLeast - 1. With values 9, 5, 5, 5, 2, limit 5 and atLeast 3,
    // only one value is above the limit, the third largest is 5, and four triangles stay.
    std::nth_element(values.begin(), values.begin() + (atLeast - 1), values.end(), std::greater<double>());
    const double kept = values[size_t(atLeast - 1)];
    // The comparison is strict so that every triangle tied with the kept value survives.
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [kept](const StructTriangle& t) { return t.value < kept; }),
                    triangles.end());
    return static_cast<int>(triangles.size());
}

int Triangles_RemoveRejectedBySize(std::vector<StructTriangle>& triangles, double sizeLimit)
{
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [sizeLimit](const StructTriangle& t) { return t.IsRejectedBySize(sizeLimit); }),
                    triangles.end());
    return static_cast<int>(triangles.size());
}

double Triangles_CountFor(int starCount)
{
    // Without this guard a negative count would give a negative product: -1 would yield -1.
    if (starCount < 3)
        return 0.0;
    // Long double keeps the product of three consecutive counts exact far beyond
    // any real star list; the division by 6 is then exact too.
    const long double n = starCount;
    return static_cast<double>(n * (n - 1) * (n - 2) / 6.0L);
}

bool Triangles_ToleranceHistogram(const std::vector<StructTriangle>& triangles, int counts[11],
                                  const double tolerances[11], double minSide)
{
    std::fill(counts, counts + 11, 0);
    if (triangles.empty())
        return false;
    for (const StructTriangle& t : triangles) {
        for (int k = 0; k < 11; ++k) {
            if (t.Test_NearlyEqualSides(tolerances[k], minSide)) {
                // The first tolerance that passes credits itself and all wider ones, so a triangle
                // first passing at k = 4 adds one to counts[4] to counts[10] after five tests.
                // This holds only while the tolerances increase.
                for (int j = k; j < 11; ++j)
                    ++counts[j];
                break;
            }
        }
    }
    long long total = 0;
    for (int k = 0; k < 11; ++k)
        total += counts[k];
    return total > 0;
}

bool Triangles_EqualSideCounts(const std::vector<StructTriangle>& triangles, int counts[7],
                               const double tolerances[7], double minSide)
{
    std::fill(counts, counts + 7, 0);
    if (triangles.empty())
        return false;
    bool any = false;
    for (int k = 0; k < 7; ++k) {
        // Each tolerance is tested afresh on the whole list, so these tolerances may come in any
        // order.
        for (const StructTriangle& t : triangles)
            if (t.Test_TwoEqualSidePairs(tolerances[k], minSide))
                ++counts[k];
        any = any || counts[k] > 0;
    }
    return any;
}

bool Triangles_FindSame(const StructTriangle& triangle, StructTriangle& found,
                        const std::vector<StructTriangle>& triangles, double tolerance)
{
    // Only the searched triangle is checked for validity here; found keeps its old content
    // whenever the result is false.
    if (triangles.empty() || !triangle.isValid)
        return false;
    for (const StructTriangle& t : triangles) {
        if (triangle.IsSameTriangle(t, tolerance)) {
            found = t;
            return true;
        }
    }
    return false;
}

cv::Mat Points_CenteredMatrix(const std::vector<cv::Point2d>& points, const cv::Point2d& centre)
{
    if (points.size() < 2)
        return cv::Mat();
    cv::Mat m(2, static_cast<int>(points.size()), CV_64F);
    for (int i = 0; i < m.cols; ++i) {
        m.at<double>(0, i) = points[i].x - centre.x;
        m.at<double>(1, i) = points[i].y - centre.y;
    }
    return m;
}

void Points3_RigidTransform(const std::vector<cv::Point2d>& p, const std::vector<cv::Point2d>& q, double& angle,
                            double& cosOut, double& sinOut, cv::Point2d& translation)
{
    if (p.size() != 3 || q.size() != 3)
        return;
    const cv::Point2d cp = Calculate::Points_Centroid(p);
    const cv::Point2d cq = Calculate::Points_Centroid(q);
    // The 2 x 2 product of centred p and transposed centred q; with its decomposition U W Vt, the
    // best rotation from p to q is V times U transposed.
    const cv::Mat h = Points_CenteredMatrix(p, cp) * Points_CenteredMatrix(q, cq).t();
    cv::Mat w, u, vt;
    cv::SVD::compute(h, w, u, vt, cv::SVD::FULL_UV);
    cv::Mat r = vt.t() * u.t();
    // A negative determinant means a mirror image. Singular values come in descending order, so
    // flipping the last row of vt changes the direction that matters least to the fit.
    if (cv::determinant(r) < 0) {
        vt.row(1) *= -1.0;
        r = vt.t() * u.t();
    }
    cosOut = r.at<double>(0, 0);
    sinOut = r.at<double>(1, 0);
    angle = std::atan2(sinOut, cosOut);
    // The shift is what remains between the centroids once that of p has been rotated, so the
    // angle must be known first.
    translation = cq - Calculate::Point_Rotate(cp, angle);
}
