#pragma once
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/StructTriangle.h"

class OpenedStream;

// One frame of a deep-sky run: its star triangles from the analysis, the
// shift and rotation registration found, and the rectangle the frame covers
// once laid on the reference (reference coordinates, whole numbers).
struct StructImageDS
{
    bool isValid = false;      // analysed with triangles, not rejected by registration
    bool isChecked = false;    // selected in the player when the list was filled
    bool isRegistered = false; // analysed and not rejected; counts toward the canvas
    std::vector<StructTriangle> triangles;
    int index = 0;             // stream position
    int indexInStream = 0;     // the same, always
    cv::Point2d shift;         // frame relative to the reference, pixels
    double angle = 0.0;        // frame relative to the reference, degrees
    cv::Point2d canvasOrigin;  // x, y of canvasRect
    cv::Rect2f canvasRect;
    cv::Rect2f frameRect;      // (0, 0, width, height) of the frame
};

// The reference of a deep-sky run and one record per frame of the loaded
// stream, in stream order, so that record n is stream position n. GUI thread.
class ListStructImageDS
{
public:
    int referenceMode = 0;        // 1 three stars chosen by the user, 0 global detection
    bool referenceIsValid = false;
    cv::Mat referenceImage;
    int referenceIndex = 0;       // stream position of the reference
    cv::Rect referenceRect;       // (0, 0, width, height) of the reference
    std::vector<StructTriangle> referenceTriangles;
    std::vector<StructImageDS> frames;

    // Empty: no reference, no records.
    void Init();
    void Release();
    // One fresh record per frame of the stream (checked as in the player);
    // none without a stream. The reference is not touched.
    void Fill_FromStream(const OpenedStream* stream);
    void ClearReference();

    int Size() const { return int(frames.size()); }
    // Record n; throws std::out_of_range when n is not below Size().
    StructImageDS& Get(unsigned n);
    const StructImageDS& Get(unsigned n) const;
    bool IsChecked(unsigned n) const;
    bool IsValidAndChecked(unsigned n) const;
    // Records with isValid, isChecked and isRegistered all set.
    int CountValid() const;
    // Record n takes the triangles, the three flags and frameRect; nothing for
    // an empty list of triangles or n beyond the last record.
    void SetFrameAnalysed(const std::vector<StructTriangle>& triangles, const cv::Rect2f& frameRect, unsigned n);
    // Back to rejected: flags off, no triangles, no shift or angle.
    void ResetFrame(unsigned n);
    // Union of start and the canvas rectangles of the first `limit` registered
    // records; count is the records used. False (out and count zero) for a
    // limit of 0, no records, no fully flagged record or none used.
    bool RectangleEnglobingOfAll_BestFrames(cv::Rect2f& out, const cv::Rect& start, int& count,
                                            unsigned limit) const;
};
