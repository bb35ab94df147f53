/*
 * Stateless helpers shared by the export dialogs, acting on the dialog, main window and stream
 * they are given. Opening turns menus and shortcuts off and sets the scene to draw rectangles;
 * releasing turns menus, shortcuts and the player back on, so an open has to be followed by a
 * release. The selection test only reads the stream.
 */
#include "dialogs/ExportDialogSteps.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>

#include <algorithm>

#include "app/MainWindow.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/OpenedStream.h"
#include "view/Scene.h"

void ExportDialog_Open(QDialog* dialog, MainWindow* mainWindow, const QString& title)
{
    ScreenPlacement_Move(dialog, QPoint(900, 190));
    dialog->setWindowTitle(title);
    dialog->setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    mainWindow->ShortCutsOfMenuBar_SetActive(false);
    mainWindow->GetScene()->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
    mainWindow->MenuBar_EnableMenus(false);
    WindowFrame_Set(dialog);
}

void ExportDialog_SetFrameRange(QSpinBox* first, QSpinBox* last, QLabel* images, int frameCount)
{
    // With no frames the boxes still get a valid range of 1 to 1, while the label shows the real
    // count, 0.
    const int count = std::max(1, frameCount);
    first->setRange(1, count);
    first->setValue(1);
    last->setRange(1, count);
    // 250 frames propose 1 to 100 and 40 frames propose 1 to 40; the user can still raise the last
    // box to count.
    last->setValue(count <= 100 ? count : 100);
    images->setText(QStringLiteral("Images :  %1        ( 1 to %2 ) ").arg(frameCount).arg(frameCount));
    images->setStyleSheet(QStringLiteral("color : blue"));
}

void ExportDialog_Greet(MainWindow* mainWindow, const OpenedStream* stream, const QStringList& lines)
{
    mainWindow->TextDisplayClear();
    for (const QString& line : lines)
        mainWindow->TextDisplay(line);
    if (!stream->darkImage.empty())
        mainWindow->TextDisplay(QStringLiteral("--->  INFO :  Dark image is loaded"));
    if (!stream->flatImage.empty())
        mainWindow->TextDisplay(QStringLiteral("--->  INFO :  Flat image is loaded"));
}

void ExportDialog_Release(MainWindow* mainWindow)
{
    mainWindow->MenuBar_EnableMenus(true);
    mainWindow->ShortCutsOfMenuBar_SetActive(true);
    QApplication::restoreOverrideCursor();
    mainWindow->SetPlayerEnabled(true);
    mainWindow->TextDisplayClear();
}

bool ExportDialog_IsSelected(const OpenedStream* stream, bool onlySelected, unsigned p)
{
    if (!onlySelected)
        return true;
    // The records follow the player's order, which may be sorted by quality.
    unsigned position = p;
    // A frame whose position is not found counts as not selected, and IsFrameChecked is then not
    // asked.
    return stream->GetPosition_FromStreamPosition(p, position) && stream->IsFrameChecked(position);
}
