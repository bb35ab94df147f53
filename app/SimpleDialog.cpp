/*
 * Shows a small text note, loading it from its file when the window is built and saving it when
 * the window closes. CreateGUI_PostIt() must follow the constructor, as it makes the widgets and
 * reads the file. The flag noteRead links the two ends: closeEvent() writes the note back if the
 * reading succeeded, so a failed start does not overwrite the file with an empty text.
 */
#include "app/SimpleDialog.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTextEdit>
#include <QTextStream>

#include "app/MainWindow.h"
#include "app/widgets/WindowFrame.h"
#include "app/widgets/SaveFileDialog.h"
#include "io/ProgramFolder.h"
#include "io/SafeFile.h"
#include "view/Scene.h"
#include "ui_SimpleDialog.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
// The note in the text stream's encoding, written whole through the safe
// writing, so a failed write never leaves a cut note behind.
bool WriteNote(const QString& path, const QString& text, QString* error)
{
    return SafeWrite_Bytes(path, text.toLocal8Bit(), error);
}
}  // namespace

SimpleDialog::SimpleDialog(MainWindow* parent) : QDialog(parent), mainWindow(parent)
{
    // Closing also deletes the object, so a caller must drop its pointer after CreateGUI_PostIt()
    // has returned false.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                    Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
}

SimpleDialog::~SimpleDialog()
{
    delete ui;
}

bool SimpleDialog::CreateGUI_PostIt(int width, int height)
{
    setMinimumSize(220, 60);
    setMaximumSize(800, 800);
    resize(width, height);
    ScreenPlacement_Move(this, QPoint(100, 100));

    ui = new Ui::SimpleDialog;
    ui->setupUi(this);
    textArea = ui->textEdit_PostIt;
    QFont font = textArea->font();
    font.setPixelSize(11);
    textArea->setFont(font);
    textArea->resize(width, height);

    filePath = ProgramFolder() + QStringLiteral("/VMQ_postit.txt");
    // On a first run the file is made with a starting line, which also shows early whether the
    // folder can be written.
    if (!QFile::exists(filePath)) {
        QString error;
        if (!WriteNote(filePath, QStringLiteral("Post-it\r\n"), &error)) {
            mainWindow->TextDisplayMsgBasic(
                this, QStringLiteral(" Velmorquasin warning "),
                QStringLiteral(
                    "Velmorquasin not allowed to write on disk !\nMay be an anti-virus or Windows permissions !\n"),
                QMessageBox::Warning, QPoint(500, 190));
            // Runs closeEvent() while noteRead is still false, so the main window is told but
            // nothing is saved.
            close();
            return false;
        }
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        close();
        return false;
    }
    QTextStream in(&file);
    textArea->setPlainText(in.readAll());
    file.close();
    // From here on, closing the window saves the text.
    noteRead = true;
    textArea->setLineWrapMode(QTextEdit::NoWrap);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return true;
}

bool SimpleDialog::PostIt_SaveText(const QString& path, const QString& text)
{
    QString error;
    if (WriteNote(path, text, &error))
        return true;
    SaveFileDialog_TellNotSaved(
        this, path, error, [this](const QString& line) { mainWindow->TextDisplay(line); }, QStringLiteral("Error 2"),
        QMessageBox::Warning);
    return false;
}

void SimpleDialog::ClosePostIt()
{
    close();
}

void SimpleDialog::ClearAll()
{
    // The text area is null until CreateGUI_PostIt() has built the widgets.
    if (textArea)
        textArea->clear();
}

void SimpleDialog::AddText(QString text)
{
    if (textArea)
        textArea->append(text);
}

void SimpleDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape and the other keys the text area leaves must not close the note.
    event->accept();
}

void SimpleDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    mainWindow->PostItReleased();
    mainWindow->MenuBar_EnableContextualAction(ContextAction_StarFWHM, true);
    // noteRead also guarantees that textArea exists. It is cleared before saving because a failed
    // save opens a message, during which another close event could otherwise save again.
    if (noteRead) {
        noteRead = false;
        PostIt_SaveText(filePath, textArea->toPlainText());
    }
}
