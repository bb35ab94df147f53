/*
 * Sums frames into a float image, either whole, with a count of the coverage of each pixel, or in
 * groups whose means become 16-bit slices for a median. SetStackingMode must come first, since it
 * allocates the sum and chooses the groups. Slices stay in memory when the budget allows;
 * otherwise parallel tasks write them as PNG files, and methods that use the file list join those
 * tasks first. In group mode count is the number of frames in the current sum, while framesSeen
 * also includes the frames left over.
 */
#include "detect/StackAccumulator.h"

#include "calculate/Calculate_Median.h"
#include "calculate/Calculate_Memory.h"
#include "io/ImageFile.h"
#include "io/PngStored.h"
#include "io/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace {

// In both tables perGroup x groups never exceeds n, and the frames left over are not used: n = 17
// takes the row {17, 2, 8}, which stacks 16 frames.
struct SplitRow
{
    int last;  // rows cover n up to and including last
    int perGroup;
    int groups;
};

// n from 14 to 100.
const SplitRow kSplit7To13[] = {
    {15, 2, 7},  {17, 2, 8},  {19, 2, 9},  {20, 2, 10}, {21, 3, 7},  {23, 2, 11}, {25, 2, 12}, {26, 2, 13},
    {27, 3, 9},  {29, 4, 7},  {31, 3, 10}, {32, 4, 8},  {34, 3, 11}, {35, 5, 7},  {38, 3, 12}, {39, 3, 13},
    {41, 4, 10}, {43, 6, 7},  {47, 4, 11}, {49, 4, 12}, {51, 5, 10}, {54, 4, 13}, {59, 5, 11}, {62, 5, 12},
    {64, 7, 9},  {65, 5, 13}, {69, 6, 11}, {71, 7, 10}, {76, 6, 12}, {77, 7, 11}, {79, 6, 13}, {80, 8, 10},
    {83, 9, 9},  {87, 7, 12}, {89, 8, 11}, {90, 9, 10}, {95, 7, 13}, {98, 8, 12}, {99, 9, 11}, {100, 10, 10}};

// n from 6 to 65.
const SplitRow kSplit3To5[] = {
    {7, 2, 3},   {8, 2, 4},   {9, 3, 3},   {11, 2, 5},  {14, 3, 4},  {15, 3, 5},  {17, 4, 4},  {19, 6, 3},
    {22, 4, 5},  {23, 7, 3},  {24, 6, 4},  {26, 5, 5},  {27, 9, 3},  {29, 7, 4},  {31, 6, 5},  {34, 8, 4},
    {35, 7, 5},  {36, 9, 4},  {37, 7, 5},  {39, 9, 4},  {42, 8, 5},  {43, 14, 3}, {44, 11, 4}, {47, 9, 5},
    {49, 12, 4}, {51, 10, 5}, {54, 13, 4}, {55, 11, 5}, {59, 14, 4}, {63, 12, 5}, {64, 16, 4}, {65, 13, 5}};

// The rows must ascend by last, because the first one that reaches n is taken. Past the end of the
// table each frame is a group of its own.
template <size_t N>
std::pair<int, int> FromTable(const SplitRow (&table)[N], int n)
{
    for (const SplitRow& row : table)
        if (n <= row.last)
            return {row.perGroup, row.groups};
    return {1, n};
}

// Types other than the two listed count as one channel, so SetStackingMode still has to check the
// type itself.
int ChannelsOfType(int type)
{
    return (type == CV_8UC3 || type == CV_16UC3) ? 3 : 1;
}

// Slices in flight at once: enough to keep the summing going, few enough
// that the slices waiting in memory stay a handful.
constexpr std::size_t kMostSlicesInFlight = 4;

} // namespace

StackAccumulator::StackAccumulator(int imageCountIn, int widthIn, int heightIn, int typeIn, const QString& folder)
    : tempFolder(folder), imageCount(imageCountIn), width(widthIn), height(heightIn), type(typeIn),
      channels(ChannelsOfType(typeIn))
{
}

StackAccumulator::~StackAccumulator()
{
    // Only waits for the slices being written; the destructor deletes no files.
    JoinSlices();
}

std::pair<int, int> StackAccumulator::GroupSplit_7To13(int n)
{
    if (n < 14)
        return {1, n};
    if (n <= 100)
        return FromTable(kSplit7To13, n);
    if (n < 350) {
        // n % g frames are left over, and 12 or 11 replaces 13 only when it leaves strictly fewer.
        // For n = 101 the remainders are 10, 5 and 2, so 11 groups of 9 use 99 frames.
        int best = 13;
        for (const int g : {12, 11})
            if (n % g < n % best)
                best = g;
        return {n / best, best};
    }
    return {n / 13, 13};
}

std::pair<int, int> StackAccumulator::GroupSplit_3To5(int n)
{
    if (n < 6)
        return {1, n};
    if (n <= 65)
        return FromTable(kSplit3To5, n);
    if (n < 180) {
        // The smaller remainder wins and a tie goes to 5 groups: n = 66 leaves 2 with 4 groups and
        // 1 with 5, so it becomes 5 groups of 13.
        const int groups = (n % 4 >= n % 5) ? 5 : 4;
        return {n / groups, groups};
    }
    return {n / 5, 5};
}

std::pair<int, int> StackAccumulator::GroupSplit_Under20(int n)
{
    if (n < 20)
        return {1, n};
    return GroupSplit_7To13(n);
}

// Larger slices get fewer groups. A 6000 x 4000 frame with 3 channels makes slices of 144 MB and
// so goes to GroupSplit_7To13.
std::pair<int, int> StackAccumulator::GroupSplit_FromFrameSize(int w, int h, int c, int n)
{
    // Slices are 16-bit whatever the frames: two bytes per sample.
    const double megabytes = double(w) * double(h) * double(c) * 2.0 / 1000000.0;
    if (megabytes < 105.0)
        return n <= 19 ? std::make_pair(1, n) : GroupSplit_7To13(n);
    if (megabytes < 153.0)
        return GroupSplit_7To13(n);
    if (megabytes < 400.0)
        return GroupSplit_3To5(n);
    return {1, 1};
}

bool StackAccumulator::SetStackingMode(int newMode)
{
    mode = newMode;
    if (channels != 1 && channels != 3)
        return false;
    if (ChannelsOfType(type) != channels || (type != CV_8UC1 && type != CV_8UC3 && type != CV_16UC1 && type != CV_16UC3))
        return false;
    // Float holds whole numbers exactly up to 16777216, enough for 256 full-scale 16-bit samples
    // (16776960); longer sums may be rounded.
    sumImage = cv::Mat::zeros(height, width, channels == 1 ? CV_32FC1 : CV_32FC3);
    weights.Reset(cv::Size());
    switch (mode) {
    case ModeWeighted:
    case ModeExpanded:
        weights.Reset(sumImage.size());
        return true;
    case ModeCount:
        return true;
    case ModeMedianOfMeans: {
        const auto split = GroupSplit_FromFrameSize(width, height, channels, imageCount);
        imagesPerGroup = split.first;
        groupCount = split.second;
        return true;
    }
    default:
        return false;
    }
}

bool StackAccumulator::AddFrame(const cv::Mat& frame, const cv::Rect& canvasRect)
{
    if (frame.empty() || frame.type() != type || sumImage.empty())
        return false;
    switch (mode) {
    case ModeCount:
        if (frame.rows != sumImage.rows || frame.cols != sumImage.cols)
            return false;
        cv::accumulate(frame, sumImage);
        ++count;
        return true;
    case ModeWeighted:
    case ModeExpanded: {
        // The intersection equals the rectangle only when it lies wholly inside the canvas; taking
        // a region that sticks out would make OpenCV throw.
        if (canvasRect.area() == 0 || canvasRect.height != frame.rows || canvasRect.width != frame.cols
            || (canvasRect & cv::Rect(0, 0, sumImage.cols, sumImage.rows)) != canvasRect)
            return false;
        // A view on the canvas, not a copy, so accumulating into it changes sumImage.
        cv::Mat sumRegion = sumImage(canvasRect);
        cv::accumulate(frame, sumRegion);
        weights.Add(canvasRect);
        ++count;
        return true;
    }
    case ModeMedianOfMeans:
        if (frame.rows != sumImage.rows || frame.cols != sumImage.cols)
            return false;
        return AddToGroup(frame, cv::Rect(0, 0, frame.cols, frame.rows));
    default:
        return false;
    }
}

// The group mean divides by the same frame count at every pixel, so where a placed frame does not
// reach it weighs in as zero.
bool StackAccumulator::AddPlacedFrame(const cv::Mat& frame, const cv::Rect& canvasRect)
{
    if (mode != ModeMedianOfMeans || frame.empty() || frame.type() != type || sumImage.empty()
        || canvasRect.size() != frame.size()
        || (canvasRect & cv::Rect(0, 0, sumImage.cols, sumImage.rows)) != canvasRect)
        return false;
    return AddToGroup(frame, canvasRect);
}

bool StackAccumulator::AddToGroup(const cv::Mat& frame, const cv::Rect& canvasRect)
{
    // Frames beyond the split are accepted but not summed, and the caller's loop can go on: with 8
    // groups of 2, the 17th frame ends here.
    if (framesSeen >= imagesPerGroup * groupCount) {
        ++framesSeen;
        return true;
    }
    // The zeros around the placed frame would add nothing.
    cv::Mat region = sumImage(canvasRect);
    cv::accumulate(frame, region);
    ++framesSeen;
    ++count;
    if (count < imagesPerGroup)
        return true;
    return WriteGroupSlice();
}

bool StackAccumulator::SlicesInMemory() const
{
    if (mode != ModeMedianOfMeans || sliceMemoryBudget == 0)
        return false;
    // Computed in double because the product can exceed an int. The answer has to stay the same
    // during a run, since SliceCount looks either at the memory slices or at the files, not at
    // both.
    const double bytes = double(width) * double(height) * double(channels) * 2.0 * double(std::max(1, groupCount));
    return bytes <= double(sliceMemoryBudget);
}

// With slices in files this joins the pending writes, so asking for the count can wait for the
// disk.
int StackAccumulator::SliceCount() const
{
    return SlicesInMemory() ? int(memorySlices.size()) : int(GetTempFileList().size());
}

bool StackAccumulator::MedianOfMemorySlices(cv::Mat& out) const
{
    if (memorySlices.size() < 2)
        return false;
    // The median is made in a local image, so out keeps its content on failure.
    cv::Mat median(height, width, CV_MAKETYPE(CV_16U, channels));
    if (!Calculate::Median_OfImages(memorySlices, median))
        return false;
    out = median;
    return true;
}

bool StackAccumulator::WriteGroupSlice()
{
    // Turns the sum into a 16-bit mean, 8-bit samples being stretched by 257 so that 255 becomes
    // 65535. Two 8-bit samples of 100 and 104 give 204 x 128.5 = 26214, which is 102 x 257.
    const double factor = (type == CV_16UC1 || type == CV_16UC3) ? 1.0 / count : 257.0 / count;
    if (SlicesInMemory()) {
        // All the slices in one block, on huge pages when large enough.
        if (memoryBlock.empty())
            memoryBlock = Calculate::Memory_LargeFrame(groupCount * height, width, CV_MAKETYPE(CV_16U, channels));
        const int k = int(memorySlices.size());
        if (k >= groupCount)
            return false;
        // Slice k is a view on rows k x height up to (k + 1) x height. It already has the size and
        // type convertTo needs, so the pixels land in the block and no new image is allocated.
        cv::Mat slice = memoryBlock.rowRange(k * height, (k + 1) * height);
        sumImage.convertTo(slice, CV_MAKETYPE(CV_16U, channels), factor);
        memorySlices.push_back(slice);
        count = 0;
        sumImage.setTo(cv::Scalar::all(0));
        return true;
    }
    bool ok = true;
    // Joining the oldest slice bounds the memory in use. The call stands before ok on purpose: the
    // other way round, a first failure would skip the later joins and the loop would never end.
    while (pending.size() >= kMostSlicesInFlight)
        ok = JoinOldestSlice() && ok;
    // The images of written slices are used again: fresh pages cost more
    // than the conversion.
    cv::Mat slice;
    if (!spareSlices.empty()) {
        slice = spareSlices.back();
        spareSlices.pop_back();
    }
    sumImage.convertTo(slice, CV_MAKETYPE(CV_16U, channels), factor);
    const QString name = TempFileName(QStringLiteral("png"));
    // The sum restarts before the name is checked, so a missing name costs this group but does not
    // mix its frames into the next one.
    count = 0;
    sumImage.setTo(cv::Scalar::all(0));
    if (name.isEmpty())
        return false;
    // The task's copy of slice shares its pixels with the pending entry. Nothing may write to them
    // until the task is joined, which is why the image returns to spareSlices only in
    // JoinOldestSlice.
    pending.push_back({name, slice, Calculate::Parallel_Run([slice, name] { return PngStored_Write(slice, name); })});
    return ok;
}

bool StackAccumulator::JoinOldestSlice() const
{
    // Taken from the front, so tempFiles lists the slices in the order their groups were
    // completed, whichever task finishes first.
    PendingSlice slice = pending.front();
    pending.pop_front();
    const bool written = slice.written.Result();
    spareSlices.push_back(slice.image);
    if (written) {
        tempFiles.append(slice.name);
        return true;
    }
    QFile::remove(slice.name);
    TemporaryFile_Forget(slice.name);
    createdFiles.removeAll(slice.name);
    // Remembered for WaitForSlices, because JoinSlices drops the return value and may run inside a
    // const getter.
    sliceFailed = true;
    return false;
}

void StackAccumulator::JoinSlices() const
{
    while (!pending.empty())
        JoinOldestSlice();
}

bool StackAccumulator::WaitForSlices()
{
    JoinSlices();
    // Reading the flag also clears it, so the next call reports only failures that came after this
    // one.
    const bool ok = !sliceFailed;
    sliceFailed = false;
    return ok;
}

QStringList StackAccumulator::GetTempFileList() const
{
    JoinSlices();
    return tempFiles;
}

cv::Mat StackAccumulator::GetWeightMat() const
{
    if (mode != ModeWeighted && mode != ModeExpanded)
        return cv::Mat();
    // Given the type of the sum, with the count in each channel, so the sum can be divided by it
    // element by element.
    return weights.Image(sumImage.type());
}

cv::Mat StackAccumulator::CreateFirstMat() const
{
    if (mode != ModeMedianOfMeans)
        return cv::Mat();
    // Has the type of the frames, not the float type of the sum.
    return cv::Mat::zeros(height, width, type);
}

QString StackAccumulator::TempFileName(const QString& extension)
{
    const QString name =
        TemporaryFile_CreateIn(tempFolder, QStringLiteral("STACK_TMP"), QStringLiteral(".") + extension);
    // Noted before anything is written, so DeleteTempFiles also finds files that never reached
    // tempFiles.
    if (!name.isEmpty())
        createdFiles.append(name);
    return name;
}

void StackAccumulator::DeleteTempFiles()
{
    // A task still running could otherwise write its file after it had been deleted here.
    JoinSlices();
    for (const QString& name : createdFiles) {
        if (QFile::exists(name))
            QFile::remove(name);
        TemporaryFile_Forget(name);
    }
    createdFiles.clear();
}

void StackAccumulator::RemoveFirstTempFile()
{
    JoinSlices();
    if (tempFiles.isEmpty())
        return;
    // The remaining files move down by one, so index 0 of ReadTempFile is then the next slice.
    const QString name = tempFiles.takeFirst();
    if (QFile::exists(name))
        QFile::remove(name);
    TemporaryFile_Forget(name);
    createdFiles.removeAll(name);
}

void StackAccumulator::Clear()
{
    // Joining comes first because it can still set sliceFailed, add to tempFiles and refill
    // spareSlices, all of which are emptied below.
    JoinSlices();
    sliceFailed = false;
    while (!tempFiles.isEmpty())
        RemoveFirstTempFile();
    tempFolder = QDir::tempPath();
    // With the mode unset and the sum released, frames are refused until SetStackingMode succeeds
    // again.
    mode = ModeUnset;
    imageCount = framesSeen = count = width = height = type = 0;
    channels = 1;
    groupCount = 1;
    imagesPerGroup = 0;
    sumImage.release();
    spareSlices.clear();
    memorySlices.clear();
    memoryBlock.release();
    weights.Reset(cv::Size());
    // Removes what the loop above did not reach: names handed out by TempFileName that were never
    // in tempFiles.
    DeleteTempFiles();
}

bool StackAccumulator::ReadTempFile(int index, cv::Mat& out) const
{
    // Must precede the range check, since a written slice enters tempFiles only when joined. A
    // failed slice leaves no gap, so the index counts written slices and not groups.
    JoinSlices();
    if (index < 0 || index >= tempFiles.size())
        return false;
    return ReadImageFile_ToMat(tempFiles[index], out);
}
