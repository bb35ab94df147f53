#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// The save dialog of every window, as QFileDialog::getSaveFileName, except
// that the name saved has an extension of the selected filter, as the
// platform save dialog of the system the program comes from does: a typed
// name keeps its extension when the filter names it, and otherwise gets the
// filter's first extension ("jupiter.2026-12-17" becomes
// "jupiter.2026-12-17.png" under "PNG (*.png)"), so a saved file is written
// in a format its writer knows and its Load dialog lists it. The overwrite
// question is asked for that final name. Empty when cancelled.
// selectedFilter, when given, is the filter selected first and receives the
// filter chosen.
QString SaveFileDialog_GetFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                                   const QString& filters, QString* selectedFilter = nullptr);

// The extensions a filter's patterns name, without their dots, in order
// ("png", "tif", "tiff"... ); empty for "*" or "*.*".
QStringList SaveFileDialog_FilterExtensions(const QString& filter);

// path as a save under filter writes it: as it is when its extension is one
// of the filter's (in either case) or the filter names none, else with the
// filter's first extension appended.
QString SaveFileDialog_WithFilterExtension(const QString& path, const QString& filter);
