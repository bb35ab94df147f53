#include "io/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

QString SafeWrite_CreateTemporary(const QString& target)
{
    if (target.isEmpty())
        return QString();
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // Keep the suffix last: the writers choose the format by it.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp.%3")
                .arg(info.completeBaseName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                .arg(info.suffix()));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

bool SafeWrite_FinishTemporary(const QString& temp, const QString& target, bool ok)
{
    if (temp.isEmpty())
        return false;
    if (ok) {
        QFileInfo written(temp);
        ok = written.exists();
    }
    if (ok)
        ok = ::rename(QFile::encodeName(temp).constData(),
                      QFile::encodeName(QFileInfo(target).absoluteFilePath()).constData()) == 0;
    if (!ok)
        QFile::remove(temp);
    return ok;
}

bool SafeWrite_ViaTemporary(const QString& target, const std::function<bool(const QString&)>& writer)
{
    const QString temp = SafeWrite_CreateTemporary(target);
    if (temp.isEmpty())
        return false;
    bool ok = false;
    try {
        ok = writer(temp);
    } catch (...) {
        ok = false;
    }
    return SafeWrite_FinishTemporary(temp, target, ok);
}
