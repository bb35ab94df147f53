#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialog.h"
#include "io/VanCittertParams.h"

class MainWindow;
namespace Ui { class Dialog_batch_Vancittert; }

// Deconvolves every image of a list by Van Cittert with the settings of a
// ".qv1" file (one or two passes with model PSFs) into 16-bit image files,
// one SER or one AVI file beside the inputs. The first file is shown in the
// main window and every image is compared with it.
class Dialog_batch_Vancittert : public BatchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Vancittert(MainWindow* parent);
    ~Dialog_batch_Vancittert() override;

    Ui::Dialog_batch_Vancittert* Form() const { return form; }

    // The seven values of ListParameters by position; the caller checks the count.
    bool GetParametersInStructure(VanCittertBatch& out);
    // One image: 8 bits to 16, gain and prefilter, one or two passes (psf2
    // empty: one). Logs a failed pass; the result is 16-bit.
    bool CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat psf1, cv::Mat psf2, VanCittertBatch params);

    QList<QVariant> ListParameters;

public slots:
    void LoadParameters();
    void ProcessBatch();

private:
    Ui::Dialog_batch_Vancittert* form;
};
