// The HDR contrast panel: an inverse hyperbolic sine curve that lifts the
// faint parts, a raised black point and, for colour, restored saturation,
// on the whole image or a drawn region, with ".qh1" parameter files.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_HdrChain.h"
#include "io/HdrParams.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

// Three pairs of slider and spin box give the intensity, range and saturation, which are gathered
// into HdrChainValues and applied through the family given to the session. Moving one control sets
// its twin quietly and asks the session for one computation. The depth and the extremes of the
// image are taken once at opening and serve every pass. Loaded parameters do not go through the
// slots: they are written to both controls of a pair with signals blocked, and
// HighDynamic_Calculate then runs once.
const char* const kGroup = "background-color: rgb(210, 210, 210);";

// Holds what differs between the boxes. CreateGUI_HighDynamic fills it by position, so fields must
// not be reordered: in the first box 10, 10, 40, 1, 5 mean y 10, limits 10 to 40, step 1 and tick
// 5.
struct HdrControlSpec {
    QString title;
    int y;
    int minimum, maximum, step, tick;
    int red, green, blue;
    QString caption, tightCaption;
};

// Builds one box and returns its two controls through the reference parameters, so the caller's
// members are set as soon as this returns.
QGroupBox* HdrBox(QWidget* parent, const HdrControlSpec& spec, QSlider*& slider, QSpinBox*& value)
{
    auto* box = new QGroupBox(spec.title, parent);
    box->setGeometry(10, spec.y, 220, 105);
    box->setStyleSheet(QLatin1String(kGroup));
    // A range that reaches below zero starts at 0, any other at its minimum: -20 to 140 starts at
    // 0, 10 to 40 at 10. The spin box takes its start from the slider, so the pair agrees from the
    // beginning.
    slider = FilterPanel_Slider(QSize(200, 22), spec.minimum, spec.maximum, spec.step, spec.minimum < 0 ? 0 : spec.minimum,
                                spec.tick);
    SetStyleSlider(slider, spec.red, spec.green, spec.blue);
    auto* caption = new QLabel;
    Label_SetTextForDisplayScale(caption, spec.caption, spec.tightCaption);
    value = FilterPanel_SpinBox(QSize(60, 22), spec.minimum, spec.maximum, spec.step, slider->value(),
                                QStringLiteral("background-color: rgb(%1, %2, %3);")
                                    .arg(spec.red)
                                    .arg(spec.green)
                                    .arg(spec.blue));
    auto* layout = FilterPanel_ScaleLayout(box);
    layout->addWidget(slider);
    layout->addWidget(caption);
    layout->addWidget(value);
    layout->addSpacing(10);
    return box;
}

// Copies value to the twin control with its signals blocked.
void SetQuietly(QAbstractSlider* slider, QSpinBox* box, int value)
{
    // A null pointer leaves that control out. The slots pass null for the control that sent the
    // change. Without the blocker the twin's own slot would run, write back and ask for a second
    // computation.
    if (slider) {
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
    }
    if (box) {
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
}

}  // namespace

void userWidgets::CreateGUI_HighDynamic(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(325, 340), whole ? QStringLiteral("HDR : High Dynamic Range")
                                                : QStringLiteral("HDR ; High Dynamic Range  ( use ROI )"));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("--->  Increase Intensity Reveal then Adjust Range !"));
    mainWindow->TextDisplay(QStringLiteral("--->  RGB images may require a Color Saturation"));
    processAllImage = whole;

    // A reference to the stream's image, not a copy. It is used only inside this method, and the
    // functions stored for later do not capture it.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // Decides the scale of the range control below, and is saved with the parameters because a
    // range means nothing without its scale.
    hdr16Bits = current.depth() == CV_16U;
    HdrBox(this,
           {QStringLiteral(" Intensity Reveal :   10  --> 40 "), 10, 10, 40, 1, 5, 255, 255, 235,
            QStringLiteral("10       15       20      25      30      35      40"),
            QStringLiteral("10      15      20     25     30     35     40")},
           hdrIntensitySlider, hdrIntensityValue);
    // The same travel on two scales: 40000 in steps of 500 for 16 bits, 160 in steps of 2
    // otherwise, a factor of 250 in both numbers.
    if (hdr16Bits)
        HdrBox(this,
               {QStringLiteral(" Adjust Range  :    "), 120, 0, 40000, 500, 2000, 255, 255, 235,
                QStringLiteral("0     5    10K   15    20K   25    30K    35  40K"),
                QStringLiteral("0    5   10K  15   20K  25   30K   35  40K")},
               hdrRangeSlider, hdrRangeValue);
    else
        HdrBox(this,
               {QStringLiteral(" Adjust Range  :    "), 120, 0, 160, 2, 10, 255, 255, 235,
                QStringLiteral("0    20    40    60    80   100   120  140 160"),
                QStringLiteral("0   20   40   60   80  100  120  140  160")},
               hdrRangeSlider, hdrRangeValue);
    hdrSaturationBox = HdrBox(this,
                              {QStringLiteral(" Color Saturation :   -20  --> 140 "), 230, -20, 140, 1, 20, 255, 235, 235,
                               QStringLiteral("-20    0    20    40    60    80  100  120 140"),
                               QStringLiteral("-20   0    20   40   60    80  100  120 140")},
                              hdrSaturationSlider, hdrSaturationValue);
    // A mono image has no colour to saturate, so the value is held at 0. The disabled state of the
    // box is also what HighDynamic_ParametersFromFile_Apply tests before it writes a saturation.
    if (current.channels() == 1) {
        SetStyleSlider(hdrSaturationSlider, 225, 225, 225);
        hdrSaturationValue->setStyleSheet(QStringLiteral("background-color: rgb(225, 225, 225);"));
        SetQuietly(hdrSaturationSlider, hdrSaturationValue, 0);
        hdrSaturationSlider->setEnabled(false);
        hdrSaturationValue->setEnabled(false);
        hdrSaturationBox->setEnabled(false);
    }

    auto* buttonBox = new QGroupBox(this);
    buttonBox->setGeometry(237, 10, 80, 325);
    buttonBox->setStyleSheet(QLatin1String(kGroup));
    auto* buttons = FilterPanel_ButtonLayout(buttonBox);
    buttons->setSpacing(2);
    session->ok = FilterPanel_Button(tr("OK"));
    session->reset = FilterPanel_Button(tr("Reset"));
    session->cancel = FilterPanel_Button(tr("Cancel"));
    session->doAll = FilterPanel_Button(tr("DoAll"));
    session->doAll->setToolTip(tr("Process All image"));
    QPushButton* load = FilterPanel_Button(tr("Load P"));
    load->setToolTip(tr("Load method parameters"));
    QPushButton* save = FilterPanel_Button(tr("Save P"));
    save->setToolTip(tr("Save method parameters"));
    SetStyleButton_Standard(load, 170, 0, 255);
    SetStyleButton_Standard(save, 170, 0, 255);
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    for (QWidget* button : {static_cast<QWidget*>(session->ok), static_cast<QWidget*>(session->reset),
                            static_cast<QWidget*>(session->cancel), static_cast<QWidget*>(session->doAll)})
        buttons->addWidget(button);
    buttons->addSpacing(30);
    buttons->addWidget(load);
    buttons->addWidget(save);
    buttons->addSpacing(110);
    buttons->addWidget(session->preview);
    buttons->addStretch();

    // The extremes of the image at opening serve every computation, so a
    // region matches the same region of the whole-image result.
    cv::minMaxLoc(current.reshape(1), &hdrMinimum, &hdrMaximum);

    // The controls' values, the range on the image's own scale.
    const auto chainValues = [this] {
        HdrChainValues v;
        v.intensity = hdrIntensityValue->value();
        v.saturation = hdrSaturationValue->value();
        v.range = hdrRangeValue->value();
        v.rangeIs16Bits = hdr16Bits;
        // The levels are given rather than measured on the source. A region spanning 200 to 900 in
        // an image of 100 to 60000 would otherwise get a curve of its own and stand out from its
        // surroundings.
        v.measureLevels = false;
        // One pair of levels serves all the channels: the extremes were taken on the image
        // reshaped to one channel, with the colour values as extra columns.
        v.black = hdrMinimum;
        v.white = hdrMaximum;
        return v;
    };
    PanelSession::Family family;
    // chainValues is captured by copy, because the family outlives this method and a reference to
    // the local would dangle. The copy holds only the panel's pointer, so each call reads the
    // controls as they are then.
    family.isNeutral = [chainValues] { return chainValues().IsNeutral(); };
    family.compute = [this, chainValues](const cv::Mat& source, cv::Mat& result) {
        if (Calculate::HdrChain_Apply(source, result, chainValues()))
            return true;
        // A uniform image has no range to map: the initial image stays.
        TextDisplay_MainWindow(QStringLiteral("ERROR :   in  HighDynamicRange :  the image is uniform !"));
        return false;
    };
    // Both controls of each pair are set, so the result does not depend on a slot copying one to
    // the other. A new control has to be added here and to the list in HighDynamic_Reset.
    family.resetControls = [this] {
        hdrIntensitySlider->setValue(10);
        hdrIntensityValue->setValue(10);
        hdrRangeSlider->setValue(0);
        hdrRangeValue->setValue(0);
        hdrSaturationSlider->setValue(0);
        hdrSaturationValue->setValue(0);
    };
    family.exceptionLine = QStringLiteral("MEMORY ERROR : in HighDynamic_Calculate \nPLEASE CLOSE DIALOG !");
    family.doneLine = QStringLiteral("--->  OK :   HDR contrast adjusted !");
    family.neutralClearsOk = true;
    // Family and slot are handed over before the connections below, so the first change of a
    // control finds the session ready.
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::HighDynamic_Calculate);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(current, false);
    foreignClose = [this] { HighDynamic_Cancel(); };

    connect(hdrIntensitySlider, &QSlider::valueChanged, this, &userWidgets::HighDynamic_Slider1);
    connect(hdrIntensityValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::HighDynamic_SpinBox1);
    connect(hdrRangeSlider, &QSlider::valueChanged, this, &userWidgets::HighDynamic_Slider5);
    connect(hdrRangeValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::HighDynamic_SpinBox5);
    connect(hdrSaturationSlider, &QSlider::valueChanged, this, &userWidgets::HighDynamic_Slider2);
    connect(hdrSaturationValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::HighDynamic_SpinBox2);
    connect(load, &QPushButton::clicked, this, &userWidgets::HighDynamic_LoadParameters);
    connect(save, &QPushButton::clicked, this, &userWidgets::HighDynamic_SaveParameters);
    session->ConnectButtons(&userWidgets::HighDynamic_Ok, &userWidgets::HighDynamic_Reset, &userWidgets::HighDynamic_DoAll,
                            &userWidgets::HighDynamic_Cancel, &userWidgets::HighDynamic_Preview);
}

// The slot numbers do not follow the layout: 1 is the intensity, 5 the range and 2 the saturation,
// from top to bottom.
void userWidgets::HighDynamic_Slider1(int value)
{
    SetQuietly(nullptr, hdrIntensityValue, value);
    session->RequestCalculate();
}

void userWidgets::HighDynamic_SpinBox1(int value)
{
    // The spin box sent the change and is passed as null, so only the slider is written.
    SetQuietly(hdrIntensitySlider, nullptr, value);
    session->RequestCalculate();
}

void userWidgets::HighDynamic_Slider5(int value)
{
    // The value is copied on the image's own scale; slider and spin box share their limits, so
    // nothing is converted or cut.
    SetQuietly(nullptr, hdrRangeValue, value);
    session->RequestCalculate();
}

void userWidgets::HighDynamic_SpinBox5(int value)
{
    SetQuietly(hdrRangeSlider, nullptr, value);
    session->RequestCalculate();
}

void userWidgets::HighDynamic_Slider2(int value)
{
    // On a mono image this pair is disabled, and the value stays at the 0 set at opening.
    SetQuietly(nullptr, hdrSaturationValue, value);
    session->RequestCalculate();
}

void userWidgets::HighDynamic_SpinBox2(int value)
{
    SetQuietly(hdrSaturationSlider, nullptr, value);
    session->RequestCalculate();
}

void userWidgets::HighDynamic_Calculate()
{
    // Reached as the slot given to the session and directly after parameters are loaded. The
    // actual work is in the family's compute function.
    if (session)
        session->Calculate();
}

void userWidgets::HighDynamic_Preview()
{
    // The Gaussian method uses only the session, so it serves this panel as it stands.
    GaussianFilter_Preview();
}

void userWidgets::HighDynamic_DoAll()
{
    session->DoAll();
}

void userWidgets::HighDynamic_Reset()
{
    // These are the same six controls that the family's resetControls writes, and the two lists
    // must stay equal.
    session->Reset({hdrIntensitySlider, hdrIntensityValue, hdrRangeSlider, hdrRangeValue, hdrSaturationSlider,
                    hdrSaturationValue});
}

void userWidgets::HighDynamic_Ok()
{
    // The last change of a control must be in the result before it is accepted. The text is
    // cleared between the two calls, so messages of the flushed pass go while those of
    // session->Ok() stay.
    session->FlushCalculate();
    mainWindow->TextDisplayClear();
    session->Ok();
}

void userWidgets::HighDynamic_Cancel()
{
    mainWindow->TextDisplayClear();
    session->Cancel();
}

void userWidgets::HighDynamic_ParametersFromGUI(QVariantList& values)
{
    values.clear();
    // The order is part of the contract with HdrParams, which reads the list by position and names
    // it by its keys: intensity, range, depth flag, saturation. The sliders can stand for the spin
    // boxes because the slots keep each pair equal.
    values << hdrIntensitySlider->value() << hdrRangeSlider->value() << hdr16Bits << hdrSaturationSlider->value();
}

// Checks everything before it touches a control: a wrong count or values that HdrParams rejects
// give a message and false, and the panel stays as it was. The count is tested first, so a list of
// the wrong length is not parsed.
bool userWidgets::HighDynamic_ParametersFromFile_Apply(int nbparams, QVariantList& values)
{
    HdrParams params;
    if (values.size() != nbparams || !HdrParams::fromValues(values, params)) {
        TextDisplay_MainWindow(QStringLiteral("ERROR #105 :    HighDynamic_ParametersFromFile_Apply() "));
        return false;
    }
    {
        // With the twins blocked, neither control updates the other, so each value is written to
        // both. No slot runs, and the one computation comes after the block.
        const QSignalBlocker b1(hdrIntensitySlider), b2(hdrIntensityValue), b3(hdrRangeSlider), b4(hdrRangeValue),
            b5(hdrSaturationSlider), b6(hdrSaturationValue), b7(session->preview);
        hdrIntensitySlider->setValue(params.intensity);
        hdrIntensityValue->setValue(params.intensity);
        // The range is asked for on the scale of the image open now, since its control ends at
        // 40000 for 16 bits and at 160 otherwise.
        const int range = params.RangeForImage(mainWindow->GetOpenedStream()->currentImage.depth() == CV_16U);
        hdrRangeSlider->setValue(range);
        hdrRangeValue->setValue(range);
        // A mono image keeps its colour saturation at 0, as its disabled box shows.
        if (hdrSaturationBox->isEnabled()) {
            hdrSaturationSlider->setValue(params.colorsaturation);
            hdrSaturationValue->setValue(params.colorsaturation);
        }
    }
    // Called directly, not requested, so the new values have been computed before the caller
    // reports them as loaded.
    HighDynamic_Calculate();
    return true;
}

void userWidgets::HighDynamic_SaveParameters()
{
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        TextDisplay_MainWindow(QStringLiteral("Open a file !"));
        return;
    }
    QVariantList values;
    HighDynamic_ParametersFromGUI(values);
    // Catches a list that no longer matches HdrParams, for instance after a field is added to only
    // one of them, before a file is written.
    if (values.size() != HdrParams::count()) {
        TextDisplay_MainWindow(QStringLiteral("ERROR #145 :     HighDynamic_SaveParameters() "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, HdrParams::fileExtension(), QStringLiteral(" Save HDR Parameters "),
                                      HdrParams::sectionLine(), HdrParams::count(), values, HdrParams::keys(),
                                      QStringLiteral("parameters")))
        TextDisplay_MainWindow(QStringLiteral("HDR parameters saved !"));
    else
        TextDisplay_MainWindow(QStringLiteral("HDR parameters not saved !"));
}

void userWidgets::HighDynamic_LoadParameters()
{
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        TextDisplay_MainWindow(QStringLiteral("Open a file !"));
        return;
    }
    // A computation still waiting for the old values is finished before the dialog opens, so none
    // is left over when the loaded values are applied.
    session->FlushCalculate();
    QVariantList values;
    QString chosen;
    // On false the method leaves before any control is written, so the current settings stay.
    if (!ParametersRecord_LoadValuesFromDialog<HdrParams>(this, QStringLiteral(" Load HDR parameters "), values,
                                                          chosen)) {
        TextDisplay_MainWindow(QStringLiteral("No HDR parameters loaded !"));
        return;
    }
    // The success line, with the file name but not its folder, appears only if the values were
    // accepted. Otherwise the warning follows the error line already shown.
    if (HighDynamic_ParametersFromFile_Apply(HdrParams::count(), values))
        mainWindow->TextDisplay(QStringLiteral("Parameters have been loaded :    %1").arg(QFileInfo(chosen).fileName()));
    else
        TextDisplay_MainWindow(QStringLiteral("Warning :  no parameters applied from file !"));
}
