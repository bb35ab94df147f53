// Windows over the maximised main window under a real window manager (run
// by GuiOnX11.ToolWindowsStayAboveUnderOpenbox, which names the manager in
// VMQ_WINDOW_MANAGER; the test starts it on the display xvfb-run made and
// skips elsewhere), driven through the X server as a user drives them: the
// tools ask for clicks in the viewer, and such a click must not raise the
// main window over them; the file views of stacked results open clear of
// the tool buttons, frame and all; the keyboard goes on working after a
// save dialog's question and its refusal of a missing folder, and stays with
// another program that the user clicked into, or moved the pointer onto with
// the focus following the mouse, after a save; a tool window whose file
// dialog closed keeps the keyboard when the window manager hands it to the
// main window by itself (as xfwm4 does; GuiOnX11.KeyboardAfterFileDialogsUnderXfwm4
// runs these under xfwm4), not when the user clicks elsewhere.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QtTest/QTest>

#include <algorithm>
#include <vector>

#include "AnalyzeDSFixture.h"
#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "X11Windows.h"
#include "app/MainWindow.h"
#include "batch/Dialog_BatchWavelets.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "support/TestImages.h"
#include "ui_AnalyzeDS.h"
#include "ui_FileViewDialog.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"

namespace {

// A click through the X server, and so through the window manager.
bool ClickAt(const QPoint& point)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// Keys through the X server ("ctrl+shift+s"), to the window that has the
// keyboard focus there.
bool PressKeysOnServer(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Gives a window the keyboard as a task bar or a pager does: the window
// manager honours such a request whatever the program's own time stamps.
bool ActivateFromServer(quint32 window)
{
    const QStringList arguments = {QStringLiteral("windowactivate"), QString::number(window)};
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Moves the pointer to a point of the root as a mouse moves it: XTest's
// relative motion makes the input extension's raw motion events, as a device
// does (xdotool's mousemove warps the pointer, which makes none). False when
// it does not land there.
bool MovePointerOnServer(const QPoint& to)
{
    const QPoint by = to - X11Windows::Pointer();
    const QStringList arguments = {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                   QString::number(by.x()), QString::number(by.y())};
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0 &&
           QTest::qWaitFor([&] { return X11Windows::Pointer() == to; });
}

// Counts the key presses the program's widgets receive.
class KeyCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            ++presses;
        return false;
    }
};

// Counts, for each of the program's windows, the key presses its widgets
// receive (once per press, however far up it goes).
class KeysByWindow : public QObject
{
public:
    int Of(const QWidget* window) const { return counts.value(window); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWidgetType() && event != last) {
            last = event;
            ++counts[static_cast<QWidget*>(watched)->window()];
        }
        return false;
    }

private:
    QHash<const QWidget*, int> counts;
    const QEvent* last = nullptr;
};

// A point of `area` (on the root) that no frame of `windows` covers, with a
// margin; (-1, -1) when there is none.
QPoint UncoveredPoint(const QRect& area, const QList<QPointer<QWidget>>& windows)
{
    for (int y = area.top() + 5; y < area.bottom(); y += 20)
        for (int x = area.left() + 5; x < area.right(); x += 20) {
            bool covered = false;
            for (const QPointer<QWidget>& w : windows)
                covered = covered || (w && X11Windows::Frame(quint32(w->winId())).adjusted(-5, -5, 5, 5).contains(x, y));
            if (!covered)
                return QPoint(x, y);
        }
    return QPoint(-1, -1);
}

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

// Maximises the main window and waits until the window manager shows it so.
QString ShowMaximized(MainWindow* window)
{
    window->showMaximized();
    const QRect screen = window->screen()->availableGeometry();
    if (!QTest::qWaitFor([&] { return window->frameGeometry().width() >= screen.width() - 2; },
                         X11Windows::kWindowManagerWait))
        return QStringLiteral("the main window was not maximised");
    return X11Windows::WaitShown(window);
}

// With VMQ_GRAB_DIR set, the whole screen, window manager's frames and all,
// is saved there as name.
void GrabScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("VMQ_GRAB_DIR");
    if (folder.isEmpty())
        return;
    // What the last moves uncovered and the windows moved are painted first.
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name);
}

// Why a window-manager test cannot run here, or why its manager does not
// start; empty when it runs.
QString StartWindowManager(X11Windows::Manager& manager, const QStringList& arguments, bool* skip)
{
    const QString unavailable = X11Windows::Manager::Unavailable();
    *skip = !unavailable.isEmpty();
    if (*skip)
        return unavailable;
    if (!manager.Start(arguments))
        return qEnvironmentVariable("VMQ_WINDOW_MANAGER") + QStringLiteral(" does not start");
    return QString();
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

// A fixture started under its own window manager, which ends with the
// fixture, after TearDown closed the windows.
template <class Base>
class UnderWindowManager : public Base
{
protected:
    void SetUp() override
    {
        bool skip = false;
        const QString fault = StartWindowManager(windowManager, windowManagerArguments, &skip);
        if (skip)
            GTEST_SKIP() << fault.toStdString();
        ASSERT_TRUE(fault.isEmpty()) << fault.toStdString();
        Base::SetUp();
    }

    // What the window manager is started with besides its own arguments.
    QStringList windowManagerArguments;
    X11Windows::Manager windowManager;
};

class WindowManagerTest : public UnderWindowManager<MainWindowTest>
{
protected:
    // A 16-bit ramp saved in `folder` as `name` and opened in the main
    // window; its path.
    QString OpenSavedRamp(const TestFolder& folder, const QString& name)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(SaveMatToFile(TestImage_Ramp(64, 48, CV_16UC1), path, 1));
        EXPECT_TRUE(window->GetDisplayOneFileFromDisk(path));
        return path;
    }

    // How the keyboard goes to another program after a save: the user
    // clicks into it or moves the pointer onto it, or the window manager
    // hands it there with no key, button or move of the user's, or with the
    // pointer moved only within the program's window.
    enum class Act { Click, MovePointer, HandedOver, MovedWithinThenHandedOver };
    struct Row {
        const char* save;
        bool fromToolWindow;
        int delayMs;
        Act act;
    };
    void SaveThenGoToAnotherProgram(const std::vector<Row>& rows);

    // A tool window's file dialog ("Save P" of the wavelets window, "Files"
    // of the batch wavelets window), closed with Return; then nothing more,
    // the window manager's hand-over to the main window (as xfwm4 makes it,
    // made here by the test), or the user's click into the main window or
    // into another program; and where the keyboard then stays.
    enum class ToolDialog { WaveletsSaveP, BatchWaveletsFiles };
    enum class After { Nothing, HandedToTheMainWindow, ClickIntoTheMainWindow, ClickIntoAnotherProgram };
    struct ToolRow {
        ToolDialog dialog;
        After after;
    };
    void ToolDialogThenAct(const std::vector<ToolRow>& rows);

    // Opens `count` views of a stack's result over the maximised main window,
    // one after the other, each at a random place of its range, and waits
    // for each to be clear of the tool buttons at its place; `heldBack`: with
    // the window manager stopped while the view opens.
    void OpenStackViews(int count, bool heldBack);
};

// Under openbox with the focus following the pointer (its followMouse), as
// a configuration of the test's own sets it.
class WindowManagerFollowsMouseTest : public WindowManagerTest
{
protected:
    WindowManagerFollowsMouseTest()
    {
        // The focus goes to the window the pointer enters, after the delay
        // openbox's shipped configuration has; a new window gets it too.
        QFile file(configuration.file(QStringLiteral("rc.xml")));
        const bool written = file.open(QIODevice::WriteOnly) &&
                             file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                        "  <focus>\n"
                                        "    <focusNew>yes</focusNew>\n"
                                        "    <followMouse>yes</followMouse>\n"
                                        "    <focusLast>yes</focusLast>\n"
                                        "    <underMouse>no</underMouse>\n"
                                        "    <focusDelay>200</focusDelay>\n"
                                        "    <raiseOnFocus>no</raiseOnFocus>\n"
                                        "  </focus>\n"
                                        "</openbox_config>\n") > 0;
        EXPECT_TRUE(written) << file.fileName().toStdString();
        file.close();
        windowManagerArguments = QStringList{QStringLiteral("--config-file"), file.fileName()};
    }

    TestFolder configuration;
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

void WindowManagerTest::OpenStackViews(int count, bool heldBack)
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

TEST_F(WindowManagerTest, StackFileViewsOpenWithTheirWholeFrameClearOfTheToolButtons)
{
    // The window manager's frame is known only once a view is shown.
    OpenStackViews(30, false);
}

TEST_F(WindowManagerTest, StackFileViewsOpenedWhileTheWindowManagerIsHeldBackKeepTheirPlace)
{
    // As on a busy machine, the window manager answers a view's requests (the
    // place Qt gives it at show, its framing, the view's own place) only
    // after the view has made them all: its reports of the earlier ones come
    // after the later ones were made.
    OpenStackViews(20, true);
}

TEST_F(WindowManagerTest, AfterReplacingAFileTheNextSaveShortcutOpensTheSaveDialog)
{
    // Save As proposes the loaded file's own name: Return in the save dialog
    // asks whether to replace it, and "y" answers Yes; keys and answers go
    // through the X server to the window that has the focus there.
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    TestFolder folder;
    const QString path = OpenSavedRamp(folder, QStringLiteral("jupiter.png"));
    ASSERT_FALSE(HasFailure());
    const quint32 main = quint32(window->winId());

    // Waits until `box` has the keyboard focus on the server and in Qt, then
    // presses keys there; false, with what was missing, when it does not get
    // it.
    QString fault;
    auto pressWhenFocused = [&](QWidget* box, const QString& keys) {
        const quint32 id = quint32(box->winId());
        if (!QTest::qWaitFor([&] { return X11Windows::ActiveWindow() == id && QApplication::activeWindow() == box; },
                             X11Windows::kWindowManagerWait)) {
            QWidget* active = QApplication::activeWindow();
            fault = QStringLiteral("\"%1\" (0x%2) did not get the focus: active on the server 0x%3, in Qt %4")
                        .arg(box->windowTitle())
                        .arg(id, 0, 16)
                        .arg(X11Windows::ActiveWindow(), 0, 16)
                        .arg(active ? QStringLiteral("\"%1\"").arg(active->windowTitle()) : QStringLiteral("none"));
            return false;
        }
        return PressKeysOnServer(keys);
    };
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QTest::qWaitFor([&] { return X11Windows::ActiveWindow() == main && QApplication::activeWindow() == window; },
                                    X11Windows::kWindowManagerWait))
            << "the main window did not get the focus back: active on the server 0x" << std::hex
            << X11Windows::ActiveWindow() << ", in Qt "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                             : std::string("none"));
        // The dialog and its question go when answered: what was seen stays.
        QPointer<QWidget> dialog;
        bool dialogSeen = false;
        QString asked;
        ModalWatcher watcher([&](QWidget* modal) {
            if (!dialogSeen) {
                dialogSeen = true;
                dialog = modal;
                if (!qobject_cast<QFileDialog*>(modal)) {
                    fault = QStringLiteral("not a save dialog: ") + modal->windowTitle();
                    modal->close();
                } else if (!pressWhenFocused(modal, QStringLiteral("Return"))) {
                    modal->close();
                }
            } else if (modal != dialog && asked.isEmpty()) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                asked = box ? box->text() : QStringLiteral("not a question: ") + modal->windowTitle();
                if (round == 0)
                    GrabScreen(QStringLiteral("ReplaceQuestion.png"));
                if (!pressWhenFocused(modal, QStringLiteral("y")))
                    modal->close();
            }
        });
        const QString before = LogLines().join(QLatin1Char('\n'));
        ASSERT_TRUE(PressKeysOnServer(QStringLiteral("ctrl+shift+s")));
        // The bound covers the waits for the focus in the dialog and its
        // question.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogSeen && !dialog && !QApplication::activeModalWidget(); },
                                    3 * X11Windows::kWindowManagerWait))
            << (dialogSeen ? fault.toStdString() : std::string("Ctrl+Shift+S opened no save dialog"));
        ASSERT_EQ(fault.toStdString(), "");
        EXPECT_EQ(asked, QStringLiteral("jupiter.png already exists.\nDo you want to replace it?"));
        EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Saved-Reloaded  :    %1").arg(path)))
            << LogLines().join(QLatin1Char('\n')).mid(before.size()).toStdString();
        if (round == 0)
            GrabScreen(QStringLiteral("AfterReplace.png"));
        window->TextDisplayClear();
    }
}

TEST_F(WindowManagerTest, AMissingFolderIsRefusedAndTheSaveDialogKeepsTheKeyboard)
{
    // Save As, a name in a folder that is not there and Return: the dialog
    // says so and stays; Return closes its box, and the dialog, which has
    // the keyboard again, takes a good name.
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    TestFolder folder;
    OpenSavedRamp(folder, QStringLiteral("mars.png"));
    ASSERT_FALSE(HasFailure());
    QString fault, refusal;
    QPointer<QWidget> dialog;
    int stage = 0;
    // Waits until `modal` has the keyboard, puts `name` in its file-name
    // field when given, and presses Return on the server.
    auto returnWhenFocused = [&](QWidget* modal, const QString& name) {
        const quint32 id = quint32(modal->winId());
        if (!QTest::qWaitFor([&] { return X11Windows::ActiveWindow() == id && QApplication::activeWindow() == modal; },
                             X11Windows::kWindowManagerWait)) {
            fault = QStringLiteral("\"%1\" did not get the keyboard, stage %2").arg(modal->windowTitle()).arg(stage);
            return false;
        }
        if (!name.isEmpty())
            if (auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(name);
        return PressKeysOnServer(QStringLiteral("Return"));
    };
    ModalWatcher watcher([&](QWidget* modal) {
        if (!fault.isEmpty())
            return;
        bool pressed = true;
        if (stage == 0 && qobject_cast<QFileDialog*>(modal)) {
            dialog = modal;
            ++stage;
            pressed = returnWhenFocused(modal, QStringLiteral("nosuch/y.png"));
        } else if (stage == 1 && modal != dialog) {
            ++stage;
            auto* box = qobject_cast<QMessageBox*>(modal);
            refusal = box ? box->text() : modal->windowTitle();
            if (QTest::qWaitFor([&] { return X11Windows::ActiveWindow() == quint32(modal->winId()); },
                                X11Windows::kWindowManagerWait))
                GrabScreen(QStringLiteral("MissingFolderRefused.png"));
            pressed = returnWhenFocused(modal, QString());
        } else if (stage == 2 && modal == dialog) {
            ++stage;
            pressed = returnWhenFocused(modal, QStringLiteral("y.png"));
        }
        if (!pressed)
            modal->close();
    });
    ASSERT_TRUE(PressKeysOnServer(QStringLiteral("ctrl+shift+s")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage == 3 && !QApplication::activeModalWidget(); },
                                3 * X11Windows::kWindowManagerWait))
        << "stage " << stage << ": " << fault.toStdString();
    EXPECT_EQ(fault.toStdString(), "");
    EXPECT_EQ(refusal.toStdString(),
              QStringLiteral("%1/nosuch\nDirectory not found.\nPlease verify the correct directory name was given.")
                  .arg(folder.path())
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("nosuch"))));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Saved-Reloaded  :    %1").arg(folder.file(QStringLiteral("y.png")))))
        << LogLines().join(QLatin1Char('\n')).toStdString();
}

// The user saves (the main window's Save As over the loaded file, its
// question answered Yes; the wavelets window's "Save P"), with the pointer
// resting over the main window beside another program, three times per row;
// then goes to the other program as the row says, a moment after the dialog
// closed, and types there: the keys reach that program, which keeps the
// keyboard. Where the window manager hands the keyboard to the other program
// by itself (its focus fallback as the dialog closes, a pager), with nothing
// done by the user, the window that saved gets it back.
void WindowManagerTest::SaveThenGoToAnotherProgram(const std::vector<Row>& rows)
{
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    TestFolder folder;
    OpenSavedRamp(folder, QStringLiteral("saturn.png"));
    ASSERT_FALSE(HasFailure());
    // In the screen's bottom-left corner, clear of the dialogs centred over
    // the main window and of the wavelets window on the right.
    const QRect screen = window->screen()->availableGeometry();
    X11Windows::OtherProgram other(screen.bottomLeft() + QPoint(30, -150), 120);
    ASSERT_TRUE(other.WaitManaged()) << "the other program's window was not managed";
    const QPoint rest = other.Area().center() + QPoint(400, 0);
    KeyCounter programKeys;
    qApp->installEventFilter(&programKeys);

    QPointer<QWidget> wavelets;
    for (const Row& row : rows) {
        if (row.fromToolWindow && !wavelets) {
            wavelets = window->ToolWindow_Open("on_actionWavelets_triggered");
            ASSERT_FALSE(wavelets.isNull());
            const QString missing = X11Windows::WaitShown(wavelets);
            ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
            ASSERT_FALSE(X11Windows::Frame(quint32(wavelets->winId())).intersects(other.Area()))
                << "the wavelets window is under the other program's";
        }
        QWidget* asker = row.fromToolWindow ? wavelets.data() : window.data();
        const quint32 askerId = quint32(asker->winId());
        for (int attempt = 0; attempt < 3; ++attempt) {
            const char* act = row.act == Act::Click         ? ", a click "
                              : row.act == Act::MovePointer ? ", the pointer moved "
                              : row.act == Act::HandedOver  ? ", handed over "
                                                            : ", moved within, then handed over ";
            SCOPED_TRACE(testing::Message() << row.save << act << row.delayMs << " ms after, try " << attempt + 1);
            ASSERT_TRUE(MovePointerOnServer(rest)) << "the pointer did not come to rest over the main window";
            ASSERT_TRUE(ActivateFromServer(askerId));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return X11Windows::ActiveWindow() == askerId && QApplication::activeWindow() == asker; },
                X11Windows::kWindowManagerWait))
                << "the window that saves did not get the keyboard";

            // Return saves under the proposed name, "y" answers a replace
            // question; each key once its window has the keyboard.
            QString fault;
            QPointer<QWidget> dialog;
            bool dialogSeen = false;
            QPointer<QWidget> last;
            ModalWatcher watcher([&](QWidget* modal) {
                // Each once: the dialog is on top again when its question
                // has gone.
                if (modal == last || (dialogSeen && modal == dialog))
                    return;
                last = modal;
                const bool question = qobject_cast<QMessageBox*>(modal) != nullptr;
                if (!dialogSeen) {
                    dialogSeen = true;
                    dialog = modal;
                    if (!qobject_cast<QFileDialog*>(modal)) {
                        fault = QStringLiteral("not a save dialog: ") + modal->windowTitle();
                        modal->close();
                        return;
                    }
                }
                const quint32 id = quint32(modal->winId());
                if (!QTest::qWaitFor(
                        [&] { return X11Windows::ActiveWindow() == id && QApplication::activeWindow() == modal; },
                        X11Windows::kWindowManagerWait) ||
                    !PressKeysOnServer(question ? QStringLiteral("y") : QStringLiteral("Return"))) {
                    fault = QStringLiteral("\"%1\" did not get the keyboard").arg(modal->windowTitle());
                    modal->close();
                }
            });
            if (row.fromToolWindow) {
                auto* saveP = wavelets->findChild<QWidget*>(QStringLiteral("pushButton_saveParameters"));
                ASSERT_NE(saveP, nullptr);
                ASSERT_TRUE(ClickAt(saveP->mapToGlobal(saveP->rect().center())));
            } else {
                ASSERT_TRUE(PressKeysOnServer(QStringLiteral("ctrl+shift+s")));
            }
            // The dialog closes last, after its question.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogSeen && (!dialog || !dialog->isVisible()); },
                                        3 * X11Windows::kWindowManagerWait))
                << (fault.isEmpty() ? std::string("no save dialog came and went") : fault.toStdString());
            QElapsedTimer closed;
            closed.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }));
            ASSERT_EQ(fault.toStdString(), "");

            if (row.act == Act::HandedOver || row.act == Act::MovedWithinThenHandedOver) {
                if (row.act == Act::MovedWithinThenHandedOver) {
                    ASSERT_TRUE(MovePointerOnServer(rest + QPoint(60, -40)));
                }
                // As a pager asks, with no key or button, the pointer not
                // over the other program; the hand-over seen, then undone.
                ASSERT_TRUE(ActivateFromServer(other.Window()));
                bool handed = false;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const quint32 active = X11Windows::ActiveWindow();
                        handed = handed || active == other.Window();
                        return handed && active == askerId && QApplication::activeWindow() == asker;
                    },
                    X11Windows::kWindowManagerWait))
                    << "the window that saved did not get the keyboard back: active on the server 0x" << std::hex
                    << X11Windows::ActiveWindow() << ", the other program is 0x" << other.Window();
                continue;
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed.elapsed() >= row.delayMs; }, row.delayMs + 1000));
            // Until then the window that saved has it back.
            EXPECT_EQ(X11Windows::ActiveWindow(), askerId)
                << "active on the server; the other program is 0x" << std::hex << other.Window();
            EXPECT_EQ(QApplication::activeWindow(), asker);
            const qint64 wentAt = closed.elapsed();
            const QPoint there = other.Area().center();
            ASSERT_TRUE(row.act == Act::Click ? ClickAt(there) : MovePointerOnServer(there));
            ASSERT_TRUE(QTest::qWaitFor([&] { return X11Windows::ActiveWindow() == other.Window(); },
                                        X11Windows::kWindowManagerWait))
                << "going to the other program did not give it the keyboard";
            const int programPresses = programKeys.presses;
            // Past the second for which the program makes sure that its
            // window keeps the keyboard.
            const bool taken =
                QTest::qWaitFor([&] { return X11Windows::ActiveWindow() != other.Window(); }, 1000);
            EXPECT_FALSE(taken) << "went there " << wentAt << " ms after the close, taken by 0x" << std::hex
                                << X11Windows::ActiveWindow() << std::dec << " " << closed.elapsed()
                                << " ms after the close";
            if (taken)
                continue;
            const int received = other.KeyPresses();
            for (const char* key : {"v", "m", "q"})
                ASSERT_TRUE(PressKeysOnServer(QLatin1String(key)));
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return other.KeyPresses() == received + 3; }, X11Windows::kWindowManagerWait))
                << "keys did not reach the other program: " << other.KeyPresses() - received << " of 3";
            EXPECT_EQ(programKeys.presses, programPresses) << "the program received keys meant for the other one";
            EXPECT_EQ(X11Windows::ActiveWindow(), other.Window()) << "the other program did not keep the keyboard";
        }
    }
    qApp->removeEventFilter(&programKeys);
    if (auto* cancel = wavelets ? wavelets->findChild<QAbstractButton*>(QStringLiteral("pushButton_Cancel")) : nullptr)
        QTest::mouseClick(cancel, Qt::LeftButton);
}

TEST_F(WindowManagerTest, AfterASaveAnotherProgramKeepsTheKeyboardOnlyWhenTheUserWentThere)
{
    SaveThenGoToAnotherProgram({{"image save", false, 200, Act::Click},
                                {"image save", false, 500, Act::Click},
                                {"image save", false, 0, Act::HandedOver},
                                {"image save", false, 0, Act::MovedWithinThenHandedOver},
                                {"Save P", true, 200, Act::Click},
                                {"Save P", true, 500, Act::Click},
                                {"Save P", true, 0, Act::HandedOver}});
}

void WindowManagerTest::ToolDialogThenAct(const std::vector<ToolRow>& rows)
{
    const QString maximised = ShowMaximized(window);
    ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
    TestFolder folder;
    OpenSavedRamp(folder, QStringLiteral("saturn.png"));
    // What the batch window's "Files" chooses.
    for (const char* name : {"b1.png", "b2.png"})
        ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(64, 48, CV_16UC1), folder.file(QLatin1String(name)), 1));
    ASSERT_FALSE(HasFailure());
    const QRect screen = window->screen()->availableGeometry();
    X11Windows::OtherProgram other(screen.bottomLeft() + QPoint(30, -150), 120);
    ASSERT_TRUE(other.WaitManaged()) << "the other program's window was not managed";
    KeysByWindow keys;
    qApp->installEventFilter(&keys);
    const quint32 main = quint32(window->winId());

    QPointer<QWidget> tool;
    ToolDialog opened = ToolDialog::WaveletsSaveP;
    auto closeTool = [&] {
        if (!tool)
            return;
        const char* button = opened == ToolDialog::WaveletsSaveP ? "pushButton_Cancel" : "pushButton_Exit";
        if (auto* close = tool->findChild<QAbstractButton*>(QLatin1String(button)))
            QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.isNull() || !tool->isVisible(); }));
        tool.clear();
    };
    for (const ToolRow& row : rows) {
        if (tool && opened != row.dialog)
            closeTool();
        if (!tool) {
            opened = row.dialog;
            // The batch window closes what is loaded when asked (" Close it ").
            ModalWatcher closeIt([](QWidget* modal) {
                for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
                    if (button->text() == QStringLiteral(" Close it "))
                        button->click();
            });
            tool = window->ToolWindow_Open(row.dialog == ToolDialog::WaveletsSaveP ? "on_actionWavelets_triggered"
                                                                                   : "on_actionBatch_Wavelets_triggered");
            ASSERT_FALSE(tool.isNull());
            const QString missing = X11Windows::WaitShown(tool);
            ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
            ASSERT_FALSE(X11Windows::Frame(quint32(tool->winId())).intersects(other.Area()))
                << "the tool window is under the other program's";
        }
        const quint32 toolId = quint32(tool->winId());
        for (int attempt = 0; attempt < 3; ++attempt) {
            static const char* const afters[] = {"nothing more", "handed to the main window", "a click into the main window",
                                                 "a click into another program"};
            SCOPED_TRACE(testing::Message() << (row.dialog == ToolDialog::WaveletsSaveP ? "Save P" : "Files") << ", "
                                            << afters[int(row.after)] << ", try " << attempt + 1);
            ASSERT_TRUE(ActivateFromServer(toolId));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return X11Windows::ActiveWindow() == toolId && QApplication::activeWindow() == tool; },
                X11Windows::kWindowManagerWait))
                << "the tool window did not get the keyboard";

            // A new parameter file's name, or the two images; Return once
            // the dialog has the keyboard.
            const QString typed = row.dialog == ToolDialog::WaveletsSaveP
                                      ? folder.file(QStringLiteral("p%1_%2.qw1").arg(int(row.after)).arg(attempt))
                                      : QStringLiteral("\"b1.png\" \"b2.png\"");
            window->lastDirectory = folder.path();
            QString fault;
            QPointer<QWidget> dialog;
            bool dialogSeen = false;
            ModalWatcher watcher([&](QWidget* modal) {
                if (dialogSeen) {
                    // Nothing else is asked: a box would block the test.
                    if (modal != dialog) {
                        auto* box = qobject_cast<QMessageBox*>(modal);
                        fault = QStringLiteral("asked \"%1\": %2").arg(modal->windowTitle(), box ? box->text() : QString());
                        modal->close();
                    }
                    return;
                }
                dialogSeen = true;
                dialog = modal;
                auto* fileDialog = qobject_cast<QFileDialog*>(modal);
                auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const quint32 id = quint32(modal->winId());
                if (!fileDialog || !edit) {
                    fault = QStringLiteral("not a file dialog: ") + modal->windowTitle();
                } else if (!QTest::qWaitFor(
                               [&] { return X11Windows::ActiveWindow() == id && QApplication::activeWindow() == modal; },
                               X11Windows::kWindowManagerWait)) {
                    fault = QStringLiteral("\"%1\" did not get the keyboard").arg(modal->windowTitle());
                } else {
                    edit->setText(typed);
                    if (PressKeysOnServer(QStringLiteral("Return")))
                        return;
                    fault = QStringLiteral("Return was not pressed");
                }
                modal->close();
            });
            const char* button = row.dialog == ToolDialog::WaveletsSaveP ? "pushButton_saveParameters" : "pushButton_Files";
            auto* opener = tool->findChild<QWidget*>(QLatin1String(button));
            ASSERT_NE(opener, nullptr);
            ASSERT_TRUE(ClickAt(opener->mapToGlobal(opener->rect().center())));
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogSeen && (!dialog || !dialog->isVisible()); },
                                        3 * X11Windows::kWindowManagerWait))
                << (fault.isEmpty() ? std::string("no file dialog came and went") : fault.toStdString());
            ASSERT_EQ(fault.toStdString(), "");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }));

            // Where the keyboard must be, and the window of the program that
            // then receives a key (none for another program).
            quint32 expected = toolId;
            QWidget* receiver = tool;
            if (row.after == After::HandedToTheMainWindow) {
                // As xfwm4 does by itself as the dialog closes: no key,
                // button or move of the user's.
                ASSERT_TRUE(ActivateFromServer(main));
                bool handed = false;
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const quint32 active = X11Windows::ActiveWindow();
                        handed = handed || active == main;
                        return handed && active == toolId && QApplication::activeWindow() == tool;
                    },
                    X11Windows::kWindowManagerWait))
                    << "the tool window did not get the keyboard back: active on the server 0x" << std::hex
                    << X11Windows::ActiveWindow() << ", the main window is 0x" << main;
            } else if (row.after == After::ClickIntoTheMainWindow) {
                // Into the log pane, clear of the tool window.
                QWidget* log = window->Form()->textEdit_Output;
                const QPoint there =
                    UncoveredPoint(QRect(log->mapToGlobal(QPoint(0, 0)), log->size()), {tool});
                ASSERT_GE(there.x(), 0) << "the tool window covers the log pane";
                ASSERT_TRUE(ClickAt(there));
                expected = main;
                receiver = window;
            } else if (row.after == After::ClickIntoAnotherProgram) {
                ASSERT_TRUE(ClickAt(other.Area().center()));
                expected = other.Window();
                receiver = nullptr;
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return X11Windows::ActiveWindow() == expected; },
                                        X11Windows::kWindowManagerWait))
                << "active on the server 0x" << std::hex << X11Windows::ActiveWindow() << " instead of 0x" << expected
                << " (tool 0x" << toolId << ", main 0x" << main << ", other 0x" << other.Window() << ")";
            // Past the second for which the program makes sure that the window
            // that asked keeps the keyboard.
            const bool moved =
                QTest::qWaitFor([&] { return X11Windows::ActiveWindow() != expected; }, 1500);
            EXPECT_FALSE(moved) << "the keyboard went to 0x" << std::hex << X11Windows::ActiveWindow();
            if (HasFailure())
                return;

            // A key goes where the keyboard is.
            const int toolKeys = keys.Of(tool), mainKeys = keys.Of(window), otherKeys = other.KeyPresses();
            ASSERT_TRUE(PressKeysOnServer(QStringLiteral("shift")));
            if (receiver) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return keys.Of(receiver) > (receiver == tool ? toolKeys : mainKeys); },
                                            X11Windows::kWindowManagerWait))
                    << "the key did not reach " << receiver->windowTitle().toStdString();
                EXPECT_EQ(keys.Of(receiver == tool ? static_cast<QWidget*>(window) : tool.data()),
                          receiver == tool ? mainKeys : toolKeys)
                    << "the key went to the other window of the program too";
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return other.KeyPresses() > otherKeys; }, X11Windows::kWindowManagerWait))
                    << "the key did not reach the other program";
                EXPECT_EQ(keys.Of(tool) + keys.Of(window), toolKeys + mainKeys) << "the program received the key";
            }
        }
    }
    qApp->removeEventFilter(&keys);
    closeTool();
}

TEST_F(WindowManagerTest, AfterAToolWindowsFileDialogTheToolWindowKeepsTheKeyboard)
{
    ToolDialogThenAct({{ToolDialog::WaveletsSaveP, After::Nothing},
                       {ToolDialog::WaveletsSaveP, After::HandedToTheMainWindow},
                       {ToolDialog::WaveletsSaveP, After::ClickIntoTheMainWindow},
                       {ToolDialog::WaveletsSaveP, After::ClickIntoAnotherProgram},
                       {ToolDialog::BatchWaveletsFiles, After::Nothing},
                       {ToolDialog::BatchWaveletsFiles, After::HandedToTheMainWindow},
                       {ToolDialog::BatchWaveletsFiles, After::ClickIntoTheMainWindow}});
}

TEST_F(WindowManagerFollowsMouseTest, AfterASaveThePointerMovedOntoAnotherProgramLeavesItTheKeyboard)
{
    SaveThenGoToAnotherProgram({{"image save", false, 200, Act::MovePointer},
                                {"image save", false, 500, Act::MovePointer},
                                {"image save", false, 0, Act::HandedOver}});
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
