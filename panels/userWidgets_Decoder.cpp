// The decoder settings panel: how the loaded source's samples become the
// image shown (colour code, FITS row order, the factor of 16-bit SER and FITS
// data). Every change is applied at once through the main window.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "io/DecoderParams.h"
#include "io/FitsFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

// Object name that tells this panel from the other userWidgets panels, which share one class.
// AnotherDecoderPanelOpen and Colors_CloseOpenPanels search by it.
const char* const kPanelName = "DecoderSettingsPanel";
// In the order of the factor buttons, so an index into one fits the other. Each value stretches
// the captioned bit depth to 16 bits: 14 bits need 4 (2 to the power 16 - 14), 12 bits 16 and 10
// bits 64.
const int kFactors[4] = {1, 4, 16, 64};

// Places the box by fixed coordinates, as the panel itself has no layout; only the contents of
// each box are laid out.
QGroupBox* Group(QWidget* parent, const QString& title, const QRect& place, const char* style)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(place);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

// The analysis window, or else the calibration window, when one is open.
QWidget* OpenAnalysisOrCalibration(MainWindow* mainWindow)
{
    if (mainWindow->analysisWindow)
        return mainWindow->analysisWindow.data();
    return mainWindow->calibrationWindow.data();
}

// The main window's part of the menu state while such a window stays open.
void LockMenusForOpenWindow(MainWindow* mainWindow)
{
    mainWindow->MenuBar_EnableMenus(false);
    mainWindow->ShortCutsOfMenuBar_SetActive(false);
    // All entries go off before the chosen ones come back; in the reverse order these would be
    // lost as well.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
}

// A decoder panel opened again by a load started from this one.
bool AnotherDecoderPanelOpen(MainWindow* mainWindow)
{
    // Visibility has to be tested too: a closed panel can exist for a while until it is deleted,
    // and it must not count as open.
    QWidget* panel = mainWindow->toolPanel.data();
    return panel && panel->isVisible() && panel->objectName() == QLatin1String(kPanelName);
}

// After leaving the panel: the window it disabled works again, with the
// menus as that window keeps them. A load from the panel that opened a new
// decoder panel leaves that window to the new panel.
void ReEnableOpenWindow(MainWindow* mainWindow)
{
    if (AnotherDecoderPanelOpen(mainWindow))
        return;
    if (QWidget* window = OpenAnalysisOrCalibration(mainWindow)) {
        window->setEnabled(true);
        LockMenusForOpenWindow(mainWindow);
    }
}

}  // namespace

// Builds the panel, then fits it to the loaded source: code and factor buttons start disabled and
// those the source allows are enabled. Clicks on code, row order and factor all end in
// Colors_Recalculate, which hands the three values to the main window together. The buttons on the
// right close the panel or work with parameter files.
void userWidgets::CreateGUI_DecodeColors()
{
    // Set at once, because other code finds the panel by this name.
    setObjectName(QLatin1String(kPanelName));
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(575, 306), QStringLiteral(" Decoder for Video and Files"), QPoint(700, 190));
    OpenedStream* stream = mainWindow->GetOpenedStream();

    // Radio buttons exclude each other among those with the same parent, so row order, factor and
    // code each need a group box of their own.
    QGroupBox* orientationBox = Group(this, QStringLiteral("FITS IMAGES ORIENTATION    ( saved )"),
                                      QRect(10, 5, 280, 50), "background-color: rgb(225, 240, 235);");
    colorsOrientationTopDown = new ClassQRadioButton(QStringLiteral("1: Default top-down"), orientationBox);
    colorsOrientationIris = new ClassQRadioButton(QStringLiteral("0: As IRIS soft."), orientationBox);
    auto* help = new StandardButton(QStringLiteral("?"), 30, 20);
    auto* orientationRow = new QHBoxLayout(orientationBox);
    orientationRow->setContentsMargins(6, 2, 6, 2);
    orientationRow->addWidget(colorsOrientationTopDown);
    orientationRow->addSpacing(5);
    orientationRow->addWidget(colorsOrientationIris);
    orientationRow->addWidget(help);

    QGroupBox* factorBox = Group(this, QStringLiteral("SCALE FACTOR RANGE :  for 16 bits  SER or FITS"),
                                 QRect(10, 60, 280, 50), "background-color: rgb(245, 245, 210);");
    auto* factorRow = new QHBoxLayout(factorBox);
    factorRow->setContentsMargins(6, 2, 6, 2);
    // Filled in the order of kFactors; the loops below use one index for both.
    colorsFactorButtons.clear();
    for (const char* caption : {"16 bits 1X  ", "14 bits", "12 bits", "10 bits"}) {
        auto* button = new ClassQRadioButton(QLatin1String(caption), factorBox);
        button->setEnabled(false);
        colorsFactorButtons.append(button);
        factorRow->addWidget(button);
    }
    // The fallback when the stream's factor matches none of the four.
    colorsFactorButtons[0]->setChecked(true);

    QGroupBox* codeBox = Group(this, QStringLiteral("DECODE PARAMETER :   1 --> 8"), QRect(10, 115, 280, 182),
                               "background-color: rgb(225, 240, 235);");
    auto* codeColumn = new QVBoxLayout(codeBox);
    codeColumn->setContentsMargins(8, 2, 6, 4);
    codeColumn->setSpacing(0);
    // The position in this list plus 1 is the colour code, so the order of the captions must not
    // change: code 7, BGR, is the button at index 6.
    colorsCodeButtons.clear();
    for (const char* caption :
         {"1 :   Monochrome  ( or Raw ? )", "2 :   RGB colors ", "3 :   Bayer RG ( or GB )  .avi .ser .fit",
          "4 :   Bayer GR ( or BG )  .avi .ser .fit", "5 :   Bayer GB ( or RG )  .avi .ser .fit",
          "6 :   Bayer BG ( or GR)   .avi .ser .fit", "7 :   BGR  .ser", "8 :   RGB  .ser"}) {
        auto* button = new ClassQRadioButton(QLatin1String(caption), codeBox);
        button->setEnabled(false);
        colorsCodeButtons.append(button);
        codeColumn->addWidget(button);
    }

    QGroupBox* legendBox = Group(this, QString(), QRect(295, 10, 190, 288), "background-color: rgb(245, 245, 245);");
    auto* legend = new QLabel(QStringLiteral("Exit all   --->\n\n") + QStringLiteral("Open video   --->\n\n") +
                                  QStringLiteral("Open sequence   --->\n\n") + QStringLiteral("Analyze-Register   --->\n\n") +
                                  QStringLiteral("Rotation : Analyze-Register   --->\n\n") +
                                  QStringLiteral("Parameter files :\n\n( FitsOrientation - Scale Factor \n- Decode Parameter )"),
                              legendBox);
    legend->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* legendColumn = new QVBoxLayout(legendBox);
    legendColumn->addSpacing(29);
    legendColumn->addWidget(legend);
    legendColumn->addSpacing(45);

    QGroupBox* buttonBox = Group(this, QString(), QRect(490, 10, 75, 288), "background-color: rgb(245, 245, 245);");
    QPushButton* ok = new StandardButton(QStringLiteral("OK"), 60, 20);
    colorsAbort = new StandardButton(QStringLiteral("Abort"), 60, 20);
    QPushButton* openVideo = new StandardButton(QStringLiteral("Open Video"), 60, 20);
    QPushButton* openFiles = new StandardButton(QStringLiteral("Open Files"), 60, 20);
    colorsRegister = new StandardButton(QStringLiteral("Register"), 60, 20);
    colorsRegisterDS = new StandardButton(QStringLiteral("RegisterDS"), 60, 20);
    colorsLoadP = new StandardButton(QStringLiteral("LoadP"), 60, 20);
    colorsSaveP = new StandardButton(QStringLiteral("SaveP"), 60, 20);
    SetStyleButton_Standard(openVideo, 0, 0, 255);
    SetStyleButton_Standard(openFiles, 0, 0, 255);
    SetStyleButton_Standard(colorsLoadP, 170, 0, 255);
    SetStyleButton_Standard(colorsSaveP, 170, 0, 255);
    colorsRegister->setToolTip(QStringLiteral("Analyze-Register : main method"));
    colorsRegisterDS->setToolTip(QStringLiteral("Analyze-Register multi-stars with field rotation"));
    colorsLoadP->setToolTip(QStringLiteral("Load parameters from a file  ( .qc2 )"));
    colorsSaveP->setToolTip(QStringLiteral("Save parameters in a file  ( .qc2 )"));
    auto* buttonColumn = new QVBoxLayout(buttonBox);
    for (QPushButton* button : std::initializer_list<QPushButton*>{ok, colorsAbort, openVideo, openFiles, colorsRegister,
                                                                   colorsRegisterDS, colorsLoadP, colorsSaveP})
        buttonColumn->addWidget(button);
    buttonColumn->addSpacing(105);

    // The row order of the setting; the stream follows it.
    colorsOrientation = mainWindow->GetFitsOrientation() == 1 ? 1 : 0;
    (colorsOrientation == 1 ? colorsOrientationTopDown : colorsOrientationIris)->setChecked(true);
    stream->FitsOrientation = colorsOrientation;

    // The codes offered depend on how many channels are stored. A one-channel source gets
    // monochrome and the four Bayer patterns, a three-channel SER gets 1, 7 and 8, and a colour
    // source that is not SER gets 1 and 2. With nothing loaded the list stays empty.
    // Colors_ColorId_LoadP checks against the same list.
    colorsAllowed.clear();
    colorsFactor = 1.0;
    colorsFactorSource = false;
    if (stream->IsSERLoaded())
        colorsAllowed = stream->channelsStored == 3 ? QList<int>{1, 7, 8} : QList<int>{1, 3, 4, 5, 6};
    else if (stream->IsAnythingLoaded())
        colorsAllowed = stream->channelsStored == 1 ? QList<int>{1, 3, 4, 5, 6} : QList<int>{1, 2};
    for (int code : colorsAllowed)
        colorsCodeButtons[code - 1]->setEnabled(true);

    if (stream->IsAnythingLoaded()) {
        // The factor can be chosen just for unsigned 16-bit data from SER or FITS. This flag
        // guards the later places that read or change the factor.
        colorsFactorSource = stream->currentImage.depth() == CV_16U &&
                             (stream->IsSERLoaded() || IsFitsFile(stream->fileName));
        if (colorsFactorSource) {
            // The stream's factor is matched as a whole number: 16 checks the third button, "12
            // bits".
            for (int i = 0; i < 4; ++i) {
                colorsFactorButtons[i]->setEnabled(true);
                if (kFactors[i] == int(stream->ScaleFactor))
                    colorsFactorButtons[i]->setChecked(true);
            }
            // Read back from the buttons, not from the stream, so that a factor without a button,
            // such as 2, ends as the default 1 and the member agrees with what the panel shows.
            for (int i = 0; i < 4; ++i)
                if (colorsFactorButtons[i]->isChecked())
                    colorsFactor = kFactors[i];
        } else {
            // A source without a selectable factor is held at 1, which is also the value
            // colorsFactor was given above.
            stream->ScaleFactor = 1.0;
        }
        // A code outside 1 to 8 has no button. None is checked then, and Colors_Recalculate does
        // nothing until one is chosen.
        const int code = stream->GetColorId();
        if (code >= 1 && code <= 8)
            colorsCodeButtons[code - 1]->setChecked(true);
    }

    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);

    // The clicked signal comes from the user, not from setChecked, so buttons can be set from code
    // without starting a new decoding.
    for (QRadioButton* button : colorsCodeButtons)
        connect(button, &QRadioButton::clicked, this, &userWidgets::Colors_Recalculate);
    for (QRadioButton* button : {colorsOrientationTopDown, colorsOrientationIris})
        connect(button, &QRadioButton::clicked, this, &userWidgets::Colors_ChangeFitsOrientation);
    for (QRadioButton* button : colorsFactorButtons)
        connect(button, &QRadioButton::clicked, this, &userWidgets::Colors_ChangeNormalizeFactor);
    connect(help, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_HelpFits);
    connect(ok, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_OkClose);
    connect(colorsAbort, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_Abort);
    connect(openVideo, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_LoadVideo);
    connect(openFiles, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_LoadFiles);
    connect(colorsLoadP, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_LoadP);
    connect(colorsSaveP, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_SaveP);

    // An analysis or calibration window is disabled as long as this panel is open;
    // ReEnableOpenWindow gives it back on leaving.
    QWidget* openWindow = OpenAnalysisOrCalibration(mainWindow);
    if (openWindow) {
        openWindow->setEnabled(false);
        Colors_ColorId_MenusForAnalyseRegister();
    }
    // Parameter files describe how to decode a source, so both buttons need one to be loaded.
    if (!stream->IsAnythingLoaded()) {
        colorsLoadP->setEnabled(false);
        colorsSaveP->setEnabled(false);
    }
    // Registration needs a loaded stream and no analysis or calibration window already open. Abort
    // goes off here when there is not even an image to close.
    if (!stream->IsStreamLoaded() || openWindow) {
        colorsRegister->setEnabled(false);
        colorsRegisterDS->setEnabled(false);
        if (stream->currentImage.empty())
            colorsAbort->setEnabled(false);
    } else {
        connect(colorsRegister, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_OpenAnalyze,
                Qt::UniqueConnection);
        connect(colorsRegisterDS, &QPushButton::clicked, this, &userWidgets::Colors_ColorId_OpenAnalyzeDS,
                Qt::UniqueConnection);
    }

    // A close by the window manager leaves the panel as OK does.
    foreignClose = [this] {
        // The main window is copied out of the panel because the timer fires after the close, when
        // the panel may be gone. Passing it as the timer's context also drops the call if the main
        // window is destroyed first.
        MainWindow* main = mainWindow;
        main->SetFitsOrientation(colorsOrientation);
        main->GetPlayer()->DisplayDecoderInfoOnPlayer();
        // After the close has given the menus back.
        QTimer::singleShot(0, main, [main] { ReEnableOpenWindow(main); });
    };
}

// The common end of each change in the panel. The code is read from the buttons, while factor and
// row order come from colorsFactor and colorsOrientation, which callers must set beforehand. If
// the user refuses the reload, all three go back to what the stream uses.
void userWidgets::Colors_Recalculate()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (!stream->IsAnythingLoaded())
        return;
    // Stays 0 when no code button is checked, and there is nothing to apply then.
    int code = 0;
    for (int i = 0; i < colorsCodeButtons.size(); ++i)
        if (colorsCodeButtons[i]->isChecked())
            code = i + 1;
    if (code == 0)
        return;
    // Factors are compared as whole numbers, the same way the buttons were matched. The result
    // decides whether the question below is needed, not whether decoding runs.
    const bool changes = stream->GetColorId() != code || double(int(stream->ScaleFactor)) != colorsFactor ||
                         stream->FitsOrientation != colorsOrientation;
    // Reading a single file again drops its undo history: asked first, and
    // No leaves the panel on the decoding in force.
    if (changes && stream->IsFileLoaded() && mainWindow->GetUndoRedoHistory()->GetCount() > 0 &&
        !AskYesNoAt(this, QStringLiteral(" Decoder settings "),
                    QStringLiteral("Reloading the file clears the Undo history !\nContinue ?"), QPoint(500, 190),
                    QMessageBox::Warning, false)) {
        const int inForce = stream->GetColorId();
        for (int i = 0; i < colorsCodeButtons.size(); ++i) {
            // Qt refuses to uncheck the checked button of an exclusive group. Lifting the
            // exclusivity for each button lets the refused choice be cleared even when the code in
            // force has no button to take over.
            colorsCodeButtons[i]->setAutoExclusive(false);
            colorsCodeButtons[i]->setChecked(i + 1 == inForce);
            colorsCodeButtons[i]->setAutoExclusive(true);
        }
        colorsOrientation = stream->FitsOrientation == 1 ? 1 : 0;
        (colorsOrientation == 1 ? colorsOrientationTopDown : colorsOrientationIris)->setChecked(true);
        // Without a selectable factor the buttons are disabled and colorsFactor is already 1, so
        // nothing needs to go back.
        if (colorsFactorSource) {
            colorsFactor = double(int(stream->ScaleFactor));
            for (int i = 0; i < 4; ++i)
                if (kFactors[i] == int(colorsFactor))
                    colorsFactorButtons[i]->setChecked(true);
        }
        return;
    }
    // Also reached when nothing differs, so clicking the current code passes the same values on
    // once more.
    mainWindow->UpdateBayerAndDisplay(code, colorsFactor, colorsOrientation);
}

// The member is set first because Colors_Recalculate reads the row order from it, and may set it
// back if the user declines the reload.
void userWidgets::Colors_ChangeFitsOrientation()
{
    colorsOrientation = colorsOrientationTopDown->isChecked() ? 1 : 0;
    Colors_Recalculate();
}

// Turns the checked button into its factor, so "10 bits" gives 64.
void userWidgets::Colors_ChangeNormalizeFactor()
{
    if (!colorsFactorSource)
        return;
    int factor = 1;
    for (int i = 0; i < 4; ++i)
        if (colorsFactorButtons[i]->isChecked())
            factor = kFactors[i];
    // A click on the factor already in force ends here and spares a needless decoding.
    if (factor == int(mainWindow->GetOpenedStream()->ScaleFactor))
        return;
    colorsFactor = factor;
    Colors_Recalculate();
}

// The last sentence of the text explains the paired names in the code captions. Reading an even
// number of rows from the bottom up turns a pattern of RG over GB into GB over RG, hence "Bayer RG
// ( or GB )".
void userWidgets::Colors_ColorId_HelpFits()
{
    mainWindow->TextDisplayMsgBasic(
        this, QStringLiteral(" Fits Orientation "),
        QStringLiteral("Use Velmorquasin default orientation.\nCan be modified for some files "
                       "or video.\nThe setting is saved.\n\nBayer pattern is modified by "
                       "Orientation !"),
        QMessageBox::Information, QPoint(500, 190));
}

// The leaving slots keep what they need in locals: a load run after the
// close may delete the panel in its dialog's event loop.
void userWidgets::Colors_ColorId_OkClose()
{
    // Both values are taken out of the panel before close(), and nothing after it touches a
    // member.
    MainWindow* main = mainWindow;
    const int orientation = colorsOrientation;
    // Without this, close() would run the handler for foreign closes and do the same work a second
    // time.
    foreignClose = nullptr;
    close();
    main->SetFitsOrientation(orientation);
    main->GetPlayer()->DisplayDecoderInfoOnPlayer();
    // Called directly, without the timer of the foreign close: close() has returned here, so the
    // menu state set now is not overwritten by it.
    ReEnableOpenWindow(main);
}

// Leaves open decoder panels the way OK does, saving the row order. It works on the list returned
// by findChildren, so closing a panel inside the loop does not disturb the search; panels already
// closed but not yet deleted are passed over.
void userWidgets::Colors_CloseOpenPanels(MainWindow* mainWindow)
{
    const QList<userWidgets*> panels =
        mainWindow->findChildren<userWidgets*>(QLatin1String(kPanelName), Qt::FindDirectChildrenOnly);
    for (userWidgets* panel : panels)
        if (panel->isVisible())
            panel->Colors_ColorId_OkClose();
}

// Closes the panel and then whatever is loaded. The row order chosen here is not saved: the stream
// goes back to the stored setting before the source is closed.
void userWidgets::Colors_ColorId_Abort()
{
    MainWindow* main = mainWindow;
    foreignClose = nullptr;
    close();
    main->GetOpenedStream()->FitsOrientation = main->GetFitsOrientation();
    main->CloseAnyFileLoaded();
}

// The panel closes before the file dialog opens. The load may bring up a new decoder panel for the
// new source, and ReEnableOpenWindow then leaves the disabled window to that one.
void userWidgets::Colors_ColorId_LoadVideo()
{
    MainWindow* main = mainWindow;
    foreignClose = nullptr;
    close();
    main->LoadVideo_SERorAVI_dialog();
    ReEnableOpenWindow(main);
}

// Same course as for a video: close first, load, then give back the window that was disabled.
void userWidgets::Colors_ColorId_LoadFiles()
{
    MainWindow* main = mainWindow;
    foreignClose = nullptr;
    close();
    main->on_actionSequenceFiles_triggered();
    ReEnableOpenWindow(main);
}

// The row order is saved before the analysis starts. ReEnableOpenWindow is not needed, as Register
// is enabled only when no analysis or calibration window was open.
void userWidgets::Colors_ColorId_OpenAnalyze()
{
    MainWindow* main = mainWindow;
    main->SetFitsOrientation(colorsOrientation);
    foreignClose = nullptr;
    close();
    main->on_actionRegister_triggered();
}

void userWidgets::Colors_ColorId_OpenAnalyzeDS()
{
    // As in Colors_ColorId_OpenAnalyze, the member is read before close(), after which the code
    // relies on the local pointer alone.
    MainWindow* main = mainWindow;
    main->SetFitsOrientation(colorsOrientation);
    foreignClose = nullptr;
    close();
    main->on_action_AnalyzeRegister_DeepSky_triggered();
}

// Keeps the source in place under an open analysis or calibration window: Abort would close it and
// Register would start another analysis. The menus are then locked as that window expects.
void userWidgets::Colors_ColorId_MenusForAnalyseRegister()
{
    if (colorsRegister)
        colorsRegister->setEnabled(false);
    if (colorsAbort)
        colorsAbort->setEnabled(false);
    LockMenusForOpenWindow(mainWindow);
}

// Collects what the buttons show and returns it as a value list. With no code button checked
// colorId stays 0, which Colors_ColorId_LoadP refuses when such a file is read back.
void userWidgets::Colors_ColorId_ParametersFromGUI(QVariantList& values)
{
    DecoderParams params;
    params.colorId = 0;
    for (int i = 0; i < colorsCodeButtons.size(); ++i)
        if (colorsCodeButtons[i]->isChecked())
            params.colorId = i + 1;
    params.normalizeFactor = 1.0;
    for (int i = 0; i < colorsFactorButtons.size(); ++i)
        if (colorsFactorButtons[i]->isChecked())
            params.normalizeFactor = kFactors[i];
    params.fitsOrientation = colorsOrientationTopDown->isChecked() ? 1 : 0;
    values = params.toValues();
}

void userWidgets::Colors_ColorId_SaveP()
{
    if (!mainWindow->GetOpenedStream()->IsAnythingLoaded())
        return;
    QVariantList values;
    Colors_ColorId_ParametersFromGUI(values);
    DecoderParams params;
    // The values are converted back into a record first, and the dialog opens only if that
    // succeeds. A false from either step gives the "not saved" message.
    const bool saved = DecoderParams::fromValues(values, params) &&
                       ParametersRecord_SaveWithDialog(this, QStringLiteral(" Save settings in a file "), params,
                                                       QStringLiteral("parameters"));
    TextDisplay_MainWindow(saved ? QStringLiteral("OK :   Decode parameters :  file saved !")
                                 : QStringLiteral("Decode parameters :  file not saved !"));
}

// Checks the loaded record in stages and touches no button until it has passed: code 0 means no
// parameters, and a code this source does not offer is refused with a message.
void userWidgets::Colors_ColorId_LoadP()
{
    if (!mainWindow->GetOpenedStream()->IsAnythingLoaded())
        return;
    DecoderParams params;
    QString chosen;
    if (!ParametersRecord_LoadWithDialog(this, QStringLiteral(" Load settings from a file "), params, chosen)) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :   Decode parameters not loaded !"));
        return;
    }
    if (params.colorId == 0) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   no parameters loaded   codeID = 0  ! "));
        return;
    }
    // A file saved with code 8 for a colour SER, for example, is turned down for a one-channel
    // source, whose list is 1, 3, 4, 5, 6.
    if (!colorsAllowed.contains(params.colorId)) {
        mainWindow->TextDisplayMsgBasic(
            this, QStringLiteral(" Parameter incompatibility !"),
            QStringLiteral("No Decode parameters loaded :\n---> codeID= %1").arg(params.colorId), QMessageBox::Warning,
            QPoint(500, 190));
        return;
    }
    if (!Colors_ColorId_ParametersFromFile_Apply(DecoderParams::count(), params.toValues()))
        TextDisplay_MainWindow(QStringLiteral("ERROR :  Parameters not loaded from file !"));
}

// Sets the buttons and members from a value list, then decodes once. It returns false before
// changing anything if the list cannot be used.
bool userWidgets::Colors_ColorId_ParametersFromFile_Apply(int count, QVariantList values)
{
    DecoderParams params;
    // The expected count must equal the length of the list, so a list with fields missing or added
    // is rejected instead of being read out of step.
    if (count != values.size() || !DecoderParams::fromValues(values, params))
        return false;
    // Protects the index below: codes 1 to 8 map to positions 0 to 7.
    if (params.colorId < 1 || params.colorId > 8)
        return false;
    colorsCodeButtons[params.colorId - 1]->setChecked(true);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (colorsFactorSource) {
        const double factor = params.FactorInRange();
        for (int i = 0; i < 4; ++i) {
            if (kFactors[i] != factor)
                continue;
            // Signals are held while the button is set and then return to their former state, so
            // one decoding at the end covers all values instead of one for each.
            const bool blocked = colorsFactorButtons[i]->blockSignals(true);
            colorsFactorButtons[i]->setChecked(true);
            colorsFactorButtons[i]->blockSignals(blocked);
        }
        // The new row order reaches the stream through the new decoding, so
        // the frame is read again in it.
        colorsOrientation = params.fitsOrientation != 0 ? 1 : 0;
        QRadioButton* orientation = colorsOrientation == 1 ? colorsOrientationTopDown : colorsOrientationIris;
        const bool blocked = orientation->blockSignals(true);
        orientation->setChecked(true);
        orientation->blockSignals(blocked);
        // Must be set before Colors_Recalculate, which takes the factor from this member and not
        // from the buttons.
        colorsFactor = factor;
    } else {
        // Matches colorsFactor, which stays 1 for such a source; Colors_Recalculate then sees no
        // change of factor.
        stream->ScaleFactor = 1.0;
    }
    Colors_Recalculate();
    // Says that the values were usable. The user may still have declined the reload inside
    // Colors_Recalculate, which puts the buttons back.
    return true;
}
