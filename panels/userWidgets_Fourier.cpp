// The Fourier filter panel: while open, the viewer shows the centred
// spectrum; marked areas are removed from it and the image computed back in
// 16 bits.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Filters.h"
#include "calculate/Calculate_Fourier.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Removes periodic noise by letting the user blank areas of the image's spectrum and computing the
// image back. Opening the panel makes the transform and a normalised, centred magnitude once, in
// firstWorkImage and secondWorkImage; each view is then drawn from the magnitude. Marked areas
// gather in filledAreas, by hand or from a preset, and FourierFilter_Calculate applies them to the
// untouched copy in initialImage. The viewer holds either the spectrum or a result, and the
// enabled state of the buttons follows which one it is. Reset goes back to the unmarked spectrum.
const char* const kSpectrumGroup = "background-color: rgb(220, 210, 210);";

// Restores the cursor however a step ends, before any box it shows.
struct FourierWaitCursor {
    FourierWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~FourierWaitCursor() { Release(); }
    void Release()
    {
        // Qt keeps override cursors on a stack, so each push needs exactly one pop. The flag lets
        // Release run early, before a message box, and again from the destructor without popping a
        // cursor that belongs to an outer step.
        if (held)
            QApplication::restoreOverrideCursor();
        held = false;
    }
    bool held = true;
};

// The critical box of a step that threw, the cursor back first.
void ShowFourierError(MainWindow* mainWindow, QWidget* asker, FourierWaitCursor& cursor, const QString& title,
                      const QString& text, bool removeOverlays)
{
    cursor.Release();
    if (removeOverlays)
        mainWindow->GetScene()->RemoveOverlayItems();
    mainWindow->TextDisplayMsgBasic(asker, title, text, QMessageBox::Critical);
}

// Clips the area to the image first, since taking a region outside a matrix throws. In a 100 x 100
// image, an area at (90, 90) of 20 x 20 becomes 10 x 10, and one wholly outside becomes empty and
// is skipped. image(inside) shares the pixels, so setTo writes into the caller's image.
void ZeroAreaIn(cv::Mat& image, const cv::Rect& area)
{
    const cv::Rect inside = area & cv::Rect(0, 0, image.cols, image.rows);
    if (inside.area() > 0)
        image(inside).setTo(cv::Scalar::all(0));
}

}  // namespace

void userWidgets::CreateGUI_FourierFilter()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(250, 270), QStringLiteral("Periodic noise :  Fourier"));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));

    auto* displayBox = new QGroupBox(QStringLiteral(" Display mode "), this);
    displayBox->setGeometry(10, 10, 140, 200);
    displayBox->setStyleSheet(QLatin1String(kSpectrumGroup));
    // The array order is not the mode number: index 0 is mode 3, index 1 is mode 1 and index 2 is
    // mode 2. FourierFilter_CalculateView does the translation, so the two places must change
    // together.
    fourierModes[0] = new ClassQRadioButton(QStringLiteral("3 :  Square root"));
    fourierModes[1] = new ClassQRadioButton(QStringLiteral("1 :  Linear x75"));
    fourierModes[2] = new ClassQRadioButton(QStringLiteral("2 :  Linear x25"));
    fourierModes[0]->setChecked(true);
    auto* help = new QLabel(QStringLiteral("Select an area on FT\nClick Fill Area\nthen Calculate "));
    fourierSymmetry = new ClassQCheckBox(QStringLiteral(" Symmetry Fill"));
    fourierSymmetry->setChecked(true);
    auto* displayLayout = new QVBoxLayout(displayBox);
    // Radio buttons exclude each other among those with the same parent. The layout gives these to
    // displayBox and the presets to presetBox, which keeps the two choices independent.
    for (QRadioButton* mode : fourierModes)
        displayLayout->addWidget(mode);
    displayLayout->addWidget(help);
    displayLayout->addSpacing(10);
    displayLayout->addWidget(fourierSymmetry);

    auto* buttonBox = new QGroupBox(this);
    buttonBox->setGeometry(155, 10, 90, 200);
    buttonBox->setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    fourierCalculate = FilterPanel_Button(QStringLiteral("Calculate"));
    SetStyleButton_Yellow(fourierCalculate);
    fourierFillArea = FilterPanel_Button(QStringLiteral("Fill Area"));
    SetStyleButton_Standard(fourierFillArea, 0, 0, 255);
    fourierSaveDft = FilterPanel_Button(QStringLiteral("SaveDFT"));
    QPushButton* reset = FilterPanel_Button(QStringLiteral("Reset"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    // There is no result to compare with yet; a successful FourierFilter_Calculate enables the
    // box.
    session->preview->setEnabled(false);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->addWidget(session->ok);
    buttonLayout->addWidget(fourierCalculate);
    buttonLayout->addWidget(fourierFillArea);
    buttonLayout->addSpacing(8);
    buttonLayout->addWidget(fourierSaveDft);
    buttonLayout->addWidget(reset);
    buttonLayout->addWidget(session->cancel);
    buttonLayout->addSpacing(20);
    buttonLayout->addWidget(session->preview);

    auto* presetBox = new QGroupBox(QStringLiteral(" Presets  (Filled)"), this);
    presetBox->setGeometry(10, 215, 235, 50);
    presetBox->setStyleSheet(QLatin1String(kSpectrumGroup));
    const QString presets[4] = {QStringLiteral("No"), QStringLiteral("HF1"), QStringLiteral("HF2"),
                                QStringLiteral("HF3")};
    auto* presetLayout = FilterPanel_RowLayout(presetBox);
    for (int i = 0; i < 4; ++i) {
        fourierPresets[i] = new ClassQRadioButton(presets[i]);
        presetLayout->addWidget(fourierPresets[i]);
    }
    fourierPresets[0]->setChecked(true);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    // A deep copy, because the spectrum view is about to take the place of the stream's current
    // image. The filter is later applied to this copy, in its original channels and not in grey.
    initialImage = stream->currentImage.clone();
    {
        FourierWaitCursor cursor;
        try {
            // The spectrum is of the grey image; the transform is made once.
            cv::Mat grey = initialImage;
            // grey first shares its pixels with initialImage. The conversion does not overwrite
            // them: one channel needs another matrix type, so OpenCV allocates new memory for
            // grey.
            if (initialImage.channels() == 3)
                cv::cvtColor(initialImage, grey, cv::COLOR_BGR2GRAY);
            Calculate::FourierFilter_ComputeDFT(grey, firstWorkImage, true);
            // The magnitude goes to secondWorkImage and the transform stays in firstWorkImage. The
            // quadrants are swapped to bring the low frequencies to the centre, and the
            // normalisation to 0..1 gives the display modes a fixed scale to start from.
            Calculate::FourierFilter_Magnitude(firstWorkImage, secondWorkImage);
            Calculate::FourierFilter_SwapQuadrants(secondWorkImage);
            cv::normalize(secondWorkImage, secondWorkImage, 0, 1, cv::NORM_MINMAX);
            // This call pushes a wait cursor of its own over the one held here, and the stack
            // unwinds both. It also catches its own exceptions, so the handler below serves the
            // steps above it.
            FourierFilter_CalculateView();
        } catch (const std::exception&) {
            ShowFourierError(mainWindow, this, cursor, QStringLiteral(" Memory Error "),
                             QStringLiteral(" in CreateGUI_FourierFilter() "), false);
        }
    }
    // Set here as well as in the view method, so that both buttons are off even when the block
    // above failed before reaching it.
    session->ok->setEnabled(false);
    fourierCalculate->setEnabled(false);
    filledAreas.clear();
    presetAreas.clear();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    foreignClose = [this] { FourierFilter_Cancel(); };
    for (QRadioButton* mode : fourierModes)
        connect(mode, &QRadioButton::released, this, &userWidgets::FourierFilter_CalculateView);
    // released comes from a user's click, not from setChecked, and it also comes when the button
    // is already checked. Clicking the active preset again therefore runs the slot and clears the
    // areas marked by hand.
    for (QRadioButton* preset : fourierPresets)
        connect(preset, &QRadioButton::released, this, &userWidgets::FourierFilter_CalculateViewAddPreset);
    connect(fourierFillArea, &QPushButton::clicked, this, &userWidgets::FourierFilter_FillArea);
    connect(fourierCalculate, &QPushButton::clicked, this, &userWidgets::FourierFilter_Calculate);
    connect(fourierSaveDft, &QPushButton::clicked, this, &userWidgets::FourierFilter_SaveDFT);
    connect(reset, &QPushButton::clicked, this, &userWidgets::FourierFilter_Reset);
    // The two null slots stand where the gamma panel passes its reset and do-all methods. This
    // panel has no do-all button, and its reset button is connected by hand above.
    session->ConnectButtons(&userWidgets::FourierFilter_Ok, nullptr, nullptr, &userWidgets::FourierFilter_Cancel,
                            &userWidgets::FourierFilter_Preview);
}

// Redraws the spectrum from secondWorkImage in the chosen mode, blanks the listed areas and puts
// the panel back in its marking state. It is called at opening, on a mode or preset change and by
// Reset, and it also takes the viewer from a calculated image back to the spectrum.
void userWidgets::FourierFilter_CalculateView()
{
    FourierWaitCursor cursor;
    try {
        const int mode = fourierModes[1]->isChecked() ? 1 : fourierModes[2]->isChecked() ? 2 : 3;
        cv::Mat view;
        // Without a view, the image and buttons stay as they were; the destructor restores the
        // cursor on this early return.
        if (!Calculate::FourierFilter_View(secondWorkImage, mode, view))
            return;
        // Preset areas join those marked by hand, so a single list serves the blanking here and
        // the filter in FourierFilter_Calculate.
        filledAreas.insert(filledAreas.end(), presetAreas.begin(), presetAreas.end());
        for (const cv::Rect& area : filledAreas)
            ZeroAreaIn(view, area);
        OpenedStream* stream = mainWindow->GetOpenedStream();
        stream->currentImage = view;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
        // The viewer levels are taken from the new image before it is displayed, since the display
        // call works with those levels.
        mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        mainWindow->ZoomFullScreenAdjust(stream->currentImage, true);
        mainWindow->on_pushButton_ZoomIn_clicked();
        // Calculating needs at least one area. OK is off because the stream now holds a picture of
        // the spectrum, which must not be accepted as the filtered image.
        fourierCalculate->setEnabled(!filledAreas.empty());
        session->ok->setEnabled(false);
        fourierFillArea->setEnabled(true);
        {
            // Unchecking the box from code must not act like a click that asks for a preview. The
            // inner block ends the silence right after.
            const QSignalBlocker blocker(session->preview);
            session->preview->setChecked(false);
        }
        session->preview->setEnabled(false);
        lastResultWhole = false;
    } catch (const std::exception&) {
        ShowFourierError(mainWindow, this, cursor, QStringLiteral(" Error "),
                         QStringLiteral(" in FourierFilter_CalculateView() "), true);
    }
}

// Starts from empty lists, so choosing a preset also drops the areas marked by hand. The view is
// redrawn from the stored magnitude, which still holds the values that earlier areas had blanked
// on screen.
void userWidgets::FourierFilter_CalculateViewAddPreset()
{
    filledAreas.clear();
    presetAreas.clear();
    const int w = secondWorkImage.cols, h = secondWorkImage.rows;
    // Both sides need at least 40 pixels; at 40 the thinnest band is 40 / 25 = 1 pixel. The view
    // is still redrawn for smaller images, so the areas just cleared disappear from it.
    if (w <= 39 || h <= 39) {
        FourierFilter_CalculateView();
        mainWindow->TextDisplayClear();
        TextDisplay_MainWindow(QStringLiteral("Warning :   image too small,  preset not used !"));
        return;
    }
    // The top, bottom, left and right edges of the centred spectrum hold the
    // highest frequencies.
    const int divisor = fourierPresets[3]->isChecked()   ? 8
                        : fourierPresets[2]->isChecked() ? 16
                        : fourierPresets[1]->isChecked() ? 25
                                                         : 0;
    // For a spectrum of 1000 x 800, HF1 divides by 25: bands of 32 rows at top and bottom and 40
    // columns at left and right, the last ones starting at row 768 and column 960. HF3 divides by
    // 8 and gives 100 rows and 125 columns. The bands overlap in the corners. "No" leaves the
    // divisor at 0, which also keeps it out of the divisions.
    if (divisor > 0)
        presetAreas = {cv::Rect(0, 0, w, h / divisor), cv::Rect(0, h - h / divisor, w, h / divisor),
                       cv::Rect(0, 0, w / divisor, h), cv::Rect(w - w / divisor, 0, w / divisor, h)};
    FourierFilter_CalculateView();
}

void userWidgets::FourierFilter_FillArea()
{
    cv::Rect roi;
    if (!mainWindow->GetScene()->GetROI(roi)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" User warning "),
                                        QStringLiteral("Select an area to Fill !"), QMessageBox::Warning);
        return;
    }
    // The area is both recorded and painted. The list is what the filter uses and what lets a mode
    // change redraw the marks; the painting below spares a full redraw now.
    filledAreas.push_back(roi);
    session->ok->setEnabled(false);
    fourierCalculate->setEnabled(true);
    cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (fourierSymmetry->isChecked()) {
        cv::Rect twin;
        // The spectrum of a real image is symmetric about its centre, so each frequency also
        // appears at the mirrored place. Removing the twin takes out the whole component. When no
        // twin is returned, only the selected area is recorded.
        if (Calculate::FourierFilter_FillRectAndMirror(cv::Rect(0, 0, current.cols, current.rows), roi, twin)) {
            filledAreas.push_back(twin);
            ZeroAreaIn(current, twin);
        }
    }
    ZeroAreaIn(current, roi);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(current, true, true);
}

void userWidgets::FourierFilter_Calculate()
{
    if (filledAreas.empty()) {
        TextDisplay_MainWindow(QStringLiteral("No modifications to do !"));
        return;
    }
    FourierWaitCursor cursor;
    try {
        cv::Mat result;
        // The filter starts from initialImage each time, so a second calculation with more areas
        // does not filter an already filtered image. A false result leaves the view and the list
        // as they are, ready for another try.
        if (!Calculate::FourierFilter_Apply(initialImage, result, filledAreas)) {
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(QStringLiteral("ERROR :   in  FourierFilter_Main() !"));
            return;
        }
        OpenedStream* stream = mainWindow->GetOpenedStream();
        stream->currentImage = result;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
        mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        {
            const QSignalBlocker blocker(session->preview);
            session->preview->setChecked(true);
        }
        session->preview->setEnabled(true);
        session->ok->setEnabled(true);
        lastResultWhole = true;
        // The viewer now shows an image and not the spectrum, so a selection on it would name no
        // frequency and saving would not give the DFT. A new view enables the fill button again,
        // and Reset enables SaveDFT.
        fourierSaveDft->setEnabled(false);
        fourierCalculate->setEnabled(false);
        fourierFillArea->setEnabled(false);
    } catch (const std::exception&) {
        ShowFourierError(mainWindow, this, cursor, QStringLiteral(" Error "),
                         QStringLiteral(" in FourierFilter_Calculate() "), true);
    }
}

void userWidgets::FourierFilter_Preview()
{
    session->Preview(PanelSession::PreviewReset::Leave, PanelSession::PreviewScene::Rebuild);
}

void userWidgets::FourierFilter_SaveDFT()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // In the loaded file's folder, where the user looks for it.
    const QString proposed = OutputFileName_Build(stream->fileName, QStringLiteral("_DFT"), false, true,
                                                  QStringLiteral("png"));
    QString chosen;
    // What is saved is the stream's current image, that is the spectrum as displayed, with its
    // mode and blanked areas, and not the complex transform.
    if (mainWindow->SaveMatToFile_withDialog(this, stream->currentImage, proposed, chosen))
        mainWindow->TextDisplay(QStringLiteral("DFT File saved :  %1").arg(chosen));
    else
        mainWindow->TextDisplay(QStringLiteral("WARNING : file not saved"));
}

void userWidgets::FourierFilter_Reset()
{
    session->ok->setEnabled(false);
    fourierSaveDft->setEnabled(true);
    fourierCalculate->setEnabled(false);
    fourierSymmetry->setChecked(true);
    // The lists must be empty before the view is redrawn below, or the old areas would be blanked
    // again.
    filledAreas.clear();
    presetAreas.clear();
    {
        // Checking "No" unchecks the other presets, so all four are silenced while their states
        // change.
        const QSignalBlocker no(fourierPresets[0]), hf1(fourierPresets[1]), hf2(fourierPresets[2]),
            hf3(fourierPresets[3]);
        fourierPresets[0]->setChecked(true);
    }
    FourierFilter_CalculateView();
    {
        // Repeats what the view method does at its end, for the case where that method returned
        // early or threw before touching the preview box.
        const QSignalBlocker blocker(session->preview);
        session->preview->setChecked(false);
    }
    session->preview->setEnabled(false);
}

void userWidgets::FourierFilter_Ok()
{
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("--->  OK :   Fourier filter done !"));
    // The lines are written before session->Ok. The tip about colour balance makes sense for a
    // three-channel result only.
    if (mainWindow->GetOpenedStream()->currentImage.channels() == 3)
        mainWindow->TextDisplay(
            QStringLiteral("--->  TIP :   For color images, adjust Offset and Gain  with  ' Gain RGB ' method. "));
    session->Ok();
}

void userWidgets::FourierFilter_Cancel()
{
    // The Cancel button and foreignClose both arrive here, and the class's shared cancel method
    // does the work.
    Resize_Cancel();
}
