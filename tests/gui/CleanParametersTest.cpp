// Removing the tools' parameter files from the program's folder.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "ui_MainWindow.h"

namespace {
// Triggers the main window's clean action on real files in the program folder, then checks which
// files remain, what the question box said and what the log holds. A test writes its files with
// Touch, clears the log, arms a watcher that presses Yes or No, and triggers the action last,
// because the checks follow straight after it. The watcher leaves the box's title, question and
// button texts in the fixture's fields, so those are meaningful only once a box was seen.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[wavelets_parameters]\n");
}

class CleanParametersTest : public MainWindowTest
{
protected:
    QString Program(const QString& name) const { return GuiTest_ProgramFolder() + QLatin1Char('/') + name; }
    void Clean() { window->Form()->actionClean_method_parameters->trigger(); }
    // Answers the question with the given button text and records it.
    ModalWatcher* Answer(const QString& button)
    {
        // The caller owns the returned watcher, and the tests hold it in a unique_ptr. The lambda
        // writes into the fixture through this, so the watcher must not outlive the test object.
        return new ModalWatcher([this, button](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            title = message->windowTitle();
            question = message->informativeText();
            // The loop goes on after the click, so buttons lists the texts of the whole box. The
            // comparison is exact: if no button reads precisely as asked, nothing is pressed here.
            for (QAbstractButton* candidate : message->buttons()) {
                buttons.append(candidate->text());
                if (candidate->text() == button)
                    candidate->click();
            }
        });
    }
    QString title, question;
    QStringList buttons;
};

TEST_F(CleanParametersTest, NothingToDoAsksNothing)
{
    // The folder is not empty, but this extension is not one the action removes, so it must report
    // nothing to do without opening a box.
    Touch(Program(QStringLiteral("contourPoints.qc9")));
    window->TextDisplayClear();
    std::unique_ptr<ModalWatcher> watcher(Answer(QStringLiteral("No")));
    Clean();
    EXPECT_EQ(watcher->Seen(), 0);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("--> OK :   Nothing to do.")});
}

TEST_F(CleanParametersTest, YesRemovesEveryParameterFileOfTheFolderOnly)
{
    // The name mine.qd2 shows that the extension decides, not the base name LastParams.
    const QStringList parameterFiles = {QStringLiteral("LastParams.qw1"), QStringLiteral("mine.qd2"),
                                        QStringLiteral("LastParams.qh1")};
    for (const QString& name : parameterFiles)
        Touch(Program(name));
    Touch(Program(QStringLiteral("contourPoints.qc9")));
    Touch(Program(QStringLiteral("notes.txt")));
    ASSERT_TRUE(QDir().mkpath(Program(QStringLiteral("sub"))));
    // This extension is one that gets cleaned, so the file's survival proves that the action does
    // not descend into subfolders.
    Touch(Program(QStringLiteral("sub/LastParams.qs1")));
    window->TextDisplayClear();

    std::unique_ptr<ModalWatcher> watcher(Answer(QStringLiteral("Yes")));
    Clean();
    EXPECT_EQ(watcher->Seen(), 1);
    EXPECT_EQ(title, QStringLiteral("Clean parameter files"));
    EXPECT_EQ(question, QStringLiteral("Remove all parameters files\nin Velmorquasin directory ?\n..."));
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons.contains(QStringLiteral("Yes")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("No")));
    for (const QString& name : parameterFiles)
        EXPECT_FALSE(QFile::exists(Program(name))) << name.toStdString();
    EXPECT_TRUE(QFile::exists(Program(QStringLiteral("contourPoints.qc9"))));
    EXPECT_TRUE(QFile::exists(Program(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(QFile::exists(Program(QStringLiteral("sub/LastParams.qs1"))));
    // Six files were written and three match: the qc9 and txt files and the one in the subfolder
    // stay out of the count.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("--> OK :    Parameter files removed   3")});
}

TEST_F(CleanParametersTest, EveryToolExtensionIsCleaned)
{
    // The expected count of 14 below is the length of this list, so an extension added here must
    // change that number too.
    const QStringList extensions = {"qw1", "qc1", "qc2", "qs1", "qd1", "qd2", "qz1",
                                    "qz2", "qn1", "qr1", "qp1", "ql1", "qv1", "qh1"};
    for (const QString& extension : extensions)
        Touch(Program(QStringLiteral("LastParams.") + extension));
    window->TextDisplayClear();
    std::unique_ptr<ModalWatcher> watcher(Answer(QStringLiteral("Yes")));
    Clean();
    EXPECT_TRUE(QDir(GuiTest_ProgramFolder()).entryList(QDir::Files).filter(QStringLiteral("LastParams")).isEmpty());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("--> OK :    Parameter files removed   14")});
}

TEST_F(CleanParametersTest, NoDeletesNothingAndWritesNothing)
{
    Touch(Program(QStringLiteral("LastParams.qz1")));
    window->TextDisplayClear();
    std::unique_ptr<ModalWatcher> watcher(Answer(QStringLiteral("No")));
    Clean();
    EXPECT_EQ(watcher->Seen(), 1);
    EXPECT_TRUE(QFile::exists(Program(QStringLiteral("LastParams.qz1"))));
    // Refusing is silent: not even an OK line is logged, unlike the case where there is nothing to
    // do.
    EXPECT_EQ(window->Form()->textEdit_Output->toPlainText(), QString());
}

TEST_F(CleanParametersTest, CountIsWhatWasDeletedAndFailuresAreNamed)
{
    Touch(Program(QStringLiteral("LastParams.qw1")));
    Touch(Program(QStringLiteral("LastParams.qn1")));
    Touch(Program(QStringLiteral("stuck.qv1")));
    // The file has to exist before it is made undeletable. Where that cannot be done the test is
    // skipped, since all three files would then be removed.
    ImmutablePath stuck(Program(QStringLiteral("stuck.qv1")));
    if (!stuck.Ok())
        GTEST_SKIP() << "cannot make a file undeletable here";
    window->TextDisplayClear();
    std::unique_ptr<ModalWatcher> watcher(Answer(QStringLiteral("Yes")));
    Clean();
    EXPECT_TRUE(QFile::exists(Program(QStringLiteral("stuck.qv1"))));
    EXPECT_FALSE(QFile::exists(Program(QStringLiteral("LastParams.qw1"))));
    const QStringList lines = LogLines();
    // An assertion rather than an expectation, because the next lines index both entries.
    ASSERT_EQ(lines.size(), 2);
    // Three files match but one resists, so the count is 2, and the failure does not stop the
    // other removals.
    EXPECT_EQ(lines[0], QStringLiteral("--> OK :    Parameter files removed   2"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("WARNING :"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("stuck.qv1"))) << lines[1].toStdString();
}
}  // namespace
