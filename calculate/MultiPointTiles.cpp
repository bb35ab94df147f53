/*
 * Lays out the tile rectangles for registration, either as a staggered grid over the lit part of a
 * surface, or over a filled planet contour and along its edge. The usual path builds an 8-bit
 * mask, proposes rectangles, drops those with too little of the mask beneath them, then clips or
 * shifts the rest into the permitted area. Layouts made on a crop are moved back by its origin
 * before they are returned. The functions share no state and pass everything through arguments;
 * where random numbers are used, the generator is local with a fixed seed, so a layout repeats for
 * the same input.
 */
#include "calculate/MultiPointTiles.h"

#include <opencv2/imgproc.hpp>

#include <QPointF>
#include <algorithm>
#include <cmath>
#include <random>

#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Planet.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Wavelets.h"

namespace Calculate {

namespace {
bool TileAllowedOnMask(const cv::Rect& tile, const cv::Mat& mask, int T, double outside)
{
    // This test must come first, because taking mask(tile) of a rectangle that leaves the image
    // raises an OpenCV exception. Callers also rely on it when they later clear the same rectangle
    // in their own mask.
    if (!IsRectInMat(tile, mask))
        return false;
    const double set = cv::countNonZero(mask(tile));
    const double area = double(T) * T;
    // The unset pixels may make up at most the share outside of the tile. With T = 48 and outside
    // = 0.15, 2304 * 0.15 = 345.6, so a tile with 345 unset pixels passes and one with 346 fails.
    // A tile without a set pixel fails even when outside is 1.
    return set > 0 && area * outside >= area - set;
}

// One T x T tile centred on each part of remainder still uncovered, kept under
// the same conditions against the planet's mask.
void Tiles_OnUncovered(const cv::Mat& remainder, const cv::Mat& M, int T, double q, std::vector<cv::Rect>& tiles)
{
    if (cv::countNonZero(remainder) == 0)
        return;
    std::vector<std::vector<cv::Point>> parts;
    cv::findContours(remainder, parts, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    for (const auto& part : parts) {
        const cv::Rect b = cv::boundingRect(part);
        // The tile is centred on the part's bounding box, so a part larger than T is covered in
        // its middle only, and a hollow or curved part may be missed at its centre. Nothing is
        // cleared afterwards; neighbouring parts can therefore receive overlapping tiles.
        const cv::Rect tile(b.x + b.width / 2 - T / 2, b.y + b.height / 2 - T / 2, T, T);
        if (TileAllowedOnMask(tile, M, T, q))
            tiles.push_back(tile);
    }
}

cv::Mat FilledContour(const std::vector<cv::Point>& contour, const cv::Size& size)
{
    cv::Mat M = cv::Mat::zeros(size, CV_8UC1);
    cv::fillPoly(M, std::vector<std::vector<cv::Point>>{contour}, cv::Scalar(255));
    return M;
}
} // namespace

// Fits a whole number of tiles to length and gives the distance between their starts. The step
// formula reduces to (length - a) / count, where a is the overlap in pixels. For length 1000, tile
// size 48 and overlap 0.5, a is 24, count is int(1000 / 24) = 41 and step is 976 / 41 = 23.8; the
// last tile starts at 952.2 and ends within a pixel of 1000.
void Tiles_CountAndStep(double length, double tileSize, double overlap, int& count, double& step)
{
    const double a = overlap * tileSize;
    // An overlap of 1 or more leaves no advance between tiles, so the division is skipped and a
    // single tile is used.
    count = tileSize - a > 0 ? int(length / (tileSize - a)) : 1;
    if (count > 1) {
        step = ((count - 1) * a + length) / count - a;
    } else {
        // A length shorter than one advance gives a count of 0, which is raised to 1 so that
        // callers have at least one tile to place.
        count = 1;
        step = length - overlap * length;
    }
}

namespace {
// 8-bit grey copy of image and its threshold above the background (0 when
// the measure fails). False for an image without grey copy.
bool GreyAndThreshold(const cv::Mat& image, int offset, cv::Mat& grey, double& threshold)
{
    if (image.empty())
        return false;
    ConvertToGray(image, grey);
    if (grey.empty())
        return false;
    // Dividing by 257 maps 65535 to exactly 255, so the threshold that follows is on the 8-bit
    // scale.
    if (grey.depth() == CV_16U)
        grey.convertTo(grey, CV_8U, 1.0 / 257);
    threshold = 0;
    if (!Threshold_AboveBackground(grey, offset, threshold))
        threshold = 0;
    return true;
}
} // namespace

// Works on a denoised, thresholded copy of the whole image and cuts the region out of the
// resulting mask. The caller's tiles are replaced only at the very end, so every false return
// before the swap leaves them as they were.
bool Tiles_SurfaceRegion(const cv::Mat& reference, double tileSize, int coverage, const cv::Rect& region,
                         double overlap, std::vector<cv::Rect>& tiles)
{
    cv::Mat grey;
    double threshold = 0;
    if (!GreyAndThreshold(reference, 20 - 3 * coverage, grey, threshold))
        return false;
    cv::Mat smooth, mask;
    EdgePreservingDenoise(grey, smooth, 3, 1, true);
    cv::threshold(smooth, mask, threshold, 255, cv::THRESH_BINARY);
    const cv::Rect inside = Rect_Intersection(region, Mat_GetRect(mask));
    if (inside.width < 2 || inside.height < 2)
        return false;
    const cv::Mat regionMask = mask(inside);
    std::vector<cv::Rect> grid;
    // The grid starts at pixel 1 and its size is one less than the region's, so it ends exactly at
    // the region's right and bottom edges and still lies within regionMask, which the grid
    // function requires.
    if (Tiles_StaggeredGrid(cv::Rect(1, 1, inside.width - 1, inside.height - 1), grid, tileSize, regionMask,
                            overlap)
        < 1)
        return false;
    if (!Rects_KeepFilled(grid, regionMask, 0.25))
        return false;
    // The grid was laid in the coordinates of the cut-out mask; this moves it to those of the
    // reference image.
    Rects_Offset(grid, grid, inside.x, inside.y);
    tiles.swap(grid);
    return !tiles.empty();
}

// Unlike Tiles_SurfaceRegion, measures the threshold on the cut-out alone and empties tiles at the
// start. Returns 0 on success, 1 when the area is too small or has no grey copy, 2 when the mask
// or the grid fails, and 3 when no tile is filled enough; tiles stays empty for any result but 0.
int Tiles_SurfaceRegion_Bright(const cv::Mat& image, const cv::Rect& rect, double tileSize, int offset,
                               double overlap, std::vector<cv::Rect>& tiles)
{
    tiles.clear();
    const cv::Rect inside = Rect_Intersection(rect, Mat_GetRect(image));
    if (inside.area() <= 49)
        return 1;
    cv::Mat grey, mask;
    double threshold = 0;
    if (!GreyAndThreshold(image(inside), offset, grey, threshold))
        return 1;
    Mask_BrightClusters(grey, mask, threshold);
    if (mask.size() != grey.size())
        return 2;
    std::vector<cv::Rect> grid;
    if (Tiles_StaggeredGrid(cv::Rect(0, 0, inside.width, inside.height), grid, tileSize, mask, overlap) < 1)
        return 2;
    if (!Rects_KeepFilled(grid, mask, 0.15))
        return 3;
    Rects_Offset(grid, tiles, inside.x, inside.y);
    return 0;
}

// Lays rows and columns of tiles over grid, displaced in alternating directions so that their
// borders do not line up. Returns the number of tiles, or 0 when grid, or the single tile of a
// small grid, does not fit in the mask. The mask's content is not looked at here, only its size;
// Rects_KeepFilled does that afterwards.
int Tiles_StaggeredGrid(const cv::Rect& grid, std::vector<cv::Rect>& tiles, double tileSize, const cv::Mat& mask,
                        double overlap)
{
    tiles.clear();
    if (!IsRectInMat(grid, mask))
        return 0;
    const int W = grid.width, H = grid.height;
    const cv::Rect maskRect = Mat_GetRect(mask);
    if (W <= 31 && H <= 31) {
        // A grid of at most 31 x 31 gets one 32 x 32 tile around its centre, which reaches beyond
        // the grid and so must be checked against the mask again.
        const cv::Rect one(grid.x + W / 2 - 16, grid.y + H / 2 - 16, 32, 32);
        if (!IsRectInMat(one, mask))
            return 0;
        tiles.push_back(one);
        return 1;
    }
    const int s = int(tileSize);
    int columns = 0, rows = 0;
    double u = 0, v = 0;
    Tiles_CountAndStep(W, s, overlap, columns, u);
    Tiles_CountAndStep(H, s, overlap, rows, v);
    const double F = tileSize >= 144 ? 9 : tileSize >= 96 ? 6 : 3;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // Even rows move right and odd rows left; even columns move up and odd columns down.
            // With u = 24 and a tile size of 48, F is 3 and the shift is 8 pixels, halved to 4 for
            // tiles on the outer rows and columns, which limits how far they leave the grid.
            // Larger tiles use a larger F and so a smaller relative shift.
            double xOffset = j % 2 == 0 ? u / F : -u / F;
            double yOffset = i % 2 == 0 ? -v / F : v / F;
            if (j == 0 || j == rows - 1 || i == 0 || i == columns - 1) {
                xOffset /= 2;
                yOffset /= 2;
            }
            const double x0 = grid.x + i * u + xOffset;
            const double y0 = grid.y + j * v + yOffset;
            // Both edges are rounded from their exact positions rather than adding a rounded size
            // to the left edge, so a fractional tileSize gives widths that differ by a pixel
            // instead of an error in the far edge.
            const int left = int(std::lround(x0)), right = int(std::lround(x0 + tileSize));
            const int top = int(std::lround(y0)), bottom = int(std::lround(y0 + tileSize));
            // Tiles are cut to the mask, not to grid, so they may extend past the grid where the
            // mask continues.
            const cv::Rect tile = Rect_Intersection(cv::Rect(left, top, right - left, bottom - top), maskRect);
            if (tile.area() > 5)
                tiles.push_back(tile);
        }
    }
    if (tiles.size() >= 2)
        return int(tiles.size());
    // With fewer than two usable tiles the whole grid becomes the only tile, whatever its size, so
    // callers must not assume squares of tileSize.
    tiles.assign(1, grid);
    return 1;
}

bool Rects_KeepFilled(std::vector<cv::Rect>& tiles, const cv::Mat& mask, double fraction)
{
    if (tiles.empty())
        return false;
    // A lone tile is kept without looking at the mask, so the single-tile results of
    // Tiles_StaggeredGrid pass even over a dark area.
    if (tiles.size() == 1)
        return true;
    std::vector<cv::Rect> kept;
    const cv::Rect maskRect = Mat_GetRect(mask);
    for (const cv::Rect& tile : tiles) {
        const cv::Rect inside = Rect_Intersection(tile, maskRect);
        // The share is measured on the part of the tile inside the mask, but the tile is kept
        // uncut. When nothing qualifies, the function returns false and tiles is unchanged.
        if (inside.area() > 0 && NonZero_Percent(mask(inside)) >= 100 * fraction)
            kept.push_back(tile);
    }
    if (kept.empty())
        return false;
    tiles.swap(kept);
    return true;
}

// Grows target on each side by coverage / 200 plus 6 percent of its size, then cuts it to the
// image. For coverage 20 and a width of 210, x is 0.1 and dx is int(21 + 12.6) = 33, while scale
// is 0.16 * 2 + 1 = 1.32. The scale is the nominal growth and takes no account of truncation or
// the cut. A coverage below -12 makes the growth negative and scale less than 1.
void Tiles_CoverageRect(int coverage, const cv::Rect& target, const cv::Rect& image, cv::Rect& out, double& scale)
{
    const double x = coverage / 200.0;
    const int dx = int(target.width * x + 0.06 * target.width);
    const int dy = int(target.height * x + 0.06 * target.height);
    out = Rect_Intersection(Rect_Inflate(target, dx, dy), image);
    scale = (x + 0.06) * 2 + 1;
}

std::vector<cv::Rect> Tiles_InsidePlanet(const std::vector<cv::Point>& contour, const cv::Size& imageSize, int T,
                                         int overlapPercent, int outsidePercent)
{
    std::vector<cv::Rect> tiles;
    if (contour.empty() || T <= 0 || imageSize.width <= 0 || imageSize.height <= 0)
        return tiles;
    // The overlap stops at 0.99 and the step is at least 1, otherwise the loops below would not
    // advance. T = 48 with 55 percent overlap gives int(21.6) = 21 pixels.
    const double o = std::clamp(overlapPercent / 100.0, 0.0, 0.99);
    const double q = outsidePercent / 100.0;
    const int step = std::max(1, int(T * (1 - o)));
    const cv::Mat M = FilledContour(contour, imageSize);
    // M stays whole, since tiles may overlap and each is judged against the full planet; remainder
    // loses the pixels that accepted tiles cover and shows at the end what was missed.
    cv::Mat remainder = M.clone();

    const int j = T / 6;
    std::mt19937 generator(42);
    // The offsets run from 1 - j to j - 1: for T = 48, j is 8 and each tile moves by -7 to 7
    // pixels on each axis. Two numbers are drawn for rejected positions as well, so changing the
    // tests alone does not alter the offsets of later grid positions.
    std::uniform_int_distribution<int> jitter(1 - j, j - 1);
    const cv::Rect box = cv::boundingRect(contour);
    for (int y = std::max(box.y, 0); y < box.y + box.height; y += step) {
        for (int x = std::max(box.x, 0); x < box.x + box.width; x += step) {
            int jx = 0, jy = 0;
            if (j >= 2) {
                jx = jitter(generator);
                jy = jitter(generator);
            }
            const cv::Rect tile(x + jx, y + jy, T, T);
            if (!TileAllowedOnMask(tile, M, T, q))
                continue;
            tiles.push_back(tile);
            remainder(tile).setTo(0);
        }
    }
    // The jitter and the rejected tiles near the edge can leave gaps, which get their own tiles
    // here.
    Tiles_OnUncovered(remainder, M, T, q, tiles);
    return tiles;
}

bool Tiles_AlongPlanetLimb(const cv::Mat& image, std::vector<cv::Rect>& tiles, const std::vector<cv::Point>& contour,
                           int T, double overlap, bool clip)
{
    tiles.clear();
    if (image.empty() || contour.size() < 3 || T <= 23)
        return false;
    const cv::RotatedRect box = cv::minAreaRect(contour);
    const double L = std::max(box.size.width, box.size.height);
    // A contour whose longer side is under ten tile sizes, such as 479 pixels for T = 48, uses
    // 0.95 instead of 1. The longer side comes from the minimum-area rectangle, so it does not
    // depend on how the shape is rotated.
    const double factor = 10.0 * T > L ? 0.95 : 1.0;
    std::vector<cv::Point> centres;
    double perimeter = 0;
    if (!Tiles_AlongContour(contour, centres, perimeter, image, T * (1 - overlap), factor))
        return false;
    tiles = Rects_SquaresOnPoints(image, centres, T, clip);
    return !tiles.empty();
}

std::vector<cv::Rect> Rects_SquaresOnPoints(const cv::Mat& image, const std::vector<cv::Point>& points, int side,
                                            bool clip)
{
    std::vector<cv::Rect> squares;
    const cv::Rect imageRect = Mat_GetRect(image);
    for (const cv::Point& p : points) {
        cv::Rect r = QRectFToRect(RectF_SquareAroundPoint(QPointF(p.x, p.y), side));
        if (clip) {
            r = Rect_Intersection(r, imageRect);
            // A 2 x 2 remnant has area 4 and is dropped, while 2 x 3 is kept. Because of such
            // drops the squares cannot be matched to the points by index when clip is set; without
            // clip there is one square per point, and it may leave the image.
            if (r.width <= 1 || r.height <= 1 || r.area() <= 5)
                continue;
        }
        squares.push_back(r);
    }
    return squares;
}

std::vector<cv::Rect> Rects_ClipMinArea(const std::vector<cv::Rect>& tiles, const cv::Rect& rect, int minArea)
{
    std::vector<cv::Rect> kept;
    // Fewer than three tiles count as no layout at all, so one or two valid tiles also give an
    // empty result.
    if (tiles.size() < 3)
        return kept;
    for (const cv::Rect& tile : tiles) {
        const cv::Rect inside = Rect_Intersection(tile, rect);
        // The separate test for a positive area keeps empty intersections out even when minArea is
        // 0 or negative.
        if (inside.area() > 0 && inside.area() >= minArea)
            kept.push_back(inside);
    }
    return kept;
}

// Replaces tiles that were cut too small by full squares moved inside rect. The result has one
// rectangle per input tile, in the same order, which Tiles_DiskLayout needs for its counts to stay
// valid.
std::vector<cv::Rect> Rects_PullInside(const std::vector<cv::Rect>& tiles, const cv::Rect& rect, int T)
{
    std::vector<cv::Rect> out;
    out.reserve(tiles.size());
    for (const cv::Rect& tile : tiles) {
        // For T = 48 the limit is 1382.4 pixels: a 48 x 29 tile (1392) stays as it is, a 48 x 28
        // one (1344) is replaced.
        if (double(tile.area()) >= 0.6 * T * T) {
            out.push_back(tile);
            continue;
        }
        cv::Rect square(tile.x, tile.y, T, T);
        // The lower bound is applied last, so when rect is narrower than T the square starts at
        // rect's left edge and the intersection below trims it to rect's width.
        square.x = std::max(std::min(square.x, rect.x + rect.width - T), rect.x);
        square.y = std::max(std::min(square.y, rect.y + rect.height - T), rect.y);
        out.push_back(Rect_Intersection(square, rect));
    }
    return out;
}

bool Tiles_UnionOutline(const cv::Size& size, const std::vector<cv::Rect>& tiles, std::vector<cv::Point>& outline)
{
    outline.clear();
    if (tiles.empty() || size.width <= 0 || size.height <= 0)
        return false;
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    const cv::Rect all(0, 0, size.width, size.height);
    for (const cv::Rect& tile : tiles) {
        const cv::Rect inside = Rect_Intersection(tile, all);
        if (inside.area() > 0)
            mask(inside).setTo(255);
    }
    cv::threshold(mask, mask, 0.5, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // One outer contour means that the tiles form a single connected area; separate groups give
    // false and an empty outline. Holes enclosed by the tiles do not count, as only external
    // contours are retrieved.
    if (contours.size() != 1)
        return false;
    outline = contours[0];
    return true;
}

// Finds the planet's contour, scales it with the coverage, fills it with tiles and adds a row
// along its edge. Callers must check status: on a failure tiles stays empty, though the fields set
// up to that point, such as contour, are filled.
DiskTilesLayout Tiles_DiskLayout(const cv::Mat& reference, const cv::Rect& target, int T, int coverage)
{
    DiskTilesLayout layout;
    const cv::Rect imageRect = Mat_GetRect(reference);
    layout.contour = ContourOfMainPlanet(reference, target, 25);
    if (layout.contour.size() < 3) {
        layout.status = DiskTilesLayout::NoContour;
        return layout;
    }
    double scale = 1;
    Tiles_CoverageRect(coverage, target, imageRect, layout.coverage, scale);
    const double d = scale - 1;
    // The contour follows only part of the rectangle's growth. With coverage 20, d is 0.32 and the
    // factor 1 + 0.6 * 0.32 = 1.192; when the rectangle shrinks, the contour shrinks by just 0.15
    // of that amount.
    const double factor = d >= 0 ? 1 + 0.6 * d : 1 - 0.15 * std::abs(d);
    layout.scaledContour = Contour_ScaleAroundCentroid(layout.contour, factor);

    const std::vector<cv::Rect> interior =
        Rects_ClipMinArea(Tiles_InsidePlanet(layout.scaledContour, reference.size(), T, 55, 15), layout.coverage, 6);
    std::vector<cv::Rect> limb;
    if (!Tiles_AlongPlanetLimb(reference, limb, layout.scaledContour, T, 0.55, true)) {
        layout.status = DiskTilesLayout::NoLimbTiles;
        return layout;
    }
    limb = Rects_ClipMinArea(limb, layout.coverage, 6);
    // Counted after clipping, which can drop tiles, and before Rects_PullInside, which does not.
    // The first interiorCount entries of layout.tiles are therefore the interior ones and the rest
    // belong to the limb.
    layout.interiorCount = int(interior.size());
    layout.limbCount = int(limb.size());
    std::vector<cv::Rect> all = interior;
    all.insert(all.end(), limb.begin(), limb.end());
    layout.tiles = Rects_PullInside(all, layout.coverage, T);
    layout.status = DiskTilesLayout::Ok;
    return layout;
}

// Throws tiles at random positions instead of following a grid. One is accepted when it lies
// sufficiently on the planet and shares at most the given percentage of T * T with each tile
// accepted before it.
std::vector<cv::Rect> Tiles_InsidePlanet_Random(const std::vector<cv::Point>& contour, const cv::Size& imageSize,
                                                int T, int overlapPercent, int outsidePercent)
{
    std::vector<cv::Rect> tiles;
    if (contour.empty() || T <= 0 || imageSize.width <= 0 || imageSize.height <= 0)
        return tiles;
    const double q = outsidePercent / 100.0;
    const double maxOverlap = std::clamp(overlapPercent / 100.0, 0.0, 1.0) * T * T;
    const cv::Mat M = FilledContour(contour, imageSize);
    cv::Mat remainder = M.clone();
    const cv::Rect box = cv::boundingRect(contour);
    std::mt19937 generator(42);
    std::uniform_int_distribution<int> xs(box.x - T, box.x + box.width - 1);
    std::uniform_int_distribution<int> ys(box.y - T, box.y + box.height - 1);
    // Ends when the planet is covered or after 4000 misses in a row; the counter restarts with
    // each accepted tile.
    for (int failed = 0; failed < 4000 && cv::countNonZero(remainder) > 0;) {
        // x is drawn in its own statement because the evaluation order of constructor arguments is
        // unspecified, and swapping the two draws would change the layout.
        const int x = xs(generator);
        const cv::Rect tile(x, ys(generator), T, T);
        bool fits = TileAllowedOnMask(tile, M, T, q);
        for (size_t k = 0; fits && k < tiles.size(); ++k)
            fits = (tile & tiles[k]).area() <= maxOverlap;
        if (!fits) {
            ++failed;
            continue;
        }
        failed = 0;
        tiles.push_back(tile);
        remainder(tile).setTo(0);
    }
    // These last tiles close the remaining gaps and are not held to the overlap limit.
    Tiles_OnUncovered(remainder, M, T, q, tiles);
    return tiles;
}

int Rects_CountNotSquare(const std::vector<cv::Rect>& rects, int size)
{
    if (size <= 0)
        return 0;
    return int(std::count_if(rects.begin(), rects.end(),
                             [size](const cv::Rect& r) { return r.width != size || r.height != size; }));
}

bool Rects_UncoveredMask(const std::vector<cv::Rect>& tiles, cv::Mat& uncovered)
{
    // The mask is in the coordinates of the tiles' bounding box, not of the image, with 255 where
    // no tile lies. Tiles at x = 0 and x = 20, both 10 x 10, give a 30 x 10 mask with the middle
    // 10 columns set. An empty list returns true with an empty mask, so callers must test the mask
    // before using it.
    uncovered = cv::Mat();
    if (tiles.empty())
        return true;
    cv::Rect extent = tiles.front();
    for (const cv::Rect& t : tiles)
        extent |= t;
    cv::Mat all(extent.size(), CV_8UC1, cv::Scalar(255));
    cv::Mat covered = cv::Mat::zeros(extent.size(), CV_8UC1);
    for (const cv::Rect& t : tiles) {
        const cv::Rect inside = Rect_Intersection(t, extent);
        if (inside.area() > 0)
            covered(inside - extent.tl()).setTo(255);
    }
    cv::subtract(all, covered, uncovered);
    return cv::countNonZero(uncovered) > 0;
}

namespace {
// First and last non-zero sample of a line of a mask.
int Line_Span(const cv::Mat& line, int& first, int& last)
{
    cv::Mat points;
    cv::findNonZero(line, points);
    if (points.empty())
        return 0;
    const bool row = line.rows == 1;
    // findNonZero scans in row order, so on a single row or column the first and last entries are
    // the two ends of the span; gaps between them go unnoticed.
    const cv::Point a = points.at<cv::Point>(0), b = points.at<cv::Point>(int(points.total()) - 1);
    first = row ? a.x : a.y;
    last = row ? b.x : b.y;
    // 0 means no set pixel, with first and last left untouched, 1 a single pixel and 2 a real
    // span.
    return first == last ? 1 : 2;
}
} // namespace

int Mask_RowSpan(const cv::Mat& mask, int row, int& first, int& last)
{
    if (mask.empty() || mask.type() != CV_8UC1 || row < 0 || row >= mask.rows)
        return 0;
    return Line_Span(mask.row(row), first, last);
}

int Mask_ColumnSpan(const cv::Mat& mask, int column, int& first, int& last)
{
    if (mask.empty() || mask.type() != CV_8UC1 || column < 0 || column >= mask.cols)
        return 0;
    return Line_Span(mask.col(column), first, last);
}

// Chooses the number of tiles whose overlap comes nearest to one half when they span length
// exactly, and returns their centres. For length 300 and tile size 48, k is 12; 11, 12 and 13
// tiles overlap by 0.475, 0.523 and 0.5625, so 12 wins. The step is 252 / 11 = 22.9 and the
// centres run from 24 to 276.
std::vector<double> Tiles_PositionsAlong(double length, double tileSize)
{
    std::vector<double> centres;
    if (length <= 0 || tileSize <= 0)
        return centres;
    const int k = 2 * int(length / tileSize);
    int best = 0;
    double bestRatio = 0;
    bool anyAbove = false;
    for (int n = k - 1; n <= k + 1; ++n) {
        if (n < 2)
            continue;
        // n tiles spanning the length overlap by s - (L - s) / (n - 1).
        const double ratio = (tileSize - (length - tileSize) / (n - 1)) / tileSize;
        if (ratio >= 0.4)
            anyAbove = true;
        if (best == 0 || std::abs(ratio - 0.5) < std::abs(bestRatio - 0.5)) {
            best = n;
            bestRatio = ratio;
        }
    }
    // Nothing is returned when no candidate overlaps by at least 0.4, or when length is below the
    // tile size, where k is 0 and no candidate reaches 2.
    if (!anyAbove || best < 2)
        return centres;
    const double step = tileSize - bestRatio * tileSize;
    for (int i = 0; i < best; ++i)
        centres.push_back(i * step + tileSize / 2);
    return centres;
}

std::vector<double> Tiles_PositionsAlong_Checked(double length, double tileSize)
{
    // A length equal to the tile size is refused, as the unchecked function would return two tiles
    // at the same place. Writing the condition negated also rejects NaN.
    if (!(length > 4 && tileSize > 4 && tileSize < length))
        return {};
    return Tiles_PositionsAlong(length, tileSize);
}

namespace {
// Number of tiles kept at each end of a line of the mask, for a target
// of h tile sizes across.
int EdgeBand(double h)
{
    // The steps meet at h = 15, where both this branch and the next give 5. Targets at most 2 tile
    // sizes across get 0, which makes the caller return no tiles.
    if (h > 15)
        return int(h / 3);
    if (h > 12.5)
        return 5;
    if (h > 10)
        return 4;
    if (h > 7.5)
        return 3;
    if (h > 4)
        return 2;
    if (h > 2)
        return 1;
    return 0;
}

// Tiles along the lines of the mask (rows, or columns with byColumns), only
// the band nearest each end of the mask's span on that line.
std::vector<cv::Rect> Tiles_AlongMaskLines(const cv::Mat& mask, const cv::Rect& target, int T, bool byColumns)
{
    std::vector<cv::Rect> tiles;
    if (mask.empty() || mask.type() != CV_8UC1 || T <= 0)
        return tiles;
    const int across = byColumns ? mask.cols : mask.rows;
    const int band = EdgeBand(double(byColumns ? mask.rows : mask.cols) / T);
    if (band < 1)
        return tiles;
    for (double centre : Tiles_PositionsAlong_Checked(across, T)) {
        int first = 0, last = 0;
        const int line = int(centre);
        // Lines with no set pixel or just one are skipped, since no tile can be fitted to them.
        if ((byColumns ? Mask_ColumnSpan(mask, line, first, last) : Mask_RowSpan(mask, line, first, last)) != 2)
            continue;
        const std::vector<double> along = Tiles_PositionsAlong_Checked(last - first + 1, T);
        const int n = int(along.size());
        for (int i = 0; i < n; ++i) {
            // Only the outer tiles of the line are kept. A 480 pixel span with T = 48 in a mask
            // equally wide has 19 positions and a band of 3, so tiles 0 to 2 and 16 to 18 remain;
            // a line with at most twice the band keeps all of them.
            if (i >= band && i < n - band)
                continue;
            const int a = first + int(std::lround(along[size_t(i)] - T / 2.0));
            const int b = int(std::lround(centre - T / 2.0));
            tiles.push_back(byColumns ? cv::Rect(b, a, T, T) : cv::Rect(a, b, T, T));
        }
    }
    // The mask's origin is the target's corner, so the tiles are moved from mask to image
    // coordinates.
    Rects_Offset(tiles, tiles, target.x, target.y);
    return tiles;
}
} // namespace

std::vector<cv::Rect> Tiles_AlongMaskRows(const cv::Mat& mask, const cv::Rect& target, int T)
{
    return Tiles_AlongMaskLines(mask, target, T, false);
}

std::vector<cv::Rect> Tiles_AlongMaskColumns(const cv::Mat& mask, const cv::Rect& target, int T)
{
    return Tiles_AlongMaskLines(mask, target, T, true);
}

// Gives the pieces of the tiles that fall in part, in the part's own coordinates. A tile crossing
// several parts yields a piece in each, and pieces of 5 pixels or less are dropped, so the indices
// do not match those of tiles and the counts of all parts may add up to more than the number of
// tiles.
int Rects_ForPart(const std::vector<cv::Rect>& tiles, std::vector<cv::Rect>& partTiles, const cv::Rect& part)
{
    partTiles.clear();
    if (tiles.empty() || double(part.width) * part.height < 50)
        return 0;
    for (const cv::Rect& tile : tiles) {
        const cv::Rect piece = Rect_Intersection(tile, part);
        if (piece.area() > 5)
            partTiles.push_back(piece);
    }
    if (partTiles.empty())
        return 0;
    Rects_Offset(partTiles, partTiles, -part.x, -part.y);
    return int(partTiles.size());
}

} // namespace Calculate
