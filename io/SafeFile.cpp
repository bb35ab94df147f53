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
