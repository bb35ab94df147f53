#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

class Calculate2;

// A calibration master (offset, dark or flat) stacked from the first frames
// of a video or of a list of image files.
struct MasterFrameInput {
    enum Method { Mean, Median, SigmaClipping };
    Method method = Median;
    // The video's file name; empty for a list of files.
    QString video;
    QStringList files;
    // The first `count` frames are stacked.
    int count = 2;
    int colorId = 0;
    int fitsOrientation = 1;
    // Whole multipliers only (16-bit SER and FITS samples).
    double scaleFactor = 1.0;
    // Sigma clipping's k for both limits.
    double sigmaFactor = 2.0;
    // Subtracted from every frame when not empty.
    cv::Mat offset;
};

// Stacks by the input's method through stacker, whose own log lines report
// any failure. A 16-bit master (8-bit frames x 257) of the frames' channels;
// false, master untouched, on failure.
bool MasterFrame_Stack(Calculate2& stacker, const MasterFrameInput& input, cv::Mat& master);
