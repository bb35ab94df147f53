// The batch rename dialog on files the tests write: sequence and list modes,
// taken names (nothing is ever overwritten), the root filter, the list rules
// and the action's offer to close what is loaded.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "BatchTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "batch/BatchRun.h"
#include "dialogs/DialogRename.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_DialogRename.h"
#include "ui_MainWindow.h"

namespace {

// Drives the dialog as a user would: the menu action opens it, real mouse clicks press its
// buttons, and scripted answers fill the file chooser. A test writes small grey images, loads them
// as a list or a sequence, renames, then reads the log, the dialog's list and the grey levels left
// on disk.
class DialogRenameTest : public PanelTest
{
protected:
    DialogRename* Open()
    {
        // Works while nothing is loaded. With an image open the same action asks a question first,
        // so the last test triggers it inside RunWith instead of calling Open().
        window->Form()->actionBatch_Rename_a_List_of_Files_sequence->trigger();
        return Find();
    }
    DialogRename* Find() const
    {
        // Hidden children are skipped, so a dialog that is closed but not yet deleted does not
        // pass for an open one.
        for (DialogRename* d : window->findChildren<DialogRename*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Each file gets its own grey level, so a lost or overwritten file shows.
    QStringList Write(const QStringList& names)
    {
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            paths << folder.file(names[i]);
            // The level follows the position in names: 10, 30, 50 and so on, up to 250 for the
            // thirteenth file. Each call starts again at 10, so two Write calls in one test
            // produce files with equal levels.
            EXPECT_TRUE(SaveMatToFile(cv::Mat(20, 24, CV_8UC1, cv::Scalar(10 + 20 * i)), paths.last(), 1));
        }
        return paths;
    }
    // The grey level of a file, -1 when it cannot be read.
    int Level(const QString& name) const
    {
        cv::Mat image;
        if (!GetMatFromOneFileFromDisk(image, folder.file(name), 1, 1.0, nullptr))
            return -1;
        // One pixel is enough because Write fills the whole image with one value. A uchar lies in
        // 0..255, so the -1 above cannot be mistaken for a level.
        return image.at<uchar>(0, 0);
    }
    bool Exists(const QString& name) const { return QFileInfo::exists(folder.file(name)); }
    // Leaves the dialog in list mode. Tests that want sequence numbering on hand-picked files
    // click the sequence button after this call, which keeps the loaded list.
    bool LoadList(DialogRename* d, const QStringList& names)
    {
        QTest::mouseClick(d->Form()->radioButton_list_any, Qt::LeftButton);
        return RunWith({ChooseFiles(folder.path(), names)},
                       [d] { QTest::mouseClick(d->Form()->pushButton_loadFiles, Qt::LeftButton); });
    }
    // Takes the name of a single member; the dialog itself finds the rest of the sequence on disk.
    bool LoadSequence(DialogRename* d, const QString& oneName)
    {
        QTest::mouseClick(d->Form()->radioButton_list_sequence, Qt::LeftButton);
        return RunWith(ChooseSequence(folder.file(oneName)),
                       [d] { QTest::mouseClick(d->Form()->pushButton_loadFiles, Qt::LeftButton); });
    }
    void Rename(DialogRename* d, const QString& root)
    {
        // setText replaces the whole root at once and still passes the dialog's character filter.
        // The list mode and the renumber box stay as the test left them.
        d->Form()->lineEdit_filenameRoot->setText(root);
        QTest::mouseClick(d->Form()->pushButton_rename, Qt::LeftButton);
    }
};

// renumber is the state given to checkBox_indices, and third is the name then expected for
// m_010.png.
struct RenameSequenceCase {
    bool renumber;
    const char* third;
};

class DialogRenameSequence : public DialogRenameTest, public ::testing::WithParamInterface<RenameSequenceCase>
{
};

}  // namespace

TEST_P(DialogRenameSequence, KeepsOrRenumbersTheTrailingNumbers)
{
    // The gap between 2 and 10 is what tells the modes apart: the first two files become jup1 and
    // jup2 either way, and the third differs. The leading zeros are dropped in both.
    Write({QStringLiteral("m_001.png"), QStringLiteral("m_002.png"), QStringLiteral("m_010.png")});
    DialogRename* d = Open();
    ASSERT_NE(d, nullptr);
    // The middle file is picked on purpose; the list must still begin with m_001.png.
    ASSERT_TRUE(LoadSequence(d, QStringLiteral("m_002.png")));
    ASSERT_EQ(d->Files().size(), 3);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("OK : First file is :   %1").arg(folder.file(QStringLiteral("m_001.png")))));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("OK : Loaded files ;   3")));
    // The first file is shown, and the menus stay locked.
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    EXPECT_EQ(window->GetOpenedStream()->currentImage.at<uchar>(0, 0), 10);
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());

    d->Form()->checkBox_indices->setChecked(GetParam().renumber);
    // Compared as a difference, so beeps from earlier work in the same process do not matter.
    const int beeps = Batch_BeepCount();
    Rename(d, QStringLiteral("jup"));
    EXPECT_EQ(LogLines().value(0), QStringLiteral("OK  --->  All files are renamed :   3 files"));
    EXPECT_EQ(LogLines().value(1), QStringLiteral("First file is :  %1 ").arg(folder.file(QStringLiteral("jup1.png"))));
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);
    EXPECT_EQ(Level(QStringLiteral("jup1.png")), 10);
    EXPECT_EQ(Level(QStringLiteral("jup2.png")), 30);
    // Level 50 belongs to m_010.png, so the content moved along with its name and the order was
    // kept.
    EXPECT_EQ(Level(QString::fromLatin1(GetParam().third)), 50);
    EXPECT_FALSE(Exists(QStringLiteral("m_001.png")));
    EXPECT_TRUE(d->Files().isEmpty());

    // The list is spent: a second rename needs a new load.
    QTest::mouseClick(d->Form()->pushButton_rename, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Load files !")});
    d->Exit();
}

// Keeping the numbers turns m_010 into jup10; renumbering gives the third file position 3, hence
// jup3.
INSTANTIATE_TEST_SUITE_P(Modes, DialogRenameSequence,
                         ::testing::Values(RenameSequenceCase{false, "jup10.png"}, RenameSequenceCase{true, "jup3.png"}));

TEST_F(DialogRenameTest, ListModeNumbersFromOneAndNeverOverwrites)
{
    Write({QStringLiteral("a.tif"), QStringLiteral("b.tif"), QStringLiteral("x1.tif")});
    DialogRename* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(LoadList(d, {QStringLiteral("a.tif"), QStringLiteral("b.tif")}));
    EXPECT_FALSE(d->Form()->checkBox_indices->isEnabled());
    // Set by code although the box is disabled, to show that list mode ignores it. Neither a.tif
    // nor b.tif has a number to keep, yet b.tif still gets 2 from its position.
    d->Form()->checkBox_indices->setChecked(false);
    Rename(d, QStringLiteral("x"));
    // x1.tif was taken: a.tif keeps its name and x1.tif its content.
    EXPECT_EQ(LogLines().value(0), QStringLiteral("WARNING :  files renamed  only :  1 / 2"));
    EXPECT_EQ(Level(QStringLiteral("a.tif")), 10);
    EXPECT_EQ(Level(QStringLiteral("x1.tif")), 50);
    // A refused name does not shift the count: b.tif is second in the list and becomes x2.tif even
    // though a.tif failed to take x1.tif.
    EXPECT_EQ(Level(QStringLiteral("x2.tif")), 30);

    // Both names taken: nothing renamed, nothing lost.
    ASSERT_TRUE(LoadList(d, {QStringLiteral("a.tif"), QStringLiteral("x2.tif")}));
    // a.tif again aims at x1.tif, and x2.tif aims at its own present name, which counts as taken
    // too.
    Rename(d, QStringLiteral("x"));
    EXPECT_EQ(LogLines().value(0), QStringLiteral("ERROR :  No file renamed !"));
    // With no file renamed there is no second line naming the first file.
    EXPECT_EQ(LogLines().size(), 1);
    EXPECT_EQ(Level(QStringLiteral("a.tif")), 10);
    EXPECT_EQ(Level(QStringLiteral("x1.tif")), 50);
    EXPECT_EQ(Level(QStringLiteral("x2.tif")), 30);
    d->Exit();
}

TEST_F(DialogRenameTest, TwoFilesForOneNameAndTheSameNamesAgain)
{
    // The two names differ as text but both end in the number 1, so they compete for one target.
    Write({QStringLiteral("m_1.png"), QStringLiteral("m_01.png")});
    DialogRename* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(LoadList(d, {QStringLiteral("m_1.png"), QStringLiteral("m_01.png")}));
    // The chooser's order is taken as it comes (its model may have sorted
    // the two names or not yet).
    ASSERT_EQ(d->Files().size(), 2);
    // The expectations below follow the order found here: whichever file comes first wins
    // jup1.png, with level 10 for m_1.png or 30 for m_01.png.
    const bool typedOrder = d->Files().first() == folder.file(QStringLiteral("m_1.png"));
    const QString second = typedOrder ? QStringLiteral("m_01.png") : QStringLiteral("m_1.png");
    QTest::mouseClick(d->Form()->radioButton_list_sequence, Qt::LeftButton);
    Rename(d, QStringLiteral("jup"));
    // Both keep number 1: the first takes jup1.png, the second stays.
    EXPECT_EQ(LogLines().value(0), QStringLiteral("WARNING :  files renamed  only :  1 / 2"));
    EXPECT_EQ(Level(QStringLiteral("jup1.png")), typedOrder ? 10 : 30);
    EXPECT_EQ(Level(second), typedOrder ? 30 : 10);

    // A sequence renamed again with the same root and its own numbers.
    Write({QStringLiteral("s7.png"), QStringLiteral("s8.png")});
    ASSERT_TRUE(LoadSequence(d, QStringLiteral("s7.png")));
    // Each target equals the file's present name, so it already exists and is refused: s7.png
    // stays s7.png and counts as not renamed.
    Rename(d, QStringLiteral("s"));
    EXPECT_EQ(LogLines().value(0), QStringLiteral("ERROR :  No file renamed !"));
    EXPECT_TRUE(Exists(QStringLiteral("s7.png")));
    EXPECT_TRUE(Exists(QStringLiteral("s8.png")));
    d->Exit();
}

TEST_F(DialogRenameTest, SequenceModeOnFilesWithoutATrailingNumber)
{
    Write({QStringLiteral("dark.png"), QStringLiteral("img.001.png"), QStringLiteral("s_5.png")});
    DialogRename* d = Open();
    ASSERT_NE(d, nullptr);
    const QStringList names = {QStringLiteral("dark.png"), QStringLiteral("img.001.png"), QStringLiteral("s_5.png")};
    ASSERT_TRUE(LoadList(d, names));
    QTest::mouseClick(d->Form()->radioButton_list_sequence, Qt::LeftButton);
    EXPECT_TRUE(d->Form()->checkBox_indices->isEnabled());
    Rename(d, QStringLiteral("r"));
    // Just s_5.png has a usable number. dark.png has no digits, and the digits of img.001.png
    // stand after a dot and are not taken as its number.
    EXPECT_EQ(LogLines().value(0), QStringLiteral("WARNING :  files renamed  only :  1 / 3"));
    EXPECT_EQ(Level(QStringLiteral("r5.png")), 50);
    EXPECT_TRUE(Exists(QStringLiteral("dark.png")));
    EXPECT_TRUE(Exists(QStringLiteral("img.001.png")));

    // Renumbered, img.001.png takes its position.
    ASSERT_TRUE(LoadList(d, {QStringLiteral("dark.png"), QStringLiteral("img.001.png")}));
    // Read from the dialog's list because the chooser may reorder the names. indexOf gives -1 for
    // a missing file, which becomes 0 and fails the check below.
    const int position = d->Files().indexOf(folder.file(QStringLiteral("img.001.png"))) + 1;
    ASSERT_GT(position, 0);
    QTest::mouseClick(d->Form()->radioButton_list_sequence, Qt::LeftButton);
    d->Form()->checkBox_indices->setChecked(true);
    Rename(d, QStringLiteral("q"));
    // If img.001.png is listed second it becomes q2.png; its level 30 comes from the first Write,
    // where it was also second.
    EXPECT_EQ(Level(QStringLiteral("q%1.png").arg(position)), 30);
    d->Exit();
}

TEST_F(DialogRenameTest, RootFilterAndTheRefusals)
{
    DialogRename* d = Open();
    ASSERT_NE(d, nullptr);
    QLineEdit* root = d->Form()->lineEdit_filenameRoot;
    root->setFocus();
    // Typed one key at a time, each forbidden character is dropped alone and the next letter still
    // arrives. Space, hyphen, underscore and digits pass.
    QTest::keyClicks(root, QStringLiteral("a.b,c/d\\e#f g-h_i1"));
    EXPECT_EQ(root->text(), QStringLiteral("abcdef g-h_i1"));
    // Pasted inside: the forbidden character goes with what follows it.
    root->setText(QStringLiteral("moon.2#x"));
    EXPECT_EQ(root->text(), QStringLiteral("moon"));

    QTest::mouseClick(d->Form()->pushButton_rename, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Load files !")});

    const QStringList paths = Write({QStringLiteral("p1.png"), QStringLiteral("p2.png")});
    ASSERT_TRUE(LoadList(d, {QStringLiteral("p1.png"), QStringLiteral("p2.png")}));
    // One file, or a cancelled chooser, keeps the earlier list.
    ASSERT_TRUE(LoadList(d, {QStringLiteral("p1.png")}));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :   load 2 or more files !"));
    ASSERT_TRUE(RunWith({CancelDialog()}, [d] { QTest::mouseClick(d->Form()->pushButton_loadFiles, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :   load 2 or more files !"));
    EXPECT_EQ(d->Files(), paths);

    root->clear();
    QTest::mouseClick(d->Form()->pushButton_rename, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   enter a root name..."));
    EXPECT_TRUE(Exists(QStringLiteral("p1.png")));

    // Escape would normally dismiss a QDialog. Here it must not, because leaving through Exit is
    // what unlocks the main window.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    // The dialog is deleted some time after the click, so the test waits in the event loop until
    // the guard turns null. The pointer d must not be used after that.
    QPointer<DialogRename> guard(d);
    QTest::mouseClick(d->Form()->pushButton_exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    // The menus come back, but an action that needs an image stays off because nothing is loaded.
    EXPECT_FALSE(window->Form()->actionGamma->isEnabled());
}

TEST_F(DialogRenameTest, TheActionOffersToCloseWhatIsLoaded)
{
    ASSERT_TRUE(LoadImage(cv::Mat(30, 30, CV_8UC1, cv::Scalar(7))));
    // The question holds the trigger until it is answered, so the answer is handed over together
    // with the call.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))},
                        [this] { window->Form()->actionBatch_Rename_a_List_of_Files_sequence->trigger(); }));
    EXPECT_EQ(Find(), nullptr);
    // Abort leaves both sides alone: no dialog appears and the image stays loaded.
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());

    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))},
                        [this] { window->Form()->actionBatch_Rename_a_List_of_Files_sequence->trigger(); }));
    DialogRename* d = Find();
    ASSERT_NE(d, nullptr);
    // The image is closed before the dialog starts, so the dialog begins with an empty stream.
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_EQ(LogLines().value(0), QStringLiteral("Batch to Rename a List or a Sequence of Files as a Sequence of Files"));
    EXPECT_TRUE(d->Form()->radioButton_list_sequence->isChecked());
    d->Exit();
}
