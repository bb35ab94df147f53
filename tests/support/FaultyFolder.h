#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

#include <sys/resource.h>

// How writes fail in a FaultyFolder.
enum class WriteFault {
    // A small tmpfs of the folder's own, filled to its last byte: every new
    // byte is refused (ENOSPC). Needs the right to mount (root).
    FullFileSystem,
    // This process may put no byte into any file (RLIMIT_FSIZE 0, SIGXFSZ
    // ignored, EFBIG): a full disk as a writer meets it, for any user.
    FileSizeLimit,
    // A tmpfs of the folder's own mounted read-only (EROFS); without the
    // right to mount, the folder's permission bits, or for root its
    // immutable attribute, refuse new files.
    ReadOnly,
};

const char* WriteFault_Name(WriteFault fault);

// A folder for the tests of a writer that fails: old files are put there
// first, Start() makes writes fail as the fault does, Lift() (or the
// destructor) ends it; the old files stay readable throughout.
class FaultyFolder
{
public:
    // path: an empty folder (made when missing).
    FaultyFolder(WriteFault fault, const QString& path);
    ~FaultyFolder();
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    // Empty when the fault can be made here; else why not (a test skips with it).
    QString Unavailable() const { return unavailable; }
    QString path() const { return folder; }
    QString file(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // An old file, before Start.
    bool Put(const QString& name, const QByteArray& bytes);

    bool Start();
    void Lift();

    // The system's word for a refused write there, as strerror gives it.
    QString SystemWord() const;
    // What the folder holds, below it too (names relative to it, folders
    // with a trailing "/", files with their bytes); the filler of a full
    // file system left out.
    QMap<QString, QByteArray> Contents() const;

private:
    WriteFault fault;
    QString folder;
    QString unavailable;
    bool mounted = false;
    bool started = false;
    bool immutable = false;
    struct rlimit oldLimit {};
    void (*oldHandler)(int) = nullptr;
};
