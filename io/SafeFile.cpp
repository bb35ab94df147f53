#include "io/SafeFile.h"

#include "io/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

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
        const int error = errno;
        say(QStringLiteral("cannot create a file in %1: %2")
                .arg(QFileInfo(target).absolutePath(), QString::fromLocal8Bit(std::strerror(error))));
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
        const int error = errno;
        say(QStringLiteral("cannot rename the written file to %1: %2")
                .arg(QFileInfo(target).fileName(), QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    return true;
}
