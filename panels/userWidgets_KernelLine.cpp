// The line-kernel maker: a short blurred line of a chosen length and angle,
// shown as the current image and saved as a kernel file for the
// convolution and deconvolution tools.
#include "panels/userWidgets.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/WindowFrame.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/SpinBoxRounding.h"
#include "calculate/Calculate_Psf.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

}  // namespace

// This panel uses no PanelSession. Each change of length or angle rebuilds the kernel and makes it
// the main window's current image, and Save later writes that image, so what is saved is what is
// shown.
void userWidgets::CreateGUI_KernelLine()
{
    setFixedSize(320, 110);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    setWindowTitle(QStringLiteral(" 16 bits Line Kernel "));

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(235, 10, 80, 90);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    auto* save = new StandardButton(QStringLiteral("Save"), 55, 20);
    auto* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    auto* column = new QVBoxLayout(buttons);
    column->addWidget(save);
    column->addWidget(reset);
    column->addWidget(exit);

    auto* values = new QGroupBox(QStringLiteral(" Length  and   Angle "), this);
    values->setGeometry(10, 10, 220, 55);
    values->setStyleSheet(QLatin1String(kGroupGrey));
    kernelLineLength = new QSpinBox;
    kernelLineLength->setFixedSize(65, 22);
    kernelLineLength->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    kernelLineLength->setFocusPolicy(Qt::ClickFocus);
    // Both limits are odd, so raising an even entry by one stays in range: 98 becomes 99. Steps of
    // 2 from the odd start value of 15 stay odd as well.
    kernelLineLength->setRange(1, 99);
    kernelLineLength->setSingleStep(2);
    kernelLineLength->setValue(15);
    // The length is made odd at each change: a typed "20" must reach it whole.
    SpinBox_RoundWhenEditingFinishes(kernelLineLength);
    kernelLineAngle = new QDoubleSpinBox;
    kernelLineAngle->setFixedSize(65, 22);
    kernelLineAngle->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    kernelLineAngle->setFocusPolicy(Qt::ClickFocus);
    // With tracking on, the angle reports each change while it is being typed, so the line follows
    // the keystrokes.
    kernelLineAngle->setKeyboardTracking(true);
    kernelLineAngle->setSuffix(QStringLiteral(" °"));
    kernelLineAngle->setDecimals(1);
    kernelLineAngle->setRange(-90.0, 90.0);
    kernelLineAngle->setSingleStep(2.0);
    kernelLineAngle->setValue(0.0);
    auto* row = new QHBoxLayout(values);
    row->addSpacing(5);
    row->addWidget(kernelLineLength);
    row->addSpacing(25);
    row->addWidget(kernelLineAngle);

    auto* unitsBox = new QGroupBox(this);
    unitsBox->setGeometry(10, 65, 220, 35);
    unitsBox->setStyleSheet(QLatin1String(kGroupGrey));
    auto* units = new QLabel(QStringLiteral("        Pixels                      Degrees"));
    units->setFixedWidth(200);
    auto* unitsRow = FilterPanel_RowLayout(unitsBox);
    unitsRow->addWidget(units);

    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {ContextAction_Histogram, ContextAction_ZoomRoi, ContextAction_CenterView})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    // The first kernel is computed by hand, because the start values were set before any signal
    // was connected and so triggered nothing.
    KernelLine_Calculate();

    connect(save, &QPushButton::clicked, this, &userWidgets::KernelLine_Save);
    connect(reset, &QPushButton::clicked, this, &userWidgets::KernelLine_Reset);
    connect(exit, &QPushButton::clicked, this, &userWidgets::Kernel_Exit);
    // The length goes through its own slot, which makes it odd first. The angle needs no
    // correction and goes straight to KernelLine_Calculate, which takes no argument, so Qt drops
    // the value.
    connect(kernelLineLength, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::KernelLine_SpinBoxCalculate);
    connect(kernelLineAngle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::KernelLine_Calculate);
}

void userWidgets::KernelLine_Calculate()
{
    const cv::Mat kernel = Calculate::KernelLine_Image16(kernelLineLength->value(), kernelLineAngle->value());
    // An empty result leaves the current image and the view as they were.
    if (kernel.empty())
        return;
    mainWindow->Set_CurrentImageAndInfos(kernel, true, true);
    // The stored image is fetched after it has been set, so the scene size, display and zoom all
    // work from what the main window now holds, not from the local kernel.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    mainWindow->AdjustSceneSize_ForMat(current);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(current, true, false);
    mainWindow->GetVisu()->LockVisuSlots(false);
    mainWindow->ZoomFullScreenAdjust(current, true);
}

void userWidgets::KernelLine_SpinBoxCalculate(int value)
{
    // The line needs an odd length; the raised value calls this slot again.
    if (value % 2 == 0) {
        // Typing 20 sets 21, which runs this slot again at once and computes there. The return
        // then stops the outer call from computing the same line a second time.
        kernelLineLength->setValue(value + 1);
        return;
    }
    KernelLine_Calculate();
}

void userWidgets::KernelLine_Reset()
{
    // Both boxes are changed silently and one calculation follows, so no line is drawn with a new
    // length and an old angle. The explicit call also redraws when the values were already 15 and
    // 0.
    const bool lengthBlocked = kernelLineLength->blockSignals(true);
    const bool angleBlocked = kernelLineAngle->blockSignals(true);
    kernelLineLength->setValue(15);
    kernelLineAngle->setValue(0.0);
    kernelLineLength->blockSignals(lengthBlocked);
    kernelLineAngle->blockSignals(angleBlocked);
    KernelLine_Calculate();
}

void userWidgets::KernelLine_Save()
{
    // The cast cuts the angle towards zero, so length 15 at 12.5 degrees proposes
    // KernelLine_sz15_angle12.png, the same name as for 12.0 degrees.
    const QString proposed = mainWindow->DialogStartFolder() +
                             QStringLiteral("/KernelLine_sz%1_angle%2.png")
                                 .arg(kernelLineLength->value())
                                 .arg(static_cast<int>(kernelLineAngle->value()));
    QString chosen;
    // When nothing was saved, the panel stays open with its values, and chosen is not used.
    if (!mainWindow->SaveMatToFile_withDialog(this, mainWindow->GetOpenedStream()->currentImage, proposed, chosen)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :    file not saved !"));
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("---> OK :   Kernel Line saved :   %1").arg(chosen));
    QMessageBox question(QMessageBox::Question, QStringLiteral(" Open Kernel File ? "),
                         QStringLiteral("This will close Dialog !"), QMessageBox::Yes | QMessageBox::No, this);
    WindowFrame_Set(&question, MessageBoxFlags());
    // No is the default, so pressing Enter keeps the panel open. Any answer but Yes ends here,
    // with the file already saved.
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return;
    // The saved file replaces the generated kernel as the opened image, so the current image is
    // fetched anew for the zoom. Closing comes last, once the panel has no more work for the main
    // window.
    mainWindow->GetDisplayOneFileFromDisk(chosen);
    mainWindow->TextDisplay(QStringLiteral("---> Ok :    Kernel Line loaded "));
    mainWindow->ZoomFullScreenAdjust(mainWindow->GetOpenedStream()->currentImage, true);
    close();
}

void userWidgets::Kernel_Exit()
{
    // Exit shares its closing code with another panel, so a change in LRGB2RGB_Exit reaches this
    // one too.
    LRGB2RGB_Exit();
}
