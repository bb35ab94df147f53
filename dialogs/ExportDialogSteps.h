#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>

class MainWindow;
class OpenedStream;
class QDialog;
class QLabel;
class QSpinBox;

// The steps the two export dialogs (to files, with binning) share.

// Placed, titled and framed over a main window whose menus and shortcuts are
// off while the viewer draws the export rectangle.
void ExportDialog_Open(QDialog* dialog, MainWindow* mainWindow, const QString& title);

// The first and last frame boxes over 1 .. frameCount (at most 100 frames
// proposed) and the "Images :" label.
void ExportDialog_SetFrameRange(QSpinBox* first, QSpinBox* last, QLabel* images, int frameCount);

// The log cleared, the dialog's lines shown, then a line for each of the dark
// and flat images already loaded.
void ExportDialog_Greet(MainWindow* mainWindow, const OpenedStream* stream, const QStringList& lines);

// The main window given back when the dialog ends.
void ExportDialog_Release(MainWindow* mainWindow);

// Whether frame p of the stream (in the player's order) is exported: every
// frame, or with onlySelected the checked ones.
bool ExportDialog_IsSelected(const OpenedStream* stream, bool onlySelected, unsigned p);
