// Windows over the maximised main window under a real window manager (run
// by GuiOnX11.ToolWindowsStayAboveUnderOpenbox, which names the manager in
// VMQ_WINDOW_MANAGER; the test starts it on the display xvfb-run made and
// skips elsewhere), driven through the X server as a user drives them: the
// tools ask for clicks in the viewer, and such a click must not raise the
// main window over them; the file views of stacked results open clear of
// the tool buttons, frame and all. The keyboard after the file dialogs is
// KeyboardAfterDialogsTest.cpp's.
#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QtTest/QTest>

#include <algorithm>
#include <vector>

#include "AnalyzeDSFixture.h"
#include "GuiTestSupport.h"
#include "WindowManagerFixture.h"
#include "X11Windows.h"
#include "app/MainWindow.h"
#include "batch/Dialog_BatchWavelets.h"
#include "support/TestImages.h"
#include "ui_AnalyzeDS.h"
#include "ui_FileViewDialog.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"

namespace {

// The main window's groups of tool buttons (viewer, zoom, player or adjust).
QList<QWidget*> ToolButtonGroups(MainWindow* window)
{
    return {window->Form()->groupBox_Visu, window->Form()->groupBox_Zoom, window->Form()->stackedWidget_player};
}

// The main window's tool buttons that a frame on the screen covers, by name.
QStringList ToolButtonsUnder(MainWindow* window, const QRect& frame)
{
    QStringList covered;
    for (QWidget* group : ToolButtonGroups(window))
        for (QAbstractButton* button : group->findChildren<QAbstractButton*>())
            if (button->isVisible() && QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).intersects(frame))
                covered << button->objectName();
    return covered;
}

// The places a file view opens at (top-left corners of its frame, one at
// random each time).
const QRect kFileViewPlaces(QPoint(300, 150), QPoint(499, 299));

// Waits until a file view a stack opened is where its user sees it, its
// whole frame on the screen and off the main window's groups of tool
// buttons (all of each: a group shows other buttons as the main window's
// state changes, as the adjust buttons once an image is loaded), and at
// its place of `places` (top-left corners of its frame; give or take the
// frame's title bar and border, as the view is placed by its inner corner
// before the window manager frames it) or lower, below the buttons: a view
// placed before it was framed is placed again by its frame once the
// program has handled the framing, which can come after the frame is on
// the server. Empty once it is; else where its frame stays, and why that is
// not clear. `seen` (where given) gets the frame.
QString WaitClearOfToolButtons(MainWindow* window, QWidget* view, const QRect& places, QRect* seen = nullptr)
{
    const QRect screen = window->screen()->availableGeometry();
    const quint32 id = quint32(view->winId());
    QRect shown;
    QRect* frame = seen ? seen : &shown;
    QString fault;
    const auto clear = [&] {
        fault = X11Windows::NotShownYet(view);
        if (!fault.isEmpty()) {
            fault = QStringLiteral("still waiting for: ") + fault;
            return false;
        }
        *frame = X11Windows::Frame(id);
        QMargins extents;
        X11Windows::FrameExtents(id, &extents);
        int buttonsBottom = places.bottom();
        QStringList covered;
        for (QWidget* group : ToolButtonGroups(window))
            if (group->isVisible()) {
                const QRect area(group->mapToGlobal(QPoint(0, 0)), group->size());
                buttonsBottom = std::max(buttonsBottom, area.bottom() + 1);
                if (area.intersects(*frame))
                    covered << group->objectName();
            }
        const QRect corners(places.topLeft() - QPoint(extents.left(), extents.top()),
                            QPoint(places.right(), buttonsBottom));
        fault = QStringLiteral("frame at (%1, %2) %3 x %4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height());
        if (!covered.isEmpty())
            fault += QStringLiteral(" covers %1 (buttons %2)")
                         .arg(covered.join(QStringLiteral(", ")), ToolButtonsUnder(window, *frame).join(QStringLiteral(", ")));
        if (!screen.contains(*frame))
            fault += QStringLiteral(", runs past the screen");
        if (!corners.contains(frame->topLeft()))
            fault += QStringLiteral(", off its place");
        return covered.isEmpty() && screen.contains(*frame) && corners.contains(frame->topLeft());
    };
    return QTest::qWaitFor(clear, X11Windows::kWindowManagerWait) ? QString() : fault;
}

// Counts the presses a widget receives.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};


// The deep-sky window over the maximised main window under the window
// manager.
class WindowManagerStackTest : public UnderWindowManager<AnalyzeDSTest>
{
};

}  // namespace

TEST_F(WindowManagerTest, ToolWindowsStayAboveTheMainWindowWhenTheViewerIsClicked)
{
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    const QList<QPointer<QWidget>> tools = {window->ToolWindow_Open("on_actionWavelets_triggered"),
                                            window->ToolWindow_Open("on_action_AnalyzeRegister_DeepSky_triggered"),
                                            window->ToolWindow_Open("on_actionBatch_Wavelets_triggered")};
    for (const QPointer<QWidget>& tool : tools) {
        ASSERT_FALSE(tool.isNull());
        const QString missing = X11Windows::WaitShown(tool);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // A point of the viewer that no tool window covers.
    QWidget* viewport = window->Form()->graphicsView->viewport();
    const QPoint click = UncoveredPoint(QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size()), tools);
    ASSERT_GE(click.x(), 0) << "the tool windows cover the whole viewer";

    PressCounter counter;
    viewport->installEventFilter(&counter);
    ASSERT_TRUE(ClickAt(click));
    const quint32 main = quint32(window->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.presses > 0 && X11Windows::ActiveWindow() == main; },
                                X11Windows::kWindowManagerWait))
        << "the click in the viewer did not reach it and activate the main window";
    viewport->removeEventFilter(&counter);

    const QList<quint32> stacking = X11Windows::Stacking();
    for (const QPointer<QWidget>& tool : tools)
        EXPECT_GT(stacking.indexOf(quint32(tool->winId())), stacking.indexOf(main))
            << tool->windowTitle().toStdString() << " went below the main window";
}

TEST_F(WindowManagerTest, AfterEditInAFileViewTheNextClickReachesTheToolButtons)
{
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    const QRect screen = window->screen()->availableGeometry();
    TestFolder folder;
    ASSERT_TRUE(window->OpenFileViewGUI_FromFile(TestImage_Ramp(200, 150, CV_16UC1), folder.file("stack.png")));
    QPointer<FileViewDialog> view = qobject_cast<FileViewDialog*>(window->fileViewWindows.last().data());
    ASSERT_FALSE(view.isNull());
    const QString missing = X11Windows::WaitShown(view);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    // Where the view opens at the first place of its range, 150 px to the
    // right is the adjust buttons' place, with the title bar over them.
    const QPoint first(300, 150);
    view->move(first);
    const QString moved = X11Windows::WaitShown(view);
    ASSERT_TRUE(moved.isEmpty()) << moved.toStdString();
    ASSERT_EQ(X11Windows::Frame(quint32(view->winId())).topLeft(), first);
    QTest::mouseClick(view->Form()->pushButton_Edit, Qt::LeftButton);
    // Settled where the window manager put the frame.
    const QString edited = X11Windows::WaitShown(view);
    ASSERT_TRUE(edited.isEmpty()) << edited.toStdString();
    const QRect frame = X11Windows::Frame(quint32(view->winId()));
    EXPECT_NE(frame.topLeft(), first);
    EXPECT_TRUE(screen.contains(frame));

    QWidget* wavelets = window->Form()->toolButton_wavelets;
    ASSERT_TRUE(wavelets->isVisible() && wavelets->isEnabled());
    PressCounter counter;
    wavelets->installEventFilter(&counter);
    ASSERT_TRUE(ClickAt(wavelets->mapToGlobal(wavelets->rect().center())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.presses > 0; }, X11Windows::kWindowManagerWait))
        << "the click on Wavelets did not reach it; the view's frame is at (" << frame.x() << ", " << frame.y()
        << ") " << frame.width() << " x " << frame.height();
    wavelets->removeEventFilter(&counter);
    window->FileView_CloseAll();
}

namespace {

// Opens `count` views of a stack's result over the maximised main window,
// one after the other, each at a random place of its range, and waits for
// each to be clear of the tool buttons at its place; `heldBack`: with the
// window manager stopped while the view opens.
void OpenStackViews(MainWindow* window, X11Windows::Manager& windowManager, int count, bool heldBack)
{
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    const cv::Mat stack = TestImage_Ramp(200, 150, CV_16UC1);
    TestFolder folder;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(!heldBack || windowManager.Pause());
        const bool opened = window->OpenFileViewGUI_FromFile(stack, folder.file(QStringLiteral("stack_%1.png").arg(i)));
        ASSERT_TRUE(!heldBack || windowManager.Resume());
        ASSERT_TRUE(opened);
        QPointer<FileViewDialog> view = qobject_cast<FileViewDialog*>(window->fileViewWindows.last().data());
        ASSERT_FALSE(view.isNull());
        const QString fault = WaitClearOfToolButtons(window, view, kFileViewPlaces);
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
        window->FileView_CloseAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }));
    }
}

}  // namespace

TEST_F(WindowManagerTest, StackFileViewsOpenWithTheirWholeFrameClearOfTheToolButtons)
{
    // The window manager's frame is known only once a view is shown.
    OpenStackViews(window, windowManager, 30, false);
}

TEST_F(WindowManagerTest, StackFileViewsOpenedWhileTheWindowManagerIsHeldBackKeepTheirPlace)
{
    // As on a busy machine, the window manager answers a view's requests (the
    // place Qt gives it at show, its framing, the view's own place) only
    // after the view has made them all: its reports of the earlier ones come
    // after the later ones were made.
    OpenStackViews(window, windowManager, 20, true);
}

TEST_F(WindowManagerStackTest, AfterADeepSkyStackAClickOnBOpensTheBatchWavelets)
{
    // A small stack over the maximised main window; its result opens in a
    // file view. The deep-sky window closed, the result is opened in the
    // main window, whose adjust buttons come up: "B" is on their bottom row.
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    LoadFiles(WriteField(std::vector<FieldMotion>(3), cv::Size(320, 240), 0.0));
    ASSERT_TRUE(Open());
    RefAndProcess();
    ASSERT_FALSE(window->fileViewWindows.isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
    QPointer<FileViewDialog> view = qobject_cast<FileViewDialog*>(window->fileViewWindows.last().data());
    ASSERT_FALSE(view.isNull());
    QRect frame;
    const QString fault = WaitClearOfToolButtons(window, view, kFileViewPlaces, &frame);
    ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
    GrabScreen(QStringLiteral("DeepSkyStackView.png"));
    // What is loaded is closed when asked (" Close it ", Yes).
    ModalWatcher watcher([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral(" Close it ") || box->buttonRole(button) == QMessageBox::YesRole)
                    button->click();
    });
    Click(Ui()->pushButton_close);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ds.isNull(); }));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(view->FileName()));
    ASSERT_FALSE(view.isNull());
    QWidget* batch = window->Form()->toolButton_wavelets_Batch;
    ASSERT_TRUE(batch->isVisible() && batch->isEnabled());
    ASSERT_TRUE(ClickAt(batch->mapToGlobal(batch->rect().center())));
    auto opened = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Dialog_BatchWavelets*>(w) && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened() != nullptr; }, X11Windows::kWindowManagerWait))
        << "the click on B opened no batch window; the stack's view frame is at (" << frame.x() << ", " << frame.y()
        << ") " << frame.width() << " x " << frame.height();
    if (QWidget* w = opened())
        w->close();
}
