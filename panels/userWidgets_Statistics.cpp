// The statistics panel: pixel count, mean, median, deviation, minimum,
// maximum and integral of each channel of the image or of the drawn region.
// It changes no image and measures the region in place.
#include "panels/userWidgets.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Statistics.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";
const char* const kHeaderSheet = "padding: 1px; border: 1px solid #fffff8; ";

// Keeps six significant digits, not six decimals, and turns to exponent form when a number needs
// more whole digits. A mean of 123.456789 shows as 123.457 and an integral of 1234567 as
// 1.23457e+06.
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

}  // namespace

// Builds the widgets first, fills the table with empty items, then runs the first measurement
// before the window is handed back. Statistics_Calculate, Statistics_Display and
// Statistics_DisplayClear use statisticsSize and the table items without a null check, so both
// must exist before line-up of the first call.
void userWidgets::CreateGUI_Statistics()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(410, 270), QStringLiteral("Statistics :  image or ROI"));

    auto* sizeBox = new QGroupBox(this);
    sizeBox->setGeometry(10, 10, 390, 40);
    sizeBox->setStyleSheet(QLatin1String(kGroupGrey));
    // The label has no parent here; adding it to the box's layout below gives it one, and with it
    // an owner.
    statisticsSize = new QLabel;
    statisticsSize->setAlignment(Qt::AlignCenter);
    statisticsSize->setFixedWidth(270);
    statisticsSize->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220); font: 10pt;"));
    auto* sizeLayout = new QVBoxLayout(sizeBox);
    sizeLayout->setContentsMargins(4, 2, 4, 2);
    sizeLayout->addWidget(statisticsSize, 0, Qt::AlignCenter);

    auto* buttonBox = new QGroupBox(this);
    buttonBox->setGeometry(330, 55, 70, 202);
    buttonBox->setStyleSheet(QLatin1String(kGroupGrey));
    auto* copyTo = new StandardButton(QStringLiteral("CopyTo"), 48, 20);
    auto* redo = new StandardButton(QStringLiteral("Redo"), 48, 20);
    auto* close = new StandardButton(QStringLiteral("Close"), 48, 20);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->setSpacing(2);
    buttonLayout->addWidget(copyTo);
    buttonLayout->addWidget(redo);
    buttonLayout->addWidget(close);
    buttonLayout->addSpacing(250);
    buttonLayout->addStretch();

    statisticsTable = new QTableWidget(7, 3, this);
    statisticsTable->setGeometry(15, 55, 315, 202);
    statisticsTable->setHorizontalHeaderLabels({QStringLiteral("L or Red"), QStringLiteral("Green"),
                                                QStringLiteral("Blue")});
    statisticsTable->setVerticalHeaderLabels({QStringLiteral("Pixels"), QStringLiteral("Mean"),
                                              QStringLiteral("Median"), QStringLiteral("StdDev"),
                                              QStringLiteral("Min"), QStringLiteral("Max"),
                                              QStringLiteral("Integral")});
    statisticsTable->horizontalHeader()->setStyleSheet(QLatin1String(kHeaderSheet));
    statisticsTable->verticalHeader()->setStyleSheet(QLatin1String(kHeaderSheet));
    statisticsTable->verticalHeader()->setFixedWidth(70);
    statisticsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    statisticsTable->setSelectionMode(QAbstractItemView::NoSelection);
    // Column 0 serves two purposes, luminance or red. Its text is red when the image open at this
    // moment has three channels and black otherwise.
    const bool colourOpened = mainWindow->GetOpenedStream()->currentImage.channels() == 3;
    const QColor textColours[3] = {colourOpened ? QColor(255, 50, 0) : QColor(Qt::black), QColor(0, 150, 50),
                                   QColor(0, 50, 255)};
    for (int column = 0; column < 3; ++column) {
        statisticsTable->setColumnWidth(column, 80);
        for (int row = 0; row < 7; ++row) {
            // Every one of the 21 cells gets an item, even those a one-channel image leaves blank,
            // because the display methods call setText on whatever item() returns. The table takes
            // ownership in setItem.
            auto* item = new QTableWidgetItem;
            // Setting just this flag drops the default selectable and editable flags, while the
            // cell still draws as enabled.
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(row % 2 == 0 ? QColor(240, 240, 240) : QColor(255, 255, 220));
            item->setForeground(textColours[column]);
            statisticsTable->setItem(row, column, item);
        }
    }
    for (int row = 0; row < 7; ++row)
        statisticsTable->setRowHeight(row, 25);

    // The order matters: everything is switched off first, then the four listed actions come back.
    // Reversed, the panel would leave none of them available.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    // Runs once at opening, so a drawn region brings up the question at once. Redo calls the same
    // method later and asks again.
    Statistics_Calculate();
    connect(copyTo, &QPushButton::clicked, this, &userWidgets::Statistics_CopyTo);
    connect(redo, &QPushButton::clicked, this, &userWidgets::Statistics_Calculate);
    connect(close, &QPushButton::clicked, this, &userWidgets::Statistics_Exit);
}

// Measures the image that is current at the time of the call, so Redo picks up a new image or a
// new region. It settles the area first, then the channel count, then fills the table through
// Statistics_Display and writes the size line last.
void userWidgets::Statistics_Calculate()
{
    // Clearing comes first because Statistics_Display writes one column for a one-channel image.
    // Green and blue figures from an earlier colour measurement would otherwise stay beside the
    // new ones.
    Statistics_DisplayClear();
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    cv::Rect roi;
    // Stays false when no region is drawn, so the question is skipped and the whole image is
    // measured.
    bool regionOnly = false;
    if (mainWindow->GetScene()->GetROI(roi))
        regionOnly = AskYesNoAt(this, QStringLiteral("Statistics"), QStringLiteral("Only for ROI ?"), QPoint(600, 190));
    // Declared after the question, so it does not exist while the user is still answering. It
    // lives until the method returns.
    PanelWaitCursor wait;
    // The intersection equals the region only if the region lies wholly inside the image. On a 100
    // x 100 image, a region at 90, 90 of size 20 x 20 is cut to 10 x 10, differs, and the whole
    // image is measured instead. Without this test, taking the submatrix below would throw.
    regionOnly = regionOnly && (roi & cv::Rect(0, 0, current.cols, current.rows)) == roi;
    // Either way this is a new header on the same pixels, with no copy made, so nothing below may
    // write to it.
    const cv::Mat image = regionOnly ? current(roi) : current;
    setWindowTitle(regionOnly ? QStringLiteral("Statistics :   ROI only") : QStringLiteral("Statistics :   whole image"));
    // Must be set before Statistics_Display, which reads it to decide between one and three
    // columns.
    statisticsColour = image.channels() > 1;

    double minima[3] = {0, 0, 0}, maxima[3] = {0, 0, 0}, sums[4] = {0, 0, 0, 0};
    int pixels = 0;
    if (statisticsColour) {
        // Index 0 ends up in the column headed "L or Red", 1 in Green and 2 in Blue, so these
        // arrays have to be filled in that order.
        double means[3] = {0, 0, 0}, medians[3] = {0, 0, 0}, deviations[3] = {0, 0, 0};
        Calculate::Statistics_RGB(image, means, medians, deviations, pixels);
        int counted = 0;
        Calculate::Statistics_MinMaxSum(image, minima, maxima, sums, counted);
        // Packs three channel values into a Scalar, whose fourth element stays 0. The fourth entry
        // of sums is therefore not passed on.
        auto triple = [](const double* v) { return cv::Scalar(v[0], v[1], v[2]); };
        Statistics_Display(uint(pixels), triple(means), triple(medians), triple(deviations), triple(minima),
                           triple(maxima), triple(sums));
    } else {
        double low = 0, high = 0, mean = 0, median = 0, deviation = 0, sum = 0;
        cv::Point lowAt, highAt;
        Calculate::Statistics_Mono(image, low, high, lowAt, highAt, mean, median, deviation, sum, pixels);
        // A Scalar built from one number holds it in element 0, the one element read when a single
        // column is shown.
        Statistics_Display(uint(pixels), cv::Scalar(mean), cv::Scalar(median), cv::Scalar(deviation),
                           cv::Scalar(low), cv::Scalar(high), cv::Scalar(sum));
    }
    const int bits = current.depth() == CV_16U ? 16 : 8;
    const QString pattern = regionOnly ? QStringLiteral("Size of ROI :   %1 x %2 pixels x %3 bits")
                                       : QStringLiteral("Size of image :   %1 x %2 pixels x %3 bits");
    // The dimensions come from the measured area, not from the full image. A 100 x 50 region of a
    // 16-bit image reads "100 x 50 pixels x 16 bits".
    statisticsSize->setText(pattern.arg(image.cols).arg(image.rows).arg(bits));
}

void userWidgets::Statistics_Display(uint pixels, cv::Scalar mean, cv::Scalar median, cv::Scalar stdDev,
                                     cv::Scalar min, cv::Scalar max, cv::Scalar integral)
{
    // Listed in the order of the table rows from row 1 on, so row r reads entry r - 1: row 3,
    // StdDev, takes values[2]. A new row needs its header, its entry here and the loop limits
    // changed together.
    const cv::Scalar* values[6] = {&mean, &median, &stdDev, &min, &max, &integral};
    const int columns = statisticsColour ? 3 : 1;
    for (int column = 0; column < columns; ++column) {
        // The count is the same for each channel and is printed as an integer with all its digits,
        // unlike the rows below, which pass through Number.
        statisticsTable->item(0, column)->setText(QString::number(pixels));
        for (int row = 1; row < 7; ++row)
            statisticsTable->item(row, column)->setText(Number((*values[row - 1])[column]));
    }
}

// Blanks all three columns whatever statisticsColour says, since that flag may still describe the
// previous measurement. The items themselves are kept for reuse.
void userWidgets::Statistics_DisplayClear()
{
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 3; ++column)
            statisticsTable->item(row, column)->setText(QString());
    statisticsSize->setText(QStringLiteral("Size : "));
}

// Copies the texts shown in the panel to the main window's text display and computes nothing, so
// the figures carry the same rounding as the table.
void userWidgets::Statistics_CopyTo()
{
    mainWindow->TextDisplayClear();
    const OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->IsFileLoaded())
        TextDisplay_MainWindow(QStringLiteral("Filename :   %1").arg(stream->fileName));
    else
        TextDisplay_MainWindow(QStringLiteral("Files or AVI/SER loaded :    %1").arg(stream->framesCount));
    auto cell = [this](int row, int column) { return statisticsTable->item(row, column)->text(); };
    TextDisplay_MainWindow(statisticsSize->text() + QStringLiteral("       Pixel count :  %1").arg(cell(0, 0)));
    auto line = [&](const QString& pattern, int column) {
        QString text = pattern;
        // Each arg call replaces the lowest-numbered marker left, so row 1 goes to %1 and row 6 to
        // %6. The cells hold plain numbers, so an inserted text cannot bring in a new marker.
        for (int row = 1; row < 7; ++row)
            text = text.arg(cell(row, column));
        TextDisplay_MainWindow(text);
    };
    if (stream->currentImage.channels() > 1) {
        line(QStringLiteral("RED :      Mean  %1    Median  %2    StdDev  %3    Min  %4    Max  %5    Integral  %6"), 0);
        line(QStringLiteral("GREEN :  Mean  %1    Median  %2    StdDev  %3    Min  %4    Max  %5    Integral  %6"), 1);
        line(QStringLiteral("BLUE :     Mean  %1    Median  %2    StdDev  %3    Min  %4    Max  %5    Integral  %6"), 2);
    } else {
        line(QStringLiteral("Mean %1    Median  %2    StdDev  %3    Min  %4    Max  %5    Integral  %6"), 0);
    }
}

void userWidgets::Statistics_Exit()
{
    close();
}
