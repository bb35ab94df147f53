/*
 * Drives a file dialog the way a user would, by typing names and clicking buttons, and checks
 * which files it hands out. The fixture fills a temporary folder with a numbered sequence and some
 * files that do not fit it, then opens a fresh dialog on it. A test calls Show(), then Choose(),
 * then ClickAndAnswer(), which answers the message boxes and returns what they said. The results
 * are read from GetFilesSelected(), which stays empty until a selection has been confirmed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QListView>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>

#include "GuiTestSupport.h"
#include "app/widgets/MyFileDialog.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// Copies of what a message box showed, kept because the box itself is closed by the answer.
struct BoxSeen {
    QString title;
    QString text;
    QString informative;
    QMessageBox::Icon icon;
};

class MyFileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().isEmpty());
        // The number is padded to four digits, so 7 becomes img_0007.png and the names sort in
        // numeric order.
        for (int n = 1; n <= 12; ++n)
            Touch(QStringLiteral("img_%1.png").arg(n, 4, 10, QLatin1Char('0')));
        // Each name probes one rule: the same stem with another suffix, a type outside the
        // narrower filter, a name without a number, a number without neighbours, two different
        // stems, and suffixes that differ in case.
        for (const char* name : {"img_0003.tif", "notes.txt", "moon.png", "lonely7.png", "a1.png", "b2.png", "f1.png",
                                 "f2.PNG"})
            Touch(QLatin1String(name));
        Renew();
    }

    // A fresh dialog on the test folder, as the callers set it up: owned by
    // the window that asks.
    void Renew()
    {
        // Replacing the pointer destroys the previous dialog, so nothing selected earlier is
        // carried over.
        dialog = std::make_unique<MyFileDialog>(&owner);
        dialog->setDirectory(folder.path());
        dialog->setNameFilter(QStringLiteral("Files(*.png *.PNG *.tif *.txt)"));
    }

    void Touch(const QString& name)
    {
        ASSERT_TRUE(TestFile_Write(folder.file(name), "not decoded here"));
    }

    // Found among the child widgets, which works because the dialog is drawn by Qt and is not the
    // native one.
    QPushButton* AcceptButton() { return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open); }

    void Choose(const QString& typed)
    {
        // This is the object name Qt gives the name field inside its own file dialog.
        QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, typed);
        // The dialog reads the folder in the background, so Open is awaited; a click on a disabled
        // button would do nothing.
        ASSERT_TRUE(QTest::qWaitFor([this]() { return AcceptButton()->isEnabled(); }, 5000));
    }

    // Clicks `button`; every message box that comes up is recorded and
    // answered with `answer` (or its only button).
    std::vector<BoxSeen> ClickAndAnswer(QAbstractButton* button, QMessageBox::StandardButton answer)
    {
        std::vector<BoxSeen> seen;
        // The watcher must exist before the click, because the click does not return while a
        // message box is open.
        ModalWatcher watcher([this, &seen, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || !box->isVisible())
                return;
            // The dialog's boxes are its own.
            EXPECT_EQ(box->parentWidget(), dialog.get()) << box->windowTitle().toStdString();
            // Recorded before the reply is clicked, since that click closes the box.
            seen.push_back({box->windowTitle(), box->text(), box->informativeText(), box->icon()});
            // A box without the wanted button is answered by its first one, so that the test does
            // not hang in it.
            QAbstractButton* reply = box->button(answer);
            if (!reply)
                reply = box->buttons().value(0);
            QTest::mouseClick(reply, Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return seen;
    }

    void Show()
    {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    TestFolder folder;
    // Declared before the dialog so that it is destroyed after it. The other way round, the parent
    // would delete the dialog and the unique_ptr would delete it a second time.
    QWidget owner;
    std::unique_ptr<MyFileDialog> dialog;
};

TEST_F(MyFileDialogTest, IsTheToolkitsOwnMultiSelectionDialog)
{
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->windowTitle(),
              QLatin1String("  Select one file to select a Sequence   or   use multiple-selection keys :  SHIFT, CTRL..."));
    EXPECT_EQ(AcceptButton()->text(), QLatin1String("Open Sequence"));
    EXPECT_TRUE(dialog->GetFilesSelected().isEmpty());
}

TEST_F(MyFileDialogTest, OneFilePicksItsWholeNumberedSequence)
{
    Show();
    Choose(QStringLiteral("img_0007.png"));
    const std::vector<BoxSeen> seen = ClickAndAnswer(AcceptButton(), QMessageBox::Ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QLatin1String(" \n 12  files selected ! "));
    EXPECT_EQ(seen[0].informative, QLatin1String("Validate your selection ?"));
    EXPECT_FALSE(dialog->isVisible());
    QStringList expected;
    // The list holds the 12 png files in numeric order; img_0003.tif has a matching stem but
    // another suffix and must stay out.
    for (int n = 1; n <= 12; ++n)
        expected << folder.file(QStringLiteral("img_%1.png").arg(n, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(dialog->GetFilesSelected(), expected);
}

TEST_F(MyFileDialogTest, SingleFileOutsideASequenceKeepsTheDialogOpenSilently)
{
    // One name has no number and the other has a number but no neighbours, so neither forms a
    // sequence.
    for (const char* name : {"moon.png", "lonely7.png"}) {
        Renew();
        Show();
        Choose(QLatin1String(name));
        EXPECT_TRUE(ClickAndAnswer(AcceptButton(), QMessageBox::Ok).empty()) << name;
        EXPECT_TRUE(dialog->isVisible()) << name;
        EXPECT_TRUE(dialog->GetFilesSelected().isEmpty()) << name;
    }
}

TEST_F(MyFileDialogTest, MultiSelectionMustBeOneSequence)
{
    // Quotes separate several names in the field. The first pair differs in the stem, the second
    // just in the case of the suffix, and both are refused.
    for (const char* typed : {"\"a1.png\" \"b2.png\"", "\"f1.png\" \"f2.PNG\""}) {
        Renew();
        Show();
        Choose(QLatin1String(typed));
        const std::vector<BoxSeen> seen = ClickAndAnswer(AcceptButton(), QMessageBox::Ok);
        ASSERT_EQ(seen.size(), 1u) << typed;
        EXPECT_EQ(seen[0].title, QLatin1String("--  Compatibility Error  --"));
        EXPECT_EQ(seen[0].text, QLatin1String("Names or types or suffix ( extensions ) \nare different\nfor a sequence !"));
        EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->GetFilesSelected().isEmpty());
    }
    // A valid multi-selection is handed out as chosen, not sorted.
    Renew();
    Show();
    Choose(QStringLiteral("\"img_0010.png\" \"img_0002.png\" \"img_0005.png\""));
    const std::vector<BoxSeen> seen = ClickAndAnswer(AcceptButton(), QMessageBox::Ok);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QLatin1String(" \n 3  files selected ! "));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->GetFilesSelected(), (QStringList{folder.file("img_0010.png"), folder.file("img_0002.png"),
                                                      folder.file("img_0005.png")}));
}

TEST_F(MyFileDialogTest, DecliningTheConfirmationKeepsTheDialogOpen)
{
    Show();
    Choose(QStringLiteral("img_0001.png"));
    // Cancel answers the confirmation, not the dialog, so the user can choose again.
    ASSERT_EQ(ClickAndAnswer(AcceptButton(), QMessageBox::Cancel).size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->GetFilesSelected().isEmpty());
    // Escape does not end the dialog either.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Closing by the title bar now hands out nothing.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->GetFilesSelected().isEmpty());
}

TEST_F(MyFileDialogTest, CancelReturnsAnEmptyList)
{
    Show();
    Choose(QStringLiteral("img_0003.png"));
    QPushButton* cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    // The name is typed in and valid, but leaving by Cancel must neither ask for confirmation nor
    // hand it out.
    EXPECT_TRUE(ClickAndAnswer(cancel, QMessageBox::Ok).empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->GetFilesSelected().isEmpty());
}

TEST_F(MyFileDialogTest, NameFilterMatchesSuffixesInBothCases)
{
    // The filter names lower case suffixes alone, so f2.PNG shows up only if case is ignored.
    dialog->setNameFilter(QStringLiteral("Files(*.png *.tif)"));
    Show();
    QListView* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    // Reads the rows under the view's root, so it gives what the user sees after filtering. The
    // folder loads in the background, hence the wait below.
    const auto shown = [view]() {
        QStringList names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        return names;
    };
    // 12 + img_0003.tif + moon, lonely7, a1, b2, f1, f2.PNG; not notes.txt.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return shown().size() == 19; }, 5000)) << shown().join(' ').toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("f2.PNG")));
    EXPECT_FALSE(shown().contains(QStringLiteral("notes.txt")));
}

TEST_F(MyFileDialogTest, ModalRunEndsWithTheValidatedList)
{
    std::vector<BoxSeen> seen;
    // Queued before exec(), which blocks: the timer fires once the dialog's own event loop runs,
    // and the steps then close the dialog from inside.
    QTimer::singleShot(0, dialog.get(), [this, &seen]() {
        Choose(QStringLiteral("img_0012.png"));
        seen = ClickAndAnswer(AcceptButton(), QMessageBox::Ok);
    });
    dialog->exec();  // the result code is not used: the list is
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(dialog->GetFilesSelected().size(), 12);
}
}  // namespace
