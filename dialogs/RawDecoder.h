#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <opencv2/core.hpp>

class MainWindow;
class FileViewDialog;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class RawDecoder; }

// The RAW decoding settings, and optionally one camera RAW file developed
// with them into a preview window. Ok keeps the settings as the last ones
// (the batch decoding reads them) and writes the developed image beside the
// RAW file; SaveAs writes it under a chosen name. Modeless, deleted when
// closed; the main window's menus are locked while it is open.
class RawDecoder : public QDialog
{
    Q_OBJECT
public:
    // An empty path opens the dialog on its settings alone.
    RawDecoder(MainWindow* parent, const QString& path);
    ~RawDecoder() override;

    Ui::RawDecoder* Form() const { return form; }
    const cv::Mat& PreviewImage() const { return previewImage; }
    QString RawFileName() const { return rawFileName; }
    FileViewDialog* PreviewWindow() const;

public slots:
    void Ok();
    void FileOpen(QString path);
    void FileOpenWithDialog();
    void Update();
    void Reset();
    void SaveAs();
    void Cancel();
    void SetState_OkAndSaveAs_Buttons();
    void Parameters_LoadFromFile();
    void Parameters_SaveToFile();
    bool Parameters_GetFromGUI(QVariantList& list);
    bool Parameters_ApplyToGUI(QVariantList list);
    void GainChanged(double gain);
    void WhiteBalance_ToogleGains(bool on);
    void GainAdjustWithButtons();
    void GainAdjustOne();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What Cancel does before the dialog closes.
    void CancelSteps();
    // The RAW path without its last suffix, plus the checked format's suffix.
    QString OutputName() const;

    Ui::RawDecoder* form;
    MainWindow* mainWindow;
    cv::Mat previewImage;
    QString rawFileName;
    QPointer<FileViewDialog> previewWindow;
    // Set by Ok and Cancel: any other close runs Cancel first.
    bool closedByButton = false;
};
