#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <opencv2/core.hpp>

#include "batch/BatchDialogFrame.h"
#include "io/LocalContrastParams.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Dialog_batch_Local_Contrast; }

// The values of the local contrast step: those of a ".ql1" file.
using LocalContrastBatch = LocalContrastParams;

// Aligns the red and blue channels on the green one, applies the local
// contrast of a ".ql1" file, resizes and levels every image of a list (each
// step optional, in that order) into image files, one SER or one AVI file
// beside the inputs. The first file is shown in the main window and every
// image is compared with it.
class Dialog_batch_Local_Contrast : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_Local_Contrast(MainWindow* parent);
    ~Dialog_batch_Local_Contrast() override;

    Ui::Dialog_batch_Local_Contrast* Form() const { return form; }
    BatchDialogFrame& Frame() { return frame; }

    QStringList ListFiles;
    bool ListIsSequence = false;
    // The two values of the last ".ql1" file loaded; empty: no local contrast.
    QList<QVariant> ListParameters;

public slots:
    void Exit();
    void LoadFiles();
    void LoadParametersLC();
    void ClearParametersLC();
    void ResetResize();
    void RootTextChanged(QString text);
    void ProcessBatch_Switch();
    void ProcessBatch_Files();
    void ProcessBatch_SER();
    void ProcessBatch_AVI();
    bool GetParametersInStructure(QList<QVariant> list, LocalContrastBatch& out);
    bool CalculateOneImage_LC(cv::Mat image, cv::Mat& out, LocalContrastBatch values);
    bool CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out, int maxShift, cv::Rect region);
    bool CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out, int maxShift);
    bool CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out);
    bool CalculateOneImage_Resize(cv::Mat image, cv::Mat& out, int width, int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ProcessBatch(BatchOutputKind kind);

    MainWindow* mainWindow;
    Ui::Dialog_batch_Local_Contrast* form;
    BatchDialogFrame frame;
};
