// Multi-point registration in the analysis window: the tile layout on a disk
// video and on a surface video, its controls, and the drivers that stack the
// best frames by tiles.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest/QTest>

#include <opencv2/imgproc.hpp>

#include "MainWindowFixture.h"
#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "calculate/MultiPointTiles.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/TestImages.h"
#include "support/WarpedVideo.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"

namespace {
// The first line of the log that matches, or an empty match.
QRegularExpressionMatch FindLine(const QStringList& lines, const QString& pattern)
{
    const QRegularExpression re(pattern);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = re.match(line);
        if (m.hasMatch())
            return m;
    }
    return QRegularExpressionMatch();
}
} // namespace

// The helpers build on each other in a fixed order: LoadWarpedVideo() makes the stream, Register()
// opens the analysis window, a click sets the target, SetAnalysed() fills in what an analysis
// would have found, and only then can tiles be set and stacked. DiskWithTiles() runs the whole
// chain for a disk.
class MultiPointTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        // The analysis window is closed by its own button and must be gone before the base class
        // takes the main window down. The pointer is null when a test never got as far as
        // Register().
        if (analyze) {
            analyze->Form()->pushButton_close->click();
            EXPECT_TRUE(GuiTest_WaitFor([this] { return analyze.isNull(); }, 2000));
        }
        MainWindowTest::TearDown();
    }

    OpenedStream* Stream() const { return window->GetOpenedStream(); }
    // Valid only after Register() has succeeded, as it goes through the analysis window.
    Ui::Analyze* Ui() const { return analyze->Form(); }

    // Writes 8-bit frames of the truth bent by local warps and opens them.
    void LoadWarpedVideo(const cv::Mat& truthIn, int frames, double amplitude)
    {
        truth = truthIn;
        const QString path = folder.file(QStringLiteral("warped.ser"));
        SERWriter writer;
        ASSERT_TRUE(writer.Open(path, truth.cols, truth.rows, 1, 8, frames));
        // The sum is kept in double precision, so adding many 8-bit frames neither saturates nor
        // rounds.
        cv::Mat sum = cv::Mat::zeros(truth.size(), CV_64F);
        for (int i = 0; i < frames; ++i) {
            // A frame depends on its arguments alone, so a test can rebuild the same frames later
            // by passing the same values.
            const cv::Mat frame = WarpedVideo_Frame(truth, i, amplitude, 400, true);
            ASSERT_TRUE(writer.WriteFrame(frame));
            cv::Mat f;
            frame.convertTo(f, CV_64F);
            sum += f;
        }
        ASSERT_TRUE(writer.Close());
        // This mean is rounded to 8 bits like the frames, and serves as the reference image for
        // laying out and stacking the tiles.
        cv::Mat(sum / frames).convertTo(mean, CV_8U);
        // 257 is 65535 / 255, so it spreads the 8-bit range over 16 bits: a mean of 100.5 becomes
        // 25828.5 before rounding. The fraction that the 8-bit mean loses is kept, which makes a
        // fair opponent for the tile stack.
        cv::Mat(sum * (257.0 / frames)).convertTo(exactMean, CV_16U);
        OpenedStream* stream = Stream();
        ASSERT_EQ(stream->OpenVideoSER(path, 0), unsigned(frames));
        // The list must have one entry per frame before SetAnalysed() can grade them, and the load
        // mode tells the window that a SER video is open.
        stream->FramesList_Init(stream->framesList, frames);
        stream->SetLoadMode(SER_IS_LOADED);
        window->GetDisplayOneFrameOfOpenedStream(0);
    }

    Analyze* Register()
    {
        // The window is opened through the menu action, as a user would. The result is nullptr if
        // no analysis window came up, so callers assert on it.
        window->Form()->actionRegister->trigger();
        analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
        return analyze;
    }

    // The state an analysis leaves: every frame graded and best, found where
    // the target was defined, and the mean of the frames as the reference.
    void SetAnalysed()
    {
        OpenedStream* stream = Stream();
        // The target must be set before this call, because its rectangle is copied into every
        // frame and into the reference.
        const StructTarget& t = stream->target;
        for (StructImageInVideo& r : stream->framesList) {
            r.valid = true;
            r.best = true;
            r.quality = 1.0;
            // All frames get the same position: the warps are local, so the test treats the video
            // as standing still and leaves the bending to the tiles.
            r.x = t.x;
            r.y = t.y;
            r.w = t.w;
            r.h = t.h;
        }
        stream->reference.defined = true;
        // The clone gives the reference its own pixels, so work on the stream's image cannot
        // change the mean that the tests compare with.
        stream->reference.image = mean.clone();
        stream->reference.x = t.x;
        stream->reference.y = t.y;
        stream->reference.w = t.w;
        stream->reference.h = t.h;
        stream->registered = true;
        // No real analysis has run to open these two groups, so they are switched on by hand
        // before their controls are clicked.
        analyze->SetGroupBoxState(3, true);
        analyze->SetGroupBoxState(4, true);
    }

    cv::Rect Target() const
    {
        const StructTarget& t = Stream()->target;
        return cv::Rect(t.x, t.y, t.w, t.h);
    }

    void DiskWithTiles(int radius = 110, int frames = 8, double amplitude = 1.0)
    {
        // The disk sits in a 400 x 300 frame; tests that build a mask or a coverage rectangle rely
        // on these two numbers.
        LoadWarpedVideo(WarpedVideo_Truth(400, 300, radius, 5), frames, amplitude);
        ASSERT_NE(Register(), nullptr);
        QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
        ASSERT_TRUE(analyze->diskTargetSet);
        SetAnalysed();
        // The click goes to the left end of the button, where the indicator is. A click in the
        // middle of a wide radio button can fall outside the area that reacts.
        QTest::mouseClick(Ui()->radioButton_Tiles, Qt::LeftButton, {}, QPoint(8, 10));
        ASSERT_TRUE(Ui()->radioButton_Tiles->isChecked());
        QTest::mouseClick(Ui()->pushButton_SetTiles, Qt::LeftButton);
        // The tests that follow need tiles, so an empty list stops the setup here and prints the
        // log that explains it.
        ASSERT_FALSE(Stream()->reference.auxList.empty()) << LogLines().join(QLatin1Char('\n')).toStdString();
    }

    // The drivers' main result for every frame, as a 16-bit image in the
    // truth's units (8-bit frames were stacked x 255 from truth / 257).
    cv::Mat StackByTiles(unsigned count, unsigned count2, cv::Mat* second = nullptr, unsigned* added2Out = nullptr)
    {
        cv::Mat result, result2;
        unsigned added = 0, added2 = 0;
        // The tile size 48 must agree with the size the tiles in auxList were laid with, which is
        // the one DiskWithTiles() ends up with.
        const bool ok = analyze->TilesRegister_Parallel(count, added, 48, mean, Stream()->reference.auxList, result, 1,
                                                        result2, count2, added2, true);
        if (second)
            *second = result2;
        if (added2Out)
            *added2Out = added2;
        // Stored before the success check, so the number of frames is known after a failed stack
        // as well.
        lastAdded = added;
        // An empty image reports the failure, since the ASSERT macros cannot be used in a function
        // that returns a value.
        if (!ok)
            return cv::Mat();
        cv::Mat out;
        // An 8-bit 200 is stacked as 200 x 255 = 51000; times 257 / 255 it becomes 51400, which is
        // 200 x 257 and so in the truth's units.
        result.convertTo(out, CV_16U, 257.0 / 255.0);
        return out;
    }

    TestFolder folder;
    // Turns null by itself when the window is destroyed, which is what TearDown() waits for.
    QPointer<Analyze> analyze;
    cv::Mat truth, mean;
    cv::Mat exactMean; // the plain mean of the frames in the truth's units
    unsigned lastAdded = 0;
};

TEST_F(MultiPointTest, DiskVideoInteriorAndLimbTilesReproducible)
{
    DiskWithTiles();
    const QRegularExpressionMatch m =
        FindLine(LogLines(), QStringLiteral("^--->  INFO :   Number of Tiles     (\\d+)  \\+  (\\d+) $"));
    ASSERT_TRUE(m.hasMatch()) << LogLines().join(QLatin1Char('\n')).toStdString();
    // The log gives interior and limb tiles as two numbers; together they must account for the
    // whole list.
    const int interior = m.captured(1).toInt(), limb = m.captured(2).toInt();
    EXPECT_GT(interior, 20);
    EXPECT_GT(limb, 10);
    const std::vector<cv::Rect> tiles = Stream()->reference.auxList;
    EXPECT_EQ(int(tiles.size()), interior + limb);
    EXPECT_EQ(Stream()->reference.auxInt, 48);
    EXPECT_TRUE(LogLines().contains(QStringLiteral(
        "--->  INFO :   Avoid small Tiles ( < 48 pixels )       Adjust  ' Tile Coverage ' to cover Disk ?")));

    // The layout is the library's, inside the coverage rectangle, and the same every time.
    const Calculate::DiskTilesLayout layout = Calculate::Tiles_DiskLayout(mean, Target(), 48, 0);
    // The expected layout is computed from the same mean, target and size, with the coverage
    // adjustment at 0.
    EXPECT_EQ(layout.tiles, tiles);
    // An intersection equal to the tile itself means that no part of the tile sticks out of the
    // coverage rectangle.
    for (const cv::Rect& t : tiles)
        EXPECT_EQ(t & layout.coverage, t);
    // A second click must replace the list with an equal one, not append to it or shift the tiles.
    QTest::mouseClick(Ui()->pushButton_SetTiles, Qt::LeftButton);
    EXPECT_EQ(Stream()->reference.auxList, tiles);
}

TEST_F(MultiPointTest, SurfaceVideoStaggeredGridOverTheCommonArea)
{
    // Radius 0 gives a truth without a disk, so the surface target is used instead.
    LoadWarpedVideo(WarpedVideo_Truth(320, 240, 0, 9), 6, 1.0);
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_SURFACE_AUTO, Qt::LeftButton);
    ASSERT_TRUE(analyze->surfaceTargetSet);
    SetAnalysed();
    QTest::mouseClick(Ui()->radioButton_Tiles, Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseClick(Ui()->pushButton_SetTiles, Qt::LeftButton);
    const QRegularExpressionMatch m = FindLine(LogLines(), QStringLiteral("^--->  Number of Tiles :   (\\d+) $"));
    ASSERT_TRUE(m.hasMatch()) << LogLines().join(QLatin1Char('\n')).toStdString();
    const std::vector<cv::Rect> tiles = Stream()->reference.auxList;
    EXPECT_EQ(m.captured(1).toInt(), int(tiles.size()));
    EXPECT_GT(tiles.size(), 40u);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Ok ?")));
    // Frames that all stand still: the common area is the frame less its border pixel.
    cv::Rect region, enclosing;
    unsigned count = 0;
    // The common area is taken from the frames list filled by SetAnalysed(), so this has to come
    // after it.
    ASSERT_TRUE(Stream()->RectanglesOfAll_BestFrames(region, enclosing, count, 0, true));
    std::vector<cv::Rect> expected;
    // Same mean, tile size and region as the window uses, so the list must match tile for tile and
    // in the same order.
    ASSERT_TRUE(Calculate::Tiles_SurfaceRegion(mean, 48, 0, region, 0.42, expected));
    EXPECT_EQ(tiles, expected);
    QTest::mouseClick(Ui()->pushButton_SetTiles, Qt::LeftButton);
    EXPECT_EQ(Stream()->reference.auxList, tiles);
}

TEST_F(MultiPointTest, TileSizeButtonsAndCoverageLayTheTilesAgain)
{
    DiskWithTiles();
    const size_t at48 = Stream()->reference.auxList.size();
    // The marker shows whether the log was cleared. Size 48 is already in use, so the number of
    // tiles cannot tell that the button laid them again.
    window->TextDisplay(QStringLiteral("marker"));
    QTest::mouseClick(Ui()->pushButton_tile48, Qt::LeftButton);
    EXPECT_FALSE(LogLines().contains(QStringLiteral("marker")));
    EXPECT_EQ(Stream()->reference.auxList.size(), at48);

    QTest::mouseClick(Ui()->pushButton_tile64, Qt::LeftButton);
    EXPECT_EQ(Ui()->spinBox_tileSize->value(), 64);
    EXPECT_EQ(Stream()->reference.auxInt, 64);
    // Larger tiles over the same disk must come out fewer.
    EXPECT_LT(Stream()->reference.auxList.size(), at48);

    // Changing the value is enough to lay the tiles again; the Set Tiles button is not clicked
    // here.
    Ui()->spinBox_Tiles_AdjustCoverage->setValue(-40);
    cv::Rect coverage;
    double scale = 0;
    Calculate::Tiles_CoverageRect(-40, Target(), cv::Rect(0, 0, 400, 300), coverage, scale);
    // Without this check an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(Stream()->reference.auxList.empty());
    for (const cv::Rect& t : Stream()->reference.auxList)
        EXPECT_EQ(t & coverage, t);
}

TEST_F(MultiPointTest, SetTilesWithoutATargetOrContour)
{
    LoadWarpedVideo(WarpedVideo_Truth(200, 160, 60, 5), 4, 1.0);
    ASSERT_NE(Register(), nullptr);
    // The groups are opened without a target, so that the click reaches SetTiles() in a state it
    // has to refuse.
    analyze->SetGroupBoxState(3, true);
    analyze->SetGroupBoxState(4, true);
    QTest::mouseClick(Ui()->radioButton_Tiles, Qt::LeftButton, {}, QPoint(8, 10));
    QTest::mouseClick(Ui()->pushButton_SetTiles, Qt::LeftButton);
    // The whole log is compared, so the refusal must be its only line.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR #0 :  SetTiles() ")});

    QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
    ASSERT_TRUE(analyze->diskTargetSet);
    SetAnalysed();
    // A flat image of grey level 4 has no disk to outline, so the contour search fails although a
    // target is set.
    Stream()->reference.image = cv::Mat(160, 200, CV_8UC1, cv::Scalar(4));
    QTest::mouseClick(Ui()->pushButton_SetTiles, Qt::LeftButton);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :    in  ContourOfMainPlanet()  !")));
    EXPECT_TRUE(Stream()->reference.auxList.empty());
}

TEST_F(MultiPointTest, TilesBeatTheGlobalMeanOnSmoothLocalWarpsOfTwoPixels)
{
    // Twenty-four frames with warps of amplitude 2 blur a plain mean clearly, which leaves the
    // tiles something to win back.
    DiskWithTiles(110, 24, 2.0);
    const cv::Mat tiles = StackByTiles(24, 0);
    ASSERT_FALSE(tiles.empty()) << LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lastAdded, 24u);
    cv::Mat disk = cv::Mat::zeros(truth.size(), CV_8UC1);
    // The mask is centred on the disk and its radius is 10 pixels smaller, so the limb and the
    // dark sky do not enter the comparison.
    cv::circle(disk, cv::Point(200, 150), 100, cv::Scalar(255), cv::FILLED);
    const double psnrTiles = WarpedVideo_Psnr(tiles, truth, disk);
    const double psnrGlobal = WarpedVideo_Psnr(exactMean, truth, disk);
    // One dB more means a mean squared error about 1.26 times smaller, a margin that rounding
    // alone would not give.
    EXPECT_GT(psnrTiles, psnrGlobal + 1.0) << psnrTiles << " dB against " << psnrGlobal << " dB";
}

TEST_F(MultiPointTest, DiskOfAtMostNinetyNinePixelsStacksTheTilesUnsearched)
{
    DiskWithTiles(38, 6, 2.0);
    // Guards the premise of the test: with radius 38 the target must stay within the 99 pixels up
    // to which tiles are stacked without a search.
    ASSERT_LE(std::min(Target().width, Target().height), 99);
    cv::Mat result, result2;
    unsigned added = 0, added2 = 0;
    ASSERT_TRUE(analyze->TilesRegister_Parallel(6, added, 48, mean, Stream()->reference.auxList, result, 1, result2,
                                                0, added2, true));
    // The tile mean is the plain mean: the result is the plain mean everywhere.
    cv::Mat sum = cv::Mat::zeros(truth.size(), CV_64F);
    // The frames are rebuilt with the amplitude and the count given to DiskWithTiles() above; all
    // of these must stay equal.
    for (unsigned i = 0; i < 6; ++i) {
        cv::Mat f;
        WarpedVideo_Frame(truth, int(i), 2.0, 400, true).convertTo(f, CV_64F);
        sum += f;
    }
    cv::Mat plain;
    // The stack holds 8-bit data times 255, so the plain mean is brought to the same scale: the
    // sum of 6 frames times 255 / 6.
    cv::Mat(sum * (255.0 / 6)).convertTo(plain, CV_16U);
    // The largest difference of any pixel is checked, and one level is left for rounding.
    EXPECT_LE(cv::norm(result, plain, cv::NORM_INF), 1.0);
}

TEST_F(MultiPointTest, WalkSkipsATargetOutOfTheImageAndMakesTheSecondResult)
{
    DiskWithTiles(110, 8, 1.0);
    // Moves the target of the fourth frame off the left edge. The log counts from 1, so index 3
    // appears there as position 4.
    Stream()->framesList[3].x = -400;
    cv::Mat second;
    unsigned added2 = 0;
    const cv::Mat main = StackByTiles(8, 4, &second, &added2);
    ASSERT_FALSE(main.empty());
    // Eight frames less the skipped one leave 7 in the main result, while the second result ends
    // at the 4 asked for.
    EXPECT_EQ(lastAdded, 7u);
    EXPECT_EQ(added2, 4u);
    EXPECT_EQ(second.type(), CV_16UC1);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("TARGET out of image :  pos  4        streamPos  4")));
    // Fewer frames stacked than the second count: no second result.
    StackByTiles(8, 7 + 1, &second, &added2);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(added2, 0u);
}

TEST_F(MultiPointTest, DeleteAfterTheFirstFrameStopsWithTooFewFrames)
{
    DiskWithTiles(110, 6, 1.0);
    QString boxText;
    // Must be set up before stacking starts, because the message box blocks until something
    // answers it. The text is copied first, as the box is gone after accept().
    GuiTest_OnNextModal([&boxText](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        boxText = box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
    });
    // Delete pressed while the first frame is being stacked.
    const QMetaObject::Connection pressDelete =
        QObject::connect(Ui()->progressBar_1, &QProgressBar::valueChanged, analyze, [this](int value) {
            if (value == 1)
                QCoreApplication::postEvent(analyze,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
        });
    EXPECT_TRUE(StackByTiles(6, 0).empty());
    QObject::disconnect(pressDelete);
    EXPECT_EQ(boxText, QStringLiteral(" Stacking Reduced ! | Images Stacked :   1"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR : in TilesRegister_Parallel()   framesAdded < 2 !")));
    // The stop request must be cleared again, or the next stack would end at once.
    EXPECT_FALSE(analyze->stopRequested);

    cv::Mat result, result2;
    unsigned added = 0, added2 = 0;
    // The BIG driver is called directly to reach its two refusals: first an empty tile list, then
    // tiles that fail its division of the rectangles.
    EXPECT_FALSE(analyze->TilesRegister_BIG(6, added, 48, mean, {}, result, 1, result2, 0, added2, true));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR #1 : No Tiles !")));
    EXPECT_FALSE(analyze->TilesRegister_BIG(6, added, 48, mean, Stream()->reference.auxList, result, 1, result2, 0,
                                            added2, true));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR : in RectanglesDividedBy8()  !")));
}

// --- the "Stack" button in the multi-point mode --------------------------------

namespace {
QStringList AlignedFiles(const QString& video)
{
    // Sorting by time puts the newest first and Reversed turns that round, so files come in the
    // order they were written. A folder that does not exist gives an empty list.
    return QDir(QFileInfo(video).absolutePath() + QStringLiteral("/Aligned"))
        .entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Time | QDir::Reversed);
}
} // namespace

TEST_F(MultiPointTest, StackWritesTheTileTaggedFileWithoutAMethodTag)
{
    DiskWithTiles(110, 8, 1.0);
    // A limit of 8 takes in all frames of this video, which is the 8 in the file name checked
    // below.
    Ui()->spinBox_limitBest->setValue(8);
    QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
    ASSERT_TRUE(LogLines().contains(QStringLiteral("---> OK :    Multi-Points done !")))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Please wait :   Multi-Points  1/5 done  ... ")));
    EXPECT_EQ(AlignedFiles(Stream()->fileName), QStringList{QStringLiteral("warped_100R_48T_8Reg.png")});
    cv::Mat written;
    // The file is read back from disk to check what was really saved: 16-bit grey at the full
    // frame size.
    ASSERT_TRUE(Stream()->GetFrameFromOneFileFromDisk(
        written, QFileInfo(Stream()->fileName).absolutePath() + QStringLiteral("/Aligned/warped_100R_48T_8Reg.png"),
        false));
    EXPECT_EQ(written.type(), CV_16UC1);
    EXPECT_EQ(written.size(), truth.size());
    // The analysis reference is now the improved mean of the first frames.
    EXPECT_TRUE(Stream()->reference.defined);

    // The second run differs in crop and prefix, so it gets a name of its own: \"cro\" after the
    // video name and the prefix at the end. The first file stays, hence contains() and not
    // equality.
    Ui()->radioButton_cropSize->setChecked(true);
    Ui()->lineEdit_filenamePrefix->setText(QStringLiteral("jup"));
    QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
    EXPECT_TRUE(AlignedFiles(Stream()->fileName).contains(QStringLiteral("warped_cro_100R_48T_8Reg_jup.png")))
        << AlignedFiles(Stream()->fileName).join(QLatin1Char(' ')).toStdString();
}

TEST_F(MultiPointTest, StackRefusesWithoutTiles)
{
    DiskWithTiles(110, 6, 1.0);
    // The tiles are removed after a complete setup, so their absence is the one reason left for
    // the refusal.
    Stream()->reference.auxList.clear();
    QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral(
                              "WARNING :    Set Tiles before Stacking  :    step [4a]     or    Global   step [4] ")});
    EXPECT_TRUE(AlignedFiles(Stream()->fileName).isEmpty());
}


TEST_F(MultiPointTest, StackOfTilesBeatsTheGlobalMeanOfTheSameFramesThroughTheButtons)
{
    // The best quarter of 96 frames, as the job keeps it: the tile reference is
    // the mean of the first 2 x 9 frames, whose own mean warp stays well below
    // what the tiles win back.
    DiskWithTiles(110, 96, 2.0);
    // Frames 0 to 23 stay best, so both stacks below use the same 24 of the 96 frames.
    for (size_t i = 0; i < Stream()->framesList.size(); ++i)
        Stream()->framesList[i].best = i < 24;
    QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
    ASSERT_TRUE(LogLines().contains(QStringLiteral("---> OK :    Multi-Points done !")))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    // Leaves the tile mode for the global one; the second click on Register then stacks the same
    // frames as a plain mean.
    QTest::mouseClick(Ui()->radioButton_coincidence, Qt::LeftButton, {}, QPoint(8, 10));
    Ui()->radioButton_mean->setChecked(true);
    QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
    const QString aligned = QFileInfo(Stream()->fileName).absolutePath() + QStringLiteral("/Aligned/");
    const QStringList files = AlignedFiles(Stream()->fileName);
    // Both runs must leave a file of their own. The global one is found by its \"_mean\" tag,
    // which the tile file does not carry.
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
    const QStringList means = files.filter(QStringLiteral("_mean"));
    ASSERT_EQ(means.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(means.first().contains(QStringLiteral("_24Reg"))) << means.first().toStdString();
    cv::Mat tiles, global;
    ASSERT_TRUE(
        Stream()->GetFrameFromOneFileFromDisk(tiles, aligned + QStringLiteral("warped_100R_48T_24Reg.png"), false));
    ASSERT_TRUE(Stream()->GetFrameFromOneFileFromDisk(global, aligned + means.first(), false));
    cv::Mat disk = cv::Mat::zeros(truth.size(), CV_8UC1);
    cv::circle(disk, cv::Point(200, 150), 100, cv::Scalar(255), cv::FILLED);
    // Both stacks hold 8-bit data spread by 255: compare in the truth's units.
    cv::Mat t16, g16;
    tiles.convertTo(t16, CV_16U, 257.0 / 255.0);
    global.convertTo(g16, CV_16U, 257.0 / 255.0);
    const double psnrTiles = WarpedVideo_Psnr(t16, truth, disk);
    const double psnrGlobal = WarpedVideo_Psnr(g16, truth, disk);
    EXPECT_GT(psnrTiles, psnrGlobal + 1.0) << psnrTiles << " dB against " << psnrGlobal << " dB";
}
