#pragma once
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

// The dialogs below belong to the window `parent` (the window that asks).

// Saves a parameter file under a name chosen in a save dialog that proposes
// the program folder's defaultName (or "parameters") with the extension.
// False, with no dialog shown, when the counts are not valid (1 to 1000
// values, as many keys, count equal); false when cancelled or not written,
// a file not written being told with its reason (SaveFileDialog_TellNotSaved).
bool ParametersFile_SaveWithDialog(QWidget* parent, const QString& extension, const QString& title,
                                   const QString& sectionLine, int count, const QList<QVariant>& values,
                                   const QStringList& keys, const QString& defaultName);

// A parameter file a window writes by itself (its "LastParams" at its close
// or its Ok) was not written: after the window's own line, the line and the
// box of a save that failed (SaveFileDialog_TellNotSaved), the line in the
// main window's log. Nothing when reason is empty (nothing was written).
void ParametersFile_TellNotSaved(QWidget* asker, const QString& path, const QString& reason);

// Reads count values of a parameter file chosen in an open dialog started in
// the program folder. chosenPath is the file on success, empty otherwise.
bool ParametersFile_LoadWithDialog(QWidget* parent, const QString& extension, const QString& title,
                                   const QString& sectionLine, int count, QList<QVariant>& values, QString& chosenPath);

// The same for a parameter record (io/ParametersFile.h): the record's own
// extension, section, count and keys.
template <class Record>
bool ParametersRecord_SaveWithDialog(QWidget* parent, const QString& title, const Record& record,
                                     const QString& defaultName)
{
    return ParametersFile_SaveWithDialog(parent, Record::fileExtension(), title, Record::sectionLine(), Record::count(),
                                         record.toValues(), Record::keys(), defaultName);
}

// The values of a file chosen in the open dialog, only when they make a
// Record: false, chosenPath empty, when cancelled, unreadable or when a value
// is not a number of its field's kind, so that such a file gets the
// window's "not loaded" line like an unreadable one.
template <class Record>
bool ParametersRecord_LoadValuesFromDialog(QWidget* parent, const QString& title, QList<QVariant>& values,
                                           QString& chosenPath)
{
    Record record;
    if (ParametersFile_LoadWithDialog(parent, Record::fileExtension(), title, Record::sectionLine(), Record::count(),
                                      values, chosenPath) &&
        Record::fromValues(values, record))
        return true;
    chosenPath.clear();
    return false;
}

// False, record untouched, when cancelled, unreadable or not a record;
// chosenPath is the file chosen (empty when cancelled).
template <class Record>
bool ParametersRecord_LoadWithDialog(QWidget* parent, const QString& title, Record& record, QString& chosenPath)
{
    QList<QVariant> values;
    if (!ParametersRecord_LoadValuesFromDialog<Record>(parent, title, values, chosenPath))
        return false;
    return Record::fromValues(values, record);
}

// The values of a parameter file given to a dialog's controls: false, apply
// not called, unless there are count of them and they make a Record.
template <class Record>
bool ParametersRecord_Apply(int count, const QList<QVariant>& values, const std::function<void(const Record&)>& apply)
{
    Record record;
    if (count != values.size() || !Record::fromValues(values, record))
        return false;
    apply(record);
    return true;
}

// What a dialog's Save and Load of its parameter file write to the log.
struct ParametersDialogTexts {
    QString countError;  // the values do not make a record
    QString saveTitle;
    QString saved;
    QString notSaved;
    QString noImage;     // Load with nothing loaded
    QString loadTitle;
    QString notLoaded;
    QString loaded;      // %1: the file's name
};

// The Save button of a dialog: values (count Record::count()) written under
// a name chosen in the save dialog, each outcome logged.
template <class Record>
void ParametersRecord_SaveValuesWithDialog(QWidget* parent, const QList<QVariant>& values,
                                           const ParametersDialogTexts& texts,
                                           const std::function<void(const QString&)>& log)
{
    if (values.size() != Record::count()) {
        log(texts.countError);
        return;
    }
    if (ParametersFile_SaveWithDialog(parent, Record::fileExtension(), texts.saveTitle, Record::sectionLine(),
                                      Record::count(), values, Record::keys(), QStringLiteral("parameters")))
        log(texts.saved);
    else
        log(texts.notSaved);
}

// The Load button of a dialog: refused with no image; a chosen file's
// values, when they make a Record, go to apply (false: nothing applied),
// then to recompute.
template <class Record>
void ParametersRecord_LoadValuesWithDialog(QWidget* parent, bool imageLoaded, const ParametersDialogTexts& texts,
                                           const std::function<bool(const QList<QVariant>&)>& apply,
                                           const std::function<void()>& recompute,
                                           const std::function<void(const QString&)>& log)
{
    if (!imageLoaded) {
        log(texts.noImage);
        return;
    }
    QList<QVariant> values;
    QString path;
    if (!ParametersRecord_LoadValuesFromDialog<Record>(parent, texts.loadTitle, values, path)) {
        log(texts.notLoaded);
        return;
    }
    if (!apply(values)) {
        log(QStringLiteral("Warning :  no parameters applied from file !"));
        return;
    }
    recompute();
    log(texts.loaded.arg(QFileInfo(path).fileName()));
}
