// The text and frame panel: a frame around the image and a block of text
// painted on the viewer's picture of it, merged into the image at Ok.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <exception>

#include "app/MainWindow.h"
#include "app/SimpleDialog.h"
#include "app/StyledWidgets.h"
#include "app/widgets/WindowFrame.h"
#include "batch/Dialog_AddText.h"
#include "calculate/Calculate_AddTextChain.h"
#include "io/AddTextBatch.h"
#include "io/OpenedStream.h"
#include "io/TextStamp.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Used for the painted text and for the copy in the note, so both are formatted with the same
// limit.
constexpr int kTextLimit = 2000;
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";
const char* const kWhite = "background-color: rgb(255, 255, 255);";
const QColor kGridColour(255, 10, 255);

// The frame of the controls, at the image's own depth.
AddTextChainValues FrameValues(const userWidgets* p)
{
    // The braces fill the structure by position. If its fields were reordered, the widths would be
    // swapped without a compiler error.
    return {p->addTextTop->value(), p->addTextBottom->value(), p->addTextSide->value(), p->addTextFill->value(), false};
}

// The range is set before the value: a new spin box stops at 99, so a start value of 235 would be
// cut if it came first.
QSpinBox* ValueBox(int minimum, int maximum, int step, int value, const char* style = kWhite)
{
    auto* box = new QSpinBox;
    box->setFixedSize(55, 22);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

// Without a style the label takes the background of the group it is placed in.
QLabel* FixedLabel(const QString& text, int width, int height = 22, const char* style = nullptr)
{
    auto* label = new QLabel(text);
    label->setFixedSize(width, height);
    if (style)
        label->setStyleSheet(QLatin1String(style));
    return label;
}

QGroupBox* PlacedGroup(QWidget* parent, const QString& title, const QRect& place, const char* style)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(place);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

// The colour of three 8-bit boxes; invalid when one exceeds 255.
QColor BoxesColour(const QSpinBox* red, const QSpinBox* green, const QSpinBox* blue)
{
    // QColor() is invalid, which callers can test. The colour boxes of this panel end at 255, so
    // they do not reach this case by themselves.
    if (red->value() > 255 || green->value() > 255 || blue->value() > 255)
        return QColor();
    return QColor(red->value(), green->value(), blue->value());
}

// The pane's text without its trailing white space.
QString TrailingTrimmed(const QString& text)
{
    // Only the end is cut, so an indent on the first line stays. Testing end > 0 first keeps the
    // index valid when the whole text is white space, and the result is then empty.
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

}  // namespace

// Sets up the panel and the state its methods share. initialImage is the untouched copy,
// firstWorkImage that image with the frame, displayPixmap the picture with the text painted on it,
// and textRect the painted area. Until AddText_Ok merges them, the text exists in the picture
// alone, so it can be moved or removed without touching any samples.
void userWidgets::CreateGUI_AddText()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(615, 320), QStringLiteral(" Add Text and a Frame to image "), QPoint(720, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(235, 235, 235);"));

    // Frame.
    QGroupBox* frameBox = PlacedGroup(this, QStringLiteral(" Add a Frame"), QRect(10, 5, 520, 50),
                                      "background-color: rgb(210, 235, 210);");
    addTextTop = ValueBox(0, 1000, 10, 0);
    addTextBottom = ValueBox(0, 1000, 10, 0);
    addTextSide = ValueBox(0, 1000, 10, 0);
    addTextFill = ValueBox(0, 255, 10, 65, "background-color: rgb(235, 255, 235);");
    auto* frameRow = new QHBoxLayout(frameBox);
    frameRow->setContentsMargins(9, 2, 9, 2);
    frameRow->addWidget(addTextTop);
    frameRow->addWidget(addTextBottom);
    frameRow->addWidget(FixedLabel(QStringLiteral("Up Down (pix)"), 78));
    frameRow->addStretch();
    frameRow->addWidget(addTextSide);
    frameRow->addWidget(FixedLabel(QStringLiteral("Left=Right (pix)"), 78));
    frameRow->addStretch();
    frameRow->addWidget(addTextFill);
    frameRow->addWidget(FixedLabel(QStringLiteral("Fill 0-255 ADU"), 78));
    frameRow->addStretch();

    // Buttons.
    QGroupBox* buttonBox = PlacedGroup(this, QString(), QRect(535, 5, 75, 195), kGroupGrey);
    addTextOk = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* update = new StandardButton(QStringLiteral("Update"), 55, 20);
    SetStyleButton_Yellow(update);
    auto* noText = new StandardButton(QStringLiteral("No Text"), 55, 20);
    noText->setToolTip(QStringLiteral("Remove the Text"));
    auto* noFrame = new StandardButton(QStringLiteral("No Frame"), 55, 20);
    noFrame->setToolTip(QStringLiteral("Remove the Frame"));
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* batch = new StandardButton(QStringLiteral("BATCH"), 55, 20);
    SetStyleButton_Blue(batch);
    batch->setToolTip(QStringLiteral("Start a dialog for a Batch"));
    auto* buttonColumn = new QVBoxLayout(buttonBox);
    buttonColumn->addWidget(addTextOk);
    buttonColumn->addSpacing(5);
    buttonColumn->addWidget(update);
    buttonColumn->addSpacing(10);
    buttonColumn->addWidget(noText);
    buttonColumn->addSpacing(2);
    buttonColumn->addWidget(noFrame);
    buttonColumn->addSpacing(10);
    buttonColumn->addWidget(cancel);
    buttonColumn->addSpacing(30);
    buttonColumn->addWidget(batch);
    buttonColumn->addSpacing(5);

    // Text pane.
    addTextPane = new QPlainTextEdit(this);
    addTextPane->setGeometry(10, 60, 520, 140);
    addTextPane->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 235);"));
    addTextPane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    addTextPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // These lines are ordinary content, not a placeholder: they are painted like any other text
    // until the user replaces them.
    addTextPane->setPlainText(QStringLiteral("--> Double click on image to write or move the text !\n"
                                             "--> Click  'Update'  for Text or Frame modification.\n"
                                             "--> To copy-paste the text, use :   Ctrl + C    Ctrl + V   Ctrl + X"
                                             "    Ctrl + A ..."));

    // Font.
    QGroupBox* fontBox = PlacedGroup(this, QString(), QRect(10, 205, 330, 50), kGroupGrey);
    auto* fontButton = new StandardButton(QStringLiteral("Font"), 55, 20);
    addTextFamily = FixedLabel(QString(), 130, 22, "background-color: rgb(245, 245, 245);");
    // The range also limits the size computed for the image further down: a value above 150 is
    // shown as 150.
    addTextSize = ValueBox(6, 150, 1, 12);
    auto* fontRow = new QHBoxLayout(fontBox);
    fontRow->setContentsMargins(9, 2, 9, 2);
    fontRow->addWidget(fontButton);
    fontRow->addSpacing(5);
    fontRow->addWidget(addTextFamily);
    fontRow->addSpacing(20);
    fontRow->addWidget(FixedLabel(QStringLiteral("Size"), 20, 22, "background-color: rgb(220, 220, 220);"));
    fontRow->addWidget(addTextSize);
    fontRow->addStretch(1);

    // Colour.
    QGroupBox* colourBox =
        PlacedGroup(this, QStringLiteral(" Text luminosity or color  (8 bits values)"), QRect(10, 265, 330, 50), kGroupGrey);
    auto* colourButton = new StandardButton(QStringLiteral("Color"), 55, 20);
    addTextRed = ValueBox(0, 255, 1, 235);
    addTextGreen = ValueBox(0, 255, 1, 235);
    addTextBlue = ValueBox(0, 255, 1, 235);
    auto* colourRow = new QHBoxLayout(colourBox);
    colourRow->setContentsMargins(9, 2, 9, 2);
    colourRow->addWidget(colourButton);
    colourRow->addSpacing(33);
    colourRow->addWidget(addTextRed);
    colourRow->addWidget(FixedLabel(QStringLiteral(" R"), 10));
    colourRow->addSpacing(8);
    colourRow->addWidget(addTextGreen);
    colourRow->addWidget(FixedLabel(QStringLiteral(" G"), 10));
    colourRow->addSpacing(8);
    colourRow->addWidget(addTextBlue);
    colourRow->addWidget(FixedLabel(QStringLiteral(" B"), 10));

    // Alignment.
    QGroupBox* alignBox = PlacedGroup(this, QStringLiteral(" Align Text "), QRect(345, 205, 70, 110), kGroupGrey);
    addTextLeft = new ClassQRadioButton(QStringLiteral("Left"));
    addTextCenter = new ClassQRadioButton(QStringLiteral("Center"));
    addTextRight = new ClassQRadioButton(QStringLiteral("Right"));
    // Set before the alignment buttons are connected, so it causes no painting.
    addTextLeft->setChecked(true);
    auto* alignColumn = new QVBoxLayout(alignBox);
    alignColumn->setContentsMargins(4, 4, 2, 4);
    alignColumn->addWidget(addTextLeft);
    alignColumn->addWidget(addTextCenter);
    alignColumn->addWidget(addTextRight);

    // Fine moves.
    QGroupBox* moveBox = PlacedGroup(this, QStringLiteral("    Move Fine  X  Y "), QRect(420, 205, 110, 110), kGroupGrey);
    const MovePadButtons pad = FilterPanel_MovePad(moveBox);
    QPushButton* up = pad.up;
    QPushButton* left = pad.left;
    QPushButton* zero = pad.zero;
    QPushButton* right = pad.right;
    QPushButton* down = pad.down;

    // Position.
    QGroupBox* positionBox = PlacedGroup(this, QStringLiteral(" Move  x  y "), QRect(535, 205, 75, 110), kGroupGrey);
    // Positions are pixels of the framed picture, counted from its top left corner. The box ends
    // at 9999 whatever the image size, so a position can lie outside the image.
    addTextX = ValueBox(0, 9999, 2, 0);
    addTextY = ValueBox(0, 9999, 2, 0);
    auto* positionColumn = new QVBoxLayout(positionBox);
    positionColumn->addWidget(addTextX);
    positionColumn->addWidget(addTextY);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    const cv::Mat& current = stream->currentImage;
    // The first text size follows the image's dimensions, so the text starts in proportion to the
    // picture.
    const int size = AddText_InitialPixelSize(current.cols, current.rows);
    textFont = QFont(QStringLiteral("Arial Black"));
    textFont.setPixelSize(size);
    // The family and size the system really gives, when that font is missing.
    const QFontInfo resolved(textFont);
    addTextFamily->setText(resolved.family());
    // The number box is what painting reads later, so it has to show the size really obtained, not
    // the one asked for.
    addTextSize->setValue(resolved.pixelSize());

    mainWindow->MenuBar_EnableMenus(false);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    // Enabled after all the contextual actions are switched off; in the other order this one would
    // be lost as well.
    mainWindow->MenuBar_EnableContextualAction(ContextAction_CenterView, true);
    Scene* scene = mainWindow->GetScene();
    scene->ClearROI();
    scene->RemoveOverlayItems();
    // The plain 8-bit picture of the image, which the level widgets cannot
    // change while the panel is open.
    mainWindow->GetVisu()->ResetLevelsAndDisplayFrame();
    mainWindow->GetVisu()->LockVisuSlots(true);
    // A deep copy is needed here: a plain assignment of a cv::Mat shares its pixels, and each
    // repaint starts again from this image.
    initialImage = current.clone();
    // In this mode the scene reports positions in place of drawing a region. Both ways of closing
    // the panel set the Rect mode again.
    scene->SetDrawingMode(SceneDrawingMode::ClickPosition, 0, 99999);
    connect(scene, &Scene::signal_PositionDoubleClicked, this, &userWidgets::AddText_Position);
    // An empty rectangle stands for no painted text, and AddText_Ok relies on that.
    textRect = cv::Rect();
    addTextOk->setEnabled(false);
    firstWorkImage.release();
    // With a single channel, only the red box can be typed in. Painting still takes the lightness
    // of all three boxes.
    if (initialImage.channels() == 1) {
        addTextGreen->setEnabled(false);
        addTextBlue->setEnabled(false);
    }
    scene->DrawGrid(kGridColour);
    foreignClose = [this] { AddText_Cancel(); };

    // The connections come last, so the start values set above do not trigger a repaint.
    connect(update, &QPushButton::clicked, this, &userWidgets::AddText_WriteTextAndFrame);
    for (QRadioButton* align : {addTextLeft, addTextRight, addTextCenter})
        connect(align, &QRadioButton::released, this, &userWidgets::AddText_WriteTextAndFrame);
    // A new x or y repaints at once. Frame widths, text size and colour boxes are not connected,
    // so typing in them waits for Update or another action that repaints.
    connect(addTextX, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::AddText_WriteTextAndFrame);
    connect(addTextY, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::AddText_WriteTextAndFrame);
    connect(up, &QPushButton::clicked, this, &userWidgets::AddText_ButtonMoveChannelUp);
    connect(left, &QPushButton::clicked, this, &userWidgets::AddText_ButtonMoveChannelLeft);
    connect(zero, &QPushButton::clicked, this, &userWidgets::AddText_ButtonMoveChannelReset);
    connect(right, &QPushButton::clicked, this, &userWidgets::AddText_ButtonMoveChannelRight);
    connect(down, &QPushButton::clicked, this, &userWidgets::AddText_ButtonMoveChannelDown);
    connect(fontButton, &QPushButton::clicked, this, &userWidgets::AddText_ChooseFont);
    connect(colourButton, &QPushButton::clicked, this, &userWidgets::AddText_SelectedColor);
    connect(noText, &QPushButton::clicked, this, &userWidgets::AddText_ClearText);
    connect(noFrame, &QPushButton::clicked, this, &userWidgets::AddText_ClearFrame);
    connect(batch, &QPushButton::clicked, this, &userWidgets::AddText_BatchDialog);
    connect(addTextOk, &QPushButton::clicked, this, &userWidgets::AddText_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::AddText_Cancel);
}

// The central repaint, reached from nearly every control. It rebuilds the frame from initialImage,
// displays it, paints the text on a copy of that picture and puts the copy in the scene. Since it
// starts from the untouched image each time, frames and texts do not pile up.
void userWidgets::AddText_WriteTextAndFrame()
{
    try {
        OpenedStream* stream = mainWindow->GetOpenedStream();
        Scene* scene = mainWindow->GetScene();
        // The old picture still carries the previous text, so it is dropped before the framed
        // image is displayed again.
        stream->displayPixmap = QPixmap();
        // Cleared before painting, so that after a failed or skipped painting the rectangle does
        // not describe the older text.
        textRect = cv::Rect();
        Calculate::AddTextChain_Apply(initialImage, firstWorkImage, FrameValues(this));
        mainWindow->Set_CurrentImageAndInfos(firstWorkImage, true, false);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, false, false);

        QString text;
        FormatTextLines(addTextPane->toPlainText(), text, kTextLimit);
        if (!text.isEmpty()) {
            // The pane takes over the formatted text, so it shows exactly what is painted. Qt
            // clears the pane's undo history at this call.
            addTextPane->setPlainText(text);
            QColor colour = BoxesColour(addTextRed, addTextGreen, addTextBlue);
            if (initialImage.channels() == 1) {
                // Lightness is the middle of the largest and the smallest component: 200, 100, 50
                // gives (200 + 50) / 2 = 125, and the text is painted in 125, 125, 125.
                const int grey = colour.lightness();
                colour = grey > 255 ? QColor() : QColor(grey, grey, grey);
            }
            // Left needs no test: it is the case where neither of the other two is checked.
            const int alignment = AddText_AlignmentFlag(addTextCenter->isChecked(), addTextRight->isChecked());
            // A grey picture is indexed: painting needs 32 bits.
            QPixmap painted = QPixmap::fromImage(stream->displayPixmap.toImage().convertToFormat(QImage::Format_RGB32));
            QFont font = textFont;
            // The null test comes first, so no painter is opened on an empty picture. textRect
            // goes in empty and comes back as the area painted.
            const bool drawn = !painted.isNull()
                               && DrawTextOnPixmap(painted, text, font, addTextSize->value(), colour, textRect,
                                                   QPointF(addTextX->value(), addTextY->value()), alignment);
            if (drawn) {
                addTextOk->setEnabled(true);
                // The scene is emptied before it gets the painted picture, which removes the grid
                // as well.
                scene->RemoveAllItems();
                scene->ResetSceneWithImage(painted);
                // AddText_Ok reads the text from this picture, so it must be the same one that the
                // scene shows.
                stream->displayPixmap = painted;
            } else {
                addTextOk->setEnabled(false);
            }
        }
        // Drawn last, since resetting the scene removes its items. The grid is a scene item and is
        // not part of displayPixmap, so it is not merged into the image.
        scene->DrawGrid(kGridColour);
    } catch (const std::exception&) {
        // The error is reported and the panel stays open, so the user can change the values or
        // cancel.
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in AddText_WriteTextAndFrame "), QMessageBox::Critical,
                                        QPoint(500, 190));
    }
}

// Takes the double-clicked point as the new text position. Fractions are cut off: a click at
// 120.7, 64.2 sets 120 and 64.
void userWidgets::AddText_Position()
{
    const QPointF point = mainWindow->GetScene()->pressPoint;
    // Without the block, each changed box would repaint by itself, the first time with the new x
    // and the old y. One repaint follows when both are set.
    const bool xBlocked = addTextX->blockSignals(true);
    const bool yBlocked = addTextY->blockSignals(true);
    addTextX->setValue(static_cast<int>(point.x()));
    addTextY->setValue(static_cast<int>(point.y()));
    addTextX->blockSignals(xBlocked);
    addTextY->blockSignals(yBlocked);
    AddText_WriteTextAndFrame();
}

// Picture rows grow downwards, so moving up subtracts. The box stops at 0: from 3, the step of 5
// ends at 0.
void userWidgets::AddText_ButtonMoveChannelUp()
{
    addTextY->setValue(addTextY->value() - 5);
    // A changed value has already repainted through valueChanged. This call also repaints when the
    // box was at its limit and sent no signal, so other pending edits show up too.
    AddText_WriteTextAndFrame();
}

// The pad moves by 5 pixels, against 2 for the arrows of the x and y boxes. At the left edge the
// value stays at 0.
void userWidgets::AddText_ButtonMoveChannelLeft()
{
    addTextX->setValue(addTextX->value() - 5);
    AddText_WriteTextAndFrame();
}

// Returns the text to the top left corner of the framed picture, not to where it was first placed.
void userWidgets::AddText_ButtonMoveChannelReset()
{
    addTextX->setValue(0);
    addTextY->setValue(0);
    AddText_WriteTextAndFrame();
}

// The upper limit is the box's 9999, not the image width, so repeated steps can carry the text
// past the right edge.
void userWidgets::AddText_ButtonMoveChannelRight()
{
    addTextX->setValue(addTextX->value() + 5);
    AddText_WriteTextAndFrame();
}

// Adds, because rows are counted from the top.
void userWidgets::AddText_ButtonMoveChannelDown()
{
    addTextY->setValue(addTextY->value() + 5);
    AddText_WriteTextAndFrame();
}

// Lets the user pick family, style and size in one dialog, then repaints with the result.
void userWidgets::AddText_ChooseFont()
{
    QFont start(addTextFamily->text());
    // The dialog counts in points while the panel counts in pixels. The number is carried over
    // unchanged in both directions: 24 in the box opens as 24 points, and choosing 24 points gives
    // text 24 pixels high.
    start.setPointSize(addTextSize->value());
    bool accepted = false;
    // Qt's own dialog: the same on every desktop.
    const QFont chosen = QFontDialog::getFont(&accepted, start, this, QString(), QFontDialog::DontUseNativeDialog);
    // A cancelled dialog leaves font, size and picture untouched.
    if (!accepted)
        return;
    textFont = chosen;
    // The size chosen in points is the text's size in pixels.
    const int size = chosen.pointSize() > 0 ? chosen.pointSize() : addTextSize->value();
    // A font has either a point size or a pixel size, and setting one replaces the other.
    // pointSize() gives -1 for a font sized in pixels, hence the fallback to the box above.
    textFont.setPixelSize(size);
    // Shows the family that the system really uses, which can differ from the name chosen.
    addTextFamily->setText(QFontInfo(textFont).family());
    const bool blocked = addTextSize->blockSignals(true);
    // The box holds 6 to 150. A choice of 200 becomes 150 here, and that is the size handed to the
    // painting.
    addTextSize->setValue(size);
    addTextSize->blockSignals(blocked);
    AddText_WriteTextAndFrame();
}

// Offers the current boxes as the start colour and writes the choice back into them. The boxes
// remain the one source that painting reads.
void userWidgets::AddText_SelectedColor()
{
    const QColor chosen =
        QColorDialog::getColor(BoxesColour(addTextRed, addTextGreen, addTextBlue), this,
                               QStringLiteral("Select a color : for monochrome use-up down slider !"),
                               QColorDialog::DontUseNativeDialog);
    // The dialog returns an invalid colour when it is cancelled.
    if (!chosen.isValid())
        return;
    if (initialImage.channels() == 1) {
        // The same value goes into all three boxes. The lightness of three equal components is
        // that value, so the repaint gets the same grey: 125, 125, 125 gives 125.
        const int lightness = chosen.lightness();
        addTextRed->setValue(lightness);
        addTextGreen->setValue(lightness);
        addTextBlue->setValue(lightness);
        TextDisplay_MainWindow(QStringLiteral("Image is monochrome : lightness applied !"));
    } else {
        addTextRed->setValue(chosen.red());
        addTextGreen->setValue(chosen.green());
        addTextBlue->setValue(chosen.blue());
    }
    // The colour boxes are not connected to painting, so the three new values cause this single
    // repaint.
    AddText_WriteTextAndFrame();
}

// Empties the pane and takes the text off the picture. A frame is kept if there is one; otherwise
// the initial image comes back.
void userWidgets::AddText_ClearText()
{
    const AddTextChainValues frame = FrameValues(this);
    addTextPane->clear();
    if (frame.HasFrame()) {
        OpenedStream* stream = mainWindow->GetOpenedStream();
        // The text was painted on the displayed picture alone, so showing the framed image again
        // is enough to remove it.
        Calculate::AddTextChain_Apply(initialImage, firstWorkImage, frame);
        mainWindow->Set_CurrentImageAndInfos(firstWorkImage, true, false);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, false, false);
        addTextOk->setEnabled(true);
    } else {
        UpdateInitialScene();
        addTextOk->setEnabled(false);
        mainWindow->GetScene()->DrawGrid(kGridColour);
    }
}

// Sets the three widths to 0, keeps the fill level, and repaints once. The text keeps its x and y
// but lands elsewhere on the photo: with a side of 50, x = 120 lies over image column 70, and
// without the frame it lies over column 120.
void userWidgets::AddText_ClearFrame()
{
    addTextTop->setValue(0);
    addTextBottom->setValue(0);
    addTextSide->setValue(0);
    AddText_WriteTextAndFrame();
}

// Copies the panel's present settings into a record and opens the batch dialog with it. The image
// itself is not changed.
void userWidgets::AddText_BatchDialog()
{
    const QString text = TrailingTrimmed(addTextPane->toPlainText());
    // The pane gets the trimmed text too, so it matches what the batch receives.
    addTextPane->setPlainText(text);
    StructAddTextBatch record;
    record.top = addTextTop->value();
    record.bottom = addTextBottom->value();
    record.side = addTextSide->value();
    record.frameLevel = addTextFill->value();
    record.text = text;
    record.alignment = AddText_AlignmentFlag(addTextCenter->isChecked(), addTextRight->isChecked());
    record.font = textFont;
    record.pixelSize = addTextSize->value();
    record.colour = BoxesColour(addTextRed, addTextGreen, addTextBlue);
    // The position comes from the painted rectangle, not from the x and y boxes, so it is 0, 0 as
    // long as no text has been painted.
    record.positionX = textRect.x;
    record.positionY = textRect.y;
    record.channels = 1;
    // A frame alone or a text alone is enough to go on; the batch is refused when both are
    // missing.
    if (record.top == 0 && record.bottom == 0 && record.side == 0 && text.trimmed().isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Batch Information !"),
                        QStringLiteral("No frame and no text !"), QMessageBox::Ok, this);
        WindowFrame_Set(&box, Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        box.setStyleSheet(QStringLiteral("QLabel{min-width: 120px;}"));
        box.exec();
        return;
    }
    // The record is local and ends with this method, while show() returns at once and the dialog
    // lives on. The dialog therefore has to keep its own copy.
    auto* dialog = new Dialog_AddText(mainWindow, this, record);
    dialog->move(pos() + QPoint(-10, 160));
    dialog->show();
}

// Merges the painted text into the framed image, unlocks the main window, records the undo step,
// copies the text to the note and closes. The merge comes first, so a failure there leaves the
// panel and its locks as they were.
void userWidgets::AddText_Ok()
{
    try {
        // Without a painted area there is nothing to merge, so the panel leaves through
        // AddText_Cancel, which restores the initial image and the menus.
        if (textRect.area() <= 0) {
            TextDisplay_MainWindow(QStringLiteral("Warning :   ' AddText-Frame ' nothing done !"));
            AddText_Cancel();
            return;
        }
        OpenedStream* stream = mainWindow->GetOpenedStream();
        // A separate output keeps firstWorkImage as the base at full depth. Samples inside
        // textRect come from the 8-bit picture: 235 becomes 235 * 257 = 60395 in a 16-bit image.
        cv::Mat output;
        // A 16-bit image stays 16-bit: the painted samples come in at x 257.
        if (!MergeDrawnPixmapIntoMat(firstWorkImage, output, textRect, stream->displayPixmap.toImage())) {
            TextDisplay_MainWindow(QStringLiteral("ERROR ;   AddText_CreateImage ! "));
            return;
        }
        // From here on the merge has succeeded. These steps undo the locks and the drawing mode
        // set in CreateGUI_AddText; one left out would stay in force after the panel has closed.
        mainWindow->MenuBar_EnableMenus(true);
        mainWindow->MenuBar_EnableContextualActionAll(true);
        Scene* scene = mainWindow->GetScene();
        scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
        mainWindow->GetVisu()->LockVisuSlots(false);
        TextDisplay_MainWindow(QStringLiteral("--->   OK :    ' Text-Frame '  done !"));
        mainWindow->Set_CurrentImageAndInfos(output, true, false);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, false, false);
        // The undo step comes before the note, the close after it.
        session->AddUndoStep();

        // The text is kept in the note as well.
        if (!mainWindow->PostIt())
            mainWindow->OpenPostIt_Button();
        // Asked for again because the button call may not have produced a note. In that case the
        // text is simply not copied.
        if (SimpleDialog* note = mainWindow->PostIt()) {
            QString text;
            // Formatted with the same limit as for painting. An empty result adds nothing to the
            // note.
            FormatTextLines(addTextPane->toPlainText(), text, kTextLimit);
            if (!text.isEmpty())
                note->AddText(text);
        }
        // Comes last, since the pane is still read for the note just above.
        session->CloseCommitted();
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in AddText_Ok "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}

// The way out without a result, used by the Cancel button, by foreignClose and by an Ok without
// painted text.
void userWidgets::AddText_Cancel()
{
    // foreignClose calls this very method. Clearing it first keeps a close started by the next
    // line from coming back here.
    foreignClose = nullptr;
    // The lines below still reach the main window through this panel, so the panel object has to
    // outlive this call.
    UpdateInitialSceneAndCancel();
    mainWindow->MenuBar_EnableMenus(true);
    mainWindow->GetVisu()->LockVisuSlots(false);
    mainWindow->MenuBar_EnableContextualActionAll(true);
    // The panel had put the scene in its click mode; this lets regions be drawn again.
    mainWindow->GetScene()->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
}
