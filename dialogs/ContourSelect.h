#pragma once
#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/Calculate_Contour.h"
#include "io/ContoursFile.h"

class DialogSharpen;
class MainWindow;
class QGraphicsPathItem;
class contoursfill;
namespace Ui { class ContourSelect; }

// "Local processing : create Contours": the contour editor. The user draws
// closed contours on the main viewer, selects, edits, moves, grows or rounds
// them, saves or loads them as contour files; "Update PROCESS" turns them into
// the soft-edged mask the main window stores and recomputes the process
// dialog (the sharpening dialog in its local mode or the fill dialog) that the
// local-adjustment action opened just before.
class ContourSelect : public QDialog
{
    Q_OBJECT
public:
    explicit ContourSelect(MainWindow* parent);
    ~ContourSelect() override;

    Ui::ContourSelect* Form() const { return ui; }
    const std::vector<StructContour>& Contours() const { return contours; }
    const Calculate::ContourF& FirstContour() const { return firstContour; }
    bool ContoursAreSelections() const { return contoursAreSelections; }
    // False when no process dialog was open: the editor closed at once.
    bool HasProcessDialog() const;
    // Replaces the whole list by valid contours (none selected) with the mask
    // settings they came with, and returns to drawing: a loaded file's last step.
    void TakeContours(std::vector<StructContour> valid, int gradualEdge, bool selections);

public slots:
    void Cancel();
    void Reset();
    void LoadContoursFromDisk_GUI();
    void SaveContoursToDisk_GUI();
    void SelectAContour();
    void UnselectCurrentContourAndDisplayAll();
    void DeleteCurrentContourAndFirst();
    void MoveContourUp();
    void MoveContourDown();
    void MoveContourLeft();
    void MoveContourRight();
    bool MoveContour_Sub(int dx, int dy);
    void SizeExpand();
    void SizeContract();
    void ApplyAdjustments();
    void CreateCircle();
    void ManageEditPoints();
    void AddOrRemoveOrMovePointOnContour();
    void ContourFinishedByMouse();
    int UserChooseContourOrLineContour(int nbPoints);
    void DrawPolylineAfterAPointIsDeleted();
    void DisplayAllContours(int what);
    void DisplayAllContours();
    void SetModeDraw();
    void Init_ModeDrawByMouse();
    void ClearCurrentAndFirst();
    void ResetGUI_Params();
    void ResetInternalDraw_Params();
    void CheckBoxInvertSelectionsSetChecked(bool checked);
    void EnableGUIforContourModify(bool enabled);
    void HelpForReverseSelections();
    Calculate::ContourF GetCurrentContour();
    int NextPositionInList(int n, int pos);
    bool DeleteLastPointOfPolyline(std::vector<QPointF>& points);
    Calculate::ContourF ExtractContourPointsFromPathItem(QGraphicsPathItem* item, bool dropLast = true);

    // The mask and the process dialog.
    void Process();
    bool SaveMaskInMainWindow(cv::Mat mask, cv::Rect rect);
    void ClearMaskInMainWindow();
    void ShowMaskPressed();
    void ShowMaskReleased();
    void ReDisplay_AfterViewerModif();
    void PreviewReleased();
    void PreviewPressed();
    bool BoundingRectOfMask(cv::Mat mask, cv::Rect& rect);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Index of the selected contour, -1 when none.
    int SelectedIndex() const;
    // The selected contour takes points; the list is redrawn.
    void ReplaceSelected(const Calculate::ContourF& points);
    void RedrawAll();
    // The points of every contour, in list order.
    Calculate::ContoursF AllPoints() const;
    // A move by the move step in the direction of the signs; the offsets follow.
    void MoveByStep(int signX, int signY);
    // Expand (+1) or Contract (-1) by the size the user enters.
    void SizeStep(int sign);
    const cv::Mat& CurrentImage() const;
    // True after the refusal line when there is no image, or no contour.
    bool RefusedWithoutImage();
    bool RefusedWithoutContour();
    // The unprocessed image back as current image, shown with the viewer's levels.
    void RestoreUnprocessedImage();
    void TextDisplay(const QString& text);
    void TextDisplayClear();

    Ui::ContourSelect* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    QPointer<DialogSharpen> sharpenDialog;
    QPointer<contoursfill> fillDialog;
    bool contoursAreSelections = true;
    std::vector<StructContour> contours;
    Calculate::ContourF firstContour;
    Calculate::ContourF currentContour;
    int dx = 0, dy = 0, s = 0;
    int acceptedDx = 0, acceptedDy = 0, acceptedS = 0;
    bool closing = false;
};
