#pragma once
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <opencv2/core.hpp>
#include <tuple>

class MainWindow;
class FileViewDialog;
class ClassQCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QTableWidget;
namespace Ui { class DecodeRaw; }

// One RAW file as loaded into a table.
struct structRawFile {
    QString fullPath;
    QString baseName;  // all before the last suffix, so the row rebuilds the path
    QString suffix;
    unsigned int width = 0;
    unsigned int height = 0;
    QDateTime date;    // birth time, else the last modification
    QString directory;
};

// Decodes many camera RAW files with the last RAW decoding settings: up to
// four tables of files, each with its own output naming, a half-size preview
// of any file, and the decoding of one table or of all four into image files.
// Delete stops a decoding. Modeless, deleted when closed; the main window's
// menus are locked while it is open.
class DecodeRaw : public QDialog
{
    Q_OBJECT
public:
    explicit DecodeRaw(MainWindow* parent);
    ~DecodeRaw() override;

    Ui::DecodeRaw* Form() const { return form; }
    // False when the construction closed the dialog (no settings file).
    bool IsUsable() const { return usable; }
    const QVariantList& DecodeParameters() const { return rawParameters; }
    FileViewDialog* PreviewWindow() const;
    const cv::Mat& PreviewImage() const { return previewImage; }
    // The most files a decoding had in flight at once.
    int FilesInFlight() const { return filesInFlight; }
    bool IsDecoding() const { return busy; }

public slots:
    void Exit();
    void LoadFiles();
    int LoadFiles_Dialog(QStringList& chosenFiles);
    int ListOfStructRawFiles_Create(QStringList chosenFiles, QList<structRawFile>* rawFileRecords,
                                    QStringList& notLoadedFiles);
    void AppendRowData(QTableWidget* tableWidget, structRawFile* rawFileRecord);
    void TableDraw(QTableWidget* tableWidget);
    void TableActive();
    void GetInternalVariables(int tableNumber, QLineEdit*& nameEdit, ClassQCheckBox*& nameBox, QLineEdit*& dirEdit,
                              ClassQCheckBox*& dirBox, QTableWidget*& tableWidget,
                              QList<structRawFile>*& rawFileRecords, QStringList*& filesToDecode);
    void DeleteRows();
    void DeleteRows_All();
    bool TestSameSizeOfRawFiles_InTable(int tableNumber);
    bool ReCreateListOfFilenames_FromRows(int tableNumber, QStringList* filesToDecode);
    void Preview_RowSelected();
    void Reset();

    void DecodeSlot();
    void Decode_Sub(int tableNumber, bool allTables);
    void Decode_Sub(int tableNumber);
    void DecodeAll();
    bool TestUserFields_BeforeDecodeAll();
    int CreateFilename_ToSave(int tableNumber, QString rawPath, unsigned int fileIndex, QString& outPath);
    void GotoSettings();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // GetInternalVariables' seven results together, in its order.
    using TableControls = std::tuple<QLineEdit*, ClassQCheckBox*, QLineEdit*, ClassQCheckBox*, QTableWidget*,
                                     QList<structRawFile>*, QStringList*>;
    TableControls ControlsOf(int tableNumber);
    int ActiveTable() const;
    QTableWidget* Table(int tableNumber) const;
    void PaintTables(int active);
    // The largest frame among the rows, in pixels (from the Size cells).
    long long LargestRowPixels(QTableWidget* table) const;
    // The decoding loop of one table; false when it was stopped.
    void DecodeFiles(int tableNumber, bool allTables, QTableWidget* table, QStringList* filesToDecode);
    void LongLoop_End();

    MainWindow* mainWindow;
    bool stopRequested = false;
    Ui::DecodeRaw* form;
    QVariantList rawParameters;
    cv::Mat previewImage;
    QPointer<FileViewDialog> previewWindow;
    QList<structRawFile> records[4];
    QStringList names[4];

    bool usable = false;
    bool busy = false;
    bool closePending = false;
    int filesInFlight = 0;
};
