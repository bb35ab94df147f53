/*
 * Collects the choices for an export of the best analysed frames and passes them on in one call.
 * The constructor locks the analysis window and the player, fills the controls and connects the
 * signals; the small slots then only enable or disable controls to suit the current choice.
 * SaveVideoOrFiles reads the widgets afresh at each click, so no choice is kept in a field. A way
 * out has to pass through closeEvent, because that is where the two locks are undone.
 */
#include "analyze/DialogSaveBest.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>

#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/widgets/WindowFrame.h"
#include "io/OpenedStream.h"
#include "ui_DialogSaveBest.h"
#include "app/widgets/ScreenPlacement.h"

// The dialog deletes itself on close, so it must be created with new. The slots are connected
// last: nothing that setupUi checks in the form reaches them, and spinBox_size needs its first
// state set by hand.
DialogSaveBest::DialogSaveBest(MainWindow* mainWindowIn, Analyze* analyzeIn, unsigned availableIn)
    : QDialog(mainWindowIn), ui(new Ui::DialogSaveBest), mainWindow(mainWindowIn), analyze(analyzeIn),
      available(availableIn)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    ui->setupUi(this);
    ScreenPlacement_Move(this, analyze->pos() + QPoint(-25, 25));
    analyze->setEnabled(false);
    setWindowTitle(QStringLiteral(" Export :  Save Analyzed images "));

    ui->comboBox_format->clear();
    ui->comboBox_format->addItems({QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".fit"),
                                   QStringLiteral(".jpg"), QStringLiteral(".bmp")});
    ui->comboBox_format->setCurrentIndex(0);
    ui->spinBox_size->setEnabled(false);

    ui->label_nbImages->setText(QStringLiteral("Available  -->  %1   Not Rejected").arg(available));
    // All frames are offered at first: with 120 available the range is 2 to 120 and the value 120.
    ui->spinBox_nbImages->setRange(2, int(available));
    ui->spinBox_nbImages->setValue(int(available));

    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->TextDisplayClear();
    ui->label_infoOrderOfFiles->setText(stream->FramesList_IsSortedByIndex(stream->framesList)
                                            ? QStringLiteral("---> Output files/SER in SEQUENTIAL order")
                                            : QStringLiteral("---> Output files/SER in QUALITY order"));
    mainWindow->SetPlayerEnabled(false);
    if (!stream->darkImage.empty())
        mainWindow->TextDisplay(QStringLiteral("--->  INFO :  dark image already loaded"));
    if (!stream->flatImage.empty())
        mainWindow->TextDisplay(QStringLiteral("--->  INFO :  flat image already loaded"));

    connect(ui->pushButton_Ok, &QAbstractButton::clicked, this, &DialogSaveBest::SaveVideoOrFiles);
    connect(ui->pushButton_Exit, &QAbstractButton::clicked, this, &DialogSaveBest::Exit);
    connect(ui->checkBox_alignImages, &QAbstractButton::released, this, &DialogSaveBest::AlignOrNot);
    connect(ui->radioButton_noCrop, &QAbstractButton::toggled, this, &DialogSaveBest::CropOrNot);
    connect(ui->radioButton_cropCommon, &QAbstractButton::toggled, this, &DialogSaveBest::CropCommonOrNot);
    connect(ui->radioButton_REForDisk, &QAbstractButton::toggled, this, &DialogSaveBest::CropRefOrDisk);
    connect(ui->radioButton_Ser, &QAbstractButton::toggled, this, &DialogSaveBest::SerOrNot);
}

DialogSaveBest::~DialogSaveBest()
{
    delete ui;
}

void DialogSaveBest::Exit()
{
    close();
}

void DialogSaveBest::AlignOrNot()
{
    ui->groupBox_Crop->setEnabled(ui->checkBox_alignImages->isChecked());
}

void DialogSaveBest::CropOrNot(bool checked)
{
    // toggled reports a button going off as well as on. With exclusive buttons, moving from no
    // crop to common crop first sends false here, which enables the size, then true to
    // CropCommonOrNot, which disables it again.
    ui->spinBox_size->setEnabled(!checked);
}

void DialogSaveBest::CropCommonOrNot(bool checked)
{
    ui->spinBox_size->setEnabled(!checked);
}

void DialogSaveBest::CropRefOrDisk(bool checked)
{
    ui->spinBox_size->setEnabled(checked);
}

void DialogSaveBest::SerOrNot(bool checked)
{
    ui->comboBox_format->setEnabled(!checked);
}

void DialogSaveBest::SaveVideoOrFiles()
{
    const bool align = ui->checkBox_alignImages->isChecked();
    const int margin = ui->spinBox_size->value();
    const unsigned N = unsigned(ui->spinBox_nbImages->value());
    const QString format =
        ui->radioButton_files->isChecked() ? ui->comboBox_format->currentText() : QStringLiteral("ser");
    // Only separate files are questioned: 25 pass unasked, 26 do not. Cancelling returns before
    // SaveBestImages is called and leaves the dialog open.
    if (N > 25 && format != QLatin1String("ser")) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Question);
        WindowFrame_Set(&box, MessageBoxFlags());
        box.setInformativeText(QStringLiteral(" Save  %1 files ?").arg(N));
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        if (box.exec() != QMessageBox::Save)
            return;
    }
    // 0 means no crop and also covers images that are not aligned, whichever crop button is
    // checked.
    int cropMode = 0;
    if (align) {
        if (ui->radioButton_REForDisk->isChecked())
            cropMode = 2;
        else if (ui->radioButton_cropCommon->isChecked())
            cropMode = 1;
    }
    analyze->SaveBestImages(align, format, margin, cropMode, N);
    show();
}

void DialogSaveBest::keyPressEvent(QKeyEvent* event)
{
    // Keys stop here instead of reaching QDialog, where Escape would call reject(), which need not
    // send the close event that unlocks the player and the analysis window.
    event->accept();
}

void DialogSaveBest::closeEvent(QCloseEvent* event)
{
    event->accept();
    mainWindow->SetPlayerEnabled(true);
    analyze->setEnabled(true);
}
