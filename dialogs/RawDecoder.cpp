/*
 * Sets the parameters for decoding camera raw files, with an optional preview of one file. The
 * widgets are filled from the last saved parameters; FileOpen then decodes a raw with them into
 * previewImage and shows it in a separate window. A later change to a decoding setting marks that
 * preview as outdated, which disables Ok and Save As until Update has decoded again. Ok writes the
 * parameters and, if a raw was loaded, saves previewImage beside it. Ok, Cancel and a close by the
 * window manager all end in closeEvent, which unlocks the main window; closedByButton tells it
 * whether the cancel steps are still to be done.
 */
#include "dialogs/RawDecoder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>
#include <utility>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/RawHelperWait.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "ui_RawDecoder.h"
#include "view/FileViewDialog.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {
// Backgrounds of the gain box: white at a gain of 1.0, pale red at another value, so that a
// changed gain stands out.
const char* const kGainDefault = "background-color: rgb(255, 255, 255);";
const char* const kGainChanged = "background-color: rgb(255, 230, 230);";

// Ok uses this one path both to write the parameters and to name the file when writing fails.
QString LastParamsPath()
{
    return ParametersFile_LastParamsPath(RawParameters::fileExtension());
}

// A spin box value to three decimals, toward zero; the tiny lift keeps a
// value shown as 4.35 from becoming 4.349 through its binary form.
double ThreeDecimals(double value)
{
    // 1.2345 becomes 1234.5000001, is cut to 1234 and gives 1.234. The lift takes the sign of the
    // value, so -1.2345 gives -1.234 in the same way.
    return std::trunc(value * 1000.0 + (value >= 0 ? 1e-7 : -1e-7)) / 1000.0;
}
}  // namespace

// The order matters: parameters are loaded before the signals are connected, and a file is opened
// only when both are done. An empty path is the normal way to edit parameters without a raw.
RawDecoder::RawDecoder(MainWindow* parent, const QString& path)
    : QDialog(parent), form(new Ui::RawDecoder), mainWindow(parent)
{
    form->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    mainWindow->TextDisplayClear();
    WindowFrame_Set(this);
    setWindowTitle(QStringLiteral(" Decoder for most camera RAW files :  Canon, Nikon, Sony, Fujy, Pentax ..."));
    ScreenPlacement_Move(this, QPoint(600, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(250, 250, 250)"));

    // The values reach the widgets only if RawParameters::fromValues accepts them, since && stops
    // at the first failure. No slot is connected yet, so Parameters_ApplyToGUI must itself do what
    // the slots would do.
    ParametersFile_LoadLast(
        RawParameters::fileExtension(), RawParameters::sectionLine(), RawParameters::count(),
        [this](const QVariantList& values) {
            RawParameters record;
            return RawParameters::fromValues(values, record) && Parameters_ApplyToGUI(values);
        },
        [] { return RawParameters_WriteDefaultFile(); });

    // Undone in closeEvent, so each way out of the dialog has to pass through there.
    mainWindow->ToolWindow_LockMainWindow();
    SetStyleButton_Standard(form->pushButton_LoadParameters, 170, 0, 255);
    SetStyleButton_Standard(form->pushButton_SaveParameters, 170, 0, 255);
    SetStyleButton_Standard(form->pushButton_Update, 120, 0, 0);
    SetStyleButton_Standard(form->pushButton_FileDialog, 0, 0, 255);

    connect(form->pushButton_Ok, &QPushButton::clicked, this, &RawDecoder::Ok);
    connect(form->pushButton_Reset, &QPushButton::clicked, this, &RawDecoder::Reset);
    connect(form->pushButton_Cancel, &QPushButton::clicked, this, &RawDecoder::Cancel);
    connect(form->pushButton_FileDialog, &QPushButton::clicked, this, &RawDecoder::FileOpenWithDialog);
    connect(form->pushButton_Update, &QPushButton::clicked, this, &RawDecoder::Update);
    connect(form->pushButton_SaveAs, &QPushButton::clicked, this, &RawDecoder::SaveAs);
    connect(form->pushButton_LoadParameters, &QPushButton::clicked, this, &RawDecoder::Parameters_LoadFromFile);
    connect(form->pushButton_SaveParameters, &QPushButton::clicked, this, &RawDecoder::Parameters_SaveToFile);
    // The three buttons share one slot, which tells them apart by sender().
    for (QPushButton* button : {form->pushButton_red1, form->pushButton_green1, form->pushButton_blue1})
        connect(button, &QPushButton::clicked, this, &RawDecoder::GainAdjustOne);
    for (QPushButton* button : {form->pushButton_g0, form->pushButton_g1, form->pushButton_g2, form->pushButton_g4,
                                form->pushButton_g8, form->pushButton_g16})
        connect(button, &QPushButton::clicked, this, &RawDecoder::GainAdjustWithButtons);
    // valueChanged can be overloaded in QDoubleSpinBox, so the double form is named explicitly.
    connect(form->doubleSpinBox_gain, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &RawDecoder::GainChanged);
    for (QDoubleSpinBox* box : {form->doubleSpinBox_red, form->doubleSpinBox_green, form->doubleSpinBox_blue})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &RawDecoder::SetState_OkAndSaveAs_Buttons);
    // wb4 is the choice that uses the red, green and blue coefficients. It is missing from the
    // list below because its own slot also updates the Ok, Save As and Update buttons.
    connect(form->radioButton_wb4, &QRadioButton::toggled, this, &RawDecoder::WhiteBalance_ToogleGains);
    // A change of choice toggles two buttons of a group, one off and one on, so the slot runs
    // twice. That does no harm, as it only derives the button states from the current members.
    for (QRadioButton* button :
         {form->radioButton_wb1, form->radioButton_wb2, form->radioButton_wb3, form->radioButton_gammaLinear,
          form->radioButton_gammaSRGB, form->radioButton_gammaBT709, form->radioButton_interpol1,
          form->radioButton_interpol2, form->radioButton_interpol3, form->radioButton_interpol4,
          form->radioButton_formatPng, form->radioButton_formatFit, form->radioButton_formatTif,
          form->radioButton_formatJpeg, form->radioButton_NoOrientation, form->radioButton_AsCamera})
        connect(button, &QRadioButton::toggled, this, &RawDecoder::SetState_OkAndSaveAs_Buttons);

    // Set before a file is opened, because FileOpen replaces this text with the data of the raw.
    form->plainTextEdit->setPlainText(QStringLiteral("Parameters used by default, to open Raw Files..."));

    // A path that is no regular file only gives a warning; the dialog stays usable for editing
    // parameters or choosing another raw.
    if (!path.isEmpty()) {
        if (IsRegularFile(path))
            FileOpen(path);
        else
            mainWindow->TextDisplay(QStringLiteral("Warning :   Raw file not found !"));
    } else {
        mainWindow->TextDisplay(
            QStringLiteral("--->  Define here parameters to decode Raw files  ( Canon, Nikon, Sony, Fujy...)"));
        mainWindow->TextDisplay(QStringLiteral("--->  Opening a Raw is optional  ( OpenRaw button )"));
        mainWindow->TextDisplay(
            QStringLiteral("--->  You can manage specific parameters files with :  Load P  /  Save P"));
        mainWindow->TextDisplay(QStringLiteral("--->  A default parameter file is automatically created when  ' Ok '  !"));
    }
}

RawDecoder::~RawDecoder()
{
    delete form;
}

// The window that FileOpen creates for a preview and reuses for the next ones.
FileViewDialog* RawDecoder::PreviewWindow() const
{
    return previewWindow;
}

// No key closes the dialog or presses a button: only Ok and Cancel close it.
void RawDecoder::keyPressEvent(QKeyEvent*) {}

// The single place where the dialog gives back what it holds: the preview window, the wait cursor,
// the lock on the main window and the preview pixels.
void RawDecoder::closeEvent(QCloseEvent* event)
{
    // A close by the window manager is a Cancel.
    if (!closedByButton) {
        // Set before the steps, so that a second close event does not run them again.
        closedByButton = true;
        CancelSteps();
    }
    // An accepted close lets Qt delete the dialog, because WA_DeleteOnClose is set.
    event->accept();
    // The preview window is a child of the main window, not of this dialog, and would otherwise
    // stay open.
    if (previewWindow)
        previewWindow->close();
    QApplication::restoreOverrideCursor();
    mainWindow->ToolWindow_UnlockMainWindow();
    mainWindow->Enable_ButtonSpecialFunctions(true);
    previewImage.release();
}

// Builds the list in the order that Parameters_ApplyToGUI reads back: gain, gamma, interpolation,
// white balance, red, green, blue, format, orientation. The choices are stored as indexes from 0,
// in the order of their buttons.
bool RawDecoder::Parameters_GetFromGUI(QVariantList& list)
{
    list.clear();
    list << form->doubleSpinBox_gain->value();
    // Tested from the last choice to the first, with 0 left over for the first button or for none
    // checked. The two choices below work in the same way.
    list << (form->radioButton_gammaBT709->isChecked() ? 2 : form->radioButton_gammaSRGB->isChecked() ? 1 : 0);
    list << (form->radioButton_interpol4->isChecked()   ? 3
             : form->radioButton_interpol3->isChecked() ? 2
             : form->radioButton_interpol2->isChecked() ? 1
                                                        : 0);
    list << (form->radioButton_wb4->isChecked()   ? 3
             : form->radioButton_wb3->isChecked() ? 2
             : form->radioButton_wb2->isChecked() ? 1
                                                  : 0);
    list << ThreeDecimals(form->doubleSpinBox_red->value());
    list << ThreeDecimals(form->doubleSpinBox_green->value());
    list << ThreeDecimals(form->doubleSpinBox_blue->value());
    const QRadioButton* formats[] = {form->radioButton_formatPng, form->radioButton_formatFit,
                                     form->radioButton_formatTif, form->radioButton_formatJpeg};
    // With no format checked nothing is added and the list has 8 entries instead of 9. The callers
    // that save compare the size with 9 for this reason.
    for (int f = 0; f < 4; ++f)
        if (formats[f]->isChecked()) {
            list << f;
            break;
        }
    // 0 keeps the image unrotated and -1 follows the camera; FileOpen passes the same two values
    // to the decoder.
    list << (form->radioButton_NoOrientation->isChecked() ? 0 : -1);
    return true;
}

// Puts a parameter list into the widgets, in the order written by Parameters_GetFromGUI. It does
// not decode again: with a preview loaded, it marks that as outdated and asks for Update.
bool RawDecoder::Parameters_ApplyToGUI(QVariantList list)
{
    double gain, red, green, blue;
    int gamma, interpolation, balance, format, orientation;
    RawParameters_FromList(list, gain, gamma, interpolation, balance, red, green, blue, format, orientation);

    form->doubleSpinBox_gain->setValue(gain);
    // Called by hand because setValue emits nothing when the value is unchanged, and in the
    // constructor the signal is not connected yet. The colour of the box would then not follow the
    // gain.
    GainChanged(gain);
    QRadioButton* gammas[] = {form->radioButton_gammaLinear, form->radioButton_gammaSRGB,
                              form->radioButton_gammaBT709};
    // An index outside the table is ignored and leaves the current choice, here and for the three
    // other groups.
    if (gamma >= 0 && gamma < 3)
        gammas[gamma]->setChecked(true);
    QRadioButton* interpolations[] = {form->radioButton_interpol1, form->radioButton_interpol2,
                                      form->radioButton_interpol3, form->radioButton_interpol4};
    if (interpolation >= 0 && interpolation < 4)
        interpolations[interpolation]->setChecked(true);
    QRadioButton* balances[] = {form->radioButton_wb1, form->radioButton_wb2, form->radioButton_wb3,
                                form->radioButton_wb4};
    if (balance >= 0 && balance < 4)
        balances[balance]->setChecked(true);

    // 3 is the index of wb4. The widgets are switched here as well as in WhiteBalance_ToogleGains,
    // since that slot does not run in the constructor or when wb4 keeps its state.
    const bool coefficients = balance == 3;
    for (QWidget* widget : std::initializer_list<QWidget*>{form->doubleSpinBox_red, form->doubleSpinBox_green,
                                                           form->doubleSpinBox_blue, form->label_R, form->label_G,
                                                           form->label_B})
        widget->setEnabled(coefficients);
    // Set even while the boxes are disabled, so that the stored coefficients are there when wb4 is
    // chosen later.
    form->doubleSpinBox_red->setValue(red);
    form->doubleSpinBox_green->setValue(green);
    form->doubleSpinBox_blue->setValue(blue);

    QRadioButton* formats[] = {form->radioButton_formatPng, form->radioButton_formatFit,
                               form->radioButton_formatTif, form->radioButton_formatJpeg};
    if (format >= 0 && format < 4)
        formats[format]->setChecked(true);
    // Every value other than 0 counts as following the camera, not only -1.
    if (orientation != 0)
        form->radioButton_AsCamera->setChecked(true);
    else
        form->radioButton_NoOrientation->setChecked(true);

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("INFO :  last parameter settings are loaded to decode Raw files."));
    // The preview was decoded before these values arrived, so it is treated as outdated even if
    // they happen to be the same.
    if (!rawFileName.isEmpty() && !previewImage.empty()) {
        SetState_OkAndSaveAs_Buttons();
        mainWindow->TextDisplay(QStringLiteral("--->  Click on button  ' Update '  to apply"));
    }
    return true;
}

// The widgets change only if the dialog delivered a list of values; otherwise they stay as they
// are.
void RawDecoder::Parameters_LoadFromFile()
{
    QVariantList values;
    QString chosen;
    if (ParametersRecord_LoadValuesFromDialog<RawParameters>(this, QStringLiteral(" Load Raw Decode parameters "),
                                                             values, chosen))
        Parameters_ApplyToGUI(values);
    else
        mainWindow->TextDisplay(QStringLiteral("No parameters loaded from user file !"));
}

void RawDecoder::Parameters_SaveToFile()
{
    QVariantList values;
    Parameters_GetFromGUI(values);
    // Fewer values would no longer line up with the nine keys, so nothing is written.
    if (values.size() != 9) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #110 :     SaveParameters_ToFile() "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, RawParameters::fileExtension(), QStringLiteral(" Save Curve Parameters "),
                                      RawParameters::sectionLine(), 9, values, RawParameters::keys(),
                                      QStringLiteral("parameters")))
        mainWindow->TextDisplay(QStringLiteral("Raw decoder parameters saved !"));
    else
        mainWindow->TextDisplay(QStringLiteral("Raw decoder parameters not saved !"));
}

// Decodes the raw with the current widgets into previewImage, then updates the text, the preview
// window and the buttons. The constructor, the file dialog and Update all come through here. On
// failure it returns early and the text, window and buttons are left alone.
void RawDecoder::FileOpen(QString path)
{
    const double gain = form->doubleSpinBox_gain->value();
    const int gamma = form->radioButton_gammaBT709->isChecked() ? 2 : form->radioButton_gammaSRGB->isChecked() ? 1 : 0;
    // The coefficients are read only for wb4; with the other balances 1.0 goes to the decoder,
    // whatever the disabled boxes contain.
    int balance = 0;
    double red = 1.0, green = 1.0, blue = 1.0;
    if (form->radioButton_wb4->isChecked()) {
        balance = 3;
        red = form->doubleSpinBox_red->value();
        green = form->doubleSpinBox_green->value();
        blue = form->doubleSpinBox_blue->value();
    } else if (form->radioButton_wb3->isChecked()) {
        balance = 2;
    } else if (form->radioButton_wb2->isChecked()) {
        balance = 1;
    }
    const int orientation = form->radioButton_NoOrientation->isChecked() ? 0 : -1;

    // Tested before previewImage is released, because a decode still under way may be writing into
    // it.
    if (RawHelperWait::IsActive())
        return;
    // Emptied first, so that a failed decode does not leave the pixels of the former file behind
    // under the new settings.
    previewImage.release();
    // The preview is always demosaiced linearly: the interpolation chosen
    // reaches the batch only, through the last parameters.
    RawImageFile raw;
    if (!RawHelperWait_Decode(
            this, [this](const QString& line) { mainWindow->TextDisplay(line); }, raw,
            [&] {
                return raw.DecodeToMat_WithSettings(path, previewImage, gain, gamma, 0, balance, red, green, blue, 0,
                                                    orientation);
            },
            QStringLiteral("ERROR :  bad File or format not found     %1").arg(path))) {
        previewImage.release();
        return;
    }
    // Recorded only after a successful decode. Update, OutputName and Ok rely on it.
    rawFileName = path;

    // Six significant digits, with no trailing zeros.
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    form->plainTextEdit->setPlainText(QStringLiteral("File :   %1").arg(QFileInfo(path).fileName()));
    // Cut to three decimals, not rounded: 5202 x 3464 is 18019728 pixels, then 18019.728 thousand,
    // cut to 18019, shown as 18.019. The product is formed in double, which also keeps it clear of
    // integer overflow.
    const double megapixels = std::trunc(double(raw.imageWidth) * raw.imageHeight / 1000.0) / 1000.0;
    form->plainTextEdit->appendPlainText(QStringLiteral("%1   %2         %3   x   %4 pixels       %5 Mpixels")
                                             .arg(raw.cameraMake, raw.cameraModel)
                                             .arg(raw.imageWidth)
                                             .arg(raw.imageHeight)
                                             .arg(number(megapixels)));
    form->plainTextEdit->appendPlainText(QStringLiteral("Shutter= %1 s       ISO= %2       Aperture FD= %3  (?)")
                                             .arg(number(raw.shutter), number(raw.isoSpeed), number(raw.aperture)));
    form->plainTextEdit->appendPlainText(QStringLiteral("Focal= %1 mm  (?)       Focal Eqv35 = %2 mm  (?)")
                                             .arg(number(raw.focalLength), number(raw.focalLength35mm)));
    form->plainTextEdit->appendPlainText(QStringLiteral("WB internal :    Red= %1    Green= %2     Blue= %3")
                                             .arg(number(raw.appliedMultipliers[0]), number(raw.appliedMultipliers[1]),
                                                  number(raw.appliedMultipliers[2])));

    // One window serves all previews of the dialog, so a position chosen by the user is kept from
    // one file to the next.
    if (previewWindow) {
        previewWindow->raise();
        previewWindow->Mat_Open_withMode(previewImage, path, true);
    } else {
        // The clone gives the new window pixels of its own, independent of previewImage, which is
        // released at the next decode and at closing.
        previewWindow = new FileViewDialog(mainWindow, previewImage.clone(), path, true);
        previewWindow->raise();
        ScreenPlacement_Move(previewWindow, QPoint(30, 190));
    }

    mainWindow->DefaultDir_ModifyIfRequired(path);
    // Clears the progress lines of the decode before the help text for the preview is shown.
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("----   PREVIEW MODE  --------------------------------------------"));
    mainWindow->TextDisplay(QStringLiteral("--->  Ok          :  to Save Parameters and open the decoded file if loaded"));
    mainWindow->TextDisplay(QStringLiteral("--->  Cancel   :  to close the dialog : nothing done"));
    mainWindow->TextDisplay(QStringLiteral("--->  Update  :  to recalculate"));
    mainWindow->TextDisplay(
        QStringLiteral("--->  BATCH  :  to decode many files use the Batch in menu ;  1_Configure-Decode"));
    // Preview and widgets agree at this point, so Ok and Save As are on and Update is off: the
    // reverse of what SetState_OkAndSaveAs_Buttons sets after a change.
    form->pushButton_Ok->setEnabled(true);
    form->pushButton_SaveAs->setEnabled(true);
    form->pushButton_Update->setEnabled(false);
    mainWindow->RecentAdjustForCurrentFile(path);
}

// An empty name means that the user cancelled; the current preview and its buttons then stay as
// they were.
void RawDecoder::FileOpenWithDialog()
{
    mainWindow->TextDisplayClear();
    const QString folder = mainWindow->DialogStartFolder();
    const QString name = QFileDialog::getOpenFileName(
        this, tr(" Open a Raw File "), folder,
        QStringLiteral("Raw(*.CR3 *.CR2 *.ARW *.CRW *.NEF *.DNG *.MOS *.BAY *.ERF *.RAF *.3FR *.KDC *.DCR *.MEF *.MRW "
                       "*.ORF *.RAW *.RW2 *.PEF *.PTX *.x3F *.SRW)"));
    if (!name.isEmpty())
        FileOpen(name);
}

// Decodes the same file again with the current widgets. Both conditions are needed: a name from an
// earlier success and pixels from the latest decode.
void RawDecoder::Update()
{
    if (!rawFileName.isEmpty() && !previewImage.empty())
        FileOpen(rawFileName);
    else
        mainWindow->TextDisplay(QStringLiteral("Load a file..."));
}

// Returns gain and choices to their defaults. The three coefficients are left alone, which has no
// effect on the decode because wb1 makes FileOpen pass 1.0 for each.
void RawDecoder::Reset()
{
    form->doubleSpinBox_gain->setValue(1.0);
    for (QRadioButton* button : {form->radioButton_gammaLinear, form->radioButton_interpol1, form->radioButton_wb1,
                                 form->radioButton_formatPng, form->radioButton_NoOrientation})
        button->setChecked(true);
    // The changes above have marked the preview as outdated; decoding at once brings it back in
    // line and enables Ok again.
    if (!rawFileName.isEmpty() && !previewImage.empty())
        Update();
}

// Ok and Save As write previewImage as it is, so after a change they must wait for Update, or the
// file would not match the settings shown. Without a preview nothing can be outdated: Ok stays
// enabled to save the parameters alone, and Update is off.
void RawDecoder::SetState_OkAndSaveAs_Buttons()
{
    const bool outdated = !rawFileName.isEmpty() && !previewImage.empty();
    form->pushButton_Ok->setEnabled(!outdated);
    form->pushButton_SaveAs->setEnabled(!outdated);
    form->pushButton_Update->setEnabled(outdated);
}

// Runs for changes typed in the box, made by the gain buttons or loaded from a file.
void RawDecoder::GainChanged(double gain)
{
    form->doubleSpinBox_gain->setStyleSheet(QString::fromLatin1(gain != 1.0 ? kGainChanged : kGainDefault));
    SetState_OkAndSaveAs_Buttons();
}

// Finds the gain from the button that sent the signal, so it works only as a slot. The button g1
// is connected but not in the table: it gets the starting value 1.0.
void RawDecoder::GainAdjustWithButtons()
{
    const std::pair<QPushButton*, double> gains[] = {{form->pushButton_g0, 0.5}, {form->pushButton_g2, 2.0},
                                                     {form->pushButton_g4, 4.0}, {form->pushButton_g8, 8.0},
                                                     {form->pushButton_g16, 16.0}};
    double gain = 1.0;
    for (const auto& g : gains)
        if (sender() == g.first)
            gain = g.second;
    form->doubleSpinBox_gain->setValue(gain);
    // Called even if the box already had this gain and emitted nothing, so a click on a gain
    // button always asks for an Update when a preview is loaded.
    SetState_OkAndSaveAs_Buttons();
}

// Sets the coefficient beside the clicked button back to 1.0 and leaves the two others. Like the
// gain buttons, it depends on sender().
void RawDecoder::GainAdjustOne()
{
    const QObject* button = sender();
    if (button == form->pushButton_red1)
        form->doubleSpinBox_red->setValue(1.0);
    else if (button == form->pushButton_green1)
        form->doubleSpinBox_green->setValue(1.0);
    else if (button == form->pushButton_blue1)
        form->doubleSpinBox_blue->setValue(1.0);
    SetState_OkAndSaveAs_Buttons();
}

// Receives the state of wb4 itself, so the coefficients and their buttons are enabled exactly
// while that choice is on.
void RawDecoder::WhiteBalance_ToogleGains(bool on)
{
    for (QWidget* widget : std::initializer_list<QWidget*>{
             form->doubleSpinBox_red, form->doubleSpinBox_green, form->doubleSpinBox_blue, form->label_R,
             form->label_G, form->label_B, form->pushButton_red1, form->pushButton_green1, form->pushButton_blue1})
        widget->setEnabled(on);
    SetState_OkAndSaveAs_Buttons();
}

// The raw's own folder and base name with the suffix of the chosen format. The suffixes must stay
// in the order of the buttons, which is also the index stored in the parameters.
QString RawDecoder::OutputName() const
{
    static const char* const suffixes[] = {".png", ".fit", ".tif", ".jpg"};
    const QRadioButton* formats[] = {form->radioButton_formatPng, form->radioButton_formatFit,
                                     form->radioButton_formatTif, form->radioButton_formatJpeg};
    // The first suffix stands if no format is checked.
    QString suffix = QLatin1String(suffixes[0]);
    for (int f = 0; f < 4; ++f)
        if (formats[f]->isChecked())
            suffix = QLatin1String(suffixes[f]);
    // The whole base name: "M42.2023-01-05.CR2" gives "M42.2023-01-05.png".
    const QFileInfo info(rawFileName);
    return QDir(info.path()).filePath(info.completeBaseName()) + suffix;
}

// Saves the parameters first, then the preview if a raw was loaded. An incomplete parameter list
// stops it with the dialog still open; after that check, each path ends in close().
void RawDecoder::Ok()
{
    mainWindow->TextDisplayClear();
    mainWindow->GetScene()->RemoveAllItems();
    QVariantList values;
    Parameters_GetFromGUI(values);
    if (values.size() != 9) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #115 :     SaveParameters_ToFile() "));
        return;
    }
    QString reason;
    // A failed save is reported but does not stop the rest: the decoded image is still written.
    const bool saved = ParametersFile_SaveToFile(LastParamsPath(), RawParameters::sectionLine(), 9, values,
                                                 RawParameters::keys(), &reason);
    mainWindow->TextDisplay(saved ? QStringLiteral("--->  Ok  :   Decode default parameters are saved")
                                  : QStringLiteral("Warning :   Raw-Decoder parameters not saved !"));
    if (!saved)
        ParametersFile_TellNotSaved(this, LastParamsPath(), reason);
    // Must be set before the first close() below, or closeEvent would run the cancel steps, which
    // clear the scene and replace the messages.
    closedByButton = true;
    // No raw was loaded: saving the parameters was the whole job.
    if (rawFileName.isEmpty()) {
        close();
        return;
    }

    QString name = OutputName();
    bool free = true;
    if (!form->checkBox_overwrite->isChecked()) {
        // IMG_1.png taken: IMG_10.png, then IMG_101.png, ... ten names at most.
        const QString suffix = QLatin1Char('.') + QFileInfo(name).suffix();
        QString stem = name.left(name.size() - suffix.size());
        free = false;
        for (int attempt = 0; attempt < 10 && !free; ++attempt) {
            if (!QFileInfo::exists(stem + suffix)) {
                name = stem + suffix;
                free = true;
            } else {
                // The digits pile up on the stem, they do not replace each other. The tenth and
                // last name tried is IMG_1012345678.png.
                stem += QString::number(attempt);
            }
        }
    }
    // The events are processed once so that the cursor and the messages can appear before the
    // write blocks the interface.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // With all ten names taken nothing is replaced.
    if (!free || !SaveMatToFile(previewImage, name, mainWindow->GetOpenedStream()->FitsOrientation)) {
        // The parameters saved above remain; only the image is missing. The cursor is restored
        // before closing.
        mainWindow->TextDisplay(QStringLiteral("ERROR :   in  SaveMat_ToDisk "));
        QApplication::restoreOverrideCursor();
        close();
        return;
    }
    QApplication::restoreOverrideCursor();
    // The written file is opened only on request, and the recent list and zoom are touched only if
    // it could be displayed.
    if (form->checkBox_openOk->isChecked() && mainWindow->GetDisplayOneFileFromDisk(name)) {
        mainWindow->RecentAdjustForCurrentFile(name);
        mainWindow->ZoomFullScreenAdjust(mainWindow->GetOpenedStream()->currentImage, true);
    }
    if (saved)
        mainWindow->TextDisplay(QStringLiteral("--->  Ok  :   Decode default parameters are saved"));
    mainWindow->TextDisplay(QStringLiteral("--->  Raw decoded :    %1 ").arg(QFileInfo(name).fileName()));
    // Done after the decoded file, so the raw is the last one passed to the recent list.
    mainWindow->RecentAdjustForCurrentFile(rawFileName);
    close();
}

// Writes the preview under a name chosen by the user, with OutputName as the proposal. The dialog
// stays open and the parameters are not saved.
void RawDecoder::SaveAs()
{
    // The button can be enabled without a raw, see SetState_OkAndSaveAs_Buttons; there is nothing
    // to write then.
    if (previewImage.empty())
        return;
    QString chosen;
    if (mainWindow->SaveMatToFile_withDialog(this, previewImage, OutputName(), chosen))
        mainWindow->TextDisplay(QStringLiteral("\n--->  Ok  Saved As  :     %1\n").arg(chosen));
    else
        mainWindow->TextDisplay(QStringLiteral("Not Saved As !"));
}

// Shared by the Cancel button and by closeEvent. It empties the scene and resets the player; the
// saved parameters are not touched.
void RawDecoder::CancelSteps()
{
    mainWindow->GetScene()->RemoveAllItems();
    mainWindow->GetPlayer()->ResetPlayerAndZoom();
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("--->   Ok :   Raw Decoder  -  no modifications"));
}

void RawDecoder::Cancel()
{
    // Set before close(), so that closeEvent does not do the cancel steps a second time.
    closedByButton = true;
    CancelSteps();
    close();
}
