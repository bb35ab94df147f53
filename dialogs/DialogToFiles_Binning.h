#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <vector>

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class DialogToFiles_Binning; }

// Exports a range of frames of the loaded stream binned N x N (sum or mean)
// into one new SER or one image file per frame, in a new sub-folder of the
// source's folder. Calibrated with the stream's dark and flat when they fit.
// Modeless; the main window's menus stay locked until Exit.
class DialogToFiles_Binning : public QDialog
{
    Q_OBJECT
public:
    DialogToFiles_Binning(MainWindow* parent, unsigned frameCount);
    ~DialogToFiles_Binning() override;

    Ui::DialogToFiles_Binning* Form() const { return form; }

public slots:
    void ProcessSwitch();
    void Save_SER();
    void SaveFiles();
    void CancelMethod();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What both exports decide before the first frame.
    struct Plan {
        QString typedName;  // as typed: the root of the file names
        std::vector<unsigned> positions;
        QString folder;  // ends in "/"
        cv::Mat dark, flat;
        int factor = 2;
        bool sum = true;
        bool folderMade = false;   // the folder is this export's
        QStringList written;       // the image files written so far
    };
    // The common first steps (name, range, question, new folder,
    // calibration); false when the export does not go on.
    bool Prepare(bool ser, Plan& plan);
    bool IsSelected(unsigned p) const;
    // Reads stream index p (and, for a file sequence, its file's base name).
    bool ReadFrame(unsigned p, cv::Mat& frame, QString* baseName);
    void WriteSer(Plan& plan);
    void WriteFiles(Plan& plan);
    // Save_SER's and SaveFiles' run under the long-loop guard; a second
    // Process while an export runs is refused.
    void RunExport(bool ser, const QString& exceptionLine);
    void EndOfExport(bool hideBar);
    // An export that fails removes what it wrote and the folder it made.
    void DropOutput(Plan& plan);
    // A write that failed: the output dropped, the run ended, then which
    // file was not written and why, in the log and a box.
    void NotWritten(Plan& plan, const QString& file, const QString& reason);
    // The folder box (" Error ") with its text, the folder and why; the log's
    // not-saved line before it.
    void FolderRefused(const QString& folder, const QString& partText, const QString& reason);

    MainWindow* mainWindow;
    Ui::DialogToFiles_Binning* form;
    unsigned framesCount = 0;
    bool running = false;
    bool stopRequested = false;
    bool closePending = false;
};
