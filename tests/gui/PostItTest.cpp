// The post-it note: its file beside the program, its window and the
// viewer entry it switches.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "app/SimpleDialog.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "WindowOnScreenCheck.h"

namespace {
// The tests look at the program's own file here, so folder and name must match what the program
// writes. The failed-save test also expects this name to be the sole match for "*postit*".
QString NotePath()
{
    return GuiTest_ProgramFolder() + QStringLiteral("/VMQ_postit.txt");
}

// Opened without the Text flag, so "\r\n" and "\n" stay distinguishable. The marker keeps a
// missing file from comparing equal to an empty note.
QByteArray ReadNote()
{
    QFile file(NotePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The file closes on return, so the bytes are on disk before a click opens the note. A failed
// ASSERT leaves this helper but not the calling test.
void WriteNote(const QByteArray& bytes)
{
    QFile file(NotePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class PostItTest : public MainWindowTest
{
protected:
    // The entry is looked up by its number, 12. It reads false just after the note opens, and true
    // once the note is closed, clicked again or could not be opened.
    bool StarEntryEnabled() { return window->MenuBar_ContextualActionTestIfEnabled(12); }
    void ClickPostItButton() { QTest::mouseClick(window->Form()->pushButton_PostIt, Qt::LeftButton); }
};

TEST_F(PostItTest, FirstUseCreatesTheNoteAndShowsIt)
{
    // With a note already in the folder, the default text found below would not prove that this
    // click wrote it.
    ASSERT_FALSE(QFile::exists(NotePath()));
    ClickPostItButton();
    SimpleDialog* note = window->PostIt();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(ReadNote(), QByteArray("Post-it\r\n"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(Window_PlacementFault(note, QPoint(1050, 145)), QString());
    EXPECT_EQ(note->size(), QSize(275, 70));
    EXPECT_EQ(note->windowTitle(), QStringLiteral(" POST-IT "));
    EXPECT_EQ(note->minimumSize(), QSize(220, 60));
    EXPECT_EQ(note->maximumSize(), QSize(800, 800));
    // The file holds "\r\n", but the text area reports line ends as "\n", hence the different
    // expectation from the bytes above.
    EXPECT_EQ(note->TextArea()->toPlainText(), QStringLiteral("Post-it\n"));
    EXPECT_EQ(note->TextArea()->styleSheet(),
              QStringLiteral("background-color: rgb(220, 220, 220); selection-background-color: darkblue"));
    EXPECT_EQ(note->TextArea()->font().pixelSize(), 11);
    EXPECT_TRUE(note->TextArea()->font().bold());
    EXPECT_EQ(note->TextArea()->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_FALSE(StarEntryEnabled());
}

TEST_F(PostItTest, TypedTextComesBackAfterClosingAndReopening)
{
    ClickPostItButton();
    // A QPointer turns null when the dialog is destroyed, which a raw pointer could not show.
    QPointer<SimpleDialog> note = window->PostIt();
    ASSERT_TRUE(note);
    // Removes the default "Post-it" line, which would otherwise be saved along with the typed
    // text.
    note->TextArea()->clear();
    QTest::keyClicks(note->TextArea(), QStringLiteral("Jupiter 02:10 UT"));
    QTest::keyClick(note->TextArea(), Qt::Key_Return);
    QTest::keyClicks(note->TextArea(), QStringLiteral("seeing 3/5"));
    note->close();
    // A deletion posted with deleteLater waits for the event loop. No loop runs here, so it is
    // delivered by hand before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(note.isNull());
    EXPECT_EQ(window->PostIt(), nullptr);
    EXPECT_TRUE(StarEntryEnabled());
    EXPECT_EQ(ReadNote(), QByteArray("Jupiter 02:10 UT\nseeing 3/5"));

    // Reopens by the shortcut, covering a second route. The old dialog is gone, so the text has to
    // come from the file.
    PressKeys(QStringLiteral("Alt+P"));
    ASSERT_NE(window->PostIt(), nullptr);
    EXPECT_EQ(window->PostIt()->TextArea()->toPlainText(), QStringLiteral("Jupiter 02:10 UT\nseeing 3/5"));
}

TEST_F(PostItTest, ButtonWhileOpenKeepsTheNoteAndEnablesTheStarEntry)
{
    ClickPostItButton();
    SimpleDialog* note = window->PostIt();
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(StarEntryEnabled());
    ClickPostItButton();
    // The same pointer shows that the second click made no new dialog; what changes is the menu
    // entry, from disabled to enabled.
    EXPECT_EQ(window->PostIt(), note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(StarEntryEnabled());
}

TEST_F(PostItTest, EscapeDoesNotCloseTheNote)
{
    ClickPostItButton();
    QPointer<SimpleDialog> note = window->PostIt();
    ASSERT_TRUE(note);
    // Escape goes to the text area and then to the dialog itself, since either one could act on
    // the key.
    QTest::keyClick(note->TextArea(), Qt::Key_Escape);
    QTest::keyClick(note.data(), Qt::Key_Escape);
    // Flushes pending deletions first, so a dialog closed by Escape would show up as a null
    // pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
}

TEST_F(PostItTest, ClosingTheMainWindowSavesAnOpenNote)
{
    ClickPostItButton();
    ASSERT_NE(window->PostIt(), nullptr);
    // The note is left open with unsaved text, so closing the main window has to do the saving.
    window->PostIt()->TextArea()->setPlainText(QStringLiteral("kept at exit"));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ReadNote(), QByteArray("kept at exit"));
}

TEST_F(PostItTest, UnreadableNoteOpensNoWindowAndStaysInPlace)
{
    // A folder in the note's place cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(NotePath()));
    // Closes a modal box if one appears, so the test cannot hang on it; the count of 0 below then
    // proves that none came.
    ModalWatcher watcher([](QWidget* box) { box->close(); });
    ClickPostItButton();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->PostIt(), nullptr);
    EXPECT_EQ(watcher.Seen(), 0);
    EXPECT_TRUE(QFileInfo(NotePath()).isDir());
    EXPECT_TRUE(StarEntryEnabled());
}

TEST_F(PostItTest, NoteThatCannotBeCreatedWarnsAndOpensNoWindow)
{
    ImmutablePath locked(GuiTest_ProgramFolder());
    if (!locked.Ok())
        GTEST_SKIP() << "cannot make the program folder read-only here";
    QString title, text;
    // The handler runs while the click is still in progress. It copies the title and text out
    // because the box may no longer exist once the click returns.
    ModalWatcher watcher([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        if (message) {
            title = message->windowTitle();
            text = message->text();
            EXPECT_EQ(message->icon(), QMessageBox::Warning);
        }
        box->close();
    });
    ClickPostItButton();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(title, QStringLiteral(" Velmorquasin warning "));
    EXPECT_EQ(text, QStringLiteral("Velmorquasin not allowed to write on disk !\nMay be an anti-virus or Windows permissions !\n"));
    EXPECT_EQ(window->PostIt(), nullptr);
    EXPECT_TRUE(StarEntryEnabled());
}

TEST_F(PostItTest, FailedSaveKeepsTheOldNoteAndSaysSo)
{
    WriteNote("old note\n");
    ClickPostItButton();
    ASSERT_NE(window->PostIt(), nullptr);
    window->PostIt()->TextArea()->setPlainText(QStringLiteral("new text"));
    // The lock must come after the old note is written and opened, so that saving is the step that
    // fails.
    ImmutablePath locked(GuiTest_ProgramFolder());
    if (!locked.Ok())
        GTEST_SKIP() << "cannot make the program folder read-only here";
    QString title;
    ModalWatcher watcher([&](QWidget* box) {
        title = box->windowTitle();
        box->close();
    });
    window->PostItClose();
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(title, QStringLiteral("Error 2"));
    // The log names the note and why it was not written.
    ASSERT_FALSE(LogLines().isEmpty());
    // Compares the start only, because the reason after the colon comes from the system. Both
    // paths go into one arg call, so a "%1" inside a path is not replaced again.
    EXPECT_TRUE(LogLines().back().startsWith(QStringLiteral("ERROR :   file not saved :  %1   ( cannot create a file in %2: ")
                                                 .arg(NotePath(), GuiTest_ProgramFolder())))
        << LogLines().back().toStdString();
    EXPECT_EQ(ReadNote(), QByteArray("old note\n"));
    // Hidden files are listed too, so a leftover temporary file with a dot name and "postit" in it
    // would be caught.
    const QStringList left = QDir(GuiTest_ProgramFolder()).entryList({QStringLiteral("*postit*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("VMQ_postit.txt")});
}
}  // namespace
