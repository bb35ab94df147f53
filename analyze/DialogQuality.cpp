// The quality window: lists, sliders, labels, "OK", "Data" and the swap of
// the two estimators. The graph itself is in DialogQuality_Graph.cpp.
#include "analyze/DialogQuality.h"

#include <QCloseEvent>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QIntValidator>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/SaveFileDialog.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Roi.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "io/SafeFile.h"
#include "ui_DialogQuality.h"
#include "view/Player.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
// Rounded to hundredths, halves away from zero.
double Hundredths(double x)
{
    // For example, 0.125 becomes 12.5, then 13, and gives 0.13, while -0.125 gives -0.13.
    return std::round(x * 100.0) / 100.0;
}

// A frame just under the threshold still passes: at a threshold of 50 the real limit is 49.995.
// This absorbs rounding, so a frame lying on the line is kept.
constexpr double thresholdTolerance = 0.9999;
}  // namespace

// No padding with zeros: 12.3 shows as 12.3 and not as 12.30.
QString DialogQuality::HundredthsText(double x)
{
    return QStringLiteral("%1").arg(Hundredths(x));
}

// Tells how far the two quality curves rise and fall together: positive when they do, negative
// when one rises as the other falls. Empty lists or lists of different length give 0.
// CountFramesKept logs the value.
double CorrelationOfCurves(const QList<double>& a, const QList<double>& b)
{
    if (a.isEmpty() || a.size() != b.size())
        return 0.0;
    const int n = a.size();
    double meanA = 0.0, meanB = 0.0;
    for (int i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= n;
    meanB /= n;
    double varA = 0.0, varB = 0.0;
    for (int i = 0; i < n; ++i) {
        varA += (a[i] - meanA) * (a[i] - meanA);
        varB += (b[i] - meanB) * (b[i] - meanB);
    }
    const double sigmaA = std::sqrt(varA / n);
    const double sigmaB = std::sqrt(varB / n);
    // A flat curve has a deviation near 0 and would blow up the division. Its differences from the
    // mean are also near 0, so the undivided sum stays small.
    const bool divide = sigmaA > 1e-5 && sigmaB > 1e-5;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double da = a[i] - meanA;
        double db = b[i] - meanB;
        if (divide) {
            da /= sigmaA;
            db /= sigmaB;
        }
        sum += da * db;
    }
    // One value only: nothing to divide by.
    return n > 1 ? sum / (n - 1) : 0.0;
}

// The window deletes itself on close, so it must be created with new and not used after close().
// The analysis window and the player are disabled while it is open, and closeEvent enables them
// again. The scene must exist before InitGraph draws into it.
DialogQuality::DialogQuality(MainWindow* parent, Analyze* analyzeWindow, int algo, bool sequential, int cut,
                             int threshold)
    : QDialog(parent), ui(new Ui::DialogQuality), mainWindow(parent), analyze(analyzeWindow),
      stream(parent->GetOpenedStream())
{
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this);
    ui->setupUi(this);
    ScreenPlacement_Move(this, analyzeWindow->pos() + QPoint(-100, 28));
    analyzeWindow->setEnabled(false);
    mainWindow->SetPlayerEnabled(false);
    SetStyleButton_Standard(ui->pushButton_swapAlgo, 170, 0, 0);
    // QLineEdit sends returnPressed only for text its validator accepts, so GotoImageOfVideo is
    // not called from the field for 0 or an empty text.
    ui->lineEdit_CurrentFrame->setValidator(new QIntValidator(1, 999999, this));
    CreateScene();
    InitGraph(algo, sequential, cut, threshold);
}

DialogQuality::~DialogQuality()
{
    // Frees only the structure of pointers. The controls are children of the dialog and go with
    // it.
    delete ui;
}

void DialogQuality::TextDisplay(const QString& text) const
{
    mainWindow->TextDisplay(text);
}

void DialogQuality::TextDisplayClear() const
{
    mainWindow->TextDisplayClear();
}

// Used at the start and after a swap of estimators. The controls stay disconnected while lists and
// curves are rebuilt, so no slot works on half-filled lists. If the lists cannot be made, the
// controls remain disconnected and the lists empty.
void DialogQuality::InitGraph(int algo, bool sequential, int cut, int threshold)
{
    ConnectControls(false);
    memorisedCut = cut;
    algoCode = algo;
    sequentialOrder = sequential;
    memorisedThreshold = threshold;
    SetTitleOfGraph();
    ui->label_Sequential->setVisible(sequential);
    if (!CreateLists()) {
        ClearLists();
        TextDisplayClear();
        TextDisplay(QStringLiteral("ERROR :  CreateListsOfFrames_ValidNotRejected"));
        return;
    }
    QGraphicsPathItem* second = DrawCurveSecond();
    QGraphicsPathItem* main = DrawCurveMain();
    AddCurvesAndMarkers(second, main);
    // Comes last because it shows or hides thresholdLine without a null test, so the markers must
    // be in the scene by now.
    ConnectControls(true);
}

// Links or unlinks the controls that depend on the lists. The arrow, OK and Data buttons are not
// among them, so their slots have to cope with empty lists by themselves.
void DialogQuality::ConnectControls(bool on)
{
    QSlider* vertical = ui->verticalSlider;
    QSlider* horizontal = ui->horizontalSlider;
    if (!on) {
        // With null for signal and slot, disconnect removes every link from that control to this
        // dialog, whichever signal it used.
        for (QObject* control : {static_cast<QObject*>(ui->lineEdit_CurrentFrame),
                                 static_cast<QObject*>(ui->pushButton_swapAlgo), static_cast<QObject*>(vertical),
                                 static_cast<QObject*>(horizontal), static_cast<QObject*>(ui->pushButton_gotoFirst),
                                 static_cast<QObject*>(ui->pushButton_goto5), static_cast<QObject*>(ui->pushButton_goto10),
                                 static_cast<QObject*>(ui->pushButton_goto25), static_cast<QObject*>(ui->pushButton_goto50),
                                 static_cast<QObject*>(ui->pushButton_goto75),
                                 static_cast<QObject*>(ui->pushButton_gotoLast)})
            disconnect(control, nullptr, this, nullptr);
        return;
    }
    // In sequential order there is no threshold to set, so the vertical slider and its line are
    // hidden and the slider is not connected.
    if (sequentialOrder) {
        ui->label_Sequential->show();
        vertical->setEnabled(false);
        vertical->hide();
        thresholdLine->hide();
    } else {
        ui->label_Sequential->hide();
        vertical->setEnabled(true);
        vertical->show();
        thresholdLine->show();
        connect(vertical, &QSlider::valueChanged, this, &DialogQuality::VerticalSliderChangedVal, Qt::UniqueConnection);
    }
    // Unique connections let this run again after a swap without a slot being called twice.
    connect(ui->lineEdit_CurrentFrame, &QLineEdit::returnPressed, this, &DialogQuality::GotoImageOfVideo,
            Qt::UniqueConnection);
    connect(ui->pushButton_swapAlgo, &QAbstractButton::clicked, this, &DialogQuality::SwapAlgo, Qt::UniqueConnection);
    connect(horizontal, &QSlider::valueChanged, this, &DialogQuality::HorizontalSliderChangedVal,
            Qt::UniqueConnection);
    const std::pair<QAbstractButton*, void (DialogQuality::*)()> gotos[] = {
        {ui->pushButton_gotoFirst, &DialogQuality::GotoFirstImage}, {ui->pushButton_goto5, &DialogQuality::Goto5percent},
        {ui->pushButton_goto10, &DialogQuality::Goto10percent},     {ui->pushButton_goto25, &DialogQuality::Goto25percent},
        {ui->pushButton_goto50, &DialogQuality::Goto50percent},     {ui->pushButton_goto75, &DialogQuality::Goto75percent},
        {ui->pushButton_gotoLast, &DialogQuality::GotoLastImage}};
    for (const auto& entry : gotos)
        connect(entry.first, &QAbstractButton::clicked, this, entry.second, Qt::UniqueConnection);
}

// Code 2 puts S on the main curve and code 3 puts C there. With another code the title stays as it
// was.
void DialogQuality::SetTitleOfGraph()
{
    if (sequentialOrder)
        setWindowTitle(QStringLiteral("------    IMAGES IN SEQUENTIAL ORDER    ------"));
    else if (algoCode == 2)
        setWindowTitle(
            QStringLiteral("Quality estimator  S is RED :  C is blue    S is best for small objects, Stars, Deep-Sky"));
    else if (algoCode == 3)
        setWindowTitle(
            QStringLiteral("Quality estimator  C is RED :  S is blue    C is best for Disks or Surfaces with details"));
}

bool DialogQuality::CreateLists()
{
    ClearLists();
    // The four lists run in parallel: entry i in each describes the same frame. A sequential
    // request changes the order of the list.
    if (!analyze || !analyze->CreateListsOfFrames_ValidNotRejected(algoCode, sequentialOrder, listPositions,
                                                                   listStreamIndex, listQuality, listQuality2))
        return false;
    // Both estimators are plotted: a list without the second one is no list.
    if (listQuality2.size() != listQuality.size() || listQuality.size() < 2)
        return false;
    // Set only after the checks. The slots test listsBuilt, so a list that was filled but refused
    // is not used.
    nbrFramesInList = unsigned(listQuality.size());
    listsBuilt = true;
    return true;
}

void DialogQuality::ClearLists()
{
    listPositions.clear();
    listStreamIndex.clear();
    listQuality.clear();
    listQuality2.clear();
    nbrFramesInList = 0;
    listsBuilt = false;
}

// Tests the second estimator, while the cut works along the order of the list. A frame is kept
// only if it satisfies both. The caller must pass a valid index.
bool DialogQuality::PassesThreshold(int i, double threshold) const
{
    return listQuality2[i] >= thresholdTolerance * threshold;
}

int DialogQuality::CountFramesKept()
{
    if (!listsBuilt)
        return 0;
    // Limited to the last entry in case the slider's range exceeds the list. The cut itself is
    // included: a slider at 0 still examines one frame.
    const int cut = std::min(ui->horizontalSlider->value(), int(nbrFramesInList) - 1);
    const double threshold = ThresholdOfVerticalSlider();
    int count = 0;
    for (int i = 0; i <= cut; ++i)
        if (PassesThreshold(i, threshold))
            ++count;
    TextDisplay(QStringLiteral(" Correlation = %1").arg(CorrelationOfCurves(listQuality, listQuality2)));
    return count;
}

void DialogQuality::DisplayNumberOfFramesKept(int count)
{
    static const QString none = QStringLiteral("-------------------");
    if (count >= 2) {
        // Starting with 100.0 makes this a floating-point division. The list cannot be empty here,
        // because a count of 2 or more needs built lists.
        const double ofList = Hundredths(100.0 * count / nbrFramesInList);
        const double ofVideo = stream->framesCount == 0 ? 0.0 : Hundredths(100.0 * count / stream->framesCount);
        ui->label_displayBest->setText(QStringLiteral("%1  images     %2 % Available").arg(count).arg(ofList));
        ui->label_displayBestInfo->setText(QStringLiteral("( %1 % of Video )").arg(ofVideo));
    } else if (count == 1) {
        ui->label_displayBest->setText(QStringLiteral("ONLY ONE IMAGE !"));
        ui->label_displayBestInfo->setText(none);
    } else {
        ui->label_displayBest->setText(none);
        ui->label_displayBestInfo->setText(none);
    }
}

// Each entry of listPositions is expected to hold its own index. A mismatch is logged and leads to
// position 0, so the player still gets a position.
int DialogQuality::PositionInList(int i)
{
    if (listPositions[i] == i)
        return i;
    TextDisplay(QStringLiteral("ERROR :  VAL & POS"));
    return 0;
}

// The slider value serves directly as the height of the line in the scene. The line may not exist
// yet, hence the test.
void DialogQuality::VerticalSliderChangedVal(int value)
{
    if (thresholdLine)
        thresholdLine->setPos(0, value);
    DisplayNumberOfFramesKept(CountFramesKept());
}

// Moving the cut also moves the player to that frame, so the user sees the last image that would
// be kept. The labels and the count follow.
void DialogQuality::HorizontalSliderChangedVal(int value)
{
    if (!listsBuilt || value < 0 || value >= int(nbrFramesInList))
        return;
    // stepX is the scene width of one list entry, which puts the line over the entry's point on
    // the curves.
    if (cutLine)
        cutLine->setPos(value * stepX, 0);
    mainWindow->GetPlayer()->VideoSliderValueIsChanged(PositionInList(value));
    // The stored index starts at 0, so index 41 is shown as frame 42.
    ui->label_info->setText(QStringLiteral("is  %1th  video frame").arg(qint64(listStreamIndex[value]) + 1));
    ui->label_currentQuality->setText(HundredthsText(listQuality[value]));
    ui->label_currentQualityTwo->setText(HundredthsText(listQuality2[value]));
    {
        const QSignalBlocker blocker(ui->lineEdit_CurrentFrame);
        ui->lineEdit_CurrentFrame->setText(QString::number(value + 1));
    }
    DisplayNumberOfFramesKept(CountFramesKept());
}

void DialogQuality::GotoImageOfVideo()
{
    bool ok = false;
    const int n = ui->lineEdit_CurrentFrame->text().toInt(&ok);
    // The field counts from 1 and the slider from 0. QSlider limits a number beyond its range to
    // the maximum, and the slider's signal then does the rest.
    if (ok && n >= 1)
        ui->horizontalSlider->setValue(n - 1);
}

// With 200 frames, 0.25 gives 201 * 0.25 - 1 = 49.25, cut to 49, which is the 50th image. In a
// very short list the result can fall between -1 and 0, and cutting towards zero makes it the
// first image.
void DialogQuality::GotoFraction(double fraction)
{
    ui->horizontalSlider->setValue(int(std::trunc((nbrFramesInList + 1) * fraction - 1)));
}

void DialogQuality::GotoFirstImage()
{
    ui->horizontalSlider->setValue(0);
}

void DialogQuality::Goto5percent()
{
    GotoFraction(0.05);
}

void DialogQuality::Goto10percent()
{
    GotoFraction(0.10);
}

void DialogQuality::Goto25percent()
{
    GotoFraction(0.25);
}

void DialogQuality::Goto50percent()
{
    GotoFraction(0.5);
}

void DialogQuality::Goto75percent()
{
    GotoFraction(0.75);
}

void DialogQuality::GotoLastImage()
{
    // An empty list gives -1, which the slider raises to its minimum.
    ui->horizontalSlider->setValue(int(nbrFramesInList) - 1);
}

// Qt connects this slot by its name during setupUi, so renaming the slot or the button breaks the
// link without a compile error. Changing the slider is enough, as its signal updates the rest.
void DialogQuality::on_pushButton_left_clicked()
{
    QSlider* slider = ui->horizontalSlider;
    if (slider->value() > 0)
        slider->setValue(slider->value() - 1);
}

void DialogQuality::on_pushButton_right_clicked()
{
    QSlider* slider = ui->horizontalSlider;
    if (slider->value() < slider->maximum())
        slider->setValue(slider->value() + 1);
}

// Turns the cut and the threshold into best-frame flags in the stream, which the stacking later
// counts. With two frames or more the next steps are opened, otherwise the default selection is
// announced and they are closed.
void DialogQuality::on_pushButton_set_clicked()
{
    TextDisplayClear();
    // Flags of an earlier choice must go first, or they would be added to the new one.
    stream->ClearBestFlags();
    if (listsBuilt && analyze) {
        const int cut = std::min(ui->horizontalSlider->value(), int(nbrFramesInList) - 1);
        QList<int> kept = listPositions.mid(0, cut + 1);
        const double threshold = ThresholdOfVerticalSlider();
        // Goes backwards because removing an entry shifts those after it. Taking out 7 and then 5
        // leaves the indices below still matching the list, whereas going forwards would skip
        // entries.
        for (int i = cut; i >= 0; --i)
            if (!PassesThreshold(i, threshold))
                kept.removeAt(i);
        // Stores the raw slider values and not the limited cut.
        analyze->SlidersOfQuality_MemoriseValues(ui->horizontalSlider->value(), ui->verticalSlider->value());
        for (int p : kept)
            stream->SetBestFlag(unsigned(p));
        if (kept.size() >= 2) {
            TextDisplay(QStringLiteral("---> OK :  For next process :   %1 images").arg(kept.size()));
            analyze->SetBestImagesFromQualityGraph(kept.size(), int(nbrFramesInList));
            analyze->SetGroupBoxState(3, true);
            analyze->SetGroupBoxState(4, true);
            close();
            return;
        }
    }
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral("  Only one image !  "),
                                    QStringLiteral(" Selection by default ! "), QMessageBox::Critical,
                                    QPoint(500, 190));
    if (analyze) {
        analyze->SlidersOfQuality_ResetValues();
        analyze->SetGroupBoxState(3, false);
        analyze->SetGroupBoxState(4, false);
    }
    close();
}

// Asks before replacing an existing list and then writes one line per frame. A refusal or too few
// frames ends it with the old file untouched.
void DialogQuality::on_pushButton_saveData_clicked()
{
    const QString path = OutputFileName_Build(stream->fileName, QStringLiteral("_qual"), false, true,
                                              QStringLiteral("txt"));
    TextDisplayClear();
    if (QFile::exists(path)) {
        QMessageBox box(this);
        WindowFrame_Set(&box, MessageBoxFlags());
        box.setIcon(QMessageBox::Question);
        box.move(550, 180);
        box.setWindowTitle(QStringLiteral("Output Data File"));
        box.setText(QStringLiteral("One file already exist\nand will be removed."));
        box.setInformativeText(QStringLiteral("Continue ?"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        if (box.exec() != QMessageBox::Yes) {
            TextDisplay(QStringLiteral("Operation aborted !"));
            return;
        }
    }
    // Also covers a failed InitGraph, after which the count is 0.
    if (nbrFramesInList <= 1) {
        TextDisplay(QStringLiteral("No data file done :   too few data !"));
        return;
    }
    QByteArray text;
    // Both the line number and the stream index start at 0 here, unlike in the window: the frame
    // labelled 42 is written as 41.
    for (int i = 0; i < int(nbrFramesInList); ++i)
        text += QStringLiteral("index_streamPos_quality_quality2  %1   %2   %3   %4\r\n")
                    .arg(i)
                    .arg(listStreamIndex[i])
                    .arg(listQuality[i])
                    .arg(listQuality2[i])
                    .toLatin1();
    // Written beside and renamed over the old list only when complete.
    QString reason;
    if (!SafeWrite_Bytes(path, text, &reason)) {
        TextDisplay(QStringLiteral("ERROR :  Opening Data file !"));
        SaveFileDialog_TellNotSaved(this, path, reason, [this](const QString& line) { TextDisplay(line); });
        return;
    }
    TextDisplay(QStringLiteral("Data File is :   %1").arg(path));
}

// The cut is kept, since the list still goes from first to last. The threshold returns to its
// default because its old value was chosen on the other curve. The algorithm code is read from the
// stream only after the analysis window has swapped the estimators.
void DialogQuality::SwapAlgo()
{
    ClearLists();
    ClearScene();
    memorisedCut = ui->horizontalSlider->value();
    memorisedThreshold = defaultThreshold;
    if (analyze)
        analyze->Swap_QualityFactorsAndList();
    // The grid goes with every item of the scene: draw it again under the new curves.
    DrawGrid();
    InitGraph(stream->qualityAlgo, sequentialOrder, memorisedCut, memorisedThreshold);
}

// Swallows the keys QDialog would act on, so Escape does not close the window and Enter does not
// press a default button. The frame field handles Return itself before the event gets here.
void DialogQuality::keyPressEvent(QKeyEvent* event)
{
    Q_UNUSED(event);
}

// Undoes what the constructor did to the player and the analysis window. OK also ends here through
// close(), so both ways of leaving restore the same state.
void DialogQuality::closeEvent(QCloseEvent* event)
{
    event->accept();
    ClearLists();
    ClearScene();
    mainWindow->SetPlayerEnabled(true);
    if (analyze) {
        analyze->setEnabled(true);
        // Brings the video back from the last frame inspected, as the horizontal slider has been
        // moving it.
        analyze->MoveVideoWhereRoiWasDefined();
    }
}
