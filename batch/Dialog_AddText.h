#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include "batch/BatchDialogFrame.h"
#include "io/AddTextBatch.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Dialog_AddText; }

// Stamps the add-text panel's frame and text on every image of a list and
// writes 8-bit image files, one SER or one AVI file beside the inputs. A trial
// on the first file sets the size every image must give. Opened by the panel,
// which stays disabled until Exit.
class Dialog_AddText : public QDialog
{
    Q_OBJECT
public:
    Dialog_AddText(MainWindow* parent, QWidget* panel, const StructAddTextBatch& parameters);
    ~Dialog_AddText() override;

    Ui::Dialog_AddText* Form() const { return form; }
    const QStringList& Files() const { return files; }
    BatchDialogFrame& Frame() { return frame; }

public slots:
    void Exit();
    void LoadFiles();
    void RootTextChanged(QString text);
    void ProcessBatch_Switch();
    void ProcessBatch_Files();
    void ProcessBatch_SER();
    void ProcessBatch_AVI();
    bool CalculateOneImage(cv::Mat image, cv::Mat& result, StructAddTextBatch parameters);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ProcessBatch(BatchOutputKind kind);

    MainWindow* mainWindow;
    QPointer<QWidget> panel;
    Ui::Dialog_AddText* form;
    StructAddTextBatch parameters;
    QStringList files;
    bool isSequence = false;
    // Written by the trial: the stamped size and the first input's type.
    int referenceWidth = 0;
    int referenceHeight = 0;
    int referenceType = -1;
    BatchDialogFrame frame;
};
