// The line-kernel maker: kernel sizes, the odd-length rule, Save with its
// proposed name and question, and Exit.
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSpinBox>
#include <opencv2/core.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Psf.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"

namespace {

class KernelLinePanelTest : public PanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionKernel_Line_generate_triggered"); }
};

// Each change of a spin box must redraw the kernel at once: the displayed image is compared with
// what KernelLine_Image16 gives for the same length and angle.
TEST_F(KernelLinePanelTest, SizesFollowTheLengthAndTheLengthStaysOdd)
{
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" 16 bits Line Kernel "));
    // The side of the image is the line's length plus 4: 15 gives 19, and below 21 gives 25 and 1
    // gives 5.
    ASSERT_EQ(Current().size(), cv::Size(19, 19));
    EXPECT_EQ(Current().type(), CV_16UC1);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Calculate::KernelLine_Image16(15, 0.0)));
    double minimum = 0.0, maximum = 0.0;
    cv::minMaxLoc(Current(), &minimum, &maximum);
    EXPECT_EQ(maximum, 65535.0);
    // Horizontal at 0 degrees: the centre row is brighter than the centre column's ends.
    EXPECT_GT(Current().at<ushort>(9, 3), Current().at<ushort>(3, 9));

    // An even length moves up to the next odd one, which gives the line a centre pixel.
    panel->kernelLineLength->setValue(20);
    EXPECT_EQ(panel->kernelLineLength->value(), 21);
    EXPECT_EQ(Current().size(), cv::Size(25, 25));
    panel->kernelLineLength->setValue(1);
    EXPECT_EQ(Current().size(), cv::Size(5, 5));
    panel->kernelLineAngle->setValue(90.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Calculate::KernelLine_Image16(1, 90.0)));

    panel->KernelLine_Reset();
    EXPECT_EQ(panel->kernelLineLength->value(), 15);
    EXPECT_EQ(panel->kernelLineAngle->value(), 0.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Calculate::KernelLine_Image16(15, 0.0)));

    Click(panel, QStringLiteral("Exit"));
    EXPECT_TRUE(WaitPanelClosed());
    // The kernel was only on display in the panel: after Exit nothing counts as loaded.
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
}

TEST_F(KernelLinePanelTest, SaveProposesItsNameAndYesLoadsTheSavedFile)
{
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->kernelLineAngle->setValue(-12.5);
    // A deep copy, so that nothing done to the displayed image later can alter the reference for
    // the last comparison.
    const cv::Mat kernel = Current().clone();

    // Cancelled: nothing saved, the panel stays.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :    file not saved !")));

    QString proposed;
    // Builds a step for the modal script. The path is copied because the step runs after choose
    // has returned; proposed is held by reference and must outlive the step.
    auto choose = [&proposed](const QString& path) -> ModalScript::Step {
        return [&proposed, path](QWidget* box) {
            if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
                proposed = dialog->selectedFiles().value(0);
                GuiTest_ChooseFileAndAccept(dialog, path);
            }
        };
    };
    const QString path = folder.file(QStringLiteral("line.png"));
    // A second name, because line.png exists after the first save and choosing it again could
    // bring a replace question for which the script has no step.
    const QString second = folder.file(QStringLiteral("line2.png"));
    // No keeps the panel open.
    ASSERT_TRUE(RunWith({choose(path), Answer(QMessageBox::No)}, [&] { Click(panel, QStringLiteral("Save")); }));
    // The name carries the length and the whole degrees of the angle: -12.5 appears as -12.
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("KernelLine_sz15_angle-12.png"));
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(window->DialogStartFolder()).absoluteFilePath());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Kernel Line saved :   %1").arg(path)));
    EXPECT_FALSE(window->toolPanel.isNull());

    ASSERT_TRUE(RunWith({choose(second), Answer(QMessageBox::Yes)}, [&] { Click(panel, QStringLiteral("Save")); }));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> Ok :    Kernel Line loaded ")));
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    // PNG keeps 16-bit samples without loss, so the reloaded file must equal the kernel exactly.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), kernel));
}

}  // namespace
