#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Why a small text file was not read.
enum class SmallTextFileStatus {
    Read,
    NotAFile,    // missing, a folder, a pipe or a device: nothing is opened
    TooLarge,    // more than the bound: nothing is read past it
    CannotOpen,
};

// Reads a text file that must be small (parameter and contour files) whole,
// in text mode (line ends become "\n"). The size is checked before reading
// and the read itself stops one byte past maxBytes, so neither a huge file
// nor one that grows meanwhile is taken into memory. False, text empty,
// unless path names a regular file of at most maxBytes.
bool SmallTextFile_Read(const QString& path, qint64 maxBytes, QByteArray& text,
                        SmallTextFileStatus* status = nullptr);
