/*
 * Fills four tables with camera RAW files and turns the ticked rows into image files written
 * beside their sources or in a sub-folder. The constructor locks the main window and reads the
 * last decoding settings into rawParameters, which the preview, the output suffix and the decoding
 * then share. The table cells are the working data: paths, frame sizes and the list to decode are
 * all read back from them, so their columns and text formats matter. A decoding runs on the GUI
 * thread and lets events through between files, so busy refuses the actions that would change its
 * tables, and stopRequested and closePending carry a stop or a close into the loop. closeEvent
 * gives the main window back.
 */
#include "dialogs/DecodeRaw.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableWidget>

#include <algorithm>
#include <optional>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/RawHelperWait.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "dialogs/RawDecoder.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "io/RawImageFileQueue.h"
#include "ui_DecodeRaw.h"
#include "view/FileViewDialog.h"
#include "view/Scene.h"

namespace {
const char* const kActive = "background-color: rgb(240, 255, 240);";
const char* const kInactive = "background-color: rgb(250, 250, 215);";
const QString kRawFilter = QStringLiteral(
    "Raw(*.CR3 *.CR2 *.ARW *.CRW *.NEF *.DNG *.MOS *.BAY *.ERF *.RAF *.3FR *.KDC *.DCR *.MEF *.MRW *.ORF *.RAW "
    "*.RW2 *.PEF *.PTX *.x3F *.SRW)");

// The path a row names: Directory / Filename . Type.
QString RowPath(const QTableWidget* table, int row)
{
    // A cell that was not set is a null item, and a row lacking one of the three gives an empty
    // path.
    const QTableWidgetItem* name = table->item(row, 0);
    const QTableWidgetItem* type = table->item(row, 1);
    const QTableWidgetItem* folder = table->item(row, 4);
    if (!name || !type || !folder)
        return QString();
    // Directory "/data", Filename "M42.part1" and Type "CR2" give "/data/M42.part1.CR2". Changing
    // the column order in TableDraw or AppendRowData means changing these indexes too.
    return folder->text() + QLatin1Char('/') + name->text() + QLatin1Char('.') + type->text();
}

void SortFileNames(QStringList& list)
{
    // The stable sort keeps the incoming order of names that FileNames_LessThan holds to be equal.
    std::stable_sort(list.begin(), list.end(), FileNames_LessThan);
}
}  // namespace

DecodeRaw::DecodeRaw(MainWindow* parent) : QDialog(parent), mainWindow(parent), form(new Ui::DecodeRaw)
{
    // The dialog deletes itself once closed, so it must be created with new, and a caller must not
    // keep a plain pointer to it past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    form->setupUi(this);
    setWindowTitle(QStringLiteral(" Decode Raw files     ****  Half-Sized preview  **** "));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ScreenPlacement_Move(this, QPoint(28, 178));
    WindowFrame_Set(this);

    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    // The lock comes before the settings are read; the early exits below go through close(), whose
    // closeEvent unlocks the main window again.
    mainWindow->ToolWindow_LockMainWindow();

    form->progressBar_1->hide();
    SetStyleButton_Yellow(form->pushButton_Decode);
    SetStyleButton_Yellow(form->pushButton_DecodeAll);

    for (int k = 1; k <= 4; ++k)
        TableDraw(Table(k));
    setStyleSheet(QStringLiteral(" selection-color: rgb(0, 0, 0) ; selection-background-color: rgb(220, 220, 255);"));
    PaintTables(1);

    const QString last = ParametersFile_LastParamsPath(::RawParameters::fileExtension());
    ::RawParameters settings;
    // A file that does not read as a record is replaced by the defaults, as a missing one is.
    if (!ParametersFile_ReadValues(last, ::RawParameters::sectionLine(), 9, rawParameters) ||
        !::RawParameters::fromValues(rawParameters, settings)) {
        // Second chance: a fresh default file is written and then read back in the same way as the
        // first. If even that cannot be written, the dialog asks for its own close, usable stays
        // false and no button is connected.
        if (!RawParameters_WriteDefaultFile()) {
            mainWindow->TextDisplay(QString(107, QLatin1Char('-')));
            mainWindow->TextDisplay(QStringLiteral(
                "Warning  :    Not found a default file   LastParams.qr1  containing decode parameters !"));
            mainWindow->TextDisplay(QStringLiteral(
                "Warning  :    To regenerate, use  menu  ' Configure / Decode '    then    ' Raw :  Open-Configure ' "));
            mainWindow->TextDisplay(QString(106, QLatin1Char('-')));
            close();
            return;
        }
        // The first attempt may have left values in the list, so it is emptied before the second
        // read.
        rawParameters.clear();
        if (!ParametersFile_ReadValues(last, ::RawParameters::sectionLine(), 9, rawParameters) ||
            !::RawParameters::fromValues(rawParameters, settings)) {
            mainWindow->TextDisplay(QStringLiteral("Error 100 :   in LoadFile_GetParams() ! "));
            close();
            return;
        }
    }
    // Values the decoder dialog could not show are brought into its ranges
    // (a gain of 0 would give black files).
    const bool outOfRange = settings.BringIntoRanges();
    // The corrected settings replace the values read, so preview, output suffix and decoding work
    // with the same in-range numbers. The settings file itself is not rewritten here.
    rawParameters = settings.toValues();

    static const char* const formats[] = {"PNG 16", "FITS 16", "TIFF 16", "JPG 8"};
    // The format is an index into the four names: 1 shows "Out = FITS 16". An index outside 0 to 3
    // leaves the name blank instead of reading past the array.
    const int format = settings.fileFormat;
    form->label_FileFormat->setText(
        QStringLiteral("Out = %1").arg(format >= 0 && format < 4 ? QLatin1String(formats[format]) : QLatin1String("")));
    SetStyleButton_Standard(form->pushButton_Load1, 0, 0, 255);

    connect(form->pushButton_Cancel, &QPushButton::clicked, this, &DecodeRaw::Exit);
    connect(form->pushButton_Reset, &QPushButton::clicked, this, &DecodeRaw::Reset);
    connect(form->pushButton_Load1, &QPushButton::clicked, this, &DecodeRaw::LoadFiles);
    connect(form->pushButton_Delete, &QPushButton::clicked, this, &DecodeRaw::DeleteRows);
    connect(form->pushButton_DeleteAll, &QPushButton::clicked, this, &DecodeRaw::DeleteRows_All);
    connect(form->pushButton_Decoder, &QPushButton::clicked, this, &DecodeRaw::GotoSettings);
    connect(form->pushButton_Decode, &QPushButton::clicked, this, &DecodeRaw::DecodeSlot, Qt::UniqueConnection);
    connect(form->pushButton_DecodeAll, &QPushButton::clicked, this, &DecodeRaw::DecodeAll, Qt::UniqueConnection);
    for (QRadioButton* button : {form->radioButton_1, form->radioButton_2, form->radioButton_3, form->radioButton_4})
        connect(button, &QRadioButton::released, this, &DecodeRaw::TableActive);
    for (int k = 1; k <= 4; ++k)
        connect(Table(k), &QTableWidget::itemSelectionChanged, this, &DecodeRaw::Preview_RowSelected);

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(
        QStringLiteral("INFO :    The latest parameters are loaded to decode Raw files :   CANON, NIKON, SONY..."));
    mainWindow->TextDisplay(QStringLiteral("INFO :    See menu  ' Configure/Decode '    then    ' Decode settings ' "));
    mainWindow->TextDisplay(QStringLiteral("INFO :    Preview image is half size ! "));
    mainWindow->TextDisplay(QStringLiteral("\nTo load a SEQUENCE of Raw files use  ' LoadFiles '  button,  "));
    mainWindow->TextDisplay(QStringLiteral(
        "then click on one file to select all   or    use Microsoft multiple selection keys :  Shift and Ctrl "));
    // This warning waits until here because the TextDisplayClear above would have wiped it.
    if (outOfRange)
        mainWindow->TextDisplay(QStringLiteral(
            "Warning :   LastParams.qr1 :  values outside the decoder's ranges are brought into them"));
    // Set last, so IsUsable() is true just when the settings were read and the controls connected.
    usable = true;
}

DecodeRaw::~DecodeRaw()
{
    delete form;
}

FileViewDialog* DecodeRaw::PreviewWindow() const
{
    return previewWindow;
}

// The controls of table k are named after it: tableWidget_k, radioButton_k,
// lineEdit_k, checkBox_k, lineEdit_kD, checkBox_kD.
template <typename T>
static T* Control(const QWidget* dialog, const char* pattern, int k)
{
    // The lookup goes by object name at run time: pattern "lineEdit_%1D" with k = 3 finds
    // lineEdit_3D. Renaming a control in the form still compiles, but gives a null pointer here.
    return dialog->findChild<T*>(QString::fromLatin1(pattern).arg(k));
}

// A number outside 1 to 4 falls back to table 1, so the result is a real table even for a bad k.
// GetInternalVariables is stricter and leaves its results untouched.
QTableWidget* DecodeRaw::Table(int k) const
{
    return Control<QTableWidget>(this, "tableWidget_%1", k >= 1 && k <= 4 ? k : 1);
}

// Table 1 is the default: it is the answer when none of the buttons 2 to 4 is checked.
int DecodeRaw::ActiveTable() const
{
    for (int k = 2; k <= 4; ++k)
        if (Control<QRadioButton>(this, "radioButton_%1", k)->isChecked())
            return k;
    return 1;
}

// One table is enabled at a time; the disabled ones keep their rows and can still be decoded by
// DecodeAll.
void DecodeRaw::PaintTables(int active)
{
    for (int k = 1; k <= 4; ++k) {
        Table(k)->setEnabled(k == active);
        Table(k)->setStyleSheet(QLatin1String(k == active ? kActive : kInactive));
    }
}

void DecodeRaw::Exit()
{
    close();
}

void DecodeRaw::closeEvent(QCloseEvent* event)
{
    // A close asked while a decoding runs stops it; the dialog closes after.
    if (LongLoop_PutOffClose(event, busy, stopRequested, closePending))
        return;
    event->accept();
    // The preview is created with the main window as parent, so it would outlive this dialog if it
    // were not closed here. The QPointer is null when the window is already gone.
    if (previewWindow)
        previewWindow->close();
    mainWindow->ToolWindow_UnlockMainWindow();
    mainWindow->Enable_ButtonSpecialFunctions(true);
}

void DecodeRaw::LongLoop_End()
{
    // Called back by the LongLoopGuard of a decoding; this is where a close that closeEvent put
    // off is carried out.
    LongLoop_CloseIfPutOff(this, closePending);
}

void DecodeRaw::keyPressEvent(QKeyEvent* event)
{
    // Keys go to LongLoop_KeyPressed, which gets stopRequested to raise; DecodeFiles looks at that
    // flag after each file. QDialog's own key handling is not called from here.
    LongLoop_KeyPressed(event, stopRequested);
}

void DecodeRaw::TableDraw(QTableWidget* table)
{
    const QString header =
        QStringLiteral("::section {background-color: lightgray;color: black;font-family: arial;font-size: 11px; }");
    table->horizontalHeader()->setStyleSheet(header);
    table->verticalHeader()->setStyleSheet(header);
    // The column order is a contract: RowPath reads 0, 1 and 4, the size checks read 2, and the
    // tick box sits in 0.
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Type"), QStringLiteral("Size"),
                                      QStringLiteral("Date"), QStringLiteral("Directory")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The cells must stay read-only, since the path to decode is rebuilt from their text. The tick
    // box in column 0 still works, as it depends on the item's flags.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(18);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setMinimumSectionSize(36);
    table->horizontalHeader()->setMaximumSectionSize(650);
    table->horizontalHeader()->setFixedHeight(18);
    const int widths[] = {210, 36, 75, 112, 275};
    for (int c = 0; c < 5; ++c)
        table->setColumnWidth(c, widths[c]);
}

void DecodeRaw::TableActive()
{
    // Clearing a selection fires Preview_RowSelected, which finds no selected range and returns
    // without decoding.
    for (int k = 1; k <= 4; ++k)
        Table(k)->clearSelection();
    // The checked button gives the first answer, and the button that sent the signal then
    // overrides it. A direct call without a sender keeps the checked one.
    int active = ActiveTable();
    for (int k = 1; k <= 4; ++k)
        if (sender() == Control<QRadioButton>(this, "radioButton_%1", k))
            active = k;
    PaintTables(active);
}

void DecodeRaw::GetInternalVariables(int k, QLineEdit*& nameEdit, ClassQCheckBox*& nameBox, QLineEdit*& dirEdit,
                                     ClassQCheckBox*& dirBox, QTableWidget*& tableWidget,
                                     QList<structRawFile>*& rawFileRecords, QStringList*& filesToDecode)
{
    // For a bad table number the seven references are left as they were, so the caller has to
    // initialise them.
    if (k < 1 || k > 4)
        return;
    nameEdit = Control<QLineEdit>(this, "lineEdit_%1", k);
    nameBox = Control<ClassQCheckBox>(this, "checkBox_%1", k);
    dirEdit = Control<QLineEdit>(this, "lineEdit_%1D", k);
    dirBox = Control<ClassQCheckBox>(this, "checkBox_%1D", k);
    tableWidget = Table(k);
    rawFileRecords = &records[k - 1];
    filesToDecode = &names[k - 1];
}

DecodeRaw::TableControls DecodeRaw::ControlsOf(int k)
{
    // The braces set all seven pointers to null, which is what callers see for a table number
    // outside 1 to 4; they test the table pointer for it.
    TableControls c{};
    // The names are bound by reference, so the call below writes straight into c; with a plain
    // auto it would fill a copy. The order must follow TableControls: the two line edits share a
    // type, as do the two check boxes, so a swap would still compile.
    auto& [nameEdit, nameBox, dirEdit, dirBox, table, fileRecords, files] = c;
    GetInternalVariables(k, nameEdit, nameBox, dirEdit, dirBox, table, fileRecords, files);
    return c;
}

int DecodeRaw::LoadFiles_Dialog(QStringList& chosenFiles)
{
    const QString folder = mainWindow->DialogStartFolder();
    chosenFiles.clear();
    chosenFiles = MyFileDialog_ChooseSequence(this, QRect(750, 180, 600, 600), folder, kRawFilter);
    // A sequence needs at least two files; a single chosen file is treated like a cancelled
    // dialog.
    if (chosenFiles.size() < 2)
        return 0;
    mainWindow->DefaultDir_ModifyIfRequired(chosenFiles.first());
    return chosenFiles.size();
}

void DecodeRaw::LoadFiles()
{
    // Loading is refused during a decoding because the loop there works on this table and on its
    // list in names.
    if (busy)
        return;
    QStringList chosen;
    const int count = LoadFiles_Dialog(chosen);
    if (previewWindow)
        previewWindow->raise();
    if (count == 0)
        return;
    const int k = ActiveTable();
    records[k - 1].clear();
    names[k - 1].clear();
    // This empties the active table, which is still table k. A new choice replaces the former rows
    // instead of adding to them.
    DeleteRows_All();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mainWindow->TextDisplayClear();
    // Sorting before the records are built puts the rows in file-name order too.
    SortFileNames(chosen);
    QStringList notLoaded;
    const int built = ListOfStructRawFiles_Create(chosen, &records[k - 1], notLoaded);
    if (built < chosen.size())
        for (const QString& path : notLoaded)
            mainWindow->TextDisplay(QStringLiteral("Warning :   file not loaded   %1 ").arg(path));
    if (built == 0) {
        mainWindow->TextDisplay(QStringLiteral("Warning :   no files are readed !"));
        QApplication::restoreOverrideCursor();
        return;
    }
    for (structRawFile& record : records[k - 1])
        AppendRowData(Table(k), &record);
    // Mixed frame sizes bring a warning and nothing more; the files stay in the table and can be
    // decoded.
    if (built > 1 && !TestSameSizeOfRawFiles_InTable(k))
        mainWindow->TextDisplay(QStringLiteral("Warning :   Files with different sizes  -  table %1").arg(k));
    QApplication::restoreOverrideCursor();
}

int DecodeRaw::ListOfStructRawFiles_Create(QStringList chosenFiles, QList<structRawFile>* rawFileRecords,
                                           QStringList& notLoadedFiles)
{
    if (chosenFiles.isEmpty() || !rawFileRecords)
        return 0;
    // The records are replaced, while unreadable paths are added to notLoadedFiles without
    // clearing it. With 5 paths of which 1 cannot be read, the result is 4 and one path is added.
    rawFileRecords->clear();
    for (const QString& path : chosenFiles) {
        structRawFile record;
        int width = 0, height = 0;
        if (!RawFile_ReadInfos(path, record.baseName, record.suffix, width, height, record.date, record.directory)) {
            notLoadedFiles << path;
            continue;
        }
        record.fullPath = path;
        record.width = unsigned(width);
        record.height = unsigned(height);
        rawFileRecords->append(record);
    }
    return rawFileRecords->size();
}

void DecodeRaw::AppendRowData(QTableWidget* table, structRawFile* record)
{
    if (!table || !record)
        return;
    const int row = table->rowCount();
    table->insertRow(row);
    auto* name = new QTableWidgetItem(record->baseName);
    // The item flags are set in full so that the name cell can be ticked. Rows start ticked, so a
    // freshly loaded table is decoded whole unless the user unticks some.
    name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    name->setCheckState(Qt::Checked);
    table->setItem(row, 0, name);
    // The "6000 x 4000" form of the size is read back by LargestRowPixels, which splits at " x ",
    // and compared as text by TestSameSizeOfRawFiles_InTable. Change all three together.
    const QString texts[] = {record->suffix, QStringLiteral("%1 x %2").arg(record->width).arg(record->height),
                             record->date.toString(QStringLiteral("yyyy MM dd hh:mm:ss")), record->directory};
    for (int c = 1; c < 5; ++c)
        table->setItem(row, c, new QTableWidgetItem(texts[c - 1]));
}

bool DecodeRaw::TestSameSizeOfRawFiles_InTable(int k)
{
    if (k < 1 || k > 4)
        return false;
    const QTableWidget* table = Table(k);
    // With no row or a single one there is nothing to compare, so the sizes count as equal.
    if (table->rowCount() < 2)
        return true;
    const QTableWidgetItem* first = table->item(0, 2);
    for (int row = 1; row < table->rowCount(); ++row) {
        const QTableWidgetItem* size = table->item(row, 2);
        // The comparison is on text, so "6000 x 4000" and "4000 x 6000" differ although their
        // pixel counts match.
        if (!first || !size || size->text() != first->text())
            return false;
    }
    return true;
}

void DecodeRaw::DeleteRows()
{
    if (busy)
        return;
    QTableWidget* table = Table(ActiveTable());
    QList<int> rows;
    // The selection lists cells, five to a full row, so each row number is kept once.
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row()))
            rows << index.row();
    // Removing a row moves those below it up by one, so the larger numbers still waiting are
    // lowered. For 2, 5, 3: removing 2 turns the rest into 4, 2; then 4 and 2 are removed, which
    // are the former rows 5 and 3.
    for (int i = 0; i < rows.size(); ++i) {
        const int removed = rows[i];
        table->removeRow(removed);
        for (int j = i + 1; j < rows.size(); ++j)
            if (rows[j] > removed)
                --rows[j];
    }
}

void DecodeRaw::DeleteRows_All()
{
    // LoadFiles and the button both come here, and neither may empty a table while a decoding is
    // reading it.
    if (busy)
        return;
    QTableWidget* table = Table(ActiveTable());
    table->clearContents();
    table->setRowCount(0);
}

bool DecodeRaw::ReCreateListOfFilenames_FromRows(int k, QStringList* filesToDecode)
{
    if (!filesToDecode)
        return false;
    // The old list goes first, so a false result for an empty table or for no ticked row leaves an
    // empty list, not the previous one.
    filesToDecode->clear();
    const QTableWidget* table = Table(k >= 2 && k <= 4 ? k : 1);
    if (table->rowCount() == 0)
        return false;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* name = table->item(row, 0);
        if (name && name->checkState() == Qt::Checked)
            filesToDecode->append(RowPath(table, row));
    }
    if (filesToDecode->isEmpty())
        return false;
    // Sorted again because generated file numbers follow this order: the first name in the list
    // gets 1.
    SortFileNames(*filesToDecode);
    return true;
}

void DecodeRaw::Preview_RowSelected()
{
    QTableWidget* table = Table(ActiveTable());
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    // Runs on each selection change, including a cleared one. Separate ranges show nothing, and
    // one range over several rows previews its top row.
    if (ranges.size() != 1)
        return;
    const int row = ranges.first().topRow();
    if (!table->item(row, 0))
        return;
    const QString path = RowPath(table, row);
    if (!IsRegularFile(path)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR - PreviewImage :  file   %1 ").arg(path));
        return;
    }
    // A selection made while another helper wait is active is dropped, not kept for later.
    if (RawHelperWait::IsActive())
        return;
    // Released before decoding, so after a failure PreviewImage() does not hand out the previous
    // file's picture under the new selection.
    previewImage.release();
    RawImageFile raw;
    if (!RawHelperWait_Decode(
            this, [this](const QString& line) { mainWindow->TextDisplay(line); }, raw,
            [&] { return raw.DecodeToMat_WithParameters(path, previewImage, rawParameters, 1); },
            QStringLiteral("ERROR - ImageRead_FromDisk :  file   %1 ").arg(path)))
        return;
    // An open preview window is reused for the next file; a new one is made the first time or
    // after the user closed and so destroyed the old one.
    if (previewWindow) {
        previewWindow->raise();
        if (previewWindow->Mat_Open_withMode(previewImage, path, true) && form->checkBox_previewAutoLevels->isChecked())
            previewWindow->AdjustOptimalLevels_1();
    } else {
        previewWindow = new FileViewDialog(mainWindow, previewImage, path, true);
        previewWindow->raise();
        ScreenPlacement_Move(previewWindow, QPoint(370, 50));
    }
}

void DecodeRaw::Reset()
{
    // A running decoding holds pointers to its table and file list, and the clearing below would
    // empty them under it.
    if (busy)
        return;
    for (QLineEdit* edit : {form->lineEdit_1, form->lineEdit_2, form->lineEdit_3, form->lineEdit_4,
                            form->lineEdit_1D, form->lineEdit_2D, form->lineEdit_3D, form->lineEdit_4D})
        edit->clear();
    for (ClassQCheckBox* box : {form->checkBox_1, form->checkBox_2, form->checkBox_3, form->checkBox_4,
                                form->checkBox_1D, form->checkBox_2D, form->checkBox_3D, form->checkBox_4D})
        box->setChecked(false);
    form->radioButton_1->setChecked(true);
    for (int k = 1; k <= 4; ++k)
        Table(k)->clearSelection();
    // setChecked does not emit released, so TableActive does not run and the tables are repainted
    // here.
    PaintTables(1);
    for (int k = 1; k <= 4; ++k) {
        Table(k)->clearContents();
        Table(k)->setRowCount(0);
        records[k - 1].clear();
        names[k - 1].clear();
    }
    mainWindow->TextDisplayClear();
}

// --- decoding ------------------------------------------------------------------

int DecodeRaw::CreateFilename_ToSave(int k, QString rawPath, unsigned int fileIndex, QString& outPath)
{
    const auto [nameEdit, nameBox, dirEdit, dirBox, table, fileRecords, files] = ControlsOf(k);
    if (!table)
        return 0;
    const QString suffix = RawParameters_OutputSuffix(rawParameters);
    // Cleared at the start, so a refused name leaves no path from the file before.
    outPath.clear();
    const QFileInfo info(rawPath);
    QString folder = info.absolutePath();
    QString subFolder;
    if (dirBox->isChecked()) {
        subFolder = dirEdit->text().trimmed();
        if (!FileNameText_IsValid(subFolder))
            return 0;
    }
    // The whole base name: "M42.part1.CR2" gives "M42.part1".
    QString name = info.completeBaseName();
    if (nameBox->isChecked()) {
        const QString generic = nameEdit->text().trimmed();
        if (!FileNameText_IsValid(generic))
            return 0;
        // The number is appended without padding: text "M42_" gives "M42_1" for the first file and
        // "M42_10" for the tenth.
        name = generic + QString::number(fileIndex);
    }
    if (!subFolder.isEmpty()) {
        QDir dir(folder);
        // An existing sub-folder is used as it is. mkdir makes a single level, and the attempt is
        // made for the first file that needs it.
        if (!QFileInfo(folder + QLatin1Char('/') + subFolder + QLatin1Char('/')).isDir() && !dir.mkdir(subFolder)) {
            mainWindow->TextDisplay(QStringLiteral("Error :  unable to create a sub-directory !"));
            return 0;
        }
        folder += QLatin1Char('/') + subFolder;
    }
    // For "/data/M42.CR2" with sub-folder "out" and no generated name, the result is
    // "/data/out/M42." followed by the suffix of the chosen output format.
    outPath = folder + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
    return 1;
}

long long DecodeRaw::LargestRowPixels(QTableWidget* table) const
{
    long long largest = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* size = table->item(row, 2);
        if (!size)
            continue;
        // "6000 x 4000" counts as 24,000,000 pixels. Text that does not split into two parts is
        // ignored, and a table without a usable size gives 0. Unticked rows count as well, so the
        // result is an upper bound for the files decoded.
        const QStringList sides = size->text().split(QStringLiteral(" x "));
        if (sides.size() == 2)
            largest = std::max(largest, sides[0].toLongLong() * sides[1].toLongLong());
    }
    return largest;
}

void DecodeRaw::DecodeSlot()
{
    if (busy)
        return;
    Decode_Sub(ActiveTable(), false);
}

void DecodeRaw::Decode_Sub(int k)
{
    Decode_Sub(k, false);
}

void DecodeRaw::Decode_Sub(int k, bool allTables)
{
    // DecodeAll calls this from inside its own guarded loop, so busy refuses just the calls made
    // for a single table.
    if (busy && !allTables)
        return;
    const auto [nameEdit, nameBox, dirEdit, dirBox, table, fileRecords, files] = ControlsOf(k);
    if (!table)
        return;
    // A blank text switches its option off, so the files keep their own names or folder instead of
    // being refused for an empty text.
    if (nameEdit->text().trimmed().isEmpty()) {
        nameEdit->clear();
        nameBox->setChecked(false);
    }
    if (dirEdit->text().trimmed().isEmpty()) {
        dirEdit->clear();
        dirBox->setChecked(false);
    }
    table->clearSelection();
    if (table->rowCount() == 0) {
        mainWindow->TextDisplay(QStringLiteral("Load Files   --->   for Table  %1").arg(k));
        return;
    }
    bool ticked = false;
    for (int row = 0; row < table->rowCount() && !ticked; ++row)
        ticked = table->item(row, 0) && table->item(row, 0)->checkState() == Qt::Checked;
    if (!ticked) {
        mainWindow->TextDisplay(QStringLiteral("Select Files   --->   for Table  %1").arg(k));
        return;
    }
    // Created after the checks above, so an empty or unticked table returns without starting a
    // loop. The guard's callback is what lets a put-off close go through.
    LongLoopGuard loop(this, busy, [this]() { LongLoop_End(); });
    mainWindow->TextDisplay(QStringLiteral(
        "--->  Please wait...    TO STOP  click on the Title bar and press the key Delete/Suppr on keyboard"));
    // Lets the waiting message appear before the work begins.
    QApplication::processEvents();
    if (!ReCreateListOfFilenames_FromRows(k, files)) {
        mainWindow->TextDisplay(QStringLiteral("Error 201 in DecodeRaw::Decode()"));
        return;
    }
    DecodeFiles(k, allTables, table, files);
}

void DecodeRaw::DecodeFiles(int k, bool allTables, QTableWidget* table, QStringList* files)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cursorShown = true;
    const int rows = table->rowCount();
    form->progressBar_1->setRange(0, rows);
    form->progressBar_1->setValue(0);
    form->progressBar_1->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: yellow; }"));
    form->progressBar_1->setVisible(true);
    // A stop left over from before is forgotten here, so each table starts unstopped.
    stopRequested = false;
    int saved = 0;
    const int fitsOrientation = mainWindow->GetOpenedStream()->FitsOrientation;

    // The next files develop in helper processes while one is written; the
    // files are still written, counted and logged one after the other. The
    // queue starts once the first output name is known to be good.
    std::optional<RawImageFileQueue> queue;
    // j counts from 1 because it becomes the number in generated names; the list and the queue
    // count from 0. A file that fails still uses up its number, so the files after it keep theirs.
    for (int j = 1; j <= files->size(); ++j) {
        const QString path = files->at(j - 1);
        QString outPath;
        if (CreateFilename_ToSave(k, path, unsigned(j), outPath) == 0) {
            mainWindow->TextDisplay(QStringLiteral("User Error :   bad characters in  ' Generate Filenames ' or ' "
                                                   "Create sub-Directory'   modify or uncheck option"));
            // A refused name ends the whole table: the naming options are the same for the files
            // that follow.
            break;
        }
        // Made once, on the first pass. The largest frame and the number of files decide how many
        // may be in flight together.
        if (!queue)
            queue.emplace(*files, rawParameters, 0,
                          RawImageFileQueue_FilesInFlight(LargestRowPixels(table), files->size()));
        cv::Mat image;
        QString refusal;
        const bool decoded = queue->Take(j - 1, path, image, refusal);
        // Nothing is written when the decoding failed. Either failure ends in the same error line,
        // and the loop goes on with the next file.
        const bool written = decoded && RunWithEventsFlowing([&]() {
            return SaveMatToFile(image, outPath, fitsOrientation);
        });
        // The full-size pixels are let go before events are processed and the next image is taken,
        // to keep memory down.
        image.release();
        if (written) {
            ++saved;
            if (!allTables)
                mainWindow->TextDisplay(QStringLiteral("--->  Ok decoded  %1 :     %2").arg(saved).arg(outPath));
        } else {
            mainWindow->TextDisplay(QStringLiteral("Error :   decoding/saving  %1").arg(path));
        }
        form->progressBar_1->setValue(j);
        QApplication::processEvents();
        // Looked at after the file is finished, so a stop does not cut short the one being
        // written.
        if (stopRequested) {
            queue->Stop();
            // With all tables running the flag stays up, because DecodeAll reads it to skip the
            // remaining tables and lowers it itself.
            if (!allTables)
                stopRequested = false;
            // The wait cursor is taken off before the message box opens; cursorShown then prevents
            // a second restore, which would undo an override set by someone else.
            QApplication::restoreOverrideCursor();
            cursorShown = false;
            // A close of the dialog stops it without the box.
            if (!closePending)
                mainWindow->TextDisplayMsgBasic(this, QStringLiteral("-       Decode Stopped       -"),
                                                QStringLiteral("Process aborted by user !"), QMessageBox::Warning,
                                                QPoint(500, 190));
            break;
        }
    }
    // There is no queue when the first output name was refused. FilesInFlight() keeps the highest
    // figure over all decodings of this dialog.
    if (queue) {
        queue->Stop();
        filesInFlight = std::max(filesInFlight, queue->MostInFlight());
    }
    if (cursorShown)
        QApplication::restoreOverrideCursor();
    mainWindow->TextDisplay(
        QStringLiteral("--->  Saved files Table  #%1 :      %2  /  %3  files").arg(k).arg(saved).arg(rows));
    form->progressBar_1->hide();
    activateWindow();
}

void DecodeRaw::DecodeAll()
{
    if (busy)
        return;
    // The texts of all loaded tables are checked first, so a bad one in table 4 is reported before
    // table 1 has spent its time.
    if (!TestUserFields_BeforeDecodeAll())
        return;
    LongLoopGuard loop(this, busy, [this]() { LongLoop_End(); });
    if (Table(1)->rowCount() > 0)
        Decode_Sub(1, true);
    // A stop in one table ends the run here; tables without rows are passed over silently.
    for (int k = 2; k <= 4 && !stopRequested; ++k)
        if (Table(k)->rowCount() > 0)
            Decode_Sub(k, true);
    // Lowered at the end because DecodeFiles leaves it raised for a stop during a run over all
    // tables.
    stopRequested = false;
    mainWindow->TextDisplay(QStringLiteral("---   END OF PROCESS   -----------------------------"));
}

bool DecodeRaw::TestUserFields_BeforeDecodeAll()
{
    bool any = false;
    for (int k = 1; k <= 4; ++k)
        any |= Table(k)->rowCount() > 0;
    if (!any) {
        mainWindow->TextDisplay(QStringLiteral("Load files..."));
        return false;
    }
    static const char* const nameRefused[] = {
        "User error :   bad text in ' Generate Filenames ' Table 1 or uncheck option",
        "User error :   bad text in ' Generate Filenames ' Table 2 or uncheck option",
        "User error :   bad text in ' Generate Filenames ' Table 3 or uncheck option",
        "User error :   bad text in ' Generate Filenames ' Table 4 or uncheck option "};
    static const char* const folderRefused[] = {
        "User error :   bad text in ' Create sub Directory ' Table 1 or uncheck option",
        "User error :   bad text in ' Create sub Directory ' Table 2 or uncheck option ",
        "User error :   bad text in Create ' sub Directory ' Table 3 or uncheck option ",
        "User error :   bad text in ' Create sub Directory ' Table 4 or uncheck option"};
    // The check goes on after a refusal, so the user sees the bad fields of all loaded tables at
    // once. Tables without rows are not checked, nor are texts whose option is unticked.
    bool ok = true;
    for (int k = 1; k <= 4; ++k) {
        if (Table(k)->rowCount() == 0)
            continue;
        const auto [nameEdit, nameBox, dirEdit, dirBox, table, fileRecords, files] = ControlsOf(k);
        if (nameBox->isChecked() && !FileNameText_IsValid(nameEdit->text().trimmed())) {
            mainWindow->TextDisplay(QLatin1String(nameRefused[k - 1]));
            ok = false;
        }
        if (dirBox->isChecked() && !FileNameText_IsValid(dirEdit->text().trimmed())) {
            mainWindow->TextDisplay(QLatin1String(folderRefused[k - 1]));
            ok = false;
        }
    }
    return ok;
}

void DecodeRaw::GotoSettings()
{
    if (busy)
        return;
    QMessageBox box(this);
    box.move(220, 180);
    box.setWindowTitle(QStringLiteral(" Close All ?"));
    box.setInformativeText(QStringLiteral("Open Raw Decoder for settings ? \n"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Cancel)
        return;
    // The pointer is copied first because close() sets this dialog up for deletion; nothing after
    // it relies on a member.
    MainWindow* main = mainWindow;
    // Closing comes before the decoder is created, so the preview is closed and the main window
    // unlocked by then.
    close();
    auto* decoder = new RawDecoder(main, QString());
    decoder->show();
}
