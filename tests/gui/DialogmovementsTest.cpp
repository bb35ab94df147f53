// The target motion analyser on streams the tests write: each frame a crop of
// one textured canvas moved by known whole-pixel shifts. The action's tests,
// the defaults, the region, the run and its refusals, the stop key, the
// inspection, Reset, Exit and the drift file.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsPathItem>
#include <QGuiApplication>
#include <QImage>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <cmath>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "dialogs/Dialogmovements.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "support/TestFiles.h"
#include "ui_Dialogmovements.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

constexpr int kMovementsFrameW = 120;
constexpr int kMovementsFrameH = 100;

// Frames are cut from this one image, which makes a shift between two of them exact to the pixel.
// The returned Mat shares its pixels with the static canvas, so a caller that wants to write must
// clone it first.
cv::Mat MovementsCanvas()
{
    static const cv::Mat canvas = TestImage_SmoothRandom(280, 240, 1061);
    return canvas;
}

// The frame whose content is the canvas moved by -shift: the target then
// moves by -shift in the frame.
cv::Mat MovementsFrame(const cv::Point& shift)
{
    // Shifts may run from -80 to 80 across and from -70 to 70 down; beyond that the rectangle
    // leaves the 280 x 240 canvas and OpenCV throws. For shift (3, -2) the crop starts at (83,
    // 68), so what stood at (40, 34) in the unshifted frame appears at (37, 36). The clone gives
    // the frame its own pixels.
    return MovementsCanvas()(cv::Rect(80 + shift.x, 70 + shift.y, kMovementsFrameW, kMovementsFrameH)).clone();
}

// Runs the analyser on files with known motion. A test loads frames, opens the analyser, drags a
// target on the scene, presses Calculate and compares the two series and the labels with the
// shifts it chose. Calculate returns when the run is over, so results can be read on the next
// line, while anything that must happen during the run has to be set up before it.
class DialogmovementsTest : public PanelTest
{
protected:
    bool LoadShifts(const std::vector<cv::Point>& shifts, const QString& name = QStringLiteral("moves.ser"))
    {
        std::vector<cv::Mat> frames;
        for (const cv::Point& s : shifts)
            frames.push_back(MovementsFrame(s));
        return LoadFrames(frames, name);
    }
    bool LoadFrames(const std::vector<cv::Mat>& frames, const QString& name = QStringLiteral("moves.ser"))
    {
        // Kept for the whole test: one test cuts this file short after loading, another looks for
        // the saved drift file beside it.
        serPath = folder.file(name);
        // The order matters and each step needs the one before: write the file, load it, then
        // accept the decoder panel. The first failure ends the chain with false.
        return WriteSerFile(serPath, frames, 0) && window->GetDisplayVideoFile_FromDisk(serPath) &&
               AcceptDecoderPanel();
    }
    Dialogmovements* Open()
    {
        // Opens by the slot's name. When the analyser refuses to open, the result is a null
        // pointer and the reason stands in the log.
        window->ToolWindow_Open("on_actionTrajectory_triggered");
        return Find();
    }
    Dialogmovements* Find() const
    {
        for (Dialogmovements* d : window->findChildren<Dialogmovements*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void DrawTarget(const cv::Rect& r)
    {
        // The drag ends at x + width and y + height, so a target 32 wide starting at 40 is drawn
        // from 40 to 72 and read back with the same width.
        SceneDrag(QPointF(r.x, r.y), QPointF(r.x + r.width, r.y + r.height));
    }
    static void Calculate(Dialogmovements* d) { QTest::mouseClick(d->Form()->pushButton_Calculate, Qt::LeftButton); }
    static QString Info(Dialogmovements* d) { return d->Form()->label_infoOnBottom->text(); }
    // Returns void because ASSERT_TRUE needs that. Once it returns the dialog is gone and the
    // caller's pointer must not be used again.
    void Exit(Dialogmovements* d)
    {
        QPointer<Dialogmovements> guard(d);
        QTest::mouseClick(d->Form()->pushButton_Exit, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    // Presses Delete in the analyser once `frames` frames of the run are done,
    // noting whether the controls were disabled then.
    void DeleteAfter(Dialogmovements* d, unsigned frames)
    {
        // Call this before Calculate, which does not return until the run ends. The timer fires
        // while the run lets events through, and being a child of the dialog it goes away with it.
        auto* timer = new QTimer(d);
        // The lambda runs after this function has returned, so it copies d, frames and timer
        // instead of referring to them.
        QObject::connect(timer, &QTimer::timeout, d, [this, d, frames, timer] {
            if (!d->IsRunning() || d->FramesAnalysed() < frames)
                return;
            // Read before the key is pressed, while the run is still going; afterwards the
            // controls are enabled again and the check would mean nothing.
            controlsOffDuringRun = !d->Form()->pushButton_Calculate->isEnabled() &&
                                   !d->Form()->pushButton_Exit->isEnabled() && !d->Form()->pushButton_Reset->isEnabled() &&
                                   !d->Form()->slider_minpos->isEnabled() && !d->Form()->pushButton_SaveToFile->isEnabled();
            QTest::keyClick(d, Qt::Key_Delete);
            // One press per call. Left running, the timer would also stop the next run of the same
            // dialog.
            timer->stop();
        });
        timer->start(0);
    }

    QString serPath;
    // Starts false, so a timer that never got to act during a run fails the test.
    bool controlsOffDuringRun = false;
    // Lies well inside the 120 x 100 frame, with 40 pixels free on the left, 48 on the right and
    // 34 above and below, so small shifts never push the target out.
    const cv::Rect target{40, 34, 32, 32};
};

// Offsets from the unshifted frame, not steps from one frame to the next. The first must be (0, 0)
// because the target is drawn on frame 1. The series expected from a full run are these values
// with the sign turned.
const std::vector<cv::Point> kMovementsShifts = {{0, 0}, {1, 0}, {3, -2}, {0, 2}, {-2, 1}, {2, 2}};

}  // namespace

TEST_F(DialogmovementsTest, TheActionsTestsAndTheDefaults)
{
    window->ToolWindow_Open("on_actionTrajectory_triggered");
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR /  load two or more files"));
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    // Moves the stream off its first frame, so the position 0 checked below shows that even a
    // refused opening goes back to the start.
    window->GetDisplayOneFrameOfOpenedStream(3);
    // The flag is set by hand to get the refusal without running the real analysis, and cleared
    // again below so the dialog can open.
    window->GetOpenedStream()->registered = true;
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING : not possible to do after ANALYZE !"));
    EXPECT_EQ(window->GetOpenedStream()->position, 0);
    window->GetOpenedStream()->registered = false;

    window->Form()->actionTrajectory->trigger();
    Dialogmovements* d = Find();
    ASSERT_NE(d, nullptr);
    Ui::Dialogmovements* f = d->Form();
    EXPECT_EQ(d->windowTitle(), QStringLiteral(" Target Motion analyzer ;  FFT1D output "));
    // With six frames the first image can be 1 to 5 and the last at least 2, which leaves room for
    // a run of two. These numbers count from 1, while the stream's position counts from 0.
    EXPECT_EQ(f->spinBox_minpos->minimum(), 1);
    EXPECT_EQ(f->spinBox_minpos->maximum(), 5);
    EXPECT_EQ(f->spinBox_minpos->value(), 1);
    EXPECT_EQ(f->slider_minpos->maximum(), 5);
    EXPECT_EQ(f->spinBox_maxpos->minimum(), 2);
    EXPECT_EQ(f->spinBox_maxpos->value(), 6);
    EXPECT_EQ(f->spinBox_searchPixels->value(), Scene::TrackingShiftMax_ForImageSize(kMovementsFrameW, kMovementsFrameH));
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::RectWithSearchArea));
    // On for these small frames; the next test covers the size at which it goes off.
    EXPECT_TRUE(f->slider_minpos->hasTracking());
    EXPECT_EQ(Info(d), QStringLiteral("Adjust parameters, select a ROI on image and click Calculate..."));
    EXPECT_TRUE(f->progressBar->isHidden());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(window->GetPlayer()->IsLocked());
    // Escape must not close the analyser, since the menus and the player are locked until it exits
    // properly.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());

    // The margin follows into the scene, which the run reads back.
    f->spinBox_searchPixels->setValue(25);
    EXPECT_EQ(window->GetScene()->GetDrawingModeParam1(), 25);

    Exit(d);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->GetPlayer()->IsLocked());
    // Exit has to hand back three things: the menus, the player and the scene's plain rectangle
    // mode.
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::Rect));
}

TEST_F(DialogmovementsTest, SliderTrackingIsOffAboveThirtyMillionBytes)
{
    ASSERT_TRUE(LoadShifts({{0, 0}, {1, 1}}));
    // Just over the limit: 5478 x 5478 is above thirty million, while 5477 x 5477 would be
    // 29,997,529 and stay below. Replacing the current image avoids writing a huge file.
    window->GetOpenedStream()->currentImage = cv::Mat(5478, 5478, CV_8UC1, cv::Scalar(0));  // 30,008,484 bytes
    // Built directly instead of through the action, which returns to the first frame and could
    // replace the large image. Without tracking, a slider reports its value on release and not at
    // each step of a drag.
    auto* d = new Dialogmovements(window);
    EXPECT_FALSE(d->Form()->slider_minpos->hasTracking());
    d->Exit();
}

TEST_F(DialogmovementsTest, RegionAndTheRefusedRuns)
{
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    Ui::Dialogmovements* f = d->Form();
    Calculate(d);
    EXPECT_EQ(Info(d), QStringLiteral("Warning :  select a valid ROI before Calculate !"));

    DrawTarget(target);
    EXPECT_EQ(d->TargetRect(), target);
    ASSERT_FALSE(d->Template().empty());
    EXPECT_TRUE(TestImage_Same(d->Template(), MovementsFrame({0, 0})(target)));
    // The template must own its pixels. A view into the displayed frame would change, or keep the
    // frame's buffer alive, as the run moves through the stream.
    EXPECT_FALSE(d->Template().isSubmatrix());
    EXPECT_EQ(Info(d), QStringLiteral("--->   OK :   ROI with Target shift max   %1 pix").arg(f->spinBox_searchPixels->value()));

    // A run needs at least two images in rising order, so both a reversed range and a range of one
    // are refused.
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{4, 3}, {3, 3}}) {
        f->spinBox_minpos->setValue(first);
        f->spinBox_maxpos->setValue(last);
        Calculate(d);
        EXPECT_EQ(Info(d), QStringLiteral("USER ERROR   -->  modify  'first image'  and/or  'last image'  !"))
            << first << " " << last;
        EXPECT_TRUE(d->SeriesX().empty());
    }

    // A selection the scene no longer holds is refused.
    window->GetScene()->ClearROI();
    // Called directly after clearing the scene, so the dialog asks for a selection that is no
    // longer there.
    d->SetROI();
    EXPECT_EQ(Info(d), QStringLiteral("ERROR :  ROI not valid !"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Do a selection first")));
    // The earlier template is dropped as well, so a later Calculate cannot search for a target the
    // user no longer sees selected.
    EXPECT_TRUE(d->Template().empty());
    Exit(d);
}

TEST_F(DialogmovementsTest, TheSeriesAreTheKnownShiftsAndTheSliderInspectsThem)
{
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    Ui::Dialogmovements* f = d->Form();
    DrawTarget(target);
    Calculate(d);
    // The turned signs of the shifts: (3, -2) moves the window right and up over the canvas, so
    // the target moves to (-3, 2) in the frame.
    const std::vector<double> x = {0, -1, -3, 0, 2, -2}, y = {0, 0, 2, -2, -1, -2};
    // Exact comparison works because without the accurate option the found positions are whole
    // pixels.
    EXPECT_EQ(d->SeriesX(), x);
    EXPECT_EQ(d->SeriesY(), y);
    EXPECT_EQ(f->label_DxMin->text(), QStringLiteral("-3"));
    EXPECT_EQ(f->label_DxMax->text(), QStringLiteral("2"));
    EXPECT_EQ(f->label_DyMin->text(), QStringLiteral("-2"));
    EXPECT_EQ(f->label_DyMax->text(), QStringLiteral("2"));
    EXPECT_EQ(f->label_firstPos->text(), QStringLiteral("1"));
    EXPECT_EQ(f->label_lastPos->text(), QStringLiteral(" 6"));
    // Amplitude is maximum minus minimum: 2 - (-3) = 5 across and 2 - (-2) = 4 down. The arc
    // seconds are equal here because the sampling starts at 1 per pixel.
    EXPECT_EQ(f->label_amplitudeX->text(), QStringLiteral("Amplitude  5 pix = 5 arcSec"));
    EXPECT_EQ(f->label_amplitudeY->text(), QStringLiteral("Amplitude  4 pix = 4 arcSec"));
    EXPECT_EQ(Info(d), QStringLiteral("---> OK :   images tested :   6"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Move slider to inspect image by image !"));
    EXPECT_TRUE(f->progressBar->isHidden());
    // Before the run the slider chose the first image and stopped at 5. Now it browses the
    // results, so the last image can be reached too.
    EXPECT_EQ(f->slider_minpos->maximum(), 6);
    int curves = 0;
    // The cast gives null for items of another kind, so this counts path items and expects a
    // single curve in the plot.
    for (QGraphicsItem* item : d->PlotX()->items())
        curves += qgraphicsitem_cast<QGraphicsPathItem*>(item) != nullptr;
    EXPECT_EQ(curves, 1);

    // The sampling changes only the arc seconds.
    f->doubleSpinBox_Sampling->setValue(0.333);
    // 5 pixels times 0.333 is 1.665, shown as 1.66. The label follows the new sampling without
    // another run.
    EXPECT_EQ(f->label_amplitudeX->text(), QStringLiteral("Amplitude  5 pix = 1.66 arcSec"));
    EXPECT_EQ(f->label_DxMin->text(), QStringLiteral("-3"));

    f->slider_minpos->setValue(3);
    EXPECT_EQ(f->spinBox_minpos->value(), 3);
    // Image 3 on the slider is position 2 in the stream and entry 2 in the series, where the shift
    // is (-3, 2).
    EXPECT_EQ(window->GetOpenedStream()->position, 2);
    EXPECT_EQ(Info(d), QStringLiteral("Image 3    Dx Dy =   -3     2"));
    bool outlined = false;
    // The found box is the drawn target moved by that entry: (40 - 3, 34 + 2) gives a 32 x 32
    // outline at (37, 36).
    for (QGraphicsItem* item : window->GetScene()->items())
        if (auto* rect = qgraphicsitem_cast<QGraphicsRectItem*>(item))
            outlined |= rect->rect() == QRectF(target.x - 3, target.y + 2, target.width, target.height);
    EXPECT_TRUE(outlined);

    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    EXPECT_TRUE(d->SeriesX().empty());
    EXPECT_EQ(d->TargetRect(), cv::Rect());
    EXPECT_TRUE(f->label_DxMin->text().isEmpty());
    // Reset also takes the range back to choosing a first image, so the maximum falls from 6 to 5.
    EXPECT_EQ(f->spinBox_minpos->maximum(), 5);
    EXPECT_EQ(Info(d), QStringLiteral("Adjust parameters, select a ROI then Calculate..."));
    Exit(d);
}

TEST_F(DialogmovementsTest, ARunStartingLaterCountsItsFirstFoundFrameAsZero)
{
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    DrawTarget(target);
    d->Form()->spinBox_minpos->setValue(3);
    d->Form()->spinBox_maxpos->setValue(5);
    Calculate(d);
    // Frames 3..5 against the region drawn on frame 1: the first counts as 0.
    EXPECT_EQ(d->SeriesX(), (std::vector<double>{0, 0, 2}));
    EXPECT_EQ(d->SeriesY(), (std::vector<double>{0, -2, -1}));
    // Inspection is held to the analysed frames, so the slider cannot reach an image without an
    // entry in the series.
    EXPECT_EQ(d->Form()->slider_minpos->minimum(), 3);
    EXPECT_EQ(d->Form()->label_lastPos->text(), QStringLiteral(" 5"));
    Exit(d);
}

TEST_F(DialogmovementsTest, AccurateFindsQuarterPixelSteps)
{
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 5; ++k) {
        cv::Mat spot(90, 100, CV_8UC1);
        // The centre moves a quarter pixel right and up per frame, reaching (51, 44) in the fifth.
        // The motion exists only in the grey values of a smooth spot, since no whole-pixel crop
        // could show it.
        const double cx = 50.0 + 0.25 * k, cy = 45.0 - 0.25 * k;
        for (int r = 0; r < spot.rows; ++r)
            for (int c = 0; c < spot.cols; ++c)
                spot.at<uchar>(r, c) = cv::saturate_cast<uchar>(
                    20 + 220 * std::exp(-((c - cx) * (c - cx) + (r - cy) * (r - cy)) / 18.0));
        frames.push_back(spot);
    }
    ASSERT_TRUE(LoadFrames(frames));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    d->Form()->spinBox_searchPixels->setValue(10);
    // Spans 38 to 62 and 33 to 57, which centres the target on the first spot at (50, 45).
    DrawTarget(cv::Rect(38, 33, 24, 24));
    d->Form()->checkBox_accurate->setChecked(true);
    Calculate(d);
    ASSERT_EQ(d->SeriesX().size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        // The tolerance still tells the modes apart: at k = 2 the true shift is 0.5, and a
        // whole-pixel answer of 0 or 1 would miss it by 0.5.
        EXPECT_NEAR(d->SeriesX()[k], 0.25 * double(k), 0.25) << k;
        EXPECT_NEAR(d->SeriesY()[k], -0.25 * double(k), 0.25) << k;
    }
    Exit(d);
}

TEST_F(DialogmovementsTest, ALostFrameHoldsTheMarkAndTheNextOneIsSearchedEverywhere)
{
    // A file list: the third file no longer matches the others when the run reads it.
    QStringList files;
    // The fourth shift puts the target at (70, 14), still wholly inside the frame but 30 pixels
    // from its last place.
    const std::vector<cv::Point> shifts = {{0, 0}, {1, 0}, {0, 0}, {-30, 20}, {-31, 21}};
    for (size_t k = 0; k < shifts.size(); ++k) {
        files << folder.file(QStringLiteral("f%1.png").arg(k + 1));
        ASSERT_TRUE(SaveMatToFile(MovementsFrame(shifts[k]), files.last(), 1));
    }
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(files));
    AcceptDecoderPanel();
    // Replaced after loading, so the list is accepted with five matching files and the mismatch
    // first shows when the run reads the third.
    ASSERT_TRUE(SaveMatToFile(cv::Mat(50, 50, CV_8UC1, cv::Scalar(3)), files[2], 1));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    d->Form()->spinBox_searchPixels->setValue(10);
    DrawTarget(target);
    Calculate(d);
    // The target jumped by (30, -20) after the lost frame: beyond the margin,
    // found only because the whole frame was searched.
    EXPECT_EQ(d->SeriesX(), (std::vector<double>{0, -1, 0.002, 30, 31}));
    EXPECT_EQ(d->SeriesY(), (std::vector<double>{0, 0, 0.002, -20, -21}));
    EXPECT_EQ(Info(d), QStringLiteral("WARNING :  images tested / no target   5 / 1"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :  images tested / no target   5 / 1")));
    // The frame messages went with the run.
    for (const QString& line : LogLines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("A :  Read error"))) << line.toStdString();

    d->Form()->spinBox_minpos->setValue(3);
    // On a lost frame the inspection shows 0 and 0, not the mark itself.
    EXPECT_EQ(Info(d), QStringLiteral("Image 3    Dx Dy =   0     0"));
    Exit(d);
}

TEST_F(DialogmovementsTest, AnAllLostRunShowsZerosAndWarnsWithTheCount)
{
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    DrawTarget(target);
    // Only the header is left: no frame can be read any more.
    ASSERT_TRUE(TestFile_Write(serPath, TestFile_Read(serPath).left(178)));
    Calculate(d);
    EXPECT_EQ(d->SeriesX(), std::vector<double>(6, 0.002));
    // The mark in the series must not reach the labels: a run without a single find reports plain
    // zeros.
    for (QLabel* label : {d->Form()->label_DxMin, d->Form()->label_DxMax, d->Form()->label_DyMin, d->Form()->label_DyMax})
        EXPECT_EQ(label->text(), QStringLiteral("0"));
    EXPECT_EQ(d->Form()->label_amplitudeX->text(), QStringLiteral("Amplitude  0 pix = 0 arcSec"));
    EXPECT_EQ(Info(d), QStringLiteral("WARNING :  images tested / no target   6 / 6"));
    Exit(d);
}

TEST_F(DialogmovementsTest, DeleteEndsTheRunAfterItsFrameWithTheControlsOff)
{
    std::vector<cv::Point> shifts;
    // Repeats the shifts 0, 1, 2, so the first three frames give the series 0, -1, -2. Twelve
    // frames leave plenty of run to cut off.
    for (int k = 0; k < 12; ++k)
        shifts.push_back({k % 3, 0});
    ASSERT_TRUE(LoadShifts(shifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    DrawTarget(target);

    DeleteAfter(d, 3);
    {
        // The block limits the life of the script, so its single answer serves this run and the
        // next run gets its own.
        ModalScript script({Answer(QMessageBox::Ok)});
        Calculate(d);
        ASSERT_TRUE(script.Done());
        ASSERT_EQ(script.Seen().size(), 1);
        // Three images and not two: the key is pressed with three frames done, and what has been
        // analysed up to then is kept as a shorter run.
        EXPECT_EQ(script.Seen().first(), QStringLiteral(" Analyze Reduced ! | Images analyzed :   3 |"));
    }
    EXPECT_TRUE(controlsOffDuringRun);
    EXPECT_EQ(d->SeriesX(), (std::vector<double>{0, -1, -2}));
    EXPECT_EQ(d->Form()->label_lastPos->text(), QStringLiteral(" 3"));
    // The inspection range shrinks with the run, from twelve images to the three that have
    // results.
    EXPECT_EQ(d->Form()->slider_minpos->maximum(), 3);
    EXPECT_TRUE(d->Form()->pushButton_Calculate->isEnabled());

    // Stopped on its first frame: nothing to show.
    DeleteAfter(d, 1);
    {
        ModalScript script({Answer(QMessageBox::Ok)});
        Calculate(d);
        EXPECT_TRUE(script.Done());
    }
    // One image makes no curve, so the run is treated as failed and the three entries of the
    // earlier run are cleared as well.
    EXPECT_TRUE(d->SeriesX().empty());
    EXPECT_EQ(Info(d), QStringLiteral("ERROR :  < 2 images tested !"));
    Exit(d);
}

TEST_F(DialogmovementsTest, AThousandFramesRunWithoutTheQuestionAndOneMoreAsksIt)
{
    // The 1001 entries share the pixels of one small frame, because copying a cv::Mat copies just
    // its header. That keeps memory and run time low.
    std::vector<cv::Mat> frames(1001, MovementsFrame({0, 0})(cv::Rect(20, 20, 60, 50)).clone());
    ASSERT_TRUE(LoadFrames(frames, QStringLiteral("long.ser")));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    d->Form()->spinBox_searchPixels->setValue(5);
    DrawTarget(cv::Rect(20, 15, 20, 20));
    // Images 1 to 1000 make exactly 1000, the largest run that starts without asking.
    d->Form()->spinBox_maxpos->setValue(1000);
    {
        // Answered No if it came, which would leave the series empty.
        ModalScript script({Answer(QMessageBox::No)});
        Calculate(d);
        // The script is expected to stay unused, which proves that no question appeared.
        EXPECT_FALSE(script.Done());
    }
    ASSERT_EQ(d->SeriesX().size(), 1000u);

    d->Form()->spinBox_maxpos->setValue(1001);
    {
        ModalScript script({Answer(QMessageBox::No)});
        Calculate(d);
        ASSERT_TRUE(script.Done());
        EXPECT_EQ(script.Seen().first(), QStringLiteral(" Long process |Process > 1000 images\nContinue anyway ?|"));
    }
    // These are the 1000 entries of the run before: answering No leaves earlier results in place
    // instead of clearing them.
    EXPECT_EQ(d->SeriesX().size(), 1000u);
    Exit(d);
}

TEST_F(DialogmovementsTest, TheDriftFile)
{
    // One full swing in four frames. The target moves against the shift, giving 0, 1, 0, -1, a
    // curve whose transform can be worked out by hand.
    ASSERT_TRUE(LoadShifts({{0, 0}, {-1, 0}, {0, 0}, {1, 0}}));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    Ui::Dialogmovements* f = d->Form();
    QTest::mouseClick(f->pushButton_SaveToFile, Qt::LeftButton);
    EXPECT_EQ(Info(d), QStringLiteral("WARNING :  no data available !"));

    DrawTarget(target);
    Calculate(d);
    ASSERT_EQ(d->SeriesX(), (std::vector<double>{0, 1, 0, -1}));
    f->doubleSpinBox_Sampling->setValue(0.5);
    // The spaces around the name are trimmed and the extension is added by the program, so the
    // file is drift.txt.
    f->lineEdit_filename->setText(QStringLiteral("  drift "));
    QTest::mouseClick(f->pushButton_SaveToFile, Qt::LeftButton);
    const QString path = QFileInfo(serPath).absolutePath() + QStringLiteral("/drift.txt");
    // At 0.5 arc seconds per pixel the X samples are 0, 0.5, 0, -0.5. Four samples give 4 / 2 + 1
    // = 3 Fourier rows, so the last line has two columns. The sum at the middle frequency has size
    // 1, and scaled by 2 / 4 it gives the 0.5 in the second row. The test compares bytes, so line
    // ends and spacing count.
    const QByteArray expected = "Sampling        is         arcSec        0.5\r\n"
                                "FourierPeriod   isFor      samples       4\r\n"
                                "MoveX          MoveY       FourierX     FourierY\r\n"
                                "Size=4    Size=4    Size=3    Size=3\r\n"
                                "arcSecX     arcSecY     Offset_first  Offset_first\r\n"
                                "------        ------       ------       ------\r\n"
                                "0.0000000    0.0000000    0.0000000    0.0000000\r\n"
                                "0.5000000    0.0000000    0.5000000    0.0000000\r\n"
                                "0.0000000    0.0000000    0.0000000    0.0000000\r\n"
                                "-0.5000000    0.0000000\r\n";
    EXPECT_EQ(TestFile_Read(path), expected);
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{QStringLiteral("---> OK   File output is :   drift.txt"),
                           QStringLiteral("---> OK   with DRIFT and FOURIER TRANSFORM of curves ( FFT offset is at first "
                                          "row ! )")}));

    // Abort keeps the old file; Yes replaces it.
    ASSERT_TRUE(TestFile_Write(path, "old"));
    // The file exists by now, so saving again asks first; the answer goes along with the click
    // that raises the question.
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Abort)},
                        [f] { QTest::mouseClick(f->pushButton_SaveToFile, Qt::LeftButton); }));
    EXPECT_EQ(Info(d), QStringLiteral("ERROR :  file operation aborted !"));
    EXPECT_EQ(TestFile_Read(path), QByteArray("old"));
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Yes)},
                        [f] { QTest::mouseClick(f->pushButton_SaveToFile, Qt::LeftButton); }));
    EXPECT_EQ(TestFile_Read(path), expected);

    // A name with an extension is refused by the character check.
    f->lineEdit_filename->setText(QStringLiteral("drift.txt"));
    QTest::mouseClick(f->pushButton_SaveToFile, Qt::LeftButton);
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("User Error :   bad characters in filename   : . , ; ! ?")));

    // The last-used folder went away: the file goes to the default image folder.
    const QString gone = folder.file(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    // Points the program at a folder that is removed on the next line, as happens when a directory
    // vanishes between two saves.
    window->lastDirectory = gone;
    ASSERT_TRUE(QDir(gone).removeRecursively());
    f->lineEdit_filename->setText(QStringLiteral("curve"));
    // This folder may hold a curve.txt from an earlier run. The save would then ask about
    // overwriting, and no answer is scripted here.
    QFile::remove(window->imagesDirectory + QStringLiteral("/curve.txt"));
    QTest::mouseClick(f->pushButton_SaveToFile, Qt::LeftButton);
    // The fallback is remembered, so the next save starts from a folder that exists.
    EXPECT_EQ(window->lastDirectory, window->imagesDirectory);
    EXPECT_EQ(TestFile_Read(window->imagesDirectory + QStringLiteral("/curve.txt")), expected);
    Exit(d);
}

TEST_F(DialogmovementsTest, AWindowManagerCloseGivesTheMainWindowBack)
{
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    QPointer<Dialogmovements> guard(d);
    // Takes the window's close request instead of the Exit button. Both ways must undo the same
    // locks, or the main window would stay unusable.
    CloseFromWindowManager(d);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->GetPlayer()->IsLocked());
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::Rect));
}

// The curves are drawn in the plots, and the found box over the frame (X11 only).
TEST_F(DialogmovementsTest, X11_TheCurvesAreDrawnInThePlots)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "what is drawn is checked on X11 (xvfb-run)";
    ASSERT_TRUE(LoadShifts(kMovementsShifts));
    Dialogmovements* d = Open();
    ASSERT_NE(d, nullptr);
    // The plots are compared as drawn pixels, so the window has to be on screen before the run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    DrawTarget(target);
    Calculate(d);
    // Moves to an inspected image, so the saved picture can also show the analyser in that state.
    d->Form()->slider_minpos->setValue(3);
    // Pixels of the plot's own pen colour: the X curve in orange, the Y curve in blue.
    auto count = [](QWidget* view, const QColor& pen) {
        const QImage image = view->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 for a pixel whose three channels each lie within 40 of the pen, which
                // lets slightly blended edge pixels count too.
                n += std::abs(c.red() - pen.red()) < 40 && std::abs(c.green() - pen.green()) < 40 &&
                     std::abs(c.blue() - pen.blue()) < 40;
            }
        return n;
    };
    EXPECT_GT(count(d->Form()->graphicsView_1, QColor(255, 75, 0)), 200);
    EXPECT_GT(count(d->Form()->graphicsView_2, QColor(0, 100, 255)), 200);
    // An optional aid for looking at the result: when the variable names a folder, the dialog is
    // saved there as a picture. The outcome of the save is not checked.
    const QString grab = qEnvironmentVariable("VMQ_GRAB_DIR");
    if (!grab.isEmpty())
        d->grab().save(grab + QStringLiteral("/Dialogmovements_run.png"));
    Exit(d);
}
