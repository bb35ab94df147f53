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
