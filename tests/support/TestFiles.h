#pragma once
#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that build or inspect file bytes.
// An unreadable file reads as empty.
QByteArray TestFile_Read(const QString& path);
// Replaces the file's content; false when it cannot be written completely.
bool TestFile_Write(const QString& path, const QByteArray& bytes);
// A file of `size` bytes that are all NUL and take no disk (a hole after
// `head`, which is written first); false when it cannot be made.
bool TestFile_WriteSparse(const QString& path, qint64 size, const QByteArray& head = QByteArray());
// A named pipe (nothing ever writes it): a reader that opens it waits for ever.
bool TestFile_MakePipe(const QString& path);
// An 8-bit grey PNG that declares width x height and whose one IDAT chunk
// holds `idatBytes` NUL bytes: its header passes the reader's checks when
// those bytes could hold the image deflated, and decoding fails.
QByteArray TestFile_PngWithoutPixels(quint32 width, quint32 height, int idatBytes);
