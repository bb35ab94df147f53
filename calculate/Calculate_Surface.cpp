/*
 * Picks the rectangle of an image that shows the most fine detail. A rectangle size is first
 * derived from the image's dimensions, a grid of that size is laid over the centre, each candidate
 * is scored by the Laplacian of its blurred pixels, and the best one is kept. The steps share no
 * state: each hands its result to the next, and a step that yields nothing ends the choice with
 * false. A perfectly flat image therefore gives no surface, because its scores are zero.
 */
#include "calculate/Calculate_Surface.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Rect.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

bool Surface_AutoSelect(const cv::Mat& image, cv::Rect& rectOut, double blurScale)
{
    cv::Rect size;
    // Only the size is used from here on; the centred position is dropped because the grid
    // supplies its own.
    if (!Surface_DefaultRect(image, size, 50, 10))
        return false;
    const std::vector<cv::Rect> candidates =
        Rects_GridInArea(cv::Rect(0, 0, image.cols, image.rows), size.size(), 50, 20);
    if (candidates.empty())
        return false;
    const cv::Rect best = Surface_BestCandidate(image, candidates, blurScale);
    if (best.width < 1 || best.height < 1)
        return false;
    rectOut = best;
    return true;
}

bool Surface_DefaultRect(const cv::Mat& image, cv::Rect& rectOut, int minImageSide, int minRectSide)
{
    if (image.empty() || image.cols < minImageSide || image.rows < minImageSide)
        return false;
    const double ratio = static_cast<double>(image.cols) / image.rows;
    double w = 220, h = 220;
    // Near-square images keep 220 x 220; otherwise the rectangle is 160 along the image's shorter
    // side. A 1000 x 600 image starts with 220 x 160.
    if (ratio < 0.9 || ratio > 1.1) {
        if (image.cols < image.rows)
            w = 160;
        else
            h = 160;
    }
    // Both sides must exceed 2000 before the rectangle grows: for 4000 x 3000, k is 3000 / 2000 *
    // 0.35 + 1 = 1.525.
    if (image.rows > 2000 && image.cols > 2000) {
        const double k = std::min(image.rows, image.cols) / 2000.0 * 0.35 + 1.0;
        w *= k;
        h *= k;
    }
    // One factor for both sides keeps the proportions. For 1000 x 600 it is min(200 / 220, 120 /
    // 160) = 0.75, giving 165 x 120. A factor of 1 or more is ignored, so this step can only
    // shrink.
    const double s = std::min(image.cols / 5.0 / w, image.rows / 5.0 / h);
    if (s < 1) {
        w *= s;
        h *= s;
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    if (width < minRectSide || height < minRectSide)
        return false;
    rectOut = cv::Rect((image.cols - width) / 2, (image.rows - height) / 2, width, height);
    return true;
}

std::vector<cv::Rect> Rects_GridInArea(const cv::Rect& area, const cv::Size& size, double zonePercent,
                                       double stepPercent)
{
    std::vector<cv::Rect> out;
    const int w = area.width, h = area.height, sw = size.width, sh = size.height;
    if ((w < 50 || h < 50) && (sw < 5 || sh < 5 || stepPercent <= 0 || zonePercent <= 10))
        return out;
    // A step or size that is not positive would give no finite pitch.
    if (stepPercent <= 0 || sw <= 0 || sh <= 0)
        return out;
    const auto nearest = [](double v) { return static_cast<int>(std::lround(v)); };
    int zw, zh;
    if (w >= 300 && h >= 300) {
        zw = nearest(w * zonePercent / 100.0);
        zh = nearest(h * zonePercent / 100.0);
    } else {
        zw = nearest(w * 0.65);
        zh = nearest(h * 0.65);
    }
    // A zonePercent above 100 is cut back to the area, so the grid cannot leave it.
    zw = std::min(zw, w);
    zh = std::min(zh, h);
    if (zw < sw || zh < sh)
        return out;
    const int ex = zw - sw, ey = zh - sh;
    // The step is adjusted so that the last column ends on the zone's edge. With a zone of 500, a
    // width of 165 and 20 %, the slack of 335 / 33 rounds to 10 steps of 33.5, which makes 11
    // columns.
    const int nx = ex == 0 ? 0 : std::max(0, nearest(ex / (sw * stepPercent / 100.0)));
    const int ny = ey == 0 ? 0 : std::max(0, nearest(ey / (sh * stepPercent / 100.0)));
    const double px = nx == 0 ? 0.0 : static_cast<double>(ex) / nx;
    const double py = ny == 0 ? 0.0 : static_cast<double>(ey) / ny;
    const int ox = (w - zw) / 2 + area.x;
    const int oy = (h - zh) / 2 + area.y;
    out.reserve(static_cast<size_t>(nx + 1) * (ny + 1));
    for (int i = 0; i <= ny; ++i)
        for (int j = 0; j <= nx; ++j)
            out.emplace_back(ox + nearest(j * px), oy + nearest(i * py), sw, sh);
    return out;
}

cv::Rect Surface_BestCandidate(const cv::Mat& image, const std::vector<cv::Rect>& candidates, double blurScale)
{
    if (image.rows < 50 || image.cols < 50 || candidates.empty())
        return cv::Rect();
    const cv::Rect whole(0, 0, image.cols, image.rows);
    cv::Rect best;
    double bestScore = 0;
    bool any = false;
    for (const cv::Rect& c : candidates) {
        // A candidate reaching past the image is skipped, because taking its view below would
        // raise an OpenCV error.
        if (Rect_Intersection(c, whole) != c || c.area() <= 0)
            continue;
        const double score = DetailScore_Laplacian(image(c), blurScale);
        // The comparison is strict, so the earliest of equal candidates wins.
        if (!any || score > bestScore) {
            any = true;
            bestScore = score;
            best = c;
        }
    }
    return any && bestScore > 0 ? best : cv::Rect();
}

double DetailScore_Laplacian(const cv::Mat& region, double blurScale)
{
    if (region.empty())
        return 0;
    cv::Mat work = region;
    double b = 1.0;
    // Halving the pixels goes with halving sigma through b, so the blur spans the same extent of
    // the original region.
    if (region.rows > 100 && region.cols > 100) {
        cv::resize(region, work, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
        b = 0.5;
    }
    // f is a separate float buffer: region can be a view of the caller's pixels, which the
    // in-place blur must not touch.
    cv::Mat f;
    if (work.channels() == 1) {
        work.convertTo(f, CV_32F);
    } else {
        cv::Mat grey;
        ConvertToGray(work, grey);
        if (grey.empty())
            return 0;
        grey.convertTo(f, CV_32F);
    }
    double sigma = b * blurScale / 3.0;
    if (region.rows < 80 || region.cols < 80)
        sigma *= 0.5;
    // With an empty kernel size OpenCV derives the kernel from sigma, which must then be positive.
    sigma = std::max(0.2, sigma);
    cv::GaussianBlur(f, f, cv::Size(), sigma, sigma);
    const double count = static_cast<double>(f.rows - 2) * (f.cols - 2);
    // The sides are tested as well as count: a 1 x 1 image gives (-1) * (-1) = 1, a positive count
    // without an inner pixel.
    if (f.rows < 3 || f.cols < 3 || count <= 0)
        return 0;
    double sum = 0;
    for (int y = 1; y < f.rows - 1; ++y) {
        const float* up = f.ptr<float>(y - 1);
        const float* row = f.ptr<float>(y);
        const float* down = f.ptr<float>(y + 1);
        for (int x = 1; x < f.cols - 1; ++x) {
            const float c = row[x];
            // Dividing by the centre value makes the measure relative to brightness, and the added
            // 1 avoids dividing by zero on black. A centre of 9 among neighbours of 14 gives 20 /
            // 10 = 2; 99 among 104 gives only 0.2.
            const float l = (up[x] + down[x] + row[x - 1] + row[x + 1] - 4.0f * c) / (c + 1.0f);
            sum += static_cast<double>(l) * l;
        }
    }
    return sum * 1e8 / count;
}

} // namespace Calculate
