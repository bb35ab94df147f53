#include "io/SafeFile.h"

#include "io/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

QString SafeWrite_CreateTemporary(const QString& target)
{
    if (target.isEmpty())
        return QString();
    const QFileInfo info(target);
    // Keep the suffix last: the writers choose the format by it.
    return UniqueFile_CreateIn(info.absolutePath(), QLatin1Char('.') + info.completeBaseName() + QLatin1Char('.'), 8,
                               QStringLiteral(".tmp.") + info.suffix(), 0644);
}

bool SafeWrite_FinishTemporary(const QString& temp, const QString& target, bool ok)
{
    if (temp.isEmpty())
        return false;
    if (ok)
        ok = QFileInfo::exists(temp) && ::rename(QFile::encodeName(temp).constData(),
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
