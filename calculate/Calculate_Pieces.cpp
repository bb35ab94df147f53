/*
 * Runs a caller's function over parts of an image and puts the results together again, either by
 * rectangles or by colour planes. Pieces_Run cuts overlapping pieces, processes them in groups and
 * copies only their inner parts into the joined image, so the overlap hides what the function does
 * at piece borders. Planes_ProcessScaled hands over each channel as floats and converts the result
 * back to the image's depth. Both assign the caller's output only after the last part has
 * succeeded.
 */
#include "calculate/Calculate_Pieces.h"

#include "calculate/Calculate_Roi.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <vector>

namespace Calculate {

namespace {

// Every future has ended when this returns; the first exception is raised again after that, so
// no task is still writing into a result the caller is about to release.
void WaitForAll(std::vector<QFuture<bool>>& futures)
{
    std::exception_ptr first;
    for (QFuture<bool>& future : futures) {
        // The wait itself raises a task's exception, so it is caught for each future and the loop
        // goes on to the rest; exceptions after the first are dropped.
        try {
            future.waitForFinished();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace

int Pieces_Run(const cv::Mat& image, cv::Mat& out, PieceLayout layout, double pixelLimit, int margin, int atOnce,
               const PieceFunction& f, bool& done)
{
    // Cleared first, so that every early return below reports failure.
    done = false;
    const cv::Rect whole(0, 0, image.cols, image.rows);
    std::vector<cv::Rect> grown, inner;
    int split = TileSplit_Failed;
    size_t count = 0;
    if (layout == PieceLayout_Strips4) {
        split = RectanglesDividedBy4(whole, grown, inner, pixelLimit, margin);
        count = TileSplit_Strips;
    } else {
        std::vector<cv::Rect> topGrown, topInner, bottomGrown, bottomInner;
        split = RectanglesDividedBy8(whole, topGrown, topInner, bottomGrown, bottomInner, pixelLimit, margin);
        count = TileSplit_Tiles;
        // Interleaves the halves as top 0, bottom 0, top 1, bottom 1 and so on. The bottom lists
        // are read at the top list's indexes, so all four must be equally long.
        for (size_t i = 0; i < topGrown.size(); ++i) {
            grown.push_back(topGrown[i]);
            inner.push_back(topInner[i]);
            grown.push_back(bottomGrown[i]);
            inner.push_back(bottomInner[i]);
        }
    }
    if (split != int(count) || grown.size() != count)
        return split;

    // A group must end before the next begins: 8 pieces with atOnce 3 run as 3, 3 and 2.
    const size_t wave = atOnce > 1 ? size_t(atOnce) : 1;
    // Sized once: the tasks write through references into this vector, which never reallocates.
    std::vector<cv::Mat> results(count);
    std::vector<char> succeeded(count, 0);
    cv::Mat joined;
    for (size_t first = 0; first < count; first += wave) {
        const size_t last = std::min(count, first + wave);
        if (wave == 1) {
            succeeded[first] = f(image(grown[first]), results[first]);
        } else {
            const int ideal = QThread::idealThreadCount();
            QThreadPool* pool = QThreadPool::globalInstance();
            // This limit belongs to the global pool and stays in force for its other users after
            // the return.
            if (ideal != -1)
                pool->setMaxThreadCount(ideal);
            std::vector<QFuture<bool>> futures;
            for (size_t i = first; i < last; ++i) {
                const cv::Mat view = image(grown[i]);
                cv::Mat* result = &results[i];
                // f is captured by reference and result points into results, which holds only
                // because WaitForAll keeps this call alive until the tasks have ended.
                futures.push_back(QtConcurrent::run(pool, [&f, view, result]() { return f(view, *result); }));
            }
            WaitForAll(futures);
            for (size_t i = first; i < last; ++i)
                succeeded[i] = futures[i - first].result();
        }
        for (size_t i = first; i < last; ++i) {
            cv::Mat& r = results[i];
            if (!succeeded[i] || r.size() != grown[i].size())
                return split;
            if (joined.empty())
                joined.create(image.rows, image.cols, r.type());
            else if (r.type() != joined.type())
                return split;
            // inner is relative to its grown piece: a piece at x = 100 with an inner x of 10 lands
            // at 110 in the image.
            const cv::Rect place(grown[i].x + inner[i].x, grown[i].y + inner[i].y, inner[i].width, inner[i].height);
            r(inner[i]).copyTo(joined(place));
            // Frees the piece before the next group allocates its own results.
            r.release();
        }
    }
    out = joined;
    done = true;
    return split;
}

bool Planes_ProcessScaled(const cv::Mat& image, cv::Mat& out, double gain, double offset, bool stretch,
                          const PlaneFunction& plane)
{
    if (image.empty() || (image.channels() != 1 && image.channels() != 3))
        return false;
    const double full = image.depth() == CV_16U ? 65535.0 : 255.0;
    std::vector<cv::Mat> planes;
    if (image.channels() == 1)
        planes.push_back(image);
    else
        cv::split(image, planes);
    for (cv::Mat& p : planes) {
        cv::Mat scaled, result;
        // An 8-bit sample of 51 with gain 2 and offset 0.1 becomes 51 x 2 / 255 + 0.1 = 0.5.
        p.convertTo(scaled, CV_32F, gain / full, offset);
        if (!plane(scaled, result) || result.size() != image.size())
            return false;
        // The float input is given back before the next buffer is allocated, which lowers the peak
        // memory.
        scaled.release();
        // A fresh buffer: p may share the caller's pixels.
        cv::Mat back;
        // Each plane is spread by its own minimum and maximum, so the balance between colour
        // channels is not kept.
        if (stretch)
            cv::normalize(result, back, 0, full, cv::NORM_MINMAX, image.depth());
        else
            result.convertTo(back, image.depth(), full);
        p = back;
    }
    if (planes.size() == 1)
        out = planes[0];
    else
        cv::merge(planes, out);
    return true;
}

} // namespace Calculate
