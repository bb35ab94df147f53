// The master offset, dark and flat panels: their states by what is loaded,
// the three stacking methods on frames of known values, the offset, the
// selected frames, the flat's level, the refusals, and the files as
// independent readers see them.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <fitsio.h>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "support/DecoderPanelAnswer.h"
#include "support/ExternalTools.h"
#include "ui_MainWindow.h"

namespace {

// x + 4 y: small enough that any frame value below stays inside 16 bits.
cv::Mat SmallRamp(int type, int width = 32, int height = 24)
{
    // Builds the ramp in float and converts at the end, so one loop serves each depth. At the
    // default 32 x 24 the largest value is 31 + 4 * 23 = 123; the modulo matters for larger sizes.
    cv::Mat ramp(height, width, CV_32FC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ramp.at<float>(y, x) = float((x + 4 * y) % 128);
    cv::Mat out;
    ramp.convertTo(out, CV_MAT_DEPTH(type));
    // The channels differ by 1 and 2, so swapped or merged channels would change the result.
    if (CV_MAT_CN(type) == 3)
        cv::merge(std::vector<cv::Mat>{out, out + 1, out + 2}, out);
    return out;
}

// One frame per value, each the ramp plus that constant in every channel. A stack of such frames
// is the ramp plus the stacked constant, so a test can work out its result by hand. OpenCV
// saturates the sum, so an 8-bit value should stay at or below 132 (255 - 123).
std::vector<cv::Mat> FramesOf(const std::vector<int>& values, int type)
{
    std::vector<cv::Mat> frames;
    for (int v : values)
        frames.push_back(SmallRamp(type) + cv::Scalar::all(v));
    return frames;
}

// The outlier 10000 separates the methods: the mean is 11000 / 5 = 2200, the median 300, and the
// sigma method gives 640 at factor 1.
const std::vector<int> kValues = {100, 200, 300, 400, 10000};

// Sample i of the file as Pillow reads it, from the system interpreter.
std::vector<int> PillowSamples(const QString& path)
{
    // Prefers the system interpreter, as another python3 earlier in the path may lack Pillow.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    QProcess process;
    // The path goes in as an argument of its own and is read from sys.argv, so spaces or quotes in
    // it need no escaping.
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                          "print(' '.join(str(v) for v in im.getdata()))"),
                           path});
    std::vector<int> samples;
    // A missing interpreter, a missing Pillow or a timeout gives an empty list. The caller
    // compares it with real samples, so this fails the test and does not skip it.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return samples;
    for (const QByteArray& word : process.readAllStandardOutput().trimmed().split(' '))
        samples.push_back(word.toInt());
    return samples;
}

// The samples as cfitsio scales them, in file order (top row first for
// orientation 1).
std::vector<int> CfitsioSamples(const QString& path)
{
    fitsfile* file = nullptr;
    // cfitsio calls do nothing once status is non-zero, so the calls below can run in a row and be
    // checked once at the end.
    int status = 0;
    std::vector<int> samples;
    if (fits_open_file(&file, QFile::encodeName(path).constData(), READONLY, &status))
        return samples;
    // The width comes first, as FITS axis 1 runs along a row. The zeros keep the buffer empty if
    // the size cannot be read.
    long dims[2] = {0, 0};
    fits_get_img_size(file, 2, dims, &status);
    std::vector<double> values(size_t(dims[0] * dims[1]));
    // FITS pixel coordinates start at 1, not 0.
    long first[2] = {1, 1};
    int anynul = 0;
    // Reading as double lets cfitsio apply the scaling stored in the header, which unsigned 16-bit
    // data needs because FITS stores signed integers.
    fits_read_pix(file, TDOUBLE, first, long(values.size()), nullptr, values.data(), &anynul, &status);
    fits_close_file(file, &status);
    if (status == 0)
        for (double v : values)
            samples.push_back(int(v));
    return samples;
}

// Lists the pixels row by row from the top, the order of the two readers above, so the lists
// compare directly. It reads quint16 samples and is valid for single-channel 16-bit images alone.
std::vector<int> MatSamples(const cv::Mat& image)
{
    std::vector<int> samples;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            samples.push_back(image.at<quint16>(y, x));
    return samples;
}

// Shared steps of the master tests: load frames as a video or as files, open a panel by its slot
// name, set its widgets, press Calculate and look at the stream the window then holds. Each load
// also has to dismiss the decoder settings, or the next step would meet that panel.
class MasterPanelTest : public PanelTest
{
protected:
    // Fetched anew at each call, because a successful Calculate replaces the video or the files by
    // the master image.
    OpenedStream* Stream() const { return window->GetOpenedStream(); }
    // Opens a SER of the frames and leaves its decoder settings with OK.
    bool LoadVideo(const std::vector<cv::Mat>& frames, const QString& name = QStringLiteral("darks.ser"))
    {
        // The steps are joined by &&, so a failed write or open stops before the decoder panel is
        // looked for. The list must not be empty, as front() decides between the colour and the
        // mono setting.
        const QString path = folder.file(name);
        return WriteSerFile(path, frames, frames.front().channels() == 3 ? 100 : 0) &&
               window->GetDisplayVideoFile_FromDisk(path) && DecoderPanel_PressOk(window);
    }
    // Numbers the files from 1 with three digits, as in dark_001.png, so sorting by name keeps the
    // order of the frames up to 999 files.
    QStringList WriteFiles(const std::vector<cv::Mat>& frames, const QString& stem = QStringLiteral("dark"))
    {
        QStringList list;
        for (size_t i = 0; i < frames.size(); ++i) {
            list << folder.file(QStringLiteral("%1_%2.png").arg(stem).arg(i + 1, 3, 10, QLatin1Char('0')));
            // A fatal ASSERT cannot be used in a function that returns a value, so a failed save
            // is recorded and the list is still returned.
            EXPECT_TRUE(SaveMatToFile(frames[i], list.last(), 1));
        }
        return list;
    }
    bool LoadFiles(const std::vector<cv::Mat>& frames)
    {
        return window->GetDisplaySequenceOfFiles_FromDisk(WriteFiles(frames)) && DecoderPanel_PressOk(window);
    }
    // Also checks that the window registered this panel as its calibration window. The result may
    // be null, so callers test it first.
    userWidgets* Open(const char* slot)
    {
        userWidgets* panel = OpenPanel(slot);
        EXPECT_EQ(window->calibrationWindow.data(), panel);
        return panel;
    }
    // Presses "Calculate"; true once the panel closed on success.
    bool Calculate(userWidgets* panel)
    {
        // Guards against the panel being deleted while the wait runs; the null test must come
        // before isVisible().
        QPointer<userWidgets> guard(panel);
        Click(panel, QStringLiteral("Calculate"));
        // A hidden panel counts as closed, since its deletion may come later. A refusal leaves it
        // visible and gives false after 20 seconds, so the refusal tests click the button
        // directly.
        return QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 20000);
    }
    // 0 is the mean, 1 the median and any other number the sigma method. MasterMethodCase::method
    // uses the same numbers.
    static void ChooseMethod(userWidgets* panel, int method)
    {
        (method == 0 ? panel->masterMean : method == 1 ? panel->masterMedian : panel->masterSigma)->setChecked(true);
    }
    // The one-file step of the sequence dialog (its confirmation box follows).
    static ModalScript::Step ChooseOneOfSequence(const QString& name)
    {
        // Captures the name by value, because the step runs later, when the dialog is up.
        return [name](QWidget* box) {
            // This is the object name of the name field inside Qt's own file dialog; a native
            // dialog has no such child.
            if (auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(name);
            // Queued, so the dialog closes after this step has returned and not in the middle of
            // it.
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        };
    }
    // Loads an offset through "Load / Unload".
    bool LoadOffset(userWidgets* panel, const cv::Mat& offset, const QString& name = QStringLiteral("offset.png"))
    {
        // The panel must have no offset loaded at this point: the same button unloads one that is
        // there, and no file dialog would come up for the script.
        const QString path = folder.file(name);
        return SaveMatToFile(offset, path, 1) &&
               RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("Load / Unload")); });
    }
    const cv::Mat& Current() const { return Stream()->currentImage; }
};

// Passes if no sample differs by more than the tolerance, in any channel.
void ExpectNear(const cv::Mat& got, const cv::Mat& want, double tolerance)
{
    // Fatal, because absdiff throws on matrices of different size or type.
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.type(), want.type());
    cv::Mat difference;
    cv::absdiff(got, want, difference);
    double worst = 0;
    // minMaxLoc with positions works on one channel; reshape(1) lays the channels side by side
    // without copying, so the maximum covers them all.
    cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, tolerance);
}

}  // namespace

TEST_F(MasterPanelTest, ThirtyFilesGiveTheirCountAndTheSelectedImagesBox)
{
    ASSERT_TRUE(LoadFiles(FramesOf(std::vector<int>(30, 7), CV_8UC1)));
    // The three panels share these defaults. The sequence is loaded once, so each panel must also
    // leave it in place for the next.
    for (const char* slot : {"on_actionMake_an_Offset_triggered", "on_actionMake_Dark_from_AVI_triggered",
                             "on_actionMake_a_flat_triggered"}) {
        // Adds the slot name to a failure message, which would otherwise not tell which pass of
        // the loop failed.
        SCOPED_TRACE(slot);
        userWidgets* panel = Open(slot);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->masterCount->minimum(), 2);
        EXPECT_EQ(panel->masterCount->maximum(), 30);
        // The start value is the smaller of the number loaded and the default count. Files have a
        // default of 100, so 30 files give 30.
        EXPECT_EQ(panel->masterCount->value(), 30);
        EXPECT_TRUE(panel->masterSelectedOnly->isEnabled());
        EXPECT_EQ(panel->masterFormat->currentText(), QStringLiteral(".png"));
        EXPECT_TRUE(panel->masterMedian->isChecked());
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
        EXPECT_TRUE(window->calibrationWindow.isNull());
        // What was loaded stays loaded.
        EXPECT_TRUE(Stream()->IsFilesListLoaded());
    }
}

TEST_F(MasterPanelTest, AVideoOf500FramesStartsAt50)
{
    ASSERT_TRUE(LoadVideo(FramesOf(std::vector<int>(500, 3), CV_8UC1)));
    userWidgets* panel = Open("on_actionMake_an_Offset_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Offset file : always 16 bits output "));
    EXPECT_EQ(panel->masterCount->maximum(), 500);
    // A video has a default count of 50, so 500 frames start at 50 while the maximum still allows
    // them all.
    EXPECT_EQ(panel->masterCount->value(), 50);
    EXPECT_FALSE(panel->masterSelectedOnly->isEnabled());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("TIP :  to make a SYNTHETIC OFFSET with a Video or Files : ")));
}

TEST_F(MasterPanelTest, AnOpenImageIsOfferedForClosing)
{
    ASSERT_TRUE(LoadImage(SmallRamp(CV_16UC1)));
    // The slot asks before it opens a panel. Abort must leave the image loaded and create no
    // panel.
    EXPECT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))}, [this] { window->on_actionMake_a_flat_triggered(); }));
    EXPECT_TRUE(window->calibrationWindow.isNull());
    EXPECT_TRUE(Stream()->IsFileLoaded());

    // The button text is matched with its surrounding spaces.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))}, [this] { window->on_actionMake_a_flat_triggered(); }));
    // The slot ran inside RunWith, so the panel is picked up from the window and not through
    // Open().
    auto* panel = qobject_cast<userWidgets*>(window->calibrationWindow.data());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(Stream()->IsAnythingLoaded());
    EXPECT_EQ(panel->masterCount->minimum(), 2);
    // With nothing loaded the range shrinks to the minimum of a stack, two images.
    EXPECT_EQ(panel->masterCount->maximum(), 2);
    EXPECT_FALSE(panel->masterSelectedOnly->isEnabled());
    EXPECT_EQ(panel->masterFormat->currentText(), QStringLiteral(".png"));
    EXPECT_FALSE(panel->masterFlatLevel->isEnabled());
    EXPECT_EQ(panel->masterFlatLevel->value(), 50);
    // Calculate and Load / Unload with nothing loaded do nothing.
    Click(panel, QStringLiteral("Calculate"));
    Click(panel, QStringLiteral("Load / Unload"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->masterOffsetName->text().isEmpty());
}

TEST_F(MasterPanelTest, LoadingFromThePanelOpensTheDecoderAndDropsTheOffset)
{
    ASSERT_TRUE(LoadVideo(FramesOf(std::vector<int>(3, 5), CV_16UC1), QStringLiteral("first.ser")));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    // An offset is loaded first so that the switch to other frames has something to drop.
    ASSERT_TRUE(LoadOffset(panel, SmallRamp(CV_16UC1)));
    EXPECT_EQ(panel->masterOffsetName->text(), QStringLiteral("offset.png"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   --->  File loaded :  display not updated !"));

    const QStringList files = WriteFiles(FramesOf(std::vector<int>(30, 9), CV_16UC1), QStringLiteral("seq"));
    // The sequence dialog starts in this folder, so the script can type a bare file name.
    window->lastDirectory = folder.path();
    // One name is chosen and the whole numbered sequence of 30 is loaded; the second step answers
    // the confirmation.
    ASSERT_TRUE(RunWith({ChooseOneOfSequence(QStringLiteral("seq_001.png")), Answer(QMessageBox::Ok)},
                        [&] { Click(panel, QStringLiteral("Open Files")); }));
    // The decoder settings open over the disabled panel until OK.
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_TRUE(DecoderPanel_PressOk(window));
    EXPECT_TRUE(panel->isEnabled());
    // The decoder panel is gone but the master panel is still open, so the file menu must stay
    // locked.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(panel->masterOffsetName->text().isEmpty());
    // The image must go as well as the name; a leftover matrix would still be there to subtract
    // from frames it was not chosen for.
    EXPECT_TRUE(panel->masterOffsetImage.empty());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Offset or Dark file is unloaded !")));
    EXPECT_EQ(panel->masterCount->maximum(), 30);
    EXPECT_EQ(panel->masterCount->value(), 30);
    // The default follows the kind of source: 100 for files here, 50 for the video below.
    EXPECT_EQ(panel->masterDefaultCount, 100);
    EXPECT_TRUE(panel->masterSelectedOnly->isEnabled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Loaded :   30 files"));

    const QString video = folder.file(QStringLiteral("sixty.ser"));
    ASSERT_TRUE(WriteSerFile(video, FramesOf(std::vector<int>(60, 9), CV_16UC1), 0));
    ASSERT_TRUE(RunWith({ChooseFile(video)}, [&] { Click(panel, QStringLiteral("Open Video")); }));
    EXPECT_TRUE(DecoderPanel_PressOk(window));
    EXPECT_EQ(panel->masterCount->maximum(), 60);
    // 60 frames are above the video default, so the value stops at 50.
    EXPECT_EQ(panel->masterCount->value(), 50);
    EXPECT_EQ(panel->masterDefaultCount, 50);
    // The box was enabled for the files, so the switch to a video has to disable it again.
    EXPECT_FALSE(panel->masterSelectedOnly->isEnabled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Loaded :   %1").arg(video));

    // Load / Unload with an offset loaded unloads it.
    ASSERT_TRUE(LoadOffset(panel, SmallRamp(CV_16UC1)));
    Click(panel, QStringLiteral("Load / Unload"));
    EXPECT_TRUE(panel->masterOffsetName->text().isEmpty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   --->  Previous file unloaded !"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // Cancel closes the panel and keeps the video that was opened from it.
    EXPECT_TRUE(Stream()->IsSERLoaded());
}

namespace {
// One row of the table below: the slot picks the panel, files picks the loader, and output is the
// file name without its extension. name becomes the suffix of the test name, so it must be unique
// and free of spaces.
struct MasterMethodCase {
    const char* name;
    const char* slot;
    int method;
    bool files;
    int expected;  // added to the ramp
    const char* output;
    const char* doneLine;
};
}  // namespace

class MasterMethodTest : public MasterPanelTest, public ::testing::WithParamInterface<MasterMethodCase>
{
};

// Goes through the whole path for each row: load, stack, save, and reload of the master as the
// open image.
TEST_P(MasterMethodTest, StacksTheFirstFramesToTheValueOfTheMethod)
{
    const MasterMethodCase& c = GetParam();
    // Two frames past the count: only the first five are stacked.
    std::vector<int> values = kValues;
    // Far above the rest, so stacking these two by mistake would show: the mean would be 131000 /
    // 7, about 18714, and not 2200.
    values.push_back(60000);
    values.push_back(60000);
    const std::vector<cv::Mat> frames = FramesOf(values, CV_16UC1);
    ASSERT_TRUE(c.files ? LoadFiles(frames) : LoadVideo(frames));
    userWidgets* panel = Open(c.slot);
    ASSERT_NE(panel, nullptr);
    ChooseMethod(panel, c.method);
    // Used by the sigma method alone. The deviation of the five values is about 3900, so 10000,
    // which lies 7800 from the mean, is an outlier at factor 1, while the others are at most 2100
    // away.
    panel->masterSigmaFactor->setValue(1.0);
    panel->masterCount->setValue(5);
    ASSERT_TRUE(Calculate(panel));
    const QString path = folder.file(QLatin1String(c.output) + QStringLiteral(".png"));
    EXPECT_TRUE(Stream()->IsFileLoaded());
    EXPECT_EQ(Stream()->fileName, path);
    // One level of tolerance leaves room for rounding in the stacking.
    ExpectNear(Current(), SmallRamp(CV_16UC1) + cv::Scalar::all(c.expected), 1.0);
    EXPECT_TRUE(window->calibrationWindow.isNull());
    const QStringList lines = LogLines();
    // Fatal, as the index of the last line but one would be invalid on a shorter log.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("--->  OK :   Images processed   5"));
    EXPECT_EQ(lines.last(), QLatin1String(c.doneLine));
}

// Each method runs on a video and on files, as the two are read differently. 640 is (100 + 200 +
// 300 + 400 + 2200) / 5, the mean with the outlier 10000 counted as the mean 2200.
INSTANTIATE_TEST_SUITE_P(
    Methods, MasterMethodTest,
    ::testing::Values(
        MasterMethodCase{"MeanOfVideo", "on_actionMake_an_Offset_triggered", 0, false, 2200, "master_offset",
                   "--->  OK   Offset done.   16 bits file is saved to disk and loaded !"},
        MasterMethodCase{"MedianOfVideo", "on_actionMake_Dark_from_AVI_triggered", 1, false, 300, "master_dark",
                   "--->  OK :   Dark done :   16 bits file is saved to disk and loaded !"},
        MasterMethodCase{"SigmaOfVideo", "on_actionMake_Dark_from_AVI_triggered", 2, false, 640, "master_dark",
                   "--->  OK :   Dark done :   16 bits file is saved to disk and loaded !"},
        MasterMethodCase{"MeanOfFiles", "on_actionMake_Dark_from_AVI_triggered", 0, true, 2200, "master_dark",
                   "--->  OK :   Dark done :   16 bits file is saved to disk and loaded !"},
        MasterMethodCase{"MedianOfFiles", "on_actionMake_an_Offset_triggered", 1, true, 300, "master_offset",
                   "--->  OK   Offset done.   16 bits file is saved to disk and loaded !"},
        MasterMethodCase{"SigmaOfFiles", "on_actionMake_an_Offset_triggered", 2, true, 640, "master_offset",
                   "--->  OK   Offset done.   16 bits file is saved to disk and loaded !"}),
    [](const ::testing::TestParamInfo<MasterMethodCase>& info) { return std::string(info.param.name); });

TEST_F(MasterPanelTest, ADarkSubtractsItsOffsetFromEveryFrame)
{
    ASSERT_TRUE(LoadVideo(FramesOf(kValues, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    // A constant 50 stays below the smallest sample, 100, so no difference is clipped at zero and
    // the mean drops from 2200 to 2150.
    ASSERT_TRUE(LoadOffset(panel, cv::Mat(24, 32, CV_16UC1, cv::Scalar(50))));
    ChooseMethod(panel, 0);
    ASSERT_TRUE(Calculate(panel));
    ExpectNear(Current(), SmallRamp(CV_16UC1) + cv::Scalar::all(2150), 1.0);
}

TEST_F(MasterPanelTest, AnOffsetOfAnotherSizeIsRefusedByTheLoader)
{
    ASSERT_TRUE(LoadVideo(FramesOf(kValues, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    const QString path = folder.file(QStringLiteral("small.png"));
    ASSERT_TRUE(SaveMatToFile(cv::Mat(10, 10, CV_16UC1, cv::Scalar(5)), path, 1));
    // The script stays in a local object because the text of the refusal is read back from its
    // second entry.
    ModalScript script({ChooseFile(path), Answer(QMessageBox::Ok)});
    Click(panel, QStringLiteral("Load / Unload"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }));
    EXPECT_TRUE(script.Seen().value(1).startsWith(QStringLiteral(" File compatibility !|")));
    EXPECT_TRUE(panel->masterOffsetName->text().isEmpty());
    // A refused offset must leave no image behind, or the next Calculate would find one to
    // subtract.
    EXPECT_TRUE(panel->masterOffsetImage.empty());
}

TEST_F(MasterPanelTest, OnlySelectedImagesStacksTheCheckedFiles)
{
    std::vector<int> values(30, 1000);
    // Even indices get 100 to 1200 and the rest stay at 1000. Stacking all 30 would give a mean of
    // 860 and the first 12 a mean of 675, so the expected 650 proves that the checked files were
    // used.
    for (int i = 0; i < 12; ++i)
        values[size_t(2 * i)] = 100 * (i + 1);
    ASSERT_TRUE(LoadFiles(FramesOf(values, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    panel->masterSelectedOnly->setChecked(true);
    ChooseMethod(panel, 0);

    Stream()->UncheckAllFrames();
    // Frame numbers count from 1 here and the range includes both ends, so this checks the first
    // file alone, one short of the minimum of two.
    Stream()->CheckFramesInRange(1, 1, true);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :   less than 2 images available :  check Player 'select' ...")});
    EXPECT_TRUE(panel->isVisible());

    Stream()->UncheckAllFrames();
    // Index 2 i is frame number 2 i + 1: the files 1, 3, ... 23 carry the values 100 to 1200.
    for (unsigned i = 0; i < 12; ++i)
        Stream()->CheckFramesInRange(2 * i + 1, 2 * i + 1, true);
    ASSERT_EQ(Stream()->CountFramesChecked(), 12u);
    ASSERT_TRUE(Calculate(panel));
    // The count field was not touched and opened at 30, so 12 comes from the selection.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Images processed   12")));
    // 100 ... 1200: mean 650.
    ExpectNear(Current(), SmallRamp(CV_16UC1) + cv::Scalar::all(650), 1.0);
}

TEST_F(MasterPanelTest, ACountAboveTheDefaultAsksFirst)
{
    ASSERT_TRUE(LoadVideo(FramesOf(std::vector<int>(60, 50), CV_8UC1)));
    userWidgets* panel = Open("on_actionMake_an_Offset_triggered");
    ASSERT_NE(panel, nullptr);
    ChooseMethod(panel, 0);
    // 60 is above the video default of 50, which is what triggers the question.
    panel->masterCount->setValue(60);
    ModalScript no({Answer(QMessageBox::No)});
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return no.Done(); }));
    EXPECT_EQ(no.Seen().value(0), QStringLiteral(" Long time operation |Many files !\n\n--> Continue anyway ?|"));
    EXPECT_TRUE(panel->isVisible());
    // No must stop the run before anything is written.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("master_offset.png"))));

    // At the default no question.
    panel->masterCount->setValue(50);
    // Reports a failure for any box that appears while it is in scope, so the run below must
    // finish unasked.
    ModalWatcher none([](QWidget*) { ADD_FAILURE() << "a box came up"; });
    ASSERT_TRUE(Calculate(panel));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("master_offset.png"))));
}

TEST_F(MasterPanelTest, A16BitFlatIsBroughtToItsMeanLevel)
{
    ASSERT_TRUE(LoadVideo(FramesOf({20000, 20100, 20200}, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_a_flat_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->masterFlatLevel->isEnabled());
    EXPECT_EQ(panel->masterFlatLevel->value(), 50);
    ASSERT_TRUE(Calculate(panel));
    // No method is chosen, so the default median stacks the frames to about 20100 plus the ramp.
    // Level 50 means half of 65535, that is 32767.5, reached by scaling.
    EXPECT_NEAR(cv::mean(Current())[0], 32767.5, 0.5);
    const QStringList lines = LogLines();
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("--->  Saturated pixels :   0 %"));
    EXPECT_EQ(lines.last(), QStringLiteral("--->  OK  Flat done :   saved to disk and loaded !"));
}

TEST_F(MasterPanelTest, AFlatReportsItsSaturatedPixels)
{
    std::vector<cv::Mat> frames = FramesOf({20000, 20000, 20000}, CV_16UC3);
    // A row that the normalisation saturates: 32 of 768 pixels.
    for (cv::Mat& frame : frames)
        frame.row(0).setTo(cv::Scalar(60000, 60000, 60000));
    ASSERT_TRUE(LoadVideo(frames));
    userWidgets* panel = Open("on_actionMake_a_flat_triggered");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Calculate(panel));
    EXPECT_EQ(Current().type(), CV_16UC3);
    // The mean is near 21700, so the factor is about 1.5 and 60000 would become about 90000, above
    // 65535. 32 / 768 is 4.1666 %, and the log cuts it to 4.16 where rounding would give 4.17.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Saturated pixels :   4.16 %")));
}

TEST_F(MasterPanelTest, AFlatUnderFivePercentIsRefused)
{
    // With the ramp the mean is about 1060, or 1.6 % of 65535; the limit of 5 % is near 3277.
    ASSERT_TRUE(LoadVideo(FramesOf({1000, 1000, 1000}, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_a_flat_triggered");
    ASSERT_NE(panel, nullptr);
    ModalScript script({Answer(QMessageBox::Ok)});
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.Done(); }));
    EXPECT_EQ(script.Seen().value(0), QStringLiteral(" Level Error | Mean level of images too low < 5% ! |"));
    EXPECT_TRUE(panel->isVisible());
    // The refusal comes before the save and before the stream is replaced, so the user can load
    // other frames in the same panel.
    EXPECT_TRUE(Stream()->IsSERLoaded());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("master_flat.png"))));
}

TEST_F(MasterPanelTest, AFlatOf8BitFramesIsSavedUnnormalised)
{
    ASSERT_TRUE(LoadVideo(FramesOf({40, 50, 60}, CV_8UC1)));
    userWidgets* panel = Open("on_actionMake_a_flat_triggered");
    ASSERT_NE(panel, nullptr);
    // The level applies to 16-bit frames; for 8-bit ones the field is disabled and the mean is
    // saved as it is.
    EXPECT_FALSE(panel->masterFlatLevel->isEnabled());
    ChooseMethod(panel, 0);
    ASSERT_TRUE(Calculate(panel));
    cv::Mat expected;
    const cv::Mat mean8 = SmallRamp(CV_8UC1) + cv::Scalar::all(50);
    // The factor 257 maps 8 bits onto the full 16-bit range (255 * 257 = 65535). The mean of 40,
    // 50 and 60 is exactly 50, so no rounding occurs and the tolerance can be zero.
    mean8.convertTo(expected, CV_16UC1, 257.0);
    ExpectNear(Current(), expected, 0.0);
}

TEST_F(MasterPanelTest, OutputNamesWithForbiddenCharactersAreRefused)
{
    ASSERT_TRUE(LoadVideo(FramesOf(kValues, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    // The dot is one of the refused characters, as the extension comes from the format box.
    panel->masterOutputName->setText(QStringLiteral("master.dark"));
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(LogLines().last(), QString::fromUtf8("User Error :   bad characters in filename   : . , ; ! ? / \\ * < > "
                                                   "| ç @ & à ù ü ë % # = ^ µ ° ( ) { } ] [ £ "));
    EXPECT_TRUE(panel->isVisible());
    // Looks for any file of that stem, so output under a shortened name would be noticed too.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("master*")}).isEmpty());

    // Spaces at the ends are trimmed, while the one inside the name is kept.
    panel->masterOutputName->setText(QStringLiteral("  my dark  "));
    ASSERT_TRUE(Calculate(panel));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("my dark.png"))));
}

TEST_F(MasterPanelTest, AFailedSaveKeepsTheStreamAndThePanel)
{
    ASSERT_TRUE(LoadVideo(FramesOf(kValues, CV_16UC1)));
    // A folder of the output's name cannot be written over.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("master_dark.png")));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    // Clicks directly, because the Calculate() helper would wait its full 20 seconds for a panel
    // that has to stay open.
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  Saving result file !"));
    EXPECT_TRUE(panel->isVisible());
    // The stream may be replaced by the master after a successful save alone; here the video must
    // survive.
    EXPECT_TRUE(Stream()->IsSERLoaded());
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("master_dark.png"))).isDir());
}

// The parameter is the extension with its dot, as the format box lists it.
class MasterFormatTest : public MasterPanelTest, public ::testing::WithParamInterface<const char*>
{
};

// The window reloads the master it saved, so a mistake made in both writing and reading could
// cancel out. A reader outside the program breaks that symmetry.
TEST_P(MasterFormatTest, IndependentReadersSeeTheMaster)
{
    const QString format = QLatin1String(GetParam());
    ASSERT_TRUE(LoadVideo(FramesOf(kValues, CV_16UC1)));
    userWidgets* panel = Open("on_actionMake_Dark_from_AVI_triggered");
    ASSERT_NE(panel, nullptr);
    panel->masterFormat->setCurrentText(format);
    ChooseMethod(panel, 0);
    ASSERT_TRUE(Calculate(panel));
    const QString path = folder.file(QStringLiteral("master_dark") + format);
    ASSERT_EQ(Stream()->fileName, path);
    const std::vector<int> ours = MatSamples(Current());
    // Checks the values themselves, with a tolerance for the stacking; the comparison with the
    // other reader below is exact, since both sides read the same file.
    ExpectNear(Current(), SmallRamp(CV_16UC1) + cv::Scalar::all(2200), 1.0);
    const std::vector<int> peer = format == QLatin1String(".fit") ? CfitsioSamples(path) : PillowSamples(path);
    EXPECT_EQ(peer, ours);
    if (format == QLatin1String(".fit")) {
        // Astropy may be absent, in which case an empty verdict is accepted. The comparison with
        // cfitsio above has already been made by then.
        const QStringList verdict = Astropy_Verify({path});
        if (!verdict.isEmpty()) {
            EXPECT_EQ(verdict, QStringList{QStringLiteral("ok")});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MasterFormatTest, ::testing::Values(".png", ".tif", ".fit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Skips the leading dot, as googletest allows letters, digits and
                             // underscores in these names.
                             return std::string(info.param + 1);
                         });
