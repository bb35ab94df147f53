// A name typed in a save dialog is saved with an extension of one of the
// dialog's filters: kept when a filter the dialog offers names it (for
// images, the type saved follows it), else the selected filter's appended,
// also after a dot of the name's own, so that the file is written in its
// format and the matching Load dialog lists it: a parameter file, a contour
// file and an image, each typed as a user types it. A name in a folder that
// is not there is refused by the dialog, which stays open; a save that fails
// after the dialog says which file and why, in the log and in a box.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "deepsky/AnalyzeDS.h"
#include "dialogs/ContourSelect.h"
#include "io/OpenedStream.h"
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
// a contour file, the wavelets window's parameters.
enum class Saved { Image, ParameterFile, Contours, WaveletsParameters };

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
        }
        return {};
    }

    // The window whose Save button a test clicks.
    QWidget* Asker() const
    {
        if (wavelets)
            return wavelets;
        if (window->ContourTool())
            return window->ContourTool();
        return window;
    }

    QPointer<QWidget> wavelets;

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
    static const char* const kinds[] = {"Image", "ParameterFile", "Contours", "WaveletsParameters"};
    std::string name = std::string(kinds[int(info.param.what)]) + "_" + info.param.typed;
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

// A folder in which nothing can be made, even by root (its permission bits,
// and the immutable attribute where they do not hold); its old files stay
// readable. Ok() false where the system allows neither.
class LockedFolder
{
public:
    explicit LockedFolder(const QString& path) : path(path)
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (SystemWordForCreating().isEmpty())
            immutable.reset(new ImmutablePath(path));
    }
    ~LockedFolder()
    {
        immutable.reset();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool Ok() const { return !SystemWordForCreating().isEmpty(); }

    // What the system says when a file is made there; empty when it can be.
    QString SystemWordForCreating() const
    {
        const QByteArray probe = QFile::encodeName(path + QStringLiteral("/probe"));
        const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            return QString();
        }
        return QString::fromLocal8Bit(std::strerror(errno));
    }

private:
    QString path;
    std::unique_ptr<ImmutablePath> immutable;
};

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

// The box that says a save failed: its owner, title and text, then closed.
struct ToldBox {
    QPointer<QWidget> owner;
    QString title;
    QString text;
    int icon = -1;
};
ModalScript::Step RecordBox(ToldBox* told)
{
    return [told](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        told->owner = box->parentWidget();
        told->title = box->windowTitle();
        told->text = message ? message->text() : QString();
        told->icon = message ? int(message->icon()) : -1;
        QMetaObject::invokeMethod(box, "close", Qt::QueuedConnection);
    };
}

class SaveDialogMissingFolderTest : public SaveDialogSuffixTest, public ::testing::WithParamInterface<Saved>
{
};

// A save that fails after its dialog, and the reason it gives.
enum class Failure { LockedFolder, LockedFolderOverAnOldFile, TooWideForTheFormat };
struct FailingSave {
    const char* name;
    Saved what;
    Failure failure;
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
    const QString locked = folder.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const bool inLocked = row.failure != Failure::TooWideForTheFormat;
    const QString written = (inLocked ? locked : files.folder) + QLatin1Char('/') + QString::fromUtf8(row.typed);
    if (row.failure == Failure::LockedFolderOverAnOldFile) {
        QFile old(written);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    std::unique_ptr<LockedFolder> lock;
    if (inLocked) {
        lock.reset(new LockedFolder(locked));
        if (!lock->Ok())
            GTEST_SKIP() << "cannot make a folder unwritable here";
    }
    const QMap<QString, QByteArray> before = FolderContents(QFileInfo(written).absolutePath());
    const QString fileName = window->GetOpenedStream()->fileName;
    const QString title = window->windowTitle();
    const cv::Mat shownBefore = window->GetOpenedStream()->currentImage.clone();
    const int linesBefore = LogLineCount(window);

    QString asked;
    ToldBox told;
    const bool replaces = row.failure == Failure::LockedFolderOverAnOldFile;
    ASSERT_TRUE(RunWith({SaveDialogTypesReplacing(written, replaces, &asked), RecordBox(&told)}, files.save));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    if (replaces) {
        EXPECT_EQ(asked, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(written).fileName()));
    }

    // The failure's own word: the system's for the folder, the writer's for
    // an image it cannot hold.
    const QString reason = inLocked ? (row.what == Saved::Image ? QStringLiteral("cannot create a file in %1: %2")
                                                                      .arg(locked, lock->SystemWordForCreating())
                                                                : lock->SystemWordForCreating())
                                    : QStringLiteral("the image writer for \"jpg\" files could not write this image");
    const QString why = QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(written, reason);
    const QString own = QString::fromUtf8(row.ownLine);
    const QStringList expected = row.what == Saved::WaveletsParameters ? QStringList{why, own} : QStringList{own, why};
    EXPECT_EQ(LogLines().mid(linesBefore).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(told.owner, Asker()) << "the box is not owned by the window that saved";
    EXPECT_EQ(told.title, QStringLiteral(" File not saved "));
    EXPECT_EQ(told.text.toStdString(),
              QStringLiteral("The file was not saved :\n%1\n\n%2").arg(written, reason).toStdString());
    EXPECT_EQ(told.icon, int(QMessageBox::Critical));

    // No file written, an old one as it was, the image and its name unchanged.
    EXPECT_EQ(FolderContents(QFileInfo(written).absolutePath()), before);
    const cv::Mat& shown = window->GetOpenedStream()->currentImage;
    ASSERT_EQ(shown.type(), shownBefore.type());
    EXPECT_EQ(cv::norm(shown, shownBefore, cv::NORM_INF), 0.0);
    EXPECT_EQ(window->GetOpenedStream()->fileName, fileName);
    EXPECT_EQ(window->windowTitle(), title);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveFailsAfterTheDialogTest,
    ::testing::Values(
        FailingSave{"ImageIntoAFolderThatCannotBeWritten", Saved::Image, Failure::LockedFolder, "y.png",
                    "ERROR :   in  SaveMatToFile "},
        FailingSave{"ImageOverAnOldFileThere", Saved::Image, Failure::LockedFolderOverAnOldFile, "old.tif",
                    "ERROR :   in  SaveMatToFile "},
        FailingSave{"ImageTooWideForJpeg", Saved::Image, Failure::TooWideForTheFormat, "wide.jpg",
                    "ERROR :   in  SaveMatToFile "},
        FailingSave{"ContoursIntoAFolderThatCannotBeWritten", Saved::Contours, Failure::LockedFolder, "c.qc9",
                    "ERROR :   no Contour saved !"},
        FailingSave{"WaveletsParametersIntoAFolderThatCannotBeWritten", Saved::WaveletsParameters,
                    Failure::LockedFolder, "p.qw1", "Wavelet-Deconvolution parameters not saved !"},
        FailingSave{"WaveletsParametersOverAnOldFileThere", Saved::WaveletsParameters,
                    Failure::LockedFolderOverAnOldFile, "p.qw1", "Wavelet-Deconvolution parameters not saved !"}),
    [](const ::testing::TestParamInfo<FailingSave>& info) { return std::string(info.param.name); });
