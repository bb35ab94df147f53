// The reference inspection dialog: the improved reference, the raw mean for
// comparison, saving, and the start of the analysis.
#include "analyze/DialogRef.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QRadioButton>

#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/SaveFileDialog.h"
#include "app/widgets/WindowFrame.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"
#include "ui_DialogRef.h"
#include "view/Visu.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
// The viewer's context menu entries this dialog leaves on.
constexpr int contextCenterView = 0;
constexpr int contextSaveCopy = 8;
constexpr int contextHistogram = 10;
}  // namespace

// The reference is cloned, so later changes to the caller's matrix cannot reach it and every
// preset starts from the same raw mean. analyzeWindow must not be null here, although later uses
// allow for its destruction.
DialogRef::DialogRef(MainWindow* main, Analyze* analyzeWindow, const cv::Mat& reference, int depth)
    : QDialog(main), ui(new Ui::DialogRef), mainWindow(main), analyze(analyzeWindow), rawReference(reference.clone()),
      frameDepth(depth)
{
    setAttribute(Qt::WA_DeleteOnClose);
    analyzeWindow->setEnabled(false);
    setLocale(QLocale(QLocale::English));
    WindowFrame_Set(this);
    ui->setupUi(this);
    ScreenPlacement_Move(this, QPoint(850, 105));

    // Everything off first, then the one exception; the reverse order would disable that entry as
    // well.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    mainWindow->MenuBar_EnableContextualAction(contextCenterView, true);

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    ui->label_Info->setFont(font);
    SetStyleButton_Standard(ui->pushButton_Analyze, 0, 0, 255);
    SetStyleButton_Standard(ui->pushButton_Cancel, 0, 0, 255);
    ui->checkBox_preview->setChecked(true);
    // Stays off only until ApplyPreset4 below, whose call to ImproveREF switches both buttons on.
    SetAnalyzeAndSaveEnabled(false);
    mainWindow->SetPlayerEnabled(false);

    // The preset buttons are hidden but still exist, since ApplyPreset goes on checking them.
    for (QRadioButton* preset : {ui->radioButton_P1, ui->radioButton_P2, ui->radioButton_P3, ui->radioButton_P4,
                                 ui->radioButton_P5})
        preset->hide();
    ui->checkBox_preview->show();
    ui->checkBox_preview->setChecked(true);

    ApplyPreset4();

    // The released signal comes from the user's action and not from setChecked, so ImproveREF can
    // tick the box without running Preview.
    connect(ui->checkBox_preview, &QAbstractButton::released, this, &DialogRef::Preview);
    connect(ui->pushButton_SaveToDisk, &QAbstractButton::clicked, this, &DialogRef::SaveRefToDisk);
    connect(ui->pushButton_Cancel, &QAbstractButton::clicked, this, &DialogRef::CloseGUI);
    connect(ui->pushButton_Analyze, &QAbstractButton::clicked, this, &DialogRef::RefDone_DoAnalyze);
}

DialogRef::~DialogRef()
{
    // Frees only the form structure; the widgets are children of the dialog and are deleted with
    // it.
    delete ui;
}

void DialogRef::SetAnalyzeAndSaveEnabled(bool on)
{
    ui->pushButton_Analyze->setEnabled(on);
    ui->pushButton_SaveToDisk->setEnabled(on);
}

// preset must be 1 to 5, as it indexes the array without a check.
void DialogRef::ApplyPreset(int preset)
{
    QRadioButton* const buttons[] = {ui->radioButton_P1, ui->radioButton_P2, ui->radioButton_P3, ui->radioButton_P4,
                                     ui->radioButton_P5};
    {
        // Keeps the checked button's own signals quiet. The block ends before ImproveREF, so
        // signals are back on while the image is computed.
        const QSignalBlocker blocker(buttons[preset - 1]);
        buttons[preset - 1]->setChecked(true);
    }
    ImproveREF(preset);
}

void DialogRef::ApplyPreset1()
{
    ApplyPreset(1);
}

void DialogRef::ApplyPreset2()
{
    ApplyPreset(2);
}

void DialogRef::ApplyPreset3()
{
    ApplyPreset(3);
}

void DialogRef::ApplyPreset4()
{
    ApplyPreset(4);
}

void DialogRef::ApplyPreset5()
{
    ApplyPreset(5);
}

// Returns to preset 4, the one the constructor applies.
void DialogRef::ResetAndImprove()
{
    ApplyPreset4();
}

// Works from the raw mean each time, so changing presets never stacks one improvement on another.
// The result is kept for Preview and SaveRefToDisk, and the analysis window and the viewer each
// get their own copy.
void DialogRef::ImproveREF(int adjust)
{
    SetAnalyzeAndSaveEnabled(true);
    ui->checkBox_preview->setChecked(true);
    // Override cursors form a stack, so this needs its matching restore at the end; an early
    // return between them would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Analyze::ImproveReferenceImage(rawReference.clone(), improvedReference, frameDepth, adjust);
    if (analyze)
        analyze->SetReferenceImage(improvedReference.clone());
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(improvedReference.clone());
    QApplication::restoreOverrideCursor();
}

// Switches the view between the improved reference and the raw mean without recomputing. Analyze
// and Save are enabled only while the improved one is selected, because that is the image they
// use.
void DialogRef::Preview()
{
    if (ui->checkBox_preview->isChecked()) {
        if (!improvedReference.empty())
            mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(improvedReference.clone());
        SetAnalyzeAndSaveEnabled(true);
        return;
    }
    // The raw mean is only shown, never stored.
    cv::Mat raw;
    // convertTo rounds and saturates: with 8-bit frames 100.6 becomes 101 and 300 becomes 255.
    rawReference.convertTo(raw, frameDepth);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(raw);
    SetAnalyzeAndSaveEnabled(false);
}

void DialogRef::SaveRefToDisk()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const bool sixteen = stream->currentImage.depth() == CV_16U;
    const QString suggested = OutputFileName_Build(stream->fileName, QStringLiteral("_Ref"), false, true,
                                                   sixteen ? QStringLiteral("png") : QStringLiteral("bmp"));
    QString filter = sixteen ? QStringLiteral("PNG (*.png)") : QStringLiteral("BMP (*.bmp)");
    const QString name = SaveFileDialog_GetFileName(
        this, QStringLiteral("Save Reference File"), suggested,
        QStringLiteral("PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) "),
        &filter);
    const QString suffix = QFileInfo(name).suffix().toLower();
    // Shares its pixels with improvedReference. The conversion below changes the type and so
    // allocates a new buffer, leaving the 8-bit reference as it was.
    cv::Mat image = improvedReference;
    const bool eightBitFormat =
        suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("bmp");
    // Formats other than JPEG and BMP get 16 bits. The factor 257 maps the full range exactly: 0
    // stays 0 and 255 becomes 65535.
    if (!eightBitFormat && image.depth() == CV_8U)
        improvedReference.convertTo(image, CV_16U, 257.0);
    // An empty name (the dialog cancelled) is refused by the writer.
    QString reason;
    if (SaveMatToFile(image, name, stream->FitsOrientation, &reason)) {
        mainWindow->TextDisplay(QStringLiteral("REF image saved !"));
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("ERROR :   saving Ref to disk  #1 !"));
    // A cancelled dialog gets only the text line above, as there is no file name to report.
    if (!name.isEmpty())
        SaveFileDialog_TellNotSaved(this, name, reason, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

// Hands control back to the analysis window before closing; closeEvent then restores the player
// and the menu.
void DialogRef::CloseGUI()
{
    MainWindow* main = mainWindow;
    if (analyze) {
        QCheckBox* checkRef = analyze->Form()->checkBox_checkRef;
        // Unticking the box must not trigger whatever is connected to it.
        const QSignalBlocker blocker(checkRef);
        checkRef->setChecked(false);
        analyze->setEnabled(true);
        analyze->activateWindow();
    }
    // The current frame again in place of the reference; the viewer maps the
    // player position to its frame.
    main->GetDisplayOneFrameOfOpenedStream(unsigned(main->GetOpenedStream()->position));
    // Runs closeEvent at once, while deletion waits for the event loop.
    close();
    main->TextDisplay(QStringLiteral("---> OK :   You can do ANALYZE now  [2] "));
}

// Closes first, so the analysis starts with its window enabled again. The local guarded pointer
// does not depend on this dialog and turns null if the analysis window is destroyed meanwhile.
void DialogRef::RefDone_DoAnalyze()
{
    const QPointer<Analyze> window = analyze;
    CloseGUI();
    if (window)
        window->Do_Analyze();
}

// Swallows every key that reaches the dialog, because QDialog would let Escape reject it and Enter
// press a default button.
void DialogRef::keyPressEvent(QKeyEvent* event)
{
    Q_UNUSED(event);
}

// Undoes the constructor's changes to the player and the menu. It does not re-enable the analysis
// window; CloseGUI does that.
void DialogRef::closeEvent(QCloseEvent* event)
{
    event->accept();
    mainWindow->SetPlayerEnabled(true);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    mainWindow->MenuBar_EnableContextualAction(contextHistogram, true);
    mainWindow->MenuBar_EnableContextualAction(contextSaveCopy, true);
    mainWindow->MenuBar_EnableContextualAction(contextCenterView, true);
}
