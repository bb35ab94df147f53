#include "io/SmallTextFile.h"

#include <QFile>
#include <QFileInfo>

#include "io/FileNames.h"

bool SmallTextFile_Read(const QString& path, qint64 maxBytes, QByteArray& text, SmallTextFileStatus* status)
{
    text.clear();
    auto result = [status](SmallTextFileStatus s) {
        if (status)
            *status = s;
        return s == SmallTextFileStatus::Read;
    };
    // A pipe would block the read for ever.
    if (!IsRegularFile(path))
        return result(SmallTextFileStatus::NotAFile);
    const QFileInfo info(path);
    if (info.size() > maxBytes)
        return result(SmallTextFileStatus::TooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result(SmallTextFileStatus::CannotOpen);
    // As large as the file said, then up to one byte past the bound should
    // it have grown since.
    text = file.read(info.size() + 1);
    if (text.size() > info.size())
        text += file.read(maxBytes + 1 - text.size());
    if (text.size() > maxBytes) {
        text.clear();
        return result(SmallTextFileStatus::TooLarge);
    }
    return result(SmallTextFileStatus::Read);
}
