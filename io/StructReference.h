#pragma once
#include <opencv2/core.hpp>
#include <array>
#include <vector>

// The reference frame of the planetary analysis against which every frame is
// registered; (x + dx, y + dy) is the reference position.
struct StructReference
{
    StructReference() = default;
    StructReference(const StructReference&) = default;
    StructReference(StructReference&&) = default;
    StructReference& operator=(const StructReference&) = default;
    StructReference& operator=(StructReference&&) = default;
    ~StructReference();

    bool defined = false;
    cv::Mat image;
    int position = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    double dx = 0.0;
    double dy = 0.0;
    int auxInt = 0;                       // tile size of the tile registration
    std::vector<cv::Rect> auxList;        // tiles of the tile registration
    std::array<double, 4> auxValues{};
    double auxValue = 0.0;

    // Not defined, image empty, every number 0, list empty.
    void Reset();
};
