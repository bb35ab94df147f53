/*
 * Lets the user choose a region of the viewer's image and puts it into the main window's copy
 * buffer. The region lives in two places, the four limit boxes and the scene's ROI. A box change
 * goes through CropDisplaySize to the scene, and a finished mouse rectangle comes back through
 * SelectRealTime to the boxes. Boxes count from 1 with both ends included, while the ROI counts
 * from 0 with a width and height. The constructor builds no controls, so CreateGUI has to run
 * before anything else is used.
 */
#include "view/FileViewWidget.h"

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Roi.h"
#include "view/FileViewDialog.h"
#include "view/SceneDialog.h"

#include <QCloseEvent>
#include <QGraphicsLineItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include "app/widgets/ScreenPlacement.h"

namespace {
// The minimum of 1 matches the 1-based limits. The range must be set before the value, because a
// new QSpinBox stops at 99 and would cut a larger limit down to that.
QSpinBox* LimitBox(QWidget* parent, int maximum, int value, int step)
{
    auto* box = new QSpinBox(parent);
    box->setFixedSize(60, 22);
    box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    box->setRange(1, maximum);
    box->setValue(value);
    box->setSingleStep(step);
    return box;
}

QGroupBox* PlainGroup(QWidget* parent, const char* style)
{
    auto* group = new QGroupBox(parent);
    group->setTitle(QString());
    group->setStyleSheet(QString::fromLatin1(style));
    return group;
}

// The five rows share 220 px: each box keeps only a thin margin round its
// controls, so the limit boxes and the labels get their whole height.
QBoxLayout* ThinRow(QGroupBox* group, int side = 6)
{
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(side, 2, side, 2);
    return row;
}

// Callers pass the shorter image side, so a 1920 x 1080 image gives 1080 and a step of 5.
int StepForSide(int m)
{
    if (m <= 199)
        return 1;
    if (m <= 499)
        return 2;
    if (m <= 1499)
        return 5;
    if (m <= 4999)
        return 10;
    if (m <= 9999)
        return 25;
    return 1;
}

const char* const kBoxStyle = "background-color: rgb(200, 200, 200);";
const char* const kButtonBoxStyle = "background-color: rgb(210, 210, 210);";
}  // namespace

// The owner is dereferenced here and so must not be null. It also becomes the Qt parent, which
// deletes this window if it is still open when the viewer goes.
FileViewWidget::FileViewWidget(FileViewDialog* owner)
    : QDialog(owner), viewer(owner), mainWindow(owner->GetMainWindow())
{
}

// Only the guarded main window pointer is used here. When the viewer deletes this window as its
// child, the FileViewDialog part of the viewer is already destroyed and its methods can no longer
// be called.
FileViewWidget::~FileViewWidget()
{
    // Also when the viewer closes with this window open.
    if (mainWindow)
        mainWindow->setEnabled(true);
}

void FileViewWidget::CreateGUI()
{
    setFixedSize(300, 220);
    ScreenPlacement_Move(this, QPoint(600, 500));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    setWindowTitle(QStringLiteral(" Copy an Image or ROI "));
    WindowFrame_Set(this);
    // Closing deletes the object, so it has to be created with new, and no pointer to it may be
    // used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);

    // The size is read once and sets the box ranges, so the viewer has to show its image before
    // this point and keep it while the window is open.
    imageWidth = viewer->Image().cols;
    imageHeight = viewer->Image().rows;
    step = StepForSide(std::min(imageWidth, imageHeight));

    top = LimitBox(this, imageHeight, 1, step);
    bottom = LimitBox(this, imageHeight, imageHeight, step);
    left = LimitBox(this, imageWidth, 1, step);
    right = LimitBox(this, imageWidth, imageWidth, step);

    QGroupBox* hintBox = PlainGroup(this, kBoxStyle);
    auto* hint = new QLabel(tr("Adjust limits or select ROI by mouse"), hintBox);
    hint->setFixedWidth(200);
    hint->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); "));
    // The hint's 200 px take the whole column.
    ThinRow(hintBox, 0)->addWidget(hint);
    QGroupBox* topBox = PlainGroup(this, kBoxStyle);
    ThinRow(topBox)->addWidget(top);
    QGroupBox* sidesBox = PlainGroup(this, kBoxStyle);
    QBoxLayout* sidesLayout = ThinRow(sidesBox);
    sidesLayout->addWidget(left);
    sidesLayout->addWidget(right);
    QGroupBox* bottomBox = PlainGroup(this, kBoxStyle);
    ThinRow(bottomBox)->addWidget(bottom);

    QGroupBox* buttonBox = PlainGroup(this, kButtonBoxStyle);
    buttonBox->setFixedSize(80, 200);
    auto* buttons = new QVBoxLayout(buttonBox);
    // The buttons start without a parent. Adding them to the layout of buttonBox gives them one,
    // and with it an owner.
    buttonOk = new StandardButton(tr("Ok"), 55, 20);
    buttonCancel = new StandardButton(tr("Cancel"), 55, 20);
    buttonSelectAll = new StandardButton(tr("SelectAll"), 55, 20);
    for (StandardButton* b : {buttonOk, buttonCancel, buttonSelectAll}) {
        // Clicking a button then leaves the keyboard focus in the limit box being edited.
        b->setFocusPolicy(Qt::NoFocus);
    }
    stepBox = new QSpinBox(buttonBox);
    stepBox->setFixedSize(60, 22);
    stepBox->setRange(1, 1000);
    stepBox->setSingleStep(1);
    stepBox->setValue(step);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    buttons->addSpacing(30);
    buttons->addWidget(buttonSelectAll);
    buttons->addSpacing(20);
    buttons->addWidget(new QLabel(QStringLiteral("Step DX DY"), buttonBox));
    buttons->addWidget(stepBox);

    QGroupBox* sizeBox = PlainGroup(this, kButtonBoxStyle);
    sizeLabel = new QLabel(sizeBox);
    sizeLabel->setFixedWidth(170);
    sizeLabel->setText(QStringLiteral("W x H :  %1  x  %2 pixels").arg(imageWidth).arg(imageHeight));
    ThinRow(sizeBox)->addWidget(sizeLabel);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(4);
    grid->addWidget(hintBox, 0, 0);
    grid->addWidget(topBox, 1, 0);
    grid->addWidget(sidesBox, 2, 0);
    grid->addWidget(bottomBox, 3, 0);
    grid->addWidget(sizeBox, 4, 0);
    grid->addWidget(buttonBox, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);

    viewer->EnableContextualAction(2, false);
    // Disabling a widget also disables its children, including dialogs parented to it. A window
    // can be enabled on its own afterwards, so the viewer is switched on again after the main
    // window goes off, not before.
    viewer->GetMainWindow()->setEnabled(false);
    viewer->setEnabled(true);

    // The order matters: an existing selection first fills the boxes, then gets redrawn from them.
    // The other way round, the boxes would still hold the full image and overwrite the user's
    // selection. The signals are connected only afterwards, so this setup triggers no extra
    // redraws.
    SelectRealTime();
    CropDisplaySize();

    connect(viewer->GetScene(), &SceneDialog::signal_RectDrawingFinishedByUser, this, &FileViewWidget::SelectRealTime);
    for (QSpinBox* box : {left, right, top, bottom})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &FileViewWidget::CropDisplaySize);
    connect(stepBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &FileViewWidget::CropChangeStep);
    connect(buttonOk, &QPushButton::clicked, this, &FileViewWidget::SelectROI_OK);
    connect(buttonSelectAll, &QPushButton::clicked, this, &FileViewWidget::SelectAll);
    connect(buttonCancel, &QPushButton::clicked, this, &FileViewWidget::SelectRoi_Cancel);
}

void FileViewWidget::TextDisplay(const QString& text)
{
    viewer->GetMainWindow()->TextDisplay(text);
}

// Ok and Cancel run this directly and again through closeEvent. That does no harm, as it only
// switches things on.
void FileViewWidget::GiveBackMainWindow()
{
    viewer->EnableContextualActionAll(true);
    viewer->GetMainWindow()->setEnabled(true);
}

// The test is by size alone: a rectangle as wide and high as the image is removed, and a smaller
// one stays visible in the viewer.
void FileViewWidget::ClearWholeImageSelection()
{
    cv::Rect roi;
    if (viewer->GetScene()->GetROI(roi) && roi.width == imageWidth && roi.height == imageHeight) {
        viewer->GetScene()->RemoveOverlayItems();
        viewer->GetScene()->ClearROI();
    }
}

void FileViewWidget::SelectROI_OK()
{
    GiveBackMainWindow();
    cv::Rect roi;
    if (!viewer->GetScene()->GetROI(roi)) {
        TextDisplay(QStringLiteral("Warning :   reselect !"));
        return;
    }
    // Checked before the buffer is touched, so a refused selection leaves the earlier copy in
    // place.
    if (Calculate::Size_Exceeds(roi.width, roi.height, 250000000.0)) {
        TextDisplay(QStringLiteral("Warning :   selection is too large image  -->  reselect !"));
        return;
    }
    // roi is a local copy, so clearing the scene's selection does not affect the crop that
    // follows. The crop needs roi to lie inside the image, otherwise OpenCV throws.
    ClearWholeImageSelection();
    // The buffer shares the viewer's pixels: the viewer never changes its image.
    viewer->GetMainWindow()->CopyBuffer() = viewer->Image()(roi);
    TextDisplay(QStringLiteral("OK :   Copy done  -->   %1 x %2  pixels    ( use  Paste  in menu  Edit ) ")
                    .arg(roi.width)
                    .arg(roi.height));
    close();
}

void FileViewWidget::SelectAll()
{
    const QList<QSpinBox*> boxes = {left, right, top, bottom};
    const int values[4] = {1, imageWidth, 1, imageHeight};
    for (int i = 0; i < 4; ++i) {
        // Without blocking, each changed box would run CropDisplaySize with a mix of old and new
        // limits. One call after the loop draws the final state.
        boxes[i]->blockSignals(true);
        boxes[i]->setValue(values[i]);
        boxes[i]->blockSignals(false);
    }
    CropDisplaySize();
}

void FileViewWidget::SelectRoi_Cancel()
{
    ClearWholeImageSelection();
    TextDisplay(QStringLiteral("Copy Cancelled"));
    GiveBackMainWindow();
    close();
}

// Converts the 0-based ROI into 1-based inclusive limits: x = 10 with width 5 gives left 11 and
// right 15. Without a selection, boxes and label keep what they show.
void FileViewWidget::SelectRealTime()
{
    cv::Rect roi;
    if (!viewer->GetScene()->GetROI(roi))
        return;
    const QList<QSpinBox*> boxes = {left, right, top, bottom};
    const int values[4] = {roi.x + 1, roi.x + roi.width, roi.y + 1, roi.y + roi.height};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->blockSignals(true);
        boxes[i]->setValue(values[i]);
        boxes[i]->blockSignals(false);
    }
    sizeLabel->setText(QStringLiteral("W x H :   %1  x  %2 pixels").arg(roi.width).arg(roi.height));
}

// Turns the limits back into a 0-based rectangle: left 11 and right 15 become l = 10, r = 14 and w
// = 5. Crossed limits are swapped in the local values only, so left 15 and right 11 select the
// same columns while the boxes stay as typed.
void FileViewWidget::CropDisplaySize()
{
    int l = left->value() - 1, r = right->value() - 1, t = top->value() - 1, b = bottom->value() - 1;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const int w = std::min(r - l + 1, imageWidth);
    const int h = std::min(b - t + 1, imageHeight);
    sizeLabel->setText(QStringLiteral("W x H :  %1  x  %2 pixels").arg(w).arg(h));
    SceneDialog* scene = viewer->GetScene();
    // The old rectangle and centre lines must go first, or a new set would pile up on each change.
    scene->RemoveOverlayItems();
    const QColor color(50, 200, 255);
    QPen pen(color, 0, Qt::SolidLine);
    // A cosmetic pen keeps its thickness on screen whatever the zoom of the view.
    pen.setCosmetic(true);
    QColor fill = color;
    fill.setAlpha(40);
    scene->addRect(QRectF(l, t, w, h), pen, QBrush(fill));
    scene->addLine(l + w / 2, t, l + w / 2, t + h, pen);
    scene->addLine(l, t + h / 2, l + w, t + h / 2, pen);
    const cv::Rect rect = Calculate::QRectFToRect(QRectF(l, t, w, h));
    if (rect.area() >= 1)
        scene->SetROI(rect);
    else
        scene->ClearROI();
}

void FileViewWidget::CropChangeStep(int newStep)
{
    for (QSpinBox* box : {left, right, top, bottom})
        box->setSingleStep(newStep);
}

// QDialog would reject on Esc and press the default button on Enter. Ignoring keys that reach the
// dialog keeps it open until a button or the title bar closes it.
void FileViewWidget::keyPressEvent(QKeyEvent*)
{
}

// Covers the title bar as well as Ok and Cancel. The viewer still exists here, so its context
// entries can be restored, which the destructor cannot do.
void FileViewWidget::closeEvent(QCloseEvent* event)
{
    GiveBackMainWindow();
    event->accept();
}
