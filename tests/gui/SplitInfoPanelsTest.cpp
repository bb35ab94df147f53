// The channel split and the file information panels through their actions,
// on files the tests write.
#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTextEdit>
#include <QtTest/QTest>
#include <fitsio.h>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "view/Scene.h"

namespace {

// A 16-bit colour image whose three planes all differ.
cv::Mat SplitInfo_Colour16(int width, int height)
{
    // OpenCV keeps colour pixels as blue, green, red, so the three values fill planes 0, 1 and 2
    // in that order. At x = 1, y = 0 they are 300, 65535 and 1. At the sizes used here no value
    // leaves the 16-bit range, and a swapped or repeated plane shows up in a pixel comparison.
    cv::Mat image(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3w>(y, x) = cv::Vec3w(ushort(x * 300 + y), ushort(65535 - y * 200), ushort(x * y * 7 + 1));
    return image;
}

// The plane number follows OpenCV's order, 0 for blue and 2 for red. The plane is copied to an
// image of its own, which the region test can then crop.
cv::Mat SplitInfo_Plane(const cv::Mat& image, int plane)
{
    cv::Mat out;
    cv::extractChannel(image, out, plane);
    return out;
}

// Pillow's digest without its mode word (TIFF and PNG name 16-bit grey differently).
QString SplitInfo_DigestTail(const QString& digest)
{
    // Keeps everything after the first space, so "A b c" gives "b c".
    return digest.section(QLatin1Char(' '), 1);
}

// The FITS header cards as cfitsio reads them, trimmed, END last.
QStringList SplitInfo_CfitsioCards(const QString& path)
{
    QStringList cards;
    fitsfile* file = nullptr;
    int status = 0;
    // A file that cfitsio cannot open gives an empty list, without even END, so it cannot pass for
    // a file with an empty header.
    if (fits_open_file(&file, QFile::encodeName(path).constData(), READONLY, &status))
        return cards;
    int keys = 0, more = 0;
    // The count leaves out the END card, which is why END is added by hand after the loop. Records
    // are numbered from 1.
    fits_get_hdrspace(file, &keys, &more, &status);
    char card[FLEN_CARD];
    for (int i = 1; i <= keys && status == 0; ++i) {
        fits_read_record(file, i, card, &status);
        cards << QString::fromLatin1(card).trimmed();
    }
    fits_close_file(file, &status);
    cards << QStringLiteral("END");
    return cards;
}

class SplitInfoPanelsTest : public PanelTest
{
protected:
    // The slot name picks the action. A refused action gives null, which the refusal tests rely
    // on; the other tests assert a panel before touching it.
    userWidgets* OpenSplit() { return OpenPanel("on_actionSplitChannels_triggered"); }
    userWidgets* OpenInfo() { return OpenPanel("on_actionFile_Informations_triggered"); }
    // Plain text drops the formatting, so a check on colour has to read the HTML instead.
    static QString InfoText(userWidgets* panel) { return panel->informationText->toPlainText(); }
    void ChooseSuffixes(userWidgets* panel, const QString& caption)
    {
        QTest::mouseClick(Button(panel, caption), Qt::LeftButton);
    }
};

}  // namespace

// The two refusals differ only in the last log line: first nothing is loaded, then a one-channel
// image is loaded that has no colours to split.
TEST_F(SplitInfoPanelsTest, SplitRefusesWithoutAColourImage)
{
    EXPECT_EQ(OpenSplit(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  no image loaded !"));
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC1, cv::Scalar(9))));
    EXPECT_EQ(OpenSplit(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  no RGB image loaded !"));
}

TEST_F(SplitInfoPanelsTest, SixteenBitTiffGivesThreeOneChannelFilesInRedGreenBlueOrder)
{
    const cv::Mat image = SplitInfo_Colour16(40, 30);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("M42.TIF")));
    userWidgets* panel = OpenSplit();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Split channels to Files"));
    // The first suffix choice is the one set on opening, and it gives the _red, _green and _blue
    // names expected below.
    EXPECT_TRUE(panel->splitSuffixButtons[0]->isChecked());
    Click(panel, QStringLiteral("Split"));
    // The source is M42.TIF, yet the extension expected on the three files is lower case.
    const QString names[3] = {folder.file(QStringLiteral("M42_red.tif")), folder.file(QStringLiteral("M42_green.tif")),
                              folder.file(QStringLiteral("M42_blue.tif"))};
    QStringList saved;
    for (int c = 0; c < 3; ++c) {
        saved << QStringLiteral("Saved :    %1").arg(names[c]);
        const QString digest = PillowDigest(names[c]);
        // An unreadable file is reported here by name; its empty digest would otherwise only show
        // as a mismatch of tails.
        ASSERT_FALSE(digest.isEmpty()) << "Pillow could not read " << names[c].toStdString();
        // Files are listed red, green, blue while the planes are stored blue, green, red, so file
        // c holds plane 2 - c: red is plane 2 and blue is plane 0.
        EXPECT_EQ(SplitInfo_DigestTail(digest), SplitInfo_DigestTail(MatDigest(SplitInfo_Plane(image, 2 - c))));
    }
    // The last three log lines must be these, in this order, with nothing logged after them.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 3), saved);
    // The panel stays open; the current image is untouched.
    EXPECT_FALSE(window->toolPanel.isNull());
    EXPECT_TRUE(TestImage_Same(Current(), image));
    Click(panel, QStringLiteral("Exit"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(SplitInfoPanelsTest, RegionAnsweredYesCropsAndDiscardWritesWholePlanes)
{
    const cv::Mat image = SplitInfo_Colour16(60, 40);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("neb.png")));
    userWidgets* panel = OpenSplit();
    ASSERT_NE(panel, nullptr);
    // The region lies well inside the 60 x 40 image, ending at column 31 and row 22, so a cropped
    // file differs from a whole plane in size as well as content.
    const cv::Rect roi(10, 5, 21, 17);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));

    ChooseSuffixes(panel, QStringLiteral("_r  _g  _b"));
    // Written out instead of using Answer, so that the question's title and text are checked too.
    // A failed ASSERT leaves only this lambda, not the test.
    ModalScript::Step yes = [](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->windowTitle(), QStringLiteral("ROI : Region of Interest"));
        EXPECT_EQ(message->text(), QStringLiteral("Split channels using ROI ?"));
        message->button(QMessageBox::Yes)->click();
    };
    // The question comes up while the click is being handled, so its answer has to be supplied
    // together with the click.
    ASSERT_TRUE(RunWith({yes}, [&] { Click(panel, QStringLiteral("Split")); }));
    cv::Mat red;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file(QStringLiteral("neb_r.png")), red));
    EXPECT_EQ(red.size(), roi.size());
    EXPECT_TRUE(TestImage_Same(red, SplitInfo_Plane(image, 2)(roi)));

    // A second set of suffixes keeps the first three files from being overwritten, so all six can
    // be looked for at the end. The region is still set, so the question is asked again.
    ChooseSuffixes(panel, QStringLiteral("_1  _2  _3"));
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Discard)}, [&] { Click(panel, QStringLiteral("Split")); }));
    cv::Mat blue;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file(QStringLiteral("neb_3.png")), blue));
    // The third file is blue, plane 0, and must match the full 60 x 40 plane although a region is
    // set.
    EXPECT_TRUE(TestImage_Same(blue, SplitInfo_Plane(image, 0)));
    for (const char* name : {"neb_r.png", "neb_g.png", "neb_b.png", "neb_1.png", "neb_2.png", "neb_3.png"})
        EXPECT_TRUE(QFileInfo::exists(folder.file(QLatin1String(name)))) << name;
}

TEST_F(SplitInfoPanelsTest, FitsSourceGivesFitsFiles)
{
    const cv::Mat image = SplitInfo_Colour16(32, 24);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("m31.fit")));
    userWidgets* panel = OpenSplit();
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("Split"));
    cv::Mat green;
    const QString name = folder.file(QStringLiteral("m31_green.fit"));
    ASSERT_TRUE(IsFitsFile(name));
    // Read back with the orientation of the opened stream, so that the rows can be compared with
    // the image on display.
    ASSERT_TRUE(ReadFitsFile(name, green, window->GetOpenedStream()->FitsOrientation, 1.0));
    // The comparison is with the loaded image, not the array first written, so the check concerns
    // the split alone.
    EXPECT_TRUE(TestImage_Same(green, SplitInfo_Plane(Current(), 1)));
    // The FITS standard requires SIMPLE as the first card of a file, and cfitsio reads it here
    // independently of the program's own reader.
    EXPECT_EQ(SplitInfo_CfitsioCards(name).first().left(6), QStringLiteral("SIMPLE"));
}

TEST_F(SplitInfoPanelsTest, InformationRefusedWithNothingLoaded)
{
    EXPECT_EQ(OpenInfo(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :  not possible here !"));
}

TEST_F(SplitInfoPanelsTest, ColourPngDescribedWithMegapixelsAndItsDecodedSize)
{
    ASSERT_TRUE(LoadImage(cv::Mat(480, 640, CV_8UC3, cv::Scalar(10, 20, 30)), QStringLiteral("saturn.png")));
    userWidgets* panel = OpenInfo();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("File informations"));
    const QString text = InfoText(panel);
    const QString path = folder.file(QStringLiteral("saturn.png"));
    EXPECT_TRUE(text.startsWith(path + QLatin1Char('\n')));
    EXPECT_TRUE(panel->informationText->toHtml().contains(QStringLiteral("#0000ff")));
    EXPECT_TRUE(text.contains(QStringLiteral("Channels  :    3          8  bits/channel \n")));
    // The raw file question goes with one-channel images, as the grey and SER tests show; a colour
    // image must not carry it.
    EXPECT_FALSE(text.contains(QStringLiteral("Raw file ?")));
    // 640 x 480 is 307200 pixels, or 0.3072 million.
    EXPECT_TRUE(text.contains(QStringLiteral("Size in pixels  :      640  x  480 pixels        0.3072  Mpixels \n")));
    // 640 x 480 x 3 bytes is 921600, and divided by 1024 that is 900. The figure comes from the
    // decoded pixels, not from the size of the compressed PNG.
    EXPECT_TRUE(text.contains(QStringLiteral("Size for one image :        900 KBytes    ( Calculated size and non compacted ) ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Modified  :   ") +
                              QFileInfo(path).lastModified().toString(QStringLiteral("yyyy / MM / dd     hh : mm : ss"))));
    // Only the label is checked here, whereas the modification time above is compared in full.
    EXPECT_TRUE(text.contains(QStringLiteral("Created  :   ")));
    EXPECT_FALSE(text.contains(QStringLiteral("Sequence/video")));
    panel->close();
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(SplitInfoPanelsTest, SmallImageUsesThePixelCount)
{
    ASSERT_TRUE(LoadImage(cv::Mat(300, 300, CV_8UC1, cv::Scalar(3))));
    userWidgets* panel = OpenInfo();
    ASSERT_NE(panel, nullptr);
    const QString text = InfoText(panel);
    // 300 x 300 is 90000 pixels, shown as a plain count, while the 307200 of the PNG test are
    // shown in megapixels. The label's spacing differs between the two forms as well.
    EXPECT_TRUE(text.contains(QStringLiteral("Size in pixels :      300  x  300 pixels         90000  pixels \n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Channels  :    1          8  bits/channel           Raw file ? \n")));
}

TEST_F(SplitInfoPanelsTest, TwelveBitSerShowsItsHeaderAndTheCountItHolds)
{
    const QString path = folder.file(QStringLiteral("jup.ser"));
    ASSERT_TRUE(WriteSerFile(path, VideoFrames(4, 32, 24, CV_16UC1), 0, 0));
    {
        // Depth 12 as the camera stores it; FrameCount left at 0.
        QFile file(path);
        // ReadWrite keeps the frames already in the file; opening it with WriteOnly would empty
        // it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QDataStream out(&file);
        // SER header integers are little-endian here, while QDataStream writes big-endian unless
        // told otherwise.
        out.setByteOrder(QDataStream::LittleEndian);
        // The pixel depth follows the 14-byte file id and five 4-byte integers: 14 + 5 x 4 = 34.
        // The inner block then closes the file, so the change is on disk before the window opens
        // it.
        file.seek(34);
        out << qint32(12);
    }
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(path));
    ASSERT_TRUE(AcceptDecoderPanel());
    userWidgets* panel = OpenInfo();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("<<<     Video     >>>"));
    const QString text = InfoText(panel);
    EXPECT_TRUE(text.contains(QStringLiteral("Sequence/video of  4  images \n")));
    EXPECT_TRUE(text.contains(QStringLiteral("--- SER HEADER\nfileId = LUCAM-RECORDER")));
    // Both depths appear: 16 bits for the stored sample and, in brackets, the 12 from the header.
    // The header's own count is 0, so the 4 has to come from the frames actually present.
    EXPECT_TRUE(text.contains(QStringLiteral("width = 32     height = 24    pixelDepth = 16(12)    frameCount = 4")));
    EXPECT_TRUE(text.contains(QStringLiteral("Channels  :    1          16  bits/channel           Raw file ? \n")));
    EXPECT_TRUE(text.contains(QStringLiteral("--- SER HEADER END \n")));
}

TEST_F(SplitInfoPanelsTest, FitsSequenceShowsItsListAndTheFirstFilesCards)
{
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << folder.file(QStringLiteral("ngc_%1.fit").arg(i + 1));
        ASSERT_TRUE(SaveMatToFile(cv::Mat(30, 40, CV_16UC1, cv::Scalar(1000 * (i + 1))), files.last(), 1));
    }
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(files));
    ASSERT_TRUE(AcceptDecoderPanel());
    userWidgets* panel = OpenInfo();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("<<<     List of Files     >>>"));
    const QString text = InfoText(panel);
    const QStringList& list = window->GetOpenedStream()->filesList;
    EXPECT_TRUE(text.contains(QStringLiteral("1 :  %1\n2 :  %2\n3 :  ").arg(list.first(), list.last())));
    EXPECT_TRUE(text.contains(QStringLiteral(
        "-----   FITS are always 16 bits converted      TIF 32 bits are always 16 bits converted   -----  ")));
    const QString header = QStringLiteral("----  FITS FILE   ------------------------------------------------");
    // Asserted before the text is cut, because a missing separator would make the cut give an
    // empty string.
    ASSERT_TRUE(text.contains(header));
    const QStringList shown = text.section(header + QLatin1Char('\n'), 1).split(QLatin1Char('\n'));
    // The lists must match entirely, so the cards are the last thing in the text, each without
    // trailing blanks, and no newline follows END.
    EXPECT_EQ(shown, SplitInfo_CfitsioCards(list.first()));
}

TEST_F(SplitInfoPanelsTest, ViewerEntryOpensTheSamePanel)
{
    ASSERT_TRUE(LoadImage(cv::Mat(40, 50, CV_8UC3, cv::Scalar(1, 2, 3))));
    // value() gives null when the index is out of range, so a shorter menu fails the assertion
    // below. The text check then guards against a reordered one.
    QAction* entry = window->GetScene()->ContextActions().value(4);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->text(), QStringLiteral("File Informations"));
    // Triggering a disabled action does nothing in Qt, so the entry is enabled first.
    entry->setEnabled(true);
    entry->trigger();
    // trigger() returns nothing, so the panel is picked up from the window's own pointer.
    auto* panel = qobject_cast<userWidgets*>(window->toolPanel.data());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("File informations"));
    // Only the entries the panel leaves on.
    EXPECT_FALSE(window->GetScene()->ContextActions().value(6)->isEnabled());
    EXPECT_TRUE(window->GetScene()->ContextActions().value(10)->isEnabled());
}
