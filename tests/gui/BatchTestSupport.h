#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QtTest/QTest>
#include <opencv2/core.hpp>
#include <type_traits>
#include <utility>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "ui_MainWindow.h"

class QComboBox;

// Chooses several files of one folder in the multi-selection file dialog.
// They come back in the order typed or in the dialog's sorted order, as its
// file model has sorted the folder yet or not, so the names are typed in the
// model's order (numbers by value, case ignored) and both agree. Names that
// order the same ("m_1", "m_01") still come back either way: a test with
// such names reads the order back.
ModalScript::Step ChooseFiles(const QString& folder, const QStringList& names);
// Chooses one file in the sequence dialog and confirms the count it shows.
std::vector<ModalScript::Step> ChooseSequence(const QString& oneFile);
// Checks a message box's title and text, then answers it.
ModalScript::Step CheckedBox(const QString& title, const QString& text);

// Writes image under each name in the folder; the paths, in order.
QStringList WriteImages(const TestFolder& folder, const QStringList& names, const cv::Mat& image);

// What a SER file says of itself, read by our reader.
struct SerSeen {
    bool opened = false;
    int colorId = -1;
    int width = 0, height = 0, depth = 0, frames = 0;
    qint64 bytes = 0;
};
SerSeen ReadSer(const QString& path);

// A main window for a batch dialog's tests, with the dialog's buttons.
class BatchDialogTest : public PanelTest
{
protected:
    // Writes names (in list order) with image and chooses them through the
    // multi-selection dialog of filesButton; their paths.
    QStringList LoadThrough(QPushButton* filesButton, const QStringList& names, const cv::Mat& image);
    // Chooses the output and presses Process.
    static void ProcessTo(QComboBox* format, QPushButton* start, const QString& output);
    // Chooses path in the file dialog of button; true when the dialog came.
    bool ChooseThrough(QPushButton* button, const QString& path);
    // Writes content as name into the program folder and chooses it through button.
    void LoadProgramFile(QPushButton* button, const QByteArray& content, const QString& name);
    // An output in the test folder, read by our reader (failing the test when it cannot).
    cv::Mat Saved(const QString& name);
};

// A batch dialog D that one action of the main form opens as the tool window:
// its form, its opening, its parameter file, its input files and its run.
template <class D>
class BatchDialogTestOf : public BatchDialogTest
{
protected:
    using Action = QAction* Ui_MainWindow::*;
    using FormOfDialog = std::remove_pointer_t<decltype(std::declval<const D&>().Form())>;

    // parametersName: the file LoadParameters writes when given no name.
    explicit BatchDialogTestOf(Action openAction, QString parametersName = QString())
        : openAction(openAction), parametersName(std::move(parametersName))
    {
    }

    void TearDown() override
    {
        if (Dialog())
            Dialog()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BatchDialogTest::TearDown();
    }

    D* Dialog() const { return qobject_cast<D*>(window->OpenedToolWindow); }
    FormOfDialog* Form() const { return Dialog()->Form(); }

    void OpenFromMenu()
    {
        (window->Form()->*openAction)->trigger();
        ASSERT_NE(Dialog(), nullptr);
    }

    // A parameter file in the program folder, chosen through Load P.
    void LoadParameters(const QByteArray& content) { LoadParameters(content, parametersName); }
    void LoadParameters(const QByteArray& content, const QString& name)
    {
        LoadProgramFile(Form()->pushButton_LoadParameters, content, name);
    }
    void ChooseParameters(const QString& path) { ASSERT_TRUE(ChooseThrough(Form()->pushButton_LoadParameters, path)); }

    QStringList LoadFiles(const QStringList& names, const cv::Mat& image)
    {
        return LoadThrough(Form()->pushButton_Files, names, image);
    }
    // Writes the files and chooses the first one in the sequence dialog.
    QStringList LoadSequence(const QStringList& names, const cv::Mat& image)
    {
        const QStringList paths = WriteImages(folder, names, image);
        window->lastDirectory = folder.path();
        Form()->radioButton_list_sequence->setChecked(true);
        EXPECT_TRUE(RunWith(ChooseSequence(paths.first()),
                            [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
        return paths;
    }
    void Process(const QString& output) { ProcessTo(Form()->comboBox_filenameFormat, Form()->pushButton_Start, output); }

private:
    Action openAction;
    QString parametersName;
};
