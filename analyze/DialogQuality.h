#pragma once
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPolygonF>

class Analyze;
class MainWindow;
class OpenedStream;
class QCloseEvent;
class QGraphicsItemGroup;
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QKeyEvent;
class QPixmap;
namespace Ui { class DialogQuality; }

// n / (n - 1) times the Pearson correlation of two lists of equal length;
// their covariance when either hardly varies; 0 for empty or unequal lists.
double CorrelationOfCurves(const QList<double>& a, const QList<double>& b);

// The graph points of a curve: position i of the n values at x = width * i /
// (n - 1), value `lower` at y = height and `upper` at y = 0; every point at
// the centre when n <= 1 or the bounds hardly differ.
QPolygonF QualityCurve_Points(const QList<double>& values, double lower, double upper, double width, double height);

// The quality window: the graded frames listed best first (or in stream
// order), both estimators plotted, and the cut and threshold sliders that
// choose the best frames. Modeless; the analysis window and the player stay
// disabled while it is open. Deletes itself when closed.
class DialogQuality : public QDialog
{
    Q_OBJECT
public:
    DialogQuality(MainWindow* parent, Analyze* analyze, int algo, bool sequential, int memorisedCut,
                  int memorisedThreshold);
    ~DialogQuality() override;

    Ui::DialogQuality* Form() const { return ui; }
    unsigned NumberOfFramesInList() const { return nbrFramesInList; }
    // Frames chosen by the two sliders; logs the curves' correlation.
    int CountFramesKept();
    // The second-estimator value at the height of the threshold slider.
    double ThresholdOfVerticalSlider() const;
    QGraphicsLineItem* CutLine() const { return cutLine; }
    QGraphicsLineItem* ThresholdLine() const { return thresholdLine; }
    double StepX() const { return stepX; }

public slots:
    void VerticalSliderChangedVal(int value);
    void HorizontalSliderChangedVal(int value);
    void GotoImageOfVideo();
    void SwapAlgo();
    void GotoFirstImage();
    void Goto5percent();
    void Goto10percent();
    void Goto25percent();
    void Goto50percent();
    void Goto75percent();
    void GotoLastImage();
    void on_pushButton_left_clicked();
    void on_pushButton_right_clicked();
    void on_pushButton_set_clicked();
    void on_pushButton_saveData_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitGraph(int algo, bool sequential, int cut, int threshold);
    void ConnectControls(bool on);
    void SetTitleOfGraph();
    bool CreateLists();
    void ClearLists();
    void DisplayNumberOfFramesKept(int count);
    int PositionInList(int i);
    void GotoFraction(double fraction);
    // True when position i passes the threshold of the blue curve.
    bool PassesThreshold(int i, double threshold) const;
    void TextDisplay(const QString& text) const;
    void TextDisplayClear() const;
    // A value rounded to hundredths, in the general format.
    static QString HundredthsText(double x);

    // The graph (DialogQuality_Graph.cpp).
    void CreateScene();
    void DrawGrid();
    QGraphicsPathItem* DrawCurveMain();
    QGraphicsPathItem* DrawCurveSecond();
    void AddCurvesAndMarkers(QGraphicsPathItem* second, QGraphicsPathItem* main);
    QPixmap RenderItemsToPixmap(QGraphicsItemGroup* group);
    QGraphicsPathItem* AddHiddenCurve(const QPolygonF& points, const QColor& colour, int width);
    // Deletes every item of the scene; the markers are gone with them.
    void ClearScene();

    // The threshold slider's start: below the whole blue curve.
    static constexpr int defaultThreshold = 180;

    Ui::DialogQuality* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    QPointer<Analyze> analyze;
    OpenedStream* stream = nullptr;

    unsigned nbrFramesInList = 0;
    QList<int> listPositions;
    QList<int> listStreamIndex;
    QList<double> listQuality;
    QList<double> listQuality2;
    bool listsBuilt = false;
    int algoCode = -1;
    bool sequentialOrder = false;
    int memorisedCut = -1;
    int memorisedThreshold = -1;

    QGraphicsScene* scene = nullptr;
    double graphWidth = 0.0;
    double graphHeight = 0.0;
    double stepX = 0.0;
    double minQuality2 = 0.0;
    double maxQuality2 = 0.0;
    QGraphicsLineItem* cutLine = nullptr;
    QGraphicsLineItem* thresholdLine = nullptr;
};
