/*
 * Puts known content into the main window's own source, player and viewer, and reads back what
 * they show. The loading helpers go through the window's getters, not its menus, so their order
 * matters: the source gets its image and load mode first, then the scene is sized, then the
 * viewer's slots are unlocked, and the display comes last. The two capture helpers return the same
 * pixel format, so a test can compare the screen with a repaint directly.
 */
#include "ViewTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Visu.h"

bool ViewTest_WriteSER(const QString& path, int width, int height, int channels, int depth, int frames, int step)
{
    SERWriter writer;
    if (!writer.Open(path, width, height, channels, depth, frames))
        return false;
    // Any depth other than 16 gives 8-bit frames.
    const int type = CV_MAKETYPE(depth == 16 ? CV_16U : CV_8U, channels);
    // With step 10, frame 3 holds 30 in each channel. 8-bit samples saturate, so from frame 26 on
    // (260) they would all read 255.
    for (int i = 0; i < frames; ++i)
        if (!writer.WriteFrame(cv::Mat(height, width, type, cv::Scalar::all(i * step))))
            return false;
    return writer.Close();
}

unsigned ViewTest_LoadSER(MainWindow* window, const QString& path)
{
    OpenedStream* stream = window->GetOpenedStream();
    stream->CloseStream_ResetAll();
    const unsigned count = stream->OpenVideoSER(path, 0);
    // The first frame is read into currentImage here, because the scene is sized from it below.
    if (count == 0 || !stream->GetOneFrameFromSER(0, stream->currentImage))
        return 0;
    stream->FramesList_Init(stream->framesList, int(count));
    stream->SetLoadMode(SER_IS_LOADED);
    Player* player = window->GetPlayer();
    player->LockPlayerAndSlots(true);
    player->ResetPlayerAndZoom();
    player->VideoSliderSetRange(int(count));
    player->LockPlayerAndSlots(false);
    player->VideoSlider_SetModeRealTime(true);
    window->Form()->stackedWidget_player->setCurrentIndex(0);
    window->AdjustSceneSize_ForMat(stream->currentImage);
    window->GetVisu()->LockVisuSlots(false);
    window->GetDisplayOneFrameOfOpenedStream(0);
    return count;
}

void ViewTest_ShowImage(MainWindow* window, const cv::Mat& image)
{
    OpenedStream* stream = window->GetOpenedStream();
    stream->currentImage = image;
    stream->SetLoadMode(FILE_IS_LOADED);
    window->AdjustSceneSize_ForMat(image);
    Visu* visu = window->GetVisu();
    visu->LockVisuSlots(false);
    visu->SetVisuLevelsForMat(image);
    visu->DisplayWithViewerLevels_Mat(image, true, true);
}

QImage ViewTest_Shown(MainWindow* window)
{
    return window->GetOpenedStream()->displayPixmap.toImage();
}

QImage ViewTest_OnScreen(QWidget* widget, const QRect& area)
{
    // Window 0 is the whole screen, so the area has to be given in global coordinates. A window
    // lying over the widget would be in the picture too.
    const QPoint origin = widget->mapToGlobal(area.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage ViewTest_Repainted(QWidget* widget, const QRect& area)
{
    return widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

void ViewTest_MouseMove(QWidget* widget, QPoint position, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    // A move is caused by no button, hence NoButton; the buttons still down go in the next
    // argument, which is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, held, modifiers);
    QApplication::sendEvent(widget, &move);
}
