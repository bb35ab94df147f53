// The batch RAW window: loading into four tables, ticks, deletion, the
// half-size preview, Reset, the decoding of one table or all, output names
// and sub-folders, Delete, and the settings button.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <opencv2/imgcodecs.hpp>

#include "RawWindowsFixture.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "dialogs/DecodeRaw.h"
#include "dialogs/RawDecoder.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_DecodeRaw.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"
#include "WindowOnScreenCheck.h"

namespace {
// Drives the dialog as a user would: the main window's menu action creates it, mouse clicks and
// field edits operate it, and the results are read back from its tables, the main window's log and
// the files on disk. The dialog is a child of the main window and deletes itself through deferred
// deletion, so the fixture holds it in a QPointer and flushes those deletions by hand where a test
// needs to see it gone. Modal boxes block the click that opens them, so their answers are scripted
// before that click. Decoded images are compared with the output of a separate decoder run on the
// same DNG files.
const QString kGreen = QStringLiteral("background-color: rgb(240, 255, 240);");
// Both strings are compared whole with the style sheet of a table, so a change of colour or even
// of spacing in the dialog has to be made here too.
const QString kYellow = QStringLiteral("background-color: rgb(250, 250, 215);");

// The usual order in a test is: write the settings if they matter, create the DNGs, OpenDialog(),
// Load(), then click. Form(), Table() and Load() dereference `dialog`, so they need a dialog that
// is still open.
class DecodeRawTest : public RawWindowsTest
{
protected:
    void SetUp() override
    {
        RawWindowsTest::SetUp();
        window->lastDirectory = folder.path();
    }

    void TearDown() override
    {
        // The QPointer is null when the test has already closed the dialog. Otherwise the deletion
        // that Exit() leaves pending is carried out here, while the main window still exists.
        if (dialog) {
            dialog->Exit();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // A test that went through the settings button can leave this window behind. Deleting a
        // null pointer does nothing, so the other tests pass through unharmed.
        delete window->findChild<RawDecoder*>();
        RawWindowsTest::TearDown();
    }

    // Returns null if the window was not created. It suits cases where the action asks nothing;
    // when a question box is expected, the trigger has to run inside RunWith.
    DecodeRaw* OpenDialog()
    {
        window->Form()->actionRAW_files_export_sequence->trigger();
        dialog = window->findChild<DecodeRaw*>();
        return dialog;
    }
    Ui::DecodeRaw* Form() const { return dialog->Form(); }
    // `k` is the table number on the form, 1 to 4, while rows and columns count from 0.
    QTableWidget* Table(int k) const
    {
        return dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget_%1").arg(k));
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Loads the numbered sequence `oneFile` belongs to into the active table.
    // The file dialog is accepted from the event loop, as its confirmation
    // box runs inside the acceptance.
    void Load(const QString& oneFile)
    {
        const ModalScript::Step choose = [oneFile](QWidget* box) {
            auto* files = qobject_cast<QFileDialog*>(box);
            // A box of another kind is left alone here, so RunWith has a chance to report the
            // mismatch instead of a cast failing.
            if (!files)
                return;
            files->selectFile(oneFile);
            // fileNameEdit is the name field inside Qt's own, non-native file dialog. Typing the
            // full path there names the file even if the dialog's list has not been filled yet.
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(oneFile);
            // Queued, so this step returns first and the confirmation box then finds the script
            // ready for its second step. A direct call would open that box while the first step
            // was still running.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        };
        // A failed ASSERT leaves Load() but not the test that called it, so the checks after a
        // failed load still run.
        ASSERT_TRUE(RunWith({choose, Answer(QMessageBox::Ok)}, [this]() { Click(Form()->pushButton_Load1); }));
    }
    // Reads the cells from top to bottom, ticked or not. Each row must have an item in that
    // column, as the pointer is used without a check.
    QStringList Column(int k, int column) const
    {
        QStringList texts;
        for (int row = 0; row < Table(k)->rowCount(); ++row)
            texts << Table(k)->item(row, column)->text();
        return texts;
    }
    void Untick(int k, int row) { Table(k)->item(row, 0)->setCheckState(Qt::Unchecked); }
    // DNGs IMG_<first> to IMG_<last> in `where` (the folder when empty).
    QStringList Sequence(int first, int last, const QString& stem = QStringLiteral("IMG_"))
    {
        // The last argument grows with the number, so files 1 to 3 get 30, 60 and 90. The returned
        // paths follow the numbers: with `first` at 1, paths[0] is file 1.
        QStringList paths;
        for (int n = first; n <= last; ++n)
            paths << Dng(stem + QStringLiteral("%1.DNG").arg(n), 64, 48, DngOptions(), 30 * n);
        return paths;
    }
    QStringList Outputs(const QString& where, const QString& pattern) const
    {
        // Sorted by name, so expected lists must be in name order too. A folder that does not
        // exist gives an empty list, the same as one without a match.
        return QDir(where).entryList({pattern}, QDir::Files, QDir::Name);
    }
    // Changes state as well as reporting it: pending deletions are carried out first, and the
    // QPointer then tells whether the dialog was among them. Without the flush a dialog that has
    // just closed would still count as open.
    bool Closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    }

    QPointer<DecodeRaw> dialog;
};

TEST_F(DecodeRawTest, OpensOnTheLastSettingsAndLocksTheMainWindow)
{
    WriteLastParams(ParamsLines(2));
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Decode Raw files     ****  Half-Sized preview  **** "));
    EXPECT_EQ(Window_PlacementFault(dialog, QPoint(28, 178)), QString());
    EXPECT_EQ(Form()->label_FileFormat->text(), QStringLiteral("Out = TIFF 16"));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // The main window's menu stays disabled for as long as the dialog is open, which keeps a
    // second tool from being started next to it.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_EQ(LogLines().first(),
              QStringLiteral("INFO :    The latest parameters are loaded to decode Raw files :   CANON, NIKON, SONY..."));
    EXPECT_EQ(LogLines().size(), 6);
    for (int k = 1; k <= 4; ++k) {
        // Table 1 is the active one on opening; enabled state and colour have to agree on which
        // table that is.
        EXPECT_EQ(Table(k)->isEnabled(), k == 1) << k;
        EXPECT_EQ(Table(k)->styleSheet(), k == 1 ? kGreen : kYellow) << k;
        EXPECT_EQ(Table(k)->columnCount(), 5);
        EXPECT_EQ(Table(k)->columnWidth(3), 112);
    }
    // Escape leaves it open; Exit gives the main window back.
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    EXPECT_FALSE(Closed());
    Click(Form()->pushButton_Cancel);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(DecodeRawTest, X11_CaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Applied before the dialog is created, so that its captions are measured in the application's
    // own look.
    ApplyApplicationLook(*qApp);
    Sequence(1, 3);
    ASSERT_NE(OpenDialog(), nullptr);
    // Rows are loaded first so that the captions are measured with a filled table.
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Raw_ExpectCaptionsFit(dialog, 20);
}

TEST_F(DecodeRawTest, ValuesOutsideTheDecoderRangesAreBroughtIntoThem)
{
    // The 7 and the 0 given here are both out of range. They come out as 0 for parameter 7, shown
    // as PNG 16, and as 0.01 for parameter 0, with a single warning line for the whole set.
    QStringList lines = ParamsLines(7, QStringLiteral("0"));
    WriteLastParams(lines);
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_EQ(Form()->label_FileFormat->text(), QStringLiteral("Out = PNG 16"));
    EXPECT_EQ(dialog->DecodeParameters().value(0).toDouble(), 0.01);
    EXPECT_EQ(dialog->DecodeParameters().value(7).toInt(), 0);
    EXPECT_EQ(LogLines().filter(QStringLiteral("Warning :")).size(), 1);
}

TEST_F(DecodeRawTest, WithoutASettingsFileItClosesAtOnce)
{
    QFile::remove(LastParamsPath());
    // With the folder locked no settings file can be created in place of the removed one. The lock
    // object has to live until the action has run.
    ImmutablePath locked(GuiTest_ProgramFolder());
    if (!locked.Ok())
        GTEST_SKIP() << "the file system cannot lock the folder";
    window->Form()->actionRAW_files_export_sequence->trigger();
    // The dialog has closed itself but may still be waiting for deletion, and findChild would find
    // it until then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<DecodeRaw*>(), nullptr);
    EXPECT_EQ(LogLines().size(), 4);
    EXPECT_EQ(LogLines()[1], QStringLiteral(
        "Warning  :    Not found a default file   LastParams.qr1  containing decode parameters !"));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(DecodeRawTest, LoadsShortestPathFirstAndWarnsOfDifferentSizes)
{
    Dng(QStringLiteral("IMG_9.DNG"));
    // Has as many pixels as the others but with the sides swapped, so a comparison of pixel counts
    // alone would miss it.
    Dng(QStringLiteral("IMG_10.DNG"), 48, 64);
    Dng(QStringLiteral("IMG_11.DNG"));
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_10.DNG")));
    // One file was chosen and its whole numbered sequence is loaded. Plain text order would put
    // IMG_10 and IMG_11 before IMG_9; sorting by path length first gives the numeric order.
    EXPECT_EQ(Column(1, 0), (QStringList{"IMG_9", "IMG_10", "IMG_11"}));
    EXPECT_EQ(Column(1, 1), (QStringList{"DNG", "DNG", "DNG"}));
    EXPECT_EQ(Column(1, 2), (QStringList{"64 x 48", "48 x 64", "64 x 48"}));
    EXPECT_EQ(Column(1, 4).first(), QFileInfo(folder.path()).absoluteFilePath());
    const QDateTime date = QDateTime::fromString(Column(1, 3).first(), QStringLiteral("yyyy MM dd hh:mm:ss"));
    EXPECT_TRUE(date.isValid()) << Column(1, 3).first().toStdString();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Table(1)->item(row, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   Files with different sizes  -  table 1"));
    EXPECT_FALSE(dialog->TestSameSizeOfRawFiles_InTable(1));
    // The folder of the load becomes the main window's last directory, in its absolute form.
    EXPECT_EQ(window->lastDirectory, QFileInfo(folder.path()).absoluteFilePath());

    // Into table 2: table 1 keeps its rows; a cancelled dialog changes nothing.
    Click(Form()->radioButton_2);
    EXPECT_TRUE(Table(2)->isEnabled());
    EXPECT_FALSE(Table(1)->isEnabled());
    Dng(QStringLiteral("M42_1.DNG"));
    Dng(QStringLiteral("M42_2.DNG"));
    // The IMG_ files are in the same folder but have another stem, so they stay out of this
    // sequence.
    Load(folder.file(QStringLiteral("M42_1.DNG")));
    EXPECT_EQ(Column(2, 0), (QStringList{"M42_1", "M42_2"}));
    EXPECT_TRUE(dialog->TestSameSizeOfRawFiles_InTable(2));
    EXPECT_EQ(Table(1)->rowCount(), 3);
    ASSERT_TRUE(RunWith({CancelDialog()}, [this]() { Click(Form()->pushButton_Load1); }));
    EXPECT_EQ(Table(2)->rowCount(), 2);
    // A new load into a table replaces its rows.
    Load(folder.file(QStringLiteral("IMG_9.DNG")));
    EXPECT_EQ(Table(2)->rowCount(), 3);
}

TEST_F(DecodeRawTest, FilesTheDecoderRefusesAreLeftOutWithTheirLine)
{
    const QString findings = QStringLiteral(VMQ_FUZZ_FINDINGS_DIR) + QStringLiteral("/raw/");
    Dng(QStringLiteral("IMG_1.DNG"));
    // The copies take names from the IMG_ sequence, so choosing IMG_1 brings them in together with
    // the good files and the decoder has to turn them down itself.
    ASSERT_TRUE(QFile::copy(findings + QStringLiteral("min-hassy-strcat-overflow.dng"), folder.file("IMG_2.DNG")));
    ASSERT_TRUE(QFile::copy(findings + QStringLiteral("oom-libraw-32803x31475.raw"), folder.file("IMG_3.DNG")));
    ASSERT_TRUE(TestFile_Write(folder.file(QStringLiteral("IMG_4.DNG")), "hello\n"));
    // Cut: still listed, it fails when decoded.
    const QString cut = Dng(QStringLiteral("IMG_5.DNG"));
    // What is left in 3000 bytes is enough for the file to be identified and listed, but not for
    // its pixels to be decoded.
    ASSERT_TRUE(QFile(cut).resize(3000));
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    EXPECT_EQ(Column(1, 0), (QStringList{"IMG_1", "IMG_5"}));
    // The log is compared whole: one line for each refused file, in sequence order, and nothing
    // for the two that were accepted.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Warning :   file not loaded   %1 ").arg(folder.file("IMG_2.DNG")),
                                       QStringLiteral("Warning :   file not loaded   %1 ").arg(folder.file("IMG_3.DNG")),
                                       QStringLiteral("Warning :   file not loaded   %1 ").arg(folder.file("IMG_4.DNG"))}));
    window->TextDisplayClear();
    Click(Form()->pushButton_Decode);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Error :   decoding/saving  %1").arg(cut)));
    // The total counts the rows of the table, here IMG_1 and IMG_5. The three files refused at
    // loading are not part of it.
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Saved files Table  #1 :      1  /  2  files"));
    EXPECT_EQ(Outputs(folder.path(), QStringLiteral("*.png")), QStringList{"IMG_1.png"});

    // None that opens.
    QDir(folder.path()).remove(QStringLiteral("IMG_1.DNG"));
    QDir(folder.path()).remove(QStringLiteral("IMG_5.DNG"));
    // IMG_2 to IMG_4 remain and are all refused. The two rows of the earlier load must go as well,
    // leaving the table empty.
    Load(folder.file(QStringLiteral("IMG_2.DNG")));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   no files are readed !"));
    EXPECT_EQ(Table(1)->rowCount(), 0);
}

TEST_F(DecodeRawTest, DeletingRowsAndTicks)
{
    Sequence(1, 5);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Table(1)->clearSelection();
    // Rows 1 and 3 are IMG_2 and IMG_4, selected with a gap on purpose. Removing them from the top
    // down without adjusting the index would take IMG_2 and then IMG_5, since the rows below move
    // up after the first removal.
    Table(1)->selectionModel()->select(Table(1)->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Table(1)->selectionModel()->select(Table(1)->model()->index(3, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Click(Form()->pushButton_Delete);
    EXPECT_EQ(Column(1, 0), (QStringList{"IMG_1", "IMG_3", "IMG_5"}));
    Untick(1, 1);
    QStringList files;
    // Row 1 is IMG_3 since the deletion, so the list holds the two files around it. The function
    // returns false once no row is ticked.
    ASSERT_TRUE(dialog->ReCreateListOfFilenames_FromRows(1, &files));
    EXPECT_EQ(files, (QStringList{folder.file("IMG_1.DNG"), folder.file("IMG_5.DNG")}));
    Untick(1, 0);
    Untick(1, 2);
    EXPECT_FALSE(dialog->ReCreateListOfFilenames_FromRows(1, &files));
    Click(Form()->pushButton_Decode);
    // Rows without a tick and a table without rows get different messages: "Select Files" here,
    // "Load Files" after the table has been emptied.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Select Files   --->   for Table  1"));
    Click(Form()->pushButton_DeleteAll);
    EXPECT_EQ(Table(1)->rowCount(), 0);
    Click(Form()->pushButton_Decode);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Load Files   --->   for Table  1"));
}

TEST_F(DecodeRawTest, PreviewAtHalfSizeOfOneSelectedBlock)
{
    Sequence(1, 3);
    // A size of its own makes this file's preview recognisable: 80 x 60 halves to 40 x 30, while
    // the other three give 32 x 24.
    Dng(QStringLiteral("IMG_4.DNG"), 80, 60);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Table(1)->selectRow(3);
    // The viewer exists as soon as the selection changes; no event loop has to run in between.
    QPointer<FileViewDialog> viewer = dialog->PreviewWindow();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(Window_PlacementFault(viewer, QPoint(370, 50)), QString());
    EXPECT_TRUE(viewer->IsPreviewMode());
    EXPECT_EQ(dialog->PreviewImage().size(), cv::Size(40, 30));
    EXPECT_TRUE(Raw_SameImage(dialog->PreviewImage(), DcrawEmu(folder.file("IMG_4.DNG"), {"-h", "-t", "0"}), 1));
    // Two rows apart: no preview; a block previews its top row, unticked or not.
    Untick(1, 1);
    // Row 3 is still selected, so adding row 0 already splits the selection. The preview of IMG_4
    // therefore stays, and its 40 x 30 is what shows that nothing was decoded.
    Table(1)->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 4), true);
    Table(1)->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 4), true);
    EXPECT_EQ(dialog->PreviewImage().size(), cv::Size(40, 30));
    Table(1)->clearSelection();
    Form()->checkBox_previewAutoLevels->setChecked(true);
    // Rows 1 and 2 form one block whose top row, IMG_2, was unticked above. Ticks govern decoding,
    // not the preview.
    Table(1)->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 4), true);
    EXPECT_EQ(dialog->PreviewImage().size(), cv::Size(32, 24));
    // A new preview reuses the open viewer. Viewer and dialog also share one pixel buffer, so
    // writing into either image would change both.
    EXPECT_EQ(dialog->PreviewWindow(), viewer.data());
    EXPECT_EQ(viewer->Image().data, dialog->PreviewImage().data);
    // A file gone since the load.
    QFile::remove(folder.file(QStringLiteral("IMG_3.DNG")));
    Table(1)->selectRow(2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR - PreviewImage :  file   %1 ").arg(folder.file("IMG_3.DNG")));
    // The preview goes with the dialog.
    Click(Form()->pushButton_Cancel);
    // The viewer is deleted later, like the dialog, so the QPointer turns null once the pending
    // deletions have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

TEST_F(DecodeRawTest, ActiveTableColoursAndReset)
{
    Sequence(1, 2);
    ASSERT_NE(OpenDialog(), nullptr);
    Click(Form()->radioButton_3);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Table(k)->isEnabled(), k == 3) << k;
        EXPECT_EQ(Table(k)->styleSheet(), k == 3 ? kGreen : kYellow) << k;
    }
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    EXPECT_EQ(Table(3)->rowCount(), 2);
    Table(3)->selectRow(0);
    // This button is already checked, so the click changes no state and emits no toggled signal.
    // The selection must be cleared all the same, which means the dialog has to react to the click
    // itself.
    Click(Form()->radioButton_3);
    EXPECT_TRUE(Table(3)->isEnabled());
    EXPECT_TRUE(Table(3)->selectedItems().isEmpty());
    Form()->lineEdit_3->setText(QStringLiteral("M42"));
    Form()->checkBox_3D->setChecked(true);
    Form()->checkBox_previewAutoLevels->setChecked(true);
    Click(Form()->pushButton_Reset);
    EXPECT_TRUE(Form()->radioButton_1->isChecked());
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Table(k)->isEnabled(), k == 1) << k;
        EXPECT_EQ(Table(k)->rowCount(), 0);
    }
    EXPECT_TRUE(Form()->lineEdit_3->text().isEmpty());
    EXPECT_FALSE(Form()->checkBox_3D->isChecked());
    // The preview option survives Reset, unlike the names and the sub-folder ticks.
    EXPECT_TRUE(Form()->checkBox_previewAutoLevels->isChecked());
    // An emptied log reads as one empty line, not as an empty list.
    EXPECT_EQ(LogLines(), QStringList{QString()});
}

TEST_F(DecodeRawTest, GeneratedNamesGoIntoTheSubFolder)
{
    WriteLastParams(ParamsLines(2));
    const QStringList raws = Sequence(1, 3);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(raws.first());
    Form()->checkBox_1->setChecked(true);
    // The blanks around the name are dropped and the number is appended without a separator, so
    // the first file becomes M421.tif.
    Form()->lineEdit_1->setText(QStringLiteral(" M42 "));
    Form()->checkBox_1D->setChecked(true);
    // The folder does not exist yet; the decoding creates it next to the raw files.
    Form()->lineEdit_1D->setText(QStringLiteral("out"));
    window->TextDisplayClear();
    Click(Form()->pushButton_Decode);
    const QString out = folder.file(QStringLiteral("out"));
    EXPECT_EQ(Outputs(out, QStringLiteral("*")), (QStringList{"M421.tif", "M422.tif", "M423.tif"}));
    EXPECT_EQ(LogLines().mid(1), (QStringList{QStringLiteral("--->  Ok decoded  1 :     %1/M421.tif").arg(out),
                                             QStringLiteral("--->  Ok decoded  2 :     %1/M422.tif").arg(out),
                                             QStringLiteral("--->  Ok decoded  3 :     %1/M423.tif").arg(out),
                                             QStringLiteral("--->  Saved files Table  #1 :      3  /  3  files")}));
    for (int n = 0; n < 3; ++n) {
        // Read unchanged, since the default flags of imread would reduce 16-bit samples to 8 bits.
        // raws counts from 0 and the output names from 1, so raws[0] belongs to M421.tif.
        const cv::Mat back = cv::imread(QFile::encodeName(out + QStringLiteral("/M42%1.tif").arg(n + 1)).toStdString(),
                                        cv::IMREAD_UNCHANGED);
        EXPECT_TRUE(Raw_SameImage(back, DcrawEmu(raws[n], {"-t", "0"}), 1)) << n;
    }
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // Null means that the wait cursor has been taken off again. One left behind would stay for the
    // whole application.
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(DecodeRawTest, FitsOutputsReadBackByAstropy)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "no system python";
    WriteLastParams(ParamsLines(1));
    const QStringList raws = Sequence(1, 2);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(raws.first());
    Click(Form()->pushButton_Decode);
    // The script prints the array's shape, the kind of its type ("u" for unsigned) and the sum of
    // each plane. A python without astropy ends with a non-zero exit code and fails the check
    // below.
    const ExternalToolResult run = ExternalTool_Run(
        python, {QStringLiteral("-c"), QStringLiteral("import sys\nfrom astropy.io import fits\n"
                                                      "d = fits.getdata(sys.argv[1])\n"
                                                      "print(d.shape, d.dtype.kind, [int(p.sum()) for p in d])"),
                 folder.file(QStringLiteral("IMG_2.fit"))});
    ASSERT_TRUE(run.started && run.exitCode == 0) << run.err.toStdString();
    const cv::Mat peer = DcrawEmu(raws[1], {"-t", "0"});
    ASSERT_FALSE(peer.empty());
    const cv::Scalar sums = cv::sum(peer);
    // numpy lists the axes as planes, rows, columns, hence (3, 48, 64). OpenCV keeps the channels
    // as B, G, R while the file stores R, G, B, so the sums are taken in the order 2, 1, 0. At
    // 3072 samples of 16 bits per plane they are exact in a double.
    const QString expected = QStringLiteral("(3, 48, 64) u [%1, %2, %3]")
                                 .arg(qint64(sums[2]))
                                 .arg(qint64(sums[1]))
                                 .arg(qint64(sums[0]));
    EXPECT_EQ(QString::fromLatin1(run.out).trimmed(), expected);
}

TEST_F(DecodeRawTest, SummaryCountsTheTickedFilesAgainstTheRows)
{
    Sequence(1, 5);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Untick(1, 1);
    Untick(1, 3);
    Click(Form()->pushButton_Decode);
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Saved files Table  #1 :      3  /  5  files"));
    // The bar runs over the rows, not the ticks, so with two of five unticked it stops at 3. Its
    // values remain readable after the decoding.
    EXPECT_EQ(Form()->progressBar_1->maximum(), 5);
    EXPECT_EQ(Form()->progressBar_1->value(), 3);
    EXPECT_EQ(Outputs(folder.path(), QStringLiteral("*.png")), (QStringList{"IMG_1.png", "IMG_3.png", "IMG_5.png"}));
}

TEST_F(DecodeRawTest, NamingFieldsBlankOrRefused)
{
    Sequence(1, 2);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Form()->checkBox_1->setChecked(true);
    Form()->lineEdit_1->setText(QStringLiteral("  "));
    // DecodeAll refuses a blank generic name; Decode unticks it.
    Click(Form()->pushButton_DecodeAll);
    EXPECT_EQ(LogLines().last(), QStringLiteral("User error :   bad text in ' Generate Filenames ' Table 1 or uncheck option"));
    EXPECT_TRUE(Outputs(folder.path(), QStringLiteral("*.png")).isEmpty());
    Click(Form()->pushButton_Decode);
    EXPECT_FALSE(Form()->checkBox_1->isChecked());
    EXPECT_EQ(Outputs(folder.path(), QStringLiteral("*.png")), (QStringList{"IMG_1.png", "IMG_2.png"}));

    // A dot is refused by both.
    Form()->checkBox_1->setChecked(true);
    Form()->lineEdit_1->setText(QStringLiteral("M.42"));
    window->TextDisplayClear();
    Click(Form()->pushButton_Decode);
    // The single-table Decode still writes its summary after a refusal, with 0 files saved.
    EXPECT_EQ(LogLines().mid(1),
              (QStringList{"User Error :   bad characters in  ' Generate Filenames ' or ' Create sub-Directory'   modify "
                           "or uncheck option",
                           "--->  Saved files Table  #1 :      0  /  2  files"}));
    Click(Form()->radioButton_2);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Form()->checkBox_2D->setChecked(true);
    Form()->lineEdit_2D->setText(QStringLiteral("a/b"));
    window->TextDisplayClear();
    Click(Form()->pushButton_DecodeAll);
    // DecodeAll checks the fields of the loaded tables before it starts: table 1 still has its
    // dotted name and table 2 now has a slash in its folder. Both are reported in one go, and no
    // table is begun.
    EXPECT_EQ(LogLines(),
              (QStringList{"User error :   bad text in ' Generate Filenames ' Table 1 or uncheck option",
                           "User error :   bad text in ' Create sub Directory ' Table 2 or uncheck option "}));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("M.421.png"))));
}

TEST_F(DecodeRawTest, DecodeAllWritesOnlyItsSummaries)
{
    Sequence(1, 2);
    Sequence(1, 1, QStringLiteral("M42_"));
    Dng(QStringLiteral("M42_2.DNG"));
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Click(Form()->radioButton_4);
    Load(folder.file(QStringLiteral("M42_1.DNG")));
    Form()->checkBox_4->setChecked(true);
    Form()->lineEdit_4->setText(QStringLiteral("moon"));
    window->TextDisplayClear();
    Click(Form()->pushButton_DecodeAll);
    const QString wait = QStringLiteral(
        "--->  Please wait...    TO STOP  click on the Title bar and press the key Delete/Suppr on keyboard");
    // Compared whole: there is no "Ok decoded" line per file, unlike with Decode, and the empty
    // tables 2 and 3 leave no trace.
    EXPECT_EQ(LogLines(), (QStringList{wait, "--->  Saved files Table  #1 :      2  /  2  files", wait,
                                      "--->  Saved files Table  #4 :      2  /  2  files",
                                      "---   END OF PROCESS   -----------------------------"}));
    EXPECT_EQ(Outputs(folder.path(), QStringLiteral("*.png")),
              (QStringList{"IMG_1.png", "IMG_2.png", "moon1.png", "moon2.png"}));
    // With no table loaded.
    Click(Form()->pushButton_Reset);
    Click(Form()->pushButton_DecodeAll);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Load files..."));
}

// Presses Delete on the dialog once `when` holds, from the event loop the
// decoding keeps running.
class DeleteWhen
{
public:
    // The condition is tested on every tick of a zero-interval timer, which fires whenever events
    // are processed. Create it before the click that starts the decoding, as that click does not
    // return until the decoding is over.
    DeleteWhen(QWidget* target, std::function<bool()> when)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, target, when]() {
            if (!pressed && when()) {
                // Set before the key is sent: the key can lead to a message box with its own event
                // loop, in which the timer would fire again and press a second time.
                pressed = true;
                QTest::keyClick(target, Qt::Key_Delete);
            }
        });
        timer.start(0);
    }
    bool pressed = false;

private:
    QTimer timer;
};

TEST_F(DecodeRawTest, DeleteStopsAndNoFileIsWrittenAfterIt)
{
    Sequence(1, 8);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    DeleteWhen press(dialog, [this]() { return dialog->IsDecoding() && Form()->progressBar_1->isVisible(); });
    // Has to be in place before the click as well, since the "stopped" box opens inside it.
    ModalScript box({Answer(QMessageBox::Ok)});
    // The buttons that start, load, clear or close wait for the end.
    Click(Form()->pushButton_Decode);
    EXPECT_TRUE(press.pressed);
    EXPECT_TRUE(box.Done());
    EXPECT_EQ(box.Seen(), QStringList{"-       Decode Stopped       -|Process aborted by user !|"});
    const QString summary = LogLines().last();
    // Takes the first number out of the summary: from "#1 :      3  /  8  files" the part after
    // the colon and six spaces is "3  /  8  files", and its first word is 3. How many files get
    // through depends on timing, so the number is read rather than expected.
    const int saved = summary.section(QStringLiteral(":      "), 1).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_LT(saved, 8) << summary.toStdString();
    // Files on disk, log lines and summary must agree, which rules out a file written after the
    // stop.
    EXPECT_EQ(Outputs(folder.path(), QStringLiteral("*.png")).size(), saved);
    EXPECT_EQ(LogLines().filter(QStringLiteral("Ok decoded")).size(), saved);
    EXPECT_FALSE(dialog->IsDecoding());
    EXPECT_TRUE(Form()->pushButton_Decode->isEnabled());
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(DecodeRawTest, DeleteDuringDecodeAllSkipsTheTablesAfter)
{
    Sequence(1, 2);
    Sequence(1, 6, QStringLiteral("M42_"));
    Sequence(1, 2, QStringLiteral("M43_"));
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    Click(Form()->radioButton_2);
    Load(folder.file(QStringLiteral("M42_1.DNG")));
    Click(Form()->radioButton_3);
    Load(folder.file(QStringLiteral("M43_1.DNG")));
    window->TextDisplayClear();
    DeleteWhen press(dialog, [this]() {
        // Table 1's summary in the log together with a visible progress bar means that table 2 is
        // being decoded, so the key arrives in the middle of it.
        return Form()->progressBar_1->isVisible() && LogLines().filter(QStringLiteral("Table  #1 :")).size() == 1;
    });
    ModalScript box({Answer(QMessageBox::Ok)});
    Click(Form()->pushButton_DecodeAll);
    EXPECT_TRUE(box.Done());
    // Table 1 was finished before the key and keeps both its files. Table 3 gets neither a file
    // nor a summary, yet the closing line is still written.
    EXPECT_EQ(Outputs(folder.path(), QStringLiteral("IMG_*.png")).size(), 2);
    EXPECT_LT(Outputs(folder.path(), QStringLiteral("M42_*.png")).size(), 6);
    EXPECT_TRUE(Outputs(folder.path(), QStringLiteral("M43_*.png")).isEmpty());
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Table  #3")).isEmpty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---   END OF PROCESS   -----------------------------"));
}

TEST_F(DecodeRawTest, AWindowCloseDuringADecodingWaitsForItsEnd)
{
    Sequence(1, 6);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    bool asked = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        // The timer can still fire after the dialog has been deleted, and Form() would then go
        // through a null pointer.
        if (!asked && dialog && Form()->progressBar_1->isVisible()) {
            asked = true;
            dialog->close();
            // close() returns with the window still shown; the request is kept and takes effect
            // when the decoding has ended. Deleting the dialog at this point would pull it from
            // under the running Decode.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(Form()->pushButton_Cancel->isEnabled());
        }
    });
    closer.start(0);
    Click(Form()->pushButton_Decode);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    // The request also cuts the decoding short, so the window does not wait for the remaining
    // rows.
    EXPECT_LT(Outputs(folder.path(), QStringLiteral("*.png")).size(), 6);
}

TEST_F(DecodeRawTest, SettingsButtonSwapsForTheDecoderWhenConfirmed)
{
    Sequence(1, 2);
    ASSERT_NE(OpenDialog(), nullptr);
    Load(folder.file(QStringLiteral("IMG_1.DNG")));
    ModalScript cancel({Answer(QMessageBox::Cancel)});
    Click(Form()->pushButton_Decoder);
    EXPECT_EQ(cancel.Seen(), QStringList{" Close All ?||Open Raw Decoder for settings ? \n"});
    // Cancel must leave the dialog and its loaded rows as they were.
    EXPECT_FALSE(Closed());
    EXPECT_EQ(Table(1)->rowCount(), 2);
    ModalScript yes({Answer(QMessageBox::Yes)});
    Click(Form()->pushButton_Decoder);
    EXPECT_TRUE(Closed());
    auto* decoder = window->findChild<RawDecoder*>();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->RawFileName().isEmpty());
    // The menu stays locked because the decoder window takes over straight from the batch window.
    // It opens without a file, so none of the loaded rows is handed on.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    decoder->Cancel();
}

TEST_F(DecodeRawTest, TheActionOffersToCloseWhatIsLoadedAndClosesTheFileViews)
{
    const QString png = folder.file(QStringLiteral("loaded.png"));
    ASSERT_TRUE(SaveMatToFile(cv::Mat(20, 30, CV_16UC1, cv::Scalar(1000)), png, 1));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(png));
    ASSERT_TRUE(window->OpenFileViewGUI_FromFile(cv::Mat(20, 30, CV_8UC1, cv::Scalar(9)), png));
    // OpenDialog() does not fit here: the question box blocks inside trigger(), so its answer has
    // to be scripted around that call. Abort keeps the loaded image and the file view.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))},
                        [this]() { window->Form()->actionRAW_files_export_sequence->trigger(); }));
    EXPECT_EQ(window->findChild<DecodeRaw*>(), nullptr);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    EXPECT_EQ(window->FileView_Names().size(), 1u);
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))},
                        [this]() { window->Form()->actionRAW_files_export_sequence->trigger(); }));
    // Stored in the fixture so that TearDown() closes the dialog.
    dialog = window->findChild<DecodeRaw*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_TRUE(window->FileView_Names().empty());
}
}  // namespace
