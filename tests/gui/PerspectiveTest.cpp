// The perspective dialog through its menu action and its form: refusals, the
// corner step by image size, the fill by depth, the warp against OpenCV's
// Python binding, the framed-only state, the corner resets, Reset and Ok.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "dialogs/Perspective.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "support/ExternalTools.h"
#include "ui_MainWindow.h"
#include "ui_Perspective.h"

namespace {

// The correction written with OpenCV's Python binding on the corner rule:
// sources at W and H minus the offsets, destinations at W - 1 and H - 1.
const char* const kReferenceScript = R"(import sys
import cv2, numpy as np
src = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED)
o = [float(v) for v in sys.argv[3:11]]
fill = float(sys.argv[11])
h, w = src.shape[:2]
frm = np.float32([[-o[0], -o[1]], [w - o[2], -o[3]], [w - o[4], h - o[5]], [-o[6], h - o[7]]])
to = np.float32([[0, 0], [w - 1, 0], [w - 1, h - 1], [0, h - 1]])
m = cv2.getPerspectiveTransform(frm, to)
out = cv2.warpPerspective(src, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT,
                          borderValue=(fill, fill, fill, fill))
cv2.imwrite(sys.argv[2], out)
)";

class PerspectiveTest : public PanelTest
{
protected:
    // Triggers the menu action and then searches for the dialog, so a refused opening comes back
    // as null. Callers assert on the result before they touch the form.
    Perspective* Open()
    {
        window->Form()->actionPerspective->trigger();
        return Find();
    }
    Perspective* Find()
    {
        // A dialog that was closed can still be a child of the window until it is deleted, so only
        // a visible one counts as open.
        for (Perspective* d : window->findChildren<Perspective*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    static Ui::Perspective* F(Perspective* d) { return d->Form(); }
    // Packs the button states into one list so that a single comparison covers them. The order is
    // Ok enabled, Reset enabled, preview enabled, preview checked.
    static QList<bool> States(Perspective* d)
    {
        return {F(d)->pushButton_Ok->isEnabled(), F(d)->pushButton_Reset->isEnabled(),
                F(d)->checkBox_preview->isEnabled(), F(d)->checkBox_preview->isChecked()};
    }
    void Close(Perspective* d, QPushButton* button)
    {
        // The guard turns null when the dialog is destroyed, so Close waits for the deletion and
        // not just for the hiding. The caller's pointer dangles afterwards and has to be fetched
        // again with Open.
        QPointer<Perspective> guard(d);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    // Offsets are x, y pairs in the order top left, top right, bottom right, bottom left, as the
    // script reads them. An empty result means the script gave no image, with the reason in error.
    cv::Mat Reference(const cv::Mat& image, const std::array<int, 8>& offsets, int fill, QString& error)
    {
        QStringList arguments;
        for (int v : offsets)
            arguments << QString::number(v);
        // The fill must follow the eight offsets, because the script takes them from arguments 3
        // to 10 and the fill from argument 11.
        arguments << QString::number(fill);
        return SystemPython_ImageThroughScript(folder.path(), kReferenceScript, image, arguments, error);
    }
};

struct StepCase {
    int side, step, increment;
};

class PerspectiveStepTest : public ::testing::TestWithParam<StepCase>
{
};

}  // namespace

TEST_P(PerspectiveStepTest, CornerStepBySmallerSide)
{
    int step = 0, increment = 0;
    Perspective::StepsForSide(GetParam().side, step, increment);
    EXPECT_EQ(step, GetParam().step);
    EXPECT_EQ(increment, GetParam().increment);
}

// The sides sit on both edges of each threshold: 10, 30, 100, 300, 1000 and 4000. For example 99
// still gives step 5 with increment 1, while 100 gives 15 with increment 5.
INSTANTIATE_TEST_SUITE_P(Sides, PerspectiveStepTest,
                         ::testing::Values(StepCase{9, 1, 1}, StepCase{10, 2, 1}, StepCase{29, 2, 1},
                                           StepCase{30, 5, 1}, StepCase{99, 5, 1}, StepCase{100, 15, 5},
                                           StepCase{299, 15, 5}, StepCase{300, 30, 10}, StepCase{999, 30, 10},
                                           StepCase{1000, 100, 20}, StepCase{3999, 100, 20},
                                           StepCase{4000, 300, 50}));

TEST_F(PerspectiveTest, RefusalsAndAStreamFrame)
{
    window->Form()->actionPerspective->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR :   load a file !"));
    // Only the width is too small here, 9 against a height of 40, so the refusal has to come from
    // the smaller side.
    ASSERT_TRUE(LoadImage(cv::Mat(40, 9, CV_8UC1, cv::Scalar(7)), QStringLiteral("narrow.png")));
    window->Form()->actionPerspective->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR :   image too small for method < 10 pixels"));

    // The frame on screen of a video is corrected too.
    ASSERT_TRUE(LoadStream(3, 64, 48));
    Perspective* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral(" Perspective "));
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(PerspectiveTest, OpeningStepsAndFillByDepth)
{
    ASSERT_TRUE(LoadImage(cv::Mat(1500, 2000, CV_8UC1, cv::Scalar(90)), QStringLiteral("big.png")));
    Perspective* d = Open();
    ASSERT_NE(d, nullptr);
    // A fresh dialog has nothing to keep or reset. Preview is ticked but cannot be switched until
    // a corner has moved.
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, true}));
    // The smaller side is 1500, which falls in the 1000 to 3999 band: step 100, with the step box
    // itself moving by 20.
    EXPECT_EQ(F(d)->spinBox_step->value(), 100);
    EXPECT_EQ(F(d)->spinBox_step->singleStep(), 20);
    EXPECT_EQ(F(d)->spinBox_B2Y->singleStep(), 100);
    EXPECT_EQ(F(d)->label_intensity->text(), QStringLiteral("Fill intensity   0 -> 255"));
    EXPECT_EQ(F(d)->spinBox_intensity->maximum(), 255);
    // One sixteenth of the depth's range: 256 / 16 = 16 here, and 65536 / 16 = 4096 for the 16-bit
    // image below.
    EXPECT_EQ(F(d)->spinBox_intensity->singleStep(), 16);

    // The step box sets the corners' step; Reset puts the box back only.
    F(d)->spinBox_step->setValue(7);
    EXPECT_EQ(F(d)->spinBox_T1X->singleStep(), 7);
    F(d)->spinBox_T1X->stepUp();
    Settle();
    EXPECT_EQ(F(d)->spinBox_T1X->value(), 7);
    QTest::mouseClick(F(d)->pushButton_Reset, Qt::LeftButton);
    EXPECT_EQ(F(d)->spinBox_T1X->value(), 0);
    EXPECT_EQ(F(d)->spinBox_step->value(), 100);
    EXPECT_EQ(F(d)->spinBox_T1X->singleStep(), 7);
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, true}));
    Close(d, F(d)->pushButton_Cancel);

    ASSERT_TRUE(LoadImage(cv::Mat(480, 640, CV_16UC3, cv::Scalar(9000, 8000, 7000)), QStringLiteral("c.tif")));
    d = Open();
    ASSERT_NE(d, nullptr);
    // Now the smaller side is 480, in the 300 to 999 band, so a reopened dialog takes its steps
    // from the new image.
    EXPECT_EQ(F(d)->spinBox_step->value(), 30);
    EXPECT_EQ(F(d)->spinBox_step->singleStep(), 10);
    EXPECT_EQ(F(d)->label_intensity->text(), QStringLiteral("Fill intensity   0 -> 65535"));
    EXPECT_EQ(F(d)->spinBox_intensity->maximum(), 65535);
    EXPECT_EQ(F(d)->spinBox_intensity->singleStep(), 4096);

    // A colour image is filled with grey.
    F(d)->spinBox_intensity->setValue(20000);
    // Moving the top left source corner to x = -200 makes the output near (1,1) sample left of the
    // image, where only fill exists. The pixel at row 400, column 600 still samples inside it.
    F(d)->spinBox_T1X->setValue(200);
    Settle();
    EXPECT_EQ(Current().at<cv::Vec3w>(1, 1), cv::Vec3w(20000, 20000, 20000));
    EXPECT_EQ(Current().at<cv::Vec3w>(400, 600), cv::Vec3w(9000, 8000, 7000));
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(PerspectiveTest, OneCornerMovedMatchesTheIndependentWarp)
{
    const cv::Mat image = TestImage_Ramp(300, 200, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    Perspective* d = Open();
    ASSERT_NE(d, nullptr);
    // A grey fill makes uncovered pixels differ from the black that a zero fill would give, and
    // the reference is built with the same 128.
    F(d)->spinBox_intensity->setValue(128);
    Settle();
    struct Case {
        QSpinBox* box;
        std::array<int, 8> offsets;
    };
    const std::vector<Case> cases = {{F(d)->spinBox_T1X, {100, 0, 0, 0, 0, 0, 0, 0}},
                                     {F(d)->spinBox_T2X, {0, 0, 100, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        // Sets both boxes on each pass, so the corner moved by the previous case goes back to 0
        // and only one offset is active.
        for (QSpinBox* box : {F(d)->spinBox_T1X, F(d)->spinBox_T2X})
            box->setValue(box == c.box ? 100 : 0);
        Settle();
        EXPECT_EQ(States(d), (QList<bool>{true, true, true, true}));
        QString error;
        const cv::Mat reference = Reference(image, c.offsets, 128, error);
        ASSERT_FALSE(reference.empty()) << error.toStdString();
        // One level of difference is allowed for rounding between the two warps.
        EXPECT_LE(TestImage_MaxDiff(Current(), reference), 1.0);
    }
    // P1 pulled out leaves a filled wedge at the top left; P2 pushed in none at the top right.
    EXPECT_NE(Current().at<cv::Vec3b>(0, 299), cv::Vec3b(128, 128, 128));

    // Preview off shows the initial image, Ok and Reset off; on again gives them back.
    QTest::mouseClick(F(d)->checkBox_preview, Qt::LeftButton);
    EXPECT_EQ(States(d), (QList<bool>{false, false, true, false}));
    QTest::mouseClick(F(d)->checkBox_preview, Qt::LeftButton);
    EXPECT_EQ(States(d), (QList<bool>{true, true, true, true}));
    Close(d, F(d)->pushButton_Cancel);
    // Cancel has to bring back the loaded pixels exactly, although a corrected preview was on
    // display.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

TEST_F(PerspectiveTest, FramedOnlyCornerResetsAndOkAtAScale)
{
    const cv::Mat image = TestImage_Ramp(120, 80, CV_16UC1);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("g.tif")));
    Perspective* d = Open();
    ASSERT_NE(d, nullptr);
    F(d)->spinBox_intensity->setValue(4096);
    F(d)->Slider_scale->setValue(50);
    Settle();
    // Half size, centred in the fill; not offered to keep.
    EXPECT_EQ(Current().size(), image.size());
    // At 50% the 120 x 80 image takes 60 x 40 pixels in the middle, about columns 30 to 90 and
    // rows 20 to 60. Both far corners are therefore fill, and the centre is picture.
    EXPECT_EQ(Current().at<ushort>(0, 0), 4096);
    EXPECT_EQ(Current().at<ushort>(79, 119), 4096);
    EXPECT_NE(Current().at<ushort>(40, 60), 4096);
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, true}));

    // Reset_3 clears P4, Reset_4 clears P3.
    F(d)->spinBox_B1X->setValue(5);
    F(d)->spinBox_B1Y->setValue(6);
    F(d)->spinBox_B2X->setValue(7);
    F(d)->spinBox_B2Y->setValue(8);
    Settle();
    QTest::mouseClick(F(d)->pushButton_Reset_3, Qt::LeftButton);
    EXPECT_EQ(QList<int>({F(d)->spinBox_B1X->value(), F(d)->spinBox_B1Y->value(), F(d)->spinBox_B2X->value(),
                          F(d)->spinBox_B2Y->value()}),
              QList<int>({0, 0, 7, 8}));
    QTest::mouseClick(F(d)->pushButton_Reset_4, Qt::LeftButton);
    EXPECT_EQ(F(d)->spinBox_B2X->value(), 0);
    EXPECT_EQ(F(d)->spinBox_B2Y->value(), 0);
    // All corners are back at 0 while the scale is still 50, and the scale alone does not enable
    // Ok.
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, true}));

    F(d)->Slider_scale->setValue(70);
    // A moved corner is what makes the result one that Ok can keep; the 70% scale then goes into
    // it and into the log line.
    F(d)->spinBox_T2Y->setValue(10);
    Settle();
    // Current returns a reference to the stream's own matrix, so a deep copy is needed to compare
    // the pixels from before and after Ok.
    const cv::Mat result = Current().clone();
    Close(d, F(d)->pushButton_Ok);
    EXPECT_EQ(LogLines().back(), QStringLiteral("---> Ok :   Perspective done :  scale  70%"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
}
