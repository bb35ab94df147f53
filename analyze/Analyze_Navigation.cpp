// The analysis window's navigation, information and help slots.
#include "analyze/Analyze.h"

#include <QGraphicsRectItem>
#include <QLineEdit>
#include <QMessageBox>
#include <QPen>

#include "app/MainWindow.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

// Serves the analysis window's secondary controls: redrawing the target after a new search margin,
// moving the video to a given frame, reporting sizes and showing help. The methods share the
// stream object, whose target holds a rectangle and the position of its frame, and whose current
// image supplies the sizes. Methods that move to or draw the target first test its area or the
// mode flags, because a zero area means that no target is defined. Positions count from 0 inside
// and from 1 in the messages. Dark and flat requests are handed to the main window's actions.
void Analyze::UpdateDisplay2Rects(int px)
{
    // The margin is stored in the scene and in the target before any early return, so a value
    // chosen before a target exists is kept for later.
    scene->SetDrawingModeParam1(px);
    stream->target.searchMargin = px;
    TextDisplayClear();
    TextDisplay(QStringLiteral("--->  OK    Tracking shift max :   %1 pixels").arg(px));
    // Disk mode without a target asks for a double-click and draws nothing. Otherwise the surface
    // mode must be chosen and its target set. Only past these tests does the target rectangle
    // describe something to draw.
    if (diskModeChosen) {
        if (!diskTargetSet) {
            TextDisplay(QStringLiteral("--->  DOUBLE-CLICK to Reselect object   ( after optional adjustments ) "));
            return;
        }
    } else if (!(surfaceModeChosen && surfaceTargetSet)) {
        return;
    }
    const StructTarget& t = stream->target;
    const cv::Mat& image = stream->currentImage;
    // The rectangle of the whole frame goes along as the bounds, since a target near the edge plus
    // the margin px can reach outside the image.
    scene->DrawRectAndSearchArea(cv::Rect(t.x, t.y, t.w, t.h), px, cv::Rect(0, 0, image.cols, image.rows), true);
}

// Returns false and leaves the video where it is when the target has no area, for example w = 0
// and h = 40, so the caller can tell that nothing was shown.
bool Analyze::MoveVideoWhereRoiWasDefined()
{
    const StructTarget& t = stream->target;
    if (t.w * t.h == 0)
        return false;
    ShowFrame(t.position);
    return true;
}

void Analyze::on_pushButton_find_ROI_clicked()
{
    TextDisplayClear();
    const StructTarget& t = stream->target;
    if (t.w * t.h == 0) {
        TextDisplay(QStringLiteral("WARNING :   REF/ ROI not defined !"));
        return;
    }
    // The target keeps its position in the stream, but the frame list may be in quality order, so
    // the list position q is looked up before showing. With b = 120 found at q = 4, the message
    // reads 121 and quality position 5.
    const unsigned b = unsigned(t.position);
    unsigned q = 0;
    if (!stream->GetPosition_FromStreamPosition(b, q)) {
        TextDisplay(QStringLiteral("ERROR :   in GetFramePosition_FromStreamPosition "));
        return;
    }
    ShowFrame(int(q));
    if (stream->registered) {
        TextDisplay(QStringLiteral("--->  INFO :  one Analyze is done."));
        TextDisplay(QStringLiteral("--->  INFO :  Video is moved at streamPosition =  %1     ( quality position = %2 )")
                        .arg(b + 1)
                        .arg(q + 1));
    } else {
        // Before an analysis there is no quality order to report, so only the stream position is
        // given.
        TextDisplay(QStringLiteral("--->  INFO :   Analyze not done !"));
        TextDisplay(QStringLiteral("--->  INFO :  Video is moved at streamPosition =  %1").arg(b + 1));
    }
    TextDisplay(QStringLiteral("--->  INFO :  This is the first frame used to create REFERENCE "));
    // Stricter than the area test above: sizes of -5 and -4 have a product of 20 and pass that
    // one, but give no rectangle to draw.
    if (t.w > 0 && t.h > 0)
        scene->addRect(QRectF(t.x, t.y, t.w, t.h), QPen(QColor(50, 200, 255)));
}

// Moves without asking and tells the user afterwards. When the first checked frame is already
// shown it returns silently, so no message appears for a move that did not happen.
void Analyze::MoveVideoToFirstImageChecked_DANGEROUS()
{
    const int p = stream->GetFirstCheckedFrame();
    if (p == stream->position)
        return;
    ShowFrame(p);
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Video moved "),
                                    QStringLiteral("Video is moved \nto first image selected : \n--->  %1").arg(p + 1));
}

void Analyze::on_pushButton_InfoSize_clicked()
{
    TextDisplayClear();
    const cv::Mat& image = stream->currentImage;
    if (image.empty()) {
        TextDisplay(QStringLiteral("ERROR :   no image loaded !\n"));
        return;
    }
    // One call fills both rectangles and the number of frames tested, so the two size lines below
    // describe the same set of frames. If it fails, none of the sizes is printed.
    cv::Rect crop, expand;
    unsigned count = 0;
    if (!stream->RectanglesOfAll_BestFrames(crop, expand, count, 0, true))
        return;
    TextDisplay(QStringLiteral("VIDEO      size    :   %1  x  %2    pixels").arg(image.cols).arg(image.rows));
    TextDisplay(QStringLiteral("COMMON size    :   %1  x  %2      %3 images tested     RectMin(x, y)   %4 , %5 ")
                    .arg(crop.width)
                    .arg(crop.height)
                    .arg(count)
                    .arg(crop.x)
                    .arg(crop.y));
    TextDisplay(QStringLiteral("EXPAND    size   :   %1  x  %2      %3  images tested     RectMax(x, y)   %4 , %5 ")
                    .arg(expand.width)
                    .arg(expand.height)
                    .arg(count)
                    .arg(expand.x)
                    .arg(expand.y));
    TextDisplay(QStringLiteral("( EXPAND mode is available for Global Alignment )"));
}

void Analyze::FilenamePrefixTextChanged(const QString& text)
{
    if (FileNameText_IsValid(text))
        return;
    // Cuts the last character, the one just entered when typing at the end. QLineEdit emits
    // textChanged on setText only if the text differs, so a slot wired to that signal tests the
    // shortened text again and stops at the latest when the field is empty.
    QString shortened = text;
    shortened.chop(1);
    ui->lineEdit_filenamePrefix->setText(shortened);
}

// Only reports the choice. The check box itself is read later, by CreateReferenceAndAnalyze when
// the mean is ready and by ParamsFromControls when saving.
void Analyze::ManualAdjustRef()
{
    TextDisplay(ui->checkBox_checkRef->isChecked()
                    ? QStringLiteral("--->  OK :   ' REFERENCE Inspection '   is required by user ")
                    : QStringLiteral("--->  OK :   ' REFERENCE Inspection '   not required by user "));
}

// Only informs, and only when the box gets checked. The order itself is applied elsewhere from the
// state of the check box, for instance in LimitBestImages_WITHGUI.
void Analyze::SequentialSortChecked()
{
    if (!ui->checkBox_sequentialSort->isChecked())
        return;
    TextDisplay(QStringLiteral("INFO :   If Sequential is checked, files will be in the order of the video !"));
    TextDisplay(QStringLiteral("INFO :   This is not to Stack images but to Align and Export them !"));
}

void Analyze::UserInfoLimitImages()
{
    mainWindow->TextDisplayMsgBasic(
        this, QStringLiteral(" To select or unselect images "),
        QStringLiteral(
            "See in the PLAYER the buttons :\nAll  and  Limit \n--> All :  to reselect all images\n--> Limit :   "
            "allows any selection\n\n Use also the keyboard key ESC (Escape) ...\n\nWARNING : after changes do an "
            "Analyze again !\n"));
}

namespace {
// Runs a modal box, so the call returns only when the user closes it and the box can live on the
// stack. The text format is set explicitly, so the tags are rendered without relying on Qt's
// detection.
void ShowHelp(QWidget* parent, const QString& title, const QString& richText)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::RichText);
    box.setText(richText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
}  // namespace

void Analyze::HelpQuality()
{
    ShowHelp(this, QStringLiteral("Velmorquasin - Sequential Order & Export"),
             QStringLiteral(
                 "<p>Velmorquasin offers two algorithms to rank the images in descending order of quality:"
                 " after <b>ANALYZE</b> the images are sorted by quality according to the chosen algorithm,"
                 " <b>Algo C</b> or <b>Algo S</b>.</p>"
                 "<p>The <b>Sequential order</b> check box keeps the natural order of the video, to align the images"
                 " without changing their sequence (for animations). The quality graphs are then for information"
                 " only.</p>"
                 "<p>In this mode you do not stack: you export the aligned images with the <b>Export Tools</b>"
                 " button.</p>"
                 "<p>The export tool can always export aligned images as single images or as a SER video, with"
                 " various framing options.</p>"
                 "<p>Remember : You can Limit frames to Export as you do To Stack </p>"));
}

void Analyze::on_pushButton_helpFilenames_clicked()
{
    // The text does not pass through arg(), so its percent sign is shown as written. In the
    // example neither Expand nor Crop is checked, so the exp/cro part is left out and the mean
    // follows the name directly.
    ShowHelp(this, QStringLiteral("Filename Structure"),
             QStringLiteral(
                 "<p><b>Filename Naming Format:</b></p>"
                 "<p>[Filename_[exp/cro]_[mean]_[resizeFactor]R_[xx]T_[numberOfImages]Reg]_[userText].png</p>"
                 "<ul>"
                 "<li><b>[exp]</b> or <b>[cro]</b> : added if 'Expand' or 'Crop' is checked</li>"
                 "<li><b>[mean]</b> : stacking method: mean, med, max, sigma</li>"
                 "<li><b>[resizeFactor]R</b> : resize percentage factor, for example 100R, 150R, 200R</li>"
                 "<li><b>[xx]T</b> : optional tile size in pixels</li>"
                 "<li><b>[numberOfImages]Reg</b> : number of images registered and stacked</li>"
                 "<li><b>[userText]</b> : optional user text at the end of the file name</li>"
                 "</ul>"
                 "<p>Example: a video \"Saturn.ser\" stacked by mean with resize 200 %, tiles of 48 pixels,"
                 " 3800 images and the user text 'UVfilter' gives"
                 " \"Saturn_mean_200R_48T_3800Reg_UVfilter.png\".</p>"));
}

void Analyze::Load_Dark()
{
    // Triggering the action keeps one path for loading, shared with the main window's own command.
    mainForm->actionLoad_a_Dark->trigger();
}

void Analyze::Load_Flat()
{
    mainForm->actionLoad_Flat->trigger();
}

void Analyze::Load_UnloadDarFlat()
{
    mainForm->actionUnload_Dark_Flat->trigger();
}
