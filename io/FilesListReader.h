#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

// Plays a list of image files of one kind (same suffix, size, channels and
// depth) as a stream: frame N is the N-th file in file-name order.
class FilesListReader
{
public:
    FilesListReader() = default;
    ~FilesListReader() = default;

    // Sorts the list in place (FileNames_LessThan, stable) and checks the
    // smallest and the largest file by size against each other. colorID
    // receives 2 for three-channel files, 1 otherwise. Returns the frame
    // count, 0 on failure (fewer than 2 files, mixed suffixes, a missing or
    // unreadable file, a disagreement).
    int Open(QStringList& list, int& colorID);
    // Reads file N (FITS with orientation and scale factor), which must match
    // the opened size and channels, and applies colorID c (1: grey, 3..6:
    // demosaic one-channel files). channels receives the frame channels.
    bool GetFrame(int N, cv::Mat& image, int c, int& channels, int fitsOrientation, double scaleFactor);
    // The same without changing the reader, so that several threads may read
    // at once: refusal and reason receive what GetFrame would keep (both
    // empty for a file gone or changed since the open).
    bool ReadFrame(int N, cv::Mat& image, int c, int& channels, int fitsOrientation, double scaleFactor,
                   QString& refusal, QString& reason) const;
    void Close();

    bool GetFileName(int N, QString& name) const;
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetChannels() const { return channels; }
    int GetFrameChannels() const { return frameChannels; }
    int GetFrameCount() const { return frameCount; }
    int GetColorId() const { return colorID; }
    QStringList GetFilesList() const { return filesList; }
    void SetColorId(int id) { colorID = id; }
    void SetFrameChannels(int value) { frameChannels = value; }
    void SetSpare(int value) { spare = value; }
    // The log line of the file that failed the last Open or GetFrame (its
    // name and why), empty when nothing was refused.
    QString LastRefusal() const { return refusal; }
    // The reason alone (without the file's name), empty as LastRefusal.
    QString LastReason() const { return refusalReason; }

private:
    void SetRefusal(const QString& path, const QString& reason);

    QStringList filesList;
    int frameCount = 0;
    int channels = 0;
    int frameChannels = 0;
    int colorID = 0;
    int width = 0;
    int height = 0;
    int spare = 0;
    QString refusal;
    QString refusalReason;
};

// Reads the information of every file: true, with the common height, width,
// channels and depth code, only when every file was read and all agree.
// Shows the wait cursor and keeps the interface alive between files.
bool FilesList_VerifyCompatibility(const QStringList& list, int& height, int& width, int& channels, int& depth);
