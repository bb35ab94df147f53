// The quality window's graph: grid, the two curves rasterised once into one
// pixmap, and the cut and threshold markers that the sliders move.
#include "analyze/DialogQuality.h"

#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "ui_DialogQuality.h"

namespace {
// Frames above this many bytes are shown only when the cut's handle is released.
constexpr double trackingByteLimit = 220000000.0;
}  // namespace

// Each value is scaled to the bounds, then flipped because y grows downward. With values 2, 4, 6,
// bounds 2 and 6, width 500 and height 100, the points are (0,100), (250,50) and (500,0). Values
// outside the bounds are not clamped and land above or below the graph.
QPolygonF QualityCurve_Points(const QList<double>& values, double lower, double upper, double width, double height)
{
    const int n = values.size();
    // Guards both divisions below: n - 1 is zero for a single value, and upper - lower is close to
    // zero for a constant curve.
    const bool flat = n <= 1 || std::abs(upper - lower) < 1e-6;
    QPolygonF points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (flat)
            points << QPointF(width / 2, height / 2);
        else
            points << QPointF(width * i / (n - 1), height * (1.0 - (values[i] - lower) / (upper - lower)));
    }
    return points;
}

// Sets graphWidth and graphHeight, which the curve points, stepX and the threshold conversion all
// use, so it has to run before either curve is drawn.
void DialogQuality::CreateScene()
{
    scene = new QGraphicsScene(this);
    scene->setSceneRect(0, 0, 502, 202);
    ui->graphicsView->setScene(scene);
    ui->graphicsView->setStyleSheet(QStringLiteral("background-color: rgb(50, 50, 50);"));
    graphWidth = 500.0;
    // Taken from the view's height at this moment; a later resize does not change the scale.
    graphHeight = ui->graphicsView->height() - 50.0;
    DrawGrid();
}

void DialogQuality::DrawGrid()
{
    const QPen pen(QColor(150, 150, 150, 127), 1, Qt::DashDotLine);
    for (int y = 40; y <= 160; y += 40)
        scene->addLine(0, y, 499, y, pen);
    for (int x = 50; x <= 450; x += 50)
        scene->addLine(x, 0, x, 199, pen);
}

// The scene owns the returned item until AddCurvesAndMarkers moves it into its group.
QGraphicsPathItem* DialogQuality::AddHiddenCurve(const QPolygonF& points, const QColor& colour, int width)
{
    QPainterPath path;
    path.addPolygon(points);
    QGraphicsPathItem* item = scene->addPath(path, QPen(colour, width), Qt::NoBrush);
    // Only ever seen through the pixmap.
    item->hide();
    return item;
}

// Needs a non-empty listQuality2: both the first element and the extremes are read without a
// check.
QGraphicsPathItem* DialogQuality::DrawCurveSecond()
{
    QLabel* label = ui->label_currentQualityTwo;
    label->clear();
    label->setStyleSheet(QStringLiteral("QLabel { color: blue }"));
    label->setText(HundredthsText(listQuality2[0]));

    const auto range = std::minmax_element(listQuality2.cbegin(), listQuality2.cend());
    // Kept as members because ThresholdOfVerticalSlider converts with them; they must be set
    // before the slider's handler runs below.
    minQuality2 = *range.first;
    maxQuality2 = *range.second;
    QGraphicsPathItem* curve =
        AddHiddenCurve(QualityCurve_Points(listQuality2, minQuality2, maxQuality2, graphWidth, graphHeight),
                       QColor(0, 200, 255, 255), 1);
    thresholdLine = new QGraphicsLineItem(0, 0, 499, 0);
    QPen pen;
    pen.setColor(Qt::white);
    pen.setStyle(Qt::DashLine);
    thresholdLine->setPen(pen);

    QSlider* slider = ui->verticalSlider;
    slider->show();
    slider->setRange(0, 199);
    slider->setSingleStep(1);
    slider->setValue(memorisedThreshold == -1 ? defaultThreshold : memorisedThreshold);
    // Called directly because setValue emits nothing when the value stays the same. The value is
    // read back since the slider clamps it to its range.
    VerticalSliderChangedVal(slider->value());
    return curve;
}

QGraphicsPathItem* DialogQuality::DrawCurveMain()
{
    const int n = int(nbrFramesInList);
    QSlider* slider = ui->horizontalSlider;
    slider->setTracking(!Calculate::MatBytes_Exceed(stream->currentImage, trackingByteLimit));
    slider->setRange(0, n - 1);
    slider->setSingleStep(1);
    // The same spacing as in QualityCurve_Points, so the cut marker can line up with the curve:
    // 101 frames give steps of 5.
    stepX = graphWidth / (n - 1);
    ui->label_currentQuality->setStyleSheet(QStringLiteral("QLabel { color: rgb(255, 0, 0 )}"));
    ui->label_currentQuality->setText(HundredthsText(listQuality[0]));
    cutLine = new QGraphicsLineItem(0, 0, 0, 199);
    cutLine->setPen(QPen(QColor(255, 255, 255, 255), 1, Qt::DashLine));
    int start = memorisedCut;
    // Without a memorised cut, start near the middle: 10 frames give position 4, the fifth frame.
    // With four frames or fewer the last position is taken.
    if (start == -1)
        start = n > 4 ? int(std::trunc(n * 0.5 - 1)) : n - 1;
    slider->setValue(start);
    HorizontalSliderChangedVal(slider->value());

    // With a lowest value of 60 and a highest of 100, the lower bound is 40, so the lowest point
    // sits at two thirds of the graph height instead of on the bottom edge.
    const auto range = std::minmax_element(listQuality.cbegin(), listQuality.cend());
    // Two thirds of the lowest value at the bottom: the curve ends above it.
    return AddHiddenCurve(QualityCurve_Points(listQuality, *range.first / 1.5, *range.second, graphWidth, graphHeight),
                          QColor(255, 50, 50, 255), 2);
}

QPixmap DialogQuality::RenderItemsToPixmap(QGraphicsItemGroup* group)
{
    const QRectF rect = group->boundingRect();
    if (rect.width() <= 0 || rect.height() <= 0)
        return QPixmap();
    QPixmap pixmap(int(std::floor(rect.width() + 0.5)), int(std::floor(rect.height() + 0.5)));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the top left corner of the group's bounds to pixel (0,0); otherwise anything at
    // negative coordinates, such as half the pen width, would be cut off.
    painter.translate(-rect.x(), -rect.y());
    const QStyleOptionGraphicsItem option;
    // Calling paint directly ignores the hidden flag. Item positions are not applied either, which
    // works because the curves stay at the origin.
    for (QGraphicsItem* child : group->childItems())
        child->paint(&painter, &option, nullptr);
    return pixmap;
}

// Both curves are deleted with the local group on return, so the caller must not use the two
// pointers afterwards.
void DialogQuality::AddCurvesAndMarkers(QGraphicsPathItem* second, QGraphicsPathItem* main)
{
    // The group belongs to no scene: grouping takes both curves out of it.
    QGraphicsItemGroup group;
    group.addToGroup(second);
    group.addToGroup(main);
    const QPixmap pixmap = RenderItemsToPixmap(&group);
    scene->addPixmap(pixmap)->setPos(0, 0);
    // Added after the pixmap so that the markers are stacked above the curves; from here on the
    // scene owns them.
    scene->addItem(thresholdLine);
    scene->addItem(cutLine);
}

// The inverse of the mapping in QualityCurve_Points, with the slider value as y. For values from
// 10 to 40 and a height of 150, slider 50 gives 30 and slider 150 gives 10; 180 gives 4, below
// every value.
double DialogQuality::ThresholdOfVerticalSlider() const
{
    const int v = ui->verticalSlider->value();
    return maxQuality2 - v * (maxQuality2 - minQuality2) / graphHeight;
}

// The grid goes too, so DrawGrid must run again before a redraw. Resetting the pointers keeps
// CutLine and ThresholdLine from returning deleted items.
void DialogQuality::ClearScene()
{
    scene->clear();
    cutLine = nullptr;
    thresholdLine = nullptr;
}
