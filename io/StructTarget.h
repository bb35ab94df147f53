#pragma once
#include <opencv2/core.hpp>

// The target region of the planetary analysis, kept by the loaded source so
// that the frame display and the best-frames functions can read it.
struct StructTarget
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int position = 0;      // player position of the frame where it was chosen
    cv::Mat image;         // own copy of the target region
    cv::Mat image2;        // own copy of a second target image (may be empty)
    int searchMargin = 16;
    int auxParam = 10;
    int backgroundAdjust = 20;

    // Stores the rectangle, position and integers; both images are deep-copied.
    void Set(const cv::Rect& rect, int position, const cv::Mat& image, const cv::Mat& image2, int searchMargin,
             int auxParam, int backgroundAdjust);
    // Rectangle and position 0, images empty, integers 16, 10 and 20.
    void Clear();
};
