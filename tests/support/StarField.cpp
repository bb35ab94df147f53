/*
 * Builds star frames in three steps that share one motion formula. A seeded draw places stars by
 * rejection, StarField_Move carries a point from the reference field into a frame, and the
 * renderer adds the moved stars to a floating-point sky before it rounds to 16 bits. Since the
 * renderer turns about size / 2, a test that predicts positions has to pass that same centre.
 */
#include "StarField.h"

#include <cmath>
#include <random>

std::vector<FieldStar> StarField_Stars(int count, const cv::Size& size, int margin, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(margin, size.width - margin), y(margin, size.height - margin);
    std::uniform_real_distribution<double> peak(8000.0, 40000.0), sigma(1.6, 2.2);
    std::vector<FieldStar> stars;
    // Stars kept apart, so that no two merge into one object; a small field
    // holds fewer.
    for (int tries = 0; int(stars.size()) < count && tries < 100000; ++tries) {
        // Braces evaluate their items left to right, so the draws have a fixed order; reordering
        // them changes the field a seed gives.
        FieldStar s{x(random), y(random), peak(random), sigma(random)};
        bool apart = true;
        for (const FieldStar& o : stars)
            apart = apart && std::hypot(o.x - s.x, o.y - s.y) > 40.0;
        if (apart)
            stars.push_back(s);
    }
    return stars;
}

cv::Point2d StarField_Move(const cv::Point2d& p, const cv::Point2d& shift, double angle, const cv::Point2d& centre)
{
    const double a = angle * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const cv::Point2d d = p - centre;
    return cv::Point2d(c * d.x - s * d.y, s * d.x + c * d.y) + centre + shift;
}

cv::Point2d StarField_Translation(const cv::Point2d& shift, double angle, const cv::Point2d& centre)
{
    // The origin's own image is the translation: with angle 90, centre (100, 50) and no shift it
    // lands at (150, -50).
    return StarField_Move(cv::Point2d(0, 0), shift, angle, centre);
}

cv::Mat StarField_Render(const std::vector<FieldStar>& stars, const cv::Size& size, double sky, double noise,
                         const cv::Point2d& shift, double angle, unsigned noiseSeed)
{
    cv::Mat image(size, CV_64F, cv::Scalar(sky));
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    for (const FieldStar& s : stars) {
        const cv::Point2d p = StarField_Move(cv::Point2d(s.x, s.y), shift, angle, centre);
        // At 5 sigma a peak of 40000 has fallen to about 0.15, so cutting the star off there
        // leaves no visible edge.
        const int r = int(std::ceil(5 * s.sigma));
        for (int y = std::max(0, int(p.y) - r); y <= std::min(size.height - 1, int(p.y) + r); ++y)
            for (int x = std::max(0, int(p.x) - r); x <= std::min(size.width - 1, int(p.x) + r); ++x) {
                const double dx = x - p.x, dy = y - p.y;
                image.at<double>(y, x) += s.peak * std::exp(-(dx * dx + dy * dy) / (2 * s.sigma * s.sigma));
            }
    }
    if (noise > 0) {
        std::mt19937 random(noiseSeed);
        std::normal_distribution<double> n(0.0, noise);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                image.at<double>(y, x) += n(random);
    }
    cv::Mat out;
    // Rounds to whole levels and clips to 0..65535, so overlapping light or strong noise saturates
    // instead of wrapping.
    image.convertTo(out, CV_16U);
    return out;
}
