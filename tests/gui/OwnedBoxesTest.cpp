// Message boxes belong to the window that asks: the tool window whose button
// or control asked, else the main window. Offscreen this checks the box's
// parent and dialog type; on X11 (run under openbox by
// GuiOnX11.ToolWindowsStayAboveUnderOpenbox) also that the box's
// WM_TRANSIENT_FOR names that window and its type is a dialog, and that the
// main window is not announced as modal.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>
#include <vector>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "X11Windows.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "ui_FileViewDialog.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"
#include "view/Scene.h"

namespace {

// One box: the action that shows it, from the window that asks.
struct OwnedBoxRow {
    const char* what;
    // Brings the application to the state the action needs and returns the
    // window that asks (opened here when it is a tool window).
    std::function<QWidget*()> open;
    // Shows the box; returns once it was answered.
    std::function<void(QWidget* asker)> act;
    // A part of the box's title, text or informative text.
    QString shows;
    // The file chosen in a file dialog the action opens before the box.
    QString choose = QString();
};

// What a box was, read while it was up.
struct OwnedBoxSeen {
    // Title, text and informative text joined by a bar, so a row can look for its words without
    // saying which of them holds the words.
    QString texts;
    QPointer<QWidget> parent;
    // Starts as a plain widget, so a type that was never read cannot pass for the expected
    // Qt::Dialog.
    Qt::WindowType type = Qt::Widget;
    quint32 transientFor = 0;
    bool x11Dialog = false;
};

class OwnedBoxesTest : public PanelTest
{
protected:
    void SetUp() override
    {
        x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        // Unavailable() returns a reason, and an empty one means the window manager can run. It is
        // started before the base class sets up, so that the main window is shown and maximized
        // under it.
        if (X11Windows::Manager::Unavailable().isEmpty()) {
            ASSERT_TRUE(windowManager.Start()) << "the window manager does not start";
        }
        PanelTest::SetUp();
        window->showMaximized();
        // WaitShown() returns an empty string on success and otherwise what was missing, which is
        // why its result is printed on failure here and further down.
        const QString missing = X11Windows::WaitShown(window);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // Runs a row's action; every box it shows is read and rejected.
    std::vector<OwnedBoxSeen> Run(const OwnedBoxRow& row, QWidget* asker)
    {
        std::vector<OwnedBoxSeen> seen;
        QPointer<QWidget> last;
        // A modal box keeps row.act() from returning, so it can only be read and answered from
        // this watcher while the action is still running.
        ModalWatcher watcher([&](QWidget* modal) {
            // A modal main window is a fault the other test finds, not a box.
            if (modal == last || modal == window)
                return;
            // Each box is handled once even if the watcher reports it again. As a QPointer, last
            // turns null when the box is destroyed, so a later box created at the same address is
            // not skipped.
            last = modal;
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Modals that are not message boxes only stand in the way of the box. A file dialog
            // gets the file of the row, as for the convolution kernel; without a file, or for any
            // other window, it is closed.
            if (!box) {
                auto* files = qobject_cast<QFileDialog*>(modal);
                if (files && !row.choose.isEmpty())
                    GuiTest_ChooseFileAndAccept(files, row.choose);
                else
                    modal->close();
                return;
            }
            OwnedBoxSeen s;
            s.texts = box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
            s.parent = box->parentWidget();
            s.type = box->windowType();
            const QString missing = x11 ? X11Windows::WaitShown(box) : QString();
            EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
            if (x11 && missing.isEmpty()) {
                const quint32 id = quint32(box->winId());
                const quint32 owner = quint32(asker->window()->winId());
                // The owner property is set through the X server and may appear a little after the
                // box is shown, so it is polled for up to two seconds. The asker's top-level
                // window is compared, because the asker itself could be a child widget.
                EXPECT_TRUE(QTest::qWaitFor([&] { return X11Windows::TransientFor(id) == owner; }, 2000))
                    << "the box never names its asker as its owner";
                s.transientFor = X11Windows::TransientFor(id);
                s.x11Dialog = X11Windows::HasWindowType(id, "_NET_WM_WINDOW_TYPE_DIALOG");
            }
            seen.push_back(s);
            // Comes last, since rejecting ends the box's event loop and the box may be gone
            // afterwards. Until then row.act() cannot go on.
            box->reject();
        });
        row.act(asker);
        return seen;
    }

    // Closes a tool window as its title bar would, answering what it asks.
    void CloseToolWindow(QWidget* tool)
    {
        // Closing a tool window may bring up a question of its own. Whatever comes up is closed,
        // except the main window, which the later rows still need.
        ModalWatcher watcher([this](QWidget* modal) {
            if (modal != window)
                modal->close();
        });
        // File views are closed for every row, even when no tool window is passed in; only then
        // does the function return for null or the main window.
        window->FileView_CloseAll();
        if (!tool || tool == window)
            return;
        QPointer<QWidget> guard(tool);
        CloseFromWindowManager(tool);
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }))
            << "the window manager's close left the tool window open";
        // Still alive means either hidden or never closed. Closing it directly keeps a failed row
        // from leaving its window open for the next one.
        if (guard)
            guard->close();
    }

    // A top-level window shown with that title, or null.
    static QWidget* ShownWindow(const QString& title)
    {
        // Hidden windows are skipped, since one closed by an earlier row may still be listed under
        // the same title.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == title)
                return top;
        return nullptr;
    }

    // Finds a child by object name. A missing one is recorded as a failure but does not stop the
    // test, so callers have to check for null.
    template <class Widget>
    static Widget* Child(QWidget* window, const char* name)
    {
        auto* child = window ? window->findChild<Widget*>(QLatin1String(name)) : nullptr;
        if (!child)
            ADD_FAILURE() << "no " << name;
        return child;
    }

    // Looks for QAbstractButton so that it serves push buttons and check boxes alike; both kinds
    // occur in the rows.
    static void ClickChild(QWidget* window, const char* name)
    {
        if (auto* button = Child<QAbstractButton>(window, name)) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }

    bool x11 = false;
    // Ends with the fixture, after TearDown closed the main window.
    X11Windows::Manager windowManager;
};

}  // namespace

TEST_F(OwnedBoxesTest, EveryBoxBelongsToTheWindowThatAsks)
{
    QWidget* main = window;
    // The three helpers put the application into a known state and return the main window as the
    // asker. Each begins by closing what is loaded, so a row does not depend on the one before.
    // The loading ones return null on failure, which the loop reports.
    auto nothing = [this, main]() -> QWidget* {
        window->CloseAnyFileLoaded();
        return main;
    };
    auto image = [this, main]() -> QWidget* {
        window->CloseAnyFileLoaded();
        return LoadImage(TestImage_Ramp(160, 120, CV_8UC3), QStringLiteral("colour.png")) ? main : nullptr;
    };
    auto stream = [this, main]() -> QWidget* {
        window->CloseAnyFileLoaded();
        return LoadStream(8, 128, 96) ? main : nullptr;
    };
    // Calls the slot by its name on the main window. The box is modal, so the call returns only
    // after Run() has answered it.
    auto invoke = [this](const char* slot) {
        return [this, slot](QWidget*) { QMetaObject::invokeMethod(window.data(), slot); };
    };
    // Shares the shape of invoke but goes through ToolWindow_Open(), the way tool windows are
    // opened. In these rows the main window asks, before or instead of a tool window.
    auto tool = [this](const char* slot) { return [this, slot](QWidget*) { window->ToolWindow_Open(slot); }; };

    const std::vector<OwnedBoxRow> rows = {
        // The main window's actions.
        {"Help", nothing, [this](QWidget*) { window->Form()->actionHelp->trigger(); },
         QStringLiteral(" Velmorquasin Help ")},
        {"zoom help button", nothing,
         [this](QWidget*) { QTest::mouseClick(window->Form()->pushButton_helpZoom, Qt::LeftButton); },
         QStringLiteral("Zoom and Post-It shortcuts")},
        {"a window that reads its own files, with a file open", image, tool("on_actionKernel_Line_generate_triggered"),
         QStringLiteral(" One file or video is opened ")},
        {"cleaning the parameter files",
         [nothing] {
             // Puts an empty .qw1 file into the program folder before the cleaning is triggered,
             // so that there is a parameter file to ask about.
             QFile file(GuiTest_ProgramFolder() + QStringLiteral("/kept.qw1"));
             file.open(QIODevice::WriteOnly);
             return nothing();
         },
         [this](QWidget*) { window->Form()->actionClean_method_parameters->trigger(); },
         QStringLiteral("Clean parameter files")},
        {"compatibility test of files", nothing, invoke("on_actionVerify_Files_Compatibility_triggered"),
         QStringLiteral("COMPATIBILITY TEST OF FILES")},
        {"a dark with nothing loaded", nothing, invoke("on_actionLoad_a_Dark_triggered"),
         QStringLiteral(" Selection error ")},
        {"batch text and frame", nothing, invoke("on_actionBatch_Add_Text_and_Frame_triggered"),
         QStringLiteral("The Batch is in the method")},
        {"star test with nothing loaded", nothing, tool("on_actionStarTest_triggered"),
         QStringLiteral(" Please load image(s) ! ")},
        {"zoom to an area without one", image, [this](QWidget*) { window->InstantRoiZoom(); },
         QStringLiteral("Select area to zoom !")},
        {"local adjustment", image, tool("LocalAdjust_triggered"), QStringLiteral("Choose a process")},
        {"closing the video mode", stream, invoke("on_actionCloseVideoMode_triggered"),
         QStringLiteral("Video mode closed")},

        // The tool windows' buttons and controls.
        {"gamma panel without the area it needs",
         [this] {
             window->CloseAnyFileLoaded();
             // The casts in these functions give every return the same type, QWidget*, which the
             // deduced return type of a lambda requires; a bare nullptr would not compile beside
             // the panel pointer.
             if (!LoadImage(cv::Mat(2000, 3000, CV_8UC1, cv::Scalar(60))))
                 return static_cast<QWidget*>(nullptr);
             SetRoiFactorX100(100);
             return static_cast<QWidget*>(OpenPanel("on_actionGamma_triggered"));
         },
         [](QWidget* panel) {
             static_cast<userWidgets*>(panel)->gainSlider->setValue(120);
             Settle();
         },
         QStringLiteral("Select an area (ROI) before adjustments !")},
        {"wavelets dialog without the area it needs",
         [this] {
             window->CloseAnyFileLoaded();
             if (!LoadImage(cv::Mat(1080, 1000, CV_16UC1, cv::Scalar(3000)), QStringLiteral("l.tif")))
                 return static_cast<QWidget*>(nullptr);
             // The factor of 60 applies only while the dialog opens and makes it work by area for
             // this 16-bit image. It is back at 100 before the spin box is changed.
             SetRoiFactorX100(60);
             QWidget* dialog = window->ToolWindow_Open("on_actionWavelets_triggered");
             SetRoiFactorX100(100);
             return dialog;
         },
         [](QWidget* dialog) {
             if (auto* size = Child<QSpinBox>(dialog, "spinBox_szFine"))
                 size->setValue(1);
             Settle();
         },
         QStringLiteral("Select an area (ROI) to apply adjustments !")},
        {"convolution panel given a kernel too narrow",
         [this, image] {
             // Writes the kernel file that the last field of this row names. Run() chooses it in
             // the file dialog opened by the button, and the box comes after that.
             return image() && SaveMatToFile(TestImage_Ramp(6, 40, CV_8UC1), folder.file("k6x40.png"), 1)
                        ? static_cast<QWidget*>(OpenPanel("on_actionConvolution_triggered"))
                        : nullptr;
         },
         [](QWidget* panel) { QTest::mouseClick(static_cast<userWidgets*>(panel)->loadKernelButton, Qt::LeftButton); },
         QStringLiteral(" Selection Error "), folder.file("k6x40.png")},
        {"statistics Redo with an area",
         [this, image] {
             if (!image())
                 return static_cast<QWidget*>(nullptr);
             QWidget* panel = window->ToolWindow_Open("on_actionStatistics_triggered");
             // The area is set after the panel opened, so it is there when Redo is clicked and the
             // panel has to ask about it.
             window->GetScene()->SetROI(cv::Rect(10, 10, 40, 30));
             return panel;
         },
         [](QWidget* panel) { Click(panel, QStringLiteral("Redo")); }, QStringLiteral("Only for ROI ?")},
        {"file view Edit with a file open",
         [this, image] {
             // The image is loaded before the view opens, because Edit shows its box only when a
             // file is already open. The view just opened is the last in the list.
             if (!image() ||
                 !window->OpenFileViewGUI_FromFile(TestImage_Ramp(200, 150, CV_8UC3), folder.file("view.png")))
                 return static_cast<QWidget*>(nullptr);
             return window->fileViewWindows.last().data();
         },
         [](QWidget* view) {
             QTest::mouseClick(static_cast<FileViewDialog*>(view)->Form()->pushButton_Edit, Qt::LeftButton);
         },
         QStringLiteral("A file is opened !")},
        {"file view hand button",
         [this, nothing] {
             nothing();
             if (!window->OpenFileViewGUI_FromFile(TestImage_Ramp(200, 150, CV_8UC3), folder.file("view.png")))
                 return static_cast<QWidget*>(nullptr);
             return window->fileViewWindows.last().data();
         },
         [](QWidget* view) {
             QTest::mouseClick(static_cast<FileViewDialog*>(view)->Form()->pushButton_HandDragMode, Qt::LeftButton);
         },
         QStringLiteral("Zoom shortcuts")},
        {"offset, dark and flat batch help",
         [this, nothing] {
             nothing();
             return window->ToolWindow_Open("on_actionOffset_Dark_Flat_Batch_triggered");
         },
         [](QWidget* dialog) { ClickChild(dialog, "pushButton_help"); }, QStringLiteral(" DECODE PARAMETERS : HELP ")},
        {"analysis window reset with a frame rejected",
         [this, stream] {
             // The stream has eight frames, so index 3 exists. It is unticked before the analysis
             // window opens, which gives Reset a rejected frame to ask about.
             if (!stream())
                 return static_cast<QWidget*>(nullptr);
             // As the player's selection leaves it.
             window->GetOpenedStream()->framesList[3].checked = false;
             window->on_actionRegister_triggered();
             return static_cast<QWidget*>(window->analysisWindow.data());
         },
         [](QWidget* analysis) { ClickChild(analysis, "pushButton_ResetParams"); }, QStringLiteral(" Limit images ")},
        {"deep-sky window file-name help",
         [this, nothing] {
             nothing();
             return window->ToolWindow_Open("on_action_AnalyzeRegister_DeepSky_triggered");
         },
         [](QWidget* deepSky) { ClickChild(deepSky, "pushButton_helpFilenames"); },
         QStringLiteral(" The text will be inserted ")},
        {"export to files Process",
         [this, stream] {
             if (!stream())
                 return static_cast<QWidget*>(nullptr);
             // The window is looked up by its title, since the action gives no pointer to it here.
             window->on_actionAVI_SER_to_Files_triggered();
             return ShownWindow(QStringLiteral(" Export to Files "));
         },
         [](QWidget* exporter) { ClickChild(exporter, "pushButton"); }, QStringLiteral("file(s) ?")},
        {"export to files region box without an area",
         [this, stream] {
             if (!stream())
                 return static_cast<QWidget*>(nullptr);
             window->on_actionAVI_SER_to_Files_triggered();
             return ShownWindow(QStringLiteral(" Export to Files "));
         },
         [](QWidget* exporter) { ClickChild(exporter, "checkBox_useROI"); },
         QStringLiteral(" Select a ROI and check after ! ")},
    };

    for (const OwnedBoxRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Held as a QPointer because the action may close or delete the window that asks; the
        // check further down notices that.
        QPointer<QWidget> asker = row.open();
        // A window that did not open fails only its own row. File views are still closed and the
        // loop goes on with the next row.
        if (!asker) {
            ADD_FAILURE() << "nothing to ask from";
            CloseToolWindow(nullptr);
            continue;
        }
        const QString missing = X11Windows::WaitShown(asker);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        const std::vector<OwnedBoxSeen> seen = Run(row, asker);
        if (seen.empty()) {
            ADD_FAILURE() << "no box came";
        } else {
            // Only the first box is judged. Further ones were rejected in Run() just to let the
            // action finish.
            const OwnedBoxSeen& box = seen.front();
            EXPECT_TRUE(box.texts.contains(row.shows)) << box.texts.toStdString();
            ASSERT_FALSE(asker.isNull());
            EXPECT_EQ(box.parent.data(), asker->window())
                << "owned by " << (box.parent ? box.parent->windowTitle().toStdString() : std::string("nobody"));
            EXPECT_EQ(box.type, Qt::Dialog);
            if (x11) {
                EXPECT_EQ(box.transientFor, quint32(asker->window()->winId())) << "WM_TRANSIENT_FOR";
                EXPECT_TRUE(box.x11Dialog) << "window type";
            }
        }
        // All rows share the main window, so null is passed in its place and only a real tool
        // window is closed.
        CloseToolWindow(asker == window ? nullptr : asker.data());
    }
    window->CloseAnyFileLoaded();
}

TEST_F(OwnedBoxesTest, TheMainWindowIsNotModal)
{
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    EXPECT_FALSE(window->isModal());
    // The Qt properties above hold on every platform, but the window state below exists only under
    // X11.
    if (!x11)
        return;
    const quint32 id = quint32(window->winId());
    const QString missing = X11Windows::WaitShown(window);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    EXPECT_FALSE(X11Windows::HasState(id, "_NET_WM_STATE_MODAL"));
    // Nor after a tool window came and went.
    QPointer<QWidget> tool = window->ToolWindow_Open("on_actionBatch_Wavelets_triggered");
    ASSERT_FALSE(tool.isNull());
    const QString toolMissing = X11Windows::WaitShown(tool);
    ASSERT_TRUE(toolMissing.isEmpty()) << toolMissing.toStdString();
    // The state is read again after this close, because a modal mark left behind by the tool
    // window would show only then.
    CloseToolWindow(tool);
    EXPECT_FALSE(X11Windows::HasState(id, "_NET_WM_STATE_MODAL"));
}
