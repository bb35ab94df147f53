#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Saves a parameter file under a name chosen in a save dialog that proposes
// the program folder's defaultName (or "parameters") with the extension.
// False, with no dialog shown, when the counts are not valid (1 to 1000
// values, as many keys, count equal); false when cancelled or not written.
bool ParametersFile_SaveWithDialog(const QString& extension, const QString& title, const QString& sectionLine,
                                   int count, const QList<QVariant>& values, const QStringList& keys,
                                   const QString& defaultName);

// Reads count values of a parameter file chosen in an open dialog started in
// the program folder. chosenPath is the file on success, empty otherwise.
bool ParametersFile_LoadWithDialog(const QString& extension, const QString& title, const QString& sectionLine,
                                   int count, QList<QVariant>& values, QString& chosenPath);

// The same for a parameter record (io/ParametersFile.h): the record's own
// extension, section, count and keys.
template <class Record>
bool ParametersRecord_SaveWithDialog(const QString& title, const Record& record, const QString& defaultName)
{
    return ParametersFile_SaveWithDialog(Record::fileExtension(), title, Record::sectionLine(), Record::count(),
                                         record.toValues(), Record::keys(), defaultName);
}

// False, record untouched, when cancelled, unreadable or not a record;
// chosenPath is the file chosen (empty when cancelled).
template <class Record>
bool ParametersRecord_LoadWithDialog(const QString& title, Record& record, QString& chosenPath)
{
    QList<QVariant> values;
    if (!ParametersFile_LoadWithDialog(Record::fileExtension(), title, Record::sectionLine(), Record::count(), values,
                                       chosenPath))
        return false;
    return Record::fromValues(values, record);
}
