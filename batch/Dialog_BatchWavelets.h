#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialog.h"
#include "io/WaveletsParams.h"

class MainWindow;
namespace Ui { class Dialog_BatchWavelets; }

// The batch reads the wavelets dialog's own ".qw1" record.
using WaveletsBatch = WaveletsParams;

// Runs the whole chain of the wavelets dialog (levels, prefilter, Wiener
// with the model PSF, the three layers and the colour page) with the
// settings of a ".qw1" file on every image of a list, into 16-bit image
// files, one SER or one AVI file beside the inputs. The first file is shown
// in the main window and every image is compared with it.
class Dialog_BatchWavelets : public BatchDialog
{
    Q_OBJECT
public:
    explicit Dialog_BatchWavelets(MainWindow* parent);
    ~Dialog_BatchWavelets() override;

    Ui::Dialog_BatchWavelets* Form() const { return form; }

    // The 33 values by position; false, out untouched, for another count.
    static bool GetParametersInStructure(const QList<QVariant>& values, WaveletsBatch& out);
    // True when the record would change no image: no layer, neutral levels,
    // no prefilter, no deconvolution and (withColour) a neutral colour page
    // when it is applied; the shifts count whatever the move box says.
    static bool ParametersAreDefault(const WaveletsBatch& params, bool withColour);
    // One image: the chain into a 16-bit output of the input's channels, the
    // red and blue shifts left out with noChannelShift. False, nothing
    // logged, when the deconvolution or the layers refuse the image.
    static bool CalculateOneImage(cv::Mat input, cv::Mat& output, WaveletsBatch params, bool noChannelShift);

    QList<QVariant> ListParameters;

public slots:
    void LoadParameters();
    void ProcessBatch();

private:
    Ui::Dialog_BatchWavelets* form;
};
