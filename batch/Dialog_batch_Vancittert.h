#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialogFrame.h"
#include "io/VanCittertParams.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Dialog_batch_Vancittert; }

// Deconvolves every image of a list by Van Cittert with the settings of a
// ".qv1" file (one or two passes with model PSFs) into 16-bit image files,
// one SER or one AVI file beside the inputs. The first file is shown in the
// main window and every image is compared with it.
class Dialog_batch_Vancittert : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Vancittert(MainWindow* parent);
    ~Dialog_batch_Vancittert() override;

    Ui::Dialog_batch_Vancittert* Form() const { return form; }
    BatchDialogFrame& Frame() { return frame; }

    // The seven values of ListParameters by position; the caller checks the count.
    bool GetParametersInStructure(VanCittertBatch& out);
    // One image: 8 bits to 16, gain and prefilter, one or two passes (psf2
    // empty: one). Logs a failed pass; the result is 16-bit.
    bool CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat psf1, cv::Mat psf2, VanCittertBatch params);

    QStringList ListFiles;
    bool ListIsSequence = false;
    QList<QVariant> ListParameters;

public slots:
    void RootTextChanged(QString text);
    void LoadParameters();
    void LoadFiles();
    void Exit();
    void ProcessBatch();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MainWindow* mainWindow;
    Ui::Dialog_batch_Vancittert* form;
    BatchDialogFrame frame;
};
