// The analysis window's parameter file ".qz1": the controls to and from one
// AnalyzeParams record, "LastParams", "Load P" and "Save P".
#include "analyze/Analyze.h"

#include <QFileInfo>

#include "io/AnalyzeParams.h"
#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "ui_Analyze.h"

namespace {
// Takes the extension from the record type, so loading the last parameters and saving through the
// dialog look for the same kind of file.
QString Extension()
{
    return AnalyzeParams::fileExtension();
}
}  // namespace

// The names are saved side by side with the values from ParametersFromGUI, so both lists must keep
// the same order and length.
QStringList Analyze::GetList_NamesOfParameters()
{
    return AnalyzeParams::keys();
}

AnalyzeParams Analyze::ParamsFromControls() const
{
    AnalyzeParams p;
    // No control feeds this value, so each record made here carries 1. The same holds for
    // subfolderCreate below, which is fixed to true.
    p.noisePrefilter = 1;
    // 0 stands for similarity and 1 for cosine; ApplyParams takes any value other than 0 as
    // cosine.
    p.qualityAlgo = ui->radioButton_algoSimilarity->isChecked() ? 0 : 1;
    p.trackingShiftMax = ui->spinBox_searchPixels->value();
    p.referenceInspection = ui->checkBox_checkRef->isChecked() ? 1 : 0;
    p.percentImagesToStack = ui->doubleSpinBox_limitBestPercent->value();
    p.secondStack = ui->checkBox_limit2->isChecked();
    p.objectMode = diskModeChosen ? 1 : 0;
    const bool global = ui->radioButton_coincidence->isChecked();
    p.modeSurfaceOrTiles = global ? 0 : 1;
    // Expand is recorded only together with the global mode. With Expand checked while tiles are
    // in use, the record gets 0, the unchanged size, and ApplyParams applies the same rule on the
    // way back.
    if (ui->radioButton_cropSize->isChecked())
        p.normalCropExpand = 2;
    else if (ui->radioButton_expandSize->isChecked() && global)
        p.normalCropExpand = 1;
    else
        p.normalCropExpand = 0;
    p.tilesSize = ui->spinBox_tileSize->value();
    // The index of the entry is stored, not its text, so reordering the entries of the combo box
    // changes the meaning of files already saved. This also holds for the output format and the
    // normalize level.
    p.resize = ui->comboBox_resample->currentIndex();
    p.alignRgb = ui->checkBox_alignRGB->isChecked();
    p.subfolderCreate = true;
    p.outputFormat = ui->comboBox_filenameFormat->currentIndex();
    p.textInFilenames = ui->lineEdit_filenamePrefix->text();
    p.normalizeLevelIndex = ui->comboBox_NormalizeLevels->currentIndex();
    if (ui->radioButton_sigma->isChecked())
        p.stackingMethod = 3;
    else if (ui->radioButton_maximum->isChecked())
        p.stackingMethod = 2;
    else if (ui->radioButton_median->isChecked())
        p.stackingMethod = 1;
    else
        p.stackingMethod = 0;
    p.stdDev = ui->doubleSpinBox_sigma->value();
    return p;
}

QList<QVariant> Analyze::ParametersFromGUI() const
{
    return ParamsFromControls().toValues();
}

// The values are first turned into a complete record. A wrong count or a failed conversion returns
// false before any control is touched, so a bad file cannot leave the window half changed.
bool Analyze::ParametersFromFile_Apply(int count, const QList<QVariant>& values)
{
    AnalyzeParams p;
    if (values.size() != count || !AnalyzeParams::fromValues(values, p))
        return false;
    ApplyParams(p);
    return true;
}

// Sets the controls from a record, replacing unusable numbers with defaults. Where signals are
// blocked and the window must still react, the handler is called by hand, once and with the final
// value. The mode has to be set before the output size, which depends on it.
void Analyze::ApplyParams(const AnalyzeParams& p)
{
    {
        const QSignalBlocker cosine(ui->radioButton_algoCosine);
        const QSignalBlocker similarity(ui->radioButton_algoSimilarity);
        if (p.qualityAlgo != 0)
            ui->radioButton_algoCosine->setChecked(true);
        else
            ui->radioButton_algoSimilarity->setChecked(true);
    }
    // Called directly because the blockers above suppress the buttons' signals, and a button that
    // was already checked would not emit one anyway.
    QualityAlgoChanged_InfoDisplay();

    // A margin of 0 or less becomes 5, while 12 stays 12. The spin box then clamps the value to
    // its own range.
    ui->spinBox_searchPixels->setValue(p.trackingShiftMax <= 0 ? 5 : p.trackingShiftMax);
    ui->checkBox_checkRef->setChecked(p.referenceInspection != 0);

    // Values below 0 or from 100 up mean no limit: -1 and 250 both give 100, while 35.5 and 0 are
    // kept.
    const double percent =
        (p.percentImagesToStack < 0.0 || p.percentImagesToStack >= 100.0) ? 100.0 : p.percentImagesToStack;
    {
        const QSignalBlocker blocker(ui->doubleSpinBox_limitBestPercent);
        ui->doubleSpinBox_limitBestPercent->setValue(percent);
    }
    LimitBestPercent_Changed(percent);

    ui->checkBox_limit2->setChecked(p.secondStack);

    {
        const QSignalBlocker tiles(ui->radioButton_Tiles);
        // The mode method is called explicitly, so the window follows the record even if the right
        // button was already checked.
        if (p.modeSurfaceOrTiles != 0) {
            ui->radioButton_Tiles->setChecked(true);
            SetMode_Tiles();
        } else {
            ui->radioButton_coincidence->setChecked(true);
            SetMode_Coincidence();
        }
    }

    {
        const QSignalBlocker unchanged(ui->radioButton_unchangedSize);
        const QSignalBlocker crop(ui->radioButton_cropSize);
        const QSignalBlocker expand(ui->radioButton_expandSize);
        // Reads the mode button set just above, so this block must stay after it. A record with
        // tiles and normalCropExpand = 1 ends at the unchanged size.
        if (p.normalCropExpand == 2)
            ui->radioButton_cropSize->setChecked(true);
        else if (p.normalCropExpand == 1 && ui->radioButton_coincidence->isChecked())
            ui->radioButton_expandSize->setChecked(true);
        else
            ui->radioButton_unchangedSize->setChecked(true);
    }

    {
        const QSignalBlocker blocker(ui->spinBox_tileSize);
        ui->spinBox_tileSize->setValue(p.tilesSize);
    }
    {
        const QSignalBlocker blocker(ui->comboBox_resample);
        // Accepts 0 to 3 and only entries that the combo box has. A stored 7 or -1 falls back to
        // the first entry.
        const int index = (p.resize >= 0 && p.resize <= 3 && p.resize < ui->comboBox_resample->count()) ? p.resize : 0;
        ui->comboBox_resample->setCurrentIndex(index);
    }
    ui->checkBox_alignRGB->setChecked(p.alignRgb);
    ui->comboBox_filenameFormat->setCurrentIndex(p.outputFormat);
    // The prefix is not restored from the record: applying parameters empties the field.
    ui->lineEdit_filenamePrefix->clear();
    ui->comboBox_NormalizeLevels->setCurrentIndex(p.normalizeLevelIndex);
    switch (p.stackingMethod) {
    case 0: ui->radioButton_mean->setChecked(true); break;
    case 1: ui->radioButton_median->setChecked(true); break;
    case 2: ui->radioButton_maximum->setChecked(true); break;
    case 3: ui->radioButton_sigma->setChecked(true); break;
    // An unknown method number leaves the current choice as it is.
    default: break;
    }
    ui->doubleSpinBox_sigma->setValue(p.stdDev);
}

void Analyze::LoadAnalyzeParameters_Default()
{
    // The defaults are set first, so both early returns below leave a usable set of controls when
    // the last file is absent or does not fit.
    InitializeParametersOfAnalyze(true);
    mainWindow->SetPlayerEnabled(true);
    const QString path = ParametersFile_LastParamsPath(Extension());
    QList<QVariant> values;
    if (!ParametersFile_ReadValues(path, AnalyzeParams::sectionLine(), AnalyzeParams::count(), values)) {
        TextDisplay(QStringLiteral("Warning :   Analyze-Register parameters not loaded !"));
        return;
    }
    if (!ParametersFromFile_Apply(AnalyzeParams::count(), values)) {
        TextDisplay(QStringLiteral("Warning :  no parameters loaded from file !"));
        return;
    }
    DisplayParameterFileName(path);
    TextDisplay(QStringLiteral("--->  OK :   The latest parameters are loaded :   %1 ").arg(QFileInfo(path).fileName()));
}

void Analyze::LoadAnalyzeParameters()
{
    TextDisplayClear();
    if (stream->currentImage.empty()) {
        TextDisplay(QStringLiteral("Warning :   Load Files or Video first !"));
        return;
    }
    QList<QVariant> values;
    QString path;
    // A file that does not make a record is refused before anything is reset.
    if (!ParametersRecord_LoadValuesFromDialog<AnalyzeParams>(
            this, QStringLiteral(" Load Analyze-Register parameters "), values, path)) {
        TextDisplay(QStringLiteral("Warning :   Analyze-Register parameters not loaded !"));
        return;
    }
    // The reset comes after the file has been read and before its values are applied; the other
    // way round it would wipe them out.
    on_pushButton_ResetAll_clicked();
    if (!ParametersFromFile_Apply(AnalyzeParams::count(), values)) {
        TextDisplay(QStringLiteral("Warning :  no parameters loaded from file !"));
        // After a refused record the empty name keeps the window from showing a file whose values
        // are not in use.
        DisplayParameterFileName(QString());
        return;
    }
    TextDisplay(QStringLiteral("--->  OK :   parameters file is loaded"));
    TextDisplay(QStringLiteral("--->  Sequential order mode : never saved or loaded !"));
    DisplayParameterFileName(path);
    TextDisplay(QStringLiteral("--->  OK :   choose a mode [1] ..."));
}

void Analyze::SaveAnalyzeParameters()
{
    if (stream->currentImage.empty()) {
        TextDisplay(QStringLiteral("Warning :   Files or Video must be loaded !"));
        return;
    }
    const QList<QVariant> values = ParametersFromGUI();
    // Values, names and count are written together, so a list of another length is stopped before
    // the dialog opens.
    if (values.size() != AnalyzeParams::count()) {
        TextDisplay(QStringLiteral("Error #200 :     Parameters compatibility ! "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, Extension(), QStringLiteral(" Save Analyze-Register Parameters "),
                                      AnalyzeParams::sectionLine(), AnalyzeParams::count(), values,
                                      GetList_NamesOfParameters(), QStringLiteral("parameters"))) {
        TextDisplay(QStringLiteral("OK :   Analyze-Register parameters are saved"));
        TextDisplay(QStringLiteral("--->  Sequential order mode : never saved or loaded !"));
    } else {
        TextDisplay(QStringLiteral("Warning :  Analyze-Register parameters are not saved !"));
    }
}
