// Colour decoding of what is loaded through the main window: a refused
// decoding keeps the image as it was decoded, and frames of 729 Mpixels (the
// findings' scripts write them) decode in bands instead of ending the program.
#include <QFileInfo>
#include <QProcess>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "ui_MainWindow.h"

namespace {
const QString kSettingsLine = QStringLiteral("Settings :   FitsOrientation = 1    ScaleFactor = 1.0  ( for SER 16 bits or FITS "
                                             "16 bits )    ColorID =  %1");

class ColourDecodingTest : public MainWindowFilesTest
{
protected:
    // One decoding with the log cleared first; the lines it wrote.
    QStringList Decode(int colorID)
    {
        window->TextDisplayClear();
        window->UpdateBayerAndDisplay(colorID, 1.0, 1);
        QStringList lines = LogLines();
        lines.removeAll(QString());
        return lines;
    }
    OpenedStream& Stream() const { return *window->GetOpenedStream(); }
};
}  // namespace

TEST_F(ColourDecodingTest, RefusedDecodingOfAFileKeepsTheImageAsDecoded)
{
    const QString path = folder.file(QStringLiteral("mosaic.png"));
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(20, 10, CV_8UC1), path, 1));
    ASSERT_TRUE(OpenFile(path));
    EXPECT_EQ(Decode(3), QStringList{kSettingsLine.arg(3)});
    const cv::Mat decoded = Stream().currentImage;
    ASSERT_EQ(decoded.type(), CV_8UC3);
    // RGB order is for three-plane SER data only.
    EXPECT_EQ(Decode(7), QStringList{QStringLiteral("ERROR :  colour decoding refused :  ColorID =  7  :  ColorID 7 does "
                                                    "not decode one-channel data")});
    EXPECT_EQ(Stream().currentImage.data, decoded.data);
    EXPECT_EQ(Stream().GetColorId(), 3);
    EXPECT_EQ(Stream().GetLoadMode(), FILE_IS_LOADED);
}

TEST_F(ColourDecodingTest, RefusedDecodingOfAVideoKeepsTheFrameAsDecoded)
{
    const QString path = folder.file(QStringLiteral("mono.ser"));
    ASSERT_TRUE(WriteSerFile(path, VideoFrames(3, 16, 12, CV_8UC1), 0));
    ASSERT_TRUE(OpenFile(path));
    ASSERT_EQ(Stream().GetLoadMode(), SER_IS_LOADED);
    EXPECT_EQ(Decode(4), QStringList{kSettingsLine.arg(4)});
    const cv::Mat decoded = Stream().currentImage;
    ASSERT_EQ(decoded.channels(), 3);
    const QStringList refused = Decode(8);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("ERROR :  colour decoding refused :  ColorID =  8  :  "))) << refused[0].toStdString();
    EXPECT_EQ(Stream().currentImage.data, decoded.data);
    EXPECT_EQ(Stream().GetColorId(), 4);
    EXPECT_EQ(Stream().serReader->GetColorId(), 4);
}

namespace {
// Frames of several GB: one test of this kind at a time in the whole run
// (a resource lock of the test list).
class HugeFramesTest : public ColourDecodingTest
{
protected:
    // The file a findings script writes into the test's folder.
    QString Written(const char* script, const char* name)
    {
        const QString path = folder.file(QLatin1String(name));
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                      : QStringLiteral("python3");
        EXPECT_EQ(QProcess::execute(python, {QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/") + QLatin1String(script), path}), 0);
        return path;
    }
};
}  // namespace

namespace {
class HugePngDecoding : public HugeFramesTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};
}  // namespace

// 27000 x 27000 x 3 samples is past what one OpenCV demosaicking takes. Two
// codes a test: each decoding reads the file again and shows 2 GB.
TEST_P(HugePngDecoding, TakesTheBayerCodes)
{
    const QString path = Written("image/make-png-zeros-27000x27000.py", "zeros.png");
    // Over 250 Mpixels: the memory warning comes first.
    ASSERT_TRUE(RunWith({ChooseFile(path), Answer(QMessageBox::Ok)},
                        [this]() { window->Form()->actionOpen_File_Or_Video->trigger(); }));
    ASSERT_EQ(Stream().GetLoadMode(), FILE_IS_LOADED);
    ASSERT_EQ(Stream().currentImage.size(), cv::Size(27000, 27000));
    for (int colorID : {GetParam().first, GetParam().second}) {
        EXPECT_EQ(Decode(colorID), QStringList{kSettingsLine.arg(colorID)});
        ASSERT_EQ(Stream().currentImage.type(), CV_8UC3);
        ASSERT_EQ(Stream().currentImage.size(), cv::Size(27000, 27000));
    }
    EXPECT_TRUE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Codes, HugePngDecoding, ::testing::Values(std::make_pair(3, 4), std::make_pair(5, 6)));

TEST_F(HugeFramesTest, SerOf729MpixelRggbFramesOpensDecoded)
{
    const QString path = Written("ser/make-ser-rggb8-27000x27000.py", "rggb.ser");
    ASSERT_TRUE(OpenFile(path));
    ASSERT_EQ(Stream().GetLoadMode(), SER_IS_LOADED) << LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Stream().framesCount, 2u);
    EXPECT_EQ(Stream().GetColorId(), 3);
    EXPECT_EQ(Stream().currentImage.type(), CV_8UC3);
    EXPECT_EQ(Stream().currentImage.size(), cv::Size(27000, 27000));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Pixels and channels :  27000  x  27000  x 3       Bits per channel : 8")));
    EXPECT_TRUE(window->isVisible());
}
