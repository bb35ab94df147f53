#pragma once
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariant>
#include <QVector>

#include <functional>

// A tool's parameter file: the section line, then one line per value made of
// its key (ending with "=") and the value's text. Reading is positional: the
// lines after the section line are taken in file order, keys never compared.

// The largest parameter file read: a larger one (or a pipe, or a folder) is
// refused before anything of it is read, as a file without the section.
constexpr qint64 kParametersFileMaxBytes = 64 * 1024;

// The checks before any save: 1 to 1000 values, as many keys, count equal to both.
bool ParametersFile_CountsAreValid(int count, const QList<QVariant>& values, const QStringList& keys);

// The path a save dialog proposes: ProgramFolder() + "//" + name (or
// "parameters" when empty) + "." + extension.
QString ParametersFile_ProposedPath(const QString& extension, const QString& defaultName);

// A tool's last-settings file: ProgramFolder() + "/LastParams." + extension.
QString ParametersFile_LastParamsPath(const QString& extension);

// The dialogs' filter: "File(*." + extension + ")".
QString ParametersFile_Filter(const QString& extension);

// Writes the file through a temporary name. False (nothing written) when the
// counts are not valid or the file cannot be written, reason (when given)
// then saying why (the file system's word for a file that cannot be written).
bool ParametersFile_SaveToFile(const QString& path, const QString& sectionLine, int count,
                               const QList<QVariant>& values, const QStringList& keys, QString* reason = nullptr);

// Appends to values the text after the first "=" of each of the count lines
// that follow the first line equal to sectionLine. False for a missing file,
// one that is not a regular file of at most kParametersFileMaxBytes, no
// section line, too few lines or a line without "=" (values read so far stay).
bool ParametersFile_ReadValues(const QString& path, const QString& sectionLine, int count, QList<QVariant>& values);

// How a tool window's opening read of its "LastParams" file went.
enum class LastParamsRead {
    Applied,   // the file's values were taken
    Defaults,  // there was no file yet (a first opening): the defaults were written
    Refused    // a file that does not read or whose values were refused (or
               // defaults that could not be written): the defaults replace it
};

// A tool window's opening read of its "LastParams.<extension>" in the
// program folder: the file's count values go to apply. When the file does
// not read (missing, no section, too few lines) or apply refuses its values,
// writeDefaults replaces it. A window says its last parameters were loaded
// when they were applied or, on a first opening, the defaults were written,
// and warns only of a file that is there and refused.
LastParamsRead ParametersFile_LoadLast(const QString& extension, const QString& sectionLine, int count,
                                       const std::function<bool(const QList<QVariant>&)>& apply,
                                       const std::function<bool()>& writeDefaults);

// Rewrites an existing file as its section line and count lines keeping the
// file's keys with the new values. False, file untouched, when values does
// not hold count entries or the file lacks the section or the lines (reason
// left as it was: nothing was written), or when it cannot be written (reason,
// when given, then saying why).
bool ParametersFile_UpdateValues(const QString& path, const QString& sectionLine, int count,
                                 const QList<QVariant>& values, QString* reason = nullptr);

// The number of points, then "x y" per line (3 significant digits).
bool PointsFile_Write(const QString& path, const QVector<QPointF>& points);
// Reads a file of PointsFile_Write with more than 2 points; false unless all were read.
bool PointsFile_Read(const QString& path, QVector<QPointF>& points);

// Any tool's parameter record (a plain struct with its defaults) has the
// static count(), sectionLine(), keys() and fileExtension(), toValues(), and
// static bool fromValues(const QVariantList&, Record&) that leaves the record
// untouched when the values do not make one. These serve every record.

// Writes the record's file through a temporary name; false when not written
// (reason, when given, then saying why).
template <class Record>
bool ParametersRecord_Save(const QString& path, const Record& record, QString* reason = nullptr)
{
    return ParametersFile_SaveToFile(path, Record::sectionLine(), Record::count(), record.toValues(), Record::keys(),
                                     reason);
}

// Reads a record's file; false, record untouched, when the file does not
// hold the section and its values or they do not make a record.
template <class Record>
bool ParametersRecord_Load(const QString& path, Record& record)
{
    QList<QVariant> values;
    if (!ParametersFile_ReadValues(path, Record::sectionLine(), Record::count(), values))
        return false;
    return Record::fromValues(values, record);
}

// The tool's "LastParams.<extension>" in the program folder: true when it
// was read into record; otherwise record holds the defaults and the file is
// written with them (when it can be).
template <class Record>
bool ParametersRecord_LastParams(Record& record)
{
    Record read;
    const bool loaded =
        ParametersFile_LoadLast(
            Record::fileExtension(), Record::sectionLine(), Record::count(),
            [&read](const QList<QVariant>& values) { return Record::fromValues(values, read); },
            [] { return ParametersRecord_Save(ParametersFile_LastParamsPath(Record::fileExtension()), Record()); })
        == LastParamsRead::Applied;
    record = loaded ? read : Record();
    return loaded;
}

// Keeps record as the tool's last parameters.
template <class Record>
bool ParametersRecord_SaveLast(const Record& record, QString* reason = nullptr)
{
    return ParametersRecord_Save(ParametersFile_LastParamsPath(Record::fileExtension()), record, reason);
}

// A plain text stream.
class MyQTextStream : public QTextStream
{
public:
    MyQTextStream() = default;
    ~MyQTextStream() override = default;
};
