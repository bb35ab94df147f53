#pragma once
#include <QString>

class QWidget;

// The save dialog of every window, as QFileDialog::getSaveFileName, except
// that a name typed without a suffix gets the extension of the selected
// filter ("png" for "PNG (*.png)", "qc2" for "File(*.qc2)"), following the
// user's change of filter, as the platform save dialog of the system the
// program comes from does: a saved file keeps the extension its Load dialog
// filters on. Empty when cancelled. selectedFilter, when given, is the filter
// selected first and receives the filter chosen.
QString SaveFileDialog_GetFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                                   const QString& filters, QString* selectedFilter = nullptr);

// The extension of a filter's first pattern, without its dot; empty when the
// filter names none.
QString SaveFileDialog_FilterSuffix(const QString& filter);
