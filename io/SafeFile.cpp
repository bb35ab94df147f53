#include "io/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool SafeWrite_ViaTemporary(const QString& target, const std::function<bool(const QString&)>& writer)
{
    if (target.isEmpty())
        return false;
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // Keep the suffix last: the writers choose the format by it.
    QString temp;
    for (int attempt = 0; attempt < 50 && temp.isEmpty(); ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp.%3")
                .arg(info.completeBaseName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                .arg(info.suffix()));
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            temp = candidate;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (temp.isEmpty())
        return false;
    bool ok = false;
    try {
        ok = writer(temp);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        QFileInfo written(temp);
        ok = written.exists();
    }
    if (ok)
        ok = ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok)
        QFile::remove(temp);
    return ok;
}
