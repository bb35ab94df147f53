// A name typed in a save dialog is saved with an extension of one of the
// dialog's filters: kept when a filter the dialog offers names it (for
// images, the type saved follows it), else the selected filter's appended,
// also after a dot of the name's own, so that the file is written in its
// format and the matching Load dialog lists it: a parameter file, a contour
// file and an image, each typed as a user types it.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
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

// What a test saves.
enum class Saved { Image, ParameterFile, Contours };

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
        }
        return {};
    }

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
    static const char* const kinds[] = {"Image", "ParameterFile", "Contours"};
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
