#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"

class QComboBox;
class QPushButton;

// Chooses several files of one folder in the multi-selection file dialog.
ModalScript::Step ChooseFiles(const QString& folder, const QStringList& names);
// Chooses one file in the sequence dialog and confirms the count it shows.
std::vector<ModalScript::Step> ChooseSequence(const QString& oneFile);

// Writes image under each name in the folder; the paths, in order.
QStringList WriteImages(const TestFolder& folder, const QStringList& names, const cv::Mat& image);

// What a SER file says of itself, read by our reader.
struct SerSeen {
    bool opened = false;
    int colorId = -1;
    int width = 0, height = 0, depth = 0, frames = 0;
    qint64 bytes = 0;
};
SerSeen ReadSer(const QString& path);

// A main window for a batch dialog's tests, with the dialog's buttons.
class BatchDialogTest : public PanelTest
{
protected:
    // Writes names (in list order) with image and chooses them through the
    // multi-selection dialog of filesButton; their paths.
    QStringList LoadThrough(QPushButton* filesButton, const QStringList& names, const cv::Mat& image);
    // Chooses the output and presses Process.
    static void ProcessTo(QComboBox* format, QPushButton* start, const QString& output);
};
