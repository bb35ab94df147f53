#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

// The image history behind Undo, Redo and Fade, newest step first. The
// oldest step "ORIGINE" is held in memory; every later step is an uncompressed
// PNG file "VMQ_TMP" + 10 letters or digits in the temporary folder.
class UndoRedoHistory
{
public:
    UndoRedoHistory(const QString& folder, int depth);
    ~UndoRedoHistory();
    UndoRedoHistory(const UndoRedoHistory&) = delete;
    UndoRedoHistory& operator=(const UndoRedoHistory&) = delete;

    void CanUndoRedo(bool& canUndo, bool& canRedo) const;
    // True at index 0 when the two newest steps have one size and type.
    bool CanFade() const;
    int GetCount() const { return names.size(); }
    int GetCurrentIndex() const { return currentIndex; }
    int GetDepth() const { return depth; }
    void SetDepth(int newDepth) { depth = newDepth; }
    QString GetTempFolder() const { return tempFolder; }
    void SetTempFolder(const QString& folder) { tempFolder = folder; }

    // Loaded images are the caller's own copies. False leaves image and index as they were.
    bool LoadStep(int index, cv::Mat& image) const;
    bool Undo(cv::Mat& image);
    bool Redo(cv::Mat& image);
    bool GetPreviousForFade(cv::Mat& image) const;

    // Records a confirmed change: the image before (kept as "ORIGINE" when the
    // history is empty) and the result. The result's file is written before any
    // step is dropped; false when it could not be written (history unchanged).
    bool AddStep(const cv::Mat& previousImage, const cv::Mat& newImage);
    bool AddCurrent(const cv::Mat& image);
    // Writes the image as the newest step, then drops dropCount newer steps
    // and, when full, the oldest. False for an empty image, a bad count or a
    // failed write, with nothing dropped.
    bool PushStep(int dropCount, const cv::Mat& image);
    // Restarts the history with a copy of the image as "ORIGINE".
    bool SetOrigin(const cv::Mat& image);
    bool PushOrRestart(const cv::Mat& image);
    // Drops every step and deletes this process's step files of the folder.
    void Clear();
    void DropNewest();
    void DropOldest();
    // A new, exclusively created, empty step file; empty on failure.
    QString TempFileName(const QString& extension) const;
    // Deletes this process's "VMQ_TMP" files of the folder (never another instance's).
    void DeleteTempFiles();

private:
    void DropAt(int position);

    QStringList names;
    QList<QPair<int, int>> sizes;
    QList<int> types;
    QString tempFolder;
    cv::Mat originImage;
    int depth;
    int currentIndex = -1;
};
