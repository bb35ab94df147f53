#include "calculate/Calculate_Triangles.h"

#include <algorithm>

int Triangles_RemoveUpToValue(std::vector<StructTriangle>& triangles, double limit)
{
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [limit](const StructTriangle& t) { return t.value <= limit; }),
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
