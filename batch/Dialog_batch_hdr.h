#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialogFrame.h"
#include "io/HdrBatch.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Dialog_batch_hdr; }

// Crops every image of a list to a rectangle drawn on the first one, levels
// it automatically and compresses its dynamic range with the values of a
// ".qh1" file, into image files, one SER or one AVI file beside the inputs.
// The first file is shown in the main window (the lock starts then) and
// every image is compared with it.
class Dialog_batch_hdr : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_hdr(MainWindow* parent);
    ~Dialog_batch_hdr() override;

    Ui::Dialog_batch_hdr* Form() const { return form; }
    BatchDialogFrame& Frame() { return frame; }
    const HDRparams& Parameters() const { return parameters; }

    QStringList ListFiles;
    bool ListIsSequence = false;
    // The four values of the last ".qh1" file loaded; empty: no compression.
    QList<QVariant> ListParameters;

public slots:
    void Exit();
    void LoadFiles();
    void RootTextChanged(QString text);
    void CropOrNoCrop();
    bool CalculateOneImage(cv::Mat source, cv::Mat& result, HDRparams& values);
    void LoadParameters();
    void ProcessBatch_Switch();
    void ProcessBatch_Files();
    void ProcessBatch_SER();
    void ProcessBatch_AVI();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ProcessBatch(BatchOutputKind kind);

    MainWindow* mainWindow;
    Ui::Dialog_batch_hdr* form;
    HDRparams parameters;
    BatchDialogFrame frame;
};
