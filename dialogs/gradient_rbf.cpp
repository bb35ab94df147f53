/*
 * Removes a background gradient by fitting a smooth surface through background samples and
 * subtracting it from the image or dividing by it. Trial work is done on a reduced working image:
 * AdjustBackground() brightens it into placementImage, masks the background and takes samples on a
 * grid, which clicks can then add to or remove. RunCalculate() interpolates the surface from these
 * samples and shows the corrected working image. Ok() enlarges that same surface and applies it to
 * the full-size initial image. Samples, squares, mask and surface share the working image's pixel
 * coordinates, and a change of level, gain or point count starts the sampling again.
 */
#include "dialogs/gradient_rbf.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QLocale>
#include <QSet>
#include <QSignalBlocker>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Rect.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_gradient_rbf.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Side of a sample square in working-image pixels. Being odd, it leaves the grid point in the
// exact middle, with 6 pixels on either side.
constexpr int kSampleSide = 13;
const QColor kSampleColour(255, 0, 0);

}  // namespace

gradient_rbf::gradient_rbf(MainWindow* parent) : QDialog(parent), ui(new Ui::gradient_rbf), mainWindow(parent)
{
    ui->setupUi(this);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Gradient removal :  RBF method"));

    // The image keeps its depth in the session: the working copy is 16 bits
    // and the result too, so Cancel gives back the exact initial image.
    ImageDialogSession::Settings settings;
    settings.contextActions = {0, 10};
    settings.work8BitsAs16 = false;
    settings.exceptionLine = QStringLiteral("Exception Error :  in  gradient_rbf::Calculate()");
    session = new ImageDialogSession(this, mainWindow, settings);
    session->Lock();
    ScreenPlacement_Move(this, QPoint(900, 190));
    WindowFrame_Set(this);

    // Has to come before the steps below: the working image, its planes and the default point
    // count are all derived from session->initialImage.
    session->TakeInitialImage();
    session->SetRoles({ui->pushButton_Ok, nullptr, nullptr, nullptr, ui->checkBox_preview});
    session->SetRun([this] { RunCalculate(); });

    MakeWorkingImage();
    SplitWorkingPlanes();
    // Chosen once, from the working image before any gain, and handed to every interpolation as
    // the validation plane.
    validationPlane = PlaneWithLargestStdDev();

    SetStyleButton_Yellow(ui->pushButton_Calculate);
    ui->horizontalSlider_level->setRange(-75, 75);
    ui->horizontalSlider_level->setValue(0);
    ui->horizontalSlider_level->setSingleStep(1);
    // Without tracking the slider reports its value when it is released, not at each step of a
    // drag. Each report rebuilds the mask and the samples, which would make dragging heavy.
    ui->horizontalSlider_level->setTracking(false);
    ui->spinBox_level->setRange(-75, 75);
    ui->spinBox_level->setValue(0);
    ui->spinBox_level->setSingleStep(1);
    ui->spinBox_level->setAccelerated(true);

    pointsPerSide = PointsPerSide(session->initialImage.size());
    // The range is set before the value because setValue() clamps to the range in force. The
    // defaults from PointsPerSide(), 10 to 25, fit inside it.
    ui->horizontalSlider_points->setRange(5, 35);
    ui->horizontalSlider_points->setSingleStep(1);
    ui->horizontalSlider_points->setValue(pointsPerSide);
    ui->spinBox_nbpoints->setRange(5, 35);
    ui->spinBox_nbpoints->setSingleStep(1);
    ui->spinBox_nbpoints->setAccelerated(true);
    ui->spinBox_nbpoints->setValue(pointsPerSide);

    // The order matters: ApplyBackground() divides at index 1 and subtracts otherwise, and
    // ResetAll() returns to index 0.
    ui->comboBox_method->addItem(QStringLiteral(" substract"));
    ui->comboBox_method->addItem(QStringLiteral("  divide"));
    Label_SetTextForDisplayScale(ui->label_gainScale,
                                 QStringLiteral("1x         2x          4x         8x         16x      32x"),
                                 QStringLiteral("1x        2x         4x        8x       16x      32x"));
    Label_SetTextForDisplayScale(ui->label_levelScale,
                                 QStringLiteral("-75     -50      -25       0         25       50     75"),
                                 QStringLiteral("-75    -50      -25      0        25      50     75"));
    Label_SetTextForDisplayScale(ui->label_pointsScale,
                                 QStringLiteral("5         10       15       20       25       30      35"),
                                 QStringLiteral("5        10      15       20      25      30      35"));

    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);

    ui->pushButton_Ok->setEnabled(false);
    ui->pushButton_Calculate->setEnabled(false);
    ui->checkBox_preview->setChecked(true);
    ui->checkBox_preview->setEnabled(false);
    // One channel leaves nothing to balance against.
    if (session->initialImage.channels() == 1)
        ui->checkBox_balanceColor->setEnabled(false);

    // Connected after the starting values are set, so those do not each trigger a sampling run.
    // The AdjustBackground() call below does it once for all of them.
    connect(ui->horizontalSlider_level, &QSlider::valueChanged, this, &gradient_rbf::SliderBackground);
    connect(ui->spinBox_level, qOverload<int>(&QSpinBox::valueChanged), this, &gradient_rbf::SpinBoxBackground);
    connect(ui->horizontalSlider_points, &QSlider::valueChanged, this, &gradient_rbf::SliderPoints);
    connect(ui->spinBox_nbpoints, qOverload<int>(&QSpinBox::valueChanged), this, &gradient_rbf::SpinBoxPoints);
    connect(ui->horizontalSlider_gain, &QSlider::valueChanged, this, &gradient_rbf::SliderGain);
    connect(ui->doubleSpinBox_gain, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &gradient_rbf::SpinBoxGain);
    connect(ui->pushButton_plus_signal, &QPushButton::clicked, this, &gradient_rbf::ButtonPlusSignal);
    connect(ui->pushButton_moins_signal, &QPushButton::clicked, this, &gradient_rbf::ButtonMoinsSignal);
    connect(ui->pushButton_Set, &QPushButton::clicked, this, &gradient_rbf::ButtonSetSamples);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &gradient_rbf::ResetAll);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &gradient_rbf::Cancel);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &gradient_rbf::Ok);
    connect(ui->pushButton_Calculate, &QPushButton::clicked, this, &gradient_rbf::Calculate);
    connect(ui->pushButton_Info, &QPushButton::clicked, this, &gradient_rbf::ButtonInfo);
    // released comes from the user's click and not from setChecked(), so the code can tick the box
    // without running Preview().
    connect(ui->checkBox_preview, &QCheckBox::released, this, &gradient_rbf::Preview);

    AdjustBackground();

    // Written after AdjustBackground(), which clears the text display.
    mainWindow->TextDisplay(QStringLiteral("Gradient removal   ( Best with RB Functions algorithm )"));
    mainWindow->TextDisplay(QStringLiteral("- Increase Brighness here for dark frames : may improve result."));
    mainWindow->TextDisplay(QStringLiteral("- Place samples only on the background then Calculate..."));
    mainWindow->TextDisplay(QStringLiteral("- Click button  ' ? ' for help to Add/Remove samples !"));
    mainWindow->TextDisplay(QStringLiteral("- 'SET' to redraw previous samples."));

    scene->SetDrawingMode(9, 0, 99999);
    // Negative coordinates mark that no click has been made yet; PositionClickedByUser() ignores
    // them.
    scene->pressPoint = QPointF(-1, -1);
    connect(scene, &Scene::signal_SingleClickedByUser, this, &gradient_rbf::PositionClickedByUser);
}

gradient_rbf::~gradient_rbf()
{
    delete ui;
}

// Keeps Escape from closing the dialog and Enter from pressing its default button, as QDialog
// would do by itself.
void gradient_rbf::keyPressEvent(QKeyEvent*) {}

void gradient_rbf::closeEvent(QCloseEvent* event)
{
    // The session has given the image back or committed it by now; the
    // squares went with the overlays.
    sampleSquares.clear();
    // The scene may still have the size of the working image, while the current image is full size
    // again.
    FitSceneToCurrent();
    event->accept();
}

// ---- Working image ----

cv::Size gradient_rbf::ComputeWorkingSize(const cv::Size& imageSize)
{
    const int longer = std::max(imageSize.width, imageSize.height);
    const int shorter = std::min(imageSize.width, imageSize.height);
    if (longer <= 0)
        return cv::Size();
    // The longer side becomes one of three fixed lengths: 1200 from 1200 pixels up, 800 from 600
    // to 1199, and 600 below that. An image 1000 wide therefore shrinks to 800, and one 400 wide
    // grows to 600.
    const int side = longer > 1199 ? 1200 : (longer > 599 ? 800 : 600);
    int other = int(std::floor(double(shorter) * side / longer));
    // The other side goes to a multiple of 8, down for a remainder up to 4 and up otherwise. For
    // 1000 x 667 it is 533, remainder 5, so the working size is 800 x 536; a 532 would have become
    // 528.
    const int remainder = other % 8;
    other = remainder <= 4 ? other - remainder : other + 8 - remainder;
    // A shorter side that would round to nothing.
    if (other < 8)
        other = 8;
    return imageSize.width >= imageSize.height ? cv::Size(side, other) : cv::Size(other, side);
}

// Default grid density, taken from the full image's longer side and not from the working size:
// 1000 pixels give 20 points per side.
int gradient_rbf::PointsPerSide(const cv::Size& imageSize)
{
    const int longer = std::max(imageSize.width, imageSize.height);
    if (longer >= 1200)
        return 25;
    if (longer >= 800)
        return 20;
    if (longer >= 600)
        return 15;
    return 10;
}

void gradient_rbf::MakeWorkingImage()
{
    const cv::Mat& initial = session->initialImage;
    const cv::Size size = ComputeWorkingSize(initial.size());
    workingWidth = size.width;
    workingHeight = size.height;
    cv::Mat resized;
    // Nearest-neighbour picks existing pixel values and does not average them. If the resize fails
    // workingImage stays empty, and AdjustBackground() then stops early.
    if (!Calculate::Resize_ToSize(initial, resized, workingWidth, workingHeight, cv::INTER_NEAREST))
        return;
    // 257 maps the 8-bit range exactly onto 16 bits, since 255 x 257 = 65535. Deeper images are
    // taken as they are.
    if (resized.depth() == CV_8U)
        resized.convertTo(workingImage, CV_16U, 257.0);
    else
        workingImage = resized;
}

void gradient_rbf::SplitWorkingPlanes()
{
    workingPlanes.clear();
    if (workingImage.channels() == 3)
        cv::split(workingImage, workingPlanes);
    else
        workingPlanes.push_back(workingImage);
}

// Index of the colour plane with the greatest spread of values, or 0 when there are not three
// planes. The strict comparison lets the lower index win a tie: deviations 120, 340, 340 give 1.
int gradient_rbf::PlaneWithLargestStdDev() const
{
    if (workingPlanes.size() != 3)
        return 0;
    int best = 0;
    double largest = -1.0;
    for (int i = 0; i < 3; ++i) {
        cv::Scalar mean, deviation;
        cv::meanStdDev(workingPlanes[size_t(i)], mean, deviation);
        if (deviation[0] > largest) {
            largest = deviation[0];
            best = i;
        }
    }
    return best;
}

// ---- Showing ----

void gradient_rbf::FitSceneToCurrent()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (current.empty())
        return;
    const QRectF rect = mainWindow->GetScene()->sceneRect();
    // When the size already matches, the user's zoom is left alone.
    if (int(rect.width()) == current.cols && int(rect.height()) == current.rows)
        return;
    mainWindow->AdjustSceneSize_ForMat(current);
    mainWindow->ZoomFullScreenAdjust(current);
}

void gradient_rbf::ShowCurrent(const cv::Mat& image, bool fitView)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Assigning a cv::Mat shares its pixels, so the stream and the caller's image are the same
    // buffer from here on. Writing into one changes the other.
    stream->currentImage = image;
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
    if (fitView) {
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->ZoomFullScreenAdjust(stream->currentImage);
    }
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

void gradient_rbf::ShowPlacementImage()
{
    // Refits the view because the stream may have held the full-size image until now.
    ShowCurrent(placementImage, true);
}

void gradient_rbf::SetGainGroupStyle(int red, int green, int blue)
{
    ui->groupBox_Level->setStyleSheet(
        QStringLiteral("background-color: rgb(%1, %2, %3);").arg(red).arg(green).arg(blue));
}

// ---- Samples ----

void gradient_rbf::ClearSamplesDisplay(bool clearSamples)
{
    // The list holds bare pointers to items that the scene owns, so it is emptied together with
    // the overlays; a kept pointer could refer to a deleted item. The sample values go only on
    // request, which is how SET can redraw them.
    mainWindow->GetScene()->RemoveOverlayItems();
    sampleSquares.clear();
    if (clearSamples) {
        gridPoints.clear();
        for (Calculate::RBFSampleMap& set : sampleSets)
            set.clear();
        sampleSets.clear();
    }
}

// Adds to the set the median of the plane's background pixels around each grid point, keyed by the
// point. Points that fail a test are left out, so the set can be smaller than the grid.
void gradient_rbf::SamplePlaneOnGrid(const cv::Mat& plane, const cv::Mat& mask, const std::vector<cv::Point>& points,
                                     Calculate::RBFSampleMap& set, int side)
{
    if (plane.size() != mask.size() || mask.type() != CV_8UC1 || plane.channels() != 1)
        return;
    // At least 40 % of the square must be background: for side 13 that is int(67.6) = 67 of 169
    // pixels.
    const int least = int(0.4 * side * side);
    for (const cv::Point& p : points) {
        const cv::Rect square(p.x - side / 2, p.y - side / 2, side, side);
        // A square that crosses the border is skipped; taking it as a submatrix would make OpenCV
        // throw.
        if (!Calculate::IsRectInMat(square, mask))
            continue;
        if (cv::countNonZero(mask(square)) < least)
            continue;
        double median = 0;
        int count = 0;
        if (Calculate::GetSampleValuesUnderMask(plane(square), mask(square), median, count))
            set[{p.x, p.y}] = median;
    }
}

void gradient_rbf::BuildSampleSets(const cv::Mat& image, const cv::Mat& mask, const std::vector<cv::Point>& points,
                                   int side)
{
    sampleSets.clear();
    std::vector<cv::Mat> planes;
    if (image.channels() == 3)
        cv::split(image, planes);
    else
        planes.push_back(image);
    // One set per channel, in channel order and from the same mask and points. Set 0 stands for
    // the others when samples are counted or drawn.
    for (const cv::Mat& plane : planes) {
        Calculate::RBFSampleMap set;
        SamplePlaneOnGrid(plane, mask, points, set, side);
        sampleSets.push_back(std::move(set));
    }
}

void gradient_rbf::DrawSampleSquare(const QPointF& centre, int side)
{
    QGraphicsItem* item =
        mainWindow->GetScene()->DrawRectF(Calculate::RectF_SquareAroundPoint(centre, side), 2, kSampleColour);
    if (auto* square = qgraphicsitem_cast<QGraphicsRectItem*>(item))
        sampleSquares.append(square);
}

// Calculate needs at least 12 samples in set 0. The text display is cleared first, so a message
// meant to stay must be written after this call.
void gradient_rbf::UpdateCalculateButton()
{
    mainWindow->TextDisplayClear();
    if (!sampleSets.empty() && sampleSets[0].size() > 11) {
        ui->pushButton_Calculate->setEnabled(true);
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("Warning :  <  %1 samples !").arg(12));
    ui->pushButton_Calculate->setEnabled(false);
}

// Starts the sampling over from the working image and the present controls. Samples added or
// removed by hand are lost, and a result already calculated can no longer be accepted until
// Calculate has run again.
void gradient_rbf::AdjustBackground()
{
    ui->pushButton_Ok->setEnabled(false);
    {
        const QSignalBlocker blocker(ui->checkBox_preview);
        ui->checkBox_preview->setChecked(true);
        ui->checkBox_preview->setEnabled(false);
    }
    ui->pushButton_Calculate->setEnabled(false);
    mainWindow->TextDisplayClear();
    if (workingImage.empty())
        return;

    // The sign is turned: a slider at +20 passes -20 to the mask.
    backgroundLevel = -double(ui->horizontalSlider_level->value());
    // Always computed from workingImage, so successive gains do not build up. Values saturate at
    // the 16-bit limit: 40000 at gain 2 becomes 65535.
    workingImage.convertTo(placementImage, CV_16U, gain);
    cv::Mat mask;
    if (!Calculate::BackGroundMask(placementImage, mask, backgroundLevel, 1.0)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  in  BackGroundMask() !"));
        return;
    }
    backgroundMask = mask;
    ShowPlacementImage();
    ClearSamplesDisplay(true);

    pointsPerSide = ui->horizontalSlider_points->value();
    if (!Calculate::DefineGridPointsOnMat(backgroundMask, pointsPerSide, gridPoints)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  in  DefineGridPointsOnMat() !"));
        return;
    }
    // Stops with the sets already emptied and Calculate still disabled; fewer samples could not
    // pass the later tests anyway.
    if (gridPoints.size() < 10) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :  number of Samples < 10 ! "));
        return;
    }
    mainWindow->GetScene()->RemoveOverlayItems();
    sampleSquares.clear();
    BuildSampleSets(placementImage, backgroundMask, gridPoints, kSampleSide);
    // Drawn from the first set and not from gridPoints, so a grid point that was refused gets no
    // square.
    if (!sampleSets.empty())
        for (const auto& sample : sampleSets[0])
            DrawSampleSquare(QPointF(sample.first.first, sample.first.second), kSampleSide);
    UpdateCalculateButton();
}

// ---- Clicks ----

void gradient_rbf::PositionClickedByUser()
{
    const QPointF click = mainWindow->GetScene()->pressPoint;
    if (click.x() < 0 || click.y() < 0)
        return;
    ToggleSampleAt(click);
}

// A click on or close to a square removes that sample, and a click elsewhere adds one. Where
// squares overlap, every one whose enlarged area holds the point goes.
void gradient_rbf::ToggleSampleAt(const QPointF& point)
{
    Scene* scene = mainWindow->GetScene();
    // Squares the viewer took off on its own are forgotten first.
    const QList<QGraphicsItem*> onScene = scene->items();
    // Membership is tested by address alone, so a pointer to an item that no longer exists is
    // dropped without being read.
    const QSet<QGraphicsItem*> present(onScene.begin(), onScene.end());
    bool removed = false;
    for (auto it = sampleSquares.begin(); it != sampleSquares.end();) {
        QGraphicsRectItem* square = *it;
        if (!present.contains(square)) {
            it = sampleSquares.erase(it);
            continue;
        }
        const QRectF squareRect = square->rect();
        // The 5-pixel margin lets a near miss still count as a hit.
        const cv::Rect grown = Calculate::Rect_Inflate(Calculate::QRectFToRect(squareRect), 5, 5);
        const QRectF area(grown.x, grown.y, grown.width, grown.height);
        if (!area.contains(point)) {
            ++it;
            continue;
        }
        // The key is recovered from the square's centre by cutting the fractions, just as
        // AddSampleAt() makes it: a click at 100.7 is stored under 100 and found again under 100.
        // This needs squares centred on their samples.
        const QPointF centre = squareRect.center();
        const std::pair<int, int> key{int(centre.x()), int(centre.y())};
        // removeItem() passes ownership back to the caller, so the delete must follow.
        scene->removeItem(square);
        delete square;
        it = sampleSquares.erase(it);
        // The sample has an entry under the same key in each channel's set. Leaving one behind
        // would make the sets disagree on their positions.
        for (size_t i = 0; i < sampleSets.size() && i < 3; ++i)
            if (i == 0 || placementImage.channels() == 3)
                sampleSets[i].erase(key);
        removed = true;
    }
    if (removed) {
        UpdateCalculateButton();
        return;
    }
    AddSampleAt(point, kSampleSide);
}

// Takes the value of the single pixel clicked, not a median as the grid does, and does not consult
// the mask. The user can so place a sample where the mask found no background.
void gradient_rbf::AddSampleAt(const QPointF& point, int side)
{
    const int x = int(point.x()), y = int(point.y());
    // Outside the placement image there is no value to take.
    if (x < 0 || y < 0 || x >= placementImage.cols || y >= placementImage.rows)
        return;
    DrawSampleSquare(point, side);
    const std::pair<int, int> key{x, y};
    if (placementImage.channels() == 3) {
        // The sets may still be missing when the grid gave too few points; they are created here
        // and existing ones are kept.
        sampleSets.resize(std::max<size_t>(sampleSets.size(), 3));
        // Reading as Vec3w relies on placementImage being 16-bit, which AdjustBackground()
        // ensures. at() takes the row first, hence y before x.
        const cv::Vec3w v = placementImage.at<cv::Vec3w>(y, x);
        for (int c = 0; c < 3; ++c)
            sampleSets[size_t(c)][key] = v[c];
    } else {
        sampleSets.resize(std::max<size_t>(sampleSets.size(), 1));
        sampleSets[0][key] = placementImage.at<ushort>(y, x);
    }
    UpdateCalculateButton();
}

// ---- Calculate, Preview, SET ----

bool gradient_rbf::ApplyBackground(const cv::Mat& image, const cv::Mat& surface, cv::Mat& result) const
{
    // Serves both the trial on the working image and the final pass on the initial image, so the
    // two follow the same method and options.
    if (ui->comboBox_method->currentIndex() == 1) {
        cv::Mat wide = image;
        // An 8-bit image is brought to 16 bits before the division, with the same factor as the
        // working image the surface was made from: 200 becomes 51400. The input itself is not
        // changed.
        if (image.depth() == CV_8U)
            image.convertTo(wide, CV_16U, 257.0);
        if (!Calculate::Flat_Divide(wide, surface, result))
            return false;
    } else {
        Calculate::SubtractBackground(image, surface, result, 1.0);
        if (result.empty())
            return false;
    }
    // Done in place and last, on the image whose gradient has already been removed.
    if (ui->checkBox_balanceColor->isChecked() && result.channels() == 3)
        Calculate::BalanceChannelBackgrounds(result, result);
    return true;
}

void gradient_rbf::Calculate()
{
    // Goes through the session, which was given RunCalculate() in the constructor.
    session->Run();
}

void gradient_rbf::RunCalculate()
{
    if (sampleSets.empty() || sampleSets[0].size() < 10) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("STOP :  < 10 samples !"));
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("Process started :  please wait..."));
    // Lets the waiting message be painted before the long calculation blocks the event loop.
    QCoreApplication::processEvents();
    // Override cursors are stacked, so each return below has to restore it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cv::Mat surface;
    // The samples were read from the brightened image, while the surface is applied to the plain
    // one. At gain 4 the factor is 0.25, which brings the surface back to the working image's
    // scale.
    if (!Calculate::InterpolationRBFMain(surface, sampleSets, validationPlane, cv::Size(workingWidth, workingHeight),
                                         1.0 / gain)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR in :  InterpolationRBFMain() !"));
        QApplication::restoreOverrideCursor();
        return;
    }
    double largest = 0;
    // minMaxLoc() accepts a single channel only. reshape(1) lays the channels side by side without
    // copying, so the maximum covers them all.
    cv::minMaxLoc(surface.reshape(1), nullptr, &largest);
    const bool black = largest == 0;
    cv::Mat result;
    if (!ApplyBackground(workingImage, surface, result)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  in  gradient_rbf::Calculate() !"));
        QApplication::restoreOverrideCursor();
        return;
    }
    // Stored only once the correction has succeeded, still at working size; Ok() enlarges this
    // copy.
    background = surface;
    // The result has the size of the placement image already on screen, so the view is not
    // refitted.
    ShowCurrent(result, false);
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("OK :  --->  Process done !"));
    mainWindow->TextDisplay(QStringLiteral("OK :  --->  SET for previous samples,  or  OK to close dialog..."));
    // Written after the clear so that it stays in the log.
    if (black)
        mainWindow->TextDisplay(QStringLiteral("WARNING :  image is black ! "));
    ui->pushButton_Ok->setEnabled(true);
    // Another run first needs SET or a changed control, both of which bring the placement image
    // back.
    ui->pushButton_Calculate->setEnabled(false);
    {
        const QSignalBlocker blocker(ui->checkBox_preview);
        ui->checkBox_preview->setChecked(true);
        ui->checkBox_preview->setEnabled(true);
    }
    // The squares stay drawn but are no longer removable until SET.
    sampleSquares.clear();
    QApplication::restoreOverrideCursor();
}

void gradient_rbf::Preview()
{
    if (ui->checkBox_preview->isChecked()) {
        session->DisplayAndFeedHistogram(mainWindow->GetOpenedStream()->currentImage);
        ui->pushButton_Ok->setEnabled(true);
        ui->pushButton_Calculate->setEnabled(false);
    } else {
        ui->pushButton_Ok->setEnabled(false);
        ui->pushButton_Calculate->setEnabled(false);
        // Shows the uncorrected working image without putting it into the stream. The result stays
        // there, and ticking the box again brings it back.
        session->DisplayAndFeedHistogram(workingImage);
    }
}

void gradient_rbf::ButtonSetSamples()
{
    ui->pushButton_Ok->setEnabled(false);
    {
        const QSignalBlocker blocker(ui->checkBox_preview);
        ui->checkBox_preview->setChecked(true);
        ui->checkBox_preview->setEnabled(false);
    }
    ui->pushButton_Calculate->setEnabled(false);
    mainWindow->TextDisplayClear();
    if (placementImage.empty())
        return;
    // Returns to the placement image with the samples as they stand, including those placed by
    // hand, where AdjustBackground() would make new ones. Redrawing the squares fills
    // sampleSquares again, so clicks can remove them.
    ShowPlacementImage();
    ClearSamplesDisplay(false);
    if (!sampleSets.empty())
        for (const auto& sample : sampleSets[0])
            DrawSampleSquare(QPointF(sample.first.first, sample.first.second), kSampleSide);
    if (!sampleSets.empty() && sampleSets[0].size() > 11) {
        ui->pushButton_Calculate->setEnabled(true);
    } else {
        mainWindow->TextDisplay(QStringLiteral("Warning :  <  %1 samples !").arg(12));
        ui->pushButton_Calculate->setEnabled(false);
    }
}

// ---- Ok, Cancel, Reset ----

void gradient_rbf::Ok()
{
    mainWindow->TextDisplayClear();
    const cv::Mat& initial = session->initialImage;
    cv::Mat surface, result;
    try {
        // The order counts, as each step needs the one before: a surface must exist, it is
        // stretched linearly to the full size, for example from 1200 x 800 to 6000 x 4000, and
        // then applied. On failure the stream is untouched and the dialog stays open.
        if (background.empty() ||
            !Calculate::Resize_ToSize(background, surface, initial.cols, initial.rows, cv::INTER_LINEAR) ||
            !ApplyBackground(initial, surface, result)) {
            mainWindow->TextDisplay(QStringLiteral("ERROR :  in  gradient_rbf::Ok() !"));
            return;
        }
    } catch (const std::exception&) {
        mainWindow->TextDisplay(QStringLiteral("Exception Error :  in  gradient_rbf::Ok()"));
        return;
    }
    sampleSquares.clear();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The full-size result replaces the reduced trial image before the session is told to finish.
    stream->currentImage = result;
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
    // The result can differ from the trial in range and depth, so the display levels are set anew
    // before it is drawn.
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->ZoomFullScreenAdjust(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    session->Ok();
    mainWindow->TextDisplay(QStringLiteral("Ok :  --->  Gradient Removal done !"));
}

void gradient_rbf::Cancel()
{
    sampleSquares.clear();
    session->Cancel();
    // Read after the session has put the initial image back, so the information and the scene size
    // follow that image and not the trial.
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
    FitSceneToCurrent();
    mainWindow->TextDisplayClear();
}

void gradient_rbf::ResetAll()
{
    ui->pushButton_Ok->setEnabled(false);
    {
        const QSignalBlocker blocker(ui->checkBox_preview);
        ui->checkBox_preview->setChecked(true);
        ui->checkBox_preview->setEnabled(false);
    }
    ui->pushButton_Calculate->setEnabled(false);
    // The controls are set quietly so that the sampling runs once, at the end, and not after each
    // of them.
    SetQuietly(ui->doubleSpinBox_gain, 1.0);
    SetQuietly(ui->horizontalSlider_gain, 10);
    // Set by hand because the quiet calls bypass SliderGain() and SpinBoxGain(). Slider position
    // 10 stands for gain 1.
    gain = 1.0;
    SetGainGroupStyle(220, 240, 220);
    SetQuietly(ui->horizontalSlider_level, 0);
    SetQuietly(ui->spinBox_level, 0);
    pointsPerSide = PointsPerSide(session->initialImage.size());
    SetQuietly(ui->horizontalSlider_points, pointsPerSide);
    SetQuietly(ui->spinBox_nbpoints, pointsPerSide);
    ui->comboBox_method->setCurrentIndex(0);
    AdjustBackground();
}

// ---- Controls ----

void gradient_rbf::SliderBackground(int value)
{
    SetQuietly(ui->spinBox_level, value);
    AdjustBackground();
}

void gradient_rbf::SpinBoxBackground(int value)
{
    // AdjustBackground() reads the level from the slider, so the slider has to follow the box
    // before the call.
    SetQuietly(ui->horizontalSlider_level, value);
    AdjustBackground();
}

void gradient_rbf::SliderPoints(int value)
{
    SetQuietly(ui->spinBox_nbpoints, value);
    AdjustBackground();
}

void gradient_rbf::SpinBoxPoints(int value)
{
    // The point count is likewise read from the slider, which must be updated first.
    SetQuietly(ui->horizontalSlider_points, value);
    AdjustBackground();
}

void gradient_rbf::ButtonPlusSignal()
{
    // Going through the spin box clamps the step and starts the sampling: 74 + 4 stops at 75, and
    // at 75 nothing changes and no run starts.
    ui->spinBox_level->setValue(ui->spinBox_level->value() + 4);
}

void gradient_rbf::ButtonMoinsSignal()
{
    ui->spinBox_level->setValue(ui->spinBox_level->value() - 4);
}

void gradient_rbf::SliderGain(int value)
{
    // Ten slider steps double the gain: 10 gives 1, 20 gives 2 and 60 gives 32. The member keeps
    // the full precision, while the box shows it rounded to its decimals.
    gain = std::pow(2.0, value / 10.0 - 1.0);
    SetQuietly(ui->doubleSpinBox_gain, gain);
    if (value == 10)
        SetGainGroupStyle(220, 240, 220);
    else
        SetGainGroupStyle(240, 240, 220);
    AdjustBackground();
}

void gradient_rbf::SpinBoxGain(double value)
{
    gain = value;
    // Inverse of the slider's formula, cut to a whole step: gain 3 gives log2 = 1.585, so 15 + 10
    // = 25. The slider only approximates; the typed value is what counts. The box's range must
    // stay above zero for the logarithm.
    SetQuietly(ui->horizontalSlider_gain, int(std::trunc(std::log2(value) * 10.0)) + 10);
    if (value == 1.0)
        SetGainGroupStyle(220, 240, 220);
    else
        SetGainGroupStyle(240, 240, 200);
    AdjustBackground();
}

void gradient_rbf::ButtonInfo()
{
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Gradient removal "),
                                    QStringLiteral("Brightness does not affect the image\n"
                                                   "It is for a better sample placement only.\n\n"
                                                   "Remove samples on signal : galaxy, nebula...\n"
                                                   "It is useless to have a lot of samples..\n"
                                                   "Output image is always 16 bits.\n\n"
                                                   "To DELETE a SAMPLE : click on the sample.\n"
                                                   "To INSERT a SAMPLE : click on Background.\n\n"),
                                    QMessageBox::Information, QPoint(500, 190));
}
