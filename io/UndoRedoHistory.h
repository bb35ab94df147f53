#pragma once
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

// The image history behind Undo, Redo and Fade.
class UndoRedoHistory
{
public:
    UndoRedoHistory(const QString& folder, int depth);
    ~UndoRedoHistory();
    UndoRedoHistory(const UndoRedoHistory&) = delete;
    UndoRedoHistory& operator=(const UndoRedoHistory&) = delete;

    int GetCount() const { return int(steps.size()); }
    int GetCurrentIndex() const { return currentIndex; }
    void CanUndoRedo(bool& undoPossible, bool& redoPossible) const;
    bool CanFade() const;
    void Clear();

private:
    struct Step {
        QString name;
        QString file;
        cv::Mat image;
        int width = 0;
        int height = 0;
        int type = 0;
    };
    QString folder;
    int depth;
    int currentIndex = -1;
    std::vector<Step> steps;
};
