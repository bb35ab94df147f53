/*
 * Saves and loads small text files of settings and of points. Lines are joined in memory and
 * handed to SafeWrite_Bytes, and reading takes the file through SmallTextFile_Read before parsing
 * it. Settings sit under a section line, and ReadValueLines walks them for both plain reading and
 * updating, passing each line to a callback. LoadLast builds on the reading and falls back to the
 * caller's defaults. Position carries the meaning, so keys and values must be given in the same
 * order.
 */
#include "io/ParametersFile.h"

#include "io/ProgramFolder.h"
#include "io/SafeFile.h"
#include "io/SmallTextFile.h"

#include <QFileInfo>

#include <functional>

namespace {

// Through the safe writing; on false, reason (when given) says why.
bool WriteLines(const QString& path, const QStringList& lines, QString* reason = nullptr)
{
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toLocal8Bit();
        text += '\n';
    }
    return SafeWrite_Bytes(path, text, reason);
}

// Positions the stream on the line after the section line.
bool FindSection(QTextStream& in, const QString& sectionLine)
{
    while (!in.atEnd()) {
        // The match is exact, with no trimming: a section line with a trailing space is not found,
        // though the value lines after it are trimmed.
        if (in.readLine() == sectionLine)
            return true;
    }
    return false;
}

}  // namespace

bool ParametersFile_CountsAreValid(int count, const QList<QVariant>& values, const QStringList& keys)
{
    const int n = values.size();
    return n > 0 && n <= 1000 && !keys.isEmpty() && keys.size() == n && count == n;
}

QString ParametersFile_ProposedPath(const QString& extension, const QString& defaultName)
{
    const QString name = defaultName.isEmpty() ? QStringLiteral("parameters") : defaultName;
    return ProgramFolder() + QStringLiteral("//") + name + QLatin1Char('.') + extension;
}

QString ParametersFile_LastParamsPath(const QString& extension)
{
    return ProgramFolder() + QStringLiteral("/LastParams.") + extension;
}

QString ParametersFile_Filter(const QString& extension)
{
    return QStringLiteral("File(*.") + extension + QLatin1Char(')');
}

bool ParametersFile_SaveToFile(const QString& path, const QString& sectionLine, int count,
                               const QList<QVariant>& values, const QStringList& keys, QString* reason)
{
    // Must come first: the loop below indexes both lists up to count and relies on their sizes
    // being equal to it.
    if (!ParametersFile_CountsAreValid(count, values, keys) || path.isEmpty()) {
        if (reason)
            *reason = path.isEmpty() ? QStringLiteral("no file name") : QStringLiteral("the values do not make a record");
        return false;
    }
    QStringList lines{sectionLine};
    // The key brings its own "=": "sampling=" and 0.1 become "sampling=0.1".
    for (int i = 0; i < count; ++i)
        lines << keys.at(i) + values.at(i).toString();
    return WriteLines(path, lines, reason);
}

namespace {

// The count lines after the section line, each trimmed, with the position of
// its first "=". False for a missing file or section, too few lines or a line
// without "="; the lines handed over before that stay handed over.
bool ReadValueLines(const QString& path, const QString& sectionLine, int count,
                    const std::function<void(const QString& line, int equal)>& take)
{
    QByteArray text;
    if (!SmallTextFile_Read(path, kParametersFileMaxBytes, text))
        return false;
    QTextStream in(text);
    if (!FindSection(in, sectionLine))
        return false;
    for (int i = 0; i < count; ++i) {
        if (in.atEnd())
            return false;
        const QString line = in.readLine().trimmed();
        // Only the first "=" splits, so a value may hold more: "user_comment=a=b" gives 12, and
        // the text from 13 on is "a=b".
        const int equal = line.indexOf(QLatin1Char('='));
        if (equal < 0)
            return false;
        take(line, equal);
    }
    return true;
}

}  // namespace

bool ParametersFile_ReadValues(const QString& path, const QString& sectionLine, int count, QList<QVariant>& values)
{
    return ReadValueLines(path, sectionLine, count,
                          [&values](const QString& line, int equal) { values << QVariant(line.mid(equal + 1)); });
}

LastParamsRead ParametersFile_LoadLast(const QString& extension, const QString& sectionLine, int count,
                                       const std::function<bool(const QList<QVariant>&)>& apply,
                                       const std::function<bool()>& writeDefaults)
{
    const QString path = ParametersFile_LastParamsPath(extension);
    // A name that is there (a file, or anything else) is the user's to hear about.
    const bool present = QFileInfo::exists(path);
    QList<QVariant> values;
    // apply runs only on a full set of count values; a partly read list stops at the second && and
    // is dropped.
    if (present && ParametersFile_ReadValues(path, sectionLine, count, values) && apply(values))
        return LastParamsRead::Applied;
    const bool written = writeDefaults();
    // present was taken before writeDefaults could create the file, so a refused file still gives
    // Refused after the defaults are written.
    return !present && written ? LastParamsRead::Defaults : LastParamsRead::Refused;
}

bool ParametersFile_UpdateValues(const QString& path, const QString& sectionLine, int count,
                                 const QList<QVariant>& values, QString* reason)
{
    // Checked before reading, so that values.at() below stays in range.
    if (values.size() != count)
        return false;
    QStringList lines{sectionLine};
    const bool read = ReadValueLines(path, sectionLine, count, [&](const QString& line, int equal) {
        // lines already holds the section line, so its size less one is the index of the next
        // value: 0 at size 1, 1 at size 2.
        lines << line.left(equal + 1) + values.at(lines.size() - 1).toString();
    });
    return read && WriteLines(path, lines, reason);
}

bool PointsFile_Write(const QString& path, const QVector<QPointF>& points)
{
    QStringList lines{QString::number(points.size())};
    // Rounding is part of the format: 1234.5 is written as "1.23e+03" and read back as 1230.
    for (const QPointF& p : points)
        lines << QString::number(p.x(), 'g', 3) + QLatin1Char(' ') + QString::number(p.y(), 'g', 3);
    return WriteLines(path, lines);
}

bool PointsFile_Read(const QString& path, QVector<QPointF>& points)
{
    // Cleared first, so after a failure points holds only the pairs read before the bad line.
    points.clear();
    QByteArray text;
    if (!SmallTextFile_Read(path, kParametersFileMaxBytes, text))
        return false;
    QTextStream in(text);
    bool ok = false;
    const int n = in.readLine().trimmed().toInt(&ok);
    if (!ok || n <= 2)
        return false;
    for (int i = 0; i < n; ++i) {
        if (in.atEnd())
            return false;
        // Repeated spaces are tolerated, but a tab is no separator and leaves a single part, which
        // is refused.
        const QStringList parts = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            return false;
        bool okX = false, okY = false;
        const double x = parts.at(0).toDouble(&okX);
        const double y = parts.at(1).toDouble(&okY);
        if (!okX || !okY)
            return false;
        points << QPointF(x, y);
    }
    return true;
}
