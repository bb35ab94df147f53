/*
 * Keeps the reference of a run and one record per frame, a record's place in the vector being its
 * stream position. Fill_FromStream makes the records, SetFrameAnalysed raises a record's flags and
 * ResetFrame lowers two of them again. RectangleEnglobingOfAll_BestFrames then joins the canvas
 * rectangles of the records still registered. Those rectangles are only read here, so they must be
 * set before the union is asked for.
 */
#include "detect/ListStructImageDS.h"

#include <algorithm>
#include <stdexcept>

#include "io/OpenedStream.h"

void ListStructImageDS::Init()
{
    Release();
}

void ListStructImageDS::Release()
{
    ClearReference();
    frames.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back as well.
    frames.shrink_to_fit();
}

void ListStructImageDS::Fill_FromStream(const OpenedStream* stream)
{
    // The old records go even without a stream, so none of them can be taken for a frame of
    // another stream.
    frames.clear();
    if (!stream)
        return;
    frames.reserve(stream->framesCount);
    for (unsigned i = 0; i < stream->framesCount; ++i) {
        StructImageDS record;
        record.isChecked = stream->IsFrameChecked(i);
        // The other fields keep their defaults, so a fresh record is neither valid nor registered
        // until SetFrameAnalysed.
        record.index = record.indexInStream = int(i);
        frames.push_back(record);
    }
}

void ListStructImageDS::ClearReference()
{
    referenceMode = 0;
    referenceIsValid = false;
    referenceImage.release();
    referenceIndex = 0;
    referenceRect = cv::Rect();
    referenceTriangles.clear();
}

StructImageDS& ListStructImageDS::Get(unsigned n)
{
    return frames.at(n);
}

const StructImageDS& ListStructImageDS::Get(unsigned n) const
{
    return frames.at(n);
}

bool ListStructImageDS::IsChecked(unsigned n) const
{
    return frames.at(n).isChecked;
}

bool ListStructImageDS::IsValidAndChecked(unsigned n) const
{
    const StructImageDS& r = frames.at(n);
    return r.isValid && r.isChecked;
}

int ListStructImageDS::CountValid() const
{
    return int(std::count_if(frames.begin(), frames.end(), [](const StructImageDS& r) {
        return r.isValid && r.isChecked && r.isRegistered;
    }));
}

void ListStructImageDS::SetFrameAnalysed(const std::vector<StructTriangle>& triangles, const cv::Rect2f& frameRect,
                                         unsigned n)
{
    if (n >= frames.size() || triangles.empty())
        return;
    StructImageDS& r = frames[n];
    r.index = r.indexInStream = int(n);
    r.triangles = triangles;
    // This checks the record too, even if the frame was unchecked when the list was filled.
    r.isValid = r.isChecked = r.isRegistered = true;
    r.frameRect = frameRect;
}

void ListStructImageDS::ResetFrame(unsigned n)
{
    if (n >= frames.size())
        return;
    StructImageDS& r = frames[n];
    // isChecked and the rectangles keep their values; the union skips the record because
    // isRegistered is off.
    r.isValid = r.isRegistered = false;
    r.triangles.clear();
    r.shift = cv::Point2d();
    r.angle = 0.0;
}

bool ListStructImageDS::RectangleEnglobingOfAll_BestFrames(cv::Rect2f& out, const cv::Rect& start, int& count,
                                                           unsigned limit) const
{
    count = 0;
    out = cv::Rect2f();
    if (limit == 0 || frames.empty() || CountValid() == 0)
        return false;
    const unsigned m = std::min<unsigned>(limit, unsigned(frames.size()));
    cv::Rect2f u(float(start.x), float(start.y), float(start.width), float(start.height));
    unsigned used = 0;
    for (const StructImageDS& r : frames) {
        if (!r.isRegistered)
            continue;
        const cv::Rect2f& c = r.canvasRect;
        // An empty start adds nothing and gives way to the first registered record's rectangle.
        // Otherwise the outer edges are kept: start (0, 0, 100, 80) with canvas (-10, 5, 100, 80)
        // gives (-10, 0, 110, 85).
        if (u.width <= 0 || u.height <= 0) {
            u = c;
        } else if (c.width > 0 && c.height > 0) {
            const float left = std::min(u.x, c.x), top = std::min(u.y, c.y);
            const float right = std::max(u.x + u.width, c.x + c.width);
            const float bottom = std::max(u.y + u.height, c.y + c.height);
            u = cv::Rect2f(left, top, right - left, bottom - top);
        }
        // A registered record with an empty canvas rectangle leaves the union as it is but still
        // uses up one place of the limit.
        if (++used == m)
            break;
    }
    count = int(used);
    if (used == 0)
        return false;
    out = u;
    return true;
}
