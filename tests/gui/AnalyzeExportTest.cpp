// The "Export tools" button of the planetary window after a real analysis:
// the export dialog, the best frames written as one SER beside the video or
// as image files into "Exported_<k>", aligned or not, whole or cropped.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

#include "AnalyzeFixture.h"
#include "analyze/DialogSaveBest.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Analyze.h"
#include "ui_DialogSaveBest.h"

namespace {

// Copies the four bytes with memcpy because header fields start at offsets such as 14 and 18,
// which need not be aligned for an int. The bytes are taken in the host's order, and the caller
// must make sure that offset + 4 lies within the array.
qint32 HeaderInt(const QByteArray& bytes, int offset)
{
    qint32 v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}

// Returns the value of the first entry with this key. A missing key gives a null string, which
// fails the comparison with the expected text.
QString FfprobeValue(const QList<QPair<QString, QString>>& entries, const char* key)
{
    for (const auto& e : entries)
        if (e.first == QLatin1String(key))
            return e.second;
    return QString();
}

// Every frame of a SER through our reader, as stored (grey or BGR).
std::vector<cv::Mat> ReadSerFrames(const QString& path)
{
    SERReader reader;
    int colorId = 0;
    const int count = reader.Open(path, colorId);
    std::vector<cv::Mat> frames;
    for (int i = 0; i < count; ++i) {
        cv::Mat frame;
        int channels = 0;
        // One unreadable frame drops those already read, so a caller sees a size of 0 rather than
        // a shorter video that looks complete.
        if (!reader.GetFrame(i, frame, colorId, channels, 1.0))
            return {};
        // A copied cv::Mat shares its pixels with the original, so the clone gives each stored
        // frame its own buffer, whatever the reader does with its own afterwards.
        frames.push_back(frame.clone());
    }
    return frames;
}

} // namespace

// Adds the export dialog to the analysis fixture. The helpers build on one another: Analysed
// leaves a stream with graded frames, OpenExport sets the dialog pointer, and Dialog and Save
// dereference that pointer, so they may run only after OpenExport has returned a non-null value.
class AnalyzeExportTest : public AnalyzeTest
{
protected:
    // A planet video of `frames` frames, analysed through "Detect" and "Analyze".
    void Analysed(int frames, int width = 200, int height = 160, int radius = 60, const FrameEdit& edit = {})
    {
        // An ASSERT that fails here returns from this helper alone and the calling test runs on,
        // so the tests assert again on what they need next, such as the dialog.
        LoadSer(frames, width, height, radius, edit);
        ASSERT_NE(Register(), nullptr);
        ASSERT_TRUE(DetectAndAnalyze()) << LogLines().join(QLatin1Char('\n')).toStdString();
        // DetectAndAnalyze returns true as soon as a disk was found, so the outcome of the
        // analysis itself is checked separately.
        ASSERT_TRUE(Stream()->registered);
        ASSERT_EQ(Stream()->CountBestFramesChecked(), unsigned(frames));
    }

    // Presses "Export tools" and returns the dialog it opened.
    DialogSaveBest* OpenExport()
    {
        EXPECT_TRUE(Ui()->pushButton_saveVideo->isEnabled());
        QTest::mouseClick(Ui()->pushButton_saveVideo, Qt::LeftButton);
        dialog = window->findChild<DialogSaveBest*>();
        return dialog;
    }

    Ui::DialogSaveBest* Dialog() const { return dialog->Form(); }

    // Presses "Save" and returns the log lines the export wrote.
    QStringList Save()
    {
        QTest::mouseClick(Dialog()->pushButton_Ok, Qt::LeftButton);
        return LogLines();
    }

    void TearDown() override
    {
        // The dialog must go first: the analysis window is disabled while it is open, and click()
        // does nothing on a disabled button, so the base TearDown could not close that window. The
        // pointer is null if the test never opened the dialog or already left it with Exit.
        if (dialog)
            dialog->close();
        AnalyzeTest::TearDown();
    }

    // The frames of the analysed video in list order (the export's order).
    std::vector<cv::Mat> FramesInListOrder(int n)
    {
        std::vector<cv::Mat> frames;
        for (int p = 0; p < n; ++p) {
            cv::Mat frame;
            // After the analysis the list is sorted by quality, so position p and the frame's
            // number in the video differ in general, and the stored index translates one into the
            // other. EXPECT is used because ASSERT needs a function that returns void.
            EXPECT_TRUE(Stream()->GetOneFrameFromStream(Stream()->framesList[std::size_t(p)].index, frame));
            frames.push_back(frame.clone());
        }
        return frames;
    }

    // Turns null by itself when the dialog is destroyed, which is how a test notices that Exit has
    // really closed it.
    QPointer<DialogSaveBest> dialog;
};

TEST_F(AnalyzeExportTest, SerExportNamesItsFileAndWritesTheHeaderAndFrames)
{
    // Every third frame blurred: the analysis sorts the list by quality.
    Analysed(12, 200, 160, 60, [](int i, cv::Mat& frame) {
        // Blurs frames 0, 3, 6 and 9, which leaves eight sharp ones for the five exported below. A
        // kernel size of 0 x 0 lets OpenCV derive it from the sigma of 2.
        if (i % 3 == 0)
            cv::GaussianBlur(frame, frame, cv::Size(0, 0), 2.0);
    });
    ASSERT_NE(OpenExport(), nullptr);
    EXPECT_FALSE(analyze->isEnabled());
    EXPECT_EQ(Dialog()->label_nbImages->text(), QStringLiteral("Available  -->  12   Not Rejected"));
    EXPECT_EQ(Dialog()->spinBox_nbImages->maximum(), 12);
    EXPECT_EQ(Dialog()->spinBox_nbImages->value(), 12);
    EXPECT_EQ(Dialog()->label_infoOrderOfFiles->text(), QStringLiteral("---> Output files/SER in QUALITY order"));
    Dialog()->radioButton_noCrop->setChecked(true);
    TypeValue(Dialog()->spinBox_nbImages, QStringLiteral("5"));

    const QString first = folder.file(QStringLiteral("planet_Aligned__s1_5.ser"));
    const QStringList log = Save();
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Best images ( aligned ) :  5"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   File exported :    %1").arg(first)));
    const QByteArray bytes = TestFile_Read(first);
    // The header takes 178 bytes and five grey frames of 200 x 160 take 160000, so a total of
    // 160178 leaves no room for a trailer of time stamps. The check is fatal because the reads
    // below need the full header.
    ASSERT_EQ(bytes.size(), 178 + 5 * 200 * 160);
    EXPECT_EQ(bytes.left(14), QByteArray("LUCAM-RECORDER"));
    EXPECT_EQ(HeaderInt(bytes, 14), 0);  // LuID
    EXPECT_EQ(HeaderInt(bytes, 18), 0);  // grey
    EXPECT_EQ(HeaderInt(bytes, 22), 0);  // little-endian flag
    EXPECT_EQ(HeaderInt(bytes, 26), 200);
    EXPECT_EQ(HeaderInt(bytes, 30), 160);
    EXPECT_EQ(HeaderInt(bytes, 34), 8);
    EXPECT_EQ(HeaderInt(bytes, 38), 5);
    // Three text fields of 40 bytes each, a question mark and 39 dashes, fill offsets 42 to 161.
    const QByteArray text = QByteArray("?") + QByteArray(39, '-');
    EXPECT_EQ(bytes.mid(42, 120), text + text + text);
    EXPECT_EQ(bytes.mid(162, 16), QByteArray(16, '\0'));  // two 64-bit dates, unknown

    // The same export again gets the next number; the first file stays.
    Save();
    const QString second = folder.file(QStringLiteral("planet_Aligned__s2_5.ser"));
    ASSERT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(TestFile_Read(second), bytes);

    // Our reader and an independent one agree on the file.
    const std::vector<cv::Mat> frames = ReadSerFrames(second);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].size(), cv::Size(200, 160));
    // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames does not merely
    // repeat the count in the header.
    const auto entries = Ffprobe_Entries(second, {QStringLiteral("-count_frames"), QStringLiteral("-show_streams")});
    EXPECT_EQ(FfprobeValue(entries, "nb_read_frames"), QStringLiteral("5"));
    EXPECT_EQ(FfprobeValue(entries, "width"), QStringLiteral("200"));
    EXPECT_EQ(FfprobeValue(entries, "height"), QStringLiteral("160"));
    EXPECT_EQ(FfprobeValue(entries, "pix_fmt"), QStringLiteral("gray"));

    Dialog()->pushButton_Exit->click();
    // The wait runs the event loop, so a delete that is deferred to it can take place before the
    // window's state is checked.
    EXPECT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(analyze->isEnabled());
}

TEST_F(AnalyzeExportTest, AlignedFramesShowThePlanetWhereTheReferenceHasIt)
{
    Analysed(12);
    const std::vector<cv::Mat> originals = FramesInListOrder(12);
    ASSERT_NE(OpenExport(), nullptr);
    Dialog()->radioButton_noCrop->setChecked(true);
    Save();
    const std::vector<cv::Mat> aligned = ReadSerFrames(folder.file(QStringLiteral("planet_Aligned__s1_12.ser")));
    ASSERT_EQ(aligned.size(), 12u);
    // The video's jitter is whole pixels within 3 either way: inside a margin
    // of 6 every aligned frame equals the first one, while the frames as read differ.
    const cv::Rect inner(6, 6, 200 - 12, 160 - 12);
    // Crop offsets run from -3 to 3, so two frames lie at most 6 pixels apart and the inner 188 x
    // 148 pixels avoid the strip that a shift leaves uncovered. The variable keeps the largest
    // difference found without alignment.
    double before = 0.0;
    for (std::size_t k = 1; k < aligned.size(); ++k) {
        EXPECT_EQ(cv::norm(aligned[k](inner), aligned[0](inner), cv::NORM_INF), 0.0) << k;
        before = std::max(before, cv::norm(originals[k](inner), originals[0](inner), cv::NORM_INF));
    }
    // Guards against a video without jitter, for which the equality above would prove nothing.
    // Stripes and disk differ by 215 - 170 = 45, so more than 50 needs a spot where planet and sky
    // change places.
    EXPECT_GT(before, 50.0);

    // Not aligned: the frames exactly as read, in the same order.
    Dialog()->checkBox_alignImages->click();
    EXPECT_FALSE(Dialog()->groupBox_Crop->isEnabled());
    const QStringList log = Save();
    // The unaligned export logs the same words as the aligned one.
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Best images ( aligned ) :  12")));
    const std::vector<cv::Mat> raw = ReadSerFrames(folder.file(QStringLiteral("planet_NotAligned__s1_12.ser")));
    ASSERT_EQ(raw.size(), 12u);
    for (std::size_t k = 0; k < raw.size(); ++k)
        EXPECT_EQ(cv::norm(raw[k], originals[k], cv::NORM_INF), 0.0) << k;
}

// --- output geometry ------------------------------------------------------------------

struct GeometryCase {
    const char* radio;
    int margin;
    int expected; // 0 the frame size, 1 the common area, 2 the target plus the margin
};

class AnalyzeExportGeometryTest : public AnalyzeExportTest, public ::testing::WithParamInterface<GeometryCase>
{
};

TEST_P(AnalyzeExportGeometryTest, EveryFrameHasTheSizeOfTheChosenGeometry)
{
    const GeometryCase c = GetParam();
    Analysed(8);
    ASSERT_NE(OpenExport(), nullptr);
    // The name has to match an object in the form, since findChild returns null otherwise and the
    // result is used at once.
    dialog->findChild<QRadioButton*>(QString::fromLatin1(c.radio))->setChecked(true);
    EXPECT_EQ(Dialog()->spinBox_size->isEnabled(), c.expected == 2);
    if (c.margin > 0)
        TypeValue(Dialog()->spinBox_size, QString::number(c.margin));
    cv::Size size(200, 160);
    if (c.expected == 1) {
        cv::Rect common, enclosing;
        unsigned found = 0;
        ASSERT_TRUE(Stream()->RectanglesOfAll_BestFrames(common, enclosing, found, 8, true));
        size = common.size();
        // With jitter the area shared by the 8 frames has to be smaller than a frame; an equal
        // size could not tell this geometry from the uncropped one.
        EXPECT_LT(size.area(), 200 * 160);
    } else if (c.expected == 2) {
        // A radius of 60 gives a target about 121 pixels wide, so a margin of 30 asks for about
        // 181 pixels, more than the 160 rows of a frame, while a margin of 4 asks for about 129
        // and can stay inside.
        size = cv::Size(Stream()->target.w + 2 * c.margin, Stream()->target.h + 2 * c.margin);
    }
    const QStringList log = Save();
    const QString name = folder.file(QStringLiteral("planet_Aligned__s1_8.ser"));
    ASSERT_TRUE(log.contains(QStringLiteral("---> OK :   File exported :    %1").arg(name))) << log.join('\n').toStdString();
    const QByteArray bytes = TestFile_Read(name);
    EXPECT_EQ(HeaderInt(bytes, 26), size.width);
    EXPECT_EQ(HeaderInt(bytes, 30), size.height);
    EXPECT_EQ(bytes.size(), 178 + 8 * size.area());
    const std::vector<cv::Mat> frames = ReadSerFrames(name);
    ASSERT_EQ(frames.size(), 8u);
    // Cropped on the planet, the aligned frames agree (the margin may reach
    // beyond a frame, where it is black).
    if (c.expected != 0) {
        // The common area holds picture data from edge to edge and is compared whole. Around the
        // target the margin is left out: with a margin of 4 the comparison starts at pixel (4, 4).
        const cv::Rect inner = c.expected == 1 ? cv::Rect(cv::Point(), size)
                                               : cv::Rect(c.margin, c.margin, Stream()->target.w, Stream()->target.h);
        for (std::size_t k = 1; k < frames.size(); ++k)
            EXPECT_EQ(cv::norm(frames[k](inner), frames[0](inner), cv::NORM_INF), 0.0) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, AnalyzeExportGeometryTest,
                         ::testing::Values(GeometryCase{"radioButton_noCrop", 0, 0},
                                           GeometryCase{"radioButton_cropCommon", 0, 1},
                                           GeometryCase{"radioButton_REForDisk", 30, 2},
                                           GeometryCase{"radioButton_REForDisk", 4, 2}));

// --- files -----------------------------------------------------------------------------

TEST_F(AnalyzeExportTest, FilesGoIntoANewExportedFolderAndMoreThan25AreAskedFor)
{
    // One frame above the limit of 25, so a single video serves both sides of it. Small frames
    // keep the writing of 25 + 26 = 51 images short.
    Analysed(26, 64, 56, 18);
    ASSERT_NE(OpenExport(), nullptr);
    EXPECT_FALSE(Dialog()->comboBox_format->isEnabled());
    Dialog()->radioButton_files->setChecked(true);
    EXPECT_TRUE(Dialog()->comboBox_format->isEnabled());
    EXPECT_EQ(Dialog()->comboBox_format->currentText(), QStringLiteral(".png"));
    Dialog()->radioButton_noCrop->setChecked(true);

    // 25 files: no question.
    TypeValue(Dialog()->spinBox_nbImages, QStringLiteral("25"));
    {
        // If a box came up after all, it would be cancelled instead of blocking the test, and Seen
        // would report it. The block ends the watcher before other modal handlers are set.
        ModalWatcher watcher([](QWidget* box) { AnswerBox(box, QMessageBox::Cancel); });
        const QStringList log = Save();
        EXPECT_EQ(watcher.Seen(), 0);
        EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Files exported :    25"))) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains(
            QStringLiteral("---> OK :   See sub Directory :    %1").arg(folder.file(QStringLiteral("Exported_1/")))));
    }
    const QString one = folder.file(QStringLiteral("Exported_1/"));
    EXPECT_EQ(QDir(one).entryList(QDir::Files).size(), 25);
    // Without IMREAD_UNCHANGED OpenCV would turn the image into three channels and hide whether it
    // was stored as grey.
    const cv::Mat img1 = cv::imread(QFile::encodeName(one + QStringLiteral("planet__img1.png")).toStdString(),
                                    cv::IMREAD_UNCHANGED);
    EXPECT_EQ(img1.size(), cv::Size(64, 56));
    EXPECT_EQ(img1.type(), CV_8UC1);
    EXPECT_TRUE(QFileInfo::exists(one + QStringLiteral("planet__img25.png")));

    // 26 files: the question; Cancel writes nothing, Save a second folder.
    TypeValue(Dialog()->spinBox_nbImages, QStringLiteral("26"));
    QString question;
    // Set up before Save, because the message box blocks inside the click until it is answered.
    GuiTest_OnNextModal([&question](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        question = box->informativeText();
        AnswerBox(box, QMessageBox::Cancel);
    });
    window->TextDisplayClear();
    // An empty log reads as one empty line, so this says that the cancelled export logged nothing.
    // The display was cleared to drop the lines of the 25-file export.
    EXPECT_EQ(Save(), QStringList{QString()});
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(question, QStringLiteral(" Save  26 files ?"));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Exported_2"))));

    GuiTest_OnNextModal([](QWidget* w) { AnswerBox(w, QMessageBox::Save); });
    const QStringList log = Save();
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Files exported :    26"))) << log.join('\n').toStdString();
    const QString two = folder.file(QStringLiteral("Exported_2/"));
    EXPECT_EQ(QDir(two).entryList(QDir::Files).size(), 26);
    EXPECT_TRUE(QFileInfo::exists(two + QStringLiteral("planet__img26.png")));

    // 26 frames as SER: no question.
    Dialog()->radioButton_Ser->setChecked(true);
    EXPECT_FALSE(Dialog()->comboBox_format->isEnabled());
    {
        ModalWatcher watcher([](QWidget* box) { AnswerBox(box, QMessageBox::Cancel); });
        Save();
        EXPECT_EQ(watcher.Seen(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("planet_Aligned__s1_26.ser"))));
}

// --- names and write failures ---------------------------------------------------------

TEST_F(AnalyzeExportTest, FilesTakeTheNameUpToItsFirstDotAndTheSerTheWholeBaseName)
{
    // LoadSer is called directly because Analysed takes no file name. The dot inside the base name
    // tells the two naming rules apart.
    LoadSer(6, 200, 160, 60, {}, QStringLiteral("planet.2024-05-01"));
    ASSERT_NE(Register(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze()) << LogLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(OpenExport(), nullptr);
    Dialog()->radioButton_noCrop->setChecked(true);
    const QStringList serLog = Save();
    const QString ser = folder.file(QStringLiteral("planet.2024-05-01_Aligned__s1_6.ser"));
    EXPECT_TRUE(serLog.contains(QStringLiteral("---> OK :   File exported :    %1").arg(ser)))
        << serLog.join('\n').toStdString();

    Dialog()->radioButton_files->setChecked(true);
    Dialog()->comboBox_format->setCurrentIndex(1);
    ASSERT_EQ(Dialog()->comboBox_format->currentText(), QStringLiteral(".tif"));
    const QStringList log = Save();
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Files exported :    6"))) << log.join('\n').toStdString();
    const QString exported = folder.file(QStringLiteral("Exported_1/"));
    QStringList expected;
    for (int k = 1; k <= 6; ++k)
        expected << QStringLiteral("planet__img%1.tif").arg(k);
    // Both lists are sorted the same way before they are compared, so the order of the directory
    // does not matter, while an extra or missing file does.
    QStringList names = QDir(exported).entryList(QDir::Files);
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
    const cv::Mat first =
        cv::imread(QFile::encodeName(exported + QStringLiteral("planet__img1.tif")).toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(first.size(), cv::Size(200, 160));
}

struct WriteFailureCase {
    bool align;
    const char* radio;
    const char* line;
};

class AnalyzeExportWriteFailureTest : public AnalyzeExportTest, public ::testing::WithParamInterface<WriteFailureCase>
{
};

TEST_P(AnalyzeExportWriteFailureTest, AFileThatCannotBeWrittenEndsTheExportWithItsLine)
{
    // The video's name has 250 + 4 = 254 bytes and fits; an image ending such as "__img1.png" adds
    // 10, and 260 is too long.
    const WriteFailureCase c = GetParam();
    // The video's name fits the file system, every exported file's name
    // (the same base with "__img<k>.png") passes its limit of 255 bytes.
    LoadSer(6, 200, 160, 60, {}, QString(250, QLatin1Char('p')));
    ASSERT_NE(Register(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze()) << LogLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(OpenExport(), nullptr);
    Dialog()->radioButton_files->setChecked(true);
    dialog->findChild<QRadioButton*>(QString::fromLatin1(c.radio))->setChecked(true);
    if (!c.align)
        Dialog()->checkBox_alignImages->click();
    const QStringList log = Save();
    EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR :   No Exported files :   only  0  images !")));
    EXPECT_FALSE(log.join('\n').contains(QStringLiteral("---> OK :   Files exported")));
    // entryList is also empty for a folder that does not exist, so this holds whether or not the
    // export created one.
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("Exported_1"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(dialog->isVisible());
}

// The three aligned geometries and the unaligned export report a failed write under a number of
// their own, so the four cases reach four different writes.
INSTANTIATE_TEST_SUITE_P(
    Geometries, AnalyzeExportWriteFailureTest,
    ::testing::Values(WriteFailureCase{true, "radioButton_REForDisk", "ERROR #1 :   unable to write file ! "},
                      WriteFailureCase{true, "radioButton_cropCommon", "ERROR #2 :   unable to write file ! "},
                      WriteFailureCase{true, "radioButton_noCrop", "ERROR #3 :   unable to write file ! "},
                      WriteFailureCase{false, "radioButton_cropCommon", "ERROR #4 :   unable to write file ! "}));

// --- the dialog ------------------------------------------------------------------------

TEST_F(AnalyzeExportTest, DialogControlsFollowTheChoices)
{
    Analysed(6);
    ASSERT_NE(OpenExport(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Export :  Save Analyzed images "));
    EXPECT_TRUE(Dialog()->radioButton_Ser->isChecked());
    EXPECT_TRUE(Dialog()->radioButton_cropCommon->isChecked());
    EXPECT_TRUE(Dialog()->checkBox_alignImages->isChecked());
    EXPECT_FALSE(Dialog()->spinBox_size->isEnabled());
    EXPECT_EQ(Dialog()->spinBox_nbImages->minimum(), 2);
    EXPECT_EQ(Dialog()->spinBox_nbImages->maximum(), 6);
    EXPECT_EQ(Dialog()->comboBox_format->count(), 5);

    Dialog()->radioButton_REForDisk->click();
    EXPECT_TRUE(Dialog()->spinBox_size->isEnabled());
    Dialog()->radioButton_cropCommon->click();
    EXPECT_FALSE(Dialog()->spinBox_size->isEnabled());
    Dialog()->checkBox_alignImages->click();
    EXPECT_FALSE(Dialog()->groupBox_Crop->isEnabled());
    Dialog()->checkBox_alignImages->click();
    EXPECT_TRUE(Dialog()->groupBox_Crop->isEnabled());

    // Escape neither closes nor changes the dialog.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A plain QDialog is rejected on Escape, so this dialog has to treat the key itself.
    EXPECT_TRUE(dialog->isVisible());

    // The dialog stays open after an export and the window stays disabled.
    Save();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(analyze->isEnabled());
}

TEST_F(AnalyzeExportTest, RefusalsBeforeAnyFileIsWritten)
{
    LoadSer(6);
    ASSERT_NE(Register(), nullptr);
    // Before an analysis the dialog does not open.
    analyze->SaveBESTImages_GUI();
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :  do ANALYZE before !")});
    EXPECT_EQ(window->findChild<DialogSaveBest*>(), nullptr);
    ASSERT_TRUE(DetectAndAnalyze());
    // More frames than carry the best flag: the same line as for fewer than 2.
    analyze->SaveBestImages(true, QStringLiteral("ser"), 30, 0, 10);
    // The direct call asks for 30 of 6 frames, which the dialog's spin box would not allow, as it
    // stops at the number available.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :  <  2 images to save !")});
    // The filter leaves out planet.ser, the source video, which lies in the same folder.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*_Aligned_*")}, QDir::Files).isEmpty());
}
