#pragma once
#include <QString>
#include <QStringList>
#include <initializer_list>

class MainWindow;
class OpenedStream;
class QDialog;
class Scene;

// The steps the two analysis windows (planetary, multi-star) share.

// Deleted on close, framed, English numbers, titled and placed.
void AnalysisWindow_Frame(QDialog* window, const QString& title);

// While the window is open the main window's menus, shortcuts and tool
// buttons are off and the viewer keeps only the right-click entries kept.
void AnalysisWindow_LockMainWindow(MainWindow* mainWindow, std::initializer_list<int> kept);
// All of them back when the window closes.
void AnalysisWindow_UnlockMainWindow(MainWindow* mainWindow);

// The image files the user picks for a sequence, from folder; fewer than two
// give an empty list.
QStringList AnalysisWindow_ChooseFiles(QWidget* parent, const QString& folder);

// On close: the player back at its first frame, the overlay gone and the
// count of frames the user kept in the log, when a stream is open.
void AnalysisWindow_ReportKept(MainWindow* mainWindow, Scene* scene, const OpenedStream* stream, bool loaded);
