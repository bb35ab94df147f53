#pragma once

// One detected star: centroid, bounding box, pixel count and the two sides of
// the minimum-area rotated rectangle around its pixels. Kept in memory only.
struct StructStar
{
    double x = 0.0;
    double y = 0.0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int area = 0;
    float side1 = 0.0f;
    float side2 = 0.0f;

    // The star size the triangle matching uses.
    double Size() const { return (double(side1) + double(side2)) / 2.0; }
};

// Area comparators; the area is the sort key (larger stars are kept first).
inline bool StructStar_AreaLess(const StructStar& a, const StructStar& b) { return a.area < b.area; }
inline bool StructStar_AreaGreater(const StructStar& a, const StructStar& b) { return a.area > b.area; }
