// The analysis window's control state: group boxes, top bar, alignment mode,
// best-frame count and percentage, and the quality estimator.
#include "analyze/Analyze.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Quality.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"

// Group 1 and unknown numbers return before anything is touched. Group 2 also recolours
// groupBox_Stack, but does not enable or disable it.
void Analyze::SetGroupBoxState(int group, bool on)
{
    QGroupBox* box = nullptr;
    switch (group) {
    case 0: box = ui->groupBox_Target; break;
    case 2: box = ui->groupBox_setREF; break;
    case 3: box = ui->groupBox_stackingMode; break;
    case 4: box = ui->groupBox_stacking; break;
    default: return;
    }
    box->setEnabled(on);
    box->setStyleSheet(on ? QStringLiteral("background-color: rgb(200, 220, 210);")
                          : QStringLiteral("background-color: rgb(220, 220, 220);"));
    if (group == 2)
        ui->groupBox_Stack->setStyleSheet(on ? QStringLiteral("background-color: rgb(190, 210, 190);")
                                             : QStringLiteral("background-color: rgb(210, 210, 210);"));
}

// Without a loaded stream the dark and flat buttons stay off whatever on says, and the parameter
// button keeps the state it had.
void Analyze::SetTopButtonsState(bool on)
{
    ui->pushButton_LoadVideo->setEnabled(on);
    ui->pushButton_LoadFiles->setEnabled(on);
    const bool loaded = StreamLoaded();
    for (QPushButton* button : {ui->pushButton_Dark, ui->pushButton_Flat, ui->pushButton_unloadFlatDark})
        button->setEnabled(on && loaded);
    if (!loaded)
        return;
    if (on)
        SetStyleButton_Standard(ui->pushButton_loadParameters, 170, 0, 255);
    else
        SetStyleButton_Standard(ui->pushButton_loadParameters, 0, 0, 0);
    ui->pushButton_loadParameters->setEnabled(on);
}

// Tile mode excludes the expanded result size, so the choice moves to the unchanged size before
// the expand button goes off; otherwise a disabled option could stay selected. Leaving tile mode
// only enables the button again, the earlier choice is not restored.
void Analyze::ExpandSizeValidateOrNot()
{
    if (!ui->radioButton_Tiles->isChecked()) {
        ui->radioButton_expandSize->setEnabled(true);
        return;
    }
    {
        const QSignalBlocker unchanged(ui->radioButton_unchangedSize);
        const QSignalBlocker crop(ui->radioButton_cropSize);
        ui->radioButton_unchangedSize->setChecked(true);
    }
    ui->radioButton_expandSize->setEnabled(false);
}

void Analyze::SetMultiPointBlockEnabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->pushButton_SetTiles), static_cast<QWidget*>(ui->spinBox_tileSize),
                       static_cast<QWidget*>(ui->spinBox_Tiles_AdjustCoverage),
                       static_cast<QWidget*>(ui->label_Tiles_adjust), static_cast<QWidget*>(ui->label_tileSize),
                       static_cast<QWidget*>(ui->label_jaune), static_cast<QWidget*>(ui->label_Tiles_warning),
                       static_cast<QWidget*>(ui->pushButton_tile32), static_cast<QWidget*>(ui->pushButton_tile48),
                       static_cast<QWidget*>(ui->pushButton_tile64), static_cast<QWidget*>(ui->pushButton_tile96)})
        w->setEnabled(on);
}

// Needs an open stream, whose reference.auxList is emptied. The tiles button has to be checked
// before ExpandSizeValidateOrNot runs, because that method reads it to decide on the size options.
void Analyze::SetMode_Tiles()
{
    TextDisplayClear();
    stream->reference.auxList.clear();
    SetMultiPointBlockEnabled(true);
    {
        const QSignalBlocker global(ui->radioButton_coincidence);
        const QSignalBlocker tiles(ui->radioButton_Tiles);
        ui->radioButton_Tiles->setChecked(true);
        ui->radioButton_coincidence->setChecked(false);
    }
    ui->groupBox_stackingMethod->setEnabled(false);
    ExpandSizeValidateOrNot();
    MoveVideoWhereRoiWasDefined();
}

void Analyze::AllOptionsOrNot()
{
    for (QWidget* w :
         {static_cast<QWidget*>(ui->checkBox_checkRef), static_cast<QWidget*>(ui->spinBox_nbrFramesRef),
          static_cast<QWidget*>(ui->pushButton_find_ROI), static_cast<QWidget*>(ui->checkBox_usegraph),
          static_cast<QWidget*>(ui->pushButton_infoLimit), static_cast<QWidget*>(ui->pushButton_saveVideo),
          static_cast<QWidget*>(ui->radioButton_unchangedSize), static_cast<QWidget*>(ui->radioButton_cropSize),
          static_cast<QWidget*>(ui->radioButton_expandSize), static_cast<QWidget*>(ui->label_resultImgSize),
          static_cast<QWidget*>(ui->pushButton_InfoSize), static_cast<QWidget*>(ui->comboBox_filenameFormat),
          static_cast<QWidget*>(ui->label_format), static_cast<QWidget*>(ui->comboBox_NormalizeLevels),
          static_cast<QWidget*>(ui->label_normLevel)}) {
        // A widget owns its effect and deletes the former one when a new one is set, so repeated
        // calls do not pile effects up. An effect serves a single widget, hence a new one for
        // each.
        auto* effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(1.0);
        w->setGraphicsEffect(effect);
    }
}

// Also forgets the chosen target kind. With surfaceTargetSet false, AnalyzeOneFrame takes the disk
// route, so a surface target has to be set again before a pass.
void Analyze::ResetTargetModeLabels()
{
    ui->label_Disk->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    ui->label_Surface->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    diskModeChosen = false;
    diskTargetSet = false;
    surfaceModeChosen = false;
    surfaceTargetSet = false;
}

void Analyze::DisplayParameterFileName(const QString& path)
{
    ui->label_paramFile->setText(QFileInfo(path).fileName());
}

void Analyze::DisplayOrderOfFrameInPlayer(bool sequential, bool show)
{
    QLabel* label = mainForm->label_stabilizedDisplay;
    if (show) {
        label->setStyleSheet(QStringLiteral("background-color: rgb(245, 245, 0);"));
        label->setText(sequential ? QStringLiteral("Sequential order") : QStringLiteral("Quality order"));
    } else {
        label->clear();
        label->setStyleSheet(QStringLiteral("background-color: rgb(215, 215, 215);"));
    }
}

// After an analysis only valid and checked frames count, before it the whole stream does. The same
// percentage can therefore mean a different number of frames once registered is set.
unsigned Analyze::AvailableFrames() const
{
    return stream->registered ? stream->CountFramesValidAndChecked() : stream->framesCount;
}

// Shows n and its percentage with the signals of the first two boxes blocked, so this change is
// not taken for a user's entry. n is cut to the available frames: 30 of 120 shows 25 %, and the
// second pair of boxes shows 15 and 12.5 %.
void Analyze::SetBestImagesSpinBoxes(unsigned n)
{
    const QSignalBlocker countBlocker(ui->spinBox_limitBest);
    const QSignalBlocker percentBlocker(ui->doubleSpinBox_limitBestPercent);
    const unsigned available = AvailableFrames();
    n = std::min(n, available);
    // Nothing available is 0 %, not 0 / 0.
    const double percent = available == 0 ? 0.0 : 100.0 * n / available;
    ui->doubleSpinBox_limitBestPercent->setValue(percent);
    ui->spinBox_limitBest->setValue(int(n));
    // The half is rounded down, and a half of 0 or 1 is shown as 0: n = 3 gives 0, n = 5 gives 2.
    const int half = int(n * 0.5);
    if (half <= 1) {
        ui->spinBox_limitBest2->setValue(0);
        ui->doubleSpinBox_limitBest2->setValue(0.0);
    } else {
        ui->spinBox_limitBest2->setValue(half);
        ui->doubleSpinBox_limitBest2->setValue(percent * 0.5);
    }
}

void Analyze::SetWantedBestCount(long wanted, const QString& reduceText)
{
    const unsigned available = AvailableFrames();
    // Too large a request falls back to all available frames and returns before the cut is
    // memorised, so the earlier memorised values stay.
    if (long(available) < wanted) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral("Only %1 images are available !").arg(available),
                                        reduceText);
        SetBestImagesSpinBoxes(available);
        QApplication::beep();
        return;
    }
    SetBestImagesSpinBoxes(unsigned(std::max(wanted, 0L)));
    // The cut is the count less one, the last kept position when counting from 0: 40 frames give
    // 39. A request for 0 gives -1, the value SlidersOfQuality_ResetValues uses.
    memorisedCut = int(wanted) - 1;
    memorisedThreshold = 180;
}

void Analyze::LimitBestImages_Changed(int count)
{
    SetWantedBestCount(count, QStringLiteral(" See-modify Graph Limit \n or reduce number ! "));
}

void Analyze::LimitBestPercent_Changed(double percent)
{
    // The fraction is dropped, so the count does not exceed the percentage asked for: 33.3 % of
    // 250 is 83.25 and gives 83.
    SetWantedBestCount(long(std::trunc(AvailableFrames() * percent / 100.0)),
                       QStringLiteral(" See-modify Graph Limit \n or reduce % ! "));
}

void Analyze::SetBestImagesFromQualityGraph(int n, int total)
{
    bestImagesCount = n;
    // The percentage is taken of total, while the spin boxes compute theirs from AvailableFrames.
    // Negative arguments become 0 first, since the casts would turn -1 into a huge number.
    bestImagesPercent = Calculate::Percent_Truncated(uint32_t(std::max(n, 0)), uint32_t(std::max(total, 0)), 3);
    SetBestImagesSpinBoxes(unsigned(std::max(n, 0)));
}

void Analyze::SlidersOfQuality_MemoriseValues(int cut, int threshold)
{
    memorisedCut = cut;
    memorisedThreshold = threshold;
}

void Analyze::SlidersOfQuality_ResetValues()
{
    memorisedCut = -1;
    memorisedThreshold = -1;
}

void Analyze::QualityAlgoChanged_InfoDisplay()
{
    stream->qualityAlgo = ui->radioButton_algoSimilarity->isChecked() ? Calculate::FRAME_QUALITY_PSNR_DCT
                                                                       : Calculate::FRAME_QUALITY_DCT_PSNR_ALT;
}

// Codes fold in pairs, 0 and 2 to algorithm 2, 1 and 3 to algorithm 3; another code leaves the
// current one.
void Analyze::QualityAlgoChanged_byQualityTest(int code)
{
    if (code == 0 || code == 2)
        stream->qualityAlgo = 2;
    else if (code == 1 || code == 3)
        stream->qualityAlgo = 3;
}

// The records hold both grades, so changing the algorithm after an analysis is an exchange and a
// new sort, with no frame read again. Before an analysis just the selection changes.
void Analyze::Swap_QualityFactorsAndList()
{
    if (stream->registered) {
        const unsigned available = AvailableFrames();
        if (available < 2) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral("Only %1 images").arg(available),
                                            QStringLiteral(" Can't swap Quality algorithms ! "));
            return;
        }
        for (StructImageInVideo& record : stream->framesList)
            std::swap(record.quality, record.quality2);
        stream->FramesList_SortByQuality();
    }
    if (stream->qualityAlgo == 2) {
        ui->radioButton_algoCosine->setChecked(true);
        stream->qualityAlgo = 3;
    } else {
        ui->radioButton_algoSimilarity->setChecked(true);
        stream->qualityAlgo = 2;
    }
}

// Sorts the stream's own list first, so listPositions hold only until the next sort, while
// listStreamIndex survives it. The output lists are appended to, not cleared, so they should
// arrive empty.
bool Analyze::CreateListsOfFrames_ValidNotRejected(int algo, bool sequential, QList<int>& listPositions,
                                                   QList<int>& listStreamIndex, QList<double>& listQuality,
                                                   QList<double>& listQuality2)
{
    const unsigned n = stream->CountFramesValidAndChecked();
    if (n < 2) {
        TextDisplay(QStringLiteral("WARNING :   less than 2 images available and selected !"));
        return false;
    }
    if (sequential)
        stream->FramesList_SortByIndex();
    else
        stream->FramesList_SortByQuality();
    const std::vector<StructImageInVideo>& list = stream->framesList;
    unsigned p = 0;
    for (; p < stream->framesCount && p < list.size(); ++p) {
        const StructImageInVideo& record = list[p];
        // Collecting ends at the first record that is not usable, so the result is the unbroken
        // run from the top of the list.
        if (!record.valid || !record.checked)
            break;
        listQuality.append(record.quality);
        if (algo == 2 || algo == 3)
            listQuality2.append(record.quality2);
        listPositions.append(int(p));
        listStreamIndex.append(int(record.index));
        if (p == n - 1)
            return true;
    }
    if (p >= 2)
        return true;
    TextDisplay(QStringLiteral("WARNING :   <  2 images available :  Reset or Redo Analyze !"));
    return false;
}

int Analyze::DefineNumberOf_FramesForRef(unsigned n) const
{
    if (n < 2)
        return 0;
    if (n == 2)
        return 2;
    return NumberOfFramesForRef(n);
}

bool Analyze::NeedBigModeStack(const cv::Mat& image, double colourLimit, double monoLimit)
{
    // The limits are in millions of pixels and exclusive: 4000 x 3000 is 12.0 and does not need
    // big mode at a limit of 12. An image without exactly three channels is measured by the mono
    // limit.
    const double megapixels = double(image.rows) * image.cols / 1000000.0;
    return image.channels() == 3 ? megapixels > colourLimit : megapixels > monoLimit;
}
