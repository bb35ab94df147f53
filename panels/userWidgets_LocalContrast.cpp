// The contrast panel: local contrast (CLAHE) or an equalised histogram of the
// lightness, blended with the image by a strength of 0 to 20, with ".ql1"
// parameter files and the last parameters kept in "LastParams.ql1".
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_LocalContrastChain.h"
#include "io/LocalContrastParams.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Builds a panel whose controls hold the settings of the adjustment and recalculates the picture
// when they change. The radio buttons, a loaded parameter file and the start-up code end in
// EqualizeHistogram_ValueChanged, while the slider goes through the session's request and the spin
// box just drives the slider. A strength above 0 is calculated from initialImage, shown through
// the session and written as the last parameters, whereas 0 shows the starting image and disables
// OK and SaveP. OK, Cancel and Preview are wired through the shared PanelSession, so it has to be
// created before the other parts.
const char* const kGroup = "background-color: rgb(210, 210, 210);";

QString LastParamsPath()
{
    return ParametersFile_LastParamsPath(LocalContrastParams::fileExtension());
}

// The strength is read from the slider, not the spin box, because the slider is the leading
// control and the spin box is brought into line from it. Method 0 is local contrast and 1 is the
// equalised histogram, so Local Contrast at 12 gives method 0, strength 12.
LocalContrastParams RecordFromControls(const userWidgets* p)
{
    LocalContrastParams record;
    record.method = p->contrastLocal->isChecked() ? 0 : 1;
    record.strength = p->contrastSlider->value();
    return record;
}

}  // namespace

// Lays out the controls first, then connects the signals, then loads the last parameters, so a
// loaded record finds its widgets in place. The equalizeMethod flag picks just the starting radio
// button; a loaded record may change it.
void userWidgets::CreateGUI_EqualizeHistogram(bool equalizeMethod)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(350, 190), QStringLiteral(" Adjust Contrast "));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));

    QGroupBox* methodBox = FilterPanel_Group(QStringLiteral(" Method "), QSize(240, 55), QLatin1String(kGroup));
    contrastLocal = new ClassQRadioButton(tr("Local Contrast "));
    contrastEqualize = new ClassQRadioButton(tr("Equalize Histogram"));
    (equalizeMethod ? contrastEqualize : contrastLocal)->setChecked(true);
    auto* methodRow = FilterPanel_RowLayout(methodBox);
    methodRow->addWidget(contrastLocal);
    methodRow->addWidget(contrastEqualize);

    QGroupBox* strengthBox =
        FilterPanel_Group(QStringLiteral(" Strength :  0 --> 20"), QSize(240, 110), QLatin1String(kGroup));
    contrastSlider = FilterPanel_Slider(QSize(220, 22), 0, 20, 1, 0, 1);
    SetStyleSlider(contrastSlider, 240, 255, 240);
    auto* scale = new QLabel;
    Label_SetTextForDisplayScale(scale, QStringLiteral("0                5              10              15             20"),
                                 QStringLiteral("0              5             10           15           20"));
    contrastValue = FilterPanel_SpinBox(QSize(60, 22), 0, 20, 1, 0, QStringLiteral("background-color: rgb(240, 255, 240);"));
    // With tracking on, each typed digit is reported at once: typing 15 into an emptied box sets
    // the slider to 1 and then to 15.
    contrastValue->setKeyboardTracking(true);
    auto* strengthLayout = FilterPanel_ScaleLayout(strengthBox);
    strengthLayout->addSpacing(12);
    strengthLayout->addWidget(contrastSlider);
    strengthLayout->addWidget(scale);
    strengthLayout->addWidget(contrastValue);

    QGroupBox* buttonBox = FilterPanel_Group(QString(), QSize(80, 170), QLatin1String(kGroup));
    auto* buttons = FilterPanel_ButtonLayout(buttonBox);
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    contrastLoad = FilterPanel_Button(QStringLiteral("LoadP"));
    contrastSave = FilterPanel_Button(QStringLiteral("SaveP"));
    SetStyleButton_Standard(contrastLoad, 170, 0, 255);
    SetStyleButton_Standard(contrastSave, 170, 0, 255);
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    buttons->addWidget(session->ok);
    buttons->addWidget(session->cancel);
    buttons->addSpacing(10);
    buttons->addWidget(contrastLoad);
    buttons->addWidget(contrastSave);
    buttons->addStretch();
    buttons->addWidget(session->preview);
    buttons->addSpacing(5);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(5);
    grid->addWidget(methodBox, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(strengthBox, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(buttonBox, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);

    PanelSession::Family family;
    family.doneLine = QStringLiteral("--->  OK :   Contrast adjustment done !");
    session->SetFamily(family);
    session->SetUpTail(true, &userWidgets::EqualizeHistogram_ValueChanged);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    // Runs the same method as the Cancel button, so a close that comes through this hook is
    // handled like a cancel.
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    // QRadioButton::released comes from a user's click, not from setChecked, so setting the method
    // in code does not start a calculation by itself.
    connect(contrastLocal, &QRadioButton::released, this, &userWidgets::EqualizeHistogram_ValueChanged);
    connect(contrastEqualize, &QRadioButton::released, this, &userWidgets::EqualizeHistogram_ValueChanged);
    connect(contrastSlider, &QSlider::valueChanged, this, [this] { session->RequestCalculate(); });
    connect(contrastValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::EqualizeHistogram_SpinBox);
    connect(contrastLoad, &QPushButton::clicked, this, &userWidgets::EqualizeHistogram_LoadParameters);
    connect(contrastSave, &QPushButton::clicked, this, &userWidgets::EqualizeHistogram_SaveParameters);
    session->ConnectButtons(&userWidgets::EqualizeHistogram_Ok, nullptr, nullptr,
                            &userWidgets::UpdateInitialSceneAndCancel, &userWidgets::EqualizeHistogram_Preview);

    if (EqualizeHistogram_LoadDefautParameters())
        TextDisplay_MainWindow(QStringLiteral("--> Info :    The latest parameters have been loaded !"));
    else
        TextDisplay_MainWindow(QStringLiteral("No Local-Contrast parameters loaded !"));
    // The controls' state (the start values when nothing was loaded) decides
    // what is shown and enabled.
    EqualizeHistogram_ValueChanged();
}

// Works from initialImage rather than the image on screen, so moving the strength from 5 to 10
// gives a blend of 10 and not one on top of the other. On failure it picks the error line by
// method and leaves the rest to the caller.
bool userWidgets::EqualizeHistogram_Adjust(cv::Mat& out)
{
    const LocalContrastParams record = RecordFromControls(this);
    if (Calculate::LocalContrastChain_Apply(initialImage, out, record.ChainValues()))
        return true;
    TextDisplay_MainWindow(record.method != 0 ? QStringLiteral("ERROR :  in EqualizeHistogram_Adjust ! ")
                                              : QStringLiteral(" ERROR :  in  EqualizeHistogramCLAHE ! "));
    return false;
}

// Brings the spin box into line with the slider, then either calculates or, at strength 0,
// switches off the buttons that have no result to act on.
void userWidgets::EqualizeHistogram_ValueChanged()
{
    if (!session)
        return;
    {
        // Without the blocker the spin box would answer its own update by calling
        // EqualizeHistogram_SpinBox, which writes to the slider again.
        const QSignalBlocker blocker(contrastValue);
        contrastValue->setValue(contrastSlider->value());
    }
    if (contrastSlider->value() != 0) {
        EqualizeHistogram_Calculate();
        return;
    }
    {
        // Preview is forced on because the viewer is about to show the starting image; blocked
        // signals keep the tick from reaching EqualizeHistogram_Preview.
        const QSignalBlocker blocker(session->preview);
        session->preview->setChecked(true);
        session->preview->setEnabled(false);
    }
    session->ok->setEnabled(false);
    contrastSave->setEnabled(false);
    // Only the viewer: the current image keeps the last blend until Ok or Cancel.
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(initialImage, true, false);
}

// Each run computes into a fresh local image and hands it over on success, so a failed adjustment
// leaves both the picture and the stored last parameters as they were.
void userWidgets::EqualizeHistogram_Calculate()
{
    try {
        cv::Mat result;
        bool done = false;
        {
            PanelWaitCursor cursor;
            done = EqualizeHistogram_Adjust(result);
        }
        if (!done) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in EqualizeHistogram_Calculate ! "));
            return;
        }
        session->ShowWholeResult(result);
        contrastSave->setEnabled(true);
        // Stored after each successful calculation, not on OK, so the settings are kept even if
        // the user then cancels. Strength 0 does not pass through here.
        EqualizeHistogram_SaveLastParameters();
    } catch (const std::exception&) {
        // cv::Exception and std::bad_alloc both derive from std::exception, so OpenCV errors are
        // reported here as well as lack of memory.
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in EqualizeHistogram_Calculate"));
        TextDisplay_MainWindow(QStringLiteral("Please close dialog !"));
    }
}

// QSlider emits valueChanged only when its value really changes, so an equal value stops here and
// a new one starts the calculation request.
void userWidgets::EqualizeHistogram_SpinBox()
{
    contrastSlider->setValue(contrastValue->value());
}

void userWidgets::EqualizeHistogram_Preview()
{
    PanelWaitCursor cursor;
    session->Preview(PanelSession::PreviewReset::Leave);
}

void userWidgets::EqualizeHistogram_Ok()
{
    session->Ok();
}

bool userWidgets::EqualizeHistogram_ParametersFromGUI(QVariantList& values)
{
    values = RecordFromControls(this).toValues();
    return true;
}

// Checks the count and the record before touching a control, so a refused list leaves the panel
// unchanged. It serves both the last-parameters file and LoadP.
bool userWidgets::EqualizeHistogram_ParametersFromFile_Apply(int count, QVariantList values)
{
    LocalContrastParams params;
    if (values.size() != count || !LocalContrastParams::fromValues(values, params)) {
        TextDisplay_MainWindow(QStringLiteral("ERROR #115 :     EqualizeHistogram_ParametersFromFile_Apply() "));
        return false;
    }
    {
        // The four controls are silenced so that setting them does not ask for a calculation
        // halfway, with the new method but the old strength; the one call below runs with both in
        // place.
        const QSignalBlocker b1(contrastLocal), b2(contrastEqualize), b3(contrastSlider), b4(contrastValue);
        (params.method != 0 ? contrastEqualize : contrastLocal)->setChecked(true);
        contrastSlider->setValue(params.strength);
        contrastValue->setValue(params.strength);
    }
    EqualizeHistogram_ValueChanged();
    return true;
}

bool userWidgets::EqualizeHistogram_ParametersCreate_Default_File()
{
    return ParametersRecord_Save(LastParamsPath(), LocalContrastParams());
}

// When the update fails the user is told why, and an attempt is made to write the file afresh with
// default values; the controls keep theirs.
void userWidgets::EqualizeHistogram_SaveLastParameters()
{
    QVariantList values;
    EqualizeHistogram_ParametersFromGUI(values);
    QString reason;
    if (!ParametersFile_UpdateValues(LastParamsPath(), LocalContrastParams::sectionLine(), LocalContrastParams::count(),
                                     values, &reason)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   writing  ' lastParams.ql1'  file to disk !"));
        ParametersFile_TellNotSaved(this, LastParamsPath(), reason);
        EqualizeHistogram_ParametersCreate_Default_File();
    }
}

// Hands ParametersFile_LoadLast one callback to apply values and one to write a default file. Any
// outcome other than Refused returns true.
bool userWidgets::EqualizeHistogram_LoadDefautParameters()
{
    return ParametersFile_LoadLast(
               LocalContrastParams::fileExtension(), LocalContrastParams::sectionLine(), LocalContrastParams::count(),
               [this](const QVariantList& values) {
                   return EqualizeHistogram_ParametersFromFile_Apply(LocalContrastParams::count(), values);
               },
               [this] { return EqualizeHistogram_ParametersCreate_Default_File(); })
           != LastParamsRead::Refused;
}

void userWidgets::EqualizeHistogram_SaveParameters()
{
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        TextDisplay_MainWindow(QStringLiteral("Open a file !"));
        return;
    }
    QVariantList values;
    EqualizeHistogram_ParametersFromGUI(values);
    if (values.size() != LocalContrastParams::count()) {
        TextDisplay_MainWindow(QStringLiteral("ERROR #110 :     EqualizeHistogram_SaveParameters() "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, LocalContrastParams::fileExtension(),
                                      QStringLiteral(" Save Local-Contrast Parameters "),
                                      LocalContrastParams::sectionLine(), LocalContrastParams::count(), values,
                                      LocalContrastParams::keys(), QStringLiteral("parameters")))
        TextDisplay_MainWindow(QStringLiteral("Local-Contrast parameters saved !"));
    else
        TextDisplay_MainWindow(QStringLiteral("Local-Contrast parameters not saved !"));
}

// Two separate steps can turn a file down: the dialog helper returns false, or the values read are
// refused by EqualizeHistogram_ParametersFromFile_Apply. The controls stay as they are in both
// cases.
void userWidgets::EqualizeHistogram_LoadParameters()
{
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        TextDisplay_MainWindow(QStringLiteral("Open a file !"));
        return;
    }
    QVariantList values;
    QString chosen;
    if (!ParametersRecord_LoadValuesFromDialog<LocalContrastParams>(
            this, QStringLiteral(" Load Local-Contrast parameters "), values, chosen)) {
        TextDisplay_MainWindow(QStringLiteral("No Local-Contrast parameters loaded !"));
        return;
    }
    if (EqualizeHistogram_ParametersFromFile_Apply(LocalContrastParams::count(), values))
        mainWindow->TextDisplay(QStringLiteral("Parameters have been loaded :    %1").arg(QFileInfo(chosen).fileName()));
    else
        TextDisplay_MainWindow(QStringLiteral("Warning :  no parameters applied from file !"));
}
