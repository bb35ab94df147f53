#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialogFrame.h"
#include "calculate/Calculate_Contour.h"
#include "io/SharpenParams.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Dialog_batch_Sharpen; }

// Applies the sharpen dialog's adjustments and sharpening, saved in a ".qs1"
// file, to every image of a list, over the whole image or, with a contour
// file (".qc9"), only through the mask made from its contours; into image
// files, one SER or one AVI file beside the inputs. The first file is shown
// in the main window, every image is compared with it and the contours are
// checked against it.
class Dialog_batch_Sharpen : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Sharpen(MainWindow* parent);
    ~Dialog_batch_Sharpen() override;

    Ui::Dialog_batch_Sharpen* Form() const { return form; }
    BatchDialogFrame& Frame() { return frame; }

    QStringList ListFiles;
    bool ListIsSequence = false;
    QList<QVariant> ListParameters;

    // The contours kept from the contour file and the mask made from them.
    Calculate::ContoursF ContoursPoints;
    double GradualEdge = 0;
    bool ContoursAreSelections = true;
    // A mask for the current image is ready.
    bool LocalProcessing = false;
    // 8-bit, of ContoursRect's size: the weight of the sharpened image there.
    cv::Mat ContoursMask;
    cv::Rect ContoursRect;

public slots:
    void Exit();
    void LoadFiles();
    void LoadParameters();
    void LoadContoursFile();
    void NoLocalProcessing();
    void RootTextChanged(QString text);
    void ProcessBatch();
    // The twelve values by position; false, record untouched, for another count.
    bool GetParametersInStructure(QList<QVariant> values, SharpenBatch& record);
    // One image: a copy when the record changes nothing, else the sharpen
    // chain on the whole image or, local, blended through the mask inside
    // ContoursRect. The result has the image's size and type.
    bool CalculateOneImage(cv::Mat image, cv::Mat& result, SharpenBatch record, bool localProcessing);
    // Nothing in the record would change the image (colour values count for
    // three channels only).
    bool ParametersAreDefault(SharpenBatch record, cv::Mat image);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MainWindow* mainWindow;
    Ui::Dialog_batch_Sharpen* form;
    BatchDialogFrame frame;
};
