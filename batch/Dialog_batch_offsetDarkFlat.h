#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

#include "batch/BatchDialogFrame.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
class QLineEdit;
namespace Ui { class Dialog_batch_offsetDarkFlat; }

// Makes master offset, dark and flat files, each stacked from a sequence of
// image files or from one SER or AVI video of its own and written beside
// its data. The raw data are decoded with a ".qc2" file's values, or with
// none (AUTO) for ordinary image files. A master offset file chosen with
// "Load Offset" is subtracted from the darks and flats; an offset made here
// is only written.
class Dialog_batch_offsetDarkFlat : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_batch_offsetDarkFlat(MainWindow* parent);
    ~Dialog_batch_offsetDarkFlat() override;

    Ui::Dialog_batch_offsetDarkFlat* Form() const { return form; }
    bool IsBusy() const { return busy; }

    // Shown in the read-outs while a slot holds nothing.
    static QString PlaceholderText();

    // The decoding values handed to the stacking.
    int ColorId = 0;
    double ScaleFactor = 1.0;
    int FitsOrientation = 1;
    bool ParametersLoaded = false;

    // The three slots (offset, dark, flat): a file list or a video, never both.
    QStringList OffsetFiles, DarkFiles, FlatFiles;
    QString OffsetVideo, DarkVideo, FlatVideo;
    // The only offset ever subtracted from darks and flats.
    QString MasterOffsetFile;

public slots:
    void LoadParameters();
    void LoadParametersOrNot();
    void LoadData_ForOffset();
    void LoadData_ForDark();
    void LoadData_ForFlat();
    void LoadOffset();
    void ProcessAll();
    void HelpUserMessage();
    void HelpUserMessageOffset();
    void Exit();
    void Radio_ChangeColor();
    bool ProcessForOffset_Files();
    bool ProcessForOffset_Video();
    bool ProcessForDark_Files();
    bool ProcessForDark_Video();
    bool ProcessForFlat_Files();
    bool ProcessForFlat_Video();
    void ResetOffset();
    void ResetDark();
    void ResetFlat();
    void ResetAll();
    void TextChangedOffset(QString text);
    void TextChangedDark(QString text);
    void TextChangedFlat(QString text);

public:
    // One video chosen in a file dialog; true when it names an existing file.
    bool LoadVideo_Dialog(QString& name);
    // A sequence chosen in the sequence dialog; true for two files or more.
    bool LoadFilesList_Dialog(QStringList& names);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum Master { Offset = 0, Dark = 1, Flat = 2 };

    void LoadData(Master master);
    void TextChanged(QLineEdit* box, const QString& text);
    // The one procedure behind the six ProcessFor... slots.
    bool ProcessMaster(Master master, bool video);
    // The step of one slot in ProcessAll: true when it ran.
    bool RunStep(Master master);

    QStringList& FilesOf(Master master);
    QString& VideoOf(Master master);
    QLineEdit* NameBoxOf(Master master) const;

    MainWindow* mainWindow;
    Ui::Dialog_batch_offsetDarkFlat* form;
    BatchDialogFrame frame;

    // Taken from the form at each ProcessAll.
    int imageLimit = 60;
    QString outputSuffix;
    bool darkMedian = true;
    int flatLevel = 50;
    bool darkWithOffset = true;
    bool flatWithOffset = true;
    QString names[3];

    // The run's guard: buttons off, Delete stops before the next master, a
    // close waits for the run's end.
    bool busy = false;
    bool stopRequested = false;
    bool closePending = false;
};
