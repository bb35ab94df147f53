// The video export and compaction panels through their actions and buttons,
// on SER files the tests write; outputs read back by our SER reader and ffprobe.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QtEndian>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "BatchTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Frame n of the test videos: (x + 2y + 3n) mod 100, so no two frames agree.
std::vector<cv::Mat> VideoExport_Frames(int count, int width, int height, int type = CV_8UC1)
{
    // Values stay in 0 to 99. Since 3 and 100 share no factor, the pattern comes round only after
    // 100 frames: frame 100 would equal frame 0, so a test that must tell its frames apart can ask
    // for 100 at most.
    std::vector<cv::Mat> frames;
    for (int n = 0; n < count; ++n) {
        // The pattern is made in 8 bits whatever depth was asked for, with the channel count of
        // the type. The 7c term shifts each channel, so swapped colour planes would show in a
        // comparison.
        cv::Mat frame(height, width, CV_MAKETYPE(CV_8U, CV_MAT_CN(type)));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < frame.channels(); ++c)
                    frame.ptr<uchar>(y)[x * frame.channels() + c] = uchar((x + 2 * y + 3 * n + 7 * c) % 100);
        // 257 is 65535 / 255, so the 8-bit scale maps onto the whole 16-bit one: 99 becomes 25443.
        // The compaction tests use the same factor to compare 8-bit sources with 16-bit output.
        if (CV_MAT_DEPTH(type) == CV_16U)
            frame.convertTo(frame, type, 257.0);
        frames.push_back(frame);
    }
    return frames;
}

// Every frame of a SER file as our reader gives it (grey or BGR as stored).
std::vector<cv::Mat> VideoExport_ReadSer(const QString& path)
{
    std::vector<cv::Mat> frames;
    SERReader reader;
    int colorId = 0;
    // A file that gives no count leaves the list empty, and a frame that fails to read ends it
    // early. Neither is reported here, so callers check the size before they index.
    const int count = reader.Open(path, colorId);
    for (int n = 0; n < count; ++n) {
        cv::Mat frame;
        int channels = 0;
        if (!reader.GetFrame(n, frame, colorId == 0 ? 1 : colorId, channels, 1.0))
            break;
        // The clone gives each entry its own pixels, whatever buffer the reader fills.
        frames.push_back(frame.clone());
    }
    return frames;
}

// Gives the value of the first entry with that key. A missing key gives a null string, so the
// caller's comparison with the expected value fails instead of passing unnoticed.
QString VideoExport_FfprobeValue(const QList<QPair<QString, QString>>& entries, const char* key)
{
    for (const auto& e : entries)
        if (e.first == QLatin1String(key))
            return e.second;
    return QString();
}

// Answers a Yes / No question, keeping its title.
ModalScript::Step VideoExport_Answer(QStringList& titles, QMessageBox::StandardButton answer)
{
    // The list is held by reference and must outlive the step; the answer is copied. ASSERT_NE
    // leaves only this lambda, not the test that runs it.
    return [&titles, answer](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        titles << message->windowTitle();
        // A box without the wanted button is accepted instead, so that it closes and the modal
        // loop can end.
        if (QAbstractButton* button = message->button(answer))
            button->click();
        else
            message->accept();
    };
}

// Fixture for both panels. A test loads a SER file through the main window, opens a panel by the
// name of its action's slot, sets the widgets and presses Process, with the answers to the modal
// boxes prepared beforehand because the click does not return while a box is open.
class VideoExportPanelsTest : public PanelTest
{
protected:
    bool LoadSer(const std::vector<cv::Mat>& frames, int colorId = 0)
    {
        // The fixed name matters: the panels build their default output names from it,
        // moon_exported and moon_compact_, and write into the same folder.
        const QString path = folder.file(QStringLiteral("moon.ser"));
        // The steps depend on each other and stop at the first failure: the file must exist before
        // the window opens it, and the decoder panel is accepted only after that.
        return WriteSerFile(path, frames, colorId) && window->GetDisplayVideoFile_FromDisk(path) &&
               AcceptDecoderPanel();
    }
    userWidgets* OpenExport() { return OpenPanel("on_actionVideo_to_Video_triggered"); }
    userWidgets* OpenCompact() { return OpenPanel("on_actionCompact_Video_triggered"); }
    QString Output(const QString& name) const { return folder.file(name); }
    // Presses Process and answers the boxes in order; the titles seen.
    QStringList Process(userWidgets* panel, std::vector<QMessageBox::StandardButton> answers)
    {
        // Declared before the steps, since each of them appends to this list through a reference.
        QStringList titles;
        std::vector<ModalScript::Step> steps;
        for (QMessageBox::StandardButton a : answers)
            steps.push_back(VideoExport_Answer(titles, a));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return the titles.
        EXPECT_TRUE(RunWith(steps, [&] { Click(panel, QStringLiteral("Process")); }));
        return titles;
    }
    // Presses Process, answering up to two boxes No (or their only button);
    // what the boxes showed.
    QStringList Boxes(userWidgets* panel)
    {
        // The script has to be alive during the click. An empty result means that no box opened,
        // which is how tests recognise a refusal made in the log alone; answering No keeps a
        // question from leading on to an export.
        ModalScript script({Answer(QMessageBox::No), Answer(QMessageBox::No)});
        Click(panel, QStringLiteral("Process"));
        return script.Seen();
    }
};

}  // namespace

TEST_F(VideoExportPanelsTest, BothActionsRefuseWithoutAStream)
{
    for (const char* slot : {"on_actionVideo_to_Video_triggered", "on_actionCompact_Video_triggered"}) {
        EXPECT_EQ(OpenPanel(slot), nullptr) << slot;
        EXPECT_EQ(LogLines().mid(LogLines().size() - 2), QStringList({QStringLiteral("ERROR :  load more images ! "),
                                                                      QString()}))
            << slot;
    }
    // A still image is loaded but is no stream, so the export panel must still refuse to open.
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC1, cv::Scalar(5))));
    EXPECT_EQ(OpenExport(), nullptr);
}

TEST_F(VideoExportPanelsTest, ExportExchangesFirstAndLastAndWritesThatRange)
{
    const auto frames = VideoExport_Frames(10, 24, 16);
    ASSERT_TRUE(LoadSer(frames));
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Export to SER or AVI "));
    EXPECT_EQ(panel->exportName->text(), QStringLiteral("moon_exported"));
    EXPECT_EQ(panel->exportLast->value(), 10);
    // First above last: 7 and 3 are taken as 3 to 7, which is five frames, stream indices 2 to 6.
    // That is why the written frame k is compared with frames[2 + k].
    panel->exportFirst->setValue(7);
    panel->exportLast->setValue(3);
    EXPECT_EQ(Process(panel, {QMessageBox::Yes, QMessageBox::Ok}),
              QStringList({QStringLiteral(" Start process "), QStringLiteral(" Information ")}));
    // The spin boxes keep what the user typed.
    EXPECT_EQ(panel->exportFirst->value(), 7);
    const QString ser = Output(QStringLiteral("moon_exported.ser"));
    const SerSeen seen = ReadSer(ser);
    EXPECT_EQ(seen.frames, 5);
    EXPECT_EQ(seen.depth, 8);
    // The SER header takes 178 bytes and the pixels 5 x 384 = 1920, so 2098 in all. An exact size
    // also shows that nothing was added after the last frame.
    EXPECT_EQ(seen.bytes, 178 + 5 * 24 * 16);
    const auto written = VideoExport_ReadSer(ser);
    ASSERT_EQ(written.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(TestImage_Same(written[k], frames[2 + k])) << k;
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Output SER :   %1          images  5").arg(ser)));
    EXPECT_FALSE(window->toolPanel.isNull());
}

TEST_F(VideoExportPanelsTest, ExportRefusesOneFrameSizesOutOfRangeAndAnExistingName)
{
    // The size lets each factor break one limit alone: at 10 the height is 60 and only the width
    // is out of range, at 0.1 the width is still 310 and only the height is.
    ASSERT_TRUE(LoadSer(VideoExport_Frames(4, 3100, 6)));
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    panel->exportFirst->setValue(3);
    panel->exportLast->setValue(3);
    QStringList texts;
    // One step serves the three refusals below and gathers title and text in the order the boxes
    // came, so a single comparison covers them.
    ModalScript::Step keep = [&texts](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        texts << message->windowTitle() + QLatin1Char('|') + message->text();
        message->accept();
    };
    ASSERT_TRUE(RunWith({keep}, [&] { Click(panel, QStringLiteral("Process")); }));
    panel->exportFirst->setValue(1);
    panel->exportLast->setValue(4);
    // 3100 x 10 is wider than 30000; 6 x 0.1 is lower than 3.
    panel->exportFactor->setValue(10.0);
    ASSERT_TRUE(RunWith({keep}, [&] { Click(panel, QStringLiteral("Process")); }));
    panel->exportFactor->setValue(0.1);
    ASSERT_TRUE(RunWith({keep}, [&] { Click(panel, QStringLiteral("Process")); }));
    const QString tooSmallOrLarge =
        QStringLiteral("Information !|Output images too small or too large !\n---> Modify Resize factor or ROI");
    EXPECT_EQ(texts, QStringList({QStringLiteral(" Information | Less than 2 images available \nSee options "),
                                  tooSmallOrLarge, tooSmallOrLarge}));

    // An existing name is never overwritten.
    panel->exportFactor->setValue(1.0);
    const QString ser = Output(QStringLiteral("moon_exported.ser"));
    {
        // Three bytes stand where the output would go. The inner scope closes the file, so they
        // are on disk before Process runs, and the size of 3 at the end shows that they were left
        // alone.
        QFile file(ser);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    EXPECT_EQ(Boxes(panel), QStringList());
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("`"), QStringLiteral("WARNING :   filename exists  -->  modify filename !")}));
    EXPECT_EQ(QFileInfo(ser).size(), 3);
}

TEST_F(VideoExportPanelsTest, ExportOfSelectedFramesOnly)
{
    const auto frames = VideoExport_Frames(50, 16, 12);
    ASSERT_TRUE(LoadSer(frames));
    OpenedStream* stream = window->GetOpenedStream();
    stream->UncheckAllFrames();
    // CheckFramesInRange counts from 1 and includes both ends, while n is a stream index: index 4
    // is the range 5 to 5.
    for (unsigned n : {4u, 17u, 40u})
        stream->CheckFramesInRange(n + 1, n + 1, true);
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    // The range is left at its default, the whole video, so only the check marks narrow the export
    // from 50 frames to 3.
    panel->exportSelectedOnly->setChecked(true);
    QStringList titles;
    QString question;
    ASSERT_TRUE(RunWith({[&](QWidget* box) {
                             auto* message = qobject_cast<QMessageBox*>(box);
                             ASSERT_NE(message, nullptr);
                             // The text is read before the click, which closes the box. The number
                             // it announces must already be the count of checked frames, not the
                             // length of the range.
                             question = message->informativeText();
                             message->button(QMessageBox::Yes)->click();
                         },
                         VideoExport_Answer(titles, QMessageBox::Ok)},
                        [&] { Click(panel, QStringLiteral("Process")); }));
    EXPECT_EQ(question, QStringLiteral("Start 3 images conversion ?"));
    const auto written = VideoExport_ReadSer(Output(QStringLiteral("moon_exported.ser")));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_TRUE(TestImage_Same(written[0], frames[4]));
    EXPECT_TRUE(TestImage_Same(written[1], frames[17]));
    EXPECT_TRUE(TestImage_Same(written[2], frames[40]));
}

// A capture's dates and its trailer of frame times (100 ns ticks, as the
// camera wrote them after the frames) go with the frames exported, in their
// order; the output is read here byte by byte.
TEST_F(VideoExportPanelsTest, ExportOfATimedSerKeepsItsDatesAndTheFramesTimes)
{
    const auto frames = VideoExport_Frames(12, 16, 12);
    const QString path = folder.file(QStringLiteral("timed.ser"));
    ASSERT_TRUE(WriteSerFile(path, frames, 0));
    // The two dates differ by 36000000000 ticks, one hour, so an export that swapped them or wrote
    // one twice would fail.
    const qint64 local = 638400036000000000LL, utc = 638400000000000000LL;
    std::vector<qint64> times;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The header's last two fields: local time at byte 162 and UTC at 170, which ends at 178
        // where the pixels begin.
        qToLittleEndian(local, bytes.data() + 162);
        qToLittleEndian(utc, bytes.data() + 170);
        for (int n = 0; n < 12; ++n) {
            // 166667 ticks are about 16.7 ms, some 60 frames a second. Each frame has its own
            // time, so one paired with the wrong frame is noticed.
            times.push_back(utc + 166667LL * n);
            char raw[8];
            qToLittleEndian(times.back(), raw);
            bytes.append(raw, 8);
        }
        // readAll left the position at the end; without the seek the whole content would be
        // written a second time after the first.
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(path) && AcceptDecoderPanel());
    EXPECT_EQ(window->GetOpenedStream()->framesCount, 12u);
    // The sixth frame lies inside the range 3 to 8 set below, so the export has to apply the range
    // and the check marks together.
    window->GetOpenedStream()->CheckFramesInRange(6, 6, false);
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    panel->exportFirst->setValue(3);
    panel->exportLast->setValue(8);
    panel->exportSelectedOnly->setChecked(true);
    Process(panel, {QMessageBox::Yes, QMessageBox::Ok});

    const QByteArray out = TestFile_Read(Output(QStringLiteral("timed_exported.ser")));
    const int frameBytes = 16 * 12;
    // Stream indices 2, 3, 4, 6, 7: the sixth frame was unchecked.
    const std::vector<int> exported = {2, 3, 4, 6, 7};
    // Each exported frame costs its 192 pixel bytes and 8 bytes of time: 178 + 5 x 200 = 1178.
    ASSERT_EQ(out.size(), 178 + int(exported.size()) * (frameBytes + 8));
    // The frame count at byte 38 has to be the exported 5, not the 12 of the source.
    EXPECT_EQ(qFromLittleEndian<qint32>(out.constData() + 38), int(exported.size()));
    EXPECT_EQ(qFromLittleEndian<qint64>(out.constData() + 162), local);
    EXPECT_EQ(qFromLittleEndian<qint64>(out.constData() + 170), utc);
    for (size_t k = 0; k < exported.size(); ++k) {
        const char* frame = out.constData() + 178 + qsizetype(k) * frameBytes;
        EXPECT_EQ(QByteArray(frame, frameBytes),
                  QByteArray(reinterpret_cast<const char*>(frames[size_t(exported[k])].data), frameBytes)) << k;
        // The times start after the last frame, at 178 + 5 x 192 = 1138. For k = 3 the value is at
        // byte 1162 and must be the time of stream index 6, not 5.
        EXPECT_EQ(qFromLittleEndian<qint64>(out.constData() + 178 + qsizetype(exported.size()) * frameBytes + 8 * qsizetype(k)),
                  times[size_t(exported[k])]) << k;
    }
    EXPECT_EQ(VideoExport_ReadSer(Output(QStringLiteral("timed_exported.ser"))).size(), exported.size());
}

TEST_F(VideoExportPanelsTest, CropNeedsARegionAndViewerLevelsApplyOnlyOffTheirDefaults)
{
    const auto frames = VideoExport_Frames(3, 40, 30);
    ASSERT_TRUE(LoadSer(frames));
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    // Without a region the click gives one warning and the box goes back to unchecked.
    EXPECT_TRUE(WarnedOnce([&] { panel->exportCrop->click(); },
                           QStringLiteral(" Select a ROI and check after ! ")));
    EXPECT_FALSE(panel->exportCrop->isChecked());

    const cv::Rect roi(5, 4, 20, 10);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    panel->exportCrop->click();
    ASSERT_TRUE(panel->exportCrop->isChecked());
    // The stored rectangle stays when the region goes.
    window->GetScene()->ClearROI();

    // One export per row; changed says whether its pixels must differ from the plain crop of the
    // source.
    struct Row {
        const char* name;
        bool apply;
        int black;
        double gain;
        bool changed;
    };
    // Levels off their defaults with the box unchecked, and default levels with it checked, must
    // both leave the pixels as they were. Only the third row meets both conditions.
    for (const Row& row : {Row{"plain", false, 20, 2.0, false}, Row{"defaults", true, 0, 1.0, false},
                           Row{"levels", true, 20, 2.0, true}}) {
        window->GetVisu()->SetSpinBoxesVal(row.black, row.gain);
        panel->exportApplyViewer->setChecked(row.apply);
        // Each row needs a name of its own, as the export refuses one that exists.
        panel->exportName->setText(QLatin1String(row.name));
        Process(panel, {QMessageBox::Yes, QMessageBox::Ok});
        const auto written = VideoExport_ReadSer(Output(QLatin1String(row.name) + QStringLiteral(".ser")));
        ASSERT_EQ(written.size(), 3u) << row.name;
        EXPECT_EQ(written[1].size(), roi.size()) << row.name;
        EXPECT_EQ(!TestImage_Same(written[1], frames[1](roi)), row.changed) << row.name;
    }
}

TEST_F(VideoExportPanelsTest, SixteenBitColourToAviAsksFirstAndAviIsReadByFfprobe)
{
    // A missing ffprobe fails the test instead of skipping it.
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty()) << "ffprobe missing: run scripts/deps.sh";
    // 101 is the SER colour id for BGR, the channel order of OpenCV.
    ASSERT_TRUE(LoadSer(VideoExport_Frames(4, 32, 20, CV_16UC3), 101));
    ASSERT_EQ(Current().type(), CV_16UC3);
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    panel->exportFormat->setCurrentIndex(1);
    // No to the depth question ends the process there: no second box, a tip in the log and no
    // file.
    EXPECT_EQ(Process(panel, {QMessageBox::No}), QStringList({QStringLiteral(" Ouput 16 bits RGB to AVI ")}));
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("TIP : SER file can contain 16 bits RGB images.")}));
    const QString avi = Output(QStringLiteral("moon_exported.avi"));
    EXPECT_FALSE(QFileInfo::exists(avi));

    EXPECT_EQ(Process(panel, {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Ok}),
              QStringList({QStringLiteral(" Ouput 16 bits RGB to AVI "), QStringLiteral(" Start process "),
                           QStringLiteral(" Information ")}));
    // With -count_frames ffprobe reads the stream and counts, so nb_read_frames tells what the
    // file holds and not what its header claims.
    const auto entries = Ffprobe_Entries(avi, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                                               "stream=codec_name,width,height,nb_read_frames"});
    EXPECT_EQ(VideoExport_FfprobeValue(entries, "codec_name"), QStringLiteral("rawvideo"));
    EXPECT_EQ(VideoExport_FfprobeValue(entries, "width"), QStringLiteral("32"));
    EXPECT_EQ(VideoExport_FfprobeValue(entries, "height"), QStringLiteral("20"));
    EXPECT_EQ(VideoExport_FfprobeValue(entries, "nb_read_frames"), QStringLiteral("4"));
}

// A name the export will refuse is refused before any question that leads on
// to the export (the 16-bit colour AVI one included), and nothing is written.
struct VideoExportNameCase {
    const char* name;
    const char* slot;
    int type;
    // Index in the format box: 0 for SER, 1 for AVI.
    int format;
    // Start of what the first box shows once the name is valid.
    const char* firstQuestion;
};

class VideoExportNameTest : public VideoExportPanelsTest, public ::testing::WithParamInterface<VideoExportNameCase>
{
};

TEST_P(VideoExportNameTest, ARefusedNameComesBeforeTheQuestions)
{
    const VideoExportNameCase& c = GetParam();
    // Four frames are enough for both panels: compaction at its default group of 2 gives 2 output
    // frames, the fewest it accepts.
    ASSERT_TRUE(LoadSer(VideoExport_Frames(4, 12, 8, c.type), CV_MAT_CN(c.type) == 3 ? 101 : 0));
    userWidgets* panel = OpenPanel(c.slot);
    ASSERT_NE(panel, nullptr);
    panel->exportFormat->setCurrentIndex(c.format);
    const QString refused = QStringLiteral(" User Error | Characters not allowed in filename ! |");
    // A dot inside the name and a name of blanks only are both refused.
    for (const char* bad : {"out.b2", "   "}) {
        panel->exportName->setText(QString::fromLatin1(bad));
        // The list must hold the refusal and nothing else; a question asked before or after it
        // would add an entry.
        EXPECT_EQ(Boxes(panel), QStringList(refused)) << bad;
    }
    // A valid name still reaches the first question, answered No.
    panel->exportName->setText(QStringLiteral("fresh"));
    const QStringList seen = Boxes(panel);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().startsWith(QString::fromLatin1(c.firstQuestion))) << seen.first().toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("fresh*"), QStringLiteral("out*")}), QStringList());
}

// Each panel runs once with 8-bit grey to SER and once with 16-bit colour to AVI, where the depth
// question comes first. The case names become the test names.
INSTANTIATE_TEST_SUITE_P(
    Panels, VideoExportNameTest,
    ::testing::Values(
        VideoExportNameCase{"ExportSer", "on_actionVideo_to_Video_triggered", CV_8UC1, 0, " Start process "},
        VideoExportNameCase{"ExportColour16Avi", "on_actionVideo_to_Video_triggered", CV_16UC3, 1,
                            " Ouput 16 bits RGB to AVI "},
        VideoExportNameCase{"CompactSer", "on_actionCompact_Video_triggered", CV_8UC1, 0, " Output for 2 video images "},
        VideoExportNameCase{"CompactColour16Avi", "on_actionCompact_Video_triggered", CV_16UC3, 1,
                            " Ouput 16 bits RGB to AVI "}),
    [](const ::testing::TestParamInfo<VideoExportNameCase>& info) { return std::string(info.param.name); });

TEST_F(VideoExportPanelsTest, CompactionInGroupsOfThreeDropsTheRemainder)
{
    const auto frames = VideoExport_Frames(100, 20, 10);
    ASSERT_TRUE(LoadSer(frames));
    userWidgets* panel = OpenCompact();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Compact :  Video or Sequence-List of Files --->  to SER/AVI "));
    EXPECT_EQ(panel->exportName->text(), QStringLiteral("moon_compact_"));
    // 100 frames make 33 groups of three; the last frame, index 99, belongs to no group and is
    // left out.
    panel->compactGroup->setValue(3);
    EXPECT_EQ(Process(panel, {QMessageBox::Yes, QMessageBox::Ok}),
              QStringList({QStringLiteral(" Output for 33 video images "), QStringLiteral(" Information ")}));
    const QString ser = Output(QStringLiteral("moon_compact_.ser"));
    const SerSeen seen = ReadSer(ser);
    EXPECT_EQ(seen.frames, 33);
    EXPECT_EQ(seen.depth, 16);
    // Two bytes a pixel, as an 8-bit source is written in 16 bits by default: 178 + 33 x 400 =
    // 13378.
    EXPECT_EQ(seen.bytes, 178 + 33 * 20 * 10 * 2);
    const auto written = VideoExport_ReadSer(ser);
    ASSERT_EQ(written.size(), 33u);
    // The first and the last group: k = 32 takes frames 96, 97 and 98, so a drift in the grouping
    // would show at the end.
    for (int k : {0, 32}) {
        cv::Mat sum(10, 20, CV_64FC1, cv::Scalar(0));
        for (int i = 0; i < 3; ++i) {
            cv::Mat f;
            frames[3 * k + i].convertTo(f, CV_64F, 257.0);
            sum += f;
        }
        cv::Mat mean;
        sum.convertTo(mean, CV_16U, 1.0 / 3.0);
        // One level of 65535 is allowed for rounding.
        EXPECT_LE(TestImage_MaxDiff(written[k], mean), 1.0) << k;
    }
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Output SER :   %1       contains  33 images").arg(ser)));

    // The same name again is refused; nothing is overwritten.
    const qint64 size = QFileInfo(ser).size();
    EXPECT_EQ(Boxes(panel), QStringList());
    EXPECT_EQ(LogLines(),
              QStringList({QStringLiteral("`"), QStringLiteral("WARNING :   filename already exists  -->  modify the output name !")}));
    EXPECT_EQ(QFileInfo(ser).size(), size);
}

TEST_F(VideoExportPanelsTest, CompactionSumAgainstMeanAndTheOutputDepth)
{
    const auto frames = VideoExport_Frames(12, 16, 8);
    ASSERT_TRUE(LoadSer(frames));
    userWidgets* panel = OpenCompact();
    ASSERT_NE(panel, nullptr);
    panel->compactGroup->setValue(4);

    // Sum divided by 4 is the mean.
    panel->compactMean->setChecked(false);
    panel->compactMultiply->setChecked(false);
    panel->exportFactor->setValue(4.0);
    panel->exportName->setText(QStringLiteral("sum"));
    Process(panel, {QMessageBox::Yes, QMessageBox::Ok});
    panel->compactMean->setChecked(true);
    panel->compactMultiply->setChecked(true);
    panel->exportFactor->setValue(1.0);
    panel->exportName->setText(QStringLiteral("mean"));
    Process(panel, {QMessageBox::Yes, QMessageBox::Ok});
    const auto sums = VideoExport_ReadSer(Output(QStringLiteral("sum.ser")));
    const auto means = VideoExport_ReadSer(Output(QStringLiteral("mean.ser")));
    ASSERT_EQ(sums.size(), 3u);
    ASSERT_EQ(means.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(TestImage_MaxDiff(sums[k], means[k]), 1.0) << k;

    // "Always 16 bits output" off: an 8-bit source gives an 8-bit SER.
    panel->compact16->setChecked(false);
    panel->exportName->setText(QStringLiteral("eight"));
    Process(panel, {QMessageBox::Yes, QMessageBox::Ok});
    const SerSeen eight = ReadSer(Output(QStringLiteral("eight.ser")));
    EXPECT_EQ(eight.depth, 8);
    EXPECT_EQ(eight.frames, 3);
    const auto small = VideoExport_ReadSer(Output(QStringLiteral("eight.ser")));
    ASSERT_EQ(small.size(), 3u);
    cv::Mat back;
    // Undoes the factor of 257 to compare the 16-bit mean with the 8-bit file, again within one
    // level.
    means[1].convertTo(back, CV_8U, 1.0 / 257.0);
    EXPECT_LE(TestImage_MaxDiff(small[1], back), 1.0);
}

TEST_F(VideoExportPanelsTest, CompactionRefusesFewerThanTwoOutputFramesAndSwapsTheRange)
{
    ASSERT_TRUE(LoadSer(VideoExport_Frames(100, 8, 6)));
    userWidgets* panel = OpenCompact();
    ASSERT_NE(panel, nullptr);
    // 10 to 12 is three frames, which at the default group of 2 give a single output frame, one
    // too few for a video.
    panel->exportFirst->setValue(10);
    panel->exportLast->setValue(12);
    QStringList texts;
    ASSERT_TRUE(RunWith({[&texts](QWidget* box) {
                            auto* message = qobject_cast<QMessageBox*>(box);
                            ASSERT_NE(message, nullptr);
                            texts << message->text();
                            message->accept();
                        }},
                        [&] { Click(panel, QStringLiteral("Process")); }));
    EXPECT_EQ(texts, QStringList({QStringLiteral("Video output :  less than 2 images  \n\nSee :  'Stack images' ")}));

    panel->exportFirst->setValue(80);
    panel->exportLast->setValue(20);
    // 20 to 80 is 61 frames, so 30 pairs and one frame over. The No stops before anything is
    // written, yet the range is already exchanged.
    EXPECT_EQ(Process(panel, {QMessageBox::No}), QStringList({QStringLiteral(" Output for 30 video images ")}));
    // Unlike the export panel, this one writes the exchanged values back into its spin boxes.
    EXPECT_EQ(panel->exportFirst->value(), 20);
    EXPECT_EQ(panel->exportLast->value(), 80);
}

TEST_F(VideoExportPanelsTest, DarkOfAnotherSizeIsNotAppliedAndSaysSo)
{
    const auto frames = VideoExport_Frames(4, 16, 8);
    ASSERT_TRUE(LoadSer(frames));
    // 5 x 5 against frames of 16 x 8. The value 50 is above every pixel of the last frame, which
    // reaches 38, so a dark subtracted anyway would be plain to see in the comparison.
    window->GetOpenedStream()->darkImage = cv::Mat(5, 5, CV_8UC1, cv::Scalar(50));
    userWidgets* panel = OpenExport();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> Info :  Dark image is loaded ")));
    Process(panel, {QMessageBox::Yes, QMessageBox::Ok});
    EXPECT_TRUE(LogLines().contains(
        QStringLiteral("Warning :   Dark not applied : size or channels differ from the frames !")));
    const auto written = VideoExport_ReadSer(Output(QStringLiteral("moon_exported.ser")));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_TRUE(TestImage_Same(written[3], frames[3]));
    window->GetOpenedStream()->darkImage.release();
}
