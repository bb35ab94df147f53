// The keyboard after the program's file dialogs and the questions they ask,
// under a real window manager (the GuiOnX11 entries named Keyboard run these
// under openbox and xfwm4, each on a display of its own; skipped elsewhere),
// driven through the X server as a user drives them. Once the window manager
// is done with the close, the window that asked has the keyboard, however
// the dialog was answered and whatever the window manager did by itself
// meanwhile: activated another window of the program (as xfwm4 does) or
// another program (as a pager does), or left the focus on a window of its
// own (as openbox does when it finds no client to have it). Unless the user
// went elsewhere: a click into another program or into the main window, or,
// with the focus following the mouse, a move onto another program, leaves
// the keyboard there. Every wait is for what the X server or the program
// reports.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "WindowManagerFixture.h"
#include "X11Windows.h"
#include "app/MainWindow.h"
#include "app/widgets/DialogFocusReturn.h"
#include "io/CurvesParams.h"
#include "io/ImageFile.h"
#include "io/ParametersFile.h"
#include "support/TestImages.h"
#include "ui_MainWindow.h"

namespace {

// Where the keyboard is: the server's input focus, the window manager's
// active window and Qt's.
QString WhereTheKeyboardIs()
{
    QWidget* active = QApplication::activeWindow();
    return QStringLiteral("input focus 0x%1, active on the server 0x%2, in Qt %3")
        .arg(X11Windows::InputFocus(), 0, 16)
        .arg(X11Windows::ActiveWindow(), 0, 16)
        .arg(active ? QStringLiteral("\"%1\" (0x%2)").arg(active->windowTitle()).arg(quint32(active->winId()), 0, 16)
                    : QStringLiteral("none"));
}

// Waits until `window` has the keyboard; else says where it is.
QString WaitKeyboard(QWidget* window)
{
    if (QTest::qWaitFor([&] { return X11Windows::HasKeyboard(window); }, X11Windows::kWindowManagerWait))
        return QString();
    return QStringLiteral("\"%1\" (0x%2) did not get the keyboard: %3")
        .arg(window->windowTitle())
        .arg(quint32(window->winId()), 0, 16)
        .arg(WhereTheKeyboardIs());
}

// Answers, through the X server, the file dialog that an act brings and the
// question it asks, each once it has the keyboard: the dialog gets `name` in
// its name field (when one is given; else it keeps the name it proposes) and
// Return, the question Yes, by its key or by a click on its button. Anything
// else (another box, a dialog that is not the program's own) is a fault, and
// is closed.
class DialogDriver
{
public:
    enum class Yes { ByKey, ByClick };
    explicit DialogDriver(const QString& name = QString(), Yes yes = Yes::ByKey)
        : name(name), yes(yes), watcher([this](QWidget* modal) { Handle(modal); })
    {
    }

    // Waits until the dialog came and went and no modal window is left;
    // empty then, else what went wrong.
    QString WaitDone() const
    {
        const bool done = QTest::qWaitFor(
            [this] {
                return !fault.isEmpty() ||
                       (dialogSeen && (!dialog || !dialog->isVisible()) && !QApplication::activeModalWidget());
            },
            3 * X11Windows::kWindowManagerWait);
        if (!fault.isEmpty())
            return fault;
        if (!dialogSeen)
            return QStringLiteral("no file dialog came");
        return done ? QString() : QStringLiteral("the file dialog did not close");
    }

    // The question's text; empty when none was asked.
    QString Asked() const { return asked; }

private:
    void Handle(QWidget* modal)
    {
        // Each once: the dialog is on top again when its question has gone.
        if (!fault.isEmpty() || modal == last || (dialogSeen && modal == dialog))
            return;
        last = modal;
        if (!dialogSeen) {
            dialogSeen = true;
            dialog = modal;
            edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // A platform's dialog has none of the program's fields.
            if (!qobject_cast<QFileDialog*>(modal) || !edit) {
                fault = QStringLiteral("not the program's own file dialog: ") + modal->windowTitle();
                modal->close();
                return;
            }
        }
        const QString missing = WaitKeyboard(modal);
        if (!missing.isEmpty()) {
            fault = missing;
            modal->close();
            return;
        }
        if (modal == dialog) {
            if (!name.isEmpty() && edit)
                edit->setText(name);
            if (!PressKeysOnServer(QStringLiteral("Return")))
                fault = QStringLiteral("Return was not pressed");
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* button = box ? box->button(QMessageBox::Yes) : nullptr;
        if (!button) {
            fault = QStringLiteral("asked \"%1\": %2").arg(modal->windowTitle(), box ? box->text() : QString());
            modal->close();
            return;
        }
        asked = box->text();
        const bool answered = yes == Yes::ByKey ? PressKeysOnServer(QStringLiteral("y"))
                                                : ClickAt(button->mapToGlobal(button->rect().center()));
        if (!answered)
            fault = QStringLiteral("the question was not answered");
    }

    const QString name;
    const Yes yes;
    bool dialogSeen = false;
    QPointer<QWidget> dialog;
    QPointer<QLineEdit> edit;
    QPointer<QWidget> last;
    QString fault;
    QString asked;
    // Last: it starts watching at once.
    ModalWatcher watcher;
};

// The main window maximised with a saved image open, another program's
// window in the screen's bottom-left corner (clear of the dialogs centred
// over the main window and of the tool windows on the right), and the keys
// each window of the program receives counted.
class KeyboardTest : public WindowManagerTest
{
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString maximised = ShowMaximized(window);
        ASSERT_TRUE(maximised.isEmpty()) << maximised.toStdString();
        image = OpenSavedRamp(folder, QStringLiteral("saturn.png"));
        ASSERT_FALSE(HasFailure());
        qApp->installEventFilter(&keys);
        if (!withAnotherProgram)
            return;
        const QRect screen = window->screen()->availableGeometry();
        other = std::make_unique<X11Windows::OtherProgram>(screen.bottomLeft() + QPoint(30, -150), 120);
        ASSERT_TRUE(other->WaitManaged()) << "the other program's window was not managed";
        // A new window takes the keyboard; the user goes back.
        ASSERT_TRUE(ActivateFromServer(quint32(window->winId())));
        const QString back = WaitKeyboard(window);
        ASSERT_TRUE(back.isEmpty()) << back.toStdString();
    }

    void TearDown() override
    {
        qApp->removeEventFilter(&keys);
        WindowManagerTest::TearDown();
    }

    // A key ("shift") goes to `window`, and to no other window of the
    // program's or the other program's; empty then, else where it went.
    QString KeyGoesTo(QWidget* receiver)
    {
        const int mine = keys.Of(receiver), all = keys.All(), others = other ? other->KeyPresses() : 0;
        if (!PressKeysOnServer(QStringLiteral("shift")))
            return QStringLiteral("no key was pressed");
        if (!QTest::qWaitFor([&] { return keys.Of(receiver) > mine; }, X11Windows::kWindowManagerWait))
            return QStringLiteral("the key did not reach \"%1\": %2").arg(receiver->windowTitle(), WhereTheKeyboardIs());
        if (keys.All() - all != keys.Of(receiver) - mine || (other && other->KeyPresses() != others))
            return QStringLiteral("the key went to another window too");
        return QString();
    }

    // Once the window manager is done, `window` has the keyboard and a key
    // goes to it; empty then, else what went wrong.
    QString HasTheKeyboard(QWidget* receiver)
    {
        QString fault = WaitKeyboard(receiver);
        if (fault.isEmpty() && !X11Windows::SyncWithWindowManager())
            fault = QStringLiteral("the window manager did not answer");
        if (fault.isEmpty() && !X11Windows::HasKeyboard(receiver))
            fault = QStringLiteral("\"%1\" lost the keyboard: %2").arg(receiver->windowTitle(), WhereTheKeyboardIs());
        return fault.isEmpty() ? KeyGoesTo(receiver) : fault;
    }

    // Where the user went the keyboard stays: once the program has stopped
    // giving it back, `window` (null: the other program) has it, after the
    // window manager too, and keys go there.
    QString KeepsTheKeyboard(QWidget* receiver)
    {
        if (receiver) {
            const QString got = WaitKeyboard(receiver);
            if (!got.isEmpty())
                return got;
        } else if (!QTest::qWaitFor([this] { return OtherProgramHasTheKeyboard(); }, X11Windows::kWindowManagerWait)) {
            return QStringLiteral("going to the other program did not give it the keyboard: ") + WhereTheKeyboardIs();
        }
        if (!QTest::qWaitFor([] { return !DialogFocusReturn_Pending(); }, X11Windows::kWindowManagerWait))
            return QStringLiteral("the program goes on giving the keyboard back after the user went elsewhere");
        if (receiver)
            return HasTheKeyboard(receiver);
        if (!X11Windows::SyncWithWindowManager())
            return QStringLiteral("the window manager did not answer");
        if (!OtherProgramHasTheKeyboard())
            return QStringLiteral("the other program lost the keyboard: ") + WhereTheKeyboardIs();
        const int received = other->KeyPresses(), program = keys.All();
        if (!PressKeysOnServer(QStringLiteral("v m q")))
            return QStringLiteral("no key was pressed");
        if (!QTest::qWaitFor([&] { return other->KeyPresses() == received + 3; }, X11Windows::kWindowManagerWait))
            return QStringLiteral("%1 of 3 keys reached the other program: %2")
                .arg(other->KeyPresses() - received)
                .arg(WhereTheKeyboardIs());
        return keys.All() == program ? QString() : QStringLiteral("the program received keys meant for the other one");
    }

    bool OtherProgramHasTheKeyboard() const
    {
        return X11Windows::ActiveWindow() == other->Window() && X11Windows::InputFocus() == other->Window();
    }

    // `handOver` gives the keyboard away with no act of the user's, once
    // `asker` has it; the focus enters `asker` again, which then keeps it.
    QString TakenBack(QWidget* asker, const std::function<bool()>& handOver)
    {
        const QString had = WaitKeyboard(asker);
        if (!had.isEmpty())
            return had;
        X11Windows::FocusEntries entries(quint32(asker->winId()));
        if (!handOver())
            return QStringLiteral("the keyboard was not handed over");
        if (!QTest::qWaitFor([&] { return entries.Count() > 0 && X11Windows::HasKeyboard(asker); },
                             X11Windows::kWindowManagerWait))
            return QStringLiteral("\"%1\" did not get the keyboard back: %2").arg(asker->windowTitle(), WhereTheKeyboardIs());
        return HasTheKeyboard(asker);
    }

    // Hands the keyboard to `window` as a pager does, and waits until its
    // focus entered.
    static bool HandTo(quint32 target)
    {
        X11Windows::FocusEntries entries(target);
        return ActivateFromServer(target) &&
               QTest::qWaitFor([&] { return entries.Count() > 0; }, X11Windows::kWindowManagerWait);
    }

    // Whether another program's window is on the screen beside the
    // program's.
    bool withAnotherProgram = true;
    TestFolder folder;
    QString image;
    std::unique_ptr<X11Windows::OtherProgram> other;
    KeysByWindow keys;
};

using Yes = DialogDriver::Yes;

// Save As proposes the loaded file's own name: Return in the save dialog
// asks whether to replace it, answered Yes by its key or by a click; ten
// times, each time from the main window's keyboard, which the next
// Ctrl+Shift+S needs. No other program is on the screen: the question and
// its dialog close together, and a window manager that looks for another
// window to focus finds none of another program's (openbox then leaves the
// focus on a window of its own).
class KeyboardAfterReplaceTest : public KeyboardTest, public testing::WithParamInterface<Yes>
{
protected:
    KeyboardAfterReplaceTest() { withAnotherProgram = false; }
};

TEST_P(KeyboardAfterReplaceTest, TheNextSaveShortcutOpensTheSaveDialog)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const QString ready = WaitKeyboard(window);
        ASSERT_EQ(ready.toStdString(), "");
        DialogDriver driver(QString(), GetParam());
        const QString before = LogLines().join(QLatin1Char('\n'));
        ASSERT_TRUE(PressKeysOnServer(QStringLiteral("ctrl+shift+s")));
        const QString fault = driver.WaitDone();
        ASSERT_EQ(fault.toStdString(), "");
        EXPECT_EQ(driver.Asked(), QStringLiteral("saturn.png already exists.\nDo you want to replace it?"));
        EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Saved-Reloaded  :    %1").arg(image)))
            << LogLines().join(QLatin1Char('\n')).mid(before.size()).toStdString();
        if (round == 0)
            GrabScreen(QStringLiteral("AfterReplace.png"));
        window->TextDisplayClear();
    }
    const QString kept = HasTheKeyboard(window);
    EXPECT_EQ(kept.toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Answered, KeyboardAfterReplaceTest, testing::Values(Yes::ByKey, Yes::ByClick),
                         [](const testing::TestParamInfo<Yes>& info) {
                             return std::string(info.param == Yes::ByKey ? "ByKey" : "ByClick");
                         });

// The user saves (the main window's Save As over the loaded file, its
// question answered Yes; the wavelets window's "Save P"), with the pointer
// resting over the main window beside another program, three times per row,
// then goes elsewhere as the row says, or the window manager hands the
// keyboard elsewhere by itself.
class KeyboardAfterSaveTest : public KeyboardTest
{
protected:
    enum class Went {
        // A click into the other program as the dialog closes, or once the
        // window that saved has the keyboard back.
        ClickAtOnce,
        ClickOnceBack,
        // The pointer moved onto the other program (with the focus
        // following the mouse).
        MovedOnto,
        // Handed to the other program as a pager asks, with no key, button
        // or move of the user's; the same after the pointer moved within the
        // main window; the focus left on the window manager's own window.
        HandedOver,
        MovedWithinThenHandedOver,
        WindowManagersOwnWindow,
    };
    struct Row {
        bool fromToolWindow;
        Went went;
    };
    void SaveThenGoElsewhere(const std::vector<Row>& rows);
};

void KeyboardAfterSaveTest::SaveThenGoElsewhere(const std::vector<Row>& rows)
{
    const QPoint rest = other->Area().center() + QPoint(400, 0);
    QPointer<QWidget> wavelets;
    for (const Row& row : rows) {
        if (row.fromToolWindow && !wavelets) {
            wavelets = window->ToolWindow_Open("on_actionWavelets_triggered");
            ASSERT_FALSE(wavelets.isNull());
            const QString missing = X11Windows::WaitShown(wavelets);
            ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
            ASSERT_FALSE(X11Windows::Frame(quint32(wavelets->winId())).intersects(other->Area()))
                << "the wavelets window is under the other program's";
        }
        QWidget* asker = row.fromToolWindow ? wavelets.data() : window.data();
        for (int attempt = 0; attempt < 3; ++attempt) {
            static const char* const wents[] = {"a click at once",       "a click once back",
                                                "the pointer moved onto it", "handed over",
                                                "moved within, then handed over", "the window manager's own window"};
            SCOPED_TRACE(testing::Message() << (row.fromToolWindow ? "Save P, " : "image save, ") << wents[int(row.went)]
                                            << ", try " << attempt + 1);
            ASSERT_TRUE(MovePointerOnServer(rest)) << "the pointer did not come to rest over the main window";
            ASSERT_TRUE(ActivateFromServer(quint32(asker->winId())));
            const QString ready = WaitKeyboard(asker);
            ASSERT_EQ(ready.toStdString(), "");

            DialogDriver driver;
            if (row.fromToolWindow) {
                auto* saveP = wavelets->findChild<QWidget*>(QStringLiteral("pushButton_saveParameters"));
                ASSERT_NE(saveP, nullptr);
                ASSERT_TRUE(ClickAt(saveP->mapToGlobal(saveP->rect().center())));
            } else {
                ASSERT_TRUE(PressKeysOnServer(QStringLiteral("ctrl+shift+s")));
            }
            const QString done = driver.WaitDone();
            ASSERT_EQ(done.toStdString(), "");

            QString fault;
            switch (row.went) {
            case Went::ClickAtOnce:
            case Went::ClickOnceBack:
                if (row.went == Went::ClickOnceBack)
                    fault = WaitKeyboard(asker);
                if (fault.isEmpty())
                    fault = ClickAt(other->Area().center()) ? KeepsTheKeyboard(nullptr) : QStringLiteral("no click");
                break;
            case Went::MovedOnto:
                fault = MovePointerOnServer(other->Area().center()) ? KeepsTheKeyboard(nullptr)
                                                                    : QStringLiteral("the pointer did not move");
                break;
            case Went::HandedOver:
            case Went::MovedWithinThenHandedOver:
                if (row.went == Went::MovedWithinThenHandedOver && !MovePointerOnServer(rest + QPoint(60, -40)))
                    fault = QStringLiteral("the pointer did not move");
                if (fault.isEmpty())
                    fault = TakenBack(asker, [this] { return HandTo(other->Window()); });
                break;
            case Went::WindowManagersOwnWindow:
                fault = TakenBack(asker, [] { return X11Windows::FocusWindowManagersWindow(); });
                break;
            }
            EXPECT_EQ(fault.toStdString(), "");
            if (HasFailure())
                return;
        }
    }
    if (auto* cancel = wavelets ? wavelets->findChild<QAbstractButton*>(QStringLiteral("pushButton_Cancel")) : nullptr)
        QTest::mouseClick(cancel, Qt::LeftButton);
}

TEST_F(KeyboardAfterSaveTest, AnotherProgramKeepsTheKeyboardOnlyWhenTheUserWentThere)
{
    SaveThenGoElsewhere({{false, Went::ClickAtOnce},
                         {false, Went::ClickOnceBack},
                         {false, Went::HandedOver},
                         {false, Went::MovedWithinThenHandedOver},
                         {false, Went::WindowManagersOwnWindow},
                         {true, Went::ClickOnceBack},
                         {true, Went::HandedOver}});
}

TEST_F(KeyboardAfterSaveTest, AMissingFolderIsRefusedAndTheSaveDialogKeepsTheKeyboard)
{
    // Save As, a name in a folder that is not there and Return: the dialog
    // says so and stays; Return closes its box, and the dialog, which has
    // the keyboard again, takes a good name.
    QString fault, refusal;
    QPointer<QWidget> dialog;
    int stage = 0;
    // Waits until `modal` has the keyboard, puts `name` in its file-name
    // field when given, and presses Return on the server.
    auto returnWhenFocused = [&](QWidget* modal, const QString& name) {
        fault = WaitKeyboard(modal);
        if (!fault.isEmpty()) {
            fault += QStringLiteral(", stage %1").arg(stage);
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
        if (stage == 0 && !modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            fault = QStringLiteral("not the program's own file dialog: ") + modal->windowTitle();
            pressed = false;
        } else if (stage == 0 && qobject_cast<QFileDialog*>(modal)) {
            dialog = modal;
            ++stage;
            pressed = returnWhenFocused(modal, QStringLiteral("nosuch/y.png"));
        } else if (stage == 1 && modal != dialog) {
            ++stage;
            auto* box = qobject_cast<QMessageBox*>(modal);
            refusal = box ? box->text() : modal->windowTitle();
            pressed = returnWhenFocused(modal, QString());
            if (pressed)
                GrabScreen(QStringLiteral("MissingFolderRefused.png"));
        } else if (stage == 2 && modal == dialog) {
            ++stage;
            pressed = returnWhenFocused(modal, QStringLiteral("y.png"));
        }
        if (!pressed)
            modal->close();
    });
    ASSERT_TRUE(PressKeysOnServer(QStringLiteral("ctrl+shift+s")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fault.isEmpty() || (stage == 3 && !QApplication::activeModalWidget()); },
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
    const QString kept = HasTheKeyboard(window);
    EXPECT_EQ(kept.toStdString(), "");
}

// Under openbox with the focus following the pointer (its followMouse), as
// a configuration of the test's own sets it.
class KeyboardAfterSaveFollowsMouseTest : public KeyboardAfterSaveTest
{
protected:
    KeyboardAfterSaveFollowsMouseTest()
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

TEST_F(KeyboardAfterSaveFollowsMouseTest, ThePointerMovedOntoAnotherProgramLeavesItTheKeyboard)
{
    SaveThenGoElsewhere({{false, Went::MovedOnto}, {false, Went::HandedOver}});
}

// A tool window's file dialog ("Save P" of the wavelets window, "Files" of
// the batch wavelets window, the curves window's parameters load), closed
// with Return; then what the row says, and where the keyboard stays.
class KeyboardAfterToolDialogTest : public KeyboardTest
{
protected:
    enum class ToolDialog { WaveletsSaveP, BatchFiles, CurvesLoad };
    enum class After {
        // Nothing pressed, the pointer moved onto the main window: the tool
        // window has the keyboard; then a click, into the main window on
        // even tries and into the other program on odd ones, leaves it
        // there.
        NothingThenAClick,
        // The window manager hands the keyboard to the main window by
        // itself (as xfwm4 does as the dialog closes), or leaves the focus
        // on its own window.
        HandedToTheMainWindow,
        WindowManagersOwnWindow,
    };
    struct Row {
        After after;
        int tries;
    };
    void ToolDialogThenAct(ToolDialog dialog, const std::vector<Row>& rows);
};

void KeyboardAfterToolDialogTest::ToolDialogThenAct(ToolDialog toolDialog, const std::vector<Row>& rows)
{
    // What the batch window's "Files" chooses, and the curves' parameters.
    for (const char* name : {"b1.png", "b2.png"})
        ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(64, 48, CV_16UC1), folder.file(QLatin1String(name)), 1));
    const QString curves = folder.file(QStringLiteral("c.qc1"));
    ASSERT_TRUE(ParametersRecord_Save(curves, CurvesParams()));
    window->lastDirectory = folder.path();

    struct Kind {
        const char* slot;
        const char* opener;
        const char* closer;
        QString typed;
    };
    const Kind kinds[] = {
        {"on_actionWavelets_triggered", "pushButton_saveParameters", "pushButton_Cancel", QString()},
        {"on_actionBatch_Wavelets_triggered", "pushButton_Files", "pushButton_Exit",
         QStringLiteral("\"b1.png\" \"b2.png\"")},
        {"on_actionCurves_triggered", "pushButton_LoadParameters", "pushButton_Cancel", curves},
    };
    const Kind& kind = kinds[int(toolDialog)];
    QPointer<QWidget> tool;
    {
        // The batch window closes what is loaded when asked (" Close it ").
        ModalWatcher closeIt([](QWidget* modal) {
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
                if (button->text() == QStringLiteral(" Close it "))
                    button->click();
        });
        tool = window->ToolWindow_Open(kind.slot);
    }
    ASSERT_FALSE(tool.isNull());
    const QString missing = X11Windows::WaitShown(tool);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    ASSERT_FALSE(X11Windows::Frame(quint32(tool->winId())).intersects(other->Area()))
        << "the tool window is under the other program's";
    auto* opener = tool->findChild<QWidget*>(QLatin1String(kind.opener));
    ASSERT_NE(opener, nullptr);
    // In the log pane, clear of the tool window.
    QWidget* log = window->Form()->textEdit_Output;
    const QPoint inMain = UncoveredPoint(QRect(log->mapToGlobal(QPoint(0, 0)), log->size()), {tool});
    ASSERT_GE(inMain.x(), 0) << "the tool window covers the log pane";
    const quint32 main = quint32(window->winId());

    int saved = 0;
    for (const Row& row : rows)
        for (int attempt = 0; attempt < row.tries; ++attempt) {
            static const char* const afters[] = {"nothing, then a click", "handed to the main window",
                                                 "the window manager's own window"};
            SCOPED_TRACE(testing::Message() << kind.opener << ", " << afters[int(row.after)] << ", try " << attempt + 1);
            ASSERT_TRUE(ActivateFromServer(quint32(tool->winId())));
            const QString ready = WaitKeyboard(tool);
            ASSERT_EQ(ready.toStdString(), "");
            // A new parameter file's name each time the wavelets window saves.
            const QString typed = toolDialog == ToolDialog::WaveletsSaveP
                                      ? folder.file(QStringLiteral("p%1.qw1").arg(saved++))
                                      : kind.typed;
            DialogDriver driver(typed);
            ASSERT_TRUE(ClickAt(opener->mapToGlobal(opener->rect().center())));
            const QString done = driver.WaitDone();
            ASSERT_EQ(done.toStdString(), "");
            EXPECT_EQ(driver.Asked(), QString());

            QString fault;
            switch (row.after) {
            case After::NothingThenAClick:
                fault = MovePointerOnServer(inMain) ? HasTheKeyboard(tool) : QStringLiteral("the pointer did not move");
                if (fault.isEmpty() && attempt % 2 == 0)
                    fault = ClickAt(inMain) ? KeepsTheKeyboard(window) : QStringLiteral("no click");
                else if (fault.isEmpty())
                    fault = ClickAt(other->Area().center()) ? KeepsTheKeyboard(nullptr) : QStringLiteral("no click");
                break;
            case After::HandedToTheMainWindow:
                fault = TakenBack(tool, [main] { return HandTo(main); });
                break;
            case After::WindowManagersOwnWindow:
                fault = TakenBack(tool, [] { return X11Windows::FocusWindowManagersWindow(); });
                break;
            }
            EXPECT_EQ(fault.toStdString(), "");
            if (HasFailure())
                return;
        }
    if (auto* close = tool->findChild<QAbstractButton*>(QLatin1String(kind.closer)))
        QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.isNull() || !tool->isVisible(); }));
}

TEST_F(KeyboardAfterToolDialogTest, TheWaveletsWindowKeepsTheKeyboardAfterItsSave)
{
    ToolDialogThenAct(ToolDialog::WaveletsSaveP, {{After::NothingThenAClick, 4},
                                                  {After::HandedToTheMainWindow, 2},
                                                  {After::WindowManagersOwnWindow, 2}});
}

TEST_F(KeyboardAfterToolDialogTest, TheBatchWindowKeepsTheKeyboardAfterItsFiles)
{
    ToolDialogThenAct(ToolDialog::BatchFiles, {{After::NothingThenAClick, 10}, {After::HandedToTheMainWindow, 2}});
}

TEST_F(KeyboardAfterToolDialogTest, TheCurvesWindowKeepsTheKeyboardAfterItsLoad)
{
    ToolDialogThenAct(ToolDialog::CurvesLoad, {{After::NothingThenAClick, 10},
                                               {After::HandedToTheMainWindow, 2},
                                               {After::WindowManagersOwnWindow, 2}});
}

}  // namespace
