/*
 * Makes the kernel itself refuse writes, so that code under test meets real errors. The
 * constructor mounts a small tmpfs where the fault can use one, Start brings the fault about and
 * Lift undoes it, guided by the flags that record what was really done. Once a reason for being
 * unavailable is set it stays, and Start refuses from then on. The file size limit holds for the
 * whole process, not just this folder, so nothing else can write to files until Lift.
 */
#include "support/FaultyFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

const char kFiller[] = ".vmq_filler";

QString WordOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the system says when a file is made in folder; empty when it can be.
QString WordForCreating(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.vmq_probe"));
    // Really making a file shows what the kernel allows, which permission bits do not tell for
    // root. O_EXCL keeps an existing file of that name from being opened and then removed.
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return WordOf(errno);
    ::close(fd);
    ::unlink(probe.constData());
    return QString();
}

// Writes the filler until not one more byte goes in.
bool Fill(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kFiller)).constData(),
                          O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static const char zeros[65536] = {};
    // Each ENOSPC halves the chunk, from 65536 down to 1 and then 0, which ends the loop only
    // after a single byte was refused. An interrupted write is tried again at the same size.
    for (size_t chunk = sizeof(zeros); chunk > 0;) {
        const ssize_t n = ::write(fd, zeros, chunk);
        if (n < 0 && errno == ENOSPC)
            chunk /= 2;
        else if (n < 0 && errno != EINTR)
            break;
    }
    // Read before close, which may change errno.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool Chattr(const QString& flag, const QString& path)
{
    // A chattr that is missing or crashes gives a negative result, so it counts as a failure too.
    return QProcess::execute(QStringLiteral("chattr"), {flag, path}) == 0;
}

}  // namespace

const char* WriteFault_Name(WriteFault fault)
{
    switch (fault) {
    case WriteFault::FullFileSystem:
        return "FullFileSystem";
    case WriteFault::FileSizeLimit:
        return "FileSizeLimit";
    case WriteFault::ReadOnly:
        return "ReadOnly";
    }
    return "";
}

FaultyFolder::FaultyFolder(WriteFault fault, const QString& path) : fault(fault), folder(path)
{
    QDir().mkpath(folder);
    if (fault == WriteFault::FileSizeLimit)
        return;
    // 1 MB holds the old files and a test's small fixtures.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") ==
        0) {
        mounted = true;
        return;
    }
    // Kept at once, since later calls may overwrite errno. A failed mount rules out only the full
    // file system; the read-only fault can still fall back on permissions or the immutable
    // attribute.
    const int error = errno;
    if (fault == WriteFault::FullFileSystem)
        unavailable = QStringLiteral("no file system of the test's own can be mounted here (%1)").arg(WordOf(error));
}

FaultyFolder::~FaultyFolder()
{
    // The fault ends before the mount goes. MNT_DETACH lets the unmount succeed even while a file
    // there is still open.
    Lift();
    if (mounted)
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

bool FaultyFolder::Put(const QString& name, const QByteArray& bytes)
{
    QFile file(this->file(name));
    QDir().mkpath(QFileInfo(file).absolutePath());
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool FaultyFolder::Start()
{
    if (!unavailable.isEmpty() || started)
        return false;
    switch (fault) {
    case WriteFault::FullFileSystem:
        started = Fill(folder);
        break;
    case WriteFault::FileSizeLimit: {
        if (::getrlimit(RLIMIT_FSIZE, &oldLimit) != 0)
            break;
        // By default this signal ends the process; ignored, it lets the write return EFBIG. It is
        // set before the limit, so no write falls in between.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = oldLimit;
        // Only the soft limit drops. The hard one stays, so that a process without privileges can
        // raise the soft limit again in Lift.
        none.rlim_cur = 0;
        started = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        if (!started)
            std::signal(SIGXFSZ, oldHandler);
        break;
    }
    case WriteFault::ReadOnly:
        if (mounted) {
            started = ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr,
                              MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
            break;
        }
        // Set before anything is known to work: the probe below decides, and Lift undoes nothing
        // unless this is true.
        started = true;
        // Permission bits do not stop root, who needs the immutable attribute instead.
        if (::geteuid() != 0)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        else
            immutable = Chattr(QStringLiteral("+i"), folder);
        break;
    }
    if (started && fault == WriteFault::ReadOnly && WordForCreating(folder).isEmpty()) {
        Lift();
        unavailable = QStringLiteral("no folder can be made read-only here");
    }
    if (!started && unavailable.isEmpty())
        unavailable = QStringLiteral("the fault %1 cannot be made here").arg(QLatin1String(WriteFault_Name(fault)));
    return started;
}

void FaultyFolder::Lift()
{
    if (!started)
        return;
    // Cleared first, so a second Lift, or the destructor after an explicit one, does nothing.
    started = false;
    switch (fault) {
    case WriteFault::FullFileSystem:
        QFile::remove(file(QLatin1String(kFiller)));
        break;
    case WriteFault::FileSizeLimit:
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        // Restored after the limit, so no write can meet the default action while the limit still
        // holds.
        std::signal(SIGXFSZ, oldHandler);
        break;
    case WriteFault::ReadOnly:
        if (mounted)
            ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV,
                    nullptr);
        // This comes before the permissions, because an immutable folder refuses to have them
        // changed.
        if (immutable)
            Chattr(QStringLiteral("-i"), folder);
        immutable = false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        break;
    }
}

QString FaultyFolder::SystemWord() const
{
    switch (fault) {
    case WriteFault::FullFileSystem:
        return WordOf(ENOSPC);
    case WriteFault::FileSizeLimit:
        return WordOf(EFBIG);
    case WriteFault::ReadOnly:
        // The reason depends on how the folder was closed: typically EROFS for the mount, EACCES
        // for permission bits and EPERM for the immutable attribute. So the kernel is asked, and
        // only while the fault is on.
        return started ? WordForCreating(folder) : QString();
    }
    return QString();
}

QMap<QString, QByteArray> FaultyFolder::Contents() const
{
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.fileName() == QLatin1String(kFiller))
            continue;
        const QString name = base.relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            contents.insert(name + QLatin1Char('/'), QByteArray());
            continue;
        }
        QFile file(entry.filePath());
        // The marker tells a file that cannot be opened from an empty one.
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return contents;
}
