/*
 * Drives the modal boxes of the batch dialogs and does the file work around them, from writing
 * input images to reading results back. The dialog helpers touch no box when called: they return
 * steps that receive the open box later, and RunWith pairs such steps with the click that raises
 * the boxes. LoadThrough joins both halves, writing the images into the test folder before the
 * click opens the dialog that ChooseFiles answers.
 */
#include "BatchTestSupport.h"

#include <QCollator>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QtTest/QTest>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/ProgramFolder.h"
#include "io/SERReader.h"
#include "support/TestFiles.h"

ModalScript::Step ChooseFiles(const QString& folder, const QStringList& names)
{
    QStringList sorted = names;
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The names b_10, b_2 are typed as b_2, b_10, since numeric mode compares 10 with 2 by value.
    // A stable sort keeps names that compare equal in the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return [folder, sorted](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        if (!dialog)
            return;
        dialog->setDirectory(folder);
        QStringList quoted;
        for (const QString& name : sorted)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(quoted.join(QLatin1Char(' ')));
        // Queued, so the dialog closes once this step has returned to the event loop. The call
        // goes by name because QFileDialog declares accept as protected.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

std::vector<ModalScript::Step> ChooseSequence(const QString& oneFile)
{
    const ModalScript::Step chooseOne = [oneFile](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        if (!dialog)
            return;
        dialog->setDirectory(QFileInfo(oneFile).absolutePath());
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(oneFile).fileName());
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
    return {chooseOne, Answer(QMessageBox::Ok)};
}

ModalScript::Step CheckedBox(const QString& title, const QString& text)
{
    return [title, text](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        // EXPECT rather than ASSERT from here on: a wrong title or text is reported, yet the box
        // is still accepted and its modal loop can end.
        EXPECT_EQ(message->windowTitle(), title);
        EXPECT_EQ(message->text(), text);
        message->accept();
    };
}

QStringList WriteImages(const TestFolder& folder, const QStringList& names, const cv::Mat& image)
{
    QStringList paths;
    for (const QString& name : names) {
        paths << folder.file(name);
        if (!SaveMatToFile(image, paths.last(), 1))
            return {};
    }
    return paths;
}

SerSeen ReadSer(const QString& path)
{
    SerSeen seen;
    seen.bytes = QFileInfo(path).size();
    SERReader reader;
    int colorId = 0;
    // The size is taken beforehand, so a file that does not open still reports its bytes, with
    // colorId at -1 and the dimensions at 0.
    if (reader.Open(path, colorId) <= 0)
        return seen;
    seen.opened = true;
    seen.colorId = reader.GetSERColorId();
    seen.width = reader.GetWidth();
    seen.height = reader.GetHeight();
    seen.depth = reader.GetPixelDepth();
    seen.frames = reader.GetFrameCount();
    return seen;
}

QStringList BatchDialogTest::LoadThrough(QPushButton* filesButton, const QStringList& names, const cv::Mat& image)
{
    const QStringList paths = WriteImages(folder, names, image);
    window->lastDirectory = folder.path();
    EXPECT_TRUE(RunWith({ChooseFiles(folder.path(), names)},
                        [filesButton]() { QTest::mouseClick(filesButton, Qt::LeftButton); }));
    return paths;
}

void BatchDialogTest::ProcessTo(QComboBox* format, QPushButton* start, const QString& output)
{
    // On a combo box that is not editable, a text without a matching entry leaves the selection as
    // it was.
    format->setCurrentText(output);
    QTest::mouseClick(start, Qt::LeftButton);
}

bool BatchDialogTest::ChooseThrough(QPushButton* button, const QString& path)
{
    return RunWith({ChooseFile(path)}, [button]() { QTest::mouseClick(button, Qt::LeftButton); });
}

void BatchDialogTest::LoadProgramFile(QPushButton* button, const QByteArray& content, const QString& name)
{
    const QString path = ProgramFolder() + "/" + name;
    ASSERT_TRUE(TestFile_Write(path, content));
    ASSERT_TRUE(ChooseThrough(button, path));
}

cv::Mat BatchDialogTest::Saved(const QString& name)
{
    cv::Mat saved;
    EXPECT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(name), 1, 1.0)) << name.toStdString();
    return saved;
}
