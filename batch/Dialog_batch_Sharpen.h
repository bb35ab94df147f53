#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialog.h"
#include "calculate/Calculate_Contour.h"
#include "io/SharpenParams.h"

class MainWindow;
namespace Ui { class Dialog_batch_Sharpen; }

// Applies the sharpen dialog's adjustments and sharpening, saved in a ".qs1"
// file, to every image of a list, over the whole image or, with a contour
// file (".qc9"), only through the mask made from its contours; into image
// files, one SER or one AVI file beside the inputs. The first file is shown
// in the main window, every image is compared with it and the contours are
// checked against it.
class Dialog_batch_Sharpen : public BatchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Sharpen(MainWindow* parent);
    ~Dialog_batch_Sharpen() override;

    Ui::Dialog_batch_Sharpen* Form() const { return form; }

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
    void LoadParameters();
    void LoadContoursFile();
    void NoLocalProcessing();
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
    // A new list: contours of an earlier one were checked against another first image.
    void FilesLoaded() override;
    void Closed() override;

private:
    Ui::Dialog_batch_Sharpen* form;
};
