// The GIF export of the loaded stream's checked frames: refusals, the
// question, the count lowered, Boomerang and its repeated last frame, the
// numbered names, the region crop, a dark that does not fit, the frame delay,
// the file decoded by Pillow and giflib, the player opened on it, and a GIF
// that cannot be written.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtEndian>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "dialogs/Dialog_Gif.h"
#include "io/OpenedStream.h"
#include "support/ExternalTools.h"
#include "support/FaultyFolder.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "ui_Dialog_Gif.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

constexpr int kGifFrames = 6;

// Frame n: flat colours far apart from one frame to the next, a bright bar.
cv::Mat GifExportFrame(int n)
{
    cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(30 + 30 * n, 200 - 25 * n, 90 + 20 * n));
    cv::rectangle(frame, cv::Rect(4 + 4 * n, 10, 6, 10), cv::Scalar(250, 250, 250), cv::FILLED);
    return frame;
}

// Pillow's reading: "frames width height loop", one duration (ms) per frame;
// every frame as raw RGB into folder/frame_<n>.rgb.
const char* const kGifExportPillow = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.n_frames, im.size[0], im.size[1], im.info.get('loop', -1))
for i in range(im.n_frames):
    im.seek(i)
    print(im.info.get('duration', -1))
    open('%s/frame_%d.rgb' % (sys.argv[2], i), 'wb').write(im.convert('RGB').tobytes())
)";

// A SER of `frames` grey 8-bit frames of zeros that take no disk.
bool WriteSparseGreySer(const QString& path, int width, int height, int frames)
{
    QByteArray header("LUCAM-RECORDER");
    for (const qint32 value : {0, 0, 0, width, height, 8, frames}) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        header += QByteArray(bytes, 4);
    }
    header += QByteArray(178 - header.size(), '\0');
    return TestFile_WriteSparse(path, header.size() + qint64(width) * height * frames, header);
}

class GifExportTest : public MainWindowFilesTest
{
protected:
    void SetUp() override
    {
        MainWindowFilesTest::SetUp();
        for (int n = 0; n < kGifFrames; ++n)
            frames.push_back(GifExportFrame(n));
        ASSERT_TRUE(LoadSerAt(folder.file(QStringLiteral("jupiter.ser")), frames, 101));
    }
    void TearDown() override
    {
        delete dialog.data();
        MainWindowFilesTest::TearDown();
    }
    Dialog_Gif* Open()
    {
        window->Form()->actionExport_to_animated_GIF->trigger();
        dialog = window->findChild<Dialog_Gif*>();
        return dialog;
    }
    Ui::Dialog_Gif* F() const { return dialog->Form(); }
    // Save answered Yes; the player that opens is read and closed.
    bool SaveAndPlay()
    {
        playerTitle.clear();
        return RunWith({Answer(QMessageBox::Yes),
                        [this](QWidget* box) {
                            playerTitle = box->windowTitle();
                            QMetaObject::invokeMethod(box, "close", Qt::QueuedConnection);
                        }},
                       [this] { QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton); });
    }
    // Pillow's header line and durations; frames decoded into the folder.
    QStringList Pillow(const QString& gif)
    {
        return SystemPython_Output(QString::fromUtf8(kGifExportPillow), {gif, folder.path()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    cv::Mat DecodedFrame(int n, int width, int height)
    {
        QFile file(folder.file(QStringLiteral("frame_%1.rgb").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            return cv::Mat();
        const QByteArray bytes = file.readAll();
        if (bytes.size() != width * height * 3)
            return cv::Mat();
        cv::Mat bgr;
        cv::cvtColor(cv::Mat(height, width, CV_8UC3, const_cast<char*>(bytes.constData())), bgr, cv::COLOR_RGB2BGR);
        return bgr;
    }
    void CheckOnly(unsigned first, unsigned last)
    {
        window->GetOpenedStream()->UncheckAllFrames();
        window->GetOpenedStream()->CheckFramesInRange(first, last, true);
    }

    std::vector<cv::Mat> frames;
    QPointer<Dialog_Gif> dialog;
    QString playerTitle;
};

}  // namespace

TEST_F(GifExportTest, OpeningLocksAndExitGivesTheMenusBack)
{
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Create a GIF file "));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Selected images :    6 / 6 in video")});
    EXPECT_EQ(F()->label_nbImages->text(), QStringLiteral("Images in the video :    6"));
    EXPECT_EQ(F()->spinBox_nbImages->minimum(), 2);
    EXPECT_EQ(F()->spinBox_nbImages->maximum(), 6);
    EXPECT_EQ(F()->spinBox_nbImages->value(), 2);
    EXPECT_EQ(F()->spinBox_fps->value(), 20);
    EXPECT_FALSE(F()->progressBar->isVisible());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(F()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(window->Form()->actionExport_to_animated_GIF->isEnabled());
    // The menus as for a loaded video.
    EXPECT_TRUE(window->Form()->actionCloseVideoMode->isEnabled());
    EXPECT_FALSE(window->Form()->actionSaveWithoutDialog_Image->isEnabled());
}

TEST_F(GifExportTest, RefusalsAndTheQuestion)
{
    // Nothing loaded: the refusal line.
    window->CloseAnyFileLoaded();
    window->Form()->actionExport_to_animated_GIF->trigger();
    EXPECT_EQ(window->findChild<Dialog_Gif*>(), nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  load more images ! ")));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(folder.file(QStringLiteral("jupiter.ser"))));
    ASSERT_TRUE(AcceptDecoderPanel());

    ASSERT_NE(Open(), nullptr);
    CheckOnly(3, 3);
    QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton);
    EXPECT_EQ(LogLines().back(), QStringLiteral("WARNING :  less than 2 images are selected :  see PLAYER"));
    EXPECT_EQ(F()->label_nbImages->text(), QStringLiteral("Selected images :    1 / 6 in video"));

    // n above the checked count is lowered before the question; No aborts.
    CheckOnly(2, 5);
    F()->spinBox_nbImages->setValue(6);
    ASSERT_TRUE(RunWith({Answer(QMessageBox::No)}, [&] { QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton); }));
    EXPECT_EQ(F()->spinBox_nbImages->value(), 4);
    EXPECT_EQ(LogLines().back(), QStringLiteral("Operation aborted !"));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("jupiter_1.gif"))));

    // The first n positions hold no checked frame: nothing to write.
    CheckOnly(5, 6);
    F()->spinBox_nbImages->setValue(2);
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Yes)}, [&] { QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR :  in CreateGIFfromMats() !"));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("jupiter_1.gif"))));
}

TEST_F(GifExportTest, BoomerangFramesNamesDelayAndThePlayer)
{
    ASSERT_NE(Open(), nullptr);
    CheckOnly(1, 4);
    F()->spinBox_nbImages->setValue(6);
    F()->checkBox_addReverse->setChecked(true);
    ASSERT_TRUE(SaveAndPlay());
    const QString first = folder.file(QStringLiteral("jupiter_1.gif"));
    ASSERT_TRUE(QFile::exists(first));
    EXPECT_EQ(dialog->LastGifName(), first);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("GIF filename :   %1").arg(first)));
    EXPECT_TRUE(LogLines().back().startsWith(QStringLiteral("GIF size is :   ")));
    EXPECT_TRUE(LogLines().back().endsWith(QStringLiteral("     Images :  7")));
    EXPECT_EQ(playerTitle, QStringLiteral("jupiter_1.gif"));
    EXPECT_TRUE(dialog->isVisible());

    // Pillow: 7 frames f1 f2 f3 f4 f3 f2 f1, the sources' size, endless, 50 ms each.
    const QStringList read = Pillow(first);
    ASSERT_EQ(read.size(), 8) << read.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(read[0], QStringLiteral("7 40 30 0"));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(read[i], QStringLiteral("50"));
    const int order[] = {0, 1, 2, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i) {
        const cv::Mat decoded = DecodedFrame(i, 40, 30);
        ASSERT_FALSE(decoded.empty());
        EXPECT_LE(cv::norm(decoded, frames[size_t(order[i])], cv::NORM_INF), 12.0) << i;
    }

    // The last frame repeated at the turn: 8 frames, the next free name; 60 fps.
    F()->checkBox_duplicateLastFirst->setChecked(true);
    F()->spinBox_fps->setValue(60);
    ASSERT_TRUE(SaveAndPlay());
    const QString second = folder.file(QStringLiteral("jupiter_2.gif"));
    ASSERT_TRUE(QFile::exists(second));
    EXPECT_TRUE(LogLines().back().endsWith(QStringLiteral("     Images :  8")));
    const ExternalToolResult text = ExternalTool_Run(QStringLiteral("giftext"), {QStringLiteral("-e"), second});
    ASSERT_EQ(text.exitCode, 0) << text.err.constData();
    const QString out = QString::fromLatin1(text.out);
    EXPECT_EQ(out.count(QStringLiteral("Image #")), 8);
    EXPECT_TRUE(out.contains(QStringLiteral("Screen Size - Width = 40, Height = 30"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("DelayTime: 1")), 8) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("application block (Ext Code = 255")), 1);

    // 1 frame per second: 100 cs; without reverse, the frames as checked.
    F()->checkBox_addReverse->setChecked(false);
    F()->spinBox_fps->setValue(1);
    ASSERT_TRUE(SaveAndPlay());
    const ExternalToolResult slow =
        ExternalTool_Run(QStringLiteral("giftext"), {QStringLiteral("-e"), folder.file(QStringLiteral("jupiter_3.gif"))});
    EXPECT_EQ(QString::fromLatin1(slow.out).count(QStringLiteral("DelayTime: 100")), 4);
}

TEST_F(GifExportTest, RegionCropStoredRegionAndADarkThatDoesNotFit)
{
    // A dark of another size and a flat of another channel count are left
    // out, silently.
    window->GetOpenedStream()->darkImage = cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(100));
    window->GetOpenedStream()->flatImage = cv::Mat(30, 40, CV_8UC1, cv::Scalar(50));
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  INFO :  Dark image is loaded")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  INFO :  Flat image is loaded")));

    // No region drawn: the box comes back unchecked after the warning.
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Ok)}, [&] { QTest::mouseClick(F()->checkBox_useROI, Qt::LeftButton); }));
    EXPECT_FALSE(F()->checkBox_useROI->isChecked());
    EXPECT_FALSE(dialog->IsRoiUsed());

    const cv::Rect region(8, 6, 20, 14);
    ASSERT_TRUE(window->GetScene()->SetROI(region));
    QTest::mouseClick(F()->checkBox_useROI, Qt::LeftButton);
    ASSERT_TRUE(dialog->IsRoiUsed());
    EXPECT_EQ(dialog->Roi(), region);
    // Taken again with the viewer's selection gone: the stored region stays.
    window->GetScene()->ClearROI();
    dialog->TestROI();
    EXPECT_TRUE(dialog->IsRoiUsed());
    EXPECT_EQ(dialog->Roi(), region);

    CheckOnly(1, 3);
    F()->spinBox_nbImages->setValue(3);
    ASSERT_TRUE(SaveAndPlay());
    const QString gif = folder.file(QStringLiteral("jupiter_1.gif"));
    EXPECT_EQ(LogLines().size(), 2);
    const QStringList read = Pillow(gif);
    ASSERT_FALSE(read.isEmpty());
    EXPECT_EQ(read[0], QStringLiteral("3 20 14 0"));
    for (int i = 0; i < 3; ++i) {
        const cv::Mat decoded = DecodedFrame(i, 20, 14);
        ASSERT_FALSE(decoded.empty());
        EXPECT_LE(cv::norm(decoded, frames[size_t(i)](region), cv::NORM_INF), 12.0) << i;
    }
}

// Exit while the frames are collected: Save is off meanwhile, the run stops,
// nothing is written and the dialog closes afterwards with the menus back.
TEST_F(GifExportTest, ExitDuringTheRunStopsItAndClosesAfterwards)
{
    ASSERT_NE(Open(), nullptr);
    F()->spinBox_nbImages->setValue(6);
    bool saveOffWhileRunning = false;
    QTimer exitPress;
    QObject::connect(&exitPress, &QTimer::timeout, [&]() {
        if (dialog && QApplication::overrideCursor() && !GuiTest_ActiveModalBox()) {
            exitPress.stop();
            saveOffWhileRunning = !F()->pushButton_Save->isEnabled();
            QTest::mouseClick(F()->pushButton_Exit, Qt::LeftButton);
            // Asked again meanwhile: refused, no second question.
            dialog->SaveGif();
        }
    });
    exitPress.start(0);
    ModalScript script({Answer(QMessageBox::Yes), Answer(QMessageBox::Yes)});
    QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton);
    EXPECT_TRUE(saveOffWhileRunning);
    EXPECT_EQ(script.Seen().size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("jupiter_1.gif"))));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->GetPlayer()->IsLocked());
}

// Two frames just past the limit the player and the export share (8193 x
// 8192 pixels): refused with one line before anything is read or asked, and
// no file is written. A GIF within it plays (the exports above).
TEST_F(GifExportTest, ACanvasThePlayerWouldRefuseIsNotMade)
{
    const QString wide = folder.file(QStringLiteral("wide.ser"));
    ASSERT_TRUE(WriteSparseGreySer(wide, 8193, 8192, 2));
    PeakMemoryGrowth growth;
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(wide));
    ASSERT_TRUE(AcceptDecoderPanel());
    ASSERT_NE(Open(), nullptr);
    ModalScript script({Answer(QMessageBox::Yes)});
    QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton);
    EXPECT_TRUE(script.Seen().isEmpty());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral(
                              "ERROR :  GIF of 8193 x 8192 pixels too large :  the GIF player plays 67108864 pixels at most")});
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("wide_1.gif"))));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_LT(growth.Kb(), 256 * 1024);
}

namespace {

class GifExportFaultTest : public GifExportTest, public ::testing::WithParamInterface<WriteFault>
{
};

}  // namespace

// A GIF that cannot be written (a full disk, a file-size limit, a read-only
// folder) names the file and the reason in the log and in a box of the
// dialog, and leaves no file; the next export under that name works.
TEST_P(GifExportFaultTest, SaysWhichFileAndWhyAndLeavesNothing)
{
    FaultyFolder faulty(GetParam(), folder.file(QStringLiteral("faulty")));
    if (!faulty.Unavailable().isEmpty())
        GTEST_SKIP() << faulty.Unavailable().toStdString();
    ASSERT_TRUE(LoadSerAt(faulty.file(QStringLiteral("saturn.ser")), frames, 101));
    ASSERT_NE(Open(), nullptr);
    CheckOnly(1, 4);
    F()->spinBox_nbImages->setValue(4);
    const QMap<QString, QByteArray> before = faulty.Contents();
    if (!faulty.Start())
        GTEST_SKIP() << faulty.Unavailable().toStdString();
    const QString word = faulty.SystemWord();
    BoxSeen told;
    const bool ran = RunWith({Answer(QMessageBox::Yes), RecordBox(&told)},
                             [this] { QTest::mouseClick(F()->pushButton_Save, Qt::LeftButton); });
    faulty.Lift();
    ASSERT_TRUE(ran);

    const QString gif = faulty.file(QStringLiteral("saturn_1.gif"));
    const QString reason = GetParam() == WriteFault::ReadOnly
                               ? QStringLiteral("cannot create a file in %1: %2").arg(faulty.path(), word)
                               : word;
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2).join(QLatin1Char('\n')).toStdString(),
              (QStringList{QStringLiteral("ERROR :  in CreateGIFfromMats() !"),
                           QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(gif, reason)})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_EQ(told.owner, dialog.data()) << "the box is not the dialog's";
    EXPECT_EQ(told.title, QStringLiteral(" File not saved "));
    EXPECT_EQ(told.text, QStringLiteral("The file was not saved :\n%1\n\n%2").arg(gif, reason));
    EXPECT_EQ(faulty.Contents(), before) << "a file was left or the video changed";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The next export under that name works.
    ASSERT_TRUE(SaveAndPlay());
    EXPECT_TRUE(QFile::exists(gif));
    EXPECT_EQ(playerTitle, QStringLiteral("saturn_1.gif"));
}

INSTANTIATE_TEST_SUITE_P(Faults, GifExportFaultTest,
                         ::testing::Values(WriteFault::FullFileSystem, WriteFault::FileSizeLimit, WriteFault::ReadOnly),
                         [](const ::testing::TestParamInfo<WriteFault>& info) {
                             return std::string(WriteFault_Name(info.param));
                         });
