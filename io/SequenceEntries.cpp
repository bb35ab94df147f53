/*
 * Finds the files that belong to one numbered sequence and puts them in frame order. Two names
 * belong together when they share the suffix and the root before the trailing number. A selected
 * path is split into that key, the key filters a list of bare names, and the sorted entries are
 * finally joined to their folder as paths. No file is opened and no state is kept between calls.
 */
#include "io/SequenceEntries.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "io/FileNames.h"

bool SplitSequenceName(const QString& path, QString& suffix, QString& root, int& number)
{
    const QFileInfo info(path);
    // For "run12.v3.ser" the base is "run12" and the suffix "ser", so the middle part "v3" plays
    // no role in the comparison.
    if (!SplitTrailingNumber(info.baseName(), root, number))
        return false;
    suffix = info.suffix();
    return true;
}

bool FileList_IsOneSequence(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    QString suffix, root;
    int number = 0;
    if (!SplitSequenceName(paths.first(), suffix, root, number))
        return false;
    for (int i = 1; i < paths.size(); ++i) {
        QString otherSuffix, otherRoot;
        if (!SplitSequenceName(paths[i], otherSuffix, otherRoot, number) || otherSuffix != suffix || otherRoot != root)
            return false;
    }
    return true;
}

QStringList Dir_ReadableFiles(const QString& folder, const QString& nameFilter)
{
    const QDir dir(folder);
    if (!dir.exists())
        return QStringList();
    return dir.entryList(QStringList{nameFilter}, QDir::Files | QDir::Readable, QDir::Unsorted);
}

int SequenceEntries_Collect(const QStringList& names, std::vector<SequenceEntry>& entries, const QString& suffix,
                            const QString& root)
{
    // Entries keep their former content here, so the returned count decides whether they may be
    // used.
    if (names.size() < 2)
        return 0;
    entries.clear();
    for (const QString& name : names) {
        QString nameSuffix, nameRoot;
        int number = 0;
        if (SplitSequenceName(name, nameSuffix, nameRoot, number) && nameSuffix == suffix && nameRoot == root)
            entries.push_back({name, number});
    }
    if (entries.size() < 2) {
        entries.clear();
        return 0;
    }
    // By number 9 comes before 10, which a text sort would reverse; equal numbers stay in the
    // order of names.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SequenceEntry& a, const SequenceEntry& b) { return a.number < b.number; });
    return int(entries.size());
}

int SequenceEntries_FromOneFile(const QString& selectedPath, const QStringList& names,
                                std::vector<SequenceEntry>& entries)
{
    QString suffix, root;
    int number = 0;
    if (!SplitSequenceName(selectedPath, suffix, root, number))
        return 0;
    return SequenceEntries_Collect(names, entries, suffix, root);
}

void SequenceEntries_ToPaths(const QString& folder, const std::vector<SequenceEntry>& entries, QStringList& paths)
{
    paths.clear();
    const QString base = QDir(folder).absolutePath();
    for (const SequenceEntry& e : entries)
        paths << base + QLatin1Char('/') + e.name;
}
