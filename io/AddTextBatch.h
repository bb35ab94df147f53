#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <opencv2/core.hpp>

#include "calculate/Calculate_AddTextChain.h"

// The add-text panel's frame and text at the moment it asks for a batch, in
// the panel's order; the batch keeps its own copy.
struct StructAddTextBatch {
    int top = 0;            // frame widths in pixels
    int bottom = 0;
    int side = 0;           // left and right
    int frameLevel = 0;     // grey 0..255
    QString text;           // trailing blanks removed; several lines allowed
    int alignment = Qt::AlignLeft;  // of the lines: 1 left, 2 right, 4 centred
    QFont font;
    int pixelSize = 20;
    QColor colour = Qt::white;
    double positionX = 0.0; // top-left corner of the text in the framed image
    double positionY = 0.0;
    int channels = 1;       // the batch sets the first input's channel count

    // The frame in 8 bits, the batch's image step before the text.
    AddTextChainValues ChainValues() const;
};

// The batch's stamping: an 8/16-bit image of 1 or 3 channels in the record's
// grey frame (AddTextChain_Apply), its text (first 2000 characters) painted
// at its position, in a grey of the colour's lightness for one channel. The result is always 8-bit, of
// (rows + top + bottom) x (cols + 2 side) with the input's channels. False
// for another image type, or a text whose box within the framed image covers
// 3 pixels or fewer. May throw (allocation, OpenCV errors): callers catch.
bool AddTextBatch_CalculateOneImage(const cv::Mat& image, cv::Mat& result, const StructAddTextBatch& parameters);
