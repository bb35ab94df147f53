// The working-directory panel: fixing the start folder of the open dialogs
// for the session, and going back to following the files opened.
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "panels/userWidgets.h"
#include "settings/Settings.h"
#include "ui_MainWindow.h"

namespace {
// Drives the panel as a user would: OpenPanel triggers the menu action, Button finds what to
// click, PressOk closes the panel and NextDialogFolder shows the effect on the next open dialog.
// The mode itself lives in the window, in lastDirectory and workingDirectoryFixed, and so outlasts
// each panel.
class WorkingDirectoryTest : public MainWindowFilesTest
{
protected:
    // The cast gives null when no panel came up or when it is of another class, so callers check
    // the result before using it.
    userWidgets* OpenPanel()
    {
        window->Form()->actionLoading_directory->trigger();
        return qobject_cast<userWidgets*>(window->toolPanel.data());
    }

    // Takes the first button whose text matches exactly, and null if none does. The callers use
    // the result unchecked, so a renamed button crashes the test.
    QPushButton* Button(userWidgets* panel, const QString& text)
    {
        for (QPushButton* button : panel->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    QString Shown(userWidgets* panel) { return panel->findChild<QTextEdit*>()->toPlainText(); }

    // Clicks "Ok" and waits until the panel has gone.
    void PressOk(userWidgets* panel)
    {
        // A QPointer turns null when its object is destroyed, which makes the deletion visible
        // without touching a dangling pointer.
        QPointer<userWidgets> guard(panel);
        QTest::mouseClick(Button(panel, QStringLiteral("Ok")), Qt::LeftButton);
        // Delivers a pending deleteLater at once; ordinary event processing may hold it back until
        // control returns to an outer event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failed ASSERT leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&guard]() { return guard.isNull(); }, 5000));
    }

    // The folder the next open dialog of the main window starts in.
    QString NextDialogFolder()
    {
        // Stays empty if the action brings up something other than a QFileDialog, so the caller's
        // comparison fails.
        QString seen;
        RunWith({[&seen](QWidget* box) {
                    if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
                        seen = dialog->directory().absolutePath();
                        // Rejecting closes the dialog without opening a file, so asking for the
                        // folder leaves the loaded stream alone.
                        dialog->reject();
                    }
                }},
                [this]() { window->Form()->actionOpen_File_Or_Video->trigger(); });
        return seen;
    }

    QString StoredLastDirectory()
    {
        QVariant value;
        window->GetSettings()->GetValue(QStringLiteral("LastDirectoy"), value);
        return value.toString();
    }
};
}  // namespace

TEST_F(WorkingDirectoryTest, OpensInVariableModeOnTheImagesFolderWithTheMenusLocked)
{
    // Starts from a folder other than the images folder, so the check below proves that opening
    // the panel resets it.
    window->lastDirectory = folder.path();
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Working Directory"));
    EXPECT_EQ(panel->size(), QSize(450, 205));
    EXPECT_EQ(Shown(panel), QStringLiteral("VariableDirectoryMode"));
    EXPECT_EQ(window->lastDirectory, window->imagesDirectory);
    EXPECT_FALSE(window->workingDirectoryFixed);
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(8));
    EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(10));

    // Escape closes a plain QDialog; this panel must stay, as leaving it goes through Ok.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(panel->isVisible());
    PressOk(panel);
    EXPECT_EQ(LogLines(), (QStringList{QString(), QStringLiteral("OK  --> Variable Directory mode = usual mode !")}));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    // The folder goes through QDir to bring it to the clean absolute form that the dialog reports.
    EXPECT_EQ(NextDialogFolder(), QDir(window->imagesDirectory).absolutePath());
}

// A fixed folder stays the dialogs' start while files from elsewhere are
// opened; the setting still follows the last file read.
TEST_F(WorkingDirectoryTest, SelectedFolderIsKeptWhileFilesFromElsewhereOpen)
{
    const QString fixed = folder.file(QStringLiteral("fixed"));
    const QString other = folder.file(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(fixed));
    ASSERT_TRUE(QDir().mkpath(other));
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    // The panel must show the folder as soon as it is chosen, before Ok is pressed.
    ASSERT_TRUE(RunWith({ChooseFile(fixed)}, [&]() { Button(panel, QStringLiteral("Select"))->click(); }));
    EXPECT_TRUE(window->workingDirectoryFixed);
    EXPECT_EQ(Shown(panel), fixed);
    PressOk(panel);
    EXPECT_EQ(window->lastDirectory, fixed);
    EXPECT_EQ(LogLines(), (QStringList{QString(), QStringLiteral("OK ---> Your Working directory is :"), fixed}));

    const QString image = other + QStringLiteral("/m42.png");
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(12, 8, CV_8UC1), image, 1));
    ASSERT_TRUE(OpenFile(image));
    // Two values part here: the stored setting moves to the folder of the image, while the dialogs
    // keep starting in the fixed one.
    EXPECT_EQ(StoredLastDirectory(), other);
    EXPECT_EQ(NextDialogFolder(), fixed);

    // A new panel must come up in the fixed mode left by the previous one, not in its default.
    panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Shown(panel), fixed);
    Button(panel, QStringLiteral("Variable"))->click();
    EXPECT_FALSE(window->workingDirectoryFixed);
    EXPECT_EQ(Shown(panel), QStringLiteral("VariableDirectoryMode"));
    PressOk(panel);
    // Leaving the fixed mode goes to the images folder first. The folder of the image takes over
    // once a file has been opened again.
    EXPECT_EQ(NextDialogFolder(), QDir(window->imagesDirectory).absolutePath());
    ASSERT_TRUE(OpenFile(image));
    EXPECT_EQ(NextDialogFolder(), other);
}

TEST_F(WorkingDirectoryTest, CancelledFolderDialogChangesNothing)
{
    const QString fixed = folder.file(QStringLiteral("fixed"));
    ASSERT_TRUE(QDir().mkpath(fixed));
    // Sets the fixed mode directly in the window; the ASSERT on the shown text confirms that the
    // panel took it over before the cancel is tried.
    window->lastDirectory = fixed;
    window->workingDirectoryFixed = true;
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Shown(panel), fixed);

    ASSERT_TRUE(RunWith({CancelDialog()}, [&]() { Button(panel, QStringLiteral("Select"))->click(); }));
    EXPECT_TRUE(window->workingDirectoryFixed);
    EXPECT_EQ(Shown(panel), fixed);
    PressOk(panel);
    EXPECT_EQ(window->lastDirectory, fixed);
}

// A fixed folder deleted meanwhile is replaced by the images folder.
TEST_F(WorkingDirectoryTest, DeletedFixedFolderFallsBackToVariableMode)
{
    const QString fixed = folder.file(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(fixed));
    window->lastDirectory = fixed;
    window->workingDirectoryFixed = true;
    // The folder has to be gone before the panel opens, because the fallback is expected at
    // opening, without a click.
    ASSERT_TRUE(QDir(fixed).removeRecursively());
    userWidgets* panel = OpenPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Shown(panel), QStringLiteral("VariableDirectoryMode"));
    EXPECT_FALSE(window->workingDirectoryFixed);
    EXPECT_EQ(window->lastDirectory, window->imagesDirectory);
    PressOk(panel);
}
