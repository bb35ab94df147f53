// A name typed without an extension in a save dialog gets the extension of
// the dialog's filter (for images, of the filter chosen), so that the
// matching Load dialog lists the file: a parameter file, a contour file and
// an image, each typed as a user types it.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest/QTest>

#include <functional>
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
ModalScript::Step SaveDialogTypes(const QString& name, int filterSteps = 0)
{
    return [name, filterSteps](QWidget* box) {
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
        // A name the dialog refuses ends the dialog too, so the test goes on.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the save dialog did not take " << name.toStdString();
            dialog->reject();
        }
    };
}

// In an open dialog: notes whether it shows `path`, that is whether it starts
// in the file's folder and its selected filter matches the file's name, then
// chooses the file.
ModalScript::Step OpenDialogShows(const QString& path, bool* shown)
{
    return [path, shown](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        if (!dialog)
            return;
        const QRegularExpressionMatch patterns =
            QRegularExpression(QStringLiteral("\\(([^)]*)\\)")).match(dialog->selectedNameFilter());
        const QStringList names = patterns.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString folder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
        *shown = folder == QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() &&
                 QDir::match(names, QFileInfo(path).fileName());
        if (QFileInfo::exists(path))
            GuiTest_ChooseFileAndAccept(dialog, path);
        else
            dialog->reject();
    };
}

class SaveDialogSuffixTest : public PanelTest
{
protected:
    // Saves through `save` with `typed` typed (after `filterSteps` filter
    // changes), expects `expected` written and not the bare name, then loads
    // it through `load` and expects its dialog to show the file.
    void SaveTypedThenLoad(const std::function<void()>& save, const QString& typed, int filterSteps,
                           const QString& expected, const std::function<void()>& load)
    {
        ASSERT_FALSE(QFileInfo::exists(expected));
        ASSERT_TRUE(RunWith({SaveDialogTypes(typed, filterSteps)}, save)) << typed.toStdString();
        EXPECT_TRUE(QFileInfo(expected).isFile()) << expected.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(expected).dir().filePath(typed)));
        bool shown = false;
        ASSERT_TRUE(RunWith({OpenDialogShows(expected, &shown)}, load));
        EXPECT_TRUE(shown) << "the load dialog does not show " << expected.toStdString();
    }
};

}  // namespace

TEST_F(SaveDialogSuffixTest, ParameterFileGetsItsExtension)
{
    // The deep-sky window's "Save P" and "Load P" (".qz2").
    window->on_action_AnalyzeRegister_DeepSky_triggered();
    auto* ds = qobject_cast<AnalyzeDS*>(window->analysisWindow.data());
    ASSERT_NE(ds, nullptr);
    SaveTypedThenLoad([ds] { QTest::mouseClick(ds->Form()->pushButton_saveParameters, Qt::LeftButton); },
                      QStringLiteral("dsp"), 0, GuiTest_ProgramFolder() + QStringLiteral("/dsp.qz2"),
                      [ds] { QTest::mouseClick(ds->Form()->pushButton_loadParameters, Qt::LeftButton); });
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  AnalyzeDS parameters loaded."));
    ds->close();
}

TEST_F(SaveDialogSuffixTest, ContourFileGetsItsExtension)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(100, 80, CV_8UC1), QStringLiteral("grey.png")));
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Process 2"))}, [this] { window->LocalAdjust_triggered(); }));
    auto* editor = qobject_cast<ContourSelect*>(window->ContourTool().data());
    ASSERT_NE(editor, nullptr);
    // One contour drawn in the viewer: four clicks, a double click, "Contour".
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Contour"))}, [this] {
        for (const QPointF& p : {QPointF(20, 20), QPointF(60, 20), QPointF(60, 50), QPointF(20, 50)}) {
            SceneMouse(QEvent::GraphicsSceneMousePress, p);
            SceneMouse(QEvent::GraphicsSceneMouseRelease, p);
        }
        SceneMouse(QEvent::GraphicsSceneMouseDoubleClick, QPointF(20, 50));
    }));
    SaveTypedThenLoad([editor] { QTest::mouseClick(editor->Form()->pushButton_saveContour, Qt::LeftButton); },
                      QStringLiteral("edges"), 0, GuiTest_ProgramFolder() + QStringLiteral("/edges.qc9"),
                      [editor] { QTest::mouseClick(editor->Form()->pushButton_loadContour, Qt::LeftButton); });
    EXPECT_EQ(LogLines().last(), QStringLiteral("Contours loaded :  1       not loaded :   0"));
    editor->close();
}

TEST_F(SaveDialogSuffixTest, ImageGetsTheExtensionOfTheFilterChosen)
{
    const cv::Mat ramp = TestImage_Ramp(64, 48, CV_16UC1);
    ASSERT_TRUE(LoadImage(ramp, QStringLiteral("frame.png")));
    // "PNG" is proposed for a PNG; one step down the list is "TIFF".
    const QString tiff = folder.file(QStringLiteral("stacked.tif"));
    SaveTypedThenLoad([this] { window->Form()->actionSave_a_file->trigger(); }, QStringLiteral("stacked"), 1, tiff,
                      [this] { window->Form()->actionOpen_File_Or_Video->trigger(); });
    // Written as a TIFF, and read back as it was.
    QFile written(tiff);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(4), QByteArray("II*\0", 4));
    const cv::Mat& shown = window->GetOpenedStream()->currentImage;
    ASSERT_EQ(shown.type(), ramp.type());
    EXPECT_EQ(cv::norm(shown, ramp, cv::NORM_INF), 0.0);
}
