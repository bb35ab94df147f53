// The developers' test bench window through its buttons, on files the tests
// write. Its class is the global ::Test (never GoogleTest's testing::Test).
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BatchTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "deepsky/Test.h"
#include "detect/Calculate2.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Test.h"

namespace {

// A star field of Gaussian stars at the given places.
cv::Mat TestBench_StarField(const std::vector<cv::Point2d>& stars, cv::Size size)
{
    // The stars are summed in float on a background of 800, so rounding happens once, in the final
    // conversion to 16 bits.
    cv::Mat field(size, CV_32FC1, cv::Scalar(800.0));
    for (size_t i = 0; i < stars.size(); ++i) {
        // Peaks run from 20000 to 29000 (i % 7 = 6) and sigmas from 1.6 to 1.8, so the stars
        // differ from one another. The highest value, about 29800, stays well below 65535 and no
        // star is clipped.
        const double peak = 20000.0 + 1500.0 * double(i % 7);
        const double sigma = 1.6 + 0.1 * double(i % 3);
        for (int y = int(stars[i].y) - 8; y <= int(stars[i].y) + 8; ++y)
            for (int x = int(stars[i].x) - 8; x <= int(stars[i].x) + 8; ++x) {
                // The patch reaches 8 pixels to each side of the star, so a star near the border
                // would otherwise write outside the matrix.
                if (x < 0 || y < 0 || x >= size.width || y >= size.height)
                    continue;
                // The distance is taken from the fractional centre, not from the truncated pixel,
                // so the star keeps its sub-pixel position. The registration test needs this to
                // measure shifts to 0.2 pixel.
                const double dx = x - stars[i].x, dy = y - stars[i].y;
                field.at<float>(y, x) += float(peak * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)));
            }
    }
    cv::Mat out;
    field.convertTo(out, CV_16UC1);
    return out;
}

std::vector<cv::Point2d> TestBench_Stars()
{
    std::vector<cv::Point2d> stars;
    // The fixed seed gives the same field on each run, so a failure can be repeated.
    cv::RNG rng(12345);
    while (stars.size() < 25) {
        // Positions keep 40 pixels from the edges of the 400 x 300 field. After the turn of 2
        // degrees and the shift of (10, -5), the whole patch of each star still lies inside the
        // image.
        const cv::Point2d p(rng.uniform(40.0, 360.0), rng.uniform(40.0, 260.0));
        bool apart = true;
        // A candidate within 25 pixels of an accepted star is thrown away and another is drawn. At
        // that distance the 17-pixel patches of two stars cannot overlap, so each star stays a
        // separate peak.
        for (const cv::Point2d& q : stars)
            apart = apart && cv::norm(p - q) > 25.0;
        if (apart)
            stars.push_back(p);
    }
    return stars;
}

class TestBenchTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        window->lastDirectory = folder.path();
        // The base SetUp has to run first, as it provides the window that the bench is built on.
        // The leading :: is needed because inside a fixture the plain name Test means GoogleTest's
        // own class.
        bench = new ::Test(window);
        bench->show();
    }
    void TearDown() override
    {
        // The bench is null here when the test has already closed it. Otherwise it is closed
        // before the base class takes down the window it was given.
        if (bench)
            bench->close();
        PanelTest::TearDown();
    }
    void Press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    Ui::Test* Form() { return bench->Form(); }
    QStringList WriteFrames(const QString& stem, int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << folder.file(QStringLiteral("%1%2.png").arg(stem).arg(i + 1));
            cv::Mat frame = TestImage_Ramp(30, 20, CV_16UC1);
            // The same ramp is raised by 500, 2000 and 4500 for three files. The uneven steps
            // separate the two services under test: the mean of the offsets is about 2333, the
            // median 2000.
            frame += cv::Scalar(500 * (i + 1) * (i + 1));
            // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
            EXPECT_TRUE(SaveMatToFile(frame, files.last(), 1));
        }
        return files;
    }

    QPointer<::Test> bench;
};

}  // namespace

TEST_F(TestBenchTest, FormHoldsItsControlsAndNoActionOpensIt)
{
    EXPECT_EQ(bench->objectName(), QStringLiteral("Test"));
    EXPECT_EQ(bench->windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(bench->size(), QSize(458, 312));
    EXPECT_EQ(Form()->pushButton_Stack->text(), QStringLiteral("TestStack Fiies"));
    EXPECT_EQ(Form()->spinBox_wantStars->value(), 12);
    EXPECT_EQ(Form()->spinBox_extraOffset->singleStep(), 5);
    EXPECT_EQ(Form()->spinBox_fitsOrientation->value(), 1);
    EXPECT_TRUE(bench->testAttribute(Qt::WA_DeleteOnClose));
    Press(Form()->pushButton_Cancel);
    EXPECT_TRUE(QTest::qWaitFor([this] { return bench.isNull(); }));
    // An empty log pane reads as a single empty line, so this says that nothing was logged.
    EXPECT_EQ(LogLines(), QStringList({QString()}));
}

TEST_F(TestBenchTest, StarsOneLogsThirtyDegreesOnBothSides)
{
    Press(Form()->pushButton_stars1);
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    const QString angle = lines[lines.size() - 2];
    ASSERT_TRUE(angle.startsWith(QStringLiteral("Angle :    30   -->  "))) << angle.toStdString();
    EXPECT_NEAR(angle.section(QStringLiteral("-->  "), 1).toDouble(), 30.0, 1e-9);
    const QString trans = lines.last();
    ASSERT_TRUE(trans.startsWith(QStringLiteral("Trans :     "))) << trans.toStdString();
    // The prefix checked above is 12 characters long. What remains is the pair of values with the
    // arrow between them.
    const QStringList values = trans.mid(12).split(QStringLiteral("   -->  "));
    ASSERT_EQ(values.size(), 2);
    EXPECT_NEAR(values[0].toDouble(), 0.0, 1e-6);
    EXPECT_NEAR(values[1].toDouble(), 0.0, 1e-6);
}

TEST_F(TestBenchTest, StarServicesRefuseWithoutAnImage)
{
    // Emptied first so that the pane must hold exactly the two refusals, one for each button.
    window->TextDisplayClear();
    Press(Form()->pushButton_stars2);
    Press(Form()->pushButton_stars3);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Need a mat !"), QStringLiteral("Need a mat !")}));
}

TEST_F(TestBenchTest, StarsFourRegistersTwoShiftedAndTurnedFields)
{
    const std::vector<cv::Point2d> stars = TestBench_Stars();
    const double turn = 2.0 * CV_PI / 180.0;
    std::vector<cv::Point2d> moved;
    // Each star is turned by 2 degrees about the image origin and then shifted by (10, -5): a star
    // at (100, 100) moves to about (106.45, 98.43). The log must give back the same angle and
    // shift, so the order of turn and shift matters.
    for (const cv::Point2d& p : stars)
        moved.emplace_back(p.x * std::cos(turn) - p.y * std::sin(turn) + 10.0,
                           p.x * std::sin(turn) + p.y * std::cos(turn) - 5.0);
    const QString one = folder.file(QStringLiteral("field1.png"));
    const QString two = folder.file(QStringLiteral("field2.png"));
    ASSERT_TRUE(SaveMatToFile(TestBench_StarField(stars, cv::Size(400, 300)), one, 1));
    ASSERT_TRUE(SaveMatToFile(TestBench_StarField(moved, cv::Size(400, 300)), two, 1));
    Form()->spinBox_wantStars->setValue(20);
    // The two handlers answer the file dialogs in order: first the original field, then the moved
    // one. Swapping them would invert the transformation.
    ASSERT_TRUE(RunWith({ChooseFile(one), ChooseFile(two)}, [&] { Press(Form()->pushButton_stars4); }));
    const QStringList lines = LogLines();
    const QStringList angle = lines.filter(QStringLiteral("Angle  deg  =  "));
    ASSERT_EQ(angle.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_NEAR(angle[0].section(QStringLiteral("=  "), 1).toDouble(), 2.0, 0.05);
    // The log pane holds what came after the warped image was opened.
    const QStringList shift = lines.filter(QStringLiteral("Translation  =  ( "));
    ASSERT_EQ(shift.size(), 1);
    const QStringList xy = shift[0].section(QStringLiteral("( "), 1).section(QStringLiteral(" )"), 0, 0).split(QStringLiteral("  "));
    ASSERT_EQ(xy.size(), 2);
    EXPECT_NEAR(xy[0].toDouble(), 10.0, 0.2);
    EXPECT_NEAR(xy[1].toDouble(), -5.0, 0.2);
    EXPECT_EQ(lines.filter(QStringLiteral("FoundData  --->  ")).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("MAT_TEST_STARS4_1.png"))));
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("MAT_TEST_STARS4_2.png"))));
    EXPECT_TRUE(bench->OffsetImage().empty());
}

TEST_F(TestBenchTest, StackingButtonsShowWhatTheServiceGives)
{
    const QStringList files = WriteFrames(QStringLiteral("dark"), 3);
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    ASSERT_TRUE(RunWith({ChooseFiles(folder.path(), names)}, [&] { Press(Form()->pushButton_LoadFiles); }));
    ASSERT_EQ(bench->FileList().size(), 3);
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   3 files loaded "));

    // Called directly with the same files and arguments, this gives the image that each button
    // must put in the viewer. The test thus checks what the buttons pass on, not the arithmetic of
    // the service.
    Calculate2 direct;
    for (QPushButton* button : {Form()->pushButton_Calculate1, Form()->pushButton_Calculate3}) {
        cv::Mat want;
        if (button == Form()->pushButton_Calculate1)
            ASSERT_TRUE(direct.MeanOfFiles(bench->FileList(), 0, want, 1, 1, cv::Mat(), 1.0));
        else
            ASSERT_TRUE(direct.MedianOfFiles(bench->FileList(), 0, want, 1, 1, cv::Mat(), 1.0));
        Press(button);
        EXPECT_TRUE(TestImage_Same(Current(), want)) << button->text().toStdString();
    }

    const QString video = folder.file(QStringLiteral("v.ser"));
    // Six frames are enough for the mean, but fewer than the ten that the deviation button needs
    // at the end of the test.
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(6, 24, 16, CV_8UC1), 0));
    ASSERT_TRUE(RunWith({ChooseFile(video)}, [&] { Press(Form()->pushButton_LoadVideo); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   a Video is loaded "));
    cv::Mat want;
    ASSERT_TRUE(direct.MeanOfVideo(video, 0, want, 1, 1, cv::Mat(), 1.0));
    Press(Form()->pushButton_Calculate2);
    EXPECT_TRUE(TestImage_Same(Current(), want));

    // Fewer than 10 frames: the deviation service fails and says so.
    Press(Form()->pushButton_StDev_Video);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  on_pushButton_StDev_Video_clicked !"));
    // Null means that no override cursor is left behind, even after the failed run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TestBenchTest, FileChoicesThatAreRefused)
{
    const QStringList files = WriteFrames(QStringLiteral("one"), 1);
    // The handlers run in order: the first picks a single file, the second answers the refusal
    // that follows. The file list must stay empty and not hold that one file.
    ASSERT_TRUE(RunWith({ChooseFiles(folder.path(), {QFileInfo(files[0]).fileName()}),
                         [](QWidget* box) {
                             auto* message = qobject_cast<QMessageBox*>(box);
                             ASSERT_NE(message, nullptr);
                             EXPECT_EQ(message->text(), QStringLiteral("Select more than one file !"));
                             message->accept();
                         }},
                        [&] { Press(Form()->pushButton_LoadFiles); }));
    EXPECT_TRUE(bench->FileList().isEmpty());

    ASSERT_TRUE(RunWith({ChooseFile(files[0])}, [&] { Press(Form()->pushButton_Load1); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("File Offset loaded !"));
    EXPECT_FALSE(bench->OffsetImage().empty());
    // Cancelling the dialog does not keep the offset image loaded just before; the member is
    // emptied again.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Press(Form()->pushButton_Load1); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("File not loaded !"));
    EXPECT_TRUE(bench->OffsetImage().empty());

    // An empty list: the service's own line, the viewer unchanged.
    Press(Form()->pushButton_Calculate1);
    // The offset loaded earlier did not go to the viewer either, so it is still empty here.
    EXPECT_TRUE(Current().empty());
}
