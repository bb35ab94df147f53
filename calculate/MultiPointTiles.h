#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Tile layouts of the multi-point registration: square tiles laid on the
// reference image, as a staggered grid over a surface target or as a jittered
// grid inside a planet plus a ring along its limb. Pure functions; the window
// draws what they return.
namespace Calculate {

// Surface layout over region of reference (8/16-bit, 1/3 channels): the
// staggered grid's tiles of which at least 25 % lie above the background
// threshold (offset 20 - 3 * coverage). False when no tile remains.
bool Tiles_SurfaceRegion(const cv::Mat& reference, double tileSize, int coverage, const cv::Rect& region,
                         double overlap, std::vector<cv::Rect>& tiles);

// Variant on a rectangle of image: the staggered grid's tiles of which at
// least 15 % lie in the bright clusters above the background (offset). 0 when
// tiles were laid; 1 rectangle of at most 49 pixels, 2 no grid, 3 none kept.
int Tiles_SurfaceRegion_Bright(const cv::Mat& image, const cv::Rect& rect, double tileSize, int offset,
                               double overlap, std::vector<cv::Rect>& tiles);

// Tiles and step of a grid along length: count = trunc(L / (s - b s)); above
// one the step is ((count - 1) b s + L) / count - b s, else 1 and L - b L.
void Tiles_CountAndStep(double length, double tileSize, double overlap, int& count, double& step);

// Staggered grid of tileSize squares over grid (which must lie in mask),
// clipped to mask. 0 on failure, else the number of tiles; a grid that gives
// fewer than two tiles gives grid itself.
int Tiles_StaggeredGrid(const cv::Rect& grid, std::vector<cv::Rect>& tiles, double tileSize, const cv::Mat& mask,
                        double overlap);

// Keeps the tiles with at least fraction of non-zero mask pixels. False, list
// unchanged, when the list is empty or nothing would be kept; one tile: true.
bool Rects_KeepFilled(std::vector<cv::Rect>& tiles, const cv::Mat& mask, double fraction);

// The target grown by (coverage / 200 + 0.06) of its size on each side, cut to
// image (zero when outside); scale = (coverage / 200 + 0.06) * 2 + 1.
void Tiles_CoverageRect(int coverage, const cv::Rect& target, const cv::Rect& image, cv::Rect& out, double& scale);

// T x T tiles on a grid (step T (1 - overlap)) jittered by MT19937 seeded
// with 42, each at most outsidePercent outside the filled contour, then one
// tile on each part of the contour left uncovered. Empty for an empty contour.
std::vector<cv::Rect> Tiles_InsidePlanet(const std::vector<cv::Point>& contour, const cv::Size& imageSize, int T,
                                         int overlapPercent = 55, int outsidePercent = 15);

// T x T squares at random places (MT19937 seeded with 42) over the
// contour's box extended by T left and up, each at most outsidePercent
// outside the contour and overlapping no kept tile by more than overlapPercent
// of T x T, until all is covered or 4000 draws in a row fail; then one tile on
// each part left uncovered.
std::vector<cv::Rect> Tiles_InsidePlanet_Random(const std::vector<cv::Point>& contour, const cv::Size& imageSize,
                                                int T, int overlapPercent = 55, int outsidePercent = 15);

// T x T squares centred every T (1 - overlap) along the smoothed contour.
// False for an empty image, fewer than 3 points, T <= 23 or no tile.
bool Tiles_AlongPlanetLimb(const cv::Mat& image, std::vector<cv::Rect>& tiles, const std::vector<cv::Point>& contour,
                           int T, double overlap = 0.55, bool clip = true);

// The side x side square centred on each point; with clip, cut to the image
// and kept when both sides exceed 1 and the area 5.
std::vector<cv::Rect> Rects_SquaresOnPoints(const cv::Mat& image, const std::vector<cv::Point>& points, int side,
                                            bool clip);

// Each tile cut to rect, kept when at least minArea remains; fewer than 3
// tiles give an empty list.
std::vector<cv::Rect> Rects_ClipMinArea(const std::vector<cv::Rect>& tiles, const cv::Rect& rect, int minArea = 6);

// Tiles below 0.6 T x T become T x T squares at their corner moved back
// inside rect (never before its left or top edge), cut to rect.
std::vector<cv::Rect> Rects_PullInside(const std::vector<cv::Rect>& tiles, const cv::Rect& rect, int T);

// The outline of the union of the tiles in an image of size; true only when
// the union is one connected area.
bool Tiles_UnionOutline(const cv::Size& size, const std::vector<cv::Rect>& tiles, std::vector<cv::Point>& outline);

// Rectangles whose width or height differs from size; 0 for size <= 0.
int Rects_CountNotSquare(const std::vector<cv::Rect>& rects, int size);

// Pixels of the tiles' bounding box no tile covers (in the box's
// coordinates); true when there is one. An empty list: empty mask, true.
bool Rects_UncoveredMask(const std::vector<cv::Rect>& tiles, cv::Mat& uncovered);

// First and last set pixel of a row (column) of an 8-bit one-channel mask:
// 0 invalid or none, 1 one pixel, 2 a span.
int Mask_RowSpan(const cv::Mat& mask, int row, int& first, int& last);
int Mask_ColumnSpan(const cv::Mat& mask, int column, int& first, int& last);

// Centres of tiles of tileSize along length, of 2 trunc(L / s) - 1, + 0 or
// + 1 tiles the count whose overlap is nearest half a tile; none when every
// overlap is below 0.4 or one tile would do. The checked form needs L > 4 and
// 4 < s < L.
std::vector<double> Tiles_PositionsAlong(double length, double tileSize);
std::vector<double> Tiles_PositionsAlong_Checked(double length, double tileSize);

// T x T tiles of a target's mask (the target's size) row by row (column by
// column), only those nearest the mask's edge on each line, in image
// coordinates (moved by the target's origin).
std::vector<cv::Rect> Tiles_AlongMaskRows(const cv::Mat& mask, const cv::Rect& target, int T);
std::vector<cv::Rect> Tiles_AlongMaskColumns(const cv::Mat& mask, const cv::Rect& target, int T);

// Everything the disk layout makes, for the window to draw and log.
struct DiskTilesLayout {
    enum Status { Ok = 0, NoContour = 1, NoLimbTiles = 2 };
    int status = NoContour;
    std::vector<cv::Point> contour;       // the planet's outline
    std::vector<cv::Point> scaledContour; // the outline the tiles follow
    cv::Rect coverage;                    // tiles are kept inside it
    int interiorCount = 0;                // interior tiles after clipping
    int limbCount = 0;
    std::vector<cv::Rect> tiles;          // interior tiles, then limb tiles
};

// Disk layout on reference for the planet in target with tile size T and
// coverage C.
DiskTilesLayout Tiles_DiskLayout(const cv::Mat& reference, const cv::Rect& target, int T, int coverage);

// The tiles' intersections with part (area above 5), in part coordinates,
// into partTiles; their count. 0 for no tile or a part below 50 pixels.
int Rects_ForPart(const std::vector<cv::Rect>& tiles, std::vector<cv::Rect>& partTiles, const cv::Rect& part);

} // namespace Calculate
