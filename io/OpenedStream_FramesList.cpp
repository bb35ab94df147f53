// Frame records of the loaded source: selection, grading, sorts and the
// rectangles of the best frames.
#include "io/OpenedStream.h"

#include <algorithm>
#include <cmath>

#include "calculate/Calculate_Rect.h"

namespace {
void Uncheck(StructImageInVideo& r)
{
    // An unchecked frame must sort behind every graded one.
    r.checked = false;
    r.quality = -1.0;
    r.quality2 = -1.0;
}

// Index, rank and the checked mark are left alone. A quality of -1 means "not graded"; 0 already
// counts as a grade.
void ClearAnalysis(StructImageInVideo& r)
{
    r.valid = false;
    r.best = false;
    r.x = r.y = r.w = r.h = 0;
    r.dx = r.dy = 0.0;
    r.quality = -1.0;
    r.quality2 = -1.0;
    r.objectValue = 0.0;
    r.objectRect = cv::Rect();
}

// Rank is the record's place in the list, while index is its frame number in the source. Needed
// after each sort, or ranks would still describe the old order.
void RenumberRanks(std::vector<StructImageInVideo>& list)
{
    for (std::size_t p = 0; p < list.size(); ++p)
        list[p].rank = int(p);
}

// Best quality first. The sort is stable, so records with equal quality, such as the ungraded ones
// at -1, keep their order among themselves.
void SortListByQuality(std::vector<StructImageInVideo>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const StructImageInVideo& a, const StructImageInVideo& b) { return a.quality > b.quality; });
    RenumberRanks(list);
}

// Nearest integer, ties to even.
int Nearest(double v)
{
    return int(std::nearbyint(v));
}
}  // namespace

// Also clears the object's registered flag, whichever list is passed in. A negative count gives an
// empty list.
void OpenedStream::FramesList_Init(std::vector<StructImageInVideo>& list, int count)
{
    registered = false;
    list.clear();
    list.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        StructImageInVideo r;
        r.index = std::uint32_t(i);
        r.rank = i;
        list.push_back(r);
    }
}

// Records are not moved: rank is set back to the frame index, so it matches the place in the list
// only if the list is in index order.
void OpenedStream::FramesList_ResetAnalysis(std::vector<StructImageInVideo>& list, bool forceChecked)
{
    for (StructImageInVideo& r : list) {
        ClearAnalysis(r);
        if (forceChecked)
            r.checked = true;
        r.rank = int(r.index);
    }
}

bool OpenedStream::FramesList_IsSortedByIndex(const std::vector<StructImageInVideo>& list) const
{
    return std::is_sorted(list.begin(), list.end(),
                          [](const StructImageInVideo& a, const StructImageInVideo& b) { return a.index < b.index; });
}

bool OpenedStream::FramesList_IsRankEqualIndex() const
{
    // The sign is tested before the cast, because a negative rank would turn into a large unsigned
    // number.
    return std::all_of(framesList.begin(), framesList.end(),
                       [](const StructImageInVideo& r) { return r.rank >= 0 && std::uint32_t(r.rank) == r.index; });
}

void OpenedStream::FramesList_SortByQuality()
{
    SortListByQuality(framesList);
}

// Graded frames come first, in index order, followed by the ungraded ones, also in index order.
// Qualities 0.4, -1, 0.7, -1 for frames 0 to 3 give the order 0, 2, 1, 3, for which
// FramesList_IsSortedByIndex returns false.
void OpenedStream::FramesList_SortByIndex()
{
    std::stable_sort(framesList.begin(), framesList.end(), [](const StructImageInVideo& a, const StructImageInVideo& b) {
        const bool gradedA = a.quality >= 0.0, gradedB = b.quality >= 0.0;
        if (gradedA != gradedB)
            return gradedA;
        return a.index < b.index;
    });
    RenumberRanks(framesList);
}

// Reorders framesList and appends positions in the new order to out, which is not cleared first.
// The positions lose their meaning at the next sort.
bool OpenedStream::GetCheckedFrames_SortedByQuality(std::vector<unsigned>& out)
{
    const unsigned m = CountFramesValidAndChecked();
    if (m < 2) {
        TextDisplay(QStringLiteral("WARNING :   less than 2 images available and checked !"));
        return false;
    }
    FramesList_SortByQuality();
    unsigned appended = 0;
    for (unsigned p = 0; p < framesCount && p < framesList.size(); ++p) {
        const StructImageInVideo& r = framesList[p];
        // Relies on unusable frames having quality -1 and so lying behind the graded ones; the
        // first such record ends the search.
        if (!r.valid || !r.checked)
            break;
        out.push_back(p);
        if (++appended == m)
            return true;
    }
    if (appended > 1)
        return true;
    TextDisplay(QStringLiteral("WARNING :   <  2 images available :  Reset or Redo Analyze !"));
    return false;
}

// Shifts the reference rectangle for each best frame so that the objects coincide; crop is the
// area common to all of them and expand the area covered by at least one. With R = (0, 0, 640,
// 480) and an object 12 pixels further right than in the reference, S starts at -12, crop becomes
// (0, 0, 628, 480) and expand (-12, 0, 652, 480).
bool OpenedStream::RectanglesOfAll_BestFrames(cv::Rect& crop, cv::Rect& expand, unsigned& count, unsigned maxBest,
                                              bool limitMargin)
{
    count = 0;
    crop = expand = cv::Rect();
    if (!reference.defined || CountBestFrames() == 0) {
        TextDisplay(QStringLiteral("WARNING : no best images are defined !"));
        return false;
    }
    const cv::Rect R = Calculate::Mat_GetRect(reference.image);
    const double refX = reference.x + reference.dx;
    const double refY = reference.y + reference.dy;
    const unsigned records = unsigned(framesList.size());
    // A maxBest of 0, 1 or more than the number of records means no limit. Otherwise the first
    // flagged records in list order are taken, so the current sort decides which.
    const unsigned limit = (maxBest >= 2 && maxBest <= records) ? maxBest : records;
    crop = expand = R;
    for (const StructImageInVideo& r : framesList) {
        if (!r.best)
            continue;
        ++count;
        const int u = R.x + Nearest(refX - (r.x + r.dx));
        const int v = R.y + Nearest(refY - (r.y + r.dy));
        const cv::Rect S(u, v, R.width, R.height);
        crop &= S;
        // Once empty, crop stays empty, so a single frame shifted too far makes the whole call
        // return false.
        if (crop.width <= 0 || crop.height <= 0)
            crop = cv::Rect();
        if (expand.width <= 0 || expand.height <= 0)
            expand = S;
        else if (R.width > 0 && R.height > 0)
            expand |= S;
        if (count == limit)
            break;
    }
    if (limitMargin) {
        // Limits expand to a tenth of the reference size beyond each edge: 64 pixels left and
        // right for a width of 640. An expand starting at -100 is cut to start at -64.
        const int mx = Nearest(R.width / 10.0), my = Nearest(R.height / 10.0);
        const int nx = std::max(expand.x, -mx);
        const int ny = std::max(expand.y, -my);
        const int nw = std::min(R.width + mx, expand.x + expand.width) - nx;
        const int nh = std::min(R.height + my, expand.y + expand.height) - ny;
        expand = cv::Rect(nx, ny, nw, nh);
    }
    if (crop.width < R.width && crop.height < R.height && crop.width > 25 && crop.height > 25)
        crop = Calculate::Rect_Inflate(crop, -1, -1);
    if (crop.area() > 24 && expand.width > 0 && expand.height > 0 && expand.area() > 24)
        return true;
    crop = expand = cv::Rect();
    return false;
}

void OpenedStream::CheckAllFrames()
{
    for (StructImageInVideo& r : framesList)
        r.checked = true;
}

// This also wipes the grades, and CheckAllFrames does not bring them back.
void OpenedStream::UncheckAllFrames()
{
    for (StructImageInVideo& r : framesList)
        Uncheck(r);
}

unsigned OpenedStream::CheckOneFrameOnN(unsigned N)
{
    const unsigned n = unsigned(framesList.size());
    // At least two full steps must fit, otherwise the marks stay as they are. For 10 frames, N = 3
    // checks positions 0, 3, 6 and 9 and returns 4, while N = 6 returns 0.
    if (N == 0 || n == 0 || n / N <= 1 || N > n)
        return 0;
    UncheckAllFrames();
    unsigned checkedCount = 0;
    for (unsigned p = 0; p < n; p += N) {
        framesList[p].checked = true;
        ++checkedCount;
    }
    return checkedCount;
}

// Both ends are 1-based list positions and included. With an empty list first becomes 1 and last
// 0, so nothing is touched.
void OpenedStream::CheckFramesInRange(unsigned first, unsigned last, bool check)
{
    const unsigned n = unsigned(framesList.size());
    first = std::max(1u, std::min(first, n));
    last = std::min(last, n);
    for (unsigned p = first; p <= last; ++p) {
        StructImageInVideo& r = framesList[p - 1];
        if (check)
            r.checked = true;
        else
            Uncheck(r);
    }
}

// Takes a 0-based list position, not a frame index; a position past the end gives false.
bool OpenedStream::IsFrameChecked(unsigned n) const
{
    return n < framesList.size() && framesList[n].checked;
}

bool OpenedStream::IsFrameValid(unsigned n) const
{
    return n < framesList.size() && framesList[n].valid;
}

bool OpenedStream::IsBestFrame(unsigned n) const
{
    return n < framesList.size() && framesList[n].best;
}

int OpenedStream::GetFirstCheckedFrame() const
{
    for (std::size_t p = 0; p < framesList.size(); ++p)
        if (framesList[p].checked)
            return int(p);
    return -1;
}

unsigned OpenedStream::CountFramesChecked() const
{
    return unsigned(std::count_if(framesList.begin(), framesList.end(),
                                  [](const StructImageInVideo& r) { return r.checked; }));
}

unsigned OpenedStream::CountFramesValidAndChecked() const
{
    return unsigned(std::count_if(framesList.begin(), framesList.end(),
                                  [](const StructImageInVideo& r) { return r.valid && r.checked; }));
}

void OpenedStream::ClearBestFlags()
{
    for (StructImageInVideo& r : framesList)
        r.best = false;
}

void OpenedStream::SetBestFlag(unsigned n)
{
    if (n < framesList.size())
        framesList[n].best = true;
}

unsigned OpenedStream::CountBestFrames() const
{
    return unsigned(
        std::count_if(framesList.begin(), framesList.end(), [](const StructImageInVideo& r) { return r.best; }));
}

// Can be lower than CountBestFrames, because unchecking a frame leaves its best flag set.
unsigned OpenedStream::CountBestFramesChecked() const
{
    return unsigned(std::count_if(framesList.begin(), framesList.end(),
                                  [](const StructImageInVideo& r) { return r.valid && r.checked && r.best; }));
}

QStringList OpenedStream::GetCheckedFileNames() const
{
    QStringList names;
    if (mode != FILES_ARE_LOADED)
        return names;
    // Record p is paired with file p, so both lists must be in the same order; the shorter one
    // sets the bound.
    const std::size_t n = std::min<std::size_t>(std::size_t(filesList.size()), framesList.size());
    for (std::size_t p = 0; p < n; ++p)
        if (framesList[p].checked)
            names << filesList[int(p)];
    return names;
}

std::vector<unsigned> OpenedStream::GetUncheckedFramePositions() const
{
    std::vector<unsigned> positions;
    for (std::size_t p = 0; p < framesList.size(); ++p)
        if (!framesList[p].checked)
            positions.push_back(unsigned(p));
    return positions;
}

// Replaces both grades of frames whose quality / quality2 ratio is more than 25% away from a / b.
// With a = 8 and b = 4 the ratio may lie from 1.5 to 2.5; a frame graded 9 and 3 has ratio 3 and
// gets 0.75 c and 0.75 d. Zero divisors are skipped. Returns the number of frames changed.
int OpenedStream::Qualities_ResetRatioOutliers(std::vector<StructImageInVideo>& list, double a, double b, double c,
                                               double d, bool resort)
{
    if (b == 0.0)
        return 0;
    const double expected = a / b;
    int changed = 0;
    for (StructImageInVideo& r : list) {
        if (!r.valid || !r.checked || r.quality2 == 0.0)
            continue;
        const double ratio = std::fabs(r.quality / r.quality2);
        if (std::fabs(ratio - expected) > 0.25 * std::fabs(expected)) {
            r.quality = 0.75 * c;
            r.quality2 = 0.75 * d;
            ++changed;
        }
    }
    if (resort && changed > 0)
        SortListByQuality(list);
    return changed;
}

// Moves rect by each frame's object shift from the reference and lowers the grades when it no
// longer fits the image. With a shift of (10.4, -5), a rect at (580, 100) of 60 x 60 moves to
// (590, 95) and ends at 650, outside a 640-pixel width, so the frame gets 0.6 q and 0.6 q2. The
// size of currentImage stands for every frame.
int OpenedStream::Qualities_ResetOutOfImage(std::vector<StructImageInVideo>& list, const cv::Rect& rect, double q,
                                            double q2, bool resort)
{
    if (list.empty() || rect.area() <= 0)
        return 0;
    const cv::Point2d ref = GetReferencePosition_Subpixel();
    int changed = 0;
    for (StructImageInVideo& r : list) {
        if (!r.valid || !r.checked)
            continue;
        const int sx = Nearest(r.x + r.dx - ref.x), sy = Nearest(r.y + r.dy - ref.y);
        const cv::Rect moved(rect.x + sx, rect.y + sy, rect.width, rect.height);
        if (!Calculate::IsRectInMat(moved, currentImage)) {
            r.quality = 0.6 * q;
            r.quality2 = 0.6 * q2;
            ++changed;
        }
    }
    if (resort && changed > 0)
        SortListByQuality(list);
    return changed;
}
