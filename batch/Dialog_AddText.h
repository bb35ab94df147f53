#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include "batch/BatchSwitchDialog.h"
#include "io/AddTextBatch.h"

class MainWindow;
namespace Ui { class Dialog_AddText; }

// Stamps the add-text panel's frame and text on every image of a list and
// writes 8-bit image files, one SER or one AVI file beside the inputs. A trial
// on the first file sets the size every image must give. Opened by the panel,
// which stays disabled until Exit.
class Dialog_AddText : public BatchSwitchDialog
{
    Q_OBJECT
public:
    Dialog_AddText(MainWindow* parent, QWidget* panel, const StructAddTextBatch& parameters);
    ~Dialog_AddText() override;

    Ui::Dialog_AddText* Form() const { return form; }
    const QStringList& Files() const { return ListFiles; }

public slots:
    void ProcessBatch_Switch() override;
    bool CalculateOneImage(cv::Mat image, cv::Mat& result, StructAddTextBatch parameters);

protected:
    // The panel that opened the dialog is enabled again.
    void Closed() override;

private:
    void ProcessBatch(BatchOutputKind kind) override;

    QPointer<QWidget> panel;
    Ui::Dialog_AddText* form;
    StructAddTextBatch parameters;
    // Written by the trial: the stamped size and the first input's type.
    int referenceWidth = 0;
    int referenceHeight = 0;
    int referenceType = -1;
};
