#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include "batch/BatchSwitchDialog.h"
#include "calculate/Calculate_Geometry.h"

class MainWindow;
namespace Ui { class Dialog_batch_Rotation; }

// Turns or mirrors every image of a list (a preset plus any angle, the frame
// kept or grown with a fill level), after an optional automatic white
// balance, and converts it to 8 or 16 bits and to mono or colour, into image
// files, one SER or one AVI file beside the inputs. The first file is shown
// in the main window and every image is compared with it.
class Dialog_batch_Rotation : public BatchSwitchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Rotation(MainWindow* parent);
    ~Dialog_batch_Rotation() override;

    Ui::Dialog_batch_Rotation* Form() const { return form; }

public slots:
    void IncreaseAreaChecked();
    void SetWhite();
    void SetGray();
    void SetBlack();
    void RotationChanged();
    void WhiteBalanceIgnore();
    void WhiteBalanceAll();
    void WhiteBalanceRoi();
    bool CalculateOneImage_WhiteBalance(cv::Mat image, cv::Mat& out, double strength, cv::Rect region);
    bool CalculateOneImage_WhiteBalance(cv::Mat image, cv::Mat& out, double strength);
    bool CalculateOneImage_WhiteBalance(cv::Mat image, cv::Mat& out);
    bool CalculateOneImage(cv::Mat image, cv::Mat& out, Calculate::RotateMat_Choice preset, double angle, bool keepSize,
                           int fillLevel, int depthCode, int colourCode);

protected:
    // The fill level's range follows the first file's depth.
    void FilesLoaded() override;

private:
    void ProcessBatch(BatchOutputKind kind) override;
    // The fill buttons: level for a 16-bit current image, else for 8 bits.
    void SetFill(int level16, int level8);

    Ui::Dialog_batch_Rotation* form;
};
