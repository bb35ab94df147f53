/*
 * Serves a list of image files as numbered frames. Open compares two of the files and stores the
 * sorted list with their shared size and channels; GetFrame and GetFileName index that list, so
 * they need a successful Open first. GetFrame works through the const ReadFrame and keeps the
 * outcome in the members. A free function checks a whole list without a reader.
 */
#include "io/FilesListReader.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <vector>

#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"

void FilesListReader::SetRefusal(const QString& path, const QString& reason)
{
    refusal = ImageFile_RefusalLine(path, reason);
    refusalReason = reason;
}

int FilesListReader::Open(QStringList& list, int& outColorID)
{
    refusal.clear();
    refusalReason.clear();
    if (list.size() < 2 || !FilesList_HaveSameSuffix(list))
        return 0;
    double smallest = 0, largest = 0;
    int positionSmallest = 0, positionLargest = 0;
    if (!FileList_SizeStats(list, smallest, largest, positionSmallest, positionLargest))
        return 0;
    // Two different files: with all sizes equal, the first and the last.
    const QString first = list.value(positionSmallest);
    const QString second = list.value(positionLargest);
    // Sorted only after both names are taken, because the two positions index the list as it came
    // in. The caller's list stays reordered even when a later check fails.
    std::stable_sort(list.begin(), list.end(), FileNames_LessThan);

    int h1 = 0, w1 = 0, c1 = 0, d1 = 0, h2 = 0, w2 = 0, c2 = 0, d2 = 0;
    QString reason;
    if (!ImageFile_ReadInfos(first, h1, w1, c1, d1, &reason)) {
        SetRefusal(first, reason);
        return 0;
    }
    if (!ImageFile_ReadInfos(second, h2, w2, c2, d2, &reason)) {
        SetRefusal(second, reason);
        return 0;
    }
    // Only these two files are read here; the others first meet a size and channel check in
    // ReadFrame.
    if (h1 != h2 || w1 != w2 || c1 != c2 || d1 != d2 || h1 <= 0 || w1 <= 0)
        return 0;

    // The members are written after the last check, so a failed Open leaves an earlier list and
    // its sizes in place.
    filesList = list;
    frameCount = list.size();
    width = w1;
    height = h1;
    channels = c1;
    frameChannels = c1;
    colorID = channels == 3 ? 2 : 1;
    outColorID = colorID;
    return frameCount;
}

// Hands the refusal members to ReadFrame, which clears them first, so each call replaces the
// earlier texts. frameChannels changes only on success and is the starting value for the next
// call.
bool FilesListReader::GetFrame(int N, cv::Mat& image, int c, int& outChannels, int fitsOrientation, double scaleFactor)
{
    int delivered = frameChannels;
    if (!ReadFrame(N, image, c, delivered, fitsOrientation, scaleFactor, refusal, refusalReason))
        return false;
    frameChannels = delivered;
    outChannels = frameChannels;
    return true;
}

bool FilesListReader::ReadFrame(int N, cv::Mat& image, int c, int& outChannels, int fitsOrientation,
                                double scaleFactor, QString& refusalLine, QString& reason) const
{
    refusalLine.clear();
    reason.clear();
    // As unsigned, a negative N becomes huge, so one comparison refuses both ends: -1 turns into
    // 4294967295.
    if (filesList.size() < 2 || unsigned(N) >= unsigned(frameCount))
        return false;
    const QString& path = filesList.at(N);
    cv::Mat read;
    QString why;
    const bool ok = IsFitsFile(path) ? ReadFitsFile(path, read, fitsOrientation, scaleFactor, &why)
                                     : ReadImageFile_ToMat(path, read, &why);
    const auto refuse = [&] {
        refusalLine = ImageFile_RefusalLine(path, why);
        reason = why;
        return false;
    };
    if (!ok) {
        // A file gone since the open is the caller's own message.
        return QFileInfo::exists(path) ? refuse() : false;
    }
    // A file changed on disk since the open fails its frame only.
    if (read.cols != width || read.rows != height || read.channels() != channels)
        return false;
    int delivered = outChannels;
    if (!ImageFile_ApplyColorId(read, c, delivered, &why))
        return refuse();
    image = read;
    outChannels = delivered;
    return true;
}

// The refusal texts stay, so the reason of a failure can still be asked for after closing.
void FilesListReader::Close()
{
    filesList.clear();
    frameCount = channels = frameChannels = colorID = width = height = spare = 0;
}

bool FilesListReader::GetFileName(int N, QString& name) const
{
    if (N < 0 || N >= frameCount || N >= filesList.size())
        return false;
    name = filesList.at(N);
    return true;
}

namespace {
// std::unique drops only neighbouring repeats, hence the sort, which reorders the caller's vector:
// 512, 480, 512 gives 2. An empty vector gives 0.
int DistinctCount(std::vector<int>& values)
{
    std::sort(values.begin(), values.end());
    return int(std::unique(values.begin(), values.end()) - values.begin());
}
}  // namespace

bool FilesList_VerifyCompatibility(const QStringList& list, int& height, int& width, int& channels, int& depth)
{
    if (list.size() < 2)
        return false;
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<int> heights, widths, channelCounts, depths;
    int read = 0;
    for (const QString& path : list) {
        int h = 0, w = 0, c = 0, d = 0;
        if (ImageFile_ReadInfos(path, h, w, c, d)) {
            heights.push_back(h);
            widths.push_back(w);
            channelCounts.push_back(c);
            depths.push_back(d);
            ++read;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    // The count catches a file that could not be read. Past this test each vector holds one
    // repeated value, so front() stands for all files; on failure the outputs are left alone.
    if (read != list.size() || DistinctCount(heights) != 1 || DistinctCount(widths) != 1
        || DistinctCount(channelCounts) != 1 || DistinctCount(depths) != 1)
        return false;
    height = heights.front();
    width = widths.front();
    channels = channelCounts.front();
    depth = depths.front();
    return true;
}
