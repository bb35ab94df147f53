#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// One file of a numbered sequence: its name (without folder) and number.
struct SequenceEntry {
    QString name;
    int number = 0;
};

// SplitTrailingNumber on the base name (up to the first dot); on success also
// hands out the suffix (after the last dot).
bool SplitSequenceName(const QString& path, QString& suffix, QString& root, int& number);

// True when every file has a trailing number and the first file's root and
// suffix (exact comparison); numbers are not checked for gaps or order.
bool FileList_IsOneSequence(const QStringList& paths);

// Names of the folder's readable files matching the filter, unsorted.
QStringList Dir_ReadableFiles(const QString& folder, const QString& nameFilter);

// The names of the given suffix and root, sorted stably by number; their
// count, or 0 (entries cleared) when fewer than 2 are found.
int SequenceEntries_Collect(const QStringList& names, std::vector<SequenceEntry>& entries, const QString& suffix,
                            const QString& root);
// The sequence the selected file belongs to among the names; 0 when its base
// name has no trailing number.
int SequenceEntries_FromOneFile(const QString& selectedPath, const QStringList& names,
                                std::vector<SequenceEntry>& entries);
// folder's absolute path + "/" + name for each entry, in entry order.
void SequenceEntries_ToPaths(const QString& folder, const std::vector<SequenceEntry>& entries, QStringList& paths);
