/*
 * Turns three points into a triangle described by its side lengths, compares such triangles and
 * finds the rigid move between two of them. Build has to come first: it stores the vertices, fixes
 * their order and sets isValid through ComputeSides, and the later tests and TransformTo read that
 * state. Degenerate or too small triangles keep their vertices but stay invalid.
 */
#include "calculate/StructTriangle.h"

#include "calculate/Calculate_Triangles.h"

#include <cmath>

namespace {

// Twice the signed area. With y down, (0,0), (10,0), (0,10) gives +100 and runs clockwise on
// screen.
double CrossProduct(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double RelativeDifference(double p, double q)
{
    return std::abs(p - q) / ((p + q) / 2.0);
}

} // namespace

void StructTriangle::Build(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c,
                           double minLargestSide, double valueIn, bool orient)
{
    value = valueIn;
    pointA = a;
    pointB = b;
    pointC = c;
    isValid = false;
    sideAB = sideBC = sideCA = 0.0;
    const double cross = CrossProduct(a, b, c);
    if (std::abs(cross) < 0.001)
        return;
    // The swap has to precede ComputeSides, since the sides are measured from the stored vertices.
    if (cross <= 0.0 && orient)
        std::swap(pointB, pointC);
    isValid = ComputeSides(static_cast<int>(minLargestSide));
}

bool StructTriangle::ComputeSides(int sizeLimit)
{
    sideAB = cv::norm(pointB - pointA);
    sideBC = cv::norm(pointC - pointB);
    sideCA = cv::norm(pointA - pointC);
    if (IsRejectedBySize(sizeLimit))
        return false;
    // Also drops long slivers that the cross product lets through: a base of 100 with its apex 0.2
    // off the middle has a cross product of 20, but its short sides sum to 100.0008, within 0.001
    // of the base.
    if (std::abs(sideAB + sideBC - sideCA) < 0.001 || std::abs(sideCA + sideAB - sideBC) < 0.001
        || std::abs(sideCA + sideBC - sideAB) < 0.001)
        return false;
    return true;
}

bool StructTriangle::IsRejectedBySize(double sizeLimit) const
{
    if (sideAB < sizeLimit && sideBC < sizeLimit && sideCA < sizeLimit)
        return true;
    return sideAB < 5.0 || sideBC < 5.0 || sideCA < 5.0;
}

void StructTriangle::Clear()
{
    *this = StructTriangle();
}

void StructTriangle::GetVertices(cv::Point2d& a, cv::Point2d& b, cv::Point2d& c) const
{
    a = pointA;
    b = pointB;
    c = pointC;
}

bool StructTriangle::HasNearlyEqualSides(double tolerance) const
{
    return RelativeDifference(sideAB, sideBC) < tolerance || RelativeDifference(sideAB, sideCA) < tolerance
        || RelativeDifference(sideBC, sideCA) < tolerance;
}

// Only two of the three pairs are compared, so the third may differ more: sides 100, 109, 118 pass
// at 0.1, though 100 and 118 differ by 0.165.
bool StructTriangle::HasTwoEqualSidePairs(double tolerance) const
{
    return RelativeDifference(sideAB, sideBC) < tolerance && RelativeDifference(sideBC, sideCA) < tolerance;
}

namespace {

bool PassesSideCheck(const StructTriangle& t, double minSide)
{
    if (!t.isValid)
        return false;
    if (minSide > 0.001 && (t.sideAB < minSide || t.sideBC < minSide || t.sideCA < minSide))
        return false;
    return true;
}

} // namespace

bool StructTriangle::Test_NearlyEqualSides(double tolerance, double minSide) const
{
    return PassesSideCheck(*this, minSide) && HasNearlyEqualSides(tolerance);
}

bool StructTriangle::Test_TwoEqualSidePairs(double tolerance, double minSide) const
{
    return PassesSideCheck(*this, minSide) && HasTwoEqualSidePairs(tolerance);
}

bool StructTriangle::IsSameTriangle(const StructTriangle& o, double tolerance) const
{
    const double perimeter = sideAB + sideBC + sideCA;
    const double otherPerimeter = o.sideAB + o.sideBC + o.sideCA;
    // Stricter than the side tests alone: with a tolerance of 1, three sides each 0.9 longer would
    // match one by one, but the perimeters differ by 2.7 and the triangle is refused.
    if (std::abs(perimeter - otherPerimeter) > 2.0 * tolerance)
        return false;
    const auto close = [tolerance](double a, double b) { return std::abs(a - b) < tolerance; };
    const auto matches = [&](double ab, double bc, double ca) {
        return close(sideAB, ab) && close(sideBC, bc) && close(sideCA, ca);
    };
    // Rotations only: oriented triangles never correspond through a mirror.
    return matches(o.sideAB, o.sideBC, o.sideCA) || matches(o.sideBC, o.sideCA, o.sideAB)
        || matches(o.sideCA, o.sideAB, o.sideBC);
}

bool StructTriangle::IsSameAs(const StructTriangle& other, double tolerance) const
{
    return isValid && IsSameTriangle(other, tolerance);
}

void StructTriangle::GetSides(double& ab, double& bc, double& ca) const
{
    ab = sideAB;
    bc = sideBC;
    ca = sideCA;
}

double StructTriangle::GetLargestSide() const
{
    return std::max(sideAB, std::max(sideBC, sideCA));
}

int StructTriangle::Orientation() const
{
    const double cross = CrossProduct(pointA, pointB, pointC);
    if (std::abs(cross) < 0.001)
        return 0;
    return cross > 0.0 ? 1 : -1;
}

std::vector<cv::Point2d> StructTriangle::VerticesVector() const
{
    return {pointA, pointB, pointC};
}

// Vertices are paired by position, whereas IsSameTriangle also accepts a rotated order, so the
// vertices must already correspond. On false the outputs are untouched.
bool StructTriangle::TransformTo(const StructTriangle& first, const StructTriangle& second, double& angle,
                                 double& cosOut, double& sinOut, cv::Point2d& translation)
{
    if (!first.isValid || !second.isValid)
        return false;
    Points3_RigidTransform(first.VerticesVector(), second.VerticesVector(), angle, cosOut, sinOut, translation);
    return true;
}
