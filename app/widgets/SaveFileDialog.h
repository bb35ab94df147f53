#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The save dialog of every window, as QFileDialog::getSaveFileName, except
// that the name saved has an extension of one of the dialog's filters, as
// the platform save dialog of the system the program comes from does: a
// typed name whose extension belongs to any filter the dialog offers keeps
// it, and the filter follows the name ("a.tif" is a TIFF under a proposed
// "PNG (*.png)"); any other name gets the selected filter's first extension
// ("jupiter.2026-12-17" becomes "jupiter.2026-12-17.png", "d" becomes
// "d.png"), so a saved file is written in a format its writer knows and its
// Load dialog lists it. The overwrite question is asked for that final name;
// a name whose folder does not exist, and a name that is a folder's once
// the extension is added ("isdir.png" typed, or "isdir" with the filter's
// ".png"), are refused, the dialog staying open with a box that says so (a
// folder's name without such an extension enters the folder). Escape closes
// the dialog with one press, also while the name's completion list shows.
// Empty when cancelled. selectedFilter, when given, is the filter selected
// first and receives the filter of the name saved.
QString SaveFileDialog_GetFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                                   const QString& filters, QString* selectedFilter = nullptr);

// The extensions a filter's patterns name, without their dots, in order
// ("png", "tif", "tiff"... ); empty for "*" or "*.*".
QStringList SaveFileDialog_FilterExtensions(const QString& filter);

// The filter whose extensions hold path's extension (in either case):
// selected when it does, else the first of filters that does; empty when
// none does or path has no extension.
QString SaveFileDialog_FilterOfName(const QString& path, const QStringList& filters, const QString& selected);

// path as a save under filter writes it: as it is when its extension is one
// of the filter's (in either case) or the filter names none, else with the
// filter's first extension appended.
QString SaveFileDialog_WithFilterExtension(const QString& path, const QString& filter);

// A save to path (chosen in a save dialog, or a file a window writes by
// itself) has failed: log gets a line naming the file and why, then a box
// owned by the window of asker says that the file was not saved and why.
// reason is the failure's own word (empty when the writer gave none); a
// window whose own box for the failure has a title of its own gives it.
// The log line of SaveFileDialog_TellNotSaved, for a window whose own box
// tells the rest.
QString SaveFileDialog_NotSavedLine(const QString& path, const QString& reason);
void SaveFileDialog_TellNotSaved(QWidget* asker, const QString& path, const QString& reason,
                                 const std::function<void(const QString&)>& log,
                                 const QString& title = QStringLiteral(" File not saved "),
                                 QMessageBox::Icon icon = QMessageBox::Critical);
