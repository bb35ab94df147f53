#pragma once
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <opencv2/core.hpp>

class CoalescedRecompute;
class MainWindow;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QWidget;
class userWidgets;

// The wait cursor over one step of a panel, restored however the step ends.
struct PanelWaitCursor {
    PanelWaitCursor();
    ~PanelWaitCursor();
    PanelWaitCursor(const PanelWaitCursor&) = delete;
    PanelWaitCursor& operator=(const PanelWaitCursor&) = delete;
};

// What every image panel shares: the five fixed buttons, the initial copy
// and the steps Calculate, Preview, Do All, Ok, Reset and Cancel, with the
// whole-image or region flow. The panel owns one; a family gives its
// controls and a few hooks, and its slots forward here. The three flags and
// the initial image stay the panel's own members.
class PanelSession : public QObject
{
    Q_OBJECT
public:
    struct Family {
        // True when the controls leave the image as it is (no computation).
        std::function<bool()> isNeutral;
        // The result for source (the initial image, or its region; never
        // written). False keeps the image as it was.
        std::function<bool(const cv::Mat& source, cv::Mat& result)> compute;
        // Every control back to its default; their signals are blocked.
        std::function<void()> resetControls;
        // The box text when no region is drawn in region mode, its title and icon.
        QString regionWarning = QStringLiteral("Select an area (ROI) before adjustments !");
        QString regionWarningTitle = QStringLiteral(" User warning ");
        QMessageBox::Icon regionWarningIcon = QMessageBox::Warning;
        // A drawn region the family refuses (it says why); null takes any.
        std::function<bool(const cv::Rect& roi)> acceptRegion;
        // After a result is shown: whole image or region.
        std::function<void(bool whole)> shown;
        // The line written when a step throws, or the family's own answer.
        QString exceptionLine;
        std::function<void()> thrown;
        // Ok's line.
        QString doneLine;
        // The filter panels: a neutral value also disables OK and checks
        // Preview; otherwise OK keeps its state (the gain panel).
        bool neutralClearsOk = false;
        // Ok puts the scene to rest (resting drawing mode, overlays and
        // selection cleared) before its undo step; a panel whose Ok leaves
        // the scene, or rests it first in its own order, turns this off.
        bool okRestsScene = true;
    };

    // How the Preview toggle treats Reset: the common toggle turns it on and
    // off with OK; some panels leave it as it is.
    enum class PreviewReset { Toggle, Leave };
    // What Reset does to the viewer: neutral levels with the initial image
    // (the rule), or the viewer's levels kept.
    enum class ResetLevels { Neutral, Keep };
    // How the Preview toggle shows an image: over the scene as it is, or
    // with the scene rebuilt (panels whose image changes size or channels).
    enum class PreviewScene { Keep, Rebuild };

    PanelSession(userWidgets* panel, MainWindow* mainWindow);
    // A session whose Ok leaves the scene to the panel: the panel's own
    // steps first, then doneLine (none when empty), the undo step, the close.
    static PanelSession* LeavingScene(userWidgets* panel, MainWindow* mainWindow, const QString& doneLine = QString());

    void SetFamily(Family family) { this->family = std::move(family); }
    const Family& GetFamily() const { return family; }

    // Set-up: place, fixed size, the panels' grey sheet and the title.
    void SetUpWindow(const QSize& size, const QString& title, const QPoint& place = QPoint(900, 190));
    // The column of OK, Reset, Do All and Cancel (55 x 20), a spacing and
    // Preview, in a new group box of the panel.
    QGroupBox* BuildButtonColumn(const QSize& boxSize, int spacing,
                                 const QString& boxStyle = QStringLiteral("background-color: rgb(220, 220, 220);"));
    // Connects the five roles to the family's slots (null: not connected).
    void ConnectButtons(void (userWidgets::*ok)(), void (userWidgets::*reset)(), void (userWidgets::*doAll)(),
                        void (userWidgets::*cancel)(), void (userWidgets::*preview)());
    // The tail of every set-up: initial image := deep copy of the current
    // image, context menu reduced to 12, 10, 8, 2 and 0, the drawing mode of
    // whole-image (0, 0, 99999, Do All hidden) or region mode (7, 25, 1250,
    // the finished rectangle running calculateSlot), flags and button states.
    void SetUpTail(bool openedWhole, void (userWidgets::*calculateSlot)());
    // The reduced viewer context menu of a panel that changes the image.
    void ReduceContextMenu();

    // A control changed: one coalesced run of the family's Calculate slot.
    void RequestCalculate();
    // Runs a waiting request now; every button but Cancel calls it first.
    void FlushCalculate();
    CoalescedRecompute* Recompute() const { return recompute; }
    // The slot the coalesced runs call (the family's Calculate).
    void SetCalculateSlot(void (userWidgets::*slot)()) { calculateSlot = slot; }

    // The Calculate frame: neutral values, whole image, or the drawn region.
    void Calculate();
    void Preview(PreviewReset reset = PreviewReset::Toggle, PreviewScene scene = PreviewScene::Keep);
    void DoAll();
    // Ok: the done line, resting drawing mode, overlays and selection
    // cleared, one undo step (initial, current), undo buttons, close.
    void Ok();
    // Ok's undo step, (initial, current) into the history with a line when
    // it is not saved, and the undo buttons; for a panel whose Ok takes it
    // among steps of its own.
    void AddUndoStep();
    // Ok's close: the step is taken, nothing is left for a close to cancel.
    void CloseCommitted();
    // Reset with the given controls' signals (and Preview's) blocked.
    void Reset(const QList<QWidget*>& controls, ResetLevels levels = ResetLevels::Neutral);
    // Resting drawing mode, the initial image back, close.
    void Cancel();

    // Measurement panels: the drawing mode at opening is kept and put back
    // at Exit with the overlays removed and the scene disconnected.
    void SaveDrawingMode();
    void MeasurementExit();
    // Their opening: the context menu reduced to 10, 8 and 0, the overlays
    // removed, the drawing mode kept and drawingMode set.
    void MeasurementOpen(int drawingMode);

    // A whole-image result the family computed itself: it becomes the
    // current image and is shown; OK and Reset on, Do All off, Preview
    // checked and on.
    void ShowWholeResult(const cv::Mat& result);

    // Shows image with the histogram fed only afterwards, so the histogram
    // shows what the viewer shows; rebuildScene redraws the scene's picture.
    void DisplayAndFeedHistogram(const cv::Mat& image, bool rebuildScene = false);

    QCheckBox* preview = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* reset = nullptr;
    QPushButton* doAll = nullptr;
    QPushButton* cancel = nullptr;

private:
    void ComputeWhole();
    void ComputeRegion(const cv::Rect& roi);
    void ShowNeutral();

    userWidgets* panel;
    MainWindow* mainWindow;
    Family family;
    CoalescedRecompute* recompute = nullptr;
    void (userWidgets::*calculateSlot)() = nullptr;
    // The current image of the last region result, kept so the next region
    // only restores the previous rectangle instead of copying everything.
    cv::Mat regionCanvas;
    cv::Rect regionLast;
    int savedDrawingMode = 0;
};
