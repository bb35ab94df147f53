// The image arithmetic panel: the image with a constant, or with a second
// file of the same type and size, in five operations.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Arithmetic.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Visu.h"

namespace {

const char* const kOpsGrey = "background-color: rgb(220, 220, 220)";

// Qt keeps override cursors on a stack, so the push here needs exactly one pop. Tying the pop to
// the destructor covers the early returns in AlgebraicOps_Calculate as well as its normal end.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The box is created without a parent. It gets its owner when the caller adds it to the grid laid
// out on the panel.
QGroupBox* FixedGroup(const QString& title, int width, int height)
{
    auto* box = new QGroupBox(title);
    box->setFixedSize(width, height);
    box->setStyleSheet(QLatin1String(kOpsGrey));
    return box;
}

// Six significant digits, not six decimals: 1234.5678 becomes "1234.57", and 1234567 becomes
// "1.23457e+06".
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

}  // namespace

// Builds the controls, takes a copy of the current image and only then connects the signals, so
// the default values set on the way trigger no handler. From there any change of a control goes to
// AlgebraicOps_Modify, which withdraws OK. AlgebraicOps_Calculate works from the copy, puts its
// result in the stream and gives OK back.
void userWidgets::CreateGUI_AlgebraicOps(bool was8bits)
{
    // Kept for AlgebraicOps_Calculate, which passes it on when the second operand is a file.
    algebraEightBits = was8bits;
    // Its Ok leaves the scene as it is.
    session = PanelSession::LeavingScene(this, mainWindow, QStringLiteral("---> OK :    Algebraic operation done !"));
    session->SetUpWindow(QSize(380, 350), was8bits ? QStringLiteral("Algebraic ops :   8 bits image  ( 0->255 )")
                                                   : QStringLiteral("Algebraic ops :  16 bits image  (0->65535 )"));

    QGroupBox* methodBox = FixedGroup(QStringLiteral(" Method "), 270, 130);
    // The position in this list is the operation's number. AlgebraicOps_Calculate casts it to
    // Calculate::ArithmeticOp and also uses it to index its two tables of result lines, so a
    // change of order here has to be made in all of them.
    const QString names[5] = {QStringLiteral("Addition"), QStringLiteral("Substraction"),
                              QStringLiteral("Multiplication"),
                              QStringLiteral("Division :    for FLAT, apply 'mean value' "),
                              QStringLiteral("Absolute Difference")};
    auto* methodColumn = new QVBoxLayout(methodBox);
    for (int i = 0; i < 5; ++i) {
        // Radio buttons exclude each other within one parent widget. The five methods share
        // methodBox while FILE and VALUE sit in applyBox, so the two choices stay independent
        // without a QButtonGroup.
        algebraMethods[i] = new ClassQRadioButton(names[i]);
        methodColumn->addWidget(algebraMethods[i]);
    }
    algebraMethods[0]->setChecked(true);

    QGroupBox* buttonBox = FixedGroup(QString(), 80, 130);
    algebraOk = new StandardButton(QStringLiteral("OK"), 55, 20);
    // There is no result to accept yet; only a completed AlgebraicOps_Calculate enables this
    // button.
    algebraOk->setEnabled(false);
    algebraCalculate = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(algebraCalculate);
    auto* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttonColumn = new QVBoxLayout(buttonBox);
    buttonColumn->addWidget(algebraOk);
    buttonColumn->addWidget(algebraCalculate);
    buttonColumn->addWidget(reset);
    buttonColumn->addWidget(cancel);
    buttonColumn->addSpacing(5);

    QGroupBox* applyBox = FixedGroup(QStringLiteral(" Apply "), 270, 55);
    algebraWithFile = new ClassQRadioButton(QStringLiteral("FILE"));
    algebraWithValue = new ClassQRadioButton(QStringLiteral("VALUE"));
    algebraWithValue->setChecked(true);
    algebraValue = new QDoubleSpinBox;
    algebraValue->setFixedSize(80, 22);
    algebraValue->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The lower bound of 0 keeps the operand from being negative; lowering a pixel goes through
    // the subtraction method instead.
    algebraValue->setRange(0, 100000);
    algebraValue->setSingleStep(1);
    algebraValue->setDecimals(3);
    algebraValue->setValue(0);
    auto* applyRow = new QHBoxLayout(applyBox);
    applyRow->addWidget(algebraWithFile);
    applyRow->addSpacing(15);
    applyRow->addWidget(algebraWithValue);
    applyRow->addWidget(algebraValue);

    algebraFileGroup = FixedGroup(QStringLiteral(" FILE and multipling FACTOR used after operation "), 360, 130);
    algebraLoad = new StandardButton(QStringLiteral("Load/Unload"), 80, 22);
    SetStyleButton_Standard(algebraLoad, 0, 0, 255);
    algebraLoad->setEnabled(false);
    algebraFactor = new QDoubleSpinBox;
    algebraFactor->setFixedSize(80, 22);
    algebraFactor->setStyleSheet(QStringLiteral("color: blue; background-color: white"));
    algebraFactor->setRange(0, 100000);
    algebraFactor->setSingleStep(0.1);
    algebraFactor->setDecimals(4);
    algebraFactor->setValue(1);
    algebraFactor->setEnabled(false);
    algebraFileName = new QLineEdit;
    algebraFileName->setMaximumWidth(380);
    algebraFileName->setReadOnly(true);
    algebraFileName->setStyleSheet(QStringLiteral("color: blue; background-color: white"));
    algebraFileName->setFixedHeight(22);
    auto* fileColumn = new QVBoxLayout(algebraFileGroup);
    fileColumn->setContentsMargins(9, 4, 9, 4);
    fileColumn->setSpacing(4);
    fileColumn->addWidget(new QLabel(QStringLiteral(" Multiplication by FILE  -->  output is normalized (before FACTOR)")));
    fileColumn->addWidget(algebraLoad);
    fileColumn->addWidget(algebraFactor);
    fileColumn->addWidget(algebraFileName);

    // The groups in their order; the apply row is narrowed to leave the
    // button column its width inside the window.
    auto* grid = new QGridLayout(this);
    grid->addWidget(methodBox, 0, 0);
    // Spans rows 0 and 1, beside both the method and the apply boxes. The widths of 270 and 80 add
    // up to 350 of the window's 380.
    grid->addWidget(buttonBox, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(applyBox, 1, 0);
    grid->addWidget(algebraFileGroup, 2, 0, 1, 2);

    // The clone is needed because assigning a cv::Mat only shares its pixels. Each calculation
    // starts again from this copy, so operations do not pile up: adding 10 twice in a row gives
    // the image plus 10, not plus 20.
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    // Everything is switched off first and the five wanted actions are switched on after it; the
    // other order would lose them.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {12, 10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    foreignClose = [this] { AlgebraicOps_Cancel(); };

    connect(algebraCalculate, &QPushButton::clicked, this, &userWidgets::AlgebraicOps_Calculate);
    connect(algebraOk, &QPushButton::clicked, this, &userWidgets::AlgebraicOps_Ok);
    connect(reset, &QPushButton::clicked, this, &userWidgets::AlgebraicOps_Reset);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::AlgebraicOps_Cancel);
    connect(algebraLoad, &QPushButton::clicked, this, &userWidgets::AlgebraicOps_LoadUnloadFile);
    // The released signal comes from the user's click and not from setChecked. The toggled signal
    // would run the handler twice per choice, once for the button going off and once for the one
    // going on.
    for (QRadioButton* button : algebraMethods)
        connect(button, &QRadioButton::released, this, &userWidgets::AlgebraicOps_Modify);
    connect(algebraWithFile, &QRadioButton::released, this, &userWidgets::AlgebraicOps_Modify);
    connect(algebraWithValue, &QRadioButton::released, this, &userWidgets::AlgebraicOps_Modify);
    connect(algebraValue, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::AlgebraicOps_Modify);
    connect(algebraFactor, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::AlgebraicOps_Modify);
    // Brings the enabled states in line with the defaults. With VALUE checked, the spin box and
    // Calculate are active and the file controls are not.
    AlgebraicOps_Modify();
    // Has to follow the call above, which has just disabled this group. The load button and the
    // factor stay disabled by their own flags. The next change made with VALUE checked disables
    // the group again.
    algebraFileGroup->setEnabled(true);
}

// Any changed setting makes the shown result out of date, so OK is withdrawn until the next
// calculation. The image on screen is not touched here.
void userWidgets::AlgebraicOps_Modify()
{
    algebraOk->setEnabled(false);
    const bool file = algebraWithFile->isChecked();
    algebraLoad->setEnabled(file);
    algebraValue->setEnabled(!file);
    algebraFactor->setEnabled(file);
    algebraFileGroup->setEnabled(file);
    // The file name doubles as the sign that a file is loaded. VALUE can always be calculated;
    // FILE only while the name is not empty.
    algebraCalculate->setEnabled(!file || !algebraFileName->text().isEmpty());
}

// Drops the previous file before asking for a new one. If the dialog call returns false, nothing
// is loaded any more, and this is how the same button unloads.
void userWidgets::AlgebraicOps_LoadUnloadFile()
{
    mainWindow->TextDisplayClear();
    algebraFileName->clear();
    algebraFloatInitial.release();
    algebraFloatFile.release();
    try {
        cv::Mat loaded;
        QString name;
        if (!mainWindow->LoadSameTypeAndSizeFrame_Dialog(this, initialImage.type(), initialImage.size(), loaded,
                                                         name)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR : different sizes or number of channnels"));
            algebraOk->setEnabled(false);
            algebraCalculate->setEnabled(false);
            return;
        }
        // Only the depth changes, not the number of channels, and no scaling is applied: a pixel
        // of 200 becomes 200.0. Both operands are converted together so that
        // AlgebraicOps_Calculate finds a matching pair.
        initialImage.convertTo(algebraFloatInitial, CV_32F);
        loaded.convertTo(algebraFloatFile, CV_32F);
        // This is the mean that the label of the Division method refers to. OpenCV keeps colour
        // channels in the order B, G, R, so the indices run 2, 1, 0 below to print them as RGB.
        const cv::Scalar mean = cv::mean(loaded);
        if (loaded.channels() == 3)
            TextDisplay_MainWindow(QStringLiteral("Mean of image loaded (RGB)  :   %1     %2     %3")
                                       .arg(Number(mean[2]), Number(mean[1]), Number(mean[0])));
        else
            TextDisplay_MainWindow(QStringLiteral("Mean of image loaded :   %1").arg(Number(mean[0])));
        // Set only after both conversions have succeeded, since a name that is not empty lets
        // AlgebraicOps_Modify enable Calculate.
        algebraFileName->setText(QFileInfo(name).fileName());
        algebraCalculate->setEnabled(true);
    } catch (const std::exception&) {
        algebraFloatInitial.release();
        algebraFloatFile.release();
        algebraFileName->clear();
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in AlgebraicOps_LoadUnloadFile "), QMessageBox::Critical,
                                        QPoint(500, 190));
    }
}

// A constant is applied to initialImage itself, a file to the pair of float images. When the
// arithmetic returns false, the function leaves with the current image and the OK button as they
// were.
void userWidgets::AlgebraicOps_Calculate()
{
    WaitCursor cursor;
    mainWindow->TextDisplayClear();
    try {
        const double v = std::abs(algebraValue->value());
        const double f = std::abs(algebraFactor->value());
        int method = 0;
        for (int i = 0; i < 5; ++i)
            if (algebraMethods[i]->isChecked())
                method = i;
        const auto op = static_cast<Calculate::ArithmeticOp>(method);
        cv::Mat result;
        QString line;
        if (algebraWithValue->isChecked()) {
            // An overflow changes only the message. The result is still displayed and can still be
            // accepted.
            bool overflow = false;
            if (!Calculate::Arithmetic_WithValue(initialImage, result, op, v, overflow))
                return;
            static const char* const kLines[5] = {"Done :    Addition of  %1", "Done :    Substraction of  %1",
                                                  "Done :    Mutiplication by  %1", "Done :     Division by  %1",
                                                  "Done :     Absolute difference with  %1"};
            line = overflow ? QStringLiteral("Done :     but Division overflow !")
                            : QString::fromLatin1(kLines[method]).arg(Number(v));
        } else {
            // Both are empty until a load succeeds, and the first one is empty again after an
            // exception in this function.
            if (algebraFloatFile.empty() || algebraFloatInitial.empty()) {
                TextDisplay_MainWindow(QStringLiteral("FILE non valid ! "));
                return;
            }
            // Starts as the entered factor and is handed to the call. The result line prints what
            // it holds afterwards, so an adjusted factor is the one reported.
            double scale = f;
            if (!Calculate::Arithmetic_WithImage(algebraFloatInitial, algebraFloatFile, result, op, f, algebraEightBits,
                                                 scale))
                return;
            static const char* const kLines[5] = {
                "Done :     Addition of 2 images with multiplying factor =  %1",
                "Done :     Substraction of 2 images with multiplying factor =  %1",
                "Done :     Multiplication of 2 images with multiplying factor =  %1",
                "Done :     Division of 2 images with devide factor =  %1",
                "Done :     Absolute difference of 2 images with multiplying factor =  %1"};
            line = QString::fromLatin1(kLines[method]).arg(Number(scale));
        }
        OpenedStream* stream = mainWindow->GetOpenedStream();
        // The assignment shares the pixels of the local result, and reference counting keeps them
        // alive after it goes out of scope. It comes first because the display calls below read
        // the image from the stream.
        stream->currentImage = result;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
        mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        // Reached only once the display calls have returned, so an exception in them does not
        // enable OK.
        algebraOk->setEnabled(true);
        TextDisplay_MainWindow(line);
    } catch (const std::exception&) {
        // With this operand gone, a calculation with FILE stops at the check above until a file is
        // loaded again. VALUE still works, as it reads initialImage.
        algebraFloatInitial.release();
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in AlgebraicOps_Calculate "),
                                        QMessageBox::Critical, QPoint(500, 190));
        // The cursor object outlives the try block. Its override was popped so that the message
        // box shows a normal pointer, and is pushed again here so that the destructor has one to
        // pop.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

// Computes nothing: the result has been the stream's current image since AlgebraicOps_Calculate.
void userWidgets::AlgebraicOps_Ok()
{
    session->Ok();
}

// OK is withdrawn because the calculated result is being given up. The display is cleared before
// the message is written, which would otherwise be wiped with the rest.
void userWidgets::AlgebraicOps_Reset()
{
    algebraOk->setEnabled(false);
    UpdateInitialScene();
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("RESET done !"));
}
