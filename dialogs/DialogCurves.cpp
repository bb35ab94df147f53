/*
 * Turns a preset and seven offsets per channel into lookup tables and maps an image session's
 * initial image through them. An edit goes from the widgets into curves, RebuildChannel makes the
 * channel's table from it, Redraw paints that table, and the session calls back
 * ApplyCurves_FromGUI to change the picture. The displayed channel's offsets exist twice, in the
 * spin boxes and in curves, and the code has to keep both in step; the other channels live in
 * curves alone. Widgets set by program are therefore mostly blocked from signalling, because their
 * slots would write into whichever channel is displayed.
 */
#include "dialogs/DialogCurves.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "dialogs/ImageDialogSession.h"
#include "io/CurvesParams.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_DialogCurves.h"
#include "view/Scene.h"

namespace {

// Shared by the mapping and by the loading of parameters, which both catch exceptions.
const char* const kExceptionLine = "Exception Error in ApplyCurves_FromGUI() \nPlease press CANCEL";

// The input scale under the picture: its blanks place the three numbers
// under the picture's left edge, middle and right edge.
QString ScaleText(int blanksMiddle, const char* middle, int blanksRight, const char* right)
{
    // ScaleText(40, "128", 36, "255") gives 0, 40 blanks, 128, 36 blanks, 255. The 16-bit text has
    // fewer right-hand blanks because 65535 is the wider number.
    return QStringLiteral("0") + QString(blanksMiddle, QLatin1Char(' ')) + QLatin1String(middle) +
           QString(blanksRight, QLatin1Char(' ')) + QLatin1String(right);
}

// The wait cursor for one application, given back on every path.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each one set here must be restored exactly once.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    // May be called early and again by the destructor: held makes the second call do nothing, so
    // no cursor set by other code is popped.
    void Release()
    {
        if (held)
            QApplication::restoreOverrideCursor();
        held = false;
    }
    // True from the start because the constructor has already set the cursor. Code that sets it
    // again after Release must set this back to true.
    bool held = true;
};

} // namespace

// The order matters: the session takes its image before the tables are sized from it, and the
// signals are connected last.
DialogCurves::DialogCurves(MainWindow* mainWindow, bool wholeImage)
    : QDialog(mainWindow), wholeImageAllowed(wholeImage), ui(new Ui::DialogCurves), mainWindow(mainWindow)
{
    // The dialog deletes itself when it closes, so it has to be created with new and no pointer to
    // it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));

    ImageDialogSession::Settings settings;
    // Histogram, save a copy, zoom on the region, centre the view.
    settings.contextActions = {10, 8, 2, 0};
    // The tables have one entry per level of the image's own depth.
    settings.work8BitsAs16 = false;
    settings.cancelResetsLevels = false;
    session = new ImageDialogSession(this, mainWindow, settings);
    session->SetRoles({ui->pushButton_Ok, ui->pushButton_DoAll, nullptr, ui->pushButton_Reset, ui->checkBox_Preview});
    // The one way from the session back to the mapping: slots here call the session, and the
    // session calls this. The bool result is dropped, since failures are shown inside
    // ApplyCurves_FromGUI.
    session->SetRun([this] { ApplyCurves_FromGUI(); });
    session->Lock();

    if (wholeImage) {
        setWindowTitle(QStringLiteral(" Curves adjustment "));
    } else {
        setWindowTitle(QStringLiteral(" Curves adjustment   (use ROI) "));
        ui->pushButton_DoAll->setEnabled(false);
    }
    WindowFrame_Set(this);
    ScreenPlacement_Move(this, QPoint(900, 190));

    OpenedStream* stream = mainWindow->GetOpenedStream();
    // A depth other than CV_16U gets the 0 to 255 scale. Two texts are passed because the blanks
    // that fit depend on the display scale.
    if (stream->currentImage.depth() == CV_16U)
        Label_SetTextForDisplayScale(ui->label_scaleADU, ScaleText(40, "33K", 32, "65535"),
                                     ScaleText(35, "33K", 28, "65535"));
    else
        Label_SetTextForDisplayScale(ui->label_scaleADU, ScaleText(40, "128", 36, "255"),
                                     ScaleText(35, "128", 32, "255"));
    ui->comboBox_channel->setCurrentIndex(0);
    ui->comboBox_curve->setCurrentIndex(Calculate::kCurveLinearPreset);
    SetStyleButton_Standard(ui->pushButton_SaveParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_LoadParameters, 170, 0, 255);

    // Must come before the channel count is read below, which is taken from initialImage.
    session->TakeInitialImage();
    session->wholeImageAllowed = wholeImage;
    session->ClearViewer();

    const bool colour = session->initialImage.channels() == 3;
    // Index 0 is luminance, then blue, green and red. The size of this vector is also the limit
    // RebuildChannel and Redraw check, so a one-channel image never reaches tables 1 to 3.
    tables.assign(colour ? 4 : 1, cv::Mat());
    ui->comboBox_channel->setEnabled(colour);
    // Tables 1 to 3 of a colour image stay empty until their channel is displayed, reset or loaded
    // from a file. This works because a curve changes only by those ways, and the mapping is told
    // to use just the channels that are not linear.
    RebuildChannel(0);
    Redraw();

    ui->checkBox_Preview->setEnabled(false);
    SetStyleSlider(ui->SliderForCurve, 255, 255, 255);
    SetStyleButton_Yellow(ui->pushButton_moins);
    SetStyleButton_Yellow(ui->pushButton_plus);
    session->SetRegionMode(!wholeImage);
    if (wholeImage)
        ui->pushButton_DoAll->hide();
    ui->pushButton_Ok->setEnabled(false);

    // Connected after the widgets got their start values, so the setCurrentIndex calls above ran
    // none of these slots.
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &DialogCurves::ResetAll);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &DialogCurves::Curves_Ok);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &DialogCurves::Cancel);
    connect(ui->pushButton_1, &QPushButton::clicked, this, &DialogCurves::ResetDisplayedChannelPoints);
    connect(ui->pushButton_moins, &QPushButton::clicked, this, &DialogCurves::CurveIdChanged_Moins);
    connect(ui->pushButton_plus, &QPushButton::clicked, this, &DialogCurves::CurveIdChanged_Plus);
    connect(ui->comboBox_channel, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &DialogCurves::ChannelChanged);
    // All seven boxes share one slot, which drops the signal's value and reads the seven boxes
    // again.
    for (QSpinBox* box : {ui->spinBox_0, ui->spinBox_1, ui->spinBox_2, ui->spinBox_3, ui->spinBox_4, ui->spinBox_5,
                          ui->spinBox_6})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &DialogCurves::Curve_Calculate);
    // The list and the slider show the same preset and share a slot, which asks sender() which of
    // them moved.
    connect(ui->comboBox_curve, qOverload<int>(&QComboBox::currentIndexChanged), this, &DialogCurves::CurveIdChanged);
    connect(ui->SliderForCurve, &QSlider::valueChanged, this, &DialogCurves::CurveIdChanged);
    // released comes from the user's click and not from setChecked, so checking the box by program
    // starts no preview.
    connect(ui->checkBox_Preview, &QCheckBox::released, this, &DialogCurves::Curves_Preview);
    connect(ui->pushButton_DoAll, &QPushButton::clicked, this, &DialogCurves::DoAll);
    connect(ui->pushButton_LoadParameters, &QPushButton::clicked, this, &DialogCurves::LoadParameters_FromFile);
    connect(ui->pushButton_SaveParameters, &QPushButton::clicked, this, &DialogCurves::SaveParameters_ToFile);
}

DialogCurves::~DialogCurves()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

// Swallows the keys that reach the dialog, so that QDialog does not close on Escape or press a
// default button on Enter.
void DialogCurves::keyPressEvent(QKeyEvent*) {}

// ---- The curve model ----

void DialogCurves::ControlPoints_FromPreset(int preset, std::vector<double>& points)
{
    Calculate::ControlPoints_FromPreset(preset, points);
}

// Reads the spin boxes and not curves, so it is right only for the displayed channel.
// RebuildChannel takes the stored offsets for the others.
void DialogCurves::ControlPoints_AddUserOffsets(std::vector<double>& points)
{
    const QSpinBox* boxes[Calculate::kCurvePoints] = {ui->spinBox_0, ui->spinBox_1, ui->spinBox_2, ui->spinBox_3,
                                                      ui->spinBox_4, ui->spinBox_5, ui->spinBox_6};
    double offsets[Calculate::kCurvePoints];
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        offsets[k] = boxes[k]->value();
    Calculate::ControlPoints_AddOffsets(points, offsets);
}

double DialogCurves::Curve_Interpolate(double x, const std::vector<double>& points)
{
    return Calculate::Curve_Interpolate(x, points, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

// Asks the initial image, which is the one mapped, so the tables fit the pixels they are applied
// to.
int DialogCurves::Depth_OriginalMat()
{
    return Calculate::Curves_DepthCode(session->initialImage,
                                       [this](const QString& line) { mainWindow->TextDisplay(line); });
}

void DialogCurves::DefineLUT(cv::Mat& table, const std::vector<double>& points, int depth)
{
    Calculate::DefineLUT(table, points, depth, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

// Returns nothing, so a failure shows only in the log. ApplyCurves_FromGUI calls the Calculate
// function directly because it needs the result.
void DialogCurves::ApplyLUTs_Color(const cv::Mat& src, cv::Mat& dst, const std::vector<cv::Mat>& luts, bool lum,
                                   bool blue, bool green, bool red)
{
    Calculate::ApplyLUTs_Color(src, dst, luts, lum, blue, green, red,
                               [this](const QString& line) { mainWindow->TextDisplay(line); });
}

bool DialogCurves::ApplyOneLUT(const cv::Mat& src, const cv::Mat& table, cv::Mat& dst)
{
    return Calculate::ApplyOneLUT(src, table, dst, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

bool DialogCurves::Curve_IsLinear(int channel) const
{
    return curves.IsLinear(channel);
}

bool DialogCurves::Curves_AreAllLinear() const
{
    return curves.AreAllLinear();
}

// Draws into curvePicture, which FrameCurve_Display then shows; the two have to be called in that
// order.
bool DialogCurves::FrameCurveCreate(const cv::Mat& table, int channel)
{
    return Calculate::FrameCurveCreate(table, channel, curvePicture,
                                       [this](const QString& line) { mainWindow->TextDisplay(line); });
}

// Changes the boxes without touching curves, so callers update the stored offsets themselves where
// these differ.
void DialogCurves::SpinBoxes_SetPoints(const int points[Calculate::kCurvePoints])
{
    QSpinBox* boxes[Calculate::kCurvePoints] = {ui->spinBox_0, ui->spinBox_1, ui->spinBox_2, ui->spinBox_3,
                                                ui->spinBox_4, ui->spinBox_5, ui->spinBox_6};
    for (int k = 0; k < Calculate::kCurvePoints; ++k) {
        // Without the blocker each setValue would run Curve_Calculate and store a mixture: after
        // box 3 is set, boxes 4 to 6 still hold the old values, and all seven would go into the
        // displayed channel.
        const QSignalBlocker blocker(boxes[k]);
        boxes[k]->setValue(points[k]);
    }
}

// The caller names the channel the boxes belong to. When the channel changes, this has to run
// while they still show the old one.
void DialogCurves::SpinBoxes_StorePoints(int channel)
{
    const QSpinBox* boxes[Calculate::kCurvePoints] = {ui->spinBox_0, ui->spinBox_1, ui->spinBox_2, ui->spinBox_3,
                                                      ui->spinBox_4, ui->spinBox_5, ui->spinBox_6};
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        curves.SetOffset(channel, k, boxes[k]->value());
}

void DialogCurves::FrameCurve_Display()
{
    QPixmap pixmap;
    // When the conversion fails the label keeps its former picture.
    if (MatToQPixmap(curvePicture, pixmap))
        ui->label_forCurve->setPixmap(pixmap);
}

// Makes the table only; callers follow with Redraw. A channel without a table is ignored, for
// example channel 2 of a one-channel image.
void DialogCurves::RebuildChannel(int channel)
{
    if (channel < 0 || size_t(channel) >= tables.size())
        return;
    // controlPoints is one work vector for all channels, so afterwards it holds the points of the
    // channel rebuilt last, which need not be the displayed one.
    ControlPoints_FromPreset(curves.presets[channel], controlPoints);
    // The displayed channel takes its offsets from the spin boxes, so these must be filled before
    // this call.
    if (channel == displayedChannel) {
        ControlPoints_AddUserOffsets(controlPoints);
    } else {
        double offsets[Calculate::kCurvePoints];
        for (int k = 0; k < Calculate::kCurvePoints; ++k)
            offsets[k] = curves.Offset(channel, k);
        Calculate::ControlPoints_AddOffsets(controlPoints, offsets);
    }
    DefineLUT(tables[size_t(channel)], controlPoints, Depth_OriginalMat());
}

void DialogCurves::Redraw()
{
    // A negative channel becomes a huge size_t and fails the comparison too. If the picture cannot
    // be made, the old one stays.
    if (size_t(displayedChannel) < tables.size() && FrameCurveCreate(tables[size_t(displayedChannel)], displayedChannel))
        FrameCurve_Display();
}

void DialogCurves::TintSlider(int channel)
{
    static const int tints[4][3] = {{255, 255, 255}, {225, 225, 255}, {230, 255, 230}, {255, 230, 230}};
    // A channel outside 0 to 3 gets the white of row 0 instead of reading past the table.
    const int* tint = tints[channel >= 0 && channel < 4 ? channel : 0];
    SetStyleSlider(ui->SliderForCurve, tint[0], tint[1], tint[2]);
}

// ---- Application ----

bool DialogCurves::ApplyCurves_FromGUI()
{
    // Declared outside the try block so that the catch branch can release it before it reports.
    WaitCursor cursor;
    try {
        // With only linear curves there is nothing to map: the neutral image is shown and this
        // counts as success.
        if (Curves_AreAllLinear()) {
            session->ShowNeutral();
            return true;
        }
        // Mapping starts from the initial image each time, so successive edits replace one another
        // instead of adding up.
        const cv::Mat& initial = session->initialImage;
        const bool colour = initial.channels() == 3;
        cv::Rect roi(0, 0, initial.cols, initial.rows);
        if (!session->wholeImageMode) {
            // The normal cursor is back while the region is fetched. On refusal held is already
            // false, so the destructor restores nothing more.
            cursor.Release();
            if (!session->GetRegion(roi))
                return false;
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Marks the second cursor as owned; otherwise the destructor would skip it and the
            // wait cursor would stay.
            cursor.held = true;
        }
        cv::Mat result;
        bool mapped = false;
        if (colour) {
            // initial(roi) is a view on the pixels, not a copy, so the result needs a matrix of
            // its own. A rectangle outside the image makes OpenCV throw, which ends in the catch
            // below.
            result.create(roi.size(), initial.type());
            // The four flags follow the table order and switch linear channels off. With only the
            // red curve bent they are false, false, false, true, and the empty or neutral tables
            // are not asked for.
            mapped = Calculate::ApplyLUTs_Color(initial(roi), result, tables, !Curve_IsLinear(0), !Curve_IsLinear(1),
                                                !Curve_IsLinear(2), !Curve_IsLinear(3),
                                                [this](const QString& line) { mainWindow->TextDisplay(line); });
        } else {
            mapped = ApplyOneLUT(initial(roi), tables[0], result);
        }
        // The mapping logged why; nothing partial stays on the image.
        if (!mapped) {
            session->ShowFailure(QString());
            return false;
        }
        if (session->wholeImageMode)
            session->ShowWholeResult(result);
        else
            session->ShowRegionResult(roi, result);
        return true;
    } catch (const std::exception&) {
        // Released by hand because the destructor would run only after the failure has been shown.
        cursor.Release();
        session->ShowFailure(QString::fromLatin1(kExceptionLine));
        return false;
    }
}

// ---- Slots ----

void DialogCurves::ResetAll()
{
    session->Flush();
    const int zeros[Calculate::kCurvePoints] = {};
    // The boxes are cleared before the rebuild below, which reads the displayed channel's offsets
    // from them.
    SpinBoxes_SetPoints(zeros);
    {
        const QSignalBlocker blocker(ui->checkBox_Preview);
        ui->checkBox_Preview->setChecked(true);
    }
    ui->checkBox_Preview->setEnabled(false);
    ui->pushButton_Ok->setEnabled(false);
    // Replaces the presets and offsets of all four channels, not just those of the displayed one,
    // which stays displayed.
    curves = Calculate::CurvesState();
    {
        // Only the list is silent; the slider below may still signal, and sender() is then the
        // slider.
        const QSignalBlocker blocker(ui->comboBox_curve);
        ui->comboBox_curve->setCurrentIndex(Calculate::kCurveLinearPreset);
    }
    // Live: a slider elsewhere runs CurveIdChanged(6).
    ui->SliderForCurve->setValue(Calculate::kCurveLinearPreset);
    ui->pushButton_Reset->setEnabled(false);
    ui->pushButton_DoAll->setEnabled(false);
    // Needed even when the slider has signalled: that slot rebuilds the displayed channel alone,
    // and it does not run if the slider already stood at the linear preset.
    for (size_t c = 0; c < tables.size(); ++c)
        RebuildChannel(int(c));
    Redraw();
    session->ShowNeutral();
}

void DialogCurves::Curves_Ok()
{
    mainWindow->TextDisplay(QStringLiteral("---> OK :   Curves adjustment done !"));
    session->Ok();
}

void DialogCurves::Cancel()
{
    session->Cancel();
}

// Clears the seven offsets but keeps the channel's preset, unlike ResetAll.
void DialogCurves::ResetDisplayedChannelPoints()
{
    // The stored offsets can stand for the boxes here because Curve_Calculate stores each edit. If
    // they are all zero the curve would not change, so the session is not run.
    bool allZero = true;
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        allZero = allZero && curves.Offset(displayedChannel, k) == 0.0;
    if (allZero)
        return;
    // Both copies are cleared, since SpinBoxes_SetPoints is silent and leaves curves as it was.
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        curves.SetOffset(displayedChannel, k, 0.0);
    const int zeros[Calculate::kCurvePoints] = {};
    SpinBoxes_SetPoints(zeros);
    RebuildChannel(displayedChannel);
    Redraw();
    session->Run();
}

// Moves the slider and lets its signal do the work. At the end of the range setValue clamps, the
// value stays the same and no slot runs.
void DialogCurves::CurveIdChanged_Moins()
{
    ui->SliderForCurve->setValue(ui->SliderForCurve->value() - 1);
}

void DialogCurves::CurveIdChanged_Plus()
{
    ui->SliderForCurve->setValue(ui->SliderForCurve->value() + 1);
}

// Switches what the controls show. No curve changes, so the session is not run.
void DialogCurves::ChannelChanged(int channel)
{
    // A combo box reports -1 when it has no current entry, and that must not become an index.
    if (channel < 0 || channel > 3)
        return;
    // The old channel is saved first, while displayedChannel and the widgets still belong to it.
    // Going from 0 to 2, the boxes are stored under 0 before they are refilled from 2.
    SpinBoxes_StorePoints(displayedChannel);
    curves.presets[displayedChannel] = ui->comboBox_curve->currentIndex();
    {
        // If either control signalled here, CurveIdChanged would clear the offsets of the old
        // channel, which is still the displayed one, and give it the new channel's preset.
        const QSignalBlocker presetList(ui->comboBox_curve);
        const QSignalBlocker slider(ui->SliderForCurve);
        ui->comboBox_curve->setCurrentIndex(curves.presets[channel]);
        ui->SliderForCurve->setValue(curves.presets[channel]);
    }
    // Has to change before RebuildChannel, which compares against it to choose between the spin
    // boxes and the stored offsets.
    displayedChannel = channel;
    TintSlider(channel);
    int points[Calculate::kCurvePoints];
    // Offsets are kept as double while the boxes hold whole numbers; values that came from the
    // boxes convert back unchanged.
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        points[k] = static_cast<int>(curves.Offset(channel, k));
    SpinBoxes_SetPoints(points);
    RebuildChannel(channel);
    Redraw();
}

// Stores the edit before rebuilding, so curves and the boxes agree. It asks the session through
// Request, where a change of preset calls Run.
void DialogCurves::Curve_Calculate()
{
    SpinBoxes_StorePoints(displayedChannel);
    RebuildChannel(displayedChannel);
    Redraw();
    session->Request();
}

// A new preset drops the displayed channel's offsets: they were set on top of the old curve. Other
// channels keep theirs.
void DialogCurves::CurveIdChanged(int preset)
{
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        curves.SetOffset(displayedChannel, k, 0.0);
    const int zeros[Calculate::kCurvePoints] = {};
    SpinBoxes_SetPoints(zeros);
    curves.presets[displayedChannel] = preset;
    // The control that did not move follows silently; with its signal on, it would call this slot
    // a second time for the same preset.
    if (sender() == ui->SliderForCurve) {
        const QSignalBlocker blocker(ui->comboBox_curve);
        ui->comboBox_curve->setCurrentIndex(preset);
    } else {
        const QSignalBlocker blocker(ui->SliderForCurve);
        ui->SliderForCurve->setValue(preset);
    }
    RebuildChannel(displayedChannel);
    Redraw();
    session->Run();
}

void DialogCurves::Curves_Preview()
{
    session->Preview();
    // Reset can be used only while the preview is checked.
    ui->pushButton_Reset->setEnabled(ui->checkBox_Preview->isChecked());
}

void DialogCurves::DoAll()
{
    session->DoAll();
}

// ---- Parameter file ----

bool DialogCurves::Curves_ParametersFromGUI(QVariantList& list)
{
    CurvesParams p;
    // Four channels of seven offsets, 28 values, copied in their stored order. Curve_Calculate
    // keeps the displayed channel's part current.
    for (int i = 0; i < 4 * Calculate::kCurvePoints; ++i)
        p.offsets[i] = curves.offsets[i];
    p.curvePreset = ui->comboBox_curve->currentIndex();
    p.channel = ui->comboBox_channel->currentIndex();
    const QSpinBox* boxes[Calculate::kCurvePoints] = {ui->spinBox_0, ui->spinBox_1, ui->spinBox_2, ui->spinBox_3,
                                                      ui->spinBox_4, ui->spinBox_5, ui->spinBox_6};
    // The boxes are saved beside the offsets; on loading they decide the displayed channel's
    // values.
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        p.spinBoxes[k] = boxes[k]->value();
    for (int c = 0; c < 4; ++c)
        p.presets[c] = curves.presets[c];
    list = p.toValues();
    return true;
}

void DialogCurves::SaveParameters_ToFile()
{
    session->Flush();
    QVariantList list;
    Curves_ParametersFromGUI(list);
    // The list's length is the test here, as Curves_ParametersFromGUI returns true in every case.
    if (list.size() != CurvesParams::count()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #100 :     SaveParameters_ToFile() "));
        return;
    }
    const bool saved = ParametersFile_SaveWithDialog(
        this, CurvesParams::fileExtension(), QStringLiteral(" Save Curve Parameters "), CurvesParams::sectionLine(),
        CurvesParams::count(), list, CurvesParams::keys(), QStringLiteral("parameters"));
    mainWindow->TextDisplay(saved ? QStringLiteral("Curve parameters saved !")
                                  : QStringLiteral("Curve parameters not saved !"));
}

void DialogCurves::LoadParameters_FromFile()
{
    session->Flush();
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Load image(s) before parameters !"));
        return;
    }
    QVariantList values;
    QString chosen;
    // A file whose values make no record (no number, a channel outside
    // 0 .. 3) is refused as not applied.
    if (!ParametersFile_LoadWithDialog(this, CurvesParams::fileExtension(), QStringLiteral(" Load Curve parameters "),
                                       CurvesParams::sectionLine(), CurvesParams::count(), values, chosen)) {
        mainWindow->TextDisplay(QStringLiteral("No Curve parameters loaded !"));
        return;
    }
    if (!Curves_ParametersFromFile_Apply(CurvesParams::count(), values))
        mainWindow->TextDisplay(QStringLiteral("Warning :  no parameters applied from file !"));
}

bool DialogCurves::Curves_ParametersFromFile_Apply(int count, QVariantList list)
{
    // Nothing in the dialog has changed before both checks pass, so a refused file leaves the
    // curves as they were.
    if (list.size() != count)
        return false;
    CurvesParams p;
    // The displayed channel indexes the offsets and the tables: a file
    // whose channel lies outside 0 .. 3 is refused whole.
    if (!CurvesParams::fromValues(list, p))
        return false;
    for (int i = 0; i < 4 * Calculate::kCurvePoints; ++i)
        curves.offsets[i] = p.offsets[i];
    {
        // A signal from either control would run CurveIdChanged, which clears the displayed
        // channel's offsets just loaded.
        const QSignalBlocker presetList(ui->comboBox_curve);
        const QSignalBlocker slider(ui->SliderForCurve);
        ui->comboBox_curve->setCurrentIndex(p.curvePreset);
        ui->SliderForCurve->setValue(p.curvePreset);
    }
    const bool colour = session->initialImage.channels() == 3;
    ui->comboBox_channel->setEnabled(colour);
    // A one-channel image has only table 0, so a file saved on channel 2 still opens on channel 0.
    displayedChannel = colour ? p.channel : 0;
    tables.resize(colour ? 4 : 1);
    {
        // displayedChannel is already the new one, so a signal would run ChannelChanged and store
        // the old box values over its loaded offsets.
        const QSignalBlocker blocker(ui->comboBox_channel);
        ui->comboBox_channel->setCurrentIndex(displayedChannel);
    }
    SpinBoxes_SetPoints(p.spinBoxes);
    for (int c = 0; c < 4; ++c)
        curves.presets[c] = p.presets[c];
    // The presets and the boxes are in place by now; storing the boxes makes both copies of the
    // offsets agree before the tables are built.
    SpinBoxes_StorePoints(displayedChannel);
    try {
        // A file can change any channel, so all tables are rebuilt, not just the displayed one.
        for (size_t c = 0; c < tables.size(); ++c)
            RebuildChannel(int(c));
        Redraw();
    } catch (const std::exception&) {
        // Pops every override cursor, since it cannot be known here how many were stacked when the
        // exception came.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QString::fromLatin1(kExceptionLine));
        return false;
    }
    session->Run();
    return true;
}
