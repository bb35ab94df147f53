// The RAW decoder settings window: its creators, the preview, the states of
// Ok, SaveAs and Update, the output names, the parameter files, and decoded
// pixels against LibRaw's own emulator.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <opencv2/imgcodecs.hpp>

#include "RawWindowsFixture.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "dialogs/RawDecoder.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/RawImageFile.h"
#include "support/ExternalTools.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "ui_MainWindow.h"
#include "ui_RawDecoder.h"
#include "view/FileViewDialog.h"
#include "WindowOnScreenCheck.h"

namespace {
// Reading unchanged keeps the bit depth and the channels as written, which the pixel comparisons
// need. A file that is absent or unreadable gives an empty image instead of an exception.
cv::Mat RawReadBack(const QString& path)
{
    return cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
}

// Holds the one decoder window a test works on. Open() makes it directly, Found() takes over the
// one the main window made; Form() and Click() then act on it, and Closed() tells whether it has
// been destroyed.
class RawDecoderTest : public RawWindowsTest
{
protected:
    // A window the test already closed has cleared the pointer; one still open is cancelled, so no
    // settings are written on the way out. Its deferred deletion is sent before the base class
    // ends the main window.
    void TearDown() override
    {
        if (decoder)
            decoder->Cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RawWindowsTest::TearDown();
    }

    // An empty path opens the window without a file. It is shown and not run as a blocking dialog,
    // so the test goes on at once.
    RawDecoder* Open(const QString& path)
    {
        decoder = new RawDecoder(window, path);
        decoder->show();
        return decoder;
    }
    // The decoder window the main window opened last.
    RawDecoder* Found()
    {
        // Gives null when the main window has no decoder, which is how the tests prove that none
        // was opened. The pointer is then null as well, and TearDown has nothing to cancel.
        decoder = window->findChild<RawDecoder*>();
        return decoder;
    }
    Ui::RawDecoder* Form() const { return decoder->Form(); }
    // Sends real mouse events, so a disabled button stays unpressed, as it would for a user.
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A closed window is deleted later, not at once; the pending deletions are sent first so that
    // the pointer tells the present state. A window merely hidden would still count as open.
    bool Closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return decoder.isNull();
    }
    // The Files menu stands for the whole lock: it is disabled while a decoder is open.
    bool Locked() const { return !window->Form()->menuFiles->isEnabled(); }
    // Gives the main window something to lose, so that a test can tell a file that was unloaded
    // from one that was kept.
    void LoadGoodImage()
    {
        const QString png = folder.file(QStringLiteral("loaded.png"));
        ASSERT_TRUE(SaveMatToFile(cv::Mat(20, 30, CV_16UC1, cv::Scalar(1000)), png, 1));
        ASSERT_TRUE(window->GetDisplayOneFileFromDisk(png));
    }

    // Becomes null by itself when the window is destroyed; Closed() and TearDown() rest on that.
    QPointer<RawDecoder> decoder;
};

// A whole session without a file, from the menu action to Ok: the texts, the placement, the first
// state of the buttons and what the keys and buttons do with nothing to decode.
TEST_F(RawDecoderTest, SettingsActionOpensWithoutAFileAndLocksTheMainWindow)
{
    window->Form()->actionRaw_Files_Decoder->trigger();
    ASSERT_NE(Found(), nullptr);
    EXPECT_TRUE(decoder->RawFileName().isEmpty());
    EXPECT_TRUE(Locked());
    // Only the last four lines are compared, in order; what the main window logged before is left
    // out.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 4),
              (QStringList{"--->  Define here parameters to decode Raw files  ( Canon, Nikon, Sony, Fujy...)",
                           "--->  Opening a Raw is optional  ( OpenRaw button )",
                           "--->  You can manage specific parameters files with :  Load P  /  Save P",
                           "--->  A default parameter file is automatically created when  ' Ok '  !"}));
    EXPECT_EQ(decoder->windowTitle(),
              QStringLiteral(" Decoder for most camera RAW files :  Canon, Nikon, Sony, Fujy, Pentax ..."));
    // The check returns a description of what is wrong with the position, so an empty string is
    // the pass.
    EXPECT_EQ(Window_PlacementFault(decoder, QPoint(600, 190)), QString());
    EXPECT_EQ(Form()->plainTextEdit->toPlainText(), QStringLiteral("Parameters used by default, to open Raw Files..."));
    // A first start writes the default settings; the form keeps its defaults.
    EXPECT_EQ(TestFile_Read(LastParamsPath()).count('\n'), 9);
    // The coefficient can be edited although its reset button is still disabled; the two do not go
    // together when the window has just opened.
    EXPECT_TRUE(Form()->doubleSpinBox_red->isEnabled());
    EXPECT_FALSE(Form()->pushButton_red1->isEnabled());
    EXPECT_FALSE(Form()->pushButton_Update->isEnabled());
    // Without a file: SaveAs does nothing, Update asks for a file.
    const int lines = LogLines().size();
    // The slot is called directly. Doing nothing is measured by the number of log lines, which
    // must not grow.
    decoder->SaveAs();
    EXPECT_EQ(LogLines().size(), lines);
    decoder->Update();
    EXPECT_EQ(LogLines().last(), QStringLiteral("Load a file..."));
    // Escape neither closes nor confirms.
    QTest::keyClick(decoder.data(), Qt::Key_Escape);
    QTest::keyClick(decoder.data(), Qt::Key_Return);
    EXPECT_FALSE(Closed());
    // Ok is usable without a file: it closes the window and gives the main window its menu back.
    Click(Form()->pushButton_Ok);
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(Locked());
}

TEST_F(RawDecoderTest, SettingsActionOffersToCloseWhatIsLoaded)
{
    LoadGoodImage();
    // Abort must leave everything as it was: no decoder, and the image still loaded. The same
    // action is then tried again with the other answer.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))},
                        [this]() { window->Form()->actionRaw_Files_Decoder->trigger(); }));
    EXPECT_EQ(Found(), nullptr);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    // The blanks are part of the button's caption, by which it is found.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))},
                        [this]() { window->Form()->actionRaw_Files_Decoder->trigger(); }));
    ASSERT_NE(Found(), nullptr);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
}

TEST_F(RawDecoderTest, X11_CaptionsFit)
{
    // Other platforms, such as offscreen, have other font metrics, so the widths measured there
    // would say nothing about the real window.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Set before the window is made, so that the captions are measured with the look the program
    // runs with.
    ApplyApplicationLook(*qApp);
    Open(Dng(QStringLiteral("IMG_1.DNG")));
    Raw_ExpectCaptionsFit(decoder, 40);
}

// One way for the main window to open a RAW file; the tests expect the same outcome from each.
struct Creator {
    const char* name;
    int how;  // 0 RAW open, 1 open file or video, 2 recent entry
};

void PrintTo(const Creator& c, std::ostream* os)
{
    *os << c.name;
}

class RawDecoderCreators : public RawDecoderTest, public ::testing::WithParamInterface<Creator>
{
protected:
    // Takes one path through the chosen way in, whether the file is good or not; the caller judges
    // the outcome by Found() and the log.
    void OpenBy(const QString& path)
    {
        switch (GetParam().how) {
        case 0:
            ASSERT_TRUE(RunWith({ChooseFile(path)},
                                [this]() { window->Form()->actionOpen_File_RAW_Digital->trigger(); }));
            break;
        case 1:
            ASSERT_TRUE(OpenFile(path));
            break;
        default:
            // The path is put on the recent list first and is then expected at its top, where the
            // first action opens it. This also works for a file that does not exist, which the
            // second part of the test uses.
            window->RecentAdjustForCurrentFile(path);
            window->recentFileActions.first()->trigger();
        }
    }
};

// A file that opens unloads what was loaded and comes up in the decoder; a
// missing file or one the decoder refuses unloads nothing.
TEST_P(RawDecoderCreators, OpenTheFileOrRefuseIt)
{
    // An image is loaded first, since the point is what happens to it: it must outlive each
    // refusal and go only when a RAW file really opens.
    LoadGoodImage();
    // The extension is that of a RAW file but the content is plain text, so the refusal has to
    // come from looking into the file.
    const QString text = folder.file(QStringLiteral("notes.CR2"));
    ASSERT_TRUE(TestFile_Write(text, "hello\n"));
    OpenBy(text);
    EXPECT_EQ(Found(), nullptr);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    EXPECT_EQ(LogLines().filter(QStringLiteral("file refused")).size(), 1) << LogLines().join('\n').toStdString();

    // A listed file may have been removed since, so the missing file is tried by the recent entry.
    // The log is cleared to leave out the refusal above.
    if (GetParam().how == 2) {
        window->TextDisplayClear();
        OpenBy(folder.file(QStringLiteral("gone.CR2")));
        EXPECT_EQ(Found(), nullptr);
        EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
        EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   Raw file not found !"));
    }

    const QString dng = Dng(QStringLiteral("IMG_7.DNG"));
    OpenBy(dng);
    ASSERT_NE(Found(), nullptr);
    EXPECT_EQ(decoder->RawFileName(), dng);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    // The width of 64 shows that the file was developed, not just that its name was taken.
    EXPECT_EQ(decoder->PreviewImage().cols, 64);
    EXPECT_TRUE(Locked());
}

INSTANTIATE_TEST_SUITE_P(Creators, RawDecoderCreators,
                         ::testing::Values(Creator{"raw_open", 0}, Creator{"open_file_or_video", 1},
                                           Creator{"recent_entry", 2}),
                         [](const ::testing::TestParamInfo<Creator>& info) { return std::string(info.param.name); });

// Follows the preview window through its life: made with the first file, kept for the second, made
// anew after the user closes it, and gone with the decoder.
TEST_F(RawDecoderTest, PreviewWindowIsReusedAndMadeAgainAfterItCloses)
{
    const QString first = Dng(QStringLiteral("a.DNG"));
    // 80 pixels wide against the 64 of the first file, so the width tells which of them the
    // preview shows.
    const QString second = Dng(QStringLiteral("b.DNG"), 80, 60);
    Open(first);
    // A guarded pointer, so that the test can see the viewer being destroyed after it is closed.
    QPointer<FileViewDialog> viewer = decoder->PreviewWindow();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(Window_PlacementFault(viewer, QPoint(30, 190)), QString());
    EXPECT_TRUE(viewer->IsPreviewMode());
    decoder->FileOpen(second);
    // The same window must show the new image; a second viewer would fail here even if its image
    // were right.
    EXPECT_EQ(decoder->PreviewWindow(), viewer.data());
    EXPECT_EQ(viewer->Image().cols, 80);
    viewer->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
    decoder->FileOpen(first);
    ASSERT_NE(decoder->PreviewWindow(), nullptr);
    EXPECT_EQ(Window_PlacementFault(decoder->PreviewWindow(), QPoint(30, 190)), QString());
    EXPECT_EQ(decoder->PreviewWindow()->Image().cols, 64);
    EXPECT_EQ(LogLines().first(), QStringLiteral("----   PREVIEW MODE  --------------------------------------------"));
    EXPECT_EQ(window->Form()->menuFiles->isEnabled(), false);
    // The preview goes with the dialog.
    QPointer<FileViewDialog> last = decoder->PreviewWindow();
    // The viewer's pointer was taken just before, because the decoder may no longer be asked for
    // it after Cancel.
    Click(Form()->pushButton_Cancel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(last.isNull());
}

// A development that never ends keeps both windows alive (a timer fires all
// along); Delete ends it with one line, and the decoder window stays open.
TEST_F(RawDecoderTest, DeleteEndsAHangingDevelopmentAndTheWindowsLiveMeanwhile)
{
    const QString dng = Dng(QStringLiteral("hang.DNG"));
    window->Form()->actionRaw_Files_Decoder->trigger();
    ASSERT_NE(Found(), nullptr);
    window->TextDisplayClear();
    // Both variables are set for this test only and go back when it ends. The long timeout of 60 s
    // makes sure that it is not the timeout that ends the development.
    ScopedEnv fault("VMQ_RAW_HELPER_FAULT", "hang-develop");
    ScopedEnv timeout("VMQ_RAW_HELPER_TIMEOUT_MS", "60000");
    int ticks = 0;
    QTimer timer;
    timer.setInterval(100);
    // The fifth tick, after about half a second, finds the wait cursor set and presses Delete. The
    // handler runs inside FileOpen, which is possible only if that call keeps handling events.
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        if (++ticks == 5) {
            EXPECT_TRUE(QApplication::overrideCursor());
            QTest::keyClick(decoder.data(), Qt::Key_Delete);
        }
    });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    // Returns only when the development has ended, so everything that happens meanwhile has to
    // come from the timer.
    decoder->FileOpen(dng);
    EXPECT_GE(ticks, 5);
    // Well under the 60 s timeout, so the end is due to the Delete key.
    EXPECT_LT(clock.elapsed(), 20000);
    // The log was cleared before, so this is the whole of it: one line and no second error about
    // the same file.
    EXPECT_EQ(LogLines(), QStringList{RawFile_StoppedLine(dng)});
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_FALSE(Closed());
    // A stopped development leaves neither an image nor a file name behind, as no file was open
    // before it.
    EXPECT_TRUE(decoder->PreviewImage().empty());
    EXPECT_TRUE(decoder->RawFileName().isEmpty());
}

// Compares the pane with the report of LibRaw's own raw-identify on the same file, so that the
// expected camera and size do not rest on the program's word alone.
TEST_F(RawDecoderTest, TextPaneTellsWhatRawIdentifyTells)
{
    const QString dng = Dng(QStringLiteral("IMG_3.DNG"), 2000, 1500);
    const ExternalToolResult identify = ExternalTool_Run(QStringLiteral("raw-identify"), {QStringLiteral("-v"), dng});
    ASSERT_TRUE(identify.started && identify.exitCode == 0) << identify.err.toStdString();
    const QString report = QString::fromLocal8Bit(identify.out);
    QString camera;
    // Takes the text between "Camera:", which is 7 characters long, and " ID:". A line without an
    // ID is kept to its end.
    for (const QString& line : report.split('\n'))
        if (line.startsWith(QStringLiteral("Camera:")))
            camera = line.mid(7).section(QStringLiteral(" ID:"), 0, 0).trimmed();
    ASSERT_FALSE(camera.isEmpty()) << report.toStdString();
    Open(dng);
    const QStringList pane = Form()->plainTextEdit->toPlainText().split('\n');
    ASSERT_EQ(pane.size(), 5);
    EXPECT_EQ(pane[0], QStringLiteral("File :   IMG_3.DNG"));
    // 2000 x 1500 is 3,000,000 pixels, shown as 3 Mpixels.
    EXPECT_EQ(pane[1], QStringLiteral("Velmor   Quasin One         2000   x   1500 pixels       3 Mpixels"));
    EXPECT_EQ(camera, QStringLiteral("Velmor Quasin One")) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("2000 x 1500"))) << report.toStdString();
    EXPECT_EQ(pane[2], QStringLiteral("Shutter= 0.004 s       ISO= 0       Aperture FD= 5.6  (?)"));
    EXPECT_EQ(pane[3], QStringLiteral("Focal= 135 mm  (?)       Focal Eqv35 = 0 mm  (?)"));
    // Only the start is checked, as the white balance factors that follow are not fixed by this
    // test.
    EXPECT_TRUE(pane[4].startsWith(QStringLiteral("WB internal :    Red= "))) << pane[4].toStdString();
}

TEST_F(RawDecoderTest, AChangeAfterADecodingAsksForUpdate)
{
    Open(Dng(QStringLiteral("IMG_1.DNG")));
    // Ok, SaveAs and Update as three digits, 1 for enabled. After a decoding the state is 110;
    // after a change it is 001, since the image no longer matches the settings.
    const auto state = [this]() {
        return QString("%1%2%3").arg(Form()->pushButton_Ok->isEnabled()).arg(Form()->pushButton_SaveAs->isEnabled())
            .arg(Form()->pushButton_Update->isEnabled());
    };
    EXPECT_EQ(state(), QStringLiteral("110"));
    // Types into the spin box's inner editor as a user does. Selecting all first makes the typed
    // 2.5 replace the old value instead of joining it.
    QLineEdit* gainEdit = Form()->doubleSpinBox_gain->findChild<QLineEdit*>();
    gainEdit->selectAll();
    QTest::keyClicks(gainEdit, QStringLiteral("2.5"));
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 2.5);
    EXPECT_EQ(state(), QStringLiteral("001"));
    Click(Form()->pushButton_Update);
    EXPECT_EQ(state(), QStringLiteral("110"));
    // Each button must differ from the current choice, as a click on a radio button already
    // checked changes nothing. Update after each click brings the state back to 110, so every
    // change is seen on its own.
    for (QAbstractButton* change : std::initializer_list<QAbstractButton*>{
             Form()->pushButton_g4, Form()->radioButton_gammaSRGB, Form()->radioButton_formatTif,
             Form()->radioButton_AsCamera, Form()->radioButton_interpol2}) {
        Click(change);
        EXPECT_EQ(state(), QStringLiteral("001")) << change->objectName().toStdString();
        Click(Form()->pushButton_Update);
        EXPECT_EQ(state(), QStringLiteral("110"));
    }
    // A failed decoding keeps the former file and the buttons as they were.
    const QString cut = Dng(QStringLiteral("cut.DNG"), 200, 150);
    // 200 x 150 is 30,000 pixels, and 3000 bytes cannot hold them: the file starts as a good one
    // but is incomplete.
    QFile(cut).resize(3000);
    const QString former = decoder->RawFileName();
    decoder->FileOpen(cut);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  bad File or format not found     %1").arg(cut));
    EXPECT_EQ(decoder->RawFileName(), former);
    // The name is kept but the image is gone. That is why the change of gain below leaves the
    // buttons at 110: there is no decoded image for it to make out of date.
    EXPECT_TRUE(decoder->PreviewImage().empty());
    EXPECT_EQ(state(), QStringLiteral("110"));
    Click(Form()->pushButton_g2);
    EXPECT_EQ(state(), QStringLiteral("110"));
    // Ok then has nothing to write.
    Click(Form()->pushButton_Ok);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   in  SaveMat_ToDisk "));
    EXPECT_TRUE(Closed());
}

TEST_F(RawDecoderTest, GainFieldIsPinkForEveryGainButOne)
{
    Open(QString());
    const QString pink = QStringLiteral("background-color: rgb(255, 230, 230);");
    const QString white = QStringLiteral("background-color: rgb(255, 255, 255);");
    // This button stands for a gain of 0.5, not 0; the colour must therefore mark gains below one
    // as well as above.
    Click(Form()->pushButton_g0);
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 0.5);
    EXPECT_EQ(Form()->doubleSpinBox_gain->styleSheet(), pink);
    Click(Form()->pushButton_g16);
    EXPECT_EQ(Form()->doubleSpinBox_gain->styleSheet(), pink);
    Click(Form()->pushButton_g1);
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 1.0);
    EXPECT_EQ(Form()->doubleSpinBox_gain->styleSheet(), white);
    // Without a file no change disables Ok.
    EXPECT_TRUE(Form()->pushButton_Ok->isEnabled());
    EXPECT_FALSE(Form()->pushButton_Update->isEnabled());
}

TEST_F(RawDecoderTest, DhtIsForTheBatchThePreviewStaysLinear)
{
    const QString dng = Dng(QStringLiteral("IMG_1.DNG"));
    Open(dng);
    // A copy of a cv::Mat shares its pixels, so the image is cloned to keep the first development
    // apart from what Update makes.
    const cv::Mat linear = decoder->PreviewImage().clone();
    Click(Form()->radioButton_interpol4);
    Click(Form()->pushButton_Update);
    // Compared without tolerance: choosing the fourth interpolation must not alter the preview at
    // all.
    EXPECT_TRUE(Raw_SameImage(decoder->PreviewImage(), linear, 0));
    // Here the emulator runs with its rotation turned off, and a difference of 1 per value is
    // allowed.
    const cv::Mat peer = DcrawEmu(dng, {QStringLiteral("-t"), QStringLiteral("0")});
    EXPECT_TRUE(Raw_SameImage(decoder->PreviewImage(), peer, 1));
    Form()->checkBox_openOk->setChecked(false);
    Click(Form()->pushButton_Ok);
    // The form counts its choices from 1 and the file from 0, so the fourth button is saved as 3.
    // The choice is kept even though the preview did not use it.
    EXPECT_TRUE(TestFile_Read(LastParamsPath()).contains("\nbayerinterpol=3\n"));
}

TEST_F(RawDecoderTest, OkKeepsTheSettingsAndWritesTheNextFreeName)
{
    const QString raw = Dng(QStringLiteral("IMG_1.CR2"));
    // With both names taken, the digits are appended one after another: IMG_1 is in use, then
    // IMG_10 (adding 0), so the next try adds 1 and gives IMG_101.
    ASSERT_TRUE(TestFile_Write(folder.file(QStringLiteral("IMG_1.png")), "older"));
    ASSERT_TRUE(TestFile_Write(folder.file(QStringLiteral("IMG_10.png")), "older"));
    Open(raw);
    Form()->checkBox_overwrite->setChecked(false);
    Click(Form()->pushButton_g2);
    // The change of gain disabled Ok, so without this step the click on Ok would do nothing.
    Click(Form()->pushButton_Update);
    Click(Form()->pushButton_Ok);
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(Locked());
    const QString written = folder.file(QStringLiteral("IMG_101.png"));
    EXPECT_EQ(TestFile_Read(folder.file(QStringLiteral("IMG_1.png"))), QByteArray("older"));
    // The emulator's -b 2 is the gain of 2 set in the form, which shows that the file holds the
    // updated image.
    EXPECT_TRUE(Raw_SameImage(RawReadBack(written), DcrawEmu(raw, {"-b", "2", "-t", "0"}), 1));
    // Opened in the main window, which shows it whole.
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    EXPECT_EQ(window->GetOpenedStream()->fileName, written);
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{"--->  Ok  :   Decode default parameters are saved", "--->  Raw decoded :    IMG_101.png "}));
    // The recent list gets the RAW file, not the PNG made from it.
    EXPECT_EQ(window->recentFileActions.first()->text(), raw);
    // Compared byte for byte, so the order of the keys and the way numbers are written (2, not
    // 2.0) are fixed here.
    EXPECT_EQ(TestFile_Read(LastParamsPath()),
              QByteArray("[raw_parameters]\ngain=2\ngammapreset=0\nbayerinterpol=0\nwhitebalance=0\n"
                         "coefficientred=1\ncoefficientgreen=1\ncoefficientblue=1\nfileformat=0\norientation=0\n"));
}

TEST_F(RawDecoderTest, OkReplacesWhenAskedAndNeverWhenTenNamesAreTaken)
{
    const QString raw = Dng(QStringLiteral("M42.2023-01-05.DNG"));
    // The name has dots within it: only the last extension may be cut, or the output would lose
    // the date.
    const QString base = folder.file(QStringLiteral("M42.2023-01-05"));
    ASSERT_TRUE(TestFile_Write(base + QStringLiteral(".tif"), "older"));
    Open(raw);
    Click(Form()->radioButton_formatTif);
    Click(Form()->pushButton_Update);
    Form()->checkBox_openOk->setChecked(false);
    Click(Form()->pushButton_Ok);
    // The old content was a few letters of text, so an image 64 wide proves that the file was
    // replaced. The overwrite box was not touched, so this is what the form does by default.
    EXPECT_EQ(RawReadBack(base + QStringLiteral(".tif")).cols, 64);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());

    // Takes each name in the order Ok tries them: the base, then base0, base01 and so on to
    // base012345678, ten in all. The stem ends as base0123456789, the next in line, which must not
    // be written.
    QString stem = base;
    for (int attempt = 0; attempt < 10; ++attempt) {
        ASSERT_TRUE(TestFile_Write(stem + QStringLiteral(".png"), "older"));
        stem += QString::number(attempt);
    }
    Open(raw);
    // The first Ok kept TIFF as the format.
    Click(Form()->radioButton_formatPng);
    Click(Form()->pushButton_Update);
    Form()->checkBox_overwrite->setChecked(false);
    Click(Form()->pushButton_Ok);
    // A failed save closes the window all the same; the log line is what tells of it.
    EXPECT_TRUE(Closed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   in  SaveMat_ToDisk "));
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral(".png")));
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
}

TEST_F(RawDecoderTest, SaveAsWritesTheChosenNameAndStaysOpen)
{
    const QString raw = Dng(QStringLiteral("IMG_5.DNG"));
    Open(raw);
    const QString chosen = folder.file(QStringLiteral("chosen.tif"));
    ASSERT_TRUE(RunWith({ChooseFile(chosen)}, [this]() { Click(Form()->pushButton_SaveAs); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Ok  Saved As  :     %1").arg(chosen)))
        << LogLines().join('\n').toStdString();
    // TIFF keeps the pixels as they are, so the file must equal the preview without tolerance.
    EXPECT_TRUE(Raw_SameImage(RawReadBack(chosen), decoder->PreviewImage(), 0));
    // Cancelling the file dialog gives up this save only, and the decoder stays open.
    ASSERT_TRUE(RunWith({CancelDialog()}, [this]() { Click(Form()->pushButton_SaveAs); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Not Saved As !"));
    EXPECT_FALSE(Closed());
}

TEST_F(RawDecoderTest, CancelWritesNothing)
{
    // The settings file is made first, so that there is a content to compare with after Cancel.
    ASSERT_TRUE(RawParameters_WriteDefaultFile());
    const QByteArray before = TestFile_Read(LastParamsPath());
    Open(Dng(QStringLiteral("IMG_2.DNG")));
    // Leaves a change that was neither applied by Update nor confirmed; none of it may reach the
    // settings file.
    Click(Form()->pushButton_g8);
    Click(Form()->pushButton_Cancel);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(LogLines(), QStringList{"--->   Ok :   Raw Decoder  -  no modifications"});
    EXPECT_EQ(TestFile_Read(LastParamsPath()), before);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("IMG_2.png"))));
    EXPECT_FALSE(Locked());
}

// Takes the settings round through the form: read at the start, changed, saved under a name,
// replaced by defaults, loaded back, and kept when a wrong file is chosen.
TEST_F(RawDecoderTest, LastParametersAreAppliedAtConstruction)
{
    QStringList lines = ParamsLines(3, QStringLiteral("0.5"), 1);
    // The lines carry no section line, so index 3 is the white balance and index 4 the red
    // coefficient.
    lines[3] = QStringLiteral("whitebalance=3");
    lines[4] = QStringLiteral("coefficientred=2.5");
    WriteLastParams(lines);
    Open(QString());
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 0.5);
    EXPECT_EQ(Form()->doubleSpinBox_gain->styleSheet(), QStringLiteral("background-color: rgb(255, 230, 230);"));
    // The file counts from 0 and the buttons from 1: whitebalance=3 checks the fourth.
    EXPECT_TRUE(Form()->radioButton_wb4->isChecked());
    EXPECT_TRUE(Form()->radioButton_formatJpeg->isChecked());
    EXPECT_TRUE(Form()->radioButton_AsCamera->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{Form()->doubleSpinBox_red, Form()->doubleSpinBox_green,
                                                      Form()->doubleSpinBox_blue, Form()->label_R, Form()->label_G,
                                                      Form()->label_B})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Applying the file enables the coefficients but not their reset buttons; those follow only
    // when the choice is made by a click, hence the change to the first button and back.
    EXPECT_FALSE(Form()->pushButton_red1->isEnabled());
    EXPECT_EQ(LogLines().first(), QStringLiteral("INFO :  last parameter settings are loaded to decode Raw files."));
    Click(Form()->radioButton_wb1);
    Click(Form()->radioButton_wb4);
    EXPECT_TRUE(Form()->pushButton_red1->isEnabled());
    // Puts the 2.5 from the file back to 1, which is why the saved text below has
    // coefficientred=1.
    Click(Form()->pushButton_red1);
    EXPECT_EQ(Form()->doubleSpinBox_red->value(), 1.0);

    // Saved back: orientation as the camera is -1.
    const QString named = GuiTest_ProgramFolder() + QStringLiteral("/mine.qr1");
    ASSERT_TRUE(RunWith({ChooseFile(named)}, [this]() { Click(Form()->pushButton_SaveParameters); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Raw decoder parameters saved !"));
    EXPECT_EQ(TestFile_Read(named), QByteArray("[raw_parameters]\ngain=0.5\ngammapreset=0\nbayerinterpol=0\n"
                                               "whitebalance=3\ncoefficientred=1\ncoefficientgreen=1\n"
                                               "coefficientblue=1\nfileformat=3\norientation=-1\n"));
    // A list of eight values is the defaults.
    decoder->Parameters_ApplyToGUI({2.5, 1, 2, 3, 1.5, 0.5, 0.25, 2});
    // One value short of the nine in a record, the list is not applied in part: the form must give
    // back the full set of defaults, with none of the 2.5 or 1.5 passed in.
    QVariantList values;
    decoder->Parameters_GetFromGUI(values);
    EXPECT_EQ(values, RawParameters().toValues());
    // Loading back by the dialog; a file without the section loads nothing.
    ASSERT_TRUE(RunWith({ChooseFile(named)}, [this]() { Click(Form()->pushButton_LoadParameters); }));
    // The defaults were in the form just before, so JPEG and 0.5 can only come from the file.
    EXPECT_TRUE(Form()->radioButton_formatJpeg->isChecked());
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 0.5);
    const QString bad = GuiTest_ProgramFolder() + QStringLiteral("/bad.qr1");
    // The key is a known one but stands under another section, so its value of 3 must not reach
    // the gain field.
    ASSERT_TRUE(TestFile_Write(bad, "[curve_parameters]\ngain=3\n"));
    ASSERT_TRUE(RunWith({ChooseFile(bad)}, [this]() { Click(Form()->pushButton_LoadParameters); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No parameters loaded from user file !"));
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 0.5);
}

TEST_F(RawDecoderTest, ASectionLineFollowedByABlankIsReplacedByTheDefaults)
{
    // The gain of 4 tells the outcomes apart: it would show in the form if the section were read
    // in spite of the blank.
    ASSERT_TRUE(TestFile_Write(LastParamsPath(), "[raw_parameters] \ngain=4\ngammapreset=0\nbayerinterpol=0\n"
                                                 "whitebalance=0\ncoefficientred=1\ncoefficientgreen=1\n"
                                                 "coefficientblue=1\nfileformat=0\norientation=0\n"));
    Open(QString());
    EXPECT_EQ(Form()->doubleSpinBox_gain->value(), 1.0);
    // The file itself is rewritten with the defaults, not just passed over.
    EXPECT_TRUE(TestFile_Read(LastParamsPath()).startsWith("[raw_parameters]\ngain=1\n"));
}

// One setting made in two ways: set works on the form, peer gives the emulator the same in its own
// arguments. A case is meaningful only while the two agree.
struct Development {
    const char* name;
    std::function<void(Ui::RawDecoder*)> set;
    QStringList peer;  // dcraw_emu's arguments for the same development
    DngOptions options;
};

void PrintTo(const Development& d, std::ostream* os)
{
    *os << d.name;
}

// Adds the neutral the camera recorded, used for the two cases that take a white balance other
// than the default.
DngOptions WithNeutral()
{
    DngOptions o;
    o.asShotNeutral = true;
    return o;
}

// In TIFF, orientation 6 asks for a quarter turn, so a development that follows it and one that
// does not differ in shape: 48 x 64 against 64 x 48.
DngOptions Turned()
{
    DngOptions o;
    o.orientation = 6;
    return o;
}

DngOptions Mono()
{
    DngOptions o;
    o.monochrome = true;
    return o;
}

class RawDecoderPixels : public RawDecoderTest, public ::testing::WithParamInterface<Development>
{
};

// What Ok writes is what LibRaw's emulator develops with the same settings.
TEST_P(RawDecoderPixels, EqualDcrawEmu)
{
    const Development& d = GetParam();
    const QString raw = Dng(QStringLiteral("IMG_9.DNG"), 64, 48, d.options);
    Open(raw);
    d.set(Form());
    // The "defaults" and "do_not_rotate" cases change nothing, so Update stays disabled for them;
    // for the others it must run, or Ok would stay disabled.
    if (Form()->pushButton_Update->isEnabled())
        Click(Form()->pushButton_Update);
    Form()->checkBox_openOk->setChecked(false);
    Click(Form()->pushButton_Ok);
    // None of the cases changes the output format, so the name ends in png.
    const cv::Mat written = RawReadBack(folder.file(QStringLiteral("IMG_9.png")));
    const cv::Mat peer = DcrawEmu(raw, d.peer);
    // A difference of 1 per value is allowed. The sizes are printed because a wrong rotation shows
    // there first.
    EXPECT_TRUE(Raw_SameImage(written, peer, 1)) << written.size() << " " << peer.size();
    // Two black images would also be equal, so the second channel must have a mean above 100. It
    // exists for the monochrome case too.
    EXPECT_GT(cv::mean(written)[1], 100);
}

// The emulator's -b is the gain, -w and -a the camera's and the automatic white balance, -g the
// power and the toe slope of the curve. The argument -t 0 stops the rotation; as_camera leaves it
// out, so that the emulator follows the file as the form does. The case names become test names
// and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, RawDecoderPixels,
    ::testing::Values(
        Development{"defaults", [](Ui::RawDecoder*) {}, {"-t", "0"}, DngOptions()},
        Development{"camera_white_balance", [](Ui::RawDecoder* f) { f->radioButton_wb2->click(); },
                    {"-w", "-t", "0"}, WithNeutral()},
        Development{"automatic_white_balance", [](Ui::RawDecoder* f) { f->radioButton_wb3->click(); },
                    {"-a", "-t", "0"}, WithNeutral()},
        Development{"gain", [](Ui::RawDecoder* f) { f->doubleSpinBox_gain->setValue(1.7); },
                    {"-b", "1.7", "-t", "0"}, DngOptions()},
        Development{"srgb_curve", [](Ui::RawDecoder* f) { f->radioButton_gammaSRGB->click(); },
                    {"-g", "2.4", "12.92", "-t", "0"}, DngOptions()},
        Development{"bt709_curve", [](Ui::RawDecoder* f) { f->radioButton_gammaBT709->click(); },
                    {"-g", "2.222", "4.5", "-t", "0"}, DngOptions()},
        Development{"as_camera", [](Ui::RawDecoder* f) { f->radioButton_AsCamera->click(); }, {}, Turned()},
        Development{"do_not_rotate", [](Ui::RawDecoder*) {}, {"-t", "0"}, Turned()},
        Development{"monochrome", [](Ui::RawDecoder* f) { f->pushButton_g2->click(); }, {"-b", "2", "-t", "0"},
                    Mono()}),
    [](const ::testing::TestParamInfo<Development>& info) { return std::string(info.param.name); });
}  // namespace
