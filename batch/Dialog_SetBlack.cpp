#include "batch/Dialog_SetBlack.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "calculate/Calculate_BlackLevelBatch.h"
#include "ui_Dialog_SetBlack.h"
#include "view/Scene.h"

Dialog_SetBlack::Dialog_SetBlack(MainWindow* parent)
    : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_SetBlack), frame(this, parent, BatchMemberId::SetBlack)
{
    form->setupUi(this);
    frame.SetUp(BatchFrameWidgets_Of(form));

    connect(form->lineEdit_root, SIGNAL(textChanged(QString)), this, SLOT(RootTextChanged(QString)));
    connect(form->pushButton_Files, SIGNAL(clicked()), this, SLOT(LoadFiles()));
    connect(form->pushButton_Start, SIGNAL(clicked()), this, SLOT(ProcessBatch_Switch()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
}

Dialog_SetBlack::~Dialog_SetBlack()
{
    delete form;
}

void Dialog_SetBlack::Exit()
{
    close();
}

void Dialog_SetBlack::LoadFiles()
{
    frame.LoadFiles(ListFiles, ListIsSequence);
}

void Dialog_SetBlack::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_SetBlack::ProcessBatch_Switch()
{
    if (frame.IsBusy())
        return;
    mainWindow->TextDisplayClear();
    BlackRegion = cv::Rect();
    if (form->radioButton_ROIBlack->isChecked()) {
        // The rectangle the scene writes counts, whatever it answers.
        cv::Rect drawn;
        mainWindow->GetScene()->GetROI(drawn);
        if (drawn.width < 5 || drawn.height < 5) {
            mainWindow->TextDisplay(frame.Member().texts.regionTooSmall);
            return;
        }
        BlackRegion = drawn;
    }
    const QString output = frame.OutputText();
    if (output == QLatin1String("SER"))
        ProcessBatch_SER();
    else if (output == QLatin1String("AVI"))
        ProcessBatch_AVI();
    else
        ProcessBatch_Files();
}

void Dialog_SetBlack::ProcessBatch_Files()
{
    ProcessBatch(BatchOutputKind::ImageFiles);
}

void Dialog_SetBlack::ProcessBatch_SER()
{
    ProcessBatch(BatchOutputKind::Ser);
}

void Dialog_SetBlack::ProcessBatch_AVI()
{
    ProcessBatch(BatchOutputKind::Avi);
}

bool Dialog_SetBlack::CalculateOneImage(cv::Mat input, cv::Mat& output, bool setBlack, cv::Rect region, int percentage,
                                        bool balance)
{
    return Calculate::BlackLevel_Batch(input, output, setBlack, region, percentage, balance);
}

bool Dialog_SetBlack::CalculateOneImage(cv::Mat input, cv::Mat& output, bool setBlack, cv::Rect region, int percentage)
{
    return CalculateOneImage(input, output, setBlack, region, percentage, false);
}

void Dialog_SetBlack::ProcessBatch(BatchOutputKind kind)
{
    if (frame.IsBusy())
        return;
    const cv::Mat reference = frame.MainImage();

    // The options, read once for the whole run.
    const bool adjust = form->radioButton_adjustMax100->isChecked() || form->radioButton_adjustMax->isChecked();
    const int percentage = form->radioButton_adjustMax->isChecked() ? form->spinBox_percentMax->value() : 100;
    const bool balance = form->checkBox_NormalizeSetBlack->isChecked();
    if (form->radioButton_AutoBlack->isChecked() && !adjust)
        BlackRegion = cv::Rect();
    const bool setBlack =
        !adjust && (form->radioButton_ROIBlack->isChecked() || form->radioButton_AutoBlack->isChecked());
    const cv::Rect region = BlackRegion;

    BatchRunSetup setup;
    setup.files = ListFiles;
    setup.kind = kind;
    setup.suffix = frame.OutputText();
    setup.root = frame.RootText();
    // The way the files were chosen when they were loaded.
    const bool sequence = ListIsSequence;
    setup.sequence = [sequence]() { return sequence; };
    setup.inputSize = reference.size();
    setup.inputType = reference.type();
    setup.frameSize = reference.size();
    setup.frameChannels = reference.channels();
    setup.step = [this, setBlack, region, percentage, balance](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, setBlack, region, percentage, balance);
    };
    frame.Run(setup);
}

void Dialog_SetBlack::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_SetBlack::closeEvent(QCloseEvent* event)
{
    frame.CloseRequested(event);
}
