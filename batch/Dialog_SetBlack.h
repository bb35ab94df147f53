#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include "batch/BatchSwitchDialog.h"

class MainWindow;
namespace Ui { class Dialog_SetBlack; }

// Normalises the levels of every image of a list (to the full range or a
// percentage of it, optionally with the colour backgrounds balanced) or sets
// its background black (measured over the whole image or in a region drawn
// on the first file), into image files, one SER or one AVI file beside the
// inputs. The first file is shown in the main window and every image is
// compared with it; the images keep their depth.
class Dialog_SetBlack : public BatchSwitchDialog
{
    Q_OBJECT
public:
    explicit Dialog_SetBlack(MainWindow* parent);
    ~Dialog_SetBlack() override;

    Ui::Dialog_SetBlack* Form() const { return form; }

    // Where the background is measured; zero: the whole image.
    cv::Rect BlackRegion;

public slots:
    void ProcessBatch_Switch() override;
    // setBlack: the background measured in region (or the whole image) goes
    // to 0; otherwise the inner levels are normalised to percentage of the
    // full scale, a colour result's backgrounds balanced with balance.
    bool CalculateOneImage(cv::Mat input, cv::Mat& output, bool setBlack, cv::Rect region, int percentage, bool balance);
    bool CalculateOneImage(cv::Mat input, cv::Mat& output, bool setBlack, cv::Rect region, int percentage);

private:
    void ProcessBatch(BatchOutputKind kind) override;

    Ui::Dialog_SetBlack* form;
};
