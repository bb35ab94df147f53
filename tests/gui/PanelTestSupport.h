#pragma once
#include <QEvent>
#include <QPointF>
#include <QString>
#include <functional>
#include <opencv2/core.hpp>

#include "MainWindowFiles.h"

class QAbstractButton;
class QWidget;
class userWidgets;

// Lets a tool window's coalesced recomputation run.
void PanelTest_Settle();

// A main window with one image file loaded, for the tool panels and dialogs.
class PanelTest : public MainWindowFilesTest
{
protected:
    // Writes image as name (PNG, TIFF: by suffix) and opens it; false when
    // either fails.
    bool LoadImage(const cv::Mat& image, const QString& name = QStringLiteral("image.png"));
    // Writes a SER of frames 8-bit mono frames and opens it as the stream.
    // A SER of 8-bit grey frames, the decoder panel it opens answered.
    bool LoadStream(int frames = 5, int width = 64, int height = 48);
    // Stores "RoiFactorX100".
    static void SetRoiFactorX100(int value);
    // Runs a main-window action slot by name and returns the panel it opened.
    userWidgets* OpenPanel(const char* slot);
    // The panel's push button or check box of that caption, or null.
    static QAbstractButton* Button(QWidget* panel, const QString& caption);
    // Clicks it (fails the test when there is none).
    static void Click(QWidget* panel, const QString& caption);
    // Lets a panel's coalesced recomputation run.
    static void Settle();
    // A close from the window manager (a spontaneous close event).
    static void CloseFromWindowManager(QWidget* window);
    // True once the tool panel has closed.
    bool WaitPanelClosed();

    const cv::Mat& Current() const;
    // A mouse event of the viewer's scene at a scene point (image pixels),
    // as the view sends it: press, move with the button held, release,
    // double click.
    void SceneMouse(QEvent::Type type, const QPointF& point);
    // Press at from, moves half way and to to, release there.
    void SceneDrag(const QPointF& from, const QPointF& to);
    // Runs action, which must show one " User warning " box with text; the
    // box is answered. True when it came.
    bool WarnedOnce(const std::function<void()>& action, const QString& text);
};
