#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchSwitchDialog.h"
#include "io/HdrBatch.h"

class MainWindow;
namespace Ui { class Dialog_batch_hdr; }

// Crops every image of a list to a rectangle drawn on the first one, levels
// it automatically and compresses its dynamic range with the values of a
// ".qh1" file, into image files, one SER or one AVI file beside the inputs.
// The first file is shown in the main window (the lock starts then) and
// every image is compared with it.
class Dialog_batch_hdr : public BatchSwitchDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_hdr(MainWindow* parent);
    ~Dialog_batch_hdr() override;

    Ui::Dialog_batch_hdr* Form() const { return form; }
    const HDRparams& Parameters() const { return parameters; }

    // The four values of the last ".qh1" file loaded; empty: no compression.
    QList<QVariant> ListParameters;

public slots:
    void CropOrNoCrop();
    bool CalculateOneImage(cv::Mat source, cv::Mat& result, HDRparams& values);
    void LoadParameters();
    void ProcessBatch_Switch() override;

private:
    void ProcessBatch(BatchOutputKind kind) override;

    Ui::Dialog_batch_hdr* form;
    HDRparams parameters;
};
