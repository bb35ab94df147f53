// Every row of the tool-window table: its slot exists, and each window that
// changes the image opens, computes, cancels back to the exact image and
// commits exactly one undo step.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QMetaMethod>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "app/ToolWindowTable.h"
#include "calculate/Calculate_Calibration.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"

namespace {

// Moves the first control that changes the image and leaves OK on: sliders
// and spin boxes to their maximum, else to their minimum (a control whose
// maximum is its neutral value), in the order the panel holds them.
bool MoveOneControl(QWidget* window, const cv::Mat& before, const std::function<const cv::Mat&()>& current)
{
    auto okEnabled = [window]() {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String("OK") || button->text() == QLatin1String("Ok"))
                return button->isEnabled();
        return false;
    };
    auto changes = [&]() {
        PanelTest_Settle();
        return !Calculate::Mat_IsEqual(current(), before) && okEnabled();
    };
    for (QAbstractSlider* slider : window->findChildren<QAbstractSlider*>()) {
        for (const int target : {slider->maximum(), slider->minimum()}) {
            if (!slider->isEnabled() || slider->value() == target)
                continue;
            slider->setValue(target);
            if (changes())
                return true;
        }
    }
    for (QSpinBox* box : window->findChildren<QSpinBox*>()) {
        for (const int target : {box->maximum(), box->minimum()}) {
            if (!box->isEnabled() || box->value() == target)
                continue;
            box->setValue(target);
            if (changes())
                return true;
        }
    }
    return false;
}

// One row of the table, opened on a loaded ramp.
class ToolRowTest : public PanelTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(LoadImage(opening));
    }

    bool MoveOne(QWidget* opened)
    {
        return MoveOneControl(opened, opening, [this]() -> const cv::Mat& { return Current(); });
    }

    // A close from code is neither Ok nor Cancel: the window runs its Cancel,
    // which leaves the ramp and no undo step.
    void CloseFromCode(const QPointer<QWidget>& opened)
    {
        opened->close();
        ASSERT_TRUE(QTest::qWaitFor([&]() { return opened.isNull() || !opened->isVisible(); }));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
        EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    }

    const ToolWindowRow& row = ToolWindowTable()[size_t(GetParam())];
    const cv::Mat opening = TestImage_Ramp(64, 48, CV_8UC3);
};

class ToolWindowRowTest : public ToolRowTest
{
};

std::vector<int> ImageChangingRows()
{
    std::vector<int> rows;
    const auto& table = ToolWindowTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].changesImage)
            rows.push_back(int(i));
    return rows;
}

}  // namespace

TEST(ToolWindowTable, EverySlotIsAMainWindowSlotAndOpensSomething)
{
    const QMetaObject& meta = MainWindow::staticMetaObject;
    for (const ToolWindowRow& row : ToolWindowTable()) {
        ASSERT_NE(row.slot, nullptr);
        const QByteArray signature = QByteArray(row.slot) + "()";
        EXPECT_GE(meta.indexOfSlot(signature.constData()), 0) << row.slot;
        EXPECT_TRUE(bool(row.setUp) != bool(row.openDialog)) << row.slot << ": a panel or a dialog";
        EXPECT_EQ(ToolWindowTable_Find(row.slot), &row) << row.slot << " stands twice";
    }
}

TEST_P(ToolWindowRowTest, OpensCancelsToTheExactImageAndCommitsOneStep)
{
    SCOPED_TRACE(row.slot);
    QWidget* opened = window->ToolWindow_Open(row.slot);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(MoveOne(opened));
    Click(opened, QStringLiteral("Cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !opened->isVisible(); }));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);

    opened = window->ToolWindow_Open(row.slot);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(MoveOne(opened));
    const cv::Mat result = Current().clone();
    QAbstractButton* ok = Button(opened, QStringLiteral("OK"));
    if (!ok)
        ok = Button(opened, QStringLiteral("Ok"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !opened->isVisible(); }));
    // The origin and the result.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
}

TEST_P(ToolWindowRowTest, ACloseFromCodeGivesBackTheImageWithNoStep)
{
    SCOPED_TRACE(row.slot);
    const QPointer<QWidget> opened = window->ToolWindow_Open(row.slot);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(MoveOne(opened));
    CloseFromCode(opened);
}

INSTANTIATE_TEST_SUITE_P(Rows, ToolWindowRowTest, ::testing::ValuesIn(ImageChangingRows()));

namespace {

class ToolPanelRowTest : public ToolRowTest
{
};

std::vector<int> PanelRows()
{
    std::vector<int> rows;
    const auto& table = ToolWindowTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].setUp && !table[i].changesImage)
            rows.push_back(int(i));
    return rows;
}

}  // namespace

// The other panels that open on one loaded image, their controls moved
// where they move the image: a close from code leaves that image and no
// undo step.
TEST_P(ToolPanelRowTest, ACloseFromCodeLeavesTheImageAndNoStep)
{
    SCOPED_TRACE(row.slot);
    // A panel that reads its own files offers to unload the image first.
    const ModalScript::Step abort = ClickButton(QStringLiteral("Abort"));
    const ModalWatcher watcher([&abort](QWidget* box) { abort(box); });
    const QPointer<QWidget> opened = window->ToolWindow_Open(row.slot);
    if (!opened)
        GTEST_SKIP() << "opens on other sources";
    MoveOne(opened);
    CloseFromCode(opened);
}

INSTANTIATE_TEST_SUITE_P(Panels, ToolPanelRowTest, ::testing::ValuesIn(PanelRows()));
