// Spin boxes whose value a rule rounds or raises at each change take a
// typed number whole: real key presses into each such box, then Enter.
#include <QAbstractSpinBox>
#include <QPointer>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "app/ToolWindowTable.h"
#include "app/widgets/SpinBoxRounding.h"

namespace {

struct TypedCase {
    const char* slot;   // the tool window's action
    int box;            // which of its rounding boxes, in the window's child order
    const char* typed;  // the keys pressed
    int expected;       // the value taken
    // What else the value gives (the window's result), or null.
    std::function<void(const cv::Mat& current)> result;
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.slot << " #" << c.box << " \"" << c.typed << "\"";
}

const TypedCase kCases[] = {
    // An even length is raised to odd: 20 gives 21 and a kernel of 21 + 2
    // plus its border of 1 on each side.
    {"on_actionKernel_Line_generate_triggered", 0, "20", 21,
     [](const cv::Mat& current) { EXPECT_EQ(current.size(), cv::Size(25, 25)); }},
    {"on_actionKernel_Line_generate_triggered", 0, "8", 9,
     [](const cv::Mat& current) { EXPECT_EQ(current.size(), cv::Size(13, 13)); }},
};

class SpinBoxTypingTest : public PanelTest, public ::testing::WithParamInterface<TypedCase>
{
};

}  // namespace

TEST_P(SpinBoxTypingTest, TypedNumberIsTakenWhole)
{
    const TypedCase& c = GetParam();
    ASSERT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC3)));
    // Windows that read their own files offer to close what is loaded first.
    const ModalScript::Step closeIt = ClickButton(QStringLiteral(" Close it "));
    const ModalWatcher watcher([&closeIt](QWidget* box) { closeIt(box); });
    const QPointer<QWidget> opened = window->ToolWindow_Open(c.slot);
    ASSERT_NE(opened, nullptr);
    QList<QAbstractSpinBox*> rounding;
    for (QAbstractSpinBox* box : opened->findChildren<QAbstractSpinBox*>())
        if (SpinBox_RoundsWhenEditingFinishes(box))
            rounding << box;
    ASSERT_GT(rounding.size(), c.box);
    auto* box = qobject_cast<QSpinBox*>(rounding[c.box]);
    ASSERT_NE(box, nullptr);

    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClicks(box, QString::fromLatin1(c.typed));
    Settle();
    QTest::keyClick(box, Qt::Key_Return);
    Settle();
    EXPECT_EQ(box->value(), c.expected);
    if (c.result)
        c.result(Current());
    opened->close();
}

INSTANTIATE_TEST_SUITE_P(Boxes, SpinBoxTypingTest, ::testing::ValuesIn(kCases));
