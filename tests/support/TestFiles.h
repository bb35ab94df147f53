#pragma once
#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that build or inspect file bytes.
// An unreadable file reads as empty.
QByteArray TestFile_Read(const QString& path);
// Replaces the file's content; false when it cannot be written completely.
bool TestFile_Write(const QString& path, const QByteArray& bytes);
