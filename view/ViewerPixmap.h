#pragma once
#include <QImage>
#include <opencv2/core.hpp>
#include <vector>

// What the viewer draws for each sample value of an 8- or 16-bit image:
// black level, gain and inversion (when levelled), then the reduction to
// 8 bits, computed by the same operations the levels apply to an image.
// False for other depths or when the levels cannot be applied.
bool ViewerPixmap_BuildTable(int depth, bool levelled, int blackLevel, double gain, bool inverted,
                             std::vector<uchar>& table);

// Draws a grey or blue-green-red image of table's depth through the table
// into out (Format_Grayscale8 or Format_RGB888), reusing out's pixels when
// they are its own. Large images are drawn in strips in parallel. An 8-bit
// image the table leaves unchanged is not drawn: out becomes a read-only
// image over its pixels (Format_Grayscale8 or Format_BGR888) that keeps them
// alive. False for other types.
bool ViewerPixmap_Draw(const cv::Mat& image, const std::vector<uchar>& table, QImage& out);

// Draws only rect of image into out, which holds ViewerPixmap_Draw's own
// pixels for an image of the same size and type through the same table.
// False when out does not fit (a wrapped 8-bit image among them).
bool ViewerPixmap_DrawRect(const cv::Mat& image, const std::vector<uchar>& table, const cv::Rect& rect, QImage& out);
