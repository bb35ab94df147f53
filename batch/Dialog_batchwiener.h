#pragma once
#include <climits>
#include <QList>
#include <QString>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialog.h"
#include "io/DeconvolutionParams.h"

class MainWindow;
namespace Ui { class Dialog_batchwiener; }

// The batch reads the Wiener panel's own ".qd1" record.
using WienerBatch = DeconvolutionWienerParams;

// Deconvolves every image of a list by Wiener with the settings of a ".qd1"
// file and a model PSF or a PSF image file, into 16-bit image files, one SER
// or one AVI file beside the inputs. The first file is shown in the main
// window and every image is compared with it; the kernel must fit it too.
class Dialog_batchwiener : public BatchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batchwiener(MainWindow* parent);
    ~Dialog_batchwiener() override;

    Ui::Dialog_batchwiener* Form() const { return form; }

    // The six values by position; false, out untouched, for another count.
    static bool GetParametersInStructure(const QList<QVariant>& values, WienerBatch& out);
    // The model PSF of that radius and ring code without its background, as
    // a one-channel float kernel summing to 1.
    static cv::Mat KernelFromModel(int radius, int profile);
    // The PSF image at path (8 bits x 257, colour as grey) without its
    // background, as a one-channel float kernel summing to 1. False, kernel
    // untouched, for a missing or unreadable file, one declaring a PSF
    // larger than `largest` (then unread) or nothing left above the background.
    bool KernelFromFile(cv::Mat& kernel, const QString& path,
                        const cv::Size& largest = cv::Size(INT_MAX, INT_MAX));
    // One image: 8 bits to 16, the Gaussian prefilter, then the deconvolution
    // with its gain. Logs a failed deconvolution; the result is 16-bit.
    bool CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat kernel, const WienerBatch& parameters);

    // The model kernel's radius for a PSF size: 5 x size, truncated toward zero.
    static int KernelRadius(double psfSize);

    QList<QVariant> ListParameters;

public slots:
    void LoadParameters();
    void ProcessBatch();

private:
    Ui::Dialog_batchwiener* form;
};
