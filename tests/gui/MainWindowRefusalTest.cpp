// A file that once crashed a reader, chosen as a dark, a flat or in a file
// view: one refusal line with its reason, then "File not loaded !", and what
// was loaded stays as it was.
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "ui_FileViewDialog.h"
#include "ui_MainWindow.h"
#include "view/FileViewDialog.h"

namespace {
struct Refused {
    const char* finding;   // under the saved findings' image folder
    const char* openedAs;  // the name it is chosen under
    const char* reason;    // the start of its reason
};

void PrintTo(const Refused& r, std::ostream* os)
{
    *os << r.openedAs;
}

class MainWindowRefusalTest : public MainWindowFilesTest, public ::testing::WithParamInterface<Refused>
{
protected:
    QString CopyFinding()
    {
        const QString target = folder.file(QLatin1String(GetParam().openedAs));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/image/") + QLatin1String(GetParam().finding),
                                target));
        return target;
    }
    // The log holds one refusal line for path with the reason, then the
    // line of the failed load.
    void ExpectRefused(const QString& path)
    {
        const QStringList lines = LogLines();
        const QStringList refusals = lines.filter(QStringLiteral("file refused"));
        ASSERT_EQ(refusals.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(refusals.first().startsWith(ImageFile_RefusalLine(path, QLatin1String(GetParam().reason))))
            << refusals.first().toStdString();
        EXPECT_EQ(lines.value(lines.indexOf(refusals.first()) + 1), QStringLiteral("File not loaded !"));
    }
    // A SER of constant frames 50 and 60 of 8 x 6 pixels, loaded.
    void LoadVideo()
    {
        video = folder.file(QStringLiteral("moon.ser"));
        ASSERT_TRUE(WriteSerFile(video, {cv::Mat(6, 8, CV_8UC1, cv::Scalar(50)), cv::Mat(6, 8, CV_8UC1, cv::Scalar(60))},
                                 0));
        ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    }
    void ExpectVideoKept()
    {
        OpenedStream* stream = window->GetOpenedStream();
        EXPECT_EQ(stream->GetLoadMode(), SER_IS_LOADED);
        EXPECT_EQ(stream->fileName, video);
        EXPECT_EQ(stream->currentImage.at<uchar>(0, 0), 50);
        EXPECT_TRUE(stream->darkImage.empty());
        EXPECT_TRUE(stream->flatImage.empty());
        EXPECT_EQ(window->Form()->label_usedark->text(), QStringLiteral("------"));
        EXPECT_EQ(window->Form()->label_useflat->text(), QStringLiteral("------"));
        EXPECT_TRUE(window->isVisible());
    }
    QString video;
};
}  // namespace

TEST_P(MainWindowRefusalTest, ChosenAsADarkOrAFlat)
{
    LoadVideo();
    const QString path = CopyFinding();
    for (QAction* action : {window->Form()->actionLoad_a_Dark, window->Form()->actionLoad_Flat}) {
        ASSERT_TRUE(RunWith({ChooseFile(path)}, [action]() { action->trigger(); })) << action->objectName().toStdString();
        ExpectRefused(path);
        ExpectVideoKept();
    }
}

TEST_P(MainWindowRefusalTest, ChosenInAFileView)
{
    LoadVideo();
    const QString path = CopyFinding();
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [this]() { window->Form()->actionOpen_a_File_View->trigger(); }));
    ExpectRefused(path);
    EXPECT_TRUE(window->FileView_Names().empty());
    ExpectVideoKept();

    // The view's own Open button, in a view showing an image.
    const QString good = folder.file(QStringLiteral("good.png"));
    ASSERT_TRUE(SaveMatToFile(cv::Mat(10, 20, CV_8UC1, cv::Scalar(9)), good, 1));
    ASSERT_TRUE(window->OpenFileViewGUI_FromFile(cv::Mat(10, 20, CV_8UC1, cv::Scalar(9)), good));
    auto* view = qobject_cast<FileViewDialog*>(window->fileViewWindows.at(0).data());
    ASSERT_NE(view, nullptr);
    window->TextDisplayClear();
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [view]() { QTest::mouseClick(view->Form()->pushButton_Open, Qt::LeftButton); }));
    ExpectRefused(path);
    EXPECT_EQ(view->FileName(), good);
    ExpectVideoKept();
    window->FileView_CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(
    Findings, MainWindowRefusalTest,
    ::testing::Values(Refused{"manual-uncaught-cvtColor-16SC4.tif", "signed.tif", "samples of type 16-bit signed are not read"},
                      // DICOM bytes under an image suffix never reach a decoder.
                      Refused{"crash-gdcm-assert-dicm.bin", "dicm.png", "not a PNG file"}));
