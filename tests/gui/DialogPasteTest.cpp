// The paste dialog through Edit > Paste, Shift+V and its form: the refusals,
// the composite rules as a table of the worked values, the type conversions,
// the moves, the double-click placement, Ok and its undo step.
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "dialogs/DialogPaste.h"
#include "io/UndoRedoHistory.h"
#include "ui_DialogPaste.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Drives the dialog through the real main window. Open() and Find() hand back a dialog that the
// window owns, F() reaches its form, and Close() ends its life, so a test must not touch the
// pointer after Close().
class DialogPasteTest : public PanelTest
{
protected:
    // Triggering the action returns nullptr when the paste is refused, so callers assert on the
    // result before using it.
    DialogPaste* Open()
    {
        window->Form()->actionPaste->trigger();
        return Find();
    }
    // Only a visible dialog counts: a closed one can stay a child of the window until it is
    // deleted.
    DialogPaste* Find()
    {
        for (DialogPaste* d : window->findChildren<DialogPaste*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    static Ui::DialogPaste* F(DialogPaste* d) { return d->Form(); }
    // The dialog is deleted on closing, possibly later from the event loop, hence the wait on a
    // QPointer that becomes null by itself. A failed ASSERT leaves only this helper, not the
    // calling test.
    void Close(DialogPaste* d, QPushButton* button)
    {
        QPointer<DialogPaste> guard(d);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    // Columns: the value of each column is its index (mod the depth's range).
    static cv::Mat Columns(int width, int height, int type, int start = 0)
    {
        // Only 8-bit and 16-bit unsigned depths fit, because any depth other than CV_8U is written
        // as ushort. All the channels of a pixel get the same value.
        cv::Mat image(height, width, type);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < image.channels(); ++c) {
                    // The 8-bit values wrap, so start + x = 256 gives 0 again. Columns are told
                    // apart by value only within a span of 256.
                    if (image.depth() == CV_8U)
                        image.ptr<uchar>(y)[x * image.channels() + c] = uchar((start + x) % 256);
                    else
                        image.ptr<ushort>(y)[x * image.channels() + c] = ushort(start + x);
                }
        return image;
    }
};

// One row of the CompositeRules table: the two images, the values typed into the form and the
// check of the result.
struct PasteCase {
    const char* name;
    cv::Mat image;
    cv::Mat paste;
    // Top left corner of the paste in image pixels; it may be negative or lie outside the image.
    int x, y;
    double scale, gain;
    // The offset is added in grey levels and the opacity is a percentage, 100 replacing the image
    // completely.
    int offset, opacity;
    // What the composite must be, from the initial image and the paste.
    std::function<void(const cv::Mat& image, const cv::Mat& paste, const cv::Mat& result)> check;
    // Expected state of the Ok button after the composite. False also means that X must have gone
    // back to 0.
    bool okAfter = true;
};

}  // namespace

TEST_F(DialogPasteTest, RefusalsAndOpening)
{
    // With no image loaded the action is silent: no dialog and no new log line. With an image but
    // nothing copied, the refusal is logged.
    const int lines = LogLines().size();
    window->Form()->actionPaste->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().size(), lines);

    ASSERT_TRUE(LoadImage(cv::Mat(30, 40, CV_16UC1, cv::Scalar(1000)), QStringLiteral("g.tif")));
    window->Form()->actionPaste->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().back(), QStringLiteral("Warning :   do a  Copy before Paste ! "));

    // Shift+V opens it; a 16-bit image offers the wide offset range.
    window->CopyBuffer() = cv::Mat(7, 9, CV_8UC3, cv::Scalar(1, 2, 3));
    PressKeys(QStringLiteral("Shift+V"));
    DialogPaste* d = Find();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Paste image 16 bits :  9 x 7 pixels"));
    // The range follows the 16-bit image and not the 8-bit paste. The title above likewise gives
    // the image's depth but the paste's size, width first.
    EXPECT_EQ(F(d)->spinBox_offset->minimum(), -65535);
    EXPECT_EQ(F(d)->spinBox_offset->maximum(), 65535);
    EXPECT_EQ(F(d)->spinBox_offset->singleStep(), 256);
    // Opening alone places nothing, so there is nothing to accept yet.
    EXPECT_FALSE(F(d)->pushButton_1->isEnabled());
    // While the dialog is open the scene waits for a click position and the file menu is locked.
    // Closing must restore both, or the window would stay in paste mode.
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::ClickPosition));
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    Close(d, F(d)->pushButton_4);
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::Rect));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());

    // A stream loaded: nothing.
    ASSERT_TRUE(LoadStream());
    // Counted again after loading, so that lines logged by the load itself do not disturb the
    // comparison.
    const int streamLines = LogLines().size();
    window->Form()->actionPaste->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().size(), streamLines);
}

TEST_F(DialogPasteTest, CompositeRules)
{
    // Copying a cv::Mat shares its pixels, so all the cases using grey8 hold the same buffer and
    // must only read it.
    const cv::Mat grey8(40, 60, CV_8UC1, cv::Scalar(10));
    // Worked values for the short checks: at 50% opacity, (200 + 10) / 2 = 105. For 16 bits into
    // 8, 25829 / 257 is about 100.5 and must round to 101, where truncating would give 100. For 8
    // bits into 16, 100 * 257 = 25700. Opacity 0 leaves the pixels alone yet still enables Ok.
    const std::vector<PasteCase> cases = {
        {"gain saturates before the offset", grey8, cv::Mat(5, 5, CV_8UC1, cv::Scalar(200)), 3, 4, 1.0, 2.0, -100, 100,
         [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) {
             // 200 * 2 = 400 is cut to 255, then 255 - 100 = 155. Applying the offset before the
             // cut would give 300, shown as 255. Note that at() takes the row first, so X 3 and Y
             // 4 read as (4, 3).
             EXPECT_EQ(r.at<uchar>(4, 3), 155);
             EXPECT_EQ(r.at<uchar>(8, 7), 155);
             // One pixel past the 5 x 5 paste on both axes, so still the image's 10.
             EXPECT_EQ(r.at<uchar>(9, 8), 10);
         }},
        {"a negative X cuts the left part", cv::Mat(40, 120, CV_8UC1, cv::Scalar(250)), Columns(100, 10, CV_8UC1), -30,
         0, 1.0, 1.0, 0, 100,
         [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) {
             // Column 30 of the paste lands on column 0, so 100 - 30 = 70 columns remain and the
             // last one, 99, sits at column 69.
             EXPECT_EQ(r.at<uchar>(0, 0), 30);
             EXPECT_EQ(r.at<uchar>(9, 69), 99);
             EXPECT_EQ(r.at<uchar>(9, 70), 250);
             EXPECT_EQ(r.at<uchar>(10, 0), 250);
         }},
        {"wider than the image", grey8, Columns(200, 50, CV_8UC1), -30, 0, 1.0, 1.0, 0, 100,
         [](const cv::Mat& image, const cv::Mat& paste, const cv::Mat& r) {
             EXPECT_EQ(r.size(), image.size());
             // The paste overflows on the left, the right and the bottom; what remains is its
             // window starting at column 30, of the image's 60 x 40 size.
             EXPECT_TRUE(Calculate::Mat_IsEqual(r, paste(cv::Rect(30, 0, 60, 40))));
         }},
        {"X beyond the right edge goes back", grey8, cv::Mat(5, 5, CV_8UC1, cv::Scalar(99)), 60, 0, 1.0, 1.0, 0, 100,
         [](const cv::Mat& image, const cv::Mat&, const cv::Mat& r) { EXPECT_TRUE(Calculate::Mat_IsEqual(r, image)); },
         false},
        {"a tiny scale pastes at its own size", grey8, Columns(15, 15, CV_8UC1, 100), 0, 0, 0.1, 1.0, 0, 100,
         [](const cv::Mat&, const cv::Mat& paste, const cv::Mat& r) {
             // A scale of 0.1 would shrink 15 pixels to 1.5, and the expected result is the paste
             // unscaled. Its values start at 100 so that they stand out from the grey 10.
             EXPECT_TRUE(Calculate::Mat_IsEqual(r(cv::Rect(0, 0, 15, 15)), paste));
             EXPECT_EQ(r.at<uchar>(15, 15), 10);
         }},
        {"opacity 0 keeps the image", grey8, cv::Mat(5, 5, CV_8UC1, cv::Scalar(200)), 0, 0, 1.0, 1.0, 0, 0,
         [](const cv::Mat& image, const cv::Mat&, const cv::Mat& r) { EXPECT_TRUE(Calculate::Mat_IsEqual(r, image)); }},
        {"opacity blends", grey8, cv::Mat(5, 5, CV_8UC1, cv::Scalar(200)), 0, 0, 1.0, 1.0, 0, 50,
         [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) { EXPECT_EQ(r.at<uchar>(0, 0), 105); }},
        {"16 bits into 8 divided by 257", grey8, cv::Mat(2, 2, CV_16UC1, cv::Scalar(257 * 100 + 129)), 0, 0, 1.0, 1.0,
         0, 100, [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) { EXPECT_EQ(r.at<uchar>(1, 1), 101); }},
        {"8 bits into 16 multiplied by 257", cv::Mat(20, 20, CV_16UC1, cv::Scalar(5)), cv::Mat(2, 2, CV_8UC1, cv::Scalar(100)),
         0, 0, 1.0, 1.0, 0, 100,
         [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) { EXPECT_EQ(r.at<ushort>(1, 1), 25700); }},
        {"colour into grey", grey8, cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 255)), 0, 0, 1.0, 1.0, 0, 100,
         [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) {
             // The image decides the type of the result; the paste is converted to it.
             EXPECT_EQ(r.type(), CV_8UC1);
             // OpenCV stores blue, green, red, so this paste is pure red: 0.299 * 255 = 76.2,
             // giving 76.
             EXPECT_EQ(r.at<uchar>(0, 0), 76);
         }},
        {"grey into colour", cv::Mat(20, 20, CV_8UC3, cv::Scalar(1, 2, 3)), cv::Mat(2, 2, CV_8UC1, cv::Scalar(77)), 0, 0,
         1.0, 1.0, 0, 100,
         [](const cv::Mat&, const cv::Mat&, const cv::Mat& r) { EXPECT_EQ(r.at<cv::Vec3b>(1, 1), cv::Vec3b(77, 77, 77)); }},
    };
    int n = 0;
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadImage(c.image, QStringLiteral("case%1.tif").arg(n++)));
        // A clone, so that the table's paste keeps its own pixels and the later comparison can
        // reveal a change made to the copy buffer.
        window->CopyBuffer() = c.paste.clone();
        DialogPaste* d = Open();
        ASSERT_NE(d, nullptr);
        F(d)->doublespinBox_scale->setValue(c.scale);
        F(d)->doublespinBox_gain->setValue(c.gain);
        F(d)->spinBox_offset->setValue(c.offset);
        F(d)->spinBox_opacity->setValue(c.opacity);
        // Setting a spin box to the value it already has emits no valueChanged signal, so a case
        // at 0, 0 triggers nothing here.
        F(d)->spinBox_dx->setValue(c.x);
        F(d)->spinBox_dy->setValue(c.y);
        // At the default values nothing changed: "0" places it.
        if (c.x == 0 && c.y == 0)
            QTest::mouseClick(F(d)->pushButton_Zero, Qt::LeftButton);
        Settle();
        c.check(c.image, c.paste, Current());
        EXPECT_EQ(F(d)->pushButton_1->isEnabled(), c.okAfter);
        if (!c.okAfter) {
            EXPECT_EQ(F(d)->spinBox_dx->value(), 0);
        }
        // Scaling, gain and conversion must work on a copy: the buffer has to stay reusable for
        // another paste.
        EXPECT_TRUE(Calculate::Mat_IsEqual(window->CopyBuffer(), c.paste));
        Close(d, F(d)->pushButton_4);
        // Leaving by this button drops the composite and brings the initial image back, also after
        // a successful placement.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), c.image));
    }
}

TEST_F(DialogPasteTest, TooLargeScaleComesBack)
{
    ASSERT_TRUE(LoadImage(cv::Mat(48, 64, CV_8UC1, cv::Scalar(3))));
    window->CopyBuffer() = cv::Mat(700, 700, CV_8UC1, cv::Scalar(60));
    DialogPaste* d = Open();
    ASSERT_NE(d, nullptr);
    // 700 * 2.35 = 1645 pixels a side is accepted although the image is only 64 x 48; 700 * 25 =
    // 17500 is refused further down.
    F(d)->doublespinBox_scale->setValue(2.35);
    Settle();
    // Cloned so that the comparison after the refusal does not depend on a buffer that may be
    // rewritten.
    const cv::Mat shown = Current().clone();
    EXPECT_EQ(shown.at<uchar>(0, 0), 60);
    F(d)->doublespinBox_scale->setValue(25.0);
    Settle();
    EXPECT_EQ(LogLines().back(), QStringLiteral("Warning :   too large image :  Paste not Done !"));
    // The refusal returns to the last accepted scale, not to the default of 1, and the earlier
    // composite stays displayed. Ok is disabled but the scale can still be edited.
    EXPECT_DOUBLE_EQ(F(d)->doublespinBox_scale->value(), 2.35);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), shown));
    EXPECT_FALSE(F(d)->pushButton_1->isEnabled());
    EXPECT_TRUE(F(d)->doublespinBox_scale->isEnabled());
    Close(d, F(d)->pushButton_4);
}

TEST_F(DialogPasteTest, MovesPlacementOkAndUndo)
{
    const cv::Mat image(100, 160, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(LoadImage(image));
    window->CopyBuffer() = cv::Mat(4, 4, CV_8UC1, cv::Scalar(200));
    DialogPaste* d = Open();
    ASSERT_NE(d, nullptr);
    // Expected position after each click. The moves accumulate, so their order matters.
    struct Move {
        QPushButton* button;
        bool times5;
        int x, y;
    };
    // A step is 10 pixels, or 50 with the box ticked: X goes 10, 60, 10, 0. The path ends where it
    // began, and the 4 x 4 paste stays inside the 160 x 100 image throughout.
    const std::vector<Move> moves = {{F(d)->pushButton_Right, false, 10, 0}, {F(d)->pushButton_Down, false, 10, 10},
                                     {F(d)->pushButton_Right, true, 60, 10}, {F(d)->pushButton_Down, true, 60, 60},
                                     {F(d)->pushButton_Left, true, 10, 60},  {F(d)->pushButton_Up, true, 10, 10},
                                     {F(d)->pushButton_Left, false, 0, 10},  {F(d)->pushButton_Up, false, 0, 0}};
    for (const Move& m : moves) {
        F(d)->checkBox->setChecked(m.times5);
        QTest::mouseClick(m.button, Qt::LeftButton);
        Settle();
        EXPECT_EQ(F(d)->spinBox_dx->value(), m.x);
        EXPECT_EQ(F(d)->spinBox_dy->value(), m.y);
        EXPECT_EQ(Current().at<uchar>(m.y, m.x), 200);
    }
    F(d)->spinBox_dx->setValue(33);
    F(d)->spinBox_dy->setValue(44);
    Settle();
    // The checks follow the click with no Settle() in between, so the button must update the
    // composite at once.
    QTest::mouseClick(F(d)->pushButton_Zero, Qt::LeftButton);
    EXPECT_EQ(F(d)->spinBox_dx->value(), 0);
    EXPECT_EQ(F(d)->spinBox_dy->value(), 0);
    EXPECT_EQ(Current().at<uchar>(0, 0), 200);
    // The former place shows the image again: each composite starts from the initial image, not
    // from the previous one.
    EXPECT_EQ(Current().at<uchar>(44, 33), 0);

    // A double click on the image places the paste there (truncated).
    QWidget* viewport = window->Form()->graphicsView->viewport();
    // Aims at the centre of pixel 80, 50. The view maps to whole viewport pixels, which can shift
    // the point slightly, hence the tolerance of 1 and the use of the position read back.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, window->Form()->graphicsView->mapFromScene(QPointF(80.5, 50.5)));
    const int atX = F(d)->spinBox_dx->value(), atY = F(d)->spinBox_dy->value();
    EXPECT_NEAR(atX, 80, 1);
    EXPECT_NEAR(atY, 50, 1);
    EXPECT_EQ(Current().at<uchar>(atY, atX), 200);
    EXPECT_EQ(Current().at<uchar>(0, 0), 0);

    // Reset: defaults and the initial image, the dialog still open.
    F(d)->doublespinBox_gain->setValue(0.5);
    Settle();
    QTest::mouseClick(F(d)->pushButton_2, Qt::LeftButton);
    EXPECT_EQ(F(d)->spinBox_dx->value(), 0);
    EXPECT_DOUBLE_EQ(F(d)->doublespinBox_gain->value(), 1.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_FALSE(F(d)->pushButton_1->isEnabled());

    // After the reset these two changes are enough to place the paste at 0, 0, without clicking
    // "0".
    F(d)->spinBox_opacity->setValue(50);
    F(d)->doublespinBox_gain->setValue(0.5);
    Settle();
    Close(d, F(d)->pushButton_1);
    EXPECT_EQ(LogLines().back(), QStringLiteral("--->  OK :  Paste Done     Scale  1      Offset  0       Gain  0.5      "
                                                "Opacity   50%"));
    // 200 * 0.5 = 100 for the gain, then half of it over a black image gives 50.
    EXPECT_EQ(Current().at<uchar>(0, 0), 50);
    // The count is 2 despite all the moves, the double click and the reset, so previews add no
    // undo steps. A single undo then returns to the loaded image.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    QTest::mouseClick(window->Form()->pushButton_undo, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}
