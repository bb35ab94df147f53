/*
 * Picks one of six stacking calls of Calculate2 from the method and the kind of source, and hands
 * the result over only on success. A video name takes precedence over the file list when both are
 * filled.
 */
#include "detect/MasterFrame.h"

#include "detect/Calculate2.h"

bool MasterFrame_Stack(Calculate2& stacker, const MasterFrameInput& in, cv::Mat& master)
{
    const bool video = !in.video.isEmpty();
    // The cast cuts the fraction off, so 2.9 multiplies by 2 and a factor below 1 becomes 0.
    const double scale = double(int(in.scaleFactor));
    cv::Mat result;
    // Stays false for a method outside the three cases, which then fails like a failed stack.
    bool done = false;
    switch (in.method) {
    case MasterFrameInput::Mean:
        done = video ? stacker.MeanOfVideo(in.video, in.count, result, in.colorId, in.fitsOrientation, in.offset, scale)
                     : stacker.MeanOfFiles(in.files, in.count, result, in.colorId, in.fitsOrientation, in.offset, scale);
        break;
    case MasterFrameInput::Median:
        done = video ? stacker.MedianOfVideo_withMean(in.video, result, in.colorId, in.fitsOrientation, in.offset,
                                                      in.count, scale)
                     : stacker.MedianOfFiles_withMean(in.files, result, in.colorId, in.fitsOrientation, in.offset,
                                                      in.count, scale);
        break;
    case MasterFrameInput::SigmaClipping:
        done = video ? stacker.StdDevOfVideo(in.video, result, in.colorId, in.fitsOrientation, in.offset,
                                             in.sigmaFactor, in.count, scale)
                     : stacker.StdDevOfFiles(in.files, result, in.colorId, in.fitsOrientation, in.offset,
                                             in.sigmaFactor, in.count, scale);
        break;
    }
    if (!done || result.empty())
        return false;
    // The stack goes to a local image first, so the caller's master is replaced only here, after
    // both tests.
    master = result;
    return true;
}
