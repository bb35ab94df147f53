/*
 * Small file helpers that report failure through an empty result or false, plus a PNG assembled
 * chunk by chunk in memory.
 */
#include "TestFiles.h"

#include <QFile>

#include <sys/stat.h>

QByteArray TestFile_Read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool TestFile_Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool TestFile_WriteSparse(const QString& path, qint64 size, const QByteArray& head)
{
    QFile f(path);
    // The resize runs last: it extends the file past head with zeros, or cuts head when size is
    // smaller.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(head) == head.size() && f.resize(size);
}

bool TestFile_MakePipe(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QByteArray TestFile_PngWithoutPixels(quint32 width, quint32 height, int idatBytes)
{
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // 13 is the IHDR length: two 4-byte sizes and 5 bytes of format. The explicit 5 keeps the
    // NULs, which would end a plain literal.
    png += be32(13) + "IHDR" + be32(width) + be32(height) + QByteArray("\x08\x00\x00\x00\x00", 5) + be32(0);
    png += be32(quint32(idatBytes)) + "IDAT" + QByteArray(idatBytes, '\0') + be32(0);
    return png + be32(0) + "IEND" + be32(0);
}
