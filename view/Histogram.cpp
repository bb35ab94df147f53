/*
 * Counts the brightness values of the main window's image, or of the rectangle selected in it, and
 * paints them as curves in a small pixmap. HistogramCalculateAndDisplay prepares an 8-bit copy and
 * fills histograms, maxima and saturation; HistogramDisplay then draws from these through
 * HistogramCreateFrame. The radio buttons, zoom box and log checkbox only redraw, while a new
 * image from the main window or the whole/ROI button counts again.
 */
#include "view/Histogram.h"

#include <QFont>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"
#include "io/OpenedStream.h"
#include "view/Scene.h"
#include "ui_Histogram.h"

#include <QCloseEvent>
#include <QPainter>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include "app/widgets/ScreenPlacement.h"

namespace {
// One pixel column per bin: 256 bins and a margin of 10 on each side make 276, and the 160-pixel
// area with its two margins makes 180. HistogramCreateFrame repeats these sums as plain numbers,
// so change them together.
const int kPlotWidth = 276;
const int kPlotHeight = 180;
const double kAreaHeight = 160.0;

QImage BlackBackground()
{
    QImage image(kPlotWidth, kPlotHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}
}  // namespace

// With a parent that is not a MainWindow, mainWindow stays null. The histogram still works on the
// image given here, but there are no messages, no viewer selection and no updates.
Histogram::Histogram(QWidget* parent, const cv::Mat& image, bool useSelection)
    : QDialog(parent), form(new Ui::Histogram), mainWindow(qobject_cast<MainWindow*>(parent))
{
    form->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    if (parent && parent->geometry().width() >= 1 && parent->geometry().height() >= 1) {
        const QPoint p = parent->pos();
        // Lines the dialog up with the parent's right edge, 8 pixels in. With the parent at x =
        // 100 and 1200 wide, a dialog of width 300 goes to 992. abs() turns a negative x into a
        // positive one.
        ScreenPlacement_Move(this, QPoint(std::abs(p.x() + parent->geometry().width() - width() - 8), p.y() + 30));
    } else {
        ScreenPlacement_Move(this, QPoint(650, 190));
    }
    // The axis text is the width of its fixed label in Tahoma; the stand-in
    // font's glyphs are set a little closer so all of it shows.
    QFont axisFont = form->scaleLabel->font();
    axisFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    form->scaleLabel->setFont(axisFont);
    form->m_SpinBox1->setRange(1, 250);
    form->m_SpinBox1->setSingleStep(2);
    form->m_SpinBox1->setValue(1);
    form->m_SpinBox1->setSuffix(QStringLiteral("  x"));
    SetScaleText(image);
    background = BlackBackground();
    plot = QPixmap::fromImage(background);
    form->histoLabel->setPixmap(plot);

    if (image.empty()) {
        TextDisplay(QStringLiteral("ERROR :   empty file for Histogram !"));
        close();
        return;
    }
    // channelCount and the radio buttons are set before the first calculation, which compares
    // channelCount with the image and switches the buttons only when they differ.
    if (image.channels() == 3) {
        form->m_radio5->setChecked(true);
        channelCount = 3;
        form->label_Red->setStyleSheet(QStringLiteral("color: Red;"));
        form->label_Green->setStyleSheet(QStringLiteral("color: green;"));
        form->label_Blue->setStyleSheet(QStringLiteral("color: blue;"));
    } else {
        for (QLabel* label : {form->label_Red, form->label_Green, form->label_Blue})
            label->setStyleSheet(QStringLiteral("color: gray;"));
        form->m_radio1->setChecked(true);
        for (QRadioButton* radio : {form->m_radio2, form->m_radio3, form->m_radio4, form->m_radio5})
            radio->setEnabled(false);
        channelCount = 1;
    }

    bool computed;
    cv::Rect roi;
    // ViewerSelection fills roi, so it has to come before the bounds test, and image(roi) would
    // throw for a rectangle outside the image. An unusable selection falls back to the whole
    // image. Without useSelection, an empty matrix gives the NO DATA display.
    if (useSelection && ViewerSelection(roi) && Calculate::IsRectInMat(roi, image))
        computed = HistogramCalculateAndDisplay(image(roi), true);
    else if (useSelection)
        computed = HistogramCalculateAndDisplay(image, false);
    else
        computed = HistogramCalculateAndDisplay(cv::Mat(), false);
    if (!computed) {
        TextDisplay(QStringLiteral("ERROR :  in HistogramCalculateAndDisplay ! "));
        Histogram_Close();
    }

    // Connected last, so the values set above cause no redraws before there is something to draw.
    for (QRadioButton* radio : {form->m_radio1, form->m_radio2, form->m_radio3, form->m_radio4, form->m_radio5})
        connect(radio, &QRadioButton::clicked, this, &Histogram::HistogramDisplay);
    connect(form->m_SpinBox1, QOverload<int>::of(&QSpinBox::valueChanged), this, &Histogram::HistogramDisplay);
    connect(form->m_checkbox1, &QCheckBox::stateChanged, this, &Histogram::HistogramDisplay);
    connect(form->m_button1, &QPushButton::clicked, this, &Histogram::HistogramCalculate_Invert);
    connect(form->m_button2, &QPushButton::clicked, this, &Histogram::Histogram_Close);
    connect(form->m_button_1X, &QPushButton::clicked, this, &Histogram::Histogram_1X);
    if (mainWindow)
        connect(mainWindow, &MainWindow::signalDataToHistogram, this, &Histogram::HistogramCalculateAndDisplay,
                Qt::UniqueConnection);
}

// The form only holds pointers. The widgets themselves are children of the dialog and are deleted
// by Qt.
Histogram::~Histogram()
{
    delete form;
}

void Histogram::TextDisplay(const QString& text)
{
    if (mainWindow)
        mainWindow->TextDisplay(text);
}

// The rectangle may be used only when this returns true. The chain stops at the first missing
// link, so it also works without a main window or scene.
bool Histogram::ViewerSelection(cv::Rect& rect) const
{
    return mainWindow && mainWindow->GetScene() && mainWindow->GetScene()->GetROI(rect) && rect.area() > 0;
}

// Returns a header that shares pixels with the opened image, so callers must not write into it.
cv::Mat Histogram::CurrentImage() const
{
    return mainWindow ? mainWindow->GetOpenedStream()->currentImage : cv::Mat();
}

// The labels follow the source image's depth although the bins are always 8-bit: bin 128 stands
// near 32768 for a deeper image. An empty image gets the 0 to 255 scale.
void Histogram::SetScaleText(const cv::Mat& image)
{
    if (!image.empty() && image.depth() != CV_8U)
        Label_SetTextForDisplayScale(
            form->scaleLabel, QStringLiteral("   0         8k     16K              32768             49K           65535"),
            QStringLiteral("   0        8k    16K           32768            49K         65535"));
    else
        Label_SetTextForDisplayScale(
            form->scaleLabel, QStringLiteral("   0        32       64      96      128      160     192     224    255"),
            QStringLiteral("   0       32      64     96     128     160    192    224    255"));
}

// Runs for the first display, for new data from the main window and for the whole/ROI button. The
// by-value matrix is only a header, and the steps below give work a new buffer or a smaller view,
// so the caller's pixels stay unchanged. Returns false, with the results cleared, when counting
// fails.
bool Histogram::HistogramCalculateAndDisplay(cv::Mat image, bool roi)
{
    histograms.clear();
    maxima.clear();
    isRoi = roi;
    cv::Mat work;
    if (image.empty()) {
        isRoi = false;
        // A small black image replaces missing data, so the rest of the method needs no special
        // case for an empty matrix.
        work = cv::Mat(10, 10, CV_8UC1, cv::Scalar(0));
        setWindowTitle(QStringLiteral("Histogram    ***  NO DATA  ***"));
    } else {
        work = image;
        setWindowTitle(isRoi ? QStringLiteral("Histogram    ***  ROI only  ***")
                             : QStringLiteral("Histogram    *****  ALL  ****"));
    }
    // Dividing by 256.5 spreads the 16-bit range over 256 bins: 65535 gives 255.497 and rounds to
    // 255, and 32768 gives 127.75 and rounds to 128.
    if (work.depth() == CV_16U)
        work.convertTo(work, CV_MAKETYPE(CV_8U, work.channels()), 1.0 / 256.5);
    SetScaleText(image);
    // Above two million pixels the longer side is reduced to 1200, so 6000 x 4000 becomes 1200 x
    // 800. Counts and saturation then describe this reduced copy. The products are formed in
    // double and qint64 because they could overflow an int.
    if (double(work.rows) * work.cols > 2000000.0) {
        const cv::Size size = work.cols > work.rows ? cv::Size(1200, int(qint64(work.rows) * 1200 / work.cols))
                                                    : cv::Size(int(qint64(work.cols) * 1200 / work.rows), 1200);
        cv::Mat reduced;
        cv::resize(work, reduced, size, 0, 0, cv::INTER_LINEAR);
        work = reduced;
    }
    // Leaves the outermost pixels out of the count. Small images are used whole, since the border
    // would be a large share of them.
    if (work.rows > 30 && work.cols > 30)
        work = work(Calculate::Rect_Inflate(cv::Rect(0, 0, work.cols, work.rows), -2, -2));
    // Runs only when the channel count changes, so the user's channel choice survives from one
    // image to the next of the same kind.
    if (work.channels() != channelCount) {
        const QList<QRadioButton*> radios = {form->m_radio1, form->m_radio2, form->m_radio3, form->m_radio4,
                                             form->m_radio5};
        if (work.channels() > 1) {
            form->m_radio5->blockSignals(true);
            form->m_radio5->setChecked(true);
            form->m_radio5->blockSignals(false);
            for (QRadioButton* radio : radios)
                radio->setEnabled(true);
        } else {
            form->m_radio1->blockSignals(true);
            form->m_radio1->setChecked(true);
            form->m_radio1->blockSignals(false);
            for (int i = 1; i < radios.size(); ++i)
                radios[i]->setEnabled(false);
        }
        channelCount = work.channels();
    }
    const int n = Calculate::Histogram_Data8bit(work, histograms, maxima);
    // One histogram is the grey case and four the colour case, where index 0 is drawn white and 1
    // to 3 are the channels. For other results the lists are emptied, so a later redraw shows a
    // bare frame, not stale curves.
    if (n != 1 && n != 4) {
        histograms.clear();
        maxima.clear();
        return false;
    }
    double percent = 0.0;
    Calculate::SaturatedPixels_Percent(work, percent);
    // Cuts to two decimals without rounding up: 99.999 shows as 99.99, so 100 appears only when it
    // is really reached.
    saturation = std::floor(percent * 100.0) / 100.0;
    HistogramDisplay();
    return true;
}

// Redraws from the stored counts without touching the image, which keeps the controls quick even
// for large images.
void Histogram::HistogramDisplay()
{
    const bool logScale = form->m_checkbox1->isChecked();
    // The zoom factor is not used in the log scale, so its box is switched off there.
    form->m_SpinBox1->setEnabled(!logScale);
    // The step grows with the value: 1 moves by 1, 45 by 5 and 250 by 26.
    form->m_SpinBox1->setSingleStep(form->m_SpinBox1->value() / 10 + 1);
    background = BlackBackground();
    plot = QPixmap::fromImage(background);
    // The buttons run against the histogram order: radio 2 picks index 3, drawn in red, and radio
    // 4 picks index 1, drawn in blue. Radio 5 gives 4, meaning all three together, and radio 1
    // leaves 0.
    int mode = 0;
    if (form->m_radio5->isChecked())
        mode = 4;
    else if (form->m_radio4->isChecked())
        mode = 1;
    else if (form->m_radio3->isChecked())
        mode = 2;
    else if (form->m_radio2->isChecked())
        mode = 3;
    HistogramCreateFrame(histograms, maxima, plot, mode, form->m_SpinBox1->value(), logScale);
    form->label_saturation->setText(QStringLiteral("Saturated  %1 %").arg(saturation));
    form->histoLabel->setPixmap(plot);
}

bool Histogram::HistogramCreateFrame(std::vector<cv::Mat> hists, std::vector<double> maxs, QPixmap& pixmap, int mode,
                                     double zoom, bool logScale)
{
    QPainter painter(&pixmap);
    const QColor margin(100, 100, 100);
    painter.fillRect(0, 0, 276, 10, margin);
    painter.fillRect(0, 170, 276, 10, margin);
    painter.fillRect(0, 0, 10, 180, margin);
    painter.fillRect(266, 0, 10, 180, margin);
    painter.setPen(Qt::yellow);
    for (int x : {10, 74, 138, 203, 267})
        painter.drawLine(x, 5, x, 10);
    for (int x : {10, 74, 138, 267})
        painter.drawLine(x, 170, x, 180);
    painter.drawLine(203, 170, 202, 180);
    for (int x : {42, 106, 170, 235})
        painter.drawLine(x, 170, x, 175);
    for (int y : {90, 170}) {
        painter.drawLine(5, y, 10, y);
        painter.drawLine(266, y, 271, y);
    }
    // Margins and ticks are painted by now, so without data the user still sees an empty frame.
    if (hists.empty() || maxs.empty())
        return true;
    // The peak is taken over all histograms, not just the drawn ones, so curves keep their height
    // when the user switches channels.
    double scale = *std::max_element(maxs.begin(), maxs.end());
    // Adding 1 makes an empty bin 0 and avoids log2(0). With a peak of 65535, scale is 16; a count
    // of 255 gives 8 and thus 80 of 160 pixels, where the linear scale would give less than one.
    if (logScale)
        scale = std::log2(scale + 1.0);
    // Guards the divisions below when all counts are zero.
    if (scale <= 0)
        return true;
    std::vector<int> channels;
    if (mode == 4)
        channels = {1, 2, 3};
    else
        channels = {mode};
    const QColor colors[4] = {Qt::white, QColor(0, 200, 255), QColor(50, 225, 20), QColor(255, 20, 0)};
    for (int c : channels) {
        // Skips a channel that does not exist, such as index 1 when only the grey histogram is
        // present.
        if (c >= int(hists.size()))
            continue;
        painter.setPen(colors[c]);
        const cv::Mat& h = hists[size_t(c)];
        QPoint previous;
        for (int i = 0; i < 256; ++i) {
            // at<int> needs 256 entries of 32-bit integers; release builds of OpenCV do not check
            // the type.
            const double count = h.at<int>(i);
            const double height = logScale ? std::log2(count + 1.0) * kAreaHeight / scale : count * zoom * kAreaHeight / scale;
            // Pixel rows count downwards, so the height is subtracted from 160. Half the peak at
            // zoom 1 is 80 high and lands on y = 90; at zoom 4 it would be 320 and is held at y =
            // 10, below the top margin.
            const QPoint point(i + 10, int(std::max(0.0, kAreaHeight - height) + 10));
            if (i > 0)
                painter.drawLine(previous, point);
            previous = point;
        }
    }
    return true;
}

// Switches between selection and whole image. The selection is read afresh and tested again, since
// both it and the image may have changed since the last count.
void Histogram::HistogramCalculate_Invert()
{
    const cv::Mat current = CurrentImage();
    cv::Rect roi;
    if (isRoi)
        HistogramCalculateAndDisplay(current, false);
    else if (ViewerSelection(roi) && Calculate::IsRectInMat(roi, current))
        HistogramCalculateAndDisplay(current(roi), true);
    else
        HistogramCalculateAndDisplay(current, false);
}

void Histogram::Histogram_1X()
{
    // Both setters would otherwise trigger a redraw of their own; blocked, they are followed by a
    // single one.
    form->m_checkbox1->blockSignals(true);
    form->m_SpinBox1->blockSignals(true);
    form->m_checkbox1->setChecked(false);
    form->m_SpinBox1->setValue(1);
    form->m_checkbox1->blockSignals(false);
    form->m_SpinBox1->blockSignals(false);
    HistogramDisplay();
}

void Histogram::Histogram_Close()
{
    histograms.clear();
    histograms.shrink_to_fit();
    maxima.clear();
    maxima.shrink_to_fit();
    // Emitted before close(), because closing sets off the deletion of this dialog.
    emit Signal_HistogramIsClosed();
    close();
}

// Keeps Esc and Enter from closing the dialog through QDialog's own key handling.
void Histogram::keyPressEvent(QKeyEvent*)
{
}

void Histogram::closeEvent(QCloseEvent* event)
{
    event->accept();
}
