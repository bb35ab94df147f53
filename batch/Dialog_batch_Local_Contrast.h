#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchSwitchDialog.h"
#include "io/LocalContrastParams.h"

class MainWindow;
namespace Ui { class Dialog_batch_Local_Contrast; }

// The values of the local contrast step: those of a ".ql1" file.
using LocalContrastBatch = LocalContrastParams;

// Aligns the red and blue channels on the green one, applies the local
// contrast of a ".ql1" file, resizes and levels every image of a list (each
// step optional, in that order) into image files, one SER or one AVI file
// beside the inputs. The first file is shown in the main window and every
// image is compared with it.
class Dialog_batch_Local_Contrast : public BatchSwitchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Local_Contrast(MainWindow* parent);
    ~Dialog_batch_Local_Contrast() override;

    Ui::Dialog_batch_Local_Contrast* Form() const { return form; }

    // The two values of the last ".ql1" file loaded; empty: no local contrast.
    QList<QVariant> ListParameters;

public slots:
    void LoadParametersLC();
    void ClearParametersLC();
    void ResetResize();
    bool GetParametersInStructure(QList<QVariant> list, LocalContrastBatch& out);
    bool CalculateOneImage_LC(cv::Mat image, cv::Mat& out, LocalContrastBatch values);
    bool CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out, int maxShift, cv::Rect region);
    bool CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out, int maxShift);
    bool CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out);
    bool CalculateOneImage_Resize(cv::Mat image, cv::Mat& out, int width, int height);

private:
    void ProcessBatch(BatchOutputKind kind) override;

    Ui::Dialog_batch_Local_Contrast* form;
};
