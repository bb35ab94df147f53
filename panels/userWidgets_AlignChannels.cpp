// The colour-channel alignment panel: the red and blue planes moved onto the
// green one by hand or by a measure on a drawn region.
#include "panels/userWidgets.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Rect.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Shifts the red and blue channels of an image onto the green one, which stays fixed. Offsets come
// from the spin boxes, from direction buttons that change those boxes, or from a measurement on a
// drawn ROI. Each shift starts from initialImage, the copy taken when the panel opens, so offsets
// are totals and do not pile up. With wholeImage set the entire image is shifted; otherwise only
// the ROI is, as a preview that Do All extends to the full image. OK becomes available after a
// full-image result, and the session then takes over.
QDoubleSpinBox* OffsetBox(const QString& style)
{
    QDoubleSpinBox* box = FilterPanel_DoubleSpinBox(QSize(58, 26), -9999.9, 9999.9, 0.2, 0.0, 1, style);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

// Takes boxes that already exist and lays them out as X then Y. The layout makes the group their
// parent.
QGroupBox* OffsetGroup(const QString& style, QDoubleSpinBox* x, QDoubleSpinBox* y)
{
    QGroupBox* box = FilterPanel_Group(QStringLiteral("<-->  X-Y  move 0.2 pix"), QSize(130, 50), style);
    QHBoxLayout* layout = FilterPanel_RowLayout(box);
    layout->addWidget(x);
    layout->addWidget(y);
    return box;
}

// The five direction buttons U, L, 0, R, D on a 3 x 3 grid.
QGroupBox* DirectionGroup(const QString& title, const QString& style, QList<QPushButton*>& buttons)
{
    // The new buttons are appended to the caller's list, which is how CreateGUI_AlignChannels
    // reaches them for its connections.
    QGroupBox* box = FilterPanel_Group(title, QSize(130, 130), style);
    auto* grid = new QGridLayout(box);
    grid->setSpacing(5);
    const struct {
        const char* caption;
        // Row and column place the buttons like a compass with 0 in the middle. Their order here
        // matters too, since it becomes the order of the list.
        int row, column;
    } places[5] = {{"U", 0, 1}, {"L", 1, 0}, {"0", 1, 1}, {"R", 1, 2}, {"D", 2, 1}};
    for (const auto& place : places) {
        auto* button = new StandardButton(QString::fromLatin1(place.caption), 25, 25);
        grid->addWidget(button, place.row, place.column);
        buttons << button;
    }
    return box;
}

// Prints six significant digits without trailing zeros, so 2.0 reads as 2 and 0.30000000000000004
// as 0.3.
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

}  // namespace

// Builds the panel for one of two modes. With whole set, each change shifts the full image;
// without it, changes are previewed inside a ROI and Do All applies them everywhere.
void userWidgets::CreateGUI_AlignChannels(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(370, 270), whole ? QStringLiteral("Align channels ")
                                                : QStringLiteral("Align channels (use ROI)"));
    setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    // Remembers the mode the panel was opened in. wholeImage starts equal to it, but
    // AlignChannelsDoAll raises wholeImage for a moment and looks here to know whether to lower it
    // again.
    processAllImage = whole;

    const QString redGroup = QStringLiteral("background-color: rgb(220, 200, 200)");
    const QString blueGroup = QStringLiteral("background-color: rgb(200, 200, 220)");
    alignRedX = OffsetBox(QStringLiteral("background-color: rgb(250, 220, 220);"));
    alignRedY = OffsetBox(QStringLiteral("background-color: rgb(250, 220, 220);"));
    alignBlueX = OffsetBox(QStringLiteral("background-color: rgb(200, 200, 220);"));
    alignBlueY = OffsetBox(QStringLiteral("background-color: rgb(200, 200, 220);"));
    QList<QPushButton*> redButtons, blueButtons;
    QGroupBox* redOffsets = OffsetGroup(redGroup, alignRedX, alignRedY);
    QGroupBox* blueOffsets = OffsetGroup(blueGroup, alignBlueX, alignBlueY);
    QGroupBox* redMoves = DirectionGroup(QStringLiteral("    Channel 1 or RED "), redGroup, redButtons);
    QGroupBox* blueMoves = DirectionGroup(QStringLiteral("    Channel 3 or BLUE "), blueGroup, blueButtons);

    QGroupBox* settings = FilterPanel_Group(QString(), QSize(268, 55), QStringLiteral("background-color: rgb(200, 200, 200)"));
    // Passed to the measurement made by Align. It does not limit offsets that are typed or set
    // with the direction buttons.
    alignShiftMax = FilterPanel_SpinBox(QSize(58, 26), 5, 250, 5, 15);
    alignShiftMax->setAlignment(Qt::AlignCenter);
    alignShiftMax->setSuffix(QStringLiteral(" pix"));
    // Distance of one click on a direction button. The arrows of the offset boxes have their own
    // finer step.
    alignMoveStep = FilterPanel_DoubleSpinBox(QSize(66, 26), 0.5, 99.9, 0.5, 0.5, 2);
    alignMoveStep->setAlignment(Qt::AlignCenter);
    alignMoveStep->setSuffix(QStringLiteral(" pix"));
    auto* shiftLabel = new QLabel(QStringLiteral("Shift max"));
    shiftLabel->setFixedSize(52, 22);
    auto* stepLabel = new QLabel(QStringLiteral("Move step"));
    stepLabel->setFixedSize(55, 22);
    QHBoxLayout* settingsLayout = FilterPanel_RowLayout(settings);
    settingsLayout->addWidget(alignShiftMax);
    settingsLayout->addWidget(shiftLabel);
    settingsLayout->addWidget(alignMoveStep);
    settingsLayout->addWidget(stepLabel);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 250));
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    alignAuto = FilterPanel_Button(QStringLiteral("Align"));
    SetStyleButton_Standard(alignAuto, 0, 0, 255);  // blue caption
    session->doAll = FilterPanel_Button(QStringLiteral("Do All"));
    session->reset = FilterPanel_Button(QStringLiteral("Reset"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    auto* hint = new QLabel(QStringLiteral("To Align :\n\nSelect a\nROI\nand click\nAlign"));
    hint->setFixedSize(55, 90);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210); color: rgb(0,0,255)"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    for (QPushButton* button : {session->ok, alignAuto, session->doAll, session->reset, session->cancel})
        buttonLayout->addWidget(button);
    buttonLayout->addSpacing(5);
    buttonLayout->addWidget(hint);
    buttonLayout->addStretch();

    auto* grid = new QGridLayout(this);
    grid->addWidget(redOffsets, 0, 0);
    grid->addWidget(blueOffsets, 0, 1);
    grid->addWidget(redMoves, 1, 0);
    grid->addWidget(blueMoves, 1, 1);
    // The settings span both channel columns: 268 is two groups of 130 plus a gap of 8. The button
    // column beside them spans all three rows.
    grid->addWidget(settings, 2, 0, 1, 2);
    grid->addWidget(buttons, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("--->  TIP :  Use SpinBoxes to adjust fine :   +/-  0.2 pixels."));
    mainWindow->TextDisplay(QStringLiteral("--->  TIP :  Manual alignment can be done."));
    mainWindow->TextDisplay(QStringLiteral("--->  TIP :  Or push 'Align' with a ROI. ( check ' Shift max ' )"));
    OpenedStream* stream = mainWindow->GetOpenedStream();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    // An old ROI is removed, so in ROI mode the user has to draw one before a change of offset can
    // be previewed.
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);
    // A deep copy, because the stream's current image is replaced by each preview while this one
    // has to stay unshifted for the next calculation.
    initialImage = stream->currentImage.clone();
    // All contextual actions go off first, then the chosen four come back on. The other order
    // would leave everything disabled.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    scene->SetDrawingMode(7, 25, 4000);
    wholeImage = whole;
    // When each change already covers the full image, Do All has nothing to add.
    if (whole)
        session->doAll->hide();
    // No offset has been set yet, so there is nothing to accept or extend. Align is open from the
    // start and checks for a ROI when clicked.
    session->ok->setEnabled(false);
    session->doAll->setEnabled(false);
    alignAuto->setEnabled(true);
    foreignClose = [this] { AlignChannels_Cancel(); };

    // Connected after the boxes have received their start values, so opening the panel does not
    // trigger a calculation.
    for (QDoubleSpinBox* box : {alignRedX, alignRedY, alignBlueX, alignBlueY})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &userWidgets::AlignChannelsCalculate);
    // The positions have to match the button order U, L, 0, R, D from DirectionGroup: the third
    // entry is the method that sets both offsets to zero.
    const QList<void (userWidgets::*)()> redSlots = {
        &userWidgets::AlignChannelsChangeAlignmentR1, &userWidgets::AlignChannelsChangeAlignmentR2,
        &userWidgets::AlignChannelsChangeAlignmentR3, &userWidgets::AlignChannelsChangeAlignmentR4,
        &userWidgets::AlignChannelsChangeAlignmentR5};
    const QList<void (userWidgets::*)()> blueSlots = {
        &userWidgets::AlignChannelsChangeAlignmentB1, &userWidgets::AlignChannelsChangeAlignmentB2,
        &userWidgets::AlignChannelsChangeAlignmentB3, &userWidgets::AlignChannelsChangeAlignmentB4,
        &userWidgets::AlignChannelsChangeAlignmentB5};
    // Pairs button i with slot i for both channels, so index 0 joins the two U buttons to R1 and
    // B1.
    for (int i = 0; i < 5; ++i) {
        connect(redButtons[i], &QPushButton::clicked, this, redSlots[i]);
        connect(blueButtons[i], &QPushButton::clicked, this, blueSlots[i]);
    }
    connect(session->ok, &QPushButton::clicked, this, &userWidgets::AlignChannelsOk);
    connect(alignAuto, &QPushButton::clicked, this, &userWidgets::AlignChannelsAuto);
    connect(session->doAll, &QPushButton::clicked, this, &userWidgets::AlignChannelsDoAll);
    connect(session->reset, &QPushButton::clicked, this, &userWidgets::AlignChannelsReset);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::AlignChannels_Cancel);
}

// Recomputes the display from the four offsets. It runs on each change of an offset box and is
// also called directly by the two zero buttons and by Do All. The button states it leaves behind
// tell whether the screen shows a full result or a preview.
void userWidgets::AlignChannelsCalculate()
{
    const double rx = alignRedX->value(), ry = alignRedY->value();
    const double bx = alignBlueX->value(), by = alignBlueY->value();
    // An exact comparison works because a spin box rounds to its own decimals: going down from 0.6
    // by 0.2 three times ends at zero and not at a tiny remainder.
    const bool moved = rx != 0.0 || ry != 0.0 || bx != 0.0 || by != 0.0;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    try {
        PanelWaitCursor cursor;
        if (wholeImage) {
            cv::Mat shifted;
            // The pairs are red, green and blue in that order. Green gets 0, 0 since it is the
            // plane the others are moved onto.
            if (!Calculate::AlignRGBChannels_Shift(initialImage, shifted, rx, ry, 0, 0, bx, by, 0)) {
                TextDisplay_MainWindow(QStringLiteral("ERROR : in AlignChannelsCalculate !"));
                return;
            }
            mainWindow->Set_CurrentImageAndInfos(shifted, false, false);
            // With all offsets at zero the image equals the original, so there is nothing to
            // accept.
            session->ok->setEnabled(moved);
            session->doAll->setEnabled(false);
        } else {
            cv::Rect roi;
            // Without a usable ROI the user is told to draw one and the display stays as it was.
            // The offsets remain in the boxes and apply at the next change.
            if (!mainWindow->GetScene()->GetROI(roi) || roi.area() <= 0) {
                mainWindow->TextDisplayMsgBasic(
                    this, QStringLiteral("User warning - large image"),
                    QStringLiteral("Select an area (ROI) !\n\nFor manual or ' Align ' mode as well."),
                    QMessageBox::Warning, QPoint(500, 190));
                return;
            }
            // Cuts off whatever lies outside the image, since taking initialImage(roi) beyond its
            // edges would throw. In an image 800 wide, a ROI from x = 750 with width 100 becomes
            // 50 wide. One lying wholly outside ends with area 0 and is refused below.
            roi &= cv::Rect(0, 0, initialImage.cols, initialImage.rows);
            cv::Mat part;
            if (roi.area() <= 0 ||
                !Calculate::AlignRGBChannels_Shift(initialImage(roi).clone(), part, rx, ry, 0, 0, bx, by, 0)) {
                TextDisplay_MainWindow(QStringLiteral("ERROR : in AlignChannelsCalculate !"));
                return;
            }
            // A fresh copy each time, so that an earlier preview, perhaps at another ROI, does not
            // remain in the picture.
            cv::Mat canvas = initialImage.clone();
            // canvas(roi) is a window onto the canvas, so the copy lands inside it. This holds
            // only while part has the ROI's size and type; otherwise copyTo would allocate a
            // separate buffer and the canvas would stay unshifted.
            part.copyTo(canvas(roi));
            mainWindow->Set_CurrentImageAndInfos(canvas, false, false);
            // The canvas is shifted in one region only, so it must not be accepted as the result.
            // Do All is the way from here to OK.
            session->ok->setEnabled(false);
            alignAuto->setEnabled(true);
            session->doAll->setEnabled(moved);
        }
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    } catch (const std::exception&) {
        TextDisplay_MainWindow(QStringLiteral("Exception Error :  in AlignChannelsCalculate() \nClose Dialog !"));
    }
}

// Measures the red and blue displacement inside the ROI, then shifts the full image by it, in
// either mode. That is why OK can be enabled directly, without Do All.
void userWidgets::AlignChannelsAuto()
{
    mainWindow->TextDisplayClear();
    auto warn = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral("User warning"), text, QMessageBox::Ok);
    };
    try {
        cv::Rect roi;
        if (!mainWindow->GetScene()->GetROI(roi) || roi.area() <= 0) {
            warn(QStringLiteral("Draw an area (ROI) before auto 'Align' mode !\n"));
            return;
        }
        // An area that is too small or too narrow is turned away before the costly search begins.
        if (!Calculate::Rect_CheckSizeAndRatio(roi, 20, 5)) {
            warn(QStringLiteral("ROI is small or too thin.\n\nDraw another ROI !"));
            return;
        }
        // Keeps a margin of 10 pixels around the ROI, as the search moves the channels against
        // each other and needs picture content beyond its edges.
        if (Calculate::Rect_IsNearMatBorder(mainWindow->GetOpenedStream()->currentImage, roi, 10)) {
            warn(QStringLiteral("ROI is near edge  (< 10 pix.).\n\nDraw another ROI !"));
            return;
        }
        PanelWaitCursor cursor;
        cv::Point2d red, blue;
        // Measured on initialImage and not on the displayed image, so the result is the complete
        // offset and replaces manual settings instead of adding to them. red and blue are filled
        // by the call.
        if (!Calculate::AlignRGBChannels_GetShift(initialImage, roi, alignShiftMax->value(), red, blue, 3)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :   in AlignRGBChannels_GetShift() "));
            return;
        }
        // Zero offsets read as +0 in the log and the boxes.
        const double rx = 0.0 - red.x, ry = 0.0 - red.y, bx = 0.0 - blue.x, by = 0.0 - blue.y;
        TextDisplay_MainWindow(QStringLiteral("--->  Channels aligned :   RED  dxdy :   %1    %2         BLUE  dxdy :   %3    %4")
                                   .arg(Number(rx), Number(ry), Number(bx), Number(by)));
        TextDisplay_MainWindow(QStringLiteral(
            "--->  TIP :   if bad result, try to increase Shift Max ... Avoid images edges proximity for the ROI."));
        cv::Mat shifted;
        if (!Calculate::AlignRGBChannels_Shift(initialImage, shifted, rx, ry, 0, 0, bx, by, 0)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR : in AlignChannelsCalculate !"));
            return;
        }
        OpenedStream* stream = mainWindow->GetOpenedStream();
        mainWindow->Set_CurrentImageAndInfos(shifted, false, false);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
        const QList<QDoubleSpinBox*> boxes = {alignRedX, alignRedY, alignBlueX, alignBlueY};
        const double values[4] = {rx, ry, bx, by};
        for (int i = 0; i < 4; ++i) {
            // Signals are held back because each setValue would otherwise run
            // AlignChannelsCalculate. In ROI mode that would replace the full result just shown
            // with a regional preview and disable OK again.
            const bool blocked = boxes[i]->blockSignals(true);
            boxes[i]->setValue(values[i]);
            boxes[i]->blockSignals(blocked);
        }
        session->ok->setEnabled(true);
    } catch (const std::exception&) {
        TextDisplay_MainWindow(QStringLiteral("Exception Memory Error :  in AlignChannelsAuto"));
    }
}

// Applies the current offsets to the full image by running the normal calculation with wholeImage
// raised.
void userWidgets::AlignChannelsDoAll()
{
    wholeImage = true;
    // Histogram updates are held back during the calculation and sent once afterwards for the
    // finished image. AlignChannelsCalculate handles its own standard exceptions, so the
    // unblocking after it is reached even when it fails.
    mainWindow->Block_SignalDataToHistogram(true);
    AlignChannelsCalculate();
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    // Only a panel opened for ROI work goes back to previews. One opened for the whole image keeps
    // the flag.
    if (!processAllImage)
        wholeImage = false;
    session->ok->setEnabled(true);
    alignAuto->setEnabled(true);
    // The offsets now cover the full image. In ROI mode the next change of a box brings a preview
    // and enables this button again.
    session->doAll->setEnabled(false);
}

// Sets the four offsets to zero and brings back the unshifted picture. Shift max and the move step
// are user settings and keep their values.
void userWidgets::AlignChannelsReset()
{
    mainWindow->TextDisplayClear();
    const QList<QDoubleSpinBox*> boxes = {alignRedX, alignRedY, alignBlueX, alignBlueY};
    QList<bool> blocked;
    for (QDoubleSpinBox* box : boxes) {
        // The earlier blocked state of each box is stored in the same order as boxes, so the last
        // loop can restore it by index. Without the blocking, each cleared box would start a
        // calculation.
        blocked << box->blockSignals(true);
        box->setValue(0.0);
    }
    session->ok->setEnabled(false);
    alignAuto->setEnabled(true);
    session->doAll->setEnabled(false);
    TextDisplay_MainWindow(QStringLiteral("Not modified :     Shift Max   and   XY Step"));
    UpdateInitialScene();
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->blockSignals(blocked[i]);
}

// Accepts the result and reports the offsets read from the boxes; it does not shift anything
// itself.
void userWidgets::AlignChannelsOk()
{
    mainWindow->TextDisplayClear();
    const double rx = alignRedX->value(), ry = alignRedY->value();
    const double bx = alignBlueX->value(), by = alignBlueY->value();
    PanelSession::Family family;
    if (rx != 0.0 || ry != 0.0 || bx != 0.0 || by != 0.0)
        family.doneLine = QStringLiteral("--->  OK  Channels Aligned :   RED dxdy :   %1   %2         BLUE dxdy :   %3   %4")
                              .arg(Number(rx), Number(ry), Number(bx), Number(by));
    else
        family.doneLine = QStringLiteral("Channels Aligned :   no adjustment done / no shift !");
    // The closing line has to be handed over before Ok is called, as it is set nowhere else here.
    session->SetFamily(family);
    session->Ok();
}

// Used by the Cancel button and by foreignClose. The callback is cleared first, so it no longer
// leads back here while the cancel is running.
void userWidgets::AlignChannels_Cancel()
{
    foreignClose = nullptr;
    GammaCalculate_Cancel();
}

// The direction buttons: each changes one box, whose change recomputes.
void userWidgets::AlignChannelsChangeAlignmentR1() { alignRedY->setValue(alignRedY->value() - alignMoveStep->value()); }
// Left lowers X by the move step. At the limit of the box the value stays the same, no signal is
// sent and nothing is recalculated.
void userWidgets::AlignChannelsChangeAlignmentR2() { alignRedX->setValue(alignRedX->value() - alignMoveStep->value()); }
void userWidgets::AlignChannelsChangeAlignmentR4() { alignRedX->setValue(alignRedX->value() + alignMoveStep->value()); }
// Down raises Y, because image rows are counted from the top.
void userWidgets::AlignChannelsChangeAlignmentR5() { alignRedY->setValue(alignRedY->value() + alignMoveStep->value()); }
// The blue methods mirror the red ones: 1 and 5 change Y, 2 and 4 change X, and 3 clears both.
void userWidgets::AlignChannelsChangeAlignmentB1() { alignBlueY->setValue(alignBlueY->value() - alignMoveStep->value()); }
void userWidgets::AlignChannelsChangeAlignmentB2() { alignBlueX->setValue(alignBlueX->value() - alignMoveStep->value()); }
void userWidgets::AlignChannelsChangeAlignmentB4() { alignBlueX->setValue(alignBlueX->value() + alignMoveStep->value()); }
void userWidgets::AlignChannelsChangeAlignmentB5() { alignBlueY->setValue(alignBlueY->value() + alignMoveStep->value()); }

// Clears both red offsets and leaves blue alone. With signals blocked the two changes cost one
// calculation instead of two, and no picture with only X cleared appears in between.
void userWidgets::AlignChannelsChangeAlignmentR3()
{
    for (QDoubleSpinBox* box : {alignRedX, alignRedY}) {
        const bool blocked = box->blockSignals(true);
        box->setValue(0.0);
        box->blockSignals(blocked);
    }
    AlignChannelsCalculate();
}

void userWidgets::AlignChannelsChangeAlignmentB3()
{
    for (QDoubleSpinBox* box : {alignBlueX, alignBlueY}) {
        const bool blocked = box->blockSignals(true);
        box->setValue(0.0);
        box->blockSignals(blocked);
    }
    // Called by hand because the blocked boxes sent no signal. It therefore also runs when both
    // offsets were already zero.
    AlignChannelsCalculate();
}
