// Tool windows over the maximised main window under a real window manager
// (run by GuiOnX11.ToolWindowsStayAboveUnderOpenbox, which names the manager
// in VMQ_WINDOW_MANAGER; the test starts it on the display xvfb-run made and
// skips elsewhere). The tools ask for clicks in the viewer: such a click must
// not raise the main window over them.
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QtTest/QTest>

#include "MainWindowFixture.h"
#include "X11Windows.h"
#include "app/MainWindow.h"
#include "support/TestImages.h"
#include "ui_FileViewDialog.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"

namespace {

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

class WindowManagerTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        const QString unavailable = X11Windows::Manager::Unavailable();
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
        ASSERT_TRUE(windowManager.Start())
            << qPrintable(qEnvironmentVariable("VMQ_WINDOW_MANAGER")) << " does not start";
        MainWindowTest::SetUp();
    }

    // True once the window manager manages the window.
    static bool Managed(QWidget* widget)
    {
        return QTest::qWaitFor([widget] { return X11Windows::Stacking().contains(quint32(widget->winId())); });
    }

    // A click through the X server, and so through the window manager.
    static bool ClickAt(const QPoint& point)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                  QStringLiteral("click"), QStringLiteral("1")}) == 0;
    }

    // Ends with the fixture, after TearDown closed the main window.
    X11Windows::Manager windowManager;
};

}  // namespace

TEST_F(WindowManagerTest, ToolWindowsStayAboveTheMainWindowWhenTheViewerIsClicked)
{
    window->showMaximized();
    ASSERT_TRUE(Managed(window));
    const QList<QPointer<QWidget>> tools = {window->ToolWindow_Open("on_actionWavelets_triggered"),
                                            window->ToolWindow_Open("on_action_AnalyzeRegister_DeepSky_triggered"),
                                            window->ToolWindow_Open("on_actionBatch_Wavelets_triggered")};
    for (const QPointer<QWidget>& tool : tools) {
        ASSERT_FALSE(tool.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
        ASSERT_TRUE(Managed(tool)) << tool->windowTitle().toStdString();
    }

    // A point of the viewer that no tool window covers.
    QWidget* viewport = window->Form()->graphicsView->viewport();
    const QRect viewer(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    QPoint click(-1, -1);
    for (int y = viewer.top() + 5; y < viewer.bottom() && click.x() < 0; y += 20)
        for (int x = viewer.left() + 5; x < viewer.right() && click.x() < 0; x += 20) {
            bool covered = false;
            for (const QPointer<QWidget>& tool : tools)
                covered = covered || tool->frameGeometry().adjusted(-5, -5, 5, 5).contains(x, y);
            if (!covered)
                click = QPoint(x, y);
        }
    ASSERT_GE(click.x(), 0) << "the tool windows cover the whole viewer";

    PressCounter counter;
    viewport->installEventFilter(&counter);
    ASSERT_TRUE(ClickAt(click));
    const quint32 main = quint32(window->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.presses > 0 && X11Windows::ActiveWindow() == main; }));
    viewport->removeEventFilter(&counter);

    const QList<quint32> stacking = X11Windows::Stacking();
    for (const QPointer<QWidget>& tool : tools)
        EXPECT_GT(stacking.indexOf(quint32(tool->winId())), stacking.indexOf(main))
            << tool->windowTitle().toStdString() << " went below the main window";
}

TEST_F(WindowManagerTest, AfterEditInAFileViewTheNextClickReachesTheToolButtons)
{
    window->showMaximized();
    ASSERT_TRUE(Managed(window));
    const QRect screen = window->screen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().width() >= screen.width() - 2; }));
    TestFolder folder;
    ASSERT_TRUE(window->OpenFileViewGUI_FromFile(TestImage_Ramp(200, 150, CV_16UC1), folder.file("stack.png")));
    QPointer<FileViewDialog> view = qobject_cast<FileViewDialog*>(window->fileViewWindows.last().data());
    ASSERT_FALSE(view.isNull());
    ASSERT_TRUE(Managed(view));
    // Where the view opens at the first place of its range, 150 px to the
    // right is the adjust buttons' place, with the title bar over them.
    const QPoint first(300, 150);
    view->move(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->frameGeometry().topLeft() == first; }));
    QTest::mouseClick(view->Form()->pushButton_Edit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->frameGeometry().topLeft() != first; }));
    // Settled where the window manager put the frame.
    QRect frame;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const bool same = frame == view->frameGeometry();
        frame = view->frameGeometry();
        return same;
    }));
    EXPECT_TRUE(screen.contains(frame));

    QWidget* wavelets = window->Form()->toolButton_wavelets;
    ASSERT_TRUE(wavelets->isVisible() && wavelets->isEnabled());
    PressCounter counter;
    wavelets->installEventFilter(&counter);
    ASSERT_TRUE(ClickAt(wavelets->mapToGlobal(wavelets->rect().center())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.presses > 0; }))
        << "the click on Wavelets did not reach it; the view's frame is at (" << frame.x() << ", " << frame.y()
        << ") " << frame.width() << " x " << frame.height();
    wavelets->removeEventFilter(&counter);
    window->FileView_CloseAll();
}
