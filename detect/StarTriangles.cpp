/*
 * Builds triangles from a frame's star positions, thins the list to a workable number and compares
 * the lists of two frames to get the rotation and shift between them. StarTriangles_BuildAndSelect
 * prepares one frame with StarTriangles_BuildAll and Triangles_ReduceTo; StarMatch_MedianShift
 * then pairs two such lists, turns the pairs into transforms and takes medians, so a minority of
 * wrong pairs has little effect. There is no shared state: results travel in the output vectors,
 * and paired vectors correspond by index.
 */
#include "detect/StarTriangles.h"

#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Triangles.h"

#include <algorithm>
#include <cmath>

// Visits each set of three points once, so the work grows with the cube of the list: 20 points
// give 20 * 19 * 18 / 6 = 1140 candidates.
int StarTriangles_BuildAll(const std::vector<cv::Point2d>& points, const std::vector<double>& sizes,
                           std::vector<StructTriangle>& trianglesOut, double& medianValueOut, double minLargestSide)
{
    const int n = static_cast<int>(points.size());
    if (n <= 2 || sizes.size() != points.size())
        return 0;
    trianglesOut.clear();
    std::vector<double> values;
    StructTriangle t;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                t.Build(points[i], points[j], points[k], minLargestSide, sizes[i] + sizes[j] + sizes[k], true);
                if (t.isValid) {
                    trianglesOut.push_back(t);
                    values.push_back(t.value);
                }
            }
    medianValueOut = Calculate::Median(values);
    return static_cast<int>(trianglesOut.size());
}

int StarTriangles_BuildAndSelect(const std::vector<cv::Point2d>& points, const std::vector<double>& sizes,
                                 std::vector<StructTriangle>& trianglesOut, double s1, double s2, double s3)
{
    double median = 0.0;
    const int c = StarTriangles_BuildAll(points, sizes, trianglesOut, median, s1);
    // Bands for the count c: above 600 the list is cut by value and then by shape, 276 to 600 aims
    // at 180, 161 to 275 at 160, and below that the list is rebuilt.
    if (c > 600) {
        // Tied values (stars of one size) must not empty the list; the shape
        // reduction then picks corresponding triangles among them.
        Triangles_RemoveUpToValueKeeping(trianglesOut, median, 180);
        return Triangles_ReduceTo(trianglesOut, 180);
    }
    if (c >= 276)
        return Triangles_ReduceTo(trianglesOut, 180);
    if (c >= 161)
        return Triangles_ReduceTo(trianglesOut, 160);
    const int c2 = StarTriangles_BuildAll(points, sizes, trianglesOut, median, s2);
    // From 81 on, the s2 list stands whatever its size; c = 50 with c2 = 70 goes on to s3, c = 50
    // with c2 = 120 does not.
    if (c >= 81 || c2 >= 100)
        return c2;
    return StarTriangles_BuildAll(points, sizes, trianglesOut, median, s3);
}

int Triangles_ReduceTo(std::vector<StructTriangle>& triangles, int target)
{
    const int total = static_cast<int>(triangles.size());
    // An empty list leaves here before the division. For a target of 180, 199 triangles stay as
    // they are (19 / 199 = 0.095) and 210 are reduced (30 / 210 = 0.14).
    if (target >= total || double(total - target) / total < 0.1)
        return total;
    static const double kWide[11] = {0.10, 0.12, 0.14, 0.16, 0.18, 0.20, 0.22, 0.25, 0.28, 0.32, 0.35};
    static const double kNarrow[11] = {0.05, 0.06, 0.07, 0.08, 0.09, 0.10, 0.11, 0.12, 0.13, 0.15, 0.17};
    // Keeping more than half takes looser tolerances: 180 of 300 (0.6) uses the wide row, 180 of
    // 600 (0.3) the narrow one.
    const double* tolerances = double(target) / total > 0.5 ? kWide : kNarrow;
    int counts[11];
    if (!Triangles_ToleranceHistogram(triangles, counts, tolerances, 0.0))
        return total;
    int best = 0;
    // On a tie the smaller tolerance wins, since it comes first.
    for (int k = 1; k < 11; ++k)
        if (std::abs(counts[k] - target) < std::abs(counts[best] - target))
            best = k;
    const double tolerance = tolerances[best];
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [tolerance](const StructTriangle& t) {
                                       return !t.Test_NearlyEqualSides(tolerance, 0.0);
                                   }),
                    triangles.end());
    return static_cast<int>(triangles.size());
}

void Triangles_KeepNearEquilateral(const std::vector<StructTriangle>& triangles, std::vector<StructTriangle>& out,
                                   double tolerance)
{
    // Cleared before the input is read, so out must not be the same vector as triangles.
    out.clear();
    for (const StructTriangle& t : triangles)
        if (t.Test_TwoEqualSidePairs(tolerance, 0.0))
            out.push_back(t);
}

int Triangles_MatchPairs(const std::vector<StructTriangle>& first, const std::vector<StructTriangle>& second,
                         std::vector<StructTriangle>& matchedFirst, std::vector<StructTriangle>& matchedSecond,
                         double tolerance)
{
    matchedFirst.clear();
    matchedSecond.clear();
    for (const StructTriangle& a : first) {
        if (!a.isValid)
            continue;
        // No stop at the first match: one triangle may enter several pairs, and the later medians
        // have to outvote the wrong ones.
        for (const StructTriangle& b : second)
            if (a.IsSameTriangle(b, tolerance)) {
                matchedFirst.push_back(a);
                matchedSecond.push_back(b);
            }
    }
    return static_cast<int>(matchedFirst.size());
}

StructTriangle Triangle_AlignedTo(const StructTriangle& first, const StructTriangle& second)
{
    // Side order (AB, BC, CA) of second for each cyclic correspondence.
    const double sides[3][3] = {{second.sideAB, second.sideBC, second.sideCA},
                                {second.sideBC, second.sideCA, second.sideAB},
                                {second.sideCA, second.sideAB, second.sideBC}};
    int best = 0;
    double bestDifference = 0.0;
    // Sides 3, 4, 5 against 5, 3, 4 differ by 4 at k = 0 and by 0 at k = 1, so second's B becomes
    // A. Mirrored orders are not tried.
    for (int k = 0; k < 3; ++k) {
        const double difference = std::abs(first.sideAB - sides[k][0]) + std::abs(first.sideBC - sides[k][1])
            + std::abs(first.sideCA - sides[k][2]);
        if (k == 0 || difference < bestDifference) {
            best = k;
            bestDifference = difference;
        }
    }
    StructTriangle aligned = second;
    if (best == 1) {
        aligned.pointA = second.pointB;
        aligned.pointB = second.pointC;
        aligned.pointC = second.pointA;
    } else if (best == 2) {
        aligned.pointA = second.pointC;
        aligned.pointB = second.pointA;
        aligned.pointC = second.pointB;
    }
    aligned.sideAB = sides[best][0];
    aligned.sideBC = sides[best][1];
    aligned.sideCA = sides[best][2];
    return aligned;
}

int Triangles_PairTransforms(const std::vector<StructTriangle>& first, const std::vector<StructTriangle>& second,
                             std::vector<double>& anglesOut, std::vector<cv::Point2d>& translationsOut,
                             bool angleLimit)
{
    anglesOut.clear();
    translationsOut.clear();
    if (first.empty() || first.size() != second.size())
        return 0;
    for (size_t i = 0; i < first.size(); ++i) {
        double angle = 0.0, c = 1.0, s = 0.0;
        cv::Point2d translation;
        if (!StructTriangle::TransformTo(first[i], Triangle_AlignedTo(first[i], second[i]), angle, c, s,
                                         translation))
            continue;
        // Written as a negated less-than so that a NaN angle is dropped too.
        if (angleLimit && !(std::abs(angle) < 1.5707963267948966))
            continue;
        // Skipped pairs leave no gap, so an output index is no longer a pair index.
        anglesOut.push_back(angle);
        translationsOut.push_back(translation);
    }
    return static_cast<int>(anglesOut.size());
}

bool StarMatch_MedianShift(const std::vector<StructTriangle>& first, const std::vector<StructTriangle>& second,
                           double& angleDegreesOut, cv::Point2d& translationOut, int& pairCountOut,
                           double tolerance)
{
    std::vector<StructTriangle> a, b;
    if (Triangles_MatchPairs(first, second, a, b, tolerance) == 0)
        return false;
    std::vector<double> angles;
    std::vector<cv::Point2d> translations;
    if (Triangles_PairTransforms(a, b, angles, translations, true) == 0)
        return false;
    // The outputs are written only here, once success is certain; the angles arrive in radians,
    // and 0.5 becomes about 28.65 degrees.
    angleDegreesOut = Calculate::Median_2(angles) * 180.0 / CV_PI;
    translationOut = Calculate::Median_Point2d(translations);
    pairCountOut = static_cast<int>(angles.size());
    return true;
}

void MatRows_ToPoints(const cv::Mat& rows, std::vector<cv::Point2d>& points)
{
    points.clear();
    // at<double> needs exactly this element type; columns after the second are ignored.
    if (rows.empty() || rows.type() != CV_64F || rows.cols < 2)
        return;
    for (int i = 0; i < rows.rows; ++i)
        points.emplace_back(rows.at<double>(i, 0), rows.at<double>(i, 1));
}
