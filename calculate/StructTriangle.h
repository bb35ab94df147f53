#pragma once
#include <opencv2/core.hpp>
#include <vector>

// A triangle of three stars, compared between frames by its side lengths,
// which a shift or a rotation of the frame leaves unchanged. Plain value.
struct StructTriangle
{
    bool isValid = false;
    cv::Point2d pointA;
    cv::Point2d pointB;
    cv::Point2d pointC;
    double sideAB = 0.0;
    double sideBC = 0.0;
    double sideCA = 0.0;
    double value = 0.0;

    // Valid only with every side >= 5 px, the largest side reaching
    // int(minLargestSide), and not degenerate; orient makes A, B, C clockwise
    // on screen (positive cross product with y down).
    void Build(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c, double minLargestSide,
               double value, bool orient);
    // Sets the three sides (always) and tells whether the triangle passes the tests.
    bool ComputeSides(int sizeLimit);
    // True when no side reaches the limit, or some side is below 5 px.
    bool IsRejectedBySize(double sizeLimit) const;
    void Clear();
    bool IsValid() const { return isValid; }
    void GetVertices(cv::Point2d& a, cv::Point2d& b, cv::Point2d& c) const;

    // Tolerances are relative side differences |p - q| / ((p + q) / 2).
    bool HasNearlyEqualSides(double tolerance) const;
    bool HasTwoEqualSidePairs(double tolerance) const;
    // False for an invalid triangle or (minSide > 0.001) a side below minSide.
    bool Test_NearlyEqualSides(double tolerance, double minSide) const;
    bool Test_TwoEqualSidePairs(double tolerance, double minSide) const;

    // Same sides up to a rotation of their order; tolerance in pixels.
    bool IsSameTriangle(const StructTriangle& other, double tolerance) const;
    // As IsSameTriangle, false when this triangle is invalid.
    bool IsSameAs(const StructTriangle& other, double tolerance) const;

    void GetSides(double& ab, double& bc, double& ca) const;
    double GetLargestSide() const;
    // 0 degenerate, +1 positive cross product, -1 otherwise.
    int Orientation() const;

    std::vector<cv::Point2d> VerticesVector() const;
    // Rigid transform (vertices A-A, B-B, C-C) mapping first onto second:
    // p -> R(angle) p + translation. False when either triangle is invalid.
    static bool TransformTo(const StructTriangle& first, const StructTriangle& second, double& angle,
                            double& cosOut, double& sinOut, cv::Point2d& translation);
};
