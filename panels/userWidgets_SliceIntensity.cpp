// The intensity profile panel: the pixel values along a line dragged on the
// viewer, plotted live in a graph of the panel; the value under the mouse,
// a log line on a double click and the whole profile saved as text.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/SceneWidget.h"
#include "app/StyledWidgets.h"
#include "app/widgets/SaveFileDialog.h"
#include "calculate/Calculate_Measure.h"
#include "calculate/Calculate_Statistics.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "io/SafeFile.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

// Plots the pixel values under a line while it is being dragged on the viewer. Each drag signal or
// changed control runs SliceIntensity_Calculate, which fetches the profile, redraws the graph from
// the items of the last redraw and stores what it plotted in sliceProfile and its place in
// sliceGraph. The mouse handlers and the text export work from that stored profile and don't read
// the image again, so their values agree with the curves. Graph positions include a margin of 40
// to the left of and above the plot.
const int kGraphHeight = 256;

// Sample c of point j of a 1 x N profile (8 or 16 bits).
int Sample(const cv::Mat& profile, int j, int c)
{
    // The channels of a point lie side by side: in a three-channel profile, channel 2 of point 2
    // is element 8. Neither index is checked, and any depth other than 16 bits unsigned is read as
    // bytes.
    const int channels = profile.channels();
    if (profile.depth() == CV_16U)
        return profile.ptr<ushort>(0)[j * channels + c];
    return profile.ptr<uchar>(0)[j * channels + c];
}

// The graph width for the Width control: 400, 800 or 1200.
int GraphWidth(int widthControl)
{
    return 400 * std::min(std::max(widthControl, 1), 3);
}

// The graph's items of one kind, taken in order at each redraw from those
// of the last one: a live redraw makes and deletes none. Those not taken are
// deleted at the end.
template <typename Item>
class SliceGraphItems
{
public:
    // Keeps a reference to the caller's vector, which must outlive this object and carries the
    // items over to the next redraw.
    SliceGraphItems(QGraphicsScene* scene, std::vector<Item*>& kept, qreal z) : scene(scene), kept(kept), z(z) {}
    // Trims the list to what this redraw used: with 20 texts kept and 15 taken, the last five are
    // deleted, which also removes them from the scene. If a redraw returns before taking any, all
    // of them go and the graph is left empty.
    ~SliceGraphItems()
    {
        for (size_t i = used; i < kept.size(); ++i)
            delete kept[i];
        kept.resize(used);
    }
    // Hands out the kept items in order and makes a new one when they run out. A reused item still
    // has its old content and place, so the caller must set everything that can differ.
    Item* Next()
    {
        if (used == kept.size()) {
            auto* item = new Item;
            item->setZValue(z);
            // The scene owns the item from here on, while the vector keeps a plain pointer to it;
            // deleting it elsewhere would leave that pointer dangling.
            scene->addItem(item);
            kept.push_back(item);
        }
        return kept[used++];
    }

private:
    QGraphicsScene* scene;
    std::vector<Item*>& kept;
    qreal z;
    size_t used = 0;
};

void GraphText(SliceGraphItems<QGraphicsSimpleTextItem>& texts, const QString& text, qreal x, qreal y)
{
    QGraphicsSimpleTextItem* item = texts.Next();
    // Fixed captions such as "ADU" usually meet the item that already shows them, and then just
    // the position is set.
    if (item->text() != text)
        item->setText(text);
    item->setPos(x, y);
}

void GraphLine(SliceGraphItems<QGraphicsLineItem>& lines, qreal x1, qreal y1, qreal x2, qreal y2, const QPen& pen)
{
    QGraphicsLineItem* item = lines.Next();
    item->setPen(pen);
    item->setLine(x1, y1, x2, y2);
}

QLabel* ColumnLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedWidth(60);
    return label;
}

QSpinBox* ColumnSpinBox(int minimum, int maximum, int step, int value)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setKeyboardTracking(false);
    // The range goes before the value, because a new spin box limits values to 0 to 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    return box;
}

}  // namespace

void userWidgets::CreateGUI_SliceIntensity()
{
    const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
    // Every depth other than 8 bits unsigned is handled as 16 bits, both here and in the choice of
    // ranges and offsets below.
    depthRange = image.depth() != CV_8U ? 65536 : 256;
    const bool deep = depthRange == 65536;
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(600, 350), deep ? QStringLiteral(" Slice intensity :    16 bits image ")
                                               : QStringLiteral(" Slice intensity :    8 bits image "));

    sliceScene = new SceneWidget(this);
    sliceScene->setParent(this);
    sliceScene->setBackgroundBrush(Qt::white);
    // Rebuilt at every mouse move of the drawing: an index would only cost.
    sliceScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    sliceView = new QGraphicsView(sliceScene, this);
    sliceView->setGeometry(90, 10, 480, 336);
    // Tracking on view and viewport delivers mouse moves without a pressed button, which the value
    // readout needs.
    sliceView->setMouseTracking(true);
    sliceView->viewport()->setMouseTracking(true);
    sliceView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sliceView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* column = new QGroupBox(this);
    column->setGeometry(5, 10, 80, 336);
    column->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    auto* save = new StandardButton(QStringLiteral("Save"), 55, 20);
    auto* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    sliceWidth = ColumnSpinBox(1, 3, 1, 1);
    sliceRange = new ClassQComboBox;
    sliceRange->setFixedSize(60, 22);
    // These texts are read back as numbers by SliceIntensity_Calculate, so each must be a plain
    // integer.
    if (deep)
        sliceRange->addItems({QStringLiteral("65536"), QStringLiteral("32768"), QStringLiteral("16384"),
                              QStringLiteral("8192"), QStringLiteral("4096"), QStringLiteral("2048"),
                              QStringLiteral("1024")});
    else
        sliceRange->addItems({QStringLiteral("256"), QStringLiteral("128"), QStringLiteral("64"), QStringLiteral("32"),
                              QStringLiteral("16")});
    sliceOffset = deep ? ColumnSpinBox(-65536, 65536, 2048, 0) : ColumnSpinBox(-256, 256, 8, 0);
    sliceAxes = new ClassQCheckBox(QStringLiteral(" Axes"));
    sliceAxes->setChecked(true);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->addWidget(save);
    layout->addWidget(reset);
    layout->addWidget(exit);
    layout->addStretch();
    layout->addWidget(ColumnLabel(QStringLiteral("Width")));
    layout->addWidget(sliceWidth);
    layout->addSpacing(20);
    layout->addWidget(ColumnLabel(QStringLiteral("ADU Range")));
    layout->addWidget(sliceRange);
    layout->addSpacing(10);
    layout->addWidget(ColumnLabel(QStringLiteral("ADU Offset")));
    layout->addWidget(sliceOffset);
    layout->addSpacing(25);
    layout->addWidget(sliceAxes);

    auto* modeBox = new QGroupBox(this);
    modeBox->setGeometry(130, 14, 117, 35);
    modeBox->setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    sliceMono = new ClassQRadioButton(QStringLiteral("Mono"));
    sliceRGB = new ClassQRadioButton(QStringLiteral("RGB"));
    auto* modeLayout = new QHBoxLayout(modeBox);
    modeLayout->setContentsMargins(6, 2, 6, 2);
    modeLayout->addWidget(sliceMono);
    modeLayout->addWidget(sliceRGB);
    // The choice between Mono and RGB makes sense for three channels; for other images Mono is set
    // and the box disabled.
    if (image.channels() == 3) {
        sliceRGB->setChecked(true);
    } else {
        sliceMono->setChecked(true);
        modeBox->setEnabled(false);
    }
    sliceValue = new QLabel(this);
    sliceValue->setGeometry(320, 20, 130, 20);
    slicePosition = new QLabel(this);
    slicePosition->setGeometry(460, 20, 70, 20);
    // Over the graph.
    modeBox->raise();
    sliceValue->raise();
    slicePosition->raise();

    session->MeasurementOpen(3);
    Scene* scene = mainWindow->GetScene();
    // Clears a line left by earlier use, so that it is not plotted when the panel opens.
    scene->line = QLineF();
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("--> Draw a line on image  ( with mouse clicked... )"));
    TextDisplay_MainWindow(QStringLiteral("--> Double-Click on Window Graph to catch informations...\n"));
    // Called before the signals are connected: it gives the window its size and draws the empty
    // frame while no line exists.
    SliceIntensity_Calculate();

    connect(save, &QPushButton::clicked, this, &userWidgets::SliceIntensity_SaveDataToFile);
    connect(reset, &QPushButton::clicked, this, &userWidgets::SliceIntensity_Reset);
    connect(exit, &QPushButton::clicked, this, &userWidgets::SliceIntensity_Exit);
    connect(sliceWidth, qOverload<int>(&QSpinBox::valueChanged), this, &userWidgets::SliceIntensity_Calculate);
    connect(sliceRange, qOverload<int>(&QComboBox::currentIndexChanged), this, &userWidgets::SliceIntensity_Calculate);
    connect(sliceOffset, qOverload<int>(&QSpinBox::valueChanged), this, &userWidgets::SliceIntensity_Calculate);
    connect(sliceAxes, &QCheckBox::released, this, &userWidgets::SliceIntensity_Calculate);
    connect(sliceMono, &QRadioButton::released, this, &userWidgets::SliceIntensity_Calculate);
    connect(sliceRGB, &QRadioButton::released, this, &userWidgets::SliceIntensity_Calculate);
    connect(sliceScene, &SceneWidget::signal_MouseMoved, this, &userWidgets::SliceIntensity_MouseMoved);
    connect(sliceScene, &SceneWidget::signal_MouseDoubleClicked, this, &userWidgets::SliceIntensity_MouseDoubleClicked);
    // Sent while the line is still being drawn, which is what makes the graph live.
    connect(scene, &Scene::signal_LineDrawingByUser, this, &userWidgets::SliceIntensity_Calculate);
    foreignClose = [this] { SliceIntensity_Exit(); };
}

bool userWidgets::SliceIntensity_GetData(cv::Point& p1, cv::Point& p2, cv::Mat& profile)
{
    const QLineF& line = mainWindow->GetScene()->line;
    p1 = cv::Point(int(line.x1()), int(line.y1()));
    p2 = cv::Point(int(line.x2()), int(line.y2()));
    profile = cv::Mat();
    const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
    if (image.channels() > 1)
        Calculate::LineProfile_Color(image, p1, p2, profile);
    else
        Calculate::LineProfile_Mono(image, p1, p2, profile);
    // At least two points are required, because the axis and cursor positions are divided by the
    // number of points less one.
    return profile.cols > 1;
}

// Redraws the whole graph for the present line and controls. The three collectors are locals on
// purpose: their destructors remove unused items on every way out, including the early return when
// there is no profile.
void userWidgets::SliceIntensity_Calculate()
{
    // Stacked as drawn: frame, curves, dotted axes, texts, cursor on top.
    SliceGraphItems<QGraphicsPathItem> paths(sliceScene, slicePaths, 1);
    SliceGraphItems<QGraphicsLineItem> lines(sliceScene, sliceLines, 2);
    SliceGraphItems<QGraphicsSimpleTextItem> texts(sliceScene, sliceTexts, 3);
    // Back at its start when a profile is drawn, gone when none is.
    std::unique_ptr<QGraphicsLineItem> cursor(sliceCursor);
    sliceCursor = nullptr;
    const int widthControl = sliceWidth->value();
    const int W = GraphWidth(widthControl);
    // The view starts at 90 and is W + 80 wide, which leaves 5 at the right edge: for W = 400 the
    // window is 575 wide.
    setFixedSize(175 + W, 350);
    sliceView->setGeometry(90, 10, W + 80, 336);

    const QBrush background(QColor(210, 210, 210));
    if (sliceScene->backgroundBrush() != background)
        sliceScene->setBackgroundBrush(background);
    sliceScene->setSceneRect(0, 0, W + 80, 336);
    // The frame is made once and then resized. It stays at the default depth 0, below the curves
    // at 1.
    if (!sliceFrame)
        sliceFrame = sliceScene->addRect(40, 40, W, kGraphHeight, QPen(Qt::black), QColor(230, 230, 230));
    else
        sliceFrame->setRect(40, 40, W, kGraphHeight);

    cv::Point p1, p2;
    cv::Mat profile;
    // On this way out the collectors and the cursor's owner delete their items, so the frame alone
    // remains.
    if (!SliceIntensity_GetData(p1, p2, profile))
        return;
    const int N = profile.cols;
    const double length = Calculate::Truncate_Decimals(mainWindow->GetScene()->line.length(), 1);
    GraphText(texts, QStringLiteral("%1  pixels length").arg(length), 145, 314);
    GraphText(texts, QStringLiteral("%1 data").arg(N), 160, 10);
    GraphText(texts, QStringLiteral("ADU"), 2, 7);
    GraphText(texts, QStringLiteral("Data position"), 35, 314);
    GraphText(texts, QStringLiteral("1"), 35, 298);

    // R is the span of values plotted and O the lowest of them: a range of 16384 with offset 2048
    // shows 2048 to 18432.
    const int R = sliceRange->currentText().toInt();
    const int O = sliceOffset->value();
    std::vector<cv::Mat> planes;
    // RGB mode plots three curves. A colour profile in Mono mode is reduced to one grey curve, and
    // a profile of another kind is plotted as it is.
    if (profile.channels() == 3 && sliceRGB->isChecked()) {
        cv::split(profile, planes);
    } else if (profile.channels() == 3) {
        planes.resize(1);
        cv::cvtColor(profile, planes[0], cv::COLOR_BGR2GRAY);
    } else {
        planes.push_back(profile);
    }
    // In the order of OpenCV's planes, blue, green, red. A single curve takes the first colour,
    // blue.
    const QColor colours[3] = {QColor(20, 20, 255), QColor(0, 150, 0), QColor(255, 20, 20)};
    for (size_t k = 0; k < planes.size(); ++k) {
        QPainterPath path;
        for (int j = 0; j < N; ++j) {
            double x = 0, y = 0;
            Calculate::Graph_PointPosition(N, W, O, R + O, kGraphHeight, j, Sample(planes[k], j, 0), x, y, true);
            // Values outside the plotted range run along just outside the frame instead of
            // vanishing: a row of 39 or less is drawn at 37, and one past 295 at 298.
            int S = int(std::trunc(y + 40));
            if (S <= 39)
                S = 37;
            else if (S > 295)
                S = 298;
            if (j == 0)
                path.moveTo(x + 40, S);
            else
                path.lineTo(x + 40, S);
        }
        // A one-pixel cosmetic pen: the item's bounds come from the path's
        // points, not from a stroke of all its segments.
        QGraphicsPathItem* item = paths.Next();
        item->setPen(QPen(colours[k], 0));
        item->setPath(path);
    }
    // Top to bottom, quarters of the range: with R = 16384 and O = 2048 they read 18432, 14336,
    // 10240, 6144 and 2048. The rows beside them are a quarter of the plot height apart, the last
    // one set slightly higher.
    const int labels[5] = {R + O, R * 3 / 4 + O, R / 2 + O, R / 4 + O, O};
    const int labelRows[5] = {30, 94, 158, 222, 284};
    for (int i = 0; i < 5; ++i)
        GraphText(texts, QString::number(labels[i]), 1, labelRows[i]);
    const bool axes = sliceAxes->isChecked();
    const QPen dotted(QBrush(Qt::black), 1, Qt::DotLine);
    // Seven lines, 32 apart, cut the 256 rows of the plot into eight equal bands.
    if (axes)
        for (int y = 72; y <= 264; y += 32)
            GraphLine(lines, 40, y, W + 40, y, dotted);
    GraphText(texts, QString::number(N), W + 40, 298);
    if (axes) {
        // About six steps over the profile. The minimum of 1 matters for profiles under seven
        // points, where the division gives 0 and the loop would not advance.
        const int step = std::max((N - 1) / 6, 1);
        int drawn = 0;
        for (int Z = 0; Z <= N + 1; Z += step) {
            // With 601 points and W = 400 the step is 100, and the first line drawn falls at 106
            // with the label 101.
            const int x = int(std::trunc(double(Z) * W / (N - 1) + 40));
            // Leaves out lines close to either end, where their labels would run into the "1" and
            // the point count.
            if (x > 60 && x <= W + 25) {
                ++drawn;
                GraphLine(lines, x, 40, x, 296, dotted);
                GraphText(texts, QString::number(step * drawn + 1), x - 8, 298);
            }
        }
    }
    // Keeps what was plotted, grey in Mono mode, so the readers can tell from its channel count
    // which kind of value to show.
    if (planes.size() == 3)
        cv::merge(planes, sliceProfile);
    else
        sliceProfile = planes[0].clone();
    // Must match the frame drawn above, since SliceIndexAt uses it to turn mouse positions into
    // profile points.
    sliceGraph = QRect(40, 40, W, kGraphHeight);
    if (cursor) {
        // The line itself stays at the left edge of the plot; SliceIntensity_MouseMoved shifts the
        // item by an offset, which is set back to 0 here.
        cursor->setLine(40, 40, 40, 296);
        cursor->setPos(0, 0);
        // Releasing it keeps the cursor alive; otherwise it would be deleted at the end of this
        // method.
        sliceCursor = cursor.release();
    } else {
        sliceCursor = sliceScene->addLine(40, 40, 40, 296, QPen(QColor(255, 0, 255), 1));
        sliceCursor->setZValue(4);
    }
}

void userWidgets::SliceIntensity_Reset()
{
    // Blocked so that the settings below cause one redraw, at the end, instead of one each. The
    // Axes box needs no blocking: it is connected through released, which setChecked does not
    // emit.
    const QList<QWidget*> controls = {sliceWidth, sliceRange, sliceOffset};
    QList<bool> blocked;
    for (QWidget* control : controls)
        blocked << control->blockSignals(true);
    sliceOffset->setValue(0);
    sliceAxes->setChecked(true);
    sliceRange->setCurrentIndex(0);
    // Restores the earlier blocking state rather than simply unblocking.
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->blockSignals(blocked[i]);
    SliceIntensity_Calculate();
}

namespace {

// The profile index under graph point p, or -1 outside the plot.
int SliceIndexAt(const QRect& graph, int count, const QPointF& p)
{
    const int x = int(std::trunc(p.x()));
    const int y = int(std::trunc(p.y()));
    // The right and bottom edges are outside: with the plot at 40 and a width of 400, x = 439 is
    // the last column accepted.
    if (x < graph.x() || x >= graph.x() + graph.width() || y < graph.y() || y >= graph.y() + graph.height())
        return -1;
    // Multiplied before dividing to keep the precision of whole numbers: x = 240 with 601 points
    // and width 400 gives 200 * 601 / 400 = 300. The result stays below count.
    return (x - graph.x()) * count / graph.width();
}

}  // namespace

// Shows the value under the mouse and marks its place both on the viewer's line and in the graph.
// Outside the plot the two labels are cleared.
void userWidgets::SliceIntensity_MouseMoved(QPointF p)
{
    if (sliceProfile.empty())
        return;
    const int N = sliceProfile.cols;
    const int i = SliceIndexAt(sliceGraph, N, p);
    if (i < 0 || i >= N) {
        sliceValue->clear();
        slicePosition->clear();
        return;
    }
    if (sliceProfile.channels() == 1)
        sliceValue->setText(QStringLiteral(" ADU = %1").arg(Sample(sliceProfile, i, 0)));
    else
        sliceValue->setText(QStringLiteral(" RGB %1  %2  %3")
                                .arg(Sample(sliceProfile, i, 2))
                                .arg(Sample(sliceProfile, i, 1))
                                .arg(Sample(sliceProfile, i, 0)));

    Scene* scene = mainWindow->GetScene();
    const QLineF line = scene->line;
    const double v = line.x1() > line.x2() ? N - i + 1 : i + 1;
    // The marker lies at the fraction v / N along the line: point 24 of 100, counted from 0, gives
    // v = 25, a quarter of the way from the first end.
    const QPointF marker(line.x1() + (line.x2() - line.x1()) * v / N, line.y1() + (line.y2() - line.y1()) * v / N);
    // The overlay is rebuilt at each move; without this the marked lines of earlier positions
    // would pile up.
    scene->RemoveOverlayItems();
    auto pen = [](const QColor& colour, Qt::PenStyle style) {
        QPen made(QBrush(colour), 0, style);
        // A cosmetic pen keeps its width on screen at any zoom of the viewer.
        made.setCosmetic(true);
        return made;
    };
    scene->addLine(line, pen(QColor(255, 0, 255), Qt::SolidLine));
    const QLineF rest(marker, line.p2());
    // White with black dashes on top stays visible over dark and bright pixels alike, and sets the
    // part beyond the marker apart from the part before it.
    scene->addLine(rest, pen(Qt::white, Qt::SolidLine));
    scene->addLine(rest, pen(Qt::black, Qt::DashLine));

    slicePosition->setText(QStringLiteral(" Pos = %1").arg(i + 1));
    // There is no cursor after a redraw that found no profile.
    if (sliceCursor) {
        const int x = int(std::trunc(p.x()));
        // Up to 800 points the cursor snaps to the point being read: point 300 of 601 at width 400
        // gives 300 * 401 / 600 = 200.5. Longer profiles follow the mouse column itself. The
        // divisor can't be 0, as profiles under two points are not stored.
        const double offset = N > 800 ? x - 40 : double(i) * (sliceGraph.width() + 1) / (N - 1);
        sliceCursor->setPos(offset, 0);
    }
}

// Logs the point under the mouse in the main window, counted from 1 as in the position label.
// Clicks outside the plot are ignored, and neither the cursor nor the viewer's line is touched.
void userWidgets::SliceIntensity_MouseDoubleClicked(QPointF p)
{
    if (sliceProfile.empty())
        return;
    const int N = sliceProfile.cols;
    const int i = SliceIndexAt(sliceGraph, N, p);
    if (i < 0 || i >= N)
        return;
    QString value;
    if (sliceProfile.channels() == 1)
        value = QStringLiteral(" ADU = %1").arg(Sample(sliceProfile, i, 0));
    else
        value = (sliceProfile.depth() == CV_8U ? QStringLiteral(" RGB = %1  %2  %3") : QStringLiteral(" RGB  %1  %2  %3"))
                    .arg(Sample(sliceProfile, i, 2))
                    .arg(Sample(sliceProfile, i, 1))
                    .arg(Sample(sliceProfile, i, 0));
    TextDisplay_MainWindow(QStringLiteral("At X data position :  %1 ( %2 )   %3").arg(i + 1).arg(N).arg(value));
}

// Writes the profile last plotted, one point per line, to a text file named after the opened
// image. Without a profile nothing is written.
void userWidgets::SliceIntensity_SaveDataToFile()
{
    if (sliceProfile.empty())
        return;
    const int N = sliceProfile.cols;
    const bool rgb = sliceProfile.channels() == 3;
    // The point count becomes part of the name: an RGB profile of 601 points adds
    // "__rgbSlice601_", and a further number follows if that file exists.
    const QString added = QStringLiteral("_") + (sliceRGB->isChecked() ? QStringLiteral("_rgbSlice")
                                                                         : QStringLiteral("_monoSlice"))
                          + QString::number(N) + QStringLiteral("_");
    const QString source = mainWindow->GetOpenedStream()->fileName;
    QString path = OutputFileName_Build(source, added, false, true, QStringLiteral("txt"));
    // An existing profile is never written over: the next free number is taken.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = OutputFileName_Build(source, added + QString::number(n), false, true, QStringLiteral("txt"));

    // The whole text is built before the file is touched, so writing it is a single call with a
    // single result to check.
    QByteArray text;
    for (int i = 0; i < N; ++i) {
        // A colour line holds position, red, green, blue and the word RGB, such as "1 200 150 100
        // RGB"; a grey one holds position, value and ADU.
        if (rgb)
            text += QStringLiteral("%1 %2 %3 %4 RGB\r\n")
                        .arg(i + 1)
                        .arg(Sample(sliceProfile, i, 2))
                        .arg(Sample(sliceProfile, i, 1))
                        .arg(Sample(sliceProfile, i, 0))
                        .toLatin1();
        else
            text += QStringLiteral("%1 %2 ADU\r\n").arg(i + 1).arg(Sample(sliceProfile, i, 0)).toLatin1();
    }
    QString reason;
    // A failure is logged and the reason passed on to the user. The profile stays in memory, so
    // saving can be tried again.
    if (!SafeWrite_Bytes(path, text, &reason)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  opening output file !"));
        SaveFileDialog_TellNotSaved(this, path, reason, [this](const QString& line) { mainWindow->TextDisplay(line); });
        return;
    }
    // Logs the name without folder or extension.
    mainWindow->TextDisplay(QStringLiteral("---> OK :   output file  is :   %1").arg(QFileInfo(path).completeBaseName()));
}

// Reached from the Exit button and from foreignClose, so both ways of closing do the same
// clean-up.
void userWidgets::SliceIntensity_Exit()
{
    AngleDistance_Exit();
}
