#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialog.h"
#include "io/DeconvolutionParams.h"

class MainWindow;
namespace Ui { class Dialog_batch_richardsonLucy; }

// Deconvolves every image of a list by Richardson-Lucy with the settings of
// a ".qd2" file (the model PSF or a PSF image file) into 16-bit image files,
// one SER or one AVI file beside the inputs. The first file is shown in the
// main window and every image is compared with it and with the PSF.
class Dialog_batch_richardsonLucy : public BatchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_richardsonLucy(MainWindow* parent);
    ~Dialog_batch_richardsonLucy() override;

    Ui::Dialog_batch_richardsonLucy* Form() const { return form; }

    // The eight values by position; the caller checks the count.
    bool GetParametersInStructure(const QList<QVariant>& values, RLucyBatch& out);
    // The model PSF of psfsize: one channel, CV_32F, 0 to 1.
    cv::Mat Psf_Internal(const RLucyBatch& params);
    // The PSF of an image file, brought to one channel, CV_32F, 0 to 1. False
    // when the file is missing, declares a PSF larger than `largest` (then
    // unread), does not read or holds nothing above its background.
    bool Psf_LoadFile(const QString& path, const cv::Size& largest, cv::Mat& psf);
    // One image: 8 bits to 16, the noise prefilter, then the deconvolution.
    // Logs a refused deconvolution; the result is 16-bit.
    bool CalculateOneImage(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, const RLucyBatch& params);

    QList<QVariant> ListParameters;

public slots:
    void LoadParameters();
    void ProcessBatch();

private:
    Ui::Dialog_batch_richardsonLucy* form;
};
