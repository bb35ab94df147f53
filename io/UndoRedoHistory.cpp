#include "io/UndoRedoHistory.h"

#include <QFile>

UndoRedoHistory::UndoRedoHistory(const QString& folder, int depth) : folder(folder), depth(depth) {}

UndoRedoHistory::~UndoRedoHistory() = default;

void UndoRedoHistory::CanUndoRedo(bool& undoPossible, bool& redoPossible) const
{
    undoPossible = currentIndex < GetCount() - 1 && currentIndex < depth - 1;
    redoPossible = currentIndex > 0;
}

bool UndoRedoHistory::CanFade() const
{
    return GetCount() >= 2 && currentIndex == 0 && steps[0].width == steps[1].width &&
           steps[0].height == steps[1].height && steps[0].type == steps[1].type;
}

void UndoRedoHistory::Clear()
{
    for (const Step& s : steps)
        if (!s.file.isEmpty())
            QFile::remove(s.file);
    steps.clear();
    currentIndex = -1;
}
