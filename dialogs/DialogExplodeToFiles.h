#pragma once
#include <QDialog>
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;
class QKeyEvent;
namespace Ui { class DialogExplodeToFiles; }

// Writes a range of frames of the loaded stream as one image file per frame
// into a new "Exported_<n>" folder beside the source: cropped to a region of
// the viewer, resized, calibrated with the stream's dark and flat, with the
// viewer's levels, and optionally split into blue, green and red files.
// Modeless; it locks the main window's menus until Exit, which closes it.
class DialogExplodeToFiles : public QDialog
{
    Q_OBJECT
public:
    DialogExplodeToFiles(MainWindow* parent, int frameCount, int channels);
    ~DialogExplodeToFiles() override;

    Ui::DialogExplodeToFiles* Form() const { return form; }
    bool IsRoiUsed() const { return roiUsed; }
    cv::Rect Roi() const { return roi; }
    // The folder of the last export that got so far ("" before).
    QString OutputFolder() const { return outputFolder; }

public slots:
    void SaveFiles();
    void TestROI();
    void CancelMethod();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // SaveFiles' body; SaveFiles adds the guard against a second run and the
    // close asked for while it ran.
    void ExportFrames();
    // Stream index p is to be exported.
    bool IsSelected(unsigned p) const;
    // Writes one file; logs `error`, restores the cursor and the player on failure.
    bool SaveOne(const cv::Mat& image, const QString& path, const QString& error);
    void EndOfExport();

    MainWindow* mainWindow;
    Ui::DialogExplodeToFiles* form;
    int framesCount = 0;
    bool roiUsed = false;
    cv::Rect roi;
    QString outputFolder;
    bool exporting = false;
    bool closeRequested = false;
};
