/*
 * Keeps image states in three parallel lists (names, sizes, types), index 0 the newest, with
 * currentIndex marking the state on show. The origin stays in memory, and other steps are files
 * read back on demand. AddStep goes through AddCurrent to PushStep, which replaces the undone
 * steps with the new one. Undo and Redo load the neighbouring step first and move the index only
 * when that succeeds. An entry must be added to or removed from all three lists together.
 */
#include "io/UndoRedoHistory.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "io/ImageFile.h"
#include "io/ProgramFolder.h"

namespace {
const QString kOrigin = QStringLiteral("ORIGINE");
const QString kPrefix = QStringLiteral("VMQ_TMP");

// The wait cursor only exists with a GUI application.
bool HasGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

UndoRedoHistory::UndoRedoHistory(const QString& folder, int depth) : tempFolder(folder), depth(depth) {}

UndoRedoHistory::~UndoRedoHistory() = default;

void UndoRedoHistory::CanUndoRedo(bool& canUndo, bool& canRedo) const
{
    // Undo moves up the list: with three steps and depth 3, indexes 0 and 1 can undo and 2 cannot.
    // The depth test matters once SetDepth has gone below the count.
    canUndo = currentIndex < GetCount() - 1 && currentIndex < depth - 1;
    canRedo = currentIndex > 0;
}

bool UndoRedoHistory::CanFade() const
{
    // The count is tested first because entry 1 is read after it.
    return GetCount() > 1 && currentIndex == 0 && sizes[0] == sizes[1] && types[0] == types[1];
}

bool UndoRedoHistory::LoadStep(int index, cv::Mat& image) const
{
    if (index < 0 || index >= GetCount())
        return false;
    if (names[index] == kOrigin) {
        // A clone, so that drawing on the loaded image cannot change the kept origin.
        image = originImage.clone();
        return true;
    }
    cv::Mat loaded;
    if (!ReadImageFile_ToMat(names[index], loaded))
        return false;
    image = loaded;
    return true;
}

bool UndoRedoHistory::Undo(cv::Mat& image)
{
    // LoadStep refuses an index past the oldest step, which also covers an empty history.
    if (currentIndex >= depth || !LoadStep(currentIndex + 1, image))
        return false;
    ++currentIndex;
    return true;
}

bool UndoRedoHistory::Redo(cv::Mat& image)
{
    if (currentIndex <= 0 || !LoadStep(currentIndex - 1, image))
        return false;
    --currentIndex;
    return true;
}

bool UndoRedoHistory::GetPreviousForFade(cv::Mat& image) const
{
    return LoadStep(currentIndex + 1, image);
}

bool UndoRedoHistory::AddStep(const cv::Mat& previousImage, const cv::Mat& newImage)
{
    const bool gui = HasGui();
    if (gui) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Pending events are handled here, before the state of the history is read below.
        QCoreApplication::processEvents();
    }
    // Taken before SetOrigin fills the list, as the failure path below needs the earlier state.
    const bool wasEmpty = GetCount() == 0;
    // An empty "before" image is nothing to go back to.
    if (wasEmpty && !newImage.empty() && !previousImage.empty())
        SetOrigin(previousImage);
    const bool ok = AddCurrent(newImage);
    // The origin added just above goes too, so a failed first step leaves the history empty again.
    if (!ok && wasEmpty)
        Clear();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
    return ok;
}

bool UndoRedoHistory::AddCurrent(const cv::Mat& image)
{
    // The index equals the number of undone steps: at index 2, steps 0 and 1 are dropped and the
    // new image lands in front of the one on show. An empty history has -1, raised to 0.
    return PushStep(std::max(currentIndex, 0), image);
}

bool UndoRedoHistory::PushStep(int dropCount, const cv::Mat& image)
{
    if (image.empty() || image.total() == 0)
        return false;
    if (dropCount < 0 || dropCount >= depth || dropCount > GetCount())
        return false;
    const QString path = TempFileName(QStringLiteral("png"));
    if (path.isEmpty())
        return false;
    bool written = false;
    try {
        // The step file is new and this process's own: written in place.
        written = SaveMatToNewFile(image, path);
    } catch (...) {
        // An exception counts as a failed write, so the clean-up below still removes the file
        // already created.
        written = false;
    }
    if (!written) {
        QFile::remove(path);
        TemporaryFile_Forget(path);
        return false;
    }
    for (int i = 0; i < dropCount; ++i)
        DropNewest();
    // Makes room for one: at depth 5, five steps become four, then five again. The origin can be
    // the one that goes.
    if (GetCount() >= depth)
        DropOldest();
    names.prepend(path);
    sizes.prepend(qMakePair(image.cols, image.rows));
    types.prepend(image.type());
    currentIndex = 0;
    return true;
}

bool UndoRedoHistory::SetOrigin(const cv::Mat& image)
{
    Clear();
    // A copy of its own: the caller may go on changing its image in place.
    originImage = image.clone();
    names.prepend(kOrigin);
    sizes.prepend(qMakePair(image.cols, image.rows));
    types.prepend(image.type());
    currentIndex = 0;
    return true;
}

bool UndoRedoHistory::PushOrRestart(const cv::Mat& image)
{
    // The origin is empty when none was set or when it was dropped as the oldest step; the image
    // then becomes the new origin. Otherwise undone steps stay in the list behind the new one.
    if (!originImage.empty())
        return PushStep(0, image);
    Clear();
    return SetOrigin(image);
}

void UndoRedoHistory::Clear()
{
    while (GetCount() > 0)
        DropOldest();
    // Also catches files of the folder that are no longer in the list.
    DeleteTempFiles();
    currentIndex = -1;
    originImage.release();
}

void UndoRedoHistory::DropNewest()
{
    if (GetCount() > 0)
        DropAt(0);
}

void UndoRedoHistory::DropOldest()
{
    if (GetCount() > 0)
        DropAt(GetCount() - 1);
}

// Leaves currentIndex alone; PushStep and Clear set it after their drops.
void UndoRedoHistory::DropAt(int position)
{
    const QString name = names[position];
    if (name == kOrigin) {
        originImage.release();
    } else {
        if (QFile::exists(name))
            QFile::remove(name);
        TemporaryFile_Forget(name);
    }
    names.removeAt(position);
    sizes.removeAt(position);
    types.removeAt(position);
}

QString UndoRedoHistory::TempFileName(const QString& extension) const
{
    return TemporaryFile_CreateIn(tempFolder, kPrefix, QStringLiteral(".") + extension);
}

void UndoRedoHistory::DeleteTempFiles()
{
    // Canonical paths, so that a folder reached through a symbolic link still compares equal.
    const QString folder = QDir(tempFolder).canonicalPath();
    for (const QString& file : TemporaryFiles_Own()) {
        const QFileInfo info(file);
        if (!QDir::match(QStringLiteral("VMQ_TMP*.*"), info.fileName()) || info.canonicalPath() != folder)
            continue;
        QFile::remove(file);
        TemporaryFile_Forget(file);
    }
}
