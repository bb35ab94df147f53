#include "io/SafeFile.h"

#include "io/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

QString SafeWrite_SystemWord(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString SafeWrite_CreateFailure(const QString& target, int error)
{
    return QStringLiteral("cannot create a file in %1: %2")
        .arg(QFileInfo(target).absolutePath(), SafeWrite_SystemWord(error));
}

QString SafeWrite_RenameFailure(const QString& target, int error)
{
    return QStringLiteral("cannot rename the written file to %1: %2")
        .arg(QFileInfo(target).fileName(), SafeWrite_SystemWord(error));
}

QString SafeWrite_CreateTemporary(const QString& target)
{
    if (target.isEmpty()) {
        errno = EINVAL;
        return QString();
    }
    const QFileInfo info(target);
    // Keep the suffix last: the writers choose the format by it.
    const QString suffix = QStringLiteral(".tmp.") + info.suffix();
    QString base = info.completeBaseName();
    // A target whose name is near the file system's limit still gets a
    // temporary beside it: the base is shortened, never the suffix.
    constexpr int nameMax = 255;
    const int fixed = int(QFile::encodeName(suffix).size()) + 2 + 8;
    while (!base.isEmpty() && int(QFile::encodeName(base).size()) + fixed > nameMax)
        base.chop(1);
    return UniqueFile_CreateIn(info.absolutePath(), QLatin1Char('.') + base + QLatin1Char('.'), 8, suffix, 0644);
}

bool SafeWrite_FinishTemporary(const QString& temp, const QString& target, bool ok)
{
    if (temp.isEmpty())
        return false;
    int error = 0;
    if (ok) {
        ok = ::rename(QFile::encodeName(temp).constData(),
                      QFile::encodeName(QFileInfo(target).absoluteFilePath()).constData()) == 0;
        error = errno;
    }
    if (!ok) {
        QFile::remove(temp);
        // The rename's own word, past the removal.
        errno = error;
    }
    return ok;
}

bool SafeWrite_ViaTemporary(const QString& target, const std::function<bool(const QString&)>& writer,
                            QString* reason)
{
    const auto say = [reason](const QString& text) {
        if (reason)
            *reason = text;
    };
    const QString temp = SafeWrite_CreateTemporary(target);
    if (temp.isEmpty()) {
        say(SafeWrite_CreateFailure(target, errno));
        return false;
    }
    bool ok = false;
    try {
        ok = writer(temp);
    } catch (const std::exception& e) {
        say(QString::fromLocal8Bit(e.what()).trimmed());
        ok = false;
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        SafeWrite_FinishTemporary(temp, target, false);
        return false;
    }
    if (!SafeWrite_FinishTemporary(temp, target, true)) {
        say(SafeWrite_RenameFailure(target, errno));
        return false;
    }
    return true;
}

bool SafeWrite_WholeInto(const QString& path, const char* data, qint64 size, QString* reason)
{
    // A buffered stream (QSaveFile among them) may report a write that only
    // failed at its last flush as a success: every call is checked here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    int error = fd < 0 ? errno : 0;
    qint64 left = size;
    while (fd >= 0 && left > 0 && error == 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (n == 0) {
            error = EIO;
            break;
        }
        data += n;
        left -= n;
    }
    // Space a file system only claims when the data go to the disk is
    // refused here, before the old file is replaced.
    if (fd >= 0 && error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (fd >= 0 && ::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0 && reason)
        *reason = SafeWrite_SystemWord(error);
    return error == 0;
}

bool SafeWrite_Bytes(const QString& target, const QByteArray& bytes, QString* reason)
{
    const auto writer = [&](const QString& temp) {
        return SafeWrite_WholeInto(temp, bytes.constData(), bytes.size(), reason);
    };
    return SafeWrite_ViaTemporary(target, writer, reason);
}
