// The deep-sky window's parameter file ".qz2": the controls to and from one
// AnalyzeDSParams record, "Load P" and "Save P".
#include "deepsky/AnalyzeDS.h"

#include <QSignalBlocker>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "io/AnalyzeDSParams.h"
#include "ui_AnalyzeDS.h"

// Carries the window's settings between its controls, an AnalyzeDSParams record and a flat list of
// values. Saving reads the controls into a record, turns it into a list and hands that to the file
// dialog. Loading goes the other way, and the record is applied once the size of the list and its
// conversion have passed, so a refused list leaves the controls as they were. The method numbers
// written here are the ones ApplyParams() reads back, so both must change together.
AnalyzeDSParams AnalyzeDS::ParamsFromControls() const
{
    AnalyzeDSParams p;
    p.alignMethod = ui->radioButton_alignGlobal->isChecked() ? 0 : 1;
    p.wantStars = ui->spinBox_wantStars->value();
    p.trackingShiftMax = ui->spinBox_searchPixels->value();
    if (ui->radioButton_mean->isChecked())
        p.stackingMethod = 0;
    else if (ui->radioButton_median->isChecked())
        p.stackingMethod = 1;
    else if (ui->radioButton_maximum->isChecked())
        p.stackingMethod = 2;
    else if (ui->radioButton_sigma->isChecked())
        p.stackingMethod = 3;
    p.sigmaStdev = ui->doubleSpinBox_sigma->value();
    p.outputSize = ui->radioButton_unchangedSize->isChecked() ? 0 : 1;
    p.outputFormat = ui->comboBox_filenameFormat->currentIndex();
    return p;
}

void AnalyzeDS::ParametersFromGUI(QVariantList& values)
{
    values = ParamsFromControls().toValues();
}

bool AnalyzeDS::ParametersFromFile_Apply(int count, QVariantList values)
{
    // The caller says how many values it expects; a list of any other length is refused before it
    // is converted.
    if (values.size() != count)
        return false;
    return ParametersToGUI(values);
}

bool AnalyzeDS::ParametersToGUI(const QVariantList& values)
{
    AnalyzeDSParams p;
    // The record is local, so a conversion that fails halfway is dropped without reaching a
    // control.
    if (!AnalyzeDSParams::fromValues(values, p))
        return false;
    ApplyParams(p);
    return true;
}

void AnalyzeDS::ApplyParams(const AnalyzeDSParams& p)
{
    {
        // No slot of the window runs while the values are set.
        const QSignalBlocker b1(ui->radioButton_alignGlobal), b2(ui->radioButton_align3Stars),
            b3(ui->spinBox_wantStars), b4(ui->spinBox_searchPixels), b5(ui->radioButton_mean),
            b6(ui->radioButton_median), b7(ui->radioButton_maximum), b8(ui->radioButton_sigma),
            b9(ui->doubleSpinBox_sigma), b10(ui->comboBox_filenameFormat);
        if (p.alignMethod != 0)
            ui->radioButton_align3Stars->setChecked(true);
        else
            ui->radioButton_alignGlobal->setChecked(true);
        // setValue() clamps to the range of the box, so a stored number beyond it ends at the
        // nearest limit.
        ui->spinBox_wantStars->setValue(p.wantStars);
        ui->spinBox_searchPixels->setValue(p.trackingShiftMax);
        // The index is the stored method number, so the order must match ParamsFromControls(): 2
        // checks radioButton_maximum. A number outside 0 to 3 keeps the method already checked.
        QRadioButton* methods[] = {ui->radioButton_mean, ui->radioButton_median, ui->radioButton_maximum,
                                   ui->radioButton_sigma};
        if (p.stackingMethod >= 0 && p.stackingMethod <= 3)
            methods[p.stackingMethod]->setChecked(true);
        ui->doubleSpinBox_sigma->setValue(p.sigmaStdev);
        if (p.outputSize != 0)
            ui->radioButton_expandSize->setChecked(true);
        else
            ui->radioButton_unchangedSize->setChecked(true);
        // An unknown format keeps the one shown.
        if (p.outputFormat >= 0 && p.outputFormat < ui->comboBox_filenameFormat->count())
            ui->comboBox_filenameFormat->setCurrentIndex(p.outputFormat);
    }
    // Called by hand once the blockers are gone, because the alignment buttons could not signal
    // their change while blocked.
    InitAlignmentMode();
}

void AnalyzeDS::SaveParameters()
{
    QVariantList values;
    ParametersFromGUI(values);
    // The file needs one value for each key; if the counts differ, the log gets a line and no
    // dialog opens.
    if (values.size() != AnalyzeDSParams::count()) {
        TextDisplay(QStringLiteral("ERROR #100 :     AnalyzeDS() "));
        return;
    }
    if (ParametersFile_SaveWithDialog(this, AnalyzeDSParams::fileExtension(), QStringLiteral(" AnalyzeDS Parameters "),
                                      AnalyzeDSParams::sectionLine(), AnalyzeDSParams::count(), values,
                                      AnalyzeDSParams::keys(), QStringLiteral("parameters")))
        TextDisplay(QStringLiteral("AnalyzeDS parameters saved !"));
    else
        TextDisplay(QStringLiteral("AnalyzeDS parameters not saved !"));
}

void AnalyzeDS::LoadParameters()
{
    QVariantList values;
    QString path;
    if (!ParametersRecord_LoadValuesFromDialog<AnalyzeDSParams>(this, QStringLiteral(" Load AnalyzeDS parameters "),
                                                                values, path)) {
        TextDisplay(QStringLiteral("Warning :  no AnalyzeDS parameters loaded !"));
        return;
    }
    // A file was read here, but its values may still not fit the record, hence a warning different
    // from the one above.
    if (values.size() != AnalyzeDSParams::count() || !ParametersToGUI(values)) {
        TextDisplay(QStringLiteral("Warning :  no AnalyzeDS parameters loaded from file !"));
        return;
    }
    TextDisplay(QStringLiteral("OK :  AnalyzeDS parameters loaded."));
}
