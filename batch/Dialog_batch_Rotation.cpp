/*
 * Turns, mirrors, white-balances and converts each image of a list through one call to
 * Calculate::RotationChain_Apply. ProcessBatch gathers the controls into a RotationChainValues
 * record, derives the output format from it, and gives the frame a check to pass before the run
 * and a step for each image. The check may still complete the record with the drawn region, and
 * the step reads that same record afterwards. The small slots only keep the form and the message
 * area in line with the user's choices.
 */
#include "batch/Dialog_batch_Rotation.h"

#include <QMessageBox>

#include "app/MainWindow.h"
#include "calculate/Calculate_RotationChain.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_Rotation.h"
#include "view/Scene.h"

namespace {
// The preset that only turns by the angle.
constexpr int kArbitraryOnly = 5;
}  // namespace

Dialog_batch_Rotation::Dialog_batch_Rotation(MainWindow* parent)
    : BatchSwitchDialog(parent, BatchMemberId::Rotation), form(new Ui::Dialog_batch_Rotation)
{
    // The form is filled before any signal is connected, so adding the items and selecting the
    // last one does not trigger RotationChanged.
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch_Switch()));
    // The index of an item is passed to the chain as the preset code, so the order matters:
    // inserting or moving an entry changes what the others do, and the angle-only entry must stay
    // at kArbitraryOnly.
    form->comboBox_rotation->addItems({QStringLiteral(" 180°  Up / Down"), QStringLiteral(" 90° Clockwise"),
                                       QStringLiteral(" 90° AntiClockwise"), QStringLiteral(" Mirror Vertical  (FITS)"),
                                       QStringLiteral(" Mirror Horizontal"), QStringLiteral(" ---  Arbitrary ONLY !")});
    form->comboBox_rotation->setCurrentIndex(kArbitraryOnly);

    connect(form->comboBox_rotation, SIGNAL(currentIndexChanged(int)), this, SLOT(RotationChanged()));
    connect(form->doubleSpinBox_degrees, SIGNAL(valueChanged(double)), this, SLOT(RotationChanged()));
    // released() comes from a press on the button, not from setChecked(), so setting these buttons
    // in code does not run their slots.
    connect(form->checkBox_increaseArea, SIGNAL(released()), this, SLOT(IncreaseAreaChecked()));
    connect(form->radioButton_WB_ignore, SIGNAL(released()), this, SLOT(WhiteBalanceIgnore()));
    connect(form->radioButton_WB_all, SIGNAL(released()), this, SLOT(WhiteBalanceAll()));
    connect(form->radioButton_WB_ROI, SIGNAL(released()), this, SLOT(WhiteBalanceRoi()));
    connect(form->pushButton_black, SIGNAL(clicked()), this, SLOT(SetBlack()));
    connect(form->pushButton_gray, SIGNAL(clicked()), this, SLOT(SetGray()));
    connect(form->pushButton_white, SIGNAL(clicked()), this, SLOT(SetWhite()));
}

Dialog_batch_Rotation::~Dialog_batch_Rotation()
{
    delete form;
}

// setRange also clamps the current value: a fill of 40000 becomes 255 when the first file is
// 8-bit.
void Dialog_batch_Rotation::FilesLoaded()
{
    form->spinBox_ADU->setRange(0, frame.MainImage().depth() == CV_16U ? 65535 : 255);
}

void Dialog_batch_Rotation::IncreaseAreaChecked()
{
    form->label_increaseArea->setStyleSheet(form->checkBox_increaseArea->isChecked() ? QStringLiteral("color : red")
                                                                                     : QStringLiteral("color : black"));
}

// The image decides which level counts: gray gives 32767 for a 16-bit image and 128 for another.
// With no image loaded there is no depth to go by, so the spin box is left alone.
void Dialog_batch_Rotation::SetFill(int level16, int level8)
{
    const cv::Mat& current = frame.MainImage();
    if (current.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Load images..."));
        return;
    }
    form->spinBox_ADU->setValue(current.depth() == CV_16U ? level16 : level8);
}

void Dialog_batch_Rotation::SetWhite()
{
    SetFill(65535, 255);
}

void Dialog_batch_Rotation::SetGray()
{
    SetFill(32767, 128);
}

void Dialog_batch_Rotation::SetBlack()
{
    SetFill(0, 0);
}

// Describes the choice in three cases: the angle-only preset at 0 does nothing, a nonzero angle is
// shown after the preset's name, and a preset alone brings the tip. Index 1 with 12.5 degrees thus
// shows the clockwise turn plus angle 12.5.
void Dialog_batch_Rotation::RotationChanged()
{
    mainWindow->TextDisplayClear();
    const int preset = form->comboBox_rotation->currentIndex();
    const double angle = form->doubleSpinBox_degrees->value();
    if (preset == kArbitraryOnly && angle == 0)
        mainWindow->TextDisplay(QStringLiteral("No rotation to do !"));
    else if (angle != 0)
        mainWindow->TextDisplay(QStringLiteral("Rotation is :  %1  +  angle %2")
                                    .arg(form->comboBox_rotation->currentText(), QString::number(angle)));
    else
        mainWindow->TextDisplay(QStringLiteral("Rotation is :  %1   ( Tip : can cumulate with angle )")
                                    .arg(form->comboBox_rotation->currentText()));
}

void Dialog_batch_Rotation::WhiteBalanceIgnore()
{
    mainWindow->TextDisplay(QStringLiteral("WB not calculated.\n"));
}

void Dialog_batch_Rotation::WhiteBalanceAll()
{
    mainWindow->TextDisplay(QStringLiteral("WB is calculated with the data of the whole image.\n"));
}

void Dialog_batch_Rotation::WhiteBalanceRoi()
{
    mainWindow->TextDisplay(QStringLiteral("- White-Balance is calculated with the data taken in a ROI ;  if checked"));
    mainWindow->TextDisplay(QStringLiteral("- You have to select a ROI in the first image."));
    mainWindow->TextDisplay(QStringLiteral("- Warning :  we assume all images are similar for colors !\n"));
}

bool Dialog_batch_Rotation::CalculateOneImage_WhiteBalance(cv::Mat image, cv::Mat& out, double strength,
                                                           cv::Rect region)
{
    return Calculate::RotationChain_WhiteBalance(image, out, strength, region);
}

bool Dialog_batch_Rotation::CalculateOneImage_WhiteBalance(cv::Mat image, cv::Mat& out, double strength)
{
    return CalculateOneImage_WhiteBalance(image, out, strength, cv::Rect());
}

// Full strength over an empty region. The strength is a fraction here, whereas the form holds a
// percentage that ProcessBatch divides by 100.
bool Dialog_batch_Rotation::CalculateOneImage_WhiteBalance(cv::Mat image, cv::Mat& out)
{
    return CalculateOneImage_WhiteBalance(image, out, 1.0, cv::Rect());
}

bool Dialog_batch_Rotation::CalculateOneImage(cv::Mat image, cv::Mat& out, Calculate::RotateMat_Choice preset, double angle,
                                              bool keepSize, int fillLevel, int depthCode, int colourCode)
{
    // The initialisers go by position and must follow the field order of RotationChainValues. The
    // leading false switches the white balance off, so this call only turns and converts.
    const RotationChainValues values{false, 0.9, cv::Rect(), preset, angle, keepSize, fillLevel, depthCode, colourCode};
    return Calculate::RotationChain_Apply(image, out, values);
}

void Dialog_batch_Rotation::ProcessBatch(BatchOutputKind kind)
{
    const cv::Mat reference = frame.MainImage();

    // Every option is read once, at the start of the run.
    RotationChainValues o;
    o.keepSize = !form->checkBox_increaseArea->isChecked();
    o.preset = form->comboBox_rotation->currentIndex();
    o.angle = form->doubleSpinBox_degrees->value();
    o.fill = form->spinBox_ADU->value();
    o.whiteBalance = form->radioButton_WB_ROI->isChecked() || form->radioButton_WB_all->isChecked();
    // Kept apart from o.whiteBalance because only the region choice needs a drawn rectangle; for
    // the whole image o.balanceRegion keeps its initial value.
    const bool balanceOnRegion = form->radioButton_WB_ROI->isChecked();
    o.balanceStrength = form->spinBox_WBstrength->value() / 100.0;
    // Both codes use 0 for keeping what the input has; 1 and 2 stand for 8 and 16 bits here, and
    // for mono and RGB on the next line.
    o.depthCode = form->radioButton_16bits->isChecked() ? 2 : form->radioButton_8bits->isChecked() ? 1 : 0;
    o.colourCode = form->radioButton_RGB->isChecked() ? 2 : form->radioButton_mono->isChecked() ? 1 : 0;
    // Video frames are always 8 bits.
    if (kind == BatchOutputKind::Avi)
        o.depthCode = 1;

    BatchRunSetup setup = RunSetup(kind);
    // Code 0 falls back on the reference image. A 16-bit mono reference with both codes at 0 gives
    // 1 channel and a depth of 16; choosing RGB makes it 3 channels.
    setup.frameChannels = o.colourCode == 2 ? 3 : o.colourCode == 1 ? 1 : reference.channels();
    setup.serDepth = o.depthCode == 2 ? 16 : o.depthCode == 1 ? 8 : reference.depth() == CV_16U ? 16 : 8;
    // The run reads setup's frame size once its checks have passed.
    BatchRunSetup* run = &setup;
    // Looks at the buttons rather than at o.depthCode, which an AVI run has already forced to 1.
    const bool nothingToDo = form->radioButton_Ignore1->isChecked() && o.angle == 0 && o.preset == kArbitraryOnly
                             && form->radioButton_ignore2->isChecked() && !o.whiteBalance;
    // The tests run from the cheapest to the trial turn, and the first one that fails ends the run
    // before any image is processed.
    setup.checkParameters = [this, &o, &reference, run, kind, nothingToDo, balanceOnRegion]() {
        if (balanceOnRegion) {
            Scene* scene = mainWindow->GetScene();
            // GetROI writes straight into the shared record, which is how the region reaches the
            // step.
            if (!scene || !scene->GetROI(o.balanceRegion)) {
                mainWindow->TextDisplayMsgBasic(
                    this, QStringLiteral(" User warning "),
                    QStringLiteral("Select an area (ROI) before White Balance adjustments !\nOr uncheck ; with ROI"),
                    QMessageBox::Warning);
                return false;
            }
        }
        // An AVI run goes on even with nothing chosen, since it still converts the frames to 8
        // bits.
        if (kind != BatchOutputKind::Avi && nothingToDo) {
            mainWindow->TextDisplayClear();
            frame.TextDisplay(QStringLiteral("Warning :   Batch nothing to do !"));
            return false;
        }
        // BMP and JPEG files hold 8 bits per channel, so an explicit 16-bit choice is refused for
        // them. SER and AVI runs skip this test.
        const QString suffix = frame.OutputText();
        if (kind == BatchOutputKind::ImageFiles && o.depthCode == 2
            && (suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg"))) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Velmorquasin warning "),
                                            QStringLiteral("File suffix is not for 16 bits output !\n"),
                                            QMessageBox::Warning);
            return false;
        }
        // A video needs its frame size up front, and a turn can change it, so the reference is
        // turned once and its result measured. Image files need no common size and skip the trial.
        if (kind != BatchOutputKind::ImageFiles) {
            // The frame size of the turn alone, as the chain makes it.
            RotationChainValues turn = o;
            // turn is a copy, so switching off the balance, fill and conversions leaves o intact
            // for the real run. The preset, the angle and keepSize, which shape the frame, are
            // kept.
            turn.whiteBalance = false;
            turn.fill = turn.depthCode = turn.colourCode = 0;
            cv::Mat trial;
            if (!Calculate::RotationChain_Apply(reference, trial, turn)) {
                mainWindow->GetOpenedStream()->TextDisplay(QStringLiteral("Error in :  RotateMat_Main !"));
                return false;
            }
            // Goes through the pointer into the setup object that is handed to Run below.
            run->frameSize = trial.size();
        }
        return true;
    };
    setup.step = [this, &o](const cv::Mat& image, cv::Mat& result) {
        bool balanced = false;
        // The chain reports the balance separately from its return value. A balance that could not
        // be made only brings a warning with the file name, and the image still counts as done if
        // the chain says so.
        const bool done = Calculate::RotationChain_Apply(image, result, o, &balanced);
        if (o.whiteBalance && !balanced)
            frame.TextDisplay(
                QStringLiteral("Warning : White Balance not done for :  %1").arg(frame.Runner().CurrentFile()));
        return done;
    };
    frame.Run(setup);
}
