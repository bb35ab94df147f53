// Resizing the whole image: by two factors, or to a width and a height.
#include "panels/userWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizeF>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "settings/Settings.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";
// One settings key for both factors, read when the factor panel opens and written or removed by
// ResizeOk. The width and height panel stores nothing.
const char* const kFactorsKey = "ResizeFactors";
// Shared by both panels. TooLargeLine writes the same limit as 250, so a change here needs one
// there too.
const double kPixelLimit = 250000000.0;

QString TooLargeLine()
{
    return QStringLiteral("STOPPED :  resized image is very large  > %1 Mpixels !").arg(250);
}

// The five methods in a column, the given one checked.
QGroupBox* MethodsBox(QWidget* panel, const QStringList& texts, int checked, const QSize& size,
                      const char* style, QList<QRadioButton*>& out)
{
    auto* box = new QGroupBox(QStringLiteral(" Interpolation Method "), panel);
    box->setFixedSize(size);
    box->setStyleSheet(QLatin1String(style));
    auto* column = new QVBoxLayout(box);
    // The group makes the buttons exclusive and belongs to the box, so it goes when the box goes.
    auto* group = new QButtonGroup(box);
    // The list is a panel member passed in by reference; emptied first, it holds just the buttons
    // of this box, in the order of the texts. The compute methods later hand it to
    // Geometry_InterpolationCode.
    out.clear();
    for (const QString& text : texts) {
        auto* button = new ClassQRadioButton(text);
        group->addButton(button);
        column->addWidget(button);
        out << button;
    }
    // The index must lie within the texts; both callers pass 1, INTER_LINEAR.
    out[checked]->setChecked(true);
    return box;
}

// OK, the compute button and Cancel in a column, then a spacing.
QGroupBox* ButtonsBox(QWidget* panel, const QSize& size, const char* style, const QList<QPushButton*>& buttons)
{
    auto* box = new QGroupBox(panel);
    box->setFixedSize(size);
    // Coming after setFixedSize, this lifts only the upper bound: a box fixed at 75 may be
    // stretched by a layout up to 100, but not shrunk.
    box->setMaximumWidth(100);
    box->setStyleSheet(QLatin1String(style));
    auto* column = new QVBoxLayout(box);
    for (QPushButton* button : buttons)
        column->addWidget(button);
    column->addSpacing(50);
    return box;
}

QDoubleSpinBox* FactorBox(double value)
{
    auto* box = new QDoubleSpinBox;
    box->setFixedSize(70, 22);
    box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The decimals must be set before the value, because the box rounds to them: with the default
    // of two, a stored 0.3333 would become 0.33.
    box->setDecimals(4);
    box->setRange(0.02, 50.0);
    box->setSingleStep(0.05);
    box->setValue(value);
    return box;
}

QLabel* SizeLabel()
{
    auto* label = new QLabel;
    label->setFixedSize(65, 21);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background-color: rgb(235, 235, 235);"));
    return label;
}

}  // namespace

// ---- Resize by factors ----

void userWidgets::CreateGUI_Resize()
{
    // Opens the panel with the last confirmed factors, or 1.5, and a predicted size, without
    // resizing anything. Changing a factor refreshes only the prediction through FactorChanged;
    // ResizeCalculate makes the image, and ResizeOk keeps it and stores the factors.
    mainWindow->TextDisplayClear();
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The size at opening is kept in members, since currentImage changes once a result is shown.
    geometryW0 = current.cols;
    geometryH0 = current.rows;
    Geometry_SetUp(QSize(380, 340),
                   QStringLiteral(" Resize by factor ( %1 x %2 pixels )").arg(geometryW0).arg(geometryH0), ok);

    // These stay when the settings cannot be reached, the key is absent or its value is not a pair
    // of sizes.
    double x = 1.5;
    double y = 1.5;
    Settings* settings = mainWindow->GetSettings();
    QVariant stored;
    // The order counts: nothing is read before the access test passes, and nothing is converted
    // before its type is checked. The pair is kept as a QSizeF, with X as its width and Y as its
    // height, as ResizeOk writes it.
    if (settings->TestAccess() && settings->GetValue(QLatin1String(kFactorsKey), stored) &&
        stored.canConvert<QSizeF>()) {
        const QSizeF factors = stored.toSizeF();
        x = factors.width();
        y = factors.height();
    }

    QGroupBox* methods =
        MethodsBox(this,
                   {QStringLiteral("INTER_NEAREST : fastest"), QStringLiteral("INTER_LINEAR :  good --> INCREASE"),
                    QStringLiteral("INTER_AREA :  good --> REDUCE"), QStringLiteral("INTER_CUBIC :  --> INCREASE"),
                    QStringLiteral("INTER_LANCZOS4 :  --> INCREASE")},
                   1, QSize(270, 140), kGroupGrey, resizeMethods);
    resizeCompute = new StandardButton(QStringLiteral("Resize"), 55, 20);
    SetStyleButton_Yellow(resizeCompute);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    QGroupBox* buttons = ButtonsBox(this, QSize(75, 140), kGroupGrey, {ok, resizeCompute, cancel});

    auto* factorsBox = new QGroupBox(QStringLiteral(" Resize factors X and Y :     0.05  --> 50.0 "), this);
    factorsBox->setFixedSize(360, 60);
    factorsBox->setStyleSheet(QLatin1String(kGroupGrey));
    resizeX = FactorBox(x);
    resizeY = FactorBox(y);
    resizeProportions = new ClassQCheckBox(QStringLiteral(" Proportions"));
    // Compared as stored: a stored 80 shows as 50.
    resizeProportions->setChecked(x == y);
    auto* factorsRow = new QHBoxLayout(factorsBox);
    factorsRow->addWidget(resizeX);
    factorsRow->addSpacing(30);
    factorsRow->addWidget(resizeY);
    factorsRow->addSpacing(25);
    factorsRow->addWidget(resizeProportions);

    auto* sizeBox = new QGroupBox(QStringLiteral(" New size :    pixels  width  x  height "), this);
    sizeBox->setFixedSize(360, 50);
    sizeBox->setStyleSheet(QLatin1String(kGroupGrey));
    resizeNewWidth = SizeLabel();
    resizeNewHeight = SizeLabel();
    auto* sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->setContentsMargins(6, 2, 6, 2);
    sizeRow->addWidget(resizeNewWidth);
    sizeRow->addSpacing(10);
    auto* times = new QLabel(QStringLiteral(" X "));
    times->setMinimumHeight(18);
    sizeRow->addWidget(times);
    sizeRow->addSpacing(10);
    sizeRow->addWidget(resizeNewHeight);
    sizeRow->addStretch();

    auto* presetsBox = new QGroupBox(QStringLiteral(" Presets "), this);
    presetsBox->setFixedSize(360, 50);
    presetsBox->setStyleSheet(QLatin1String(kGroupGrey));
    auto* presetsRow = new QHBoxLayout(presetsBox);
    // The caption is also the value: ResizeWithPreset parses the button's text, so an entry must
    // remain a plain number with a point.
    const QStringList presets = {QStringLiteral("0.25"), QStringLiteral("0.50"), QStringLiteral("0.75"),
                                 QStringLiteral("1.25"), QStringLiteral("1.50"), QStringLiteral("1.75"),
                                 QStringLiteral("2.00"), QStringLiteral("2.50"), QStringLiteral("3.00")};
    for (int i = 0; i < presets.size(); ++i) {
        auto* preset = new StandardButton(presets[i], 32, 19);
        // The first three presets reduce; from the fourth on they enlarge, which the blue style
        // and the gap before 1.25 set apart.
        if (i >= 3)
            SetStyleButton_Standard(preset, 0, 0, 255);
        if (i == 3)
            presetsRow->addSpacing(10);
        presetsRow->addWidget(preset);
        connect(preset, &QPushButton::clicked, this, &userWidgets::ResizeWithPreset);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(methods, 0, 0);
    grid->addWidget(buttons, 0, 1, 1, 2);
    grid->addWidget(factorsBox, 2, 0, 1, 3);
    grid->addWidget(sizeBox, 3, 0, 1, 3);
    grid->addWidget(presetsBox, 4, 0, 1, 3);

    // No resized image exists yet, so there is nothing to confirm.
    ok->setEnabled(false);
    int width = 0, height = 0;
    // Uses the values of the boxes, not x and y, because a box may have cut or rounded what was
    // stored. The prediction thus fits what the user sees.
    Calculate::Resize_NewSize(initialImage, resizeX->value(), resizeY->value(), width, height);
    resizeNewWidth->setText(QString::number(width));
    resizeNewHeight->setText(QString::number(height));
    foreignClose = [this] { Resize_Cancel(); };

    connect(resizeX, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &userWidgets::ResizeSpinBox1Changed);
    connect(resizeY, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &userWidgets::ResizeSpinBox2Changed);
    // The clicked signal comes from the user's click and not from setChecked, so ResizeWithPreset
    // can check the box without starting this slot.
    connect(resizeProportions, &QCheckBox::clicked, this, &userWidgets::Resize_Proportions);
    connect(resizeCompute, &QPushButton::clicked, this, &userWidgets::ResizeCalculate);
    connect(ok, &QPushButton::clicked, this, &userWidgets::ResizeOk);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::Resize_Cancel);
}

namespace {

// A factor changed: the other follows it when " Proportions" is checked; the
// predicted size shown, OK off, the log cleared; the image is not touched.
void FactorChanged(userWidgets* panel, QDoubleSpinBox* changed, QDoubleSpinBox* other)
{
    if (panel->resizeProportions->isChecked()) {
        // Without the block, setting the other box would run its slot, which would come back here
        // with the roles swapped. The ranges and decimals of both boxes are equal, so the value
        // arrives unchanged.
        const QSignalBlocker bc(changed), bo(other);
        other->setValue(changed->value());
    }
    int width = 0, height = 0;
    Calculate::Resize_NewSize(panel->initialImage, panel->resizeX->value(), panel->resizeY->value(), width, height);
    panel->resizeNewWidth->setText(QString::number(width));
    panel->resizeNewHeight->setText(QString::number(height));
    // An image resized earlier no longer matches the factors, so it must not be confirmed.
    panel->session->ok->setEnabled(false);
    panel->mainWindow->TextDisplayClear();
}

}  // namespace

void userWidgets::ResizeSpinBox1Changed()
{
    // The order of the arguments says who leads: the second box takes the value of the first when
    // proportions are kept.
    FactorChanged(this, resizeX, resizeY);
}

void userWidgets::ResizeSpinBox2Changed()
{
    FactorChanged(this, resizeY, resizeX);
}

// Shared by the preset buttons; the factor comes from the caption of the one clicked.
void userWidgets::ResizeWithPreset()
{
    mainWindow->TextDisplayClear();
    // The sender is known only while a signal is being delivered. A direct call finds no button
    // and returns with the factors untouched.
    auto* preset = qobject_cast<QPushButton*>(sender());
    if (!preset)
        return;
    const double value = preset->text().toDouble();
    {
        // Held back until both factors and the check box agree, so no half-changed pair is used
        // for a prediction.
        const QSignalBlocker bx(resizeX), by(resizeY);
        resizeX->setValue(value);
        resizeY->setValue(value);
        resizeProportions->setChecked(true);
    }
    // Called by hand since the signals were blocked. It also refreshes the panel when the preset
    // equals the present factors, a case in which the boxes would emit nothing.
    ResizeSpinBox1Changed();
}

void userWidgets::Resize_Proportions()
{
    mainWindow->TextDisplayClear();
    if (!resizeProportions->isChecked())
        return;
    const QSignalBlocker bp(resizeProportions), bx(resizeX), by(resizeY);
    // When the box gets checked, the smaller factor wins: 2.0 and 1.5 both become 1.5. Unchecking
    // leaves the two factors as they are.
    const double smaller = std::min(resizeX->value(), resizeY->value());
    resizeX->setValue(smaller);
    resizeY->setValue(smaller);
}

// Checks the factors against the image at opening, then lets Geometry_Show run the resize and
// display it. Starting from initialImage means repeated tries do not add up: 0.5 pressed twice is
// still half the opening size.
void userWidgets::ResizeCalculate()
{
    mainWindow->TextDisplayClear();
    const int code = Geometry_InterpolationCode(resizeMethods);
    const double x = resizeX->value();
    const double y = resizeY->value();
    // Both factors must be 1 for this exit; 1.0 by 1.5 is still a resize. The comparison can be
    // exact because the boxes hold values rounded to four decimals.
    if (x == 1.0 && y == 1.0) {
        TextDisplay_MainWindow(QStringLiteral("Size not modified :    factors = 1.0 !"));
        return;
    }
    int width = 0, height = 0;
    Calculate::Resize_NewSize(initialImage, x, y, width, height);
    // The resize itself rounds each product half to even: 25 x 0.5 gives 12.
    const int ownWidth = int(std::nearbyint(x * initialImage.cols));
    const int ownHeight = int(std::nearbyint(y * initialImage.rows));
    // The dashes replace a size that will not be made; they stay until a changed factor or a
    // preset writes a new prediction.
    auto refuse = [this](const QString& line) {
        TextDisplay_MainWindow(line);
        session->ok->setEnabled(false);
        resizeNewWidth->setText(QStringLiteral("-----"));
        resizeNewHeight->setText(QStringLiteral("-----"));
    };
    // Either way of rounding may reach zero, and a zero side cannot be resized to. A side of 20
    // pixels with the factor 0.02 gives 0.4, which rounds to 0.
    if (width <= 0 || height <= 0 || ownWidth == 0 || ownHeight == 0) {
        refuse(QStringLiteral("ERROR :   image is too small ! "));
        return;
    }
    // The limit stops growth, not reduction: 20000 x 15000 is 300 million pixels, and at 0.95 it
    // becomes 19000 x 14250, still about 271 million but allowed, being less than before. The
    // product is taken in double, since two large sides can exceed an int: 50000 x 50000 is 2.5
    // thousand million.
    if (double(width) * height > double(initialImage.total()) &&
        Calculate::Size_Exceeds(width, height, kPixelLimit)) {
        refuse(TooLargeLine());
        return;
    }
    // The work is passed as a function that fills result from source. It captures the factors and
    // the code by copy, so it does not read the controls again.
    const bool shown = Geometry_Show(
        "ResizeCalculate",
        [=](const cv::Mat& source, cv::Mat& result) { return Calculate::Resize_ByFactor(source, result, x, y, code); });
    // Nothing was shown, so neither the warning nor the success line may follow.
    if (!shown)
        return;
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // Read from the image now in the stream, so the real size counts and not the prediction. This
    // only warns; the result stays.
    if (current.cols > 29999 || current.rows > 29999)
        TextDisplay_MainWindow(QStringLiteral("Warning :   width or height size max reached :   %1 pixels !").arg(30000));
    TextDisplay_MainWindow(QStringLiteral("OK Resized..."));
}

void userWidgets::ResizeOk()
{
    mainWindow->TextDisplayClear();
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    Settings* settings = mainWindow->GetSettings();
    const QString key = QLatin1String(kFactorsKey);
    // Both factors are stored together. If they cannot be written the key is removed, so that an
    // older pair is not offered as if it were the last one used; the next opening then falls back
    // to 1.5.
    if (!settings->TestAccess() || !settings->SetValue(key, QSizeF(resizeX->value(), resizeY->value())))
        settings->RemoveKey(key);
    PanelSession::Family family;
    // The line is composed before Ok is called, while the size of the resized image is at hand,
    // and handed over through the family.
    family.doneLine = QStringLiteral("---> OK :    Resized    %1   x   %2  pixels").arg(current.cols).arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}

// Leaves through the initial scene. The Cancel button, foreignClose and the panel for width and
// height share this route.
void userWidgets::Resize_Cancel()
{
    mainWindow->TextDisplayClear();
    UpdateInitialSceneAndCancel();
}

// ---- Resize to a size ----

void userWidgets::CreateGUI_Resize_WxH()
{
    // The same kind of panel with target sides in pixels instead of factors. The size at opening
    // is both the starting value and the base of the proportions, while ResizeWxH_SideChanged
    // checks the pixel count as the sides change.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    geometryW0 = current.cols;
    geometryH0 = current.rows;
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    Geometry_SetUp(QSize(320, 225), QStringLiteral(" Resize  ( %1 x %2 pixels ) ").arg(geometryW0).arg(geometryH0),
                   ok);
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    mainWindow->TextDisplayClear();
    const char* style = "background-color: rgb(210, 210, 210);";

    QGroupBox* methods =
        MethodsBox(this,
                   {QStringLiteral("INTER_NEAREST"), QStringLiteral("INTER_LINEAR : good  --> INCREASE"),
                    QStringLiteral("INTER_AREA :  good  --> REDUCE"), QStringLiteral("INTER_CUBIC :  --> INCREASE"),
                    QStringLiteral("INTER_LANCZOS4 :  --> INCREASE")},
                   1, QSize(230, 140), style, resizeMethods);
    methods->move(10, 10);
    resizeCompute = new StandardButton(QStringLiteral("Resize"), 55, 20);
    SetStyleButton_Yellow(resizeCompute);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    QGroupBox* buttons = ButtonsBox(this, QSize(75, 140), style, {ok, resizeCompute, cancel});
    buttons->move(240, 10);

    auto* sizeBox = new QGroupBox(QStringLiteral(" Resize :  Width x Height    max %1 pixels ").arg(30000), this);
    sizeBox->setGeometry(10, 155, 305, 60);
    sizeBox->setStyleSheet(QLatin1String(style));
    auto side = [](int value) {
        auto* box = new QSpinBox;
        box->setFixedSize(70, 22);
        box->setStyleSheet(QStringLiteral("background-color: rgb(220, 245, 220);"));
        // The range cuts the starting value: a side of 32000 is shown as 30000, while geometryW0
        // or geometryH0 keeps 32000 for the proportions.
        box->setRange(1, 30000);
        box->setSingleStep(1);
        box->setValue(value);
        return box;
    };
    resizeWidth = side(geometryW0);
    resizeHeight = side(geometryH0);
    resizeProportions = new ClassQCheckBox(QStringLiteral(" Proportions"));
    // Starts checked, whatever the image: the sides shown come from the image itself.
    resizeProportions->setChecked(true);
    auto* row = new QHBoxLayout(sizeBox);
    row->addWidget(resizeWidth);
    row->addWidget(new QLabel(QStringLiteral("  x  ")));
    row->addWidget(resizeHeight);
    row->addSpacing(15);
    row->addWidget(resizeProportions);
    row->addSpacing(10);

    ok->setEnabled(false);
    foreignClose = [this] { ResizeWxH_Cancel(); };

    // Connected after the starting values are set, so filling the boxes does not count as a change
    // by the user.
    connect(resizeWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::ResizeWxH_SpinBox1Changed);
    connect(resizeHeight, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::ResizeWxH_SpinBox2Changed);
    connect(resizeProportions, &QCheckBox::released, this, &userWidgets::ResizeWxH_Proportions);
    connect(resizeCompute, &QPushButton::clicked, this, &userWidgets::ResizeWxH_Calculate);
    connect(ok, &QPushButton::clicked, this, &userWidgets::ResizeWxH_Ok);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::ResizeWxH_Cancel);
}

namespace {

// Not larger than the image at opening, or within 250 Mpixels.
bool ResizeWxH_Passes(int width, int height, int w0, int h0)
{
    // Shrinking an image that is already over the limit stays possible: from 20000 x 15000, a size
    // of 19000 x 14000 passes with 266 million pixels because the opening had 300 million.
    return double(width) * height <= double(w0) * h0 || !Calculate::Size_Exceeds(width, height, kPixelLimit);
}

// A side changed: the other side follows the proportions at opening when
// checked (at least 1); the size rule switches the compute button.
void ResizeWxH_SideChanged(userWidgets* panel, int value, QSpinBox* other, int ownAtOpening, int otherAtOpening,
                           bool widthChanged)
{
    panel->mainWindow->TextDisplayClear();
    int follower = other->value();
    if (panel->resizeProportions->isChecked()) {
        // The ratio comes from the size at opening, not from the other box, so cuts do not build
        // up over many changes. From 1000 x 750, a width of 500 gives a height of 375. The order
        // of the operations differs between the two cases; altering it could move a result lying
        // right at a whole number by one pixel.
        const double exact = widthChanged ? double(value) / ownAtOpening * otherAtOpening
                                          : double(otherAtOpening) * value / ownAtOpening;
        // The fraction is cut, not rounded, and a side never falls to 0: for 100 x 3, a width of
        // 10 gives 0.3, which becomes 1.
        follower = std::max(1, int(exact));
        // Blocked, or the other side's slot would compute this side back from a cut value and
        // overwrite what the user is typing.
        const QSignalBlocker blocker(other);
        other->setValue(follower);
    }
    // Puts the pair back in the order width, height, since value is whichever side changed.
    const int width = widthChanged ? value : follower;
    const int height = widthChanged ? follower : value;
    if (ResizeWxH_Passes(width, height, panel->geometryW0, panel->geometryH0)) {
        panel->resizeCompute->setEnabled(true);
        return;
    }
    // A refusal switches off both buttons. A later size that passes brings back the compute button
    // alone, not OK.
    panel->TextDisplay_MainWindow(TooLargeLine());
    panel->session->ok->setEnabled(false);
    panel->resizeCompute->setEnabled(false);
}

}  // namespace

void userWidgets::ResizeWxH_SpinBox1Changed(int width)
{
    // The size at opening is passed as own side, then other side; the slot for the height swaps
    // the two.
    ResizeWxH_SideChanged(this, width, resizeHeight, geometryW0, geometryH0, true);
}

void userWidgets::ResizeWxH_SpinBox2Changed(int height)
{
    ResizeWxH_SideChanged(this, height, resizeWidth, geometryH0, geometryW0, false);
}

void userWidgets::ResizeWxH_Proportions()
{
    if (!resizeProportions->isChecked())
        return;
    const QSignalBlocker bp(resizeProportions), bw(resizeWidth), bh(resizeHeight);
    // The larger number is recomputed from the smaller one. For an opening of 1000 x 500, boxes at
    // 800 x 300 become 600 x 300, and boxes at 300 x 800 become 300 x 150. A result cut to 0 is
    // raised to 1 by the range of the box.
    if (resizeWidth->value() > resizeHeight->value())
        resizeWidth->setValue(int(double(geometryW0) * resizeHeight->value() / geometryH0));
    else
        resizeHeight->setValue(int(double(geometryH0) * resizeWidth->value() / geometryW0));
}

void userWidgets::ResizeWxH_Calculate()
{
    mainWindow->TextDisplayClear();
    const int code = Geometry_InterpolationCode(resizeMethods);
    const int width = resizeWidth->value();
    const int height = resizeHeight->value();
    // Back at the opening size there is nothing to interpolate: the initial scene is restored
    // instead of a resampled copy.
    if (width == geometryW0 && height == geometryH0) {
        UpdateInitialScene();
        TextDisplay_MainWindow(QStringLiteral("Size not modified !"));
        return;
    }
    // Unlike the factor panel, this one hands the target size and the refusal line to
    // Geometry_Show along with the work. False means that no result was shown, so the success line
    // is skipped.
    if (!Geometry_Show(
            "ResizeWxH_Calculate",
            [=](const cv::Mat& source, cv::Mat& result) {
                return Calculate::Resize_ToSize(source, result, width, height, code);
            },
            cv::Size(width, height), TooLargeLine()))
        return;
    if (width > 29999 || height > 29999)
        TextDisplay_MainWindow(QStringLiteral("Warning :  size max reached ..."));
    TextDisplay_MainWindow(QStringLiteral("OK Resized  :   %1  x  %2 pixels").arg(width).arg(height));
}

void userWidgets::ResizeWxH_Ok()
{
    mainWindow->TextDisplayClear();
    // The image in the stream gives the reported size, not the boxes, which may have been changed
    // since.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :    Resized    %1   x   %2  pixels").arg(current.cols).arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}

void userWidgets::ResizeWxH_Cancel()
{
    Resize_Cancel();
}
