// Every window the user can open, on a real X11 screen (run under xvfb-run at
// 1366 x 768 and at 1920 x 1080; the offscreen platform skips): inside the
// available screen, captions within their controls, no captioned controls
// over each other, owned by its parent window (WM_TRANSIENT_FOR) with the
// title-bar buttons of its frame. The tool windows come from the tool-window
// table, so each new row is checked here without a new test.
#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest/QTest>
#include <functional>
#include <opencv2/core.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "WindowOnScreenCheck.h"
#include "X11Windows.h"
#include "app/AppStart.h"
#include "app/StyledWidgets.h"
#include "app/MainWindow.h"
#include "app/ToolWindowTable.h"
#include "batch/Dialog_AddText.h"
#include "dialogs/MyQMovie.h"
#include "io/GifEncoder.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "ui_FileViewDialog.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"

namespace {

// The local adjustment's question: "Process 2" (the fill dialog) is clicked.
bool WindowsOnScreen_ChooseProcess(QMessageBox* message)
{
    for (QAbstractButton* button : message->buttons())
        if (button->text() == QStringLiteral("Process 2")) {
            button->click();
            return true;
        }
    return false;
}

class WindowsOnScreenTest : public PanelTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "what is drawn is checked on X11 (xvfb-run)";
        // Before the first window: styled controls keep the font they were first polished with.
        ApplyApplicationLook(*qApp);
        PanelTest::SetUp();
        window->showMaximized();
        ASSERT_TRUE(GuiTest_WaitExposed(window));
    }

    // What can be loaded when a window opens.
    enum class Load { ColourFile, MonoFile, Stream, Nothing };

    void LoadState(Load load)
    {
        window->CloseAnyFileLoaded();
        switch (load) {
        case Load::ColourFile:
            ASSERT_TRUE(LoadImage(TestImage_Ramp(160, 120, CV_8UC3), QStringLiteral("colour.png")));
            break;
        case Load::MonoFile:
            ASSERT_TRUE(LoadImage(TestImage_Ramp(160, 120, CV_16UC1), QStringLiteral("mono.tif")));
            break;
        case Load::Stream:
            ASSERT_TRUE(LoadStream(8, 128, 96));
            break;
        case Load::Nothing:
            break;
        }
    }

    // The title-bar buttons of a frame (X11Windows::Function bits); most
    // tool windows have none.
    static constexpr int kTitleOnly = 0;
    static constexpr int kAllButtons = X11Windows::Minimize | X11Windows::Maximize | X11Windows::Close;

    // Shows, checks and closes one window; buttons: those of its frame.
    void Check(QWidget* opened, const QString& what, int buttons = kTitleOnly)
    {
        ASSERT_NE(opened, nullptr) << what.toStdString();
        QPointer<QWidget> guard(opened);
        ASSERT_TRUE(GuiTest_WaitExposed(opened)) << what.toStdString();
        // VMQ_GRAB_DIR=folder keeps a picture of every window checked.
        const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
        if (!grabs.isEmpty()) {
            QString name = what;
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]+")), QStringLiteral("_"));
            opened->grab().save(grabs + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        const QString faults = Window_OnScreenFaults(opened) + X11Windows::OwnershipFaults(opened, buttons);
        EXPECT_TRUE(faults.isEmpty()) << what.toStdString() << ":\n" << faults.toStdString();
        // It opens clear of the main window's tool buttons, which the user
        // clicks next, where the screen leaves room for it beside them.
        if (RoomBesideToolButtons(opened->frameGeometry().size())) {
            EXPECT_EQ(CoveredToolButtons(opened).join(QStringLiteral(", ")).toStdString(), "")
                << what.toStdString() << " at (" << opened->x() << ", " << opened->y() << ") covers them";
        }
        if (guard)
            CloseFromWindowManager(guard);
        EXPECT_TRUE(GuiTest_WaitFor([&]() { return guard.isNull() || !guard->isVisible(); }))
            << what.toStdString() << " stays open after the window manager closed it";
        if (guard)
            guard->close();
    }

    // The groups of the main window's tool buttons along its top: viewer,
    // zoom, and player or adjust.
    QList<QWidget*> ToolButtonGroups() const
    {
        return {window->Form()->groupBox_Visu, window->Form()->groupBox_Zoom, window->Form()->stackedWidget_player};
    }

    // The tool buttons that a window covers, by name.
    QStringList CoveredToolButtons(const QWidget* over) const
    {
        QStringList covered;
        const QRect frame = over->frameGeometry();
        for (QWidget* group : ToolButtonGroups())
            for (QAbstractButton* button : group->findChildren<QAbstractButton*>())
                if (button->isVisible() && QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).intersects(frame))
                    covered << button->objectName();
        return covered;
    }

    // True when a window frame of that size fits on the screen beside the
    // tool buttons' groups: below, right of, above or left of them.
    bool RoomBesideToolButtons(const QSize& frame) const
    {
        QRect groups;
        for (QWidget* group : ToolButtonGroups())
            groups |= QRect(group->mapToGlobal(QPoint(0, 0)), group->size());
        const QRect screen = window->screen()->availableGeometry();
        return screen.bottom() - groups.bottom() >= frame.height() || screen.right() - groups.right() >= frame.width() ||
               groups.top() - screen.top() >= frame.height() || groups.left() - screen.left() >= frame.width();
    }

    QString ScreenSize() const
    {
        const QSize size = QGuiApplication::primaryScreen()->size();
        return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    }
};

}  // namespace

TEST_F(WindowsOnScreenTest, MainWindowFitsWithItsToolButtons)
{
    const QString faults = Window_OnScreenFaults(window);
    EXPECT_TRUE(faults.isEmpty()) << ScreenSize().toStdString() << ":\n" << faults.toStdString();
}

TEST_F(WindowsOnScreenTest, EveryToolWindowOfTheTable)
{
    // Questions some actions ask are answered No / Cancel (the local
    // adjustment's choice of process with its fill dialog).
    ModalWatcher watcher([](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box)) {
            if (!WindowsOnScreen_ChooseProcess(message))
                message->reject();
        } else {
            box->close();
        }
    });
    // The paste opens on a copy.
    window->CopyBuffer() = TestImage_Ramp(40, 30, CV_8UC3);
    // The release notes, about and file-information panels have a close button.
    const QStringList withClose = {QStringLiteral("on_actionWhat_is_new_triggered"),
                                   QStringLiteral("on_actionVersion_and_Contact_triggered"),
                                   QStringLiteral("on_actionFile_Informations_triggered")};
    for (const ToolWindowRow& row : ToolWindowTable()) {
        QWidget* opened = nullptr;
        for (Load load : {Load::ColourFile, Load::MonoFile, Load::Stream, Load::Nothing}) {
            LoadState(load);
            opened = window->ToolWindow_Open(row.slot);
            if (opened)
                break;
        }
        if (!opened) {
            ADD_FAILURE() << row.slot << " opened nothing with a colour file, a mono file, a stream or nothing";
            continue;
        }
        Check(opened, QStringLiteral("%1 at %2").arg(QLatin1String(row.slot), ScreenSize()),
              withClose.contains(QLatin1String(row.slot)) ? X11Windows::Close : kTitleOnly);
    }
}

TEST_F(WindowsOnScreenTest, WindowsOutsideTheTable)
{
    ModalWatcher watcher([](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box))
            if (!WindowsOnScreen_ChooseProcess(message))
                message->reject();
    });
    // The contour editor beside the fill dialog; closing it closes both.
    LoadState(Load::ColourFile);
    window->LocalAdjust_triggered();
    Check(window->ContourTool(), QStringLiteral("contour editor"));

    LoadState(Load::Stream);
    window->on_actionRegister_triggered();
    Check(window->analysisWindow, QStringLiteral("analysis window"));

    window->on_actionAVI_SER_to_Files_triggered();
    QWidget* exporter = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral(" Export to Files "))
            exporter = top;
    Check(exporter, QStringLiteral("export to files"));

    LoadState(Load::ColourFile);
    window->on_actionHistogram_triggered();
    Check(window->histogramWindow, QStringLiteral("histogram"));

    window->Form()->actionInvert->trigger();
    window->UndoRedoFade();
    Check(window->toolPanel, QStringLiteral("fade panel"));

    window->OpenPostIt_Button();
    Check(reinterpret_cast<QWidget*>(window->PostIt()), QStringLiteral("post-it"), kAllButtons);

    ASSERT_TRUE(window->OpenFileViewGUI_FromFile(TestImage_Ramp(200, 150, CV_8UC3), folder.file("view.png")));
    ASSERT_FALSE(window->fileViewWindows.isEmpty());
    QWidget* view = window->fileViewWindows.last();
    ASSERT_TRUE(GuiTest_WaitExposed(view));
    const QString viewFaults = Window_OnScreenFaults(view) + X11Windows::OwnershipFaults(view, kAllButtons);
    EXPECT_TRUE(viewFaults.isEmpty()) << viewFaults.toStdString();
    QMetaObject::invokeMethod(view, "SelectROISlot");
    QWidget* copyWindow = QApplication::activeWindow();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral(" Copy an Image or ROI "))
            copyWindow = top;
    Check(copyWindow, QStringLiteral("copy window"));
    window->FileView_CloseAll();

    auto* panel = new userWidgets(window, false);
    panel->show();
    auto* stamping = new Dialog_AddText(window, panel, StructAddTextBatch());
    stamping->show();
    Check(stamping, QStringLiteral("text and frame batch"));
    panel->close();

    const QString gif = folder.file(QStringLiteral("loop.gif"));
    ASSERT_TRUE(CreateGIFfromMats({TestImage_Ramp(120, 90, CV_8UC1), TestImage_Ramp(120, 90, CV_8UC1)}, gif, 16, 10));
    auto* player = new MyQMovie(gif, window);
    player->show();
    Check(player, QStringLiteral("GIF player"), X11Windows::Close);
}

TEST_F(WindowsOnScreenTest, FileViewStaysClearOfTheToolButtonsAfterEdit)
{
    // The file view of a stacked result, opened at a random place; "Edit"
    // hands its image to the main window and moves the view to the right.
    // Before each Edit the view is put at a corner of the range it opens in,
    // as a user drags it; from the second Edit on, the loaded image is closed
    // first (Yes).
    ModalWatcher watcher([](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->button(QMessageBox::Yes)->click();
    });
    ASSERT_TRUE(window->OpenFileViewGUI_FromFile(TestImage_Ramp(200, 150, CV_16UC1), folder.file("stack.png")));
    QPointer<FileViewDialog> view = qobject_cast<FileViewDialog*>(window->fileViewWindows.last().data());
    ASSERT_FALSE(view.isNull());
    ASSERT_TRUE(GuiTest_WaitExposed(view));
    const QRect screen = view->screen()->availableGeometry();
    auto faults = [&](const QString& when) {
        QString found;
        const QStringList covered = CoveredToolButtons(view);
        if (!covered.isEmpty())
            found += QStringLiteral("covers %1; ").arg(covered.join(QStringLiteral(", ")));
        if (!screen.contains(view->frameGeometry()))
            found += QStringLiteral("runs past the screen; ");
        return found.isEmpty() ? found
                               : QStringLiteral("%1, %2: at (%3, %4) the view %5")
                                     .arg(ScreenSize(), when)
                                     .arg(view->x())
                                     .arg(view->y())
                                     .arg(found);
    };
    EXPECT_EQ(faults(QStringLiteral("opened")).toStdString(), "");
    const QPoint corners[] = {{300, 150}, {499, 150}, {300, 299}, {499, 299}};
    int edits = 0;
    for (const QPoint& corner : corners) {
        view->move(corner);
        QTest::mouseClick(view->Form()->pushButton_Edit, Qt::LeftButton);
        ASSERT_FALSE(view.isNull());
        EXPECT_EQ(watcher.Seen(), edits++);
        EXPECT_EQ(window->GetOpenedStream()->currentImage.size(), cv::Size(200, 150));
        EXPECT_EQ(faults(QStringLiteral("Edit from (%1, %2)").arg(corner.x()).arg(corner.y())).toStdString(), "");
    }
    // The buttons checked were the adjust buttons an image brings up.
    EXPECT_EQ(window->Form()->stackedWidget_player->currentWidget(), window->Form()->page_2);
    window->FileView_CloseAll();
}

TEST_F(WindowsOnScreenTest, StyledSlidersDrawTheirTicks)
{
    // The fade panel's slider: 0 to 100, a tick every 5, below the groove.
    ClassQSlider slider(Qt::Horizontal);
    slider.setFixedSize(220, 18);
    slider.setRange(0, 100);
    slider.setTickInterval(5);
    slider.setValue(50);
    slider.show();
    ASSERT_TRUE(GuiTest_WaitExposed(&slider));
    const QImage image = slider.grab().toImage();
    // Dark columns in the bottom rows, 21 of them, none in the top rows.
    auto darkColumns = [&](int y) {
        int count = 0;
        bool inRun = false;
        for (int x = 0; x < image.width(); ++x) {
            // Grey marks; the handle's border is blue.
            const QColor c = image.pixelColor(x, y);
            const bool dark = qGray(c.rgb()) < 150 && std::abs(c.red() - c.blue()) < 30;
            if (dark && !inRun)
                ++count;
            inRun = dark;
        }
        return count;
    };
    EXPECT_EQ(darkColumns(image.height() - 2), 21);
    EXPECT_EQ(darkColumns(1), 0);
}
