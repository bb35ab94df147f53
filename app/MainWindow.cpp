/*
 * Builds the application's main window and ties its widgets to the stream, viewer, player, scene,
 * undo history and settings that do the work. The constructor sets usable only at its end, so a
 * settings failure leaves a window that reports itself unusable. Tool buttons and most shortcuts
 * are tables of slot names, resolved at run time by ConnectToSlotByName. Messages from this class
 * and from the stream meet in TextDisplay. The rest handles closing, the single post-it note and
 * the removal of parameter files.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMetaMethod>
#include <QScreen>
#include <QShortcut>
#include <QTextStream>

#include <algorithm>

#include "app/Messages.h"
#include "app/SimpleDialog.h"
#include "settings/Settings.h"
#include "app/StyledWidgets.h"
#include "app/Version.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "io/UndoRedoHistory.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
const QString kVersion = QString::fromLatin1(kVersionCode);
}

// The order matters: ui comes first, since most steps below write to its widgets; settings must be
// open before openedStream gets its FITS orientation; and player must exist before BuildShortcuts
// connects Escape to it. WA_DeleteOnClose means the window must be created with new.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    ui = new Ui::MainWindow;
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ui->setupUi(this);
    // The tool buttons along the top: the windows this one owns open clear of them.
    for (QWidget* buttons : std::initializer_list<QWidget*>{ui->groupBox_Visu, ui->groupBox_Zoom, ui->stackedWidget_player})
        ScreenPlacement_KeepClear(buttons);

    const QString programFolder = ProgramFolder();
    const QString rootFolder = QDir::rootPath();

    // The images folder is created when it is missing. If that fails, as in a read-only program
    // folder, the root of the file system takes its place, so the path names an existing folder
    // either way.
    imagesDirectory = programFolder + QStringLiteral("/VelmorImages");
    bool imagesFolderExists = QDir(imagesDirectory).exists();
    if (!imagesFolderExists) {
        imagesFolderExists = QDir().mkpath(imagesDirectory);
        if (!imagesFolderExists)
            imagesDirectory = rootFolder;
    }

    settings = new Settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    settings->setParent(this);
    // Without a usable store the constructor stops here: no stream, scene, viewer, player or
    // shortcuts exist, and usable is not set. ExitCodeForStart turns that into exit status 1, so
    // test IsUsable before working with the window.
    if (!settings->TestAccess()) {
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("Registry access error occurred ! \n-Exit Velmorquasin ! "));
        return;
    }

    QVariant stored;
    const QString storedDir = settings->GetValue(QStringLiteral("LastDirectoy"), stored) ? stored.toString() : QString();
    // A remembered folder counts only if it still exists. Otherwise, for example when its drive is
    // unplugged, the images folder is used and also written back, so the old path is gone from the
    // next start on.
    if (!storedDir.isEmpty() && QDir(storedDir).exists() && storedDir != imagesDirectory) {
        lastDirectory = storedDir;
    } else {
        lastDirectory = imagesDirectory;
        settings->SetValue(QStringLiteral("LastDirectoy"), imagesDirectory);
    }
    settings->SetValue(QStringLiteral("Release"), QString::fromLatin1(kProductName) + QLatin1Char(' ') + kVersion);

    ui->label_cursor->setStyleSheet(QStringLiteral("color: blue;"));
    ui->label_cursor_1->setStyleSheet(QStringLiteral("color: blue;"));
    ui->label_typeOfFile->setStyleSheet(QStringLiteral("color: blue;"));
    ui->label_typeOfFile->setText(QStringLiteral("......"));
    QFont logFont(QStringLiteral("Tahoma"));
    logFont.setPixelSize(11);
    logFont.setWeight(75);
    ui->textEdit_Output->setFont(logFont);
    ui->textEdit_Output->setStyleSheet(
        QStringLiteral("color: rgb(70, 0, 70);background-color: rgb(230, 230, 230);selection-color: yellow;"));
    ui->graphicsView->setBackgroundBrush(QBrush(QColor(0, 20, 40), Qt::SolidPattern));

    zoomFactor = 1.0;
    ui->label_ZoomFactor->setText(QStringLiteral("1.0"));
    SetColorForZoomGroup();
    ui->label_usedark->setText(QStringLiteral("------"));
    ui->label_useflat->setText(QStringLiteral("------"));

    ui->lineEdit_CurrentFrame->setValidator(new QIntValidator(1, 999999, this));
    SetStyleButton_Standard(ui->pushButton_Zoom1X, 0, 0, 255);

    openedStream = new OpenedStream(this);
    openedStream->SetLogCallbacks([this](const QString& line) { TextDisplay(line); }, [this]() { TextDisplayClear(); });
    openedStream->FitsOrientation = GetFitsOrientation();

    scene = new Scene(this);
    ui->graphicsView->setScene(scene);
    scene->SetView(ui->graphicsView);
    ui->graphicsView->setMouseTracking(true);
    ui->graphicsView->setDragMode(QGraphicsView::NoDrag);

    viewer = new Visu(this, ui);
    viewer->LockVisuSlots(true);
    player = new Player(this, ui);
    player->LockPlayerAndSlots(true);

    MenuBar_EnableFor_NothingLoaded();
    BuildRecentFiles();
    BuildShortcuts();
    ConnectToolButtons();

    undoRedoHistory = new UndoRedoHistory(QDir::tempPath(), 8);
    connect(ui->pushButton_undo, &QPushButton::clicked, this, &MainWindow::UserUndo);
    connect(ui->pushButton_redo, &QPushButton::clicked, this, &MainWindow::UserRedo);
    connect(ui->pushButton_fadeBefore, &QPushButton::clicked, this, &MainWindow::UndoRedoFade);
    connect(ui->pushButton_clearHistoric, &QPushButton::clicked, this, &MainWindow::UndoRedoClear);
    UndoRedo_UpdateButtons();
    // The slot is named after a different button, so Qt's automatic connection by object name does
    // not make this link; without the explicit connect the button would do nothing.
    connect(ui->pushButton_clearTextWindow, &QPushButton::clicked, this, &MainWindow::on_pushButton_clearOutputDisplay_clicked);

    ui->stackedWidget_player->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    ui->stackedWidget_player->setCurrentIndex(1);

    WriteBanner();
    setWindowTitle(QStringLiteral("Velmorquasin"));

    const QString startPicture = programFolder + QStringLiteral("/VelmorquasinImage.jpg");
    if (QFileInfo::exists(startPicture))
        viewer->DisplayImageNotDeclared(startPicture);

    QFont startFont(QStringLiteral("Tahoma"));
    startFont.setPixelSize(21);
    startFont.setItalic(true);
    scene->AddText(kVersion, startFont, QColor(170, 120, 100), QPointF(15, 43));
    scene->AddText(QStringLiteral("Create and display GIFs"), startFont, QColor(170, 120, 100), QPointF(15, 66));

    DiskWriteTest();
    ui->pushButton_match->hide();
    // Reached only when the early return above was not taken; set any earlier, it would report a
    // half-built window as usable.
    usable = true;
}

// Scene, viewer, player and settings go with the window as its children.
MainWindow::~MainWindow()
{
    // ui goes last because the stream's log callbacks end in ui->textEdit_Output: a line logged
    // while the stream is being destroyed would still need ui.
    delete openedStream;
    delete undoRedoHistory;
    delete ui;
}

void MainWindow::WriteBanner()
{
    const double scale = settings->GetDisplayScale();
    QRect geometry;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        geometry = screen->geometry();
    // A memory size of 0 stands for unknown. The division drops the remainder, so 17179869184
    // bytes print as 16384 MB. Without a primary screen, geometry stays empty and prints as 0 x 0.
    const std::uint64_t bytes = TotalPhysicalMemoryBytes();
    const QString memory = bytes == 0 ? QStringLiteral("Unknown RAM")
                                      : QStringLiteral("%1 MB").arg(qulonglong(bytes / 1048576ULL));
    TextDisplay(QStringLiteral("-->  Velmorquasin %1     ( %2 x %3 pixels    scale= %4 )    RAM = %5 ")
                    .arg(kVersion)
                    .arg(geometry.width())
                    .arg(geometry.height())
                    .arg(QString::number(scale))
                    .arg(memory));
    TextDisplay(QStringLiteral("-->  SER, AVI-limited, GIF  : To load a Sequence of files, select one file  or  use  MS-Windows multiple selection keys "));
    TextDisplay(QStringLiteral("-->  TIFF 8/16(32)      PNG 8/16     FITS (8)/16/(32)   BMP / JPG  8 bits   RAW : CANON, NIKON, SONY..."));
    TextDisplay(QStringLiteral("-->  Numeric data fields  :     use  .   and not  ,"));
    TextDisplay(QStringLiteral("-->  High-Resolution display :  see 'Configure / Decode' and 'Adjust Display Resolution' or What is New."));
}

// Checks write permission by turns: a test file left by an earlier start is removed, and a missing
// one is created. Two starts in a row therefore try both rights, and the number in the warning
// title tells which one failed, 1 for removing and 2 for creating.
void MainWindow::DiskWriteTest()
{
    const QString path = ProgramFolder() + QStringLiteral("/VMQ_Test.txt");
    const QString text = QStringLiteral("Velmorquasin not allowed to write on disk !\nAnti-Virus, Firewall or Windows permissions ?\n");
    QFile file(path);
    if (file.exists()) {
        if (!file.remove())
            ShowMessageBoxAt(this, QStringLiteral(" Velmorquasin warning 1"), text, QMessageBox::Warning);
        return;
    }
    if (!file.open(QIODevice::ReadWrite)) {
        ShowMessageBoxAt(this, QStringLiteral(" Velmorquasin warning 2"), text, QMessageBox::Warning);
        return;
    }
    QTextStream out(&file);
    out << "Test for Velmorquasin : create a file on disk\r\n"
        << "Version of Velmorquasin : " << kVersion << "\n";
    // The text stream buffers its output and is still alive when the file is closed below, so the
    // text has to reach the file first.
    out.flush();
    file.close();
}

// The actions are made once, hidden, and kept in recentFileActions, so a place without a file
// shows nothing in the menu. They all share the slot RecentOpenRecent. The list is refreshed last,
// when the menu already holds the actions.
void MainWindow::BuildRecentFiles()
{
    for (int i = 0; i < recentFilesMax; ++i) {
        QAction* action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &MainWindow::RecentOpenRecent);
        recentFileActions.append(action);
    }
    clearRecentAction = ui->menuFiles->addAction(QStringLiteral("Clear Recent"));
    connect(clearRecentAction, &QAction::triggered, this, &MainWindow::RecentDeleteRecent);
    recentFilesMenu = ui->menuFiles->addMenu(QStringLiteral("Open Recent"));
    for (QAction* action : recentFileActions)
        recentFilesMenu->addAction(action);
    RecentUpdateRecentActionList();
}

namespace {
// One shortcut: its keys in one of two forms, and the name of the slot it runs. The name is plain
// text without parentheses, so a misspelt one still compiles and only fails to connect at run
// time.
struct ShortcutEntry {
    const char* keyText;  // portable text, or null when keys is used
    int keys;
    const char* slot;
    bool menuShortcut;  // blocked with the menus while a tool window is open
};

// The four zoom entries carry false and so stay out of menuShortcuts; the others are blocked
// together with the menus.
const ShortcutEntry kShortcuts[] = {
    {"Ctrl+-", 0, "on_pushButton_ZoomIn_clicked", false},
    {"Ctrl++", 0, "on_pushButton_ZoomOut_clicked", false},
    {"Ctrl+1", 0, "on_pushButton_Zoom1X_clicked", false},
    {"Ctrl+0", 0, "on_pushButton_ZoomFullScreen_clicked", false},
    {nullptr, Qt::CTRL + Qt::Key_O, "on_actionOpen_File_Or_Video_triggered", true},
    {nullptr, Qt::CTRL + Qt::SHIFT + Qt::Key_O, "on_actionSequenceFiles_triggered", true},
    {nullptr, Qt::CTRL + Qt::ALT + Qt::Key_O, "LoadVideo_SERorAVI_dialog", true},
    {nullptr, Qt::CTRL + Qt::ALT + Qt::Key_W, "on_actionClose_files_triggered", true},
    {nullptr, Qt::CTRL + Qt::Key_S, "on_actionSaveWithoutDialog_Image_triggered", true},
    {nullptr, Qt::CTRL + Qt::SHIFT + Qt::Key_S, "on_actionSave_a_file_triggered", true},
    {nullptr, Qt::CTRL + Qt::Key_U, "UserUndo", true},
    {nullptr, Qt::CTRL + Qt::Key_R, "UserRedo", true},
    {nullptr, Qt::CTRL + Qt::Key_Q, "on_actionExit_triggered", true},
    {nullptr, Qt::SHIFT + Qt::Key_O, "on_actionOpen_a_File_View_triggered", true},
    {nullptr, Qt::SHIFT + Qt::Key_C, "on_actionCopy_triggered", true},
    {nullptr, Qt::SHIFT + Qt::Key_V, "on_actionPaste_triggered", true},
    {nullptr, Qt::ALT + Qt::Key_P, "OpenPostIt_Button", true},
};

// Each tool button does what the menu action answered by the same slot does.
const char* const kToolButtonSlots[][2] = {
    {"toolButton_workingArea", "on_actionWorking_Area_triggered"},
    {"toolButton_rotate", "on_actionRotate_triggered"},
    {"toolButton_crop", "on_actionCrop_triggered"},
    {"toolButton_resizeWH", "on_actionResize_wIdth_height_triggered"},
    {"toolButton_resize", "on_actionResize_triggered"},
    {"toolButton_gradientRemoval", "on_actionGradient_RBFunctions_triggered"},
    {"toolButton_FFTfilter", "FFTfilter_triggered"},
    {"toolButton_levels", "on_actionAuto_levels_triggered"},
    {"toolButton_bwpoints", "on_actionBlack_and_White_points_triggered"},
    {"toolButton_gamma", "on_actionGamma_triggered"},
    {"toolButton_addText", "on_actionAdd_Text_triggered"},
    {"toolButton_curves", "on_actionCurves_triggered"},
    {"toolButton_noise", "on_actionAdaptative_triggered"},
    {"toolButton_HDR", "on_actionHigh_Dynamic_triggered"},
    {"toolButton_localContrast", "on_actionContrast_Local_Contrast_triggered"},
    {"toolButton_rgbMono", "MonoRGB_RGBMono_triggered"},
    {"toolButton_8_16bits", "on_actionConvertDepth_triggered"},
    {"toolButton_wbalance", "on_actionAutoWhite_Balance_triggered"},
    {"toolButton_colornoise", "on_actionColor_Noise_triggered"},
    {"toolButton_rgbAlign", "on_actionAlign_channels_triggered"},
    {"toolButton_localAdjust", "LocalAdjust_triggered"},
    {"toolButton_PSF", "PSF_triggered"},
    {"toolButton_splitRGB", "on_actionSplitChannels_triggered"},
    {"toolButton_rgbgains", "on_actionChannels_Gain_triggered"},
    {"toolButton_saturation", "on_actionColor_Saturation_triggered"},
    {"toolButton_sharpenOnly", "SharpenOnly_triggered"},
    {"toolButton_deconvWiener", "on_actionDeconvolution_triggered"},
    {"toolButton_deconvRL", "on_actionDeconvolution_RLucy_triggered"},
    {"toolButton_deconvVanCittert", "on_actionDeconvolution_VanCittert_triggered"},
    {"toolButton_wavelets", "on_actionWavelets_triggered"},
    {"toolButton_Sharpen_Batch", "on_actionBatch_Sharpen_triggered"},
    {"toolButton_Wiener_Batch", "on_actionBatch_Deconvolution_Wiener_triggered"},
    {"toolButton_Rlucy_Batch", "on_actionBatch_Deconvolutio_Richarson_Lucy_triggered"},
    {"toolButton_vancittert_Batch", "on_actionBatch_DeconvolutionVanCittert_triggered"},
    {"toolButton_wavelets_Batch", "on_actionBatch_Wavelets_triggered"}};
// While a popup shows (a list, a completion), Escape is the popup's: it
// closes the popup instead of rejecting the frame on display.
class PopupTakesEscape : public QObject
{
public:
    using QObject::QObject;

protected:
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the
    // key arrive as an ordinary key press instead, so the application-wide Escape shortcut does
    // not fire. The type is tested first because the cast is valid only for key events.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !QApplication::activePopupWidget()
            || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        event->accept();
        return true;
    }
};

}  // namespace

// A command whose slot is not built yet stays unconnected: it is present
// and enabled like the others, and does nothing.
bool MainWindow::ConnectToSlotByName(QObject* sender, const char* signal, const char* slotName)
{
    // Both names are brought to the form the meta-object stores. The slot is looked up with an
    // empty argument list, "UserUndo" becoming "UserUndo()", so the tables can only name slots
    // that can be called without arguments. An index below 0 means not found; false is then
    // returned with nothing connected.
    const QMetaObject* own = metaObject();
    const QByteArray slot = QMetaObject::normalizedSignature((QByteArray(slotName) + "()").constData());
    const QByteArray signalName = QMetaObject::normalizedSignature(signal);
    const int slotIndex = own->indexOfSlot(slot.constData());
    const int signalIndex = sender->metaObject()->indexOfSignal(signalName.constData());
    if (slotIndex < 0 || signalIndex < 0)
        return false;
    connect(sender, sender->metaObject()->method(signalIndex), this, own->method(slotIndex));
    return true;
}

void MainWindow::BuildShortcuts()
{
    // The application context lets Escape work in whichever window of the program has the focus.
    // The event filter is a child of the shortcut, so the two are destroyed together.
    QShortcut* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::ApplicationShortcut);
    connect(escape, &QShortcut::activated, player, &Player::UserRejectFrameByKeyboad);
    qApp->installEventFilter(new PopupTakesEscape(escape));

    QList<QShortcut*> menuList;
    for (const ShortcutEntry& entry : kShortcuts) {
        const QKeySequence keys = entry.keyText ? QKeySequence(QString::fromLatin1(entry.keyText)) : QKeySequence(entry.keys);
        QShortcut* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::ApplicationShortcut);
        // The result is ignored: a shortcut whose slot is not found is still created, still takes
        // its keys and, if marked so, still joins menuShortcuts.
        ConnectToSlotByName(shortcut, "activated()", entry.slot);
        if (entry.menuShortcut)
            menuList.append(shortcut);
    }
    menuShortcuts = menuList;
}

void MainWindow::ConnectToolButtons()
{
    // A button missing from the form is passed over, as a missing slot is, so renaming an object
    // in the form means changing the table too. The names can be found only after setupUi has
    // created the widgets.
    for (const auto& entry : kToolButtonSlots)
        if (QObject* button = findChild<QObject*>(QString::fromLatin1(entry[0])))
            ConnectToSlotByName(button, "clicked()", entry[1]);
    connect(ui->pushButton_PostIt, &QPushButton::clicked, this, &MainWindow::OpenPostIt_Button);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open, so the question comes before the note is closed
    // and temporary files are removed. openedStream is tested first because the constructor may
    // have returned before creating it. With nothing loaded, no question is asked.
    if (openedStream && openedStream->IsAnythingLoaded() && !ConfirmExitWithFileOpened()) {
        event->ignore();
        return;
    }
    PostItClose();
    RemoveTemporaryFiles();
    event->accept();
}

bool MainWindow::ConfirmExitWithFileOpened()
{
    return AskYes(this, {QStringLiteral("One File is Opened !"), QStringLiteral(" Exit Velmorquasin ? "), QString(),
                         QMessageBox::No, true, QuestionPosition(QCursor::pos(), 270, QPoint(300, 180))});
}

void MainWindow::RemoveTemporaryFiles()
{
    TemporaryFiles_RemoveOwn({QStringLiteral("STACK_TMP"), QStringLiteral("VMQ_TMP")});
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys that no child widget used end here. Shortcuts are matched before key presses are
    // delivered, so they are not affected.
    event->accept();
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::TextDisplay(const QString& text)
{
    ui->textEdit_Output->append(text);
}

void MainWindow::TextDisplayClear()
{
    ui->textEdit_Output->clear();
}

void MainWindow::on_pushButton_clearOutputDisplay_clicked()
{
    TextDisplayClear();
}

void MainWindow::TextDisplay_MouseCursor(const QString& first, const QString& second)
{
    ui->label_cursor->setText(first);
    ui->label_cursor_1->setText(second);
}

void MainWindow::TextDisplay_MouseCursorClear()
{
    TextDisplay_MouseCursor();
}

void MainWindow::TextDisplayMsgBasic(QWidget* asker, const QString& title, const QString& text, QMessageBox::Icon icon,
                                     const QPoint& position)
{
    ShowMessageBoxAt(asker, title, text, icon, position);
}

int MainWindow::UserMessageWithActiveFileOpened()
{
    return AskQuestionAtCursor(this, QStringLiteral(" One file or video is opened "), QStringLiteral(" What to do ? "),
                               QStringLiteral(" Close it "), QStringLiteral("Abort"));
}

int MainWindow::UserMessageForGlabalReset()
{
    return AskQuestionAtCursor(this, QStringLiteral(" Global Reset ! "), QStringLiteral("All will be unloaded !\n"),
                               QStringLiteral(" Continue "), QStringLiteral("Abort"));
}

int MainWindow::UserMessageFor_OkCancel(const QString& title, const QString& text, const QString& firstButton,
                                        const QString& secondButton)
{
    // A result of 0 stands for the first button; on_actionClean_method_parameters_triggered relies
    // on this to tell Yes from No.
    return AskQuestionAtCursor(this, title, text, firstButton, secondButton);
}

void MainWindow::UndoRedoButtons_SetActive(bool active)
{
    // Signals are blocked rather than the buttons disabled, so the buttons look unchanged while
    // clicks do nothing. The flag is reversed: active true means blocking false. blockSignals does
    // not count its calls, so one call with true ends any number of calls with false.
    ui->pushButton_undo->blockSignals(!active);
    ui->pushButton_redo->blockSignals(!active);
    ui->pushButton_fadeBefore->blockSignals(!active);
    ui->pushButton_clearHistoric->blockSignals(!active);
}

void MainWindow::Enable_ButtonSharpenDeconvolution(bool enabled)
{
    static const char* const names[] = {
        "toolButton_wavelets",      "toolButton_PSF",         "toolButton_localAdjust",   "toolButton_sharpenOnly",
        "toolButton_deconvWiener",  "toolButton_deconvRL",    "toolButton_deconvVanCittert", "toolButton_wavelets_Batch",
        "toolButton_vancittert_Batch", "toolButton_Wiener_Batch", "toolButton_Rlucy_Batch", "toolButton_Sharpen_Batch"};
    // The names also appear in kToolButtonSlots. One that is not found in the form is skipped
    // without a message, so a button renamed there has to be renamed in both tables.
    for (const char* name : names)
        if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->setEnabled(enabled);
}

void MainWindow::SetFilenameOnMainWindow(const QString& text)
{
    setWindowTitle(text);
}

int MainWindow::GetFitsOrientation()
{
    return settings->GetInt(QStringLiteral("FitsOrientation"), 1);
}

void MainWindow::SetFitsOrientation(int orientation)
{
    // Only the stored value changes here; openedStream->FitsOrientation was set at construction
    // and is left as it is. When the store cannot be reached, the call does nothing.
    if (settings->TestAccess())
        settings->SetValue(QStringLiteral("FitsOrientation"), orientation);
}


// ---------------------------------------------------------------------------
// Post-it note

void MainWindow::PostItCreate(int width, int height)
{
    postIt = new SimpleDialog(this);
    if (!postIt->CreateGUI_PostIt(width, height))
        return;
    ScreenPlacement_Move(postIt, QPoint(1050, 145));
    postIt->show();
}

void MainWindow::PostItClose()
{
    if (postIt)
        postIt->close();
}

SimpleDialog* MainWindow::PostIt() const
{
    return postIt;
}

void MainWindow::PostItReleased()
{
    // Null is what PostItClose and OpenPostIt_Button take to mean that no note is open, so this
    // has to be called when the note goes away; until then OpenPostIt_Button will not make
    // another.
    postIt = nullptr;
}

void MainWindow::OpenPostIt_Button()
{
    // With a note already open, a press creates no second one and only enables the star entry
    // again.
    if (!postIt) {
        PostItCreate(275, 70);
        // Only an open note takes the viewer's star entry away.
        if (postIt)
            MenuBar_EnableContextualAction(ContextAction_StarFWHM, false);
    } else {
        MenuBar_EnableContextualAction(ContextAction_StarFWHM, true);
    }
    activateWindow();
}

// ---------------------------------------------------------------------------
// Parameter files

void MainWindow::on_actionClean_method_parameters_triggered()
{
    static const QStringList filters = {
        QStringLiteral("*.qw1"), QStringLiteral("*.qc1"), QStringLiteral("*.qc2"), QStringLiteral("*.qs1"),
        QStringLiteral("*.qd1"), QStringLiteral("*.qd2"), QStringLiteral("*.qz1"), QStringLiteral("*.qz2"),
        QStringLiteral("*.qn1"), QStringLiteral("*.qr1"), QStringLiteral("*.qp1"), QStringLiteral("*.ql1"),
        QStringLiteral("*.qv1"), QStringLiteral("*.qh1")};
    QDir folder(ProgramFolder());
    // Only files directly in the program folder match, and the filters ignore case, as QDir does
    // unless told otherwise. The list is taken before the question, so an empty one asks nothing,
    // and a matching file created under a new name afterwards is not touched.
    const QStringList files = folder.entryList(filters, QDir::Files, QDir::NoSort);
    if (files.isEmpty()) {
        TextDisplay(QStringLiteral("--> OK :   Nothing to do."));
        return;
    }
    if (UserMessageFor_OkCancel(QStringLiteral("Clean parameter files"),
                                QStringLiteral("Remove all parameters files\nin Velmorquasin directory ?\n..."),
                                QStringLiteral("Yes"), QStringLiteral("No")) != 0)
        return;
    int removed = 0;
    QStringList kept;
    // One failure does not stop the loop. With five files and one of them locked, the count shown
    // is 4 and the warning names the fifth.
    for (const QString& name : files) {
        if (folder.remove(name))
            ++removed;
        else
            kept.append(name);
    }
    TextDisplay(QStringLiteral("--> OK :    Parameter files removed   %1").arg(removed));
    if (!kept.isEmpty())
        TextDisplay(QStringLiteral("WARNING :  parameter files not removed :   %1").arg(kept.join(QStringLiteral("   "))));
}
