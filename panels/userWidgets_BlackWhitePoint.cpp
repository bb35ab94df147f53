// The black and white point panel: per-channel black and white levels taken
// from a sample drawn in the viewer, each channel stretched between them.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Tone.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Turns a rectangle drawn in the scene into black or white levels and shows the stretched image.
// Both Set slots cut the sample from initialImage, derive levels from it, store them in bwBlack or
// bwWhite and apply both arrays to initialImage. A black and a white setting therefore combine,
// while repeated settings do not pile up on an already stretched image. The slider runs the white
// calculation again through the session, and Reset brings levels and controls back to their start.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// Unsigned 16-bit images use 65535; every other depth is treated as having a top of 255.
double FullScaleOf(const cv::Mat& image)
{
    return image.depth() == CV_16U ? 65535.0 : 255.0;
}

// Black at 0 and white at full scale leave the whole range open, so the first Set changes only its
// own end. Three entries are filled even for a single-channel image.
void ResetLevelLists(userWidgets* panel)
{
    const double full = FullScaleOf(panel->mainWindow->GetOpenedStream()->currentImage);
    for (int i = 0; i < 3; ++i) {
        panel->bwBlack[i] = 0.0;
        panel->bwWhite[i] = full;
    }
}


}  // namespace

void userWidgets::CreateGUI_BlackWhitePoint()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(350, 240), QStringLiteral(" Black and White levels "));
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    ResetLevelLists(this);

    QGroupBox* methodBox = FilterPanel_Group(QStringLiteral(" Sample method "), QSize(240, 55));
    bwMedian = new ClassQRadioButton(QStringLiteral("median"));
    bwMedian->setChecked(true);
    bwMean = new ClassQRadioButton(QStringLiteral("mean : less agressive"));
    auto* methodRow = FilterPanel_RowLayout(methodBox);
    methodRow->addWidget(bwMedian);
    methodRow->addSpacing(20);
    methodRow->addWidget(bwMean);
    methodRow->addStretch();

    QGroupBox* setBox = FilterPanel_Group(QStringLiteral(" Select a sample then Set..."), QSize(240, 60));
    bwSetBlack = FilterPanel_Button(QStringLiteral("Set Black"));
    bwSetBlack->setToolTip(QStringLiteral("Background is adjusted as Black"));
    bwOrLabel = new QLabel(QStringLiteral(" or"));
    bwSetOffset = FilterPanel_Button(QStringLiteral("Set Offset"));
    bwSetOffset->setToolTip(QStringLiteral("Background color is not balanced"));
    bwSetWhite = FilterPanel_Button(QStringLiteral("Set White"));
    bwSetWhite->setToolTip(QStringLiteral("Try adjusting the highlights as White"));
    auto* setRow = FilterPanel_RowLayout(setBox);
    setRow->setSpacing(2);
    setRow->addWidget(bwSetBlack);
    setRow->addWidget(bwOrLabel);
    setRow->addWidget(bwSetOffset);
    setRow->addSpacing(30);
    setRow->addWidget(bwSetWhite);

    QGroupBox* whiteBox = FilterPanel_Group(QString(), QSize(240, 90));
    auto* whiteCaption = new QLabel(QStringLiteral(" White adjust if possible :  after a Set White"));
    bwWhiteSlider = FilterPanel_Slider(QSize(220, 22), 0, 100, 1, 75, 5);
    SetStyleSlider(bwWhiteSlider, 245, 245, 245);
    auto* scale = new QLabel;
    Label_SetTextForDisplayScale(scale, QStringLiteral("0%            25              50             75        100%"),
                                 QStringLiteral("0%          25            50           75        100%"));
    auto* whiteLayout = FilterPanel_ScaleLayout(whiteBox);
    whiteLayout->addWidget(whiteCaption);
    whiteLayout->addWidget(bwWhiteSlider);
    whiteLayout->addWidget(scale);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 215));
    auto* buttonLayout = FilterPanel_ButtonLayout(buttons);
    // The buttons and the preview box are stored in the session, where ConnectButtons wires them
    // and Reset later finds them, so they must exist before either runs.
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    session->reset = FilterPanel_Button(QStringLiteral("Reset"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    buttonLayout->addWidget(session->ok);
    buttonLayout->addWidget(session->reset);
    buttonLayout->addWidget(session->cancel);
    buttonLayout->addSpacing(70);
    buttonLayout->addWidget(session->preview);
    buttonLayout->addSpacing(20);
    buttonLayout->addStretch();

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(5);
    grid->addWidget(methodBox, 0, 0);
    grid->addWidget(setBox, 1, 0);
    grid->addWidget(whiteBox, 2, 0);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignTop);
    for (QGroupBox* box : {methodBox, setBox, whiteBox, buttons})
        box->setStyleSheet(QLatin1String(kGroupGrey));

    Scene* scene = mainWindow->GetScene();
    // An earlier selection is dropped, so the first Set asks for a sample drawn for this panel.
    scene->ClearROI();
    scene->RemoveOverlayItems();
    // The resting mode: the user draws the sample rectangle in it.
    session->SetUpTail(true, nullptr);
    // Offset uses the lowest of three channel levels; with one channel it would equal Set Black.
    if (current.channels() == 1) {
        bwSetOffset->setEnabled(false);
        bwOrLabel->setEnabled(false);
    }
    session->SetFamily(PanelSession::Family());
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    connect(bwSetBlack, &QPushButton::clicked, this, &userWidgets::BlackWhitePoint_Black);
    // Both buttons share one slot, which tells them apart by the signal's sender.
    connect(bwSetOffset, &QPushButton::clicked, this, &userWidgets::BlackWhitePoint_Black);
    connect(bwSetWhite, &QPushButton::clicked, this, &userWidgets::BlackWhitePoint_White);
    // Key repeat on the slider ends in one run with its last value.
    session->SetCalculateSlot(&userWidgets::BlackWhitePoint_White);
    // The slider's value is not passed on; BlackWhitePoint_White reads it when it runs.
    connect(bwWhiteSlider, &QSlider::valueChanged, this, [this] { session->RequestCalculate(); });
    connect(bwMedian, &QRadioButton::released, this, &userWidgets::BlackWhitePoint_MethodChanged);
    connect(bwMean, &QRadioButton::released, this, &userWidgets::BlackWhitePoint_MethodChanged);
    session->ConnectButtons(&userWidgets::BlackWhitePoint_Ok, &userWidgets::BlackWhitePoint_Reset, nullptr,
                            &userWidgets::UpdateInitialSceneAndCancel, &userWidgets::BlackWhitePoint_Preview);

    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("--->  Select a sample area before setting calculation..."));
    TextDisplay_MainWindow(QStringLiteral("--->  Warning :  ' SetOffset ' do not balance background RGB colors !"));
}

// Serves Set Black and Set Offset. The white levels stay as they are, so an earlier Set White
// remains in force.
void userWidgets::BlackWhitePoint_Black()
{
    // A slider request still waiting is dealt with first, so that it does not mix with the new
    // black levels.
    session->FlushCalculate();
    // Only a call from the offset button counts as offset; a direct call has no sender and acts as
    // Set Black.
    const bool offset = sender() == bwSetOffset;
    cv::Rect roi;
    if (!mainWindow->GetScene()->GetROI(roi)) {
        mainWindow->TextDisplayClear();
        TextDisplay_MainWindow(QStringLiteral("Select an area..."));
        return;
    }
    // The selection may reach past the image, and OpenCV throws on a region outside the matrix.
    // The intersection trims it: a rectangle starting at x = -10 with width 50 keeps columns 0 to
    // 39. One lying wholly outside becomes empty and is caught below.
    const cv::Mat sample = initialImage(roi & cv::Rect(0, 0, initialImage.cols, initialImage.rows)).clone();
    if (sample.empty()) {
        TextDisplay_MainWindow(QStringLiteral("ERROR : ROI null in BlackWhitePoint_Black"));
        return;
    }
    try {
        PanelWaitCursor cursor;
        double levels[3] = {0.0, 0.0, 0.0};
        // The third argument separates the two uses: true for black levels here, false for white
        // levels in BlackWhitePoint_White.
        if (!Calculate::BlackWhitePoint_SampleLevels(sample, bwMedian->isChecked(), true, levels))
            return;
        cv::Mat result;
        if (initialImage.channels() == 1) {
            // A single-channel image uses entry 0 only.
            bwBlack[0] = levels[0];
            if (!Calculate::BlackWhitePoint_Apply(initialImage, result, bwBlack, bwWhite)) {
                TextDisplay_MainWindow(QStringLiteral("ERROR :  in BlackWhitePoint_Black"));
                return;
            }
        } else {
            for (int i = 0; i < 3; ++i)
                bwBlack[i] = levels[i];
            // One common black for all channels removes the same offset from each, so the
            // background keeps its tint: levels 12, 20 and 15 all become 12.
            if (offset)
                std::fill(bwBlack, bwBlack + 3, std::min({levels[0], levels[1], levels[2]}));
            if (!Calculate::BlackWhitePoint_Apply(initialImage, result, bwBlack, bwWhite)) {
                TextDisplay_MainWindow(QStringLiteral("ERROR : in BlackWhitePoint_Black"));
                return;
            }
        }
        session->ShowWholeResult(result);
    } catch (const std::exception&) {
        TextDisplay_MainWindow(QStringLiteral("ERROR : in BlackWhitePoint_Black \nPLEASE CLOSE DIALOG !"));
    }
}

// Runs for the Set White button and for slider moves, so moving the slider with no selection also
// ends in the request to select an area.
void userWidgets::BlackWhitePoint_White()
{
    cv::Rect roi;
    if (!mainWindow->GetScene()->GetROI(roi)) {
        mainWindow->TextDisplayClear();
        TextDisplay_MainWindow(QStringLiteral("Select an area... "));
        return;
    }
    // Unlike the clone in BlackWhitePoint_Black, this sample shares its pixels with initialImage,
    // so nothing may write to it.
    const cv::Mat sample = initialImage(roi & cv::Rect(0, 0, initialImage.cols, initialImage.rows));
    if (sample.empty()) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  ROI null in BlackWhitePoint_White"));
        return;
    }
    try {
        const double full = FullScaleOf(mainWindow->GetOpenedStream()->currentImage);
        // The slider runs against this factor: 100 gives 0, 75 gives 0.25 and 0 gives 1.
        const double e = 1.0 - bwWhiteSlider->value() / 100.0;
        PanelWaitCursor cursor;
        double levels[3] = {0.0, 0.0, 0.0};
        if (!Calculate::BlackWhitePoint_SampleLevels(sample, bwMedian->isChecked(), false, levels))
            return;
        // A sample level of 0 gives finite whites (no division by it).
        Calculate::BlackWhitePoint_Whites(levels, initialImage.channels(), e, full, bwWhite);
        cv::Mat result;
        // The stored black levels take part as well, so the result shows both settings at once.
        if (!Calculate::BlackWhitePoint_Apply(initialImage, result, bwBlack, bwWhite)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in BlackWhitePoint_White"));
            return;
        }
        session->ShowWholeResult(result);
    } catch (const std::exception&) {
        TextDisplay_MainWindow(QStringLiteral("ERROR : in BlackWhitePoint_White\nPLEASE CLOSE DIALOG !"));
    }
}

// Only prints a hint. The image stays as it is, and the new choice is read at the next Set or
// slider move.
void userWidgets::BlackWhitePoint_MethodChanged()
{
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("Method changed   -->  use 'Set Black'' or 'Set White' with selection"));
}

void userWidgets::BlackWhitePoint_Preview()
{
    mainWindow->TextDisplayClear();
    session->Preview();
}

// Undoes the levels, the picture and the controls together, in an order that keeps any widget from
// starting a new calculation on the way.
void userWidgets::BlackWhitePoint_Reset()
{
    // A slider run still waiting would otherwise stretch the image again after the reset.
    session->Recompute()->Drop();
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("Warning :  Viewer Levels are resetted too !"));
    ResetLevelLists(this);
    {
        const QSignalBlocker blocker(bwMedian);
        bwMedian->setChecked(true);
    }
    // The drawing goes, the stored selection stays for the next Set.
    Scene* scene = mainWindow->GetScene();
    // Copied by value before the overlays go and written back after the scene is restored, so
    // neither step can lose it.
    const QRectF selection = scene->selection;
    scene->RemoveOverlayItems();
    UpdateInitialScene();
    scene->selection = selection;
    // With the initial image back there is nothing to confirm or to reset until the next Set.
    session->ok->setEnabled(false);
    session->reset->setEnabled(false);
    {
        // Blocked: the slider's own computation would undo the Reset.
        const QSignalBlocker blocker(bwWhiteSlider);
        bwWhiteSlider->setValue(75);
    }
    // Blocked until the end of the method, so ticking the box does not run the preview slot, which
    // would clear the warning just printed.
    const QSignalBlocker blocker(session->preview);
    session->preview->setChecked(true);
    session->preview->setEnabled(false);
}

// Confirms the result already on display and calculates nothing itself, unlike the binning panel's
// OK. The new family replaces the empty one given when the panel was built and carries the closing
// message, so it must be set before session->Ok().
void userWidgets::BlackWhitePoint_Ok()
{
    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :   set Black / White done");
    session->SetFamily(family);
    session->Ok();
}
