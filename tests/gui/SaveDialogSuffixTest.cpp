// A name typed in a save dialog is saved with an extension of one of the
// dialog's filters: kept when a filter the dialog offers names it (for
// images, the type saved follows it), else the selected filter's appended,
// also after a dot of the name's own, so that the file is written in its
// format and the matching Load dialog lists it: a parameter file, a contour
// file and an image, each typed as a user types it. A name in a folder that
// is not there is refused by the dialog, which stays open; a save that fails
// after the dialog says which file and why, in the log and in a box.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "deepsky/AnalyzeDS.h"
#include "dialogs/ContourSelect.h"
#include "dialogs/DialogCurves.h"
#include "io/OpenedStream.h"
#include "support/FaultyFolder.h"
#include "support/TestFiles.h"
#include "ui_AnalyzeDS.h"
#include "ui_ContourSelect.h"
#include "ui_MainWindow.h"

namespace {

// In a save dialog: moves `filterSteps` entries down the filter list with
// the keyboard, selects the whole file name, types `name` and presses Return.
// The dialog is expected to close then, or, with `staysOpen`, to stay open
// (it is then cancelled).
ModalScript::Step SaveDialogTypes(const QString& name, int filterSteps = 0, bool staysOpen = false)
{
    return [name, filterSteps, staysOpen](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        if (!dialog)
            return;
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; filters && i < filterSteps; ++i)
            QTest::keyClick(filters, Qt::Key_Down);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE() << "the save dialog has no file-name field";
            dialog->reject();
            return;
        }
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        // A dialog left open is closed either way, so the test goes on.
        if (dialog->isVisible()) {
            if (!staysOpen)
                ADD_FAILURE() << "the save dialog did not take " << name.toStdString();
            dialog->reject();
        } else if (staysOpen) {
            ADD_FAILURE() << "the save dialog took " << name.toStdString();
        }
    };
}

// In an open dialog: notes the folder it starts in, goes to the folder of
// `path` as a user does when it starts elsewhere, notes whether its list
// shows the file (enabled, so its filter takes it), then chooses the file.
ModalScript::Step OpenDialogLists(const QString& path, QString* startFolder, bool* listed)
{
    return [path, startFolder, listed](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        if (!dialog)
            return;
        const QFileInfo file(path);
        *startFolder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        if (*startFolder != QFileInfo(file.absolutePath()).canonicalFilePath())
            dialog->setDirectory(file.absolutePath());
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        *listed = list && QTest::qWaitFor(
                              [list, &file]() {
                                  const QAbstractItemModel* model = list->model();
                                  for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                                      const QModelIndex index = model->index(row, 0, list->rootIndex());
                                      if (index.data().toString() == file.fileName())
                                          return bool(index.flags() & Qt::ItemIsEnabled);
                                  }
                                  return false;
                              },
                              5000);
        if (file.exists())
            GuiTest_ChooseFileAndAccept(dialog, path);
        else
            dialog->reject();
    };
}

// What a test saves: an image (Save As), the deep-sky window's parameters,
// a contour file, the wavelets window's parameters, the curves window's.
enum class Saved { Image, ParameterFile, Contours, WaveletsParameters, CurvesParameters };

const char* SavedName(Saved what)
{
    static const char* const kinds[] = {"Image", "ParameterFile", "Contours", "WaveletsParameters",
                                        "CurvesParameters"};
    return kinds[int(what)];
}

// The save and the load of one kind of file, their folder, and the log line
// of a good load.
struct SaveAndLoad {
    std::function<void()> save;
    std::function<void()> load;
    QString folder;
    QString loadedLine;
};

class SaveDialogSuffixTest : public PanelTest
{
protected:
    const cv::Mat ramp = TestImage_Ramp(64, 48, CV_16UC1);

    void TearDown() override
    {
        if (window && window->analysisWindow)
            window->analysisWindow->close();
        if (window && window->ContourTool())
            window->ContourTool()->close();
        if (wavelets)
            QTest::mouseClick(wavelets->findChild<QAbstractButton*>(QStringLiteral("pushButton_Cancel")),
                              Qt::LeftButton);
        if (curves)
            QTest::mouseClick(curves->findChild<QAbstractButton*>(QStringLiteral("pushButton_Cancel")),
                              Qt::LeftButton);
        PanelTest::TearDown();
    }

    // Opens what saves and loads `what`: a 16-bit PNG loaded, the deep-sky
    // window (".qz2" parameter files) or the contour editor with one contour.
    SaveAndLoad Open(Saved what)
    {
        switch (what) {
        case Saved::Image:
            // "PNG" is proposed for a PNG; one step down the list is "TIFF".
            EXPECT_TRUE(LoadImage(ramp, QStringLiteral("frame.png")));
            return {[this] { window->Form()->actionSave_a_file->trigger(); },
                    [this] { window->Form()->actionOpen_File_Or_Video->trigger(); }, folder.path(), QString()};
        case Saved::ParameterFile: {
            window->on_action_AnalyzeRegister_DeepSky_triggered();
            auto* ds = qobject_cast<AnalyzeDS*>(window->analysisWindow.data());
            EXPECT_NE(ds, nullptr);
            if (!ds)
                return {};
            return {[ds] { QTest::mouseClick(ds->Form()->pushButton_saveParameters, Qt::LeftButton); },
                    [ds] { QTest::mouseClick(ds->Form()->pushButton_loadParameters, Qt::LeftButton); },
                    GuiTest_ProgramFolder(), QStringLiteral("OK :  AnalyzeDS parameters loaded.")};
        }
        case Saved::Contours: {
            EXPECT_TRUE(LoadImage(TestImage_Ramp(100, 80, CV_8UC1), QStringLiteral("grey.png")));
            EXPECT_TRUE(
                RunWith({ClickButton(QStringLiteral("Process 2"))}, [this] { window->LocalAdjust_triggered(); }));
            auto* editor = qobject_cast<ContourSelect*>(window->ContourTool().data());
            EXPECT_NE(editor, nullptr);
            if (!editor)
                return {};
            // One contour drawn in the viewer: four clicks, a double click, "Contour".
            EXPECT_TRUE(RunWith({ClickButton(QStringLiteral("Contour"))}, [this] {
                for (const QPointF& p : {QPointF(20, 20), QPointF(60, 20), QPointF(60, 50), QPointF(20, 50)}) {
                    SceneMouse(QEvent::GraphicsSceneMousePress, p);
                    SceneMouse(QEvent::GraphicsSceneMouseRelease, p);
                }
                SceneMouse(QEvent::GraphicsSceneMouseDoubleClick, QPointF(20, 50));
            }));
            return {[editor] { QTest::mouseClick(editor->Form()->pushButton_saveContour, Qt::LeftButton); },
                    [editor] { QTest::mouseClick(editor->Form()->pushButton_loadContour, Qt::LeftButton); },
                    GuiTest_ProgramFolder(), QStringLiteral("Contours loaded :  1       not loaded :   0")};
        }
        case Saved::WaveletsParameters: {
            EXPECT_TRUE(LoadImage(ramp, QStringLiteral("frame.png")));
            wavelets = window->ToolWindow_Open("on_actionWavelets_triggered");
            EXPECT_FALSE(wavelets.isNull());
            if (!wavelets)
                return {};
            // Its first preview, which clears the log, has run.
            Settle();
            auto* saveP = wavelets->findChild<QAbstractButton*>(QStringLiteral("pushButton_saveParameters"));
            auto* loadP = wavelets->findChild<QAbstractButton*>(QStringLiteral("pushButton_loadParameters"));
            return {[saveP] { QTest::mouseClick(saveP, Qt::LeftButton); },
                    [loadP] { QTest::mouseClick(loadP, Qt::LeftButton); }, GuiTest_ProgramFolder(), QString()};
        }
        case Saved::CurvesParameters: {
            EXPECT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC3), QStringLiteral("colour.png")));
            window->Form()->actionCurves->trigger();
            curves = window->findChild<DialogCurves*>();
            EXPECT_FALSE(curves.isNull());
            if (!curves)
                return {};
            Settle();
            auto* save = curves->findChild<QAbstractButton*>(QStringLiteral("pushButton_SaveParameters"));
            auto* load = curves->findChild<QAbstractButton*>(QStringLiteral("pushButton_LoadParameters"));
            return {[save] { QTest::mouseClick(save, Qt::LeftButton); },
                    [load] { QTest::mouseClick(load, Qt::LeftButton); }, GuiTest_ProgramFolder(), QString()};
        }
        }
        return {};
    }

    // The window whose Save button a test clicks.
    QWidget* Asker() const
    {
        if (wavelets)
            return wavelets;
        if (curves)
            return curves;
        if (window->ContourTool())
            return window->ContourTool();
        return window;
    }

    QPointer<QWidget> wavelets;
    QPointer<QWidget> curves;

    // Saves through `files` with `typed` typed (after `filterSteps` filter
    // changes), expects `written` (in the files' folder) written and not the
    // name as typed, then loads it and expects its dialog to list the file
    // and the load to succeed. The folder the load dialog started in is
    // returned.
    QString SaveTypedThenLoad(const SaveAndLoad& files, const QString& typed, int filterSteps, const QString& written)
    {
        const QString expected = files.folder + QLatin1Char('/') + written;
        EXPECT_FALSE(QFileInfo::exists(expected));
        EXPECT_TRUE(RunWith({SaveDialogTypes(typed, filterSteps)}, files.save)) << typed.toStdString();
        EXPECT_TRUE(QFileInfo(expected).isFile()) << expected.toStdString();
        if (typed != written) {
            EXPECT_FALSE(QFileInfo::exists(files.folder + QLatin1Char('/') + typed));
        }
        QString started;
        bool listed = false;
        EXPECT_TRUE(RunWith({OpenDialogLists(expected, &started, &listed)}, files.load));
        EXPECT_TRUE(listed) << "the load dialog does not list " << expected.toStdString();
        if (!files.loadedLine.isEmpty()) {
            EXPECT_EQ(LogLines().last(), files.loadedLine);
        }
        return started;
    }

    static QString Canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }
};

// A name typed in a save dialog and the name written; for an image, the
// format of the bytes written.
struct TypedName {
    Saved what;
    const char* typed;
    int filterSteps;
    const char* written;
    const char* format = nullptr;
};

// The image format a file's first bytes announce; empty for none known.
QString ImageFormatOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(8);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("PNG");
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return QStringLiteral("TIFF");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("JPEG");
    return QString();
}

std::string TypedNameTestName(const ::testing::TestParamInfo<TypedName>& info)
{
    std::string name = std::string(SavedName(info.param.what)) + "_" + info.param.typed;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class SaveDialogTypedNameTest : public SaveDialogSuffixTest, public ::testing::WithParamInterface<TypedName>
{
};

}  // namespace

TEST_F(SaveDialogSuffixTest, ParameterFileGetsItsExtension)
{
    // The deep-sky window's "Save P" and "Load P" (".qz2").
    const SaveAndLoad files = Open(Saved::ParameterFile);
    EXPECT_EQ(SaveTypedThenLoad(files, QStringLiteral("dsp"), 0, QStringLiteral("dsp.qz2")),
              Canonical(files.folder));
}

TEST_F(SaveDialogSuffixTest, ContourFileGetsItsExtension)
{
    const SaveAndLoad files = Open(Saved::Contours);
    EXPECT_EQ(SaveTypedThenLoad(files, QStringLiteral("edges"), 0, QStringLiteral("edges.qc9")),
              Canonical(files.folder));
}

TEST_F(SaveDialogSuffixTest, ImageGetsTheExtensionOfTheFilterChosen)
{
    const SaveAndLoad files = Open(Saved::Image);
    EXPECT_EQ(SaveTypedThenLoad(files, QStringLiteral("stacked"), 1, QStringLiteral("stacked.tif")),
              Canonical(files.folder));
    // Written as a TIFF, and read back as it was.
    QFile written(folder.file(QStringLiteral("stacked.tif")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(4), QByteArray("II*\0", 4));
    const cv::Mat& shown = window->GetOpenedStream()->currentImage;
    ASSERT_EQ(shown.type(), ramp.type());
    EXPECT_EQ(cv::norm(shown, ramp, cv::NORM_INF), 0.0);
}

TEST_P(SaveDialogTypedNameTest, IsWrittenWithAnExtensionOfTheFilter)
{
    const TypedName& row = GetParam();
    const SaveAndLoad files = Open(row.what);
    ASSERT_TRUE(files.save);
    // The folder typed with the name exists; its dot is no extension.
    ASSERT_TRUE(QDir(files.folder).mkpath(QStringLiteral("sub.dir")));
    SaveTypedThenLoad(files, QString::fromUtf8(row.typed), row.filterSteps, QString::fromUtf8(row.written));
    if (row.what == Saved::Image) {
        const QString written = folder.file(QString::fromUtf8(row.written));
        EXPECT_EQ(ImageFormatOf(written), QString::fromUtf8(row.format));
        // Read back as written: JPEG holds 8 bits, with its small losses.
        const cv::Mat& shown = window->GetOpenedStream()->currentImage;
        if (ImageFormatOf(written) == QLatin1String("JPEG")) {
            cv::Mat eight;
            ramp.convertTo(eight, CV_8U, 1.0 / 257.0);
            ASSERT_EQ(shown.type(), CV_8UC1);
            EXPECT_LE(cv::norm(shown, eight, cv::NORM_INF), 4.0);
        } else {
            ASSERT_EQ(shown.type(), ramp.type());
            EXPECT_EQ(cv::norm(shown, ramp, cv::NORM_INF), 0.0);
        }
        EXPECT_EQ(window->GetOpenedStream()->fileName, written);
    }
}

// "PNG" is proposed; one step down the image filters is "TIFF (*.tif
// *.tiff)". A name with an extension of another filter than the selected one
// is saved in that filter's type.
INSTANTIATE_TEST_SUITE_P(
    Names, SaveDialogTypedNameTest,
    ::testing::Values(TypedName{Saved::Image, "jupiter.2026-12-17", 0, "jupiter.2026-12-17.png", "PNG"},
                      TypedName{Saved::Image, "sub.dir/inner", 0, "sub.dir/inner.png", "PNG"},
                      TypedName{Saved::Image, "kept.tif", 1, "kept.tif", "TIFF"},
                      TypedName{Saved::Image, "KEPT.TIFF", 1, "KEPT.TIFF", "TIFF"},
                      TypedName{Saved::Image, "a.tif", 0, "a.tif", "TIFF"},
                      TypedName{Saved::Image, "b.jpg", 0, "b.jpg", "JPEG"},
                      TypedName{Saved::Image, "c.v2", 0, "c.v2.png", "PNG"},
                      TypedName{Saved::Image, "d", 0, "d.png", "PNG"},
                      TypedName{Saved::Image, "e.TIFF", 0, "e.TIFF", "TIFF"},
                      TypedName{Saved::ParameterFile, "jupiter.2026-12-17", 0, "jupiter.2026-12-17.qz2"},
                      TypedName{Saved::ParameterFile, "sub.dir/inner", 0, "sub.dir/inner.qz2"},
                      TypedName{Saved::Contours, "jupiter.2026-12-17", 0, "jupiter.2026-12-17.qc9"},
                      TypedName{Saved::Contours, "sub.dir/inner", 0, "sub.dir/inner.qc9"}),
    TypedNameTestName);

TEST_F(SaveDialogSuffixTest, ReplacingIsAskedForTheNameWritten)
{
    const SaveAndLoad files = Open(Saved::Image);
    const QString typed = QStringLiteral("jupiter.2026-12-17");
    const QString path = folder.file(typed + QStringLiteral(".png"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Types the name; the question it brings up, over the dialog, is answered
    // with `answer` and its text kept.
    auto typeAndAnswer = [typed](QString* question, QMessageBox::StandardButton answer) {
        return [=](QWidget* box) {
            GuiTest_OnNextModal([=](QWidget* modal) {
                auto* message = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(message, nullptr);
                *question = message->windowTitle() + QLatin1Char('|') + message->text();
                message->button(answer)->click();
            });
            SaveDialogTypes(typed, 0, answer == QMessageBox::No)(box);
        };
    };
    const QString asked = QStringLiteral("Save a File|jupiter.2026-12-17.png already exists.\nDo you want to replace it?");
    // No: the dialog stays open for another name, the old file as it was.
    QString question;
    ASSERT_TRUE(RunWith({typeAndAnswer(&question, QMessageBox::No)}, files.save));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(question, asked);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();
    // Yes: the image replaces it.
    question.clear();
    ASSERT_TRUE(RunWith({typeAndAnswer(&question, QMessageBox::Yes)}, files.save));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(question, asked);
    ASSERT_TRUE(OpenFile(path));
    const cv::Mat& shown = window->GetOpenedStream()->currentImage;
    ASSERT_EQ(shown.type(), ramp.type());
    EXPECT_EQ(cv::norm(shown, ramp, cv::NORM_INF), 0.0);
}

namespace {

// The lines the log pane has now (none when it is empty, whose text has one
// empty line), so that the lines after them are the new ones.
int LogLineCount(MainWindow* window)
{
    return window->Form()->textEdit_Output->toPlainText().isEmpty() ? 0 : LogLines(window).size();
}

// The entries of a folder and, for each file, its bytes.
QMap<QString, QByteArray> FolderContents(const QString& path)
{
    QMap<QString, QByteArray> contents;
    for (const QFileInfo& entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        contents.insert(entry.fileName(), entry.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "");
    }
    return contents;
}

// Accepts `typed` in a save dialog; with `replaces`, answers Yes to its
// question whether to replace the old file, recording what it asked.
ModalScript::Step SaveDialogTypesReplacing(const QString& typed, bool replaces, QString* asked)
{
    return [typed, replaces, asked](QWidget* box) {
        if (replaces)
            GuiTest_OnNextModal([asked](QWidget* modal) {
                auto* message = qobject_cast<QMessageBox*>(modal);
                *asked = message ? message->text() : modal->windowTitle();
                if (message && message->button(QMessageBox::Yes))
                    message->button(QMessageBox::Yes)->click();
                else
                    modal->close();
            });
        SaveDialogTypes(typed)(box);
    };
}

class SaveDialogMissingFolderTest : public SaveDialogSuffixTest, public ::testing::WithParamInterface<Saved>
{
};

// A folder named as a file of the dialog's type, typed with that extension
// or without it (the filter adding it).
struct FolderName {
    Saved what;
    const char* extension;
    bool typedWithExtension;
};

class SaveDialogFolderNameTest : public SaveDialogSuffixTest, public ::testing::WithParamInterface<FolderName>
{
};

// A save that fails after its dialog, and the reason it gives: a fault of
// the folder's file system (over an old file there or not), or an image that
// its format cannot hold.
enum class Failure { Fault, FaultOverAnOldFile, TooWideForTheFormat };
struct FailingSave {
    const char* name;
    Saved what;
    Failure failure;
    WriteFault fault;
    const char* typed;
    // The window's own line for the failure, before the line that says why
    // or, for a parameter file, after it; empty for none.
    const char* ownLine;
};

class SaveFailsAfterTheDialogTest : public SaveDialogSuffixTest, public ::testing::WithParamInterface<FailingSave>
{
};

}  // namespace

TEST_P(SaveDialogMissingFolderTest, IsRefusedByTheDialogThatStaysOpen)
{
    const SaveAndLoad files = Open(GetParam());
    ASSERT_TRUE(files.save);
    const QMap<QString, QByteArray> before = FolderContents(files.folder);
    const int linesBefore = LogLineCount(window);
    QPointer<QWidget> dialogSeen;
    bool ownedByTheDialog = false;
    QString dialogTitle, title, text;
    ASSERT_TRUE(RunWith({[&](QWidget* dialog) {
                            dialogSeen = dialog;
                            dialogTitle = dialog->windowTitle();
                            GuiTest_OnNextModal([&](QWidget* box) {
                                ownedByTheDialog = dialogSeen && box->parentWidget() == dialogSeen;
                                title = box->windowTitle();
                                auto* message = qobject_cast<QMessageBox*>(box);
                                text = message ? message->text() : QString();
                                box->close();
                            });
                            SaveDialogTypes(QStringLiteral("nosuch/y"), 0, true)(dialog);
                        }},
                        files.save));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(ownedByTheDialog) << "the refusal is not the dialog's own box";
    EXPECT_EQ(title.toStdString(), dialogTitle.toStdString());
    EXPECT_EQ(text.toStdString(), QStringLiteral("%1/nosuch\nDirectory not found.\nPlease verify the correct directory name was given.")
                        .arg(files.folder).toStdString());
    // Nothing made or written; the dialog, then cancelled, says nothing of a
    // failed write (the wavelets window's line is its cancel's).
    EXPECT_EQ(FolderContents(files.folder), before);
    QStringList cancelled;
    if (GetParam() == Saved::WaveletsParameters)
        cancelled << QStringLiteral("Wavelet-Deconvolution parameters not saved !");
    EXPECT_EQ(LogLines().mid(linesBefore).join(QLatin1Char('\n')).toStdString(),
              cancelled.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveDialogMissingFolderTest,
                         ::testing::Values(Saved::Image, Saved::WaveletsParameters),
                         [](const ::testing::TestParamInfo<Saved>& info) {
                             return std::string(info.param == Saved::Image ? "Image" : "WaveletsParameters");
                         });

TEST_P(SaveFailsAfterTheDialogTest, SaysWhichFileAndWhyAndWritesNothing)
{
    const FailingSave& row = GetParam();
    cv::Mat image = ramp;
    if (row.failure == Failure::TooWideForTheFormat)
        // JPEG holds at most 65500 pixels a side.
        image = TestImage_Ramp(65501, 2, CV_8UC1);
    SaveAndLoad files;
    if (row.what == Saved::Image) {
        ASSERT_TRUE(LoadImage(image, QStringLiteral("frame.png")));
        files = {[this] { window->Form()->actionSave_a_file->trigger(); }, {}, folder.path(), QString()};
    } else {
        files = Open(row.what);
    }
    ASSERT_TRUE(files.save);
    const bool inFaulty = row.failure != Failure::TooWideForTheFormat;
    FaultyFolder faulty(row.fault, folder.file(QStringLiteral("faulty")));
    if (inFaulty && !faulty.Unavailable().isEmpty())
        GTEST_SKIP() << faulty.Unavailable().toStdString();
    const QString written = (inFaulty ? faulty.path() : files.folder) + QLatin1Char('/') + QString::fromUtf8(row.typed);
    const bool replaces = row.failure == Failure::FaultOverAnOldFile;
    if (replaces) {
        ASSERT_TRUE(faulty.Put(QString::fromUtf8(row.typed), "old"));
    }
    if (inFaulty && !faulty.Start())
        GTEST_SKIP() << faulty.Unavailable().toStdString();
    const QString word = faulty.SystemWord();
    const auto contents = [&] {
        return inFaulty ? faulty.Contents() : FolderContents(QFileInfo(written).absolutePath());
    };
    const QMap<QString, QByteArray> before = contents();
    const QString fileName = window->GetOpenedStream()->fileName;
    const QString title = window->windowTitle();
    const cv::Mat shownBefore = window->GetOpenedStream()->currentImage.clone();
    const int linesBefore = LogLineCount(window);

    QString asked;
    BoxSeen told;
    const bool ran = RunWith({SaveDialogTypesReplacing(written, replaces, &asked), RecordBox(&told)}, files.save);
    const bool handled = GuiTest_WaitModalHandled();
    faulty.Lift();
    ASSERT_TRUE(ran);
    ASSERT_TRUE(handled);
    if (replaces) {
        EXPECT_EQ(asked, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(written).fileName()));
    }

    // The failure's own word: the system's for the folder or the disk, the
    // writer's for an image it cannot hold.
    const QString reason = !inFaulty ? QStringLiteral("the image writer for \"jpg\" files could not write this image")
                           : row.fault == WriteFault::ReadOnly
                               ? QStringLiteral("cannot create a file in %1: %2").arg(faulty.path(), word)
                               : word;
    const QString why = QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(written, reason);
    const QString own = QString::fromUtf8(row.ownLine);
    const bool parameters = row.what == Saved::WaveletsParameters || row.what == Saved::CurvesParameters;
    const QStringList expected = parameters ? QStringList{why, own} : QStringList{own, why};
    EXPECT_EQ(LogLines().mid(linesBefore).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(told.owner, Asker()) << "the box is not owned by the window that saved";
    EXPECT_EQ(told.title, QStringLiteral(" File not saved "));
    EXPECT_EQ(told.text.toStdString(),
              QStringLiteral("The file was not saved :\n%1\n\n%2").arg(written, reason).toStdString());
    EXPECT_EQ(told.icon, int(QMessageBox::Critical));

    // No file written, an old one as it was, the image and its name unchanged.
    EXPECT_EQ(contents(), before);
    if (replaces) {
        EXPECT_EQ(TestFile_Read(written), QByteArray("old"));
    }
    const cv::Mat& shown = window->GetOpenedStream()->currentImage;
    ASSERT_EQ(shown.type(), shownBefore.type());
    EXPECT_EQ(cv::norm(shown, shownBefore, cv::NORM_INF), 0.0);
    EXPECT_EQ(window->GetOpenedStream()->fileName, fileName);
    EXPECT_EQ(window->windowTitle(), title);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveFailsAfterTheDialogTest,
    ::testing::Values(
        FailingSave{"ImageIntoAReadOnlyFolder", Saved::Image, Failure::Fault, WriteFault::ReadOnly, "y.png",
                    "ERROR :   in  SaveMatToFile "},
        FailingSave{"ImageOverAnOldFileInAReadOnlyFolder", Saved::Image, Failure::FaultOverAnOldFile,
                    WriteFault::ReadOnly, "old.tif", "ERROR :   in  SaveMatToFile "},
        FailingSave{"ImageOverAnOldFileOnAFullFileSystem", Saved::Image, Failure::FaultOverAnOldFile,
                    WriteFault::FullFileSystem, "old.png", "ERROR :   in  SaveMatToFile "},
        FailingSave{"ImageOverAnOldFileUnderAFileSizeLimit", Saved::Image, Failure::FaultOverAnOldFile,
                    WriteFault::FileSizeLimit, "old.png", "ERROR :   in  SaveMatToFile "},
        FailingSave{"ImageTooWideForJpeg", Saved::Image, Failure::TooWideForTheFormat, WriteFault::ReadOnly,
                    "wide.jpg", "ERROR :   in  SaveMatToFile "},
        FailingSave{"ContoursIntoAReadOnlyFolder", Saved::Contours, Failure::Fault, WriteFault::ReadOnly, "c.qc9",
                    "ERROR :   no Contour saved !"},
        FailingSave{"ContoursOverAnOldFileOnAFullFileSystem", Saved::Contours, Failure::FaultOverAnOldFile,
                    WriteFault::FullFileSystem, "c.qc9", "ERROR :   no Contour saved !"},
        FailingSave{"WaveletsParametersIntoAReadOnlyFolder", Saved::WaveletsParameters, Failure::Fault,
                    WriteFault::ReadOnly, "p.qw1", "Wavelet-Deconvolution parameters not saved !"},
        FailingSave{"WaveletsParametersOverAnOldFileInAReadOnlyFolder", Saved::WaveletsParameters,
                    Failure::FaultOverAnOldFile, WriteFault::ReadOnly, "p.qw1",
                    "Wavelet-Deconvolution parameters not saved !"},
        FailingSave{"WaveletsParametersOverAnOldFileOnAFullFileSystem", Saved::WaveletsParameters,
                    Failure::FaultOverAnOldFile, WriteFault::FullFileSystem, "p.qw1",
                    "Wavelet-Deconvolution parameters not saved !"},
        FailingSave{"WaveletsParametersOverAnOldFileUnderAFileSizeLimit", Saved::WaveletsParameters,
                    Failure::FaultOverAnOldFile, WriteFault::FileSizeLimit, "p.qw1",
                    "Wavelet-Deconvolution parameters not saved !"},
        FailingSave{"CurvesParametersOverAnOldFileInAReadOnlyFolder", Saved::CurvesParameters,
                    Failure::FaultOverAnOldFile, WriteFault::ReadOnly, "p.qc1", "Curve parameters not saved !"},
        FailingSave{"CurvesParametersOverAnOldFileOnAFullFileSystem", Saved::CurvesParameters,
                    Failure::FaultOverAnOldFile, WriteFault::FullFileSystem, "p.qc1", "Curve parameters not saved !"},
        FailingSave{"CurvesParametersOverAnOldFileUnderAFileSizeLimit", Saved::CurvesParameters,
                    Failure::FaultOverAnOldFile, WriteFault::FileSizeLimit, "p.qc1",
                    "Curve parameters not saved !"}),
    [](const ::testing::TestParamInfo<FailingSave>& info) { return std::string(info.param.name); });

TEST_P(SaveDialogFolderNameTest, IsRefusedTheDialogStaysOpenAndOneEscapeClosesIt)
{
    const FolderName& row = GetParam();
    const SaveAndLoad files = Open(row.what);
    ASSERT_TRUE(files.save);
    const QString name = QStringLiteral("isdir.") + QLatin1String(row.extension);
    const QString isdir = files.folder + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(isdir));
    const QString typed = row.typedWithExtension ? name : QStringLiteral("isdir");
    const QMap<QString, QByteArray> before = FolderContents(files.folder);
    const int linesBefore = LogLineCount(window);

    QPointer<QFileDialog> dialogSeen;
    QString startFolder, folderAfter, refusal, refusalTitle, dialogTitle;
    bool ownedByTheDialog = false, openAfterRefusal = false, listShown = false, closedByOneEscape = false;
    ASSERT_TRUE(RunWith({[&](QWidget* box) {
                            auto* dialog = qobject_cast<QFileDialog*>(box);
                            auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                            if (!edit) {
                                ADD_FAILURE() << "no save dialog with a file-name field";
                                box->close();
                                return;
                            }
                            dialogSeen = dialog;
                            dialogTitle = dialog->windowTitle();
                            startFolder = Canonical(dialog->directory().absolutePath());
                            GuiTest_OnNextModal([&](QWidget* shown) {
                                ownedByTheDialog = shown->parentWidget() == dialogSeen;
                                refusalTitle = shown->windowTitle();
                                auto* message = qobject_cast<QMessageBox*>(shown);
                                refusal = message ? message->text() : QString();
                                shown->close();
                            });
                            edit->setFocus();
                            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                            QTest::keyClicks(edit, typed);
                            QTest::keyClick(edit, Qt::Key_Return);
                            openAfterRefusal = dialog->isVisible();
                            folderAfter = Canonical(dialog->directory().absolutePath());
                            // The name's completion list, then one Escape.
                            edit->setFocus();
                            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                            QTest::keyClicks(edit, QStringLiteral("isd"));
                            QWidget* list = edit->completer() ? edit->completer()->popup() : nullptr;
                            listShown = list && QTest::qWaitFor([list] { return list->isVisible(); }, 5000);
                            QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : edit;
                            QTest::keyClick(target, Qt::Key_Escape);
                            closedByOneEscape = QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 2000);
                            if (dialog->isVisible())
                                dialog->reject();
                        }},
                        files.save));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(ownedByTheDialog) << "the refusal is not the dialog's own box";
    EXPECT_EQ(refusalTitle.toStdString(), dialogTitle.toStdString());
    EXPECT_EQ(refusal.toStdString(),
              QStringLiteral("%1\nis a folder.\nPlease give the name of a file.").arg(isdir).toStdString());
    EXPECT_TRUE(openAfterRefusal) << "the dialog closed on a folder's name";
    EXPECT_EQ(folderAfter, startFolder) << "the dialog went into the folder";
    EXPECT_TRUE(listShown) << "no completion list came up";
    EXPECT_TRUE(closedByOneEscape) << "one Escape did not close the dialog";
    // Nothing written, nothing said of a write (the parameter windows' line
    // is their cancel's).
    EXPECT_EQ(FolderContents(files.folder), before);
    EXPECT_TRUE(QDir(isdir).isEmpty());
    QStringList cancelled;
    if (row.what == Saved::WaveletsParameters)
        cancelled << QStringLiteral("Wavelet-Deconvolution parameters not saved !");
    if (row.what == Saved::CurvesParameters)
        cancelled << QStringLiteral("Curve parameters not saved !");
    EXPECT_EQ(LogLines().mid(linesBefore).join(QLatin1Char('\n')).toStdString(),
              cancelled.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveDialogFolderNameTest,
                         ::testing::Values(FolderName{Saved::Image, "png", true}, FolderName{Saved::Image, "png", false},
                                           FolderName{Saved::WaveletsParameters, "qw1", true},
                                           FolderName{Saved::WaveletsParameters, "qw1", false},
                                           FolderName{Saved::CurvesParameters, "qc1", true},
                                           FolderName{Saved::CurvesParameters, "qc1", false}),
                         [](const ::testing::TestParamInfo<FolderName>& info) {
                             return std::string(SavedName(info.param.what)) +
                                    (info.param.typedWithExtension ? "_WithItsExtension" : "_WithoutIt");
                         });

// The last parameters a window writes at its close, on a disk that takes no
// byte: the old file as it was, the window's line, then which file and why
// in the log and in a box of the window.
TEST_F(SaveDialogSuffixTest, LastParametersNotWrittenAtCloseAreToldAndTheOldFileKept)
{
    const SaveAndLoad files = Open(Saved::WaveletsParameters);
    ASSERT_TRUE(files.save);
    const QString last = GuiTest_ProgramFolder() + QStringLiteral("/LastParams.qw1");
    const QByteArray old = TestFile_Read(last);
    ASSERT_FALSE(old.isEmpty());
    FaultyFolder faulty(WriteFault::FileSizeLimit, GuiTest_ProgramFolder());
    ASSERT_TRUE(faulty.Start()) << faulty.Unavailable().toStdString();
    const QWidget* asker = wavelets.data();
    BoxSeen told;
    ModalWatcher watcher(RecordBox(&told));
    QTest::mouseClick(wavelets->findChild<QAbstractButton*>(QStringLiteral("pushButton_Cancel")), Qt::LeftButton);
    const bool closed = QTest::qWaitFor([&] { return wavelets.isNull() && watcher.Seen() == 1; });
    faulty.Lift();
    ASSERT_TRUE(closed);
    const QString word = faulty.SystemWord();
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2).join(QLatin1Char('\n')).toStdString(),
              QStringList({QStringLiteral("ERROR :   writing  ' lastParams.qw1'  file to disk !"),
                           QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(last, word)})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_EQ(told.title, QStringLiteral(" File not saved "));
    EXPECT_EQ(told.text, QStringLiteral("The file was not saved :\n%1\n\n%2").arg(last, word));
    EXPECT_EQ(told.owner, asker) << "the box is not the wavelets window's";
    EXPECT_EQ(TestFile_Read(last), old);
}
