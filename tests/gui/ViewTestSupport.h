#pragma once
#include <QImage>
#include <QPoint>
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;
class QRect;
class QWidget;

// Writes a SER of `frames` frames whose samples all hold frame index x step.
bool ViewTest_WriteSER(const QString& path, int width, int height, int channels, int depth, int frames, int step = 10);
// Loads a SER into the main window's source the way an open does: reset,
// open, frame 0, frame list, mode, player strip and viewer unlocked, frame 0
// shown. Returns the frame count (0 on failure).
unsigned ViewTest_LoadSER(MainWindow* window, const QString& path);
// Makes `image` the current image of a loaded single file and shows it.
void ViewTest_ShowImage(MainWindow* window, const cv::Mat& image);
// What the viewer shows: the source's display pixmap as an image.
QImage ViewTest_Shown(MainWindow* window);
// What the X server shows of area of widget, read back from the screen, and
// what a whole repaint of that area draws now (both Format_RGB32).
QImage ViewTest_OnScreen(QWidget* widget, const QRect& area);
QImage ViewTest_Repainted(QWidget* widget, const QRect& area);
// A mouse move on a widget with the buttons still held. QTest only moves
// the cursor of a widget, which the offscreen platform does not report.
void ViewTest_MouseMove(QWidget* widget, QPoint position, Qt::MouseButtons held,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
