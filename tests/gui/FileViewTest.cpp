// File-view windows: the three-window limit and its bookkeeping, a view's
// own levels and zoom, and the copy window that fills the copy buffer.
#include <QAction>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "ui_FileViewDialog.h"
#include "view/FileViewDialog.h"
#include "view/FileViewWidget.h"
#include "view/SceneDialog.h"

namespace {
// Drives file-view windows through real button clicks and reads the outcome back from four places:
// the view's form, its scene, the main window's list of open names and its log. A test builds a
// ramp image, opens a view on it, acts, then compares. The main window holds the state the views
// share, namely the name list limited to three, the copy buffer and its own enabled flag, so
// opening or closing one view changes what the next may do. Closing takes effect in two steps: the
// name goes at once, the object once deferred deletions run, which is why several tests wait on a
// guarded pointer.
cv::Mat FileViewRamp(int width, int height, int type, double low, double high)
{
    cv::Mat image(height, width, type);
    cv::Mat row(1, width, CV_64F);
    // Columns run linearly from low to high inclusive: with width 40 and 0 to 255, column 0 is 0,
    // column 1 is 6.54 and column 39 is 255. The divisor is held at 1 or more so a one-column
    // image yields low instead of dividing by zero.
    for (int x = 0; x < width; ++x)
        row.at<double>(x) = low + (high - low) * x / std::max(1, width - 1);
    cv::Mat full;
    cv::repeat(row, height, 1, full);
    // The planes are headers over the same pixels, one per channel of the type; merge copies them
    // into a new matrix, so the sharing does no harm.
    std::vector<cv::Mat> planes(size_t(CV_MAT_CN(type)), full);
    cv::Mat merged;
    cv::merge(planes, merged);
    // Conversion comes last, so rounding and saturation to the target depth happen once; 6.54
    // becomes 7 in an 8-bit image.
    merged.convertTo(image, type);
    return image;
}

class FileViewTest : public MainWindowTest
{
protected:
    // Closes the views a test left open. Entries already destroyed read as null and are skipped,
    // so tests may close views themselves or have them refused.
    void TearDown() override
    {
        for (FileViewDialog* view : views)
            if (view)
                view->close();
        // Runs pending deleteLater calls now, since no event loop would do it here, so that the
        // views are gone before the base fixture tears down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowTest::TearDown();
    }
    // A view opened the way the pipelines open their results.
    FileViewDialog* Open(const cv::Mat& image, const QString& name)
    {
        // The test keeps no ownership: a refused view destroys itself, and the others go when
        // closed. The final false means not in preview mode.
        auto* view = new FileViewDialog(window, image, name, false);
        views << view;
        return view;
    }
    // Guarded pointers, which turn null when the view dies; a plain pointer would dangle after a
    // refusal or a close.
    QList<QPointer<FileViewDialog>> views;
};

// Tells whether a group shows its neutral colour. It compares the whole style sheet text, so
// another spelling of the same grey counts as changed.
bool GroupIsDefault(QGroupBox* group)
{
    return group->styleSheet() == QStringLiteral("background-color: rgb(200, 200, 200);");
}
}  // namespace

TEST_F(FileViewTest, ThreeViewsOpenAndAFourthIsRefusedWithItsLines)
{
    const cv::Mat image = FileViewRamp(40, 30, CV_8UC1, 0, 255);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Open(image, QStringLiteral("/data/view%1.png").arg(i))->HasImage());
    EXPECT_TRUE(window->FileView_IsMaxOpened());
    QPointer<FileViewDialog> fourth = Open(image, QStringLiteral("/data/view3.png"));
    const QStringList lines = LogLines();
    // Stops the test here if the log is too short, because the slice below counts back four lines
    // from the end.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              QStringList({QStringLiteral("------------------------------------------"),
                           QStringLiteral("Warning  :   maximum  3  windows  !"),
                           QStringLiteral("------------------------------------------"),
                           QStringLiteral("Warning :   not opened    /data/view3.png ")}));
    // The refused view is destroyed later, from the event loop, so the wait has to let events run
    // before the pointer turns null.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return fourth.isNull(); }));
    EXPECT_EQ(window->FileView_Names().size(), 3u);

    // Closing one lets another open; reopening in an open view is allowed too.
    views[1]->close();
    // The name is released by close() itself, with no event processing in between; that frees the
    // slot for view4 below.
    EXPECT_EQ(window->FileView_Names().size(), 2u);
    EXPECT_FALSE(window->FileView_IsOpened(QStringLiteral("/data/view1.png")));
    EXPECT_TRUE(Open(image, QStringLiteral("/data/view4.png"))->HasImage());
    // Loading into an open view replaces its entry instead of adding one: three names are already
    // held, yet raw.png gets in and view0.png disappears.
    EXPECT_TRUE(views[0]->Mat_Open_withMode(image, QStringLiteral("/data/raw.png"), true));
    EXPECT_TRUE(window->FileView_IsOpened(QStringLiteral("/data/raw.png")));
    EXPECT_FALSE(window->FileView_IsOpened(QStringLiteral("/data/view0.png")));
}

// The list is a plain sequence that accepts duplicates: a, b, a fills it, so c is refused.
// Matching is case-sensitive, hence "A" removes nothing, while one removal of "a" drops both
// copies and leaves b.
TEST_F(FileViewTest, RemoveNameDropsEveryEqualEntryAndAddNameStopsAtThree)
{
    EXPECT_FALSE(window->FileView_IsOpened(QStringLiteral("a")));
    EXPECT_TRUE(window->FileView_AddName(QStringLiteral("a")));
    EXPECT_TRUE(window->FileView_AddName(QStringLiteral("b")));
    EXPECT_TRUE(window->FileView_AddName(QStringLiteral("a")));
    EXPECT_FALSE(window->FileView_AddName(QStringLiteral("c")));
    EXPECT_FALSE(window->FileView_RemoveName(QStringLiteral("A")));
    EXPECT_EQ(window->FileView_Names().size(), 3u);
    EXPECT_TRUE(window->FileView_RemoveName(QStringLiteral("a")));
    EXPECT_EQ(window->FileView_Names(), std::vector<QString>({QStringLiteral("b")}));
    window->FileView_CloseAll();
    EXPECT_TRUE(window->FileView_Names().empty());
}

TEST_F(FileViewTest, ImageOver750MegapixelsIsRefusedWithABox)
{
    // Only the size is read before the refusal: a header over one byte will do.
    static uchar pixel = 0;
    // 30000 x 30000 makes 900 million pixels, above the limit of 750 million, without allocating
    // them.
    const cv::Mat huge(30000, 30000, CV_8UC1, &pixel, 0);
    QString title, text;
    // Has to be set up before the call that raises the box, because this handler is what reads and
    // accepts it.
    GuiTest_OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    EXPECT_FALSE(window->OpenFileViewGUI_FromFile(huge, QStringLiteral("/data/huge.png")));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" Not loaded "));
    EXPECT_EQ(text, QStringLiteral("\n File Size is > 750 Mpixels  \n"));
    EXPECT_TRUE(window->FileView_Names().empty());
    EXPECT_TRUE(window->OpenFileViewGUI_FromFile(FileViewRamp(20, 10, CV_8UC3, 0, 200), QStringLiteral("/data/small.png")));
    EXPECT_TRUE(window->FileView_IsOpened(QStringLiteral("/data/small.png")));
    // The main window created this view, so it is added to the list by hand for TearDown to close.
    for (const QPointer<QWidget>& view : window->fileViewWindows)
        views << qobject_cast<FileViewDialog*>(view.data());
}

// Unlike a view beyond the limit, one given no image stays visible, with its level controls
// disabled. It takes no place in the name list, though the same "not opened" line is logged.
TEST_F(FileViewTest, EmptyImageLeavesAnEmptyWindowOpen)
{
    FileViewDialog* view = Open(cv::Mat(), QStringLiteral("/data/none.png"));
    EXPECT_FALSE(view->HasImage());
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->Form()->spinBox_minLevel->isEnabled());
    EXPECT_TRUE(window->FileView_Names().empty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   not opened    /data/none.png "));
}

TEST_F(FileViewTest, MinMaxAndL1LevelsOfA16BitImage)
{
    FileViewDialog* view = Open(FileViewRamp(300, 40, CV_16UC1, 20000, 30000), QStringLiteral("/data/deep.tif"));
    Ui::FileViewDialog* f = view->Form();
    EXPECT_EQ(f->spinBox_minLevel->singleStep(), 250);
    // The offset box holds the negated lower level, hence -20000. The gain stretches the range to
    // the full 16-bit span: 65536 / 10000 = 6.5536, which the box keeps as 6.55.
    QTest::mouseClick(f->pushButton_Optimal_4, Qt::LeftButton);
    EXPECT_EQ(f->spinBox_minLevel->value(), -20000);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_Gain->value(), 6.55);
    EXPECT_EQ(f->spinBox_minLevel->singleStep(), 200);
    EXPECT_FALSE(GroupIsDefault(f->groupBox_Visu));
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("--->  Display exactly min - max levels of image :    20000")));

    QTest::mouseClick(f->pushButton_Optimal, Qt::LeftButton);
    const QString line = LogLines().last();
    ASSERT_TRUE(line.startsWith(QStringLiteral("--->  Display levels range :   min max     "))) << line.toStdString();
    // Dropping empty parts removes the padding between words, so the last two parts are the lower
    // and upper level whatever their width.
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int minLevel = parts[parts.size() - 2].toInt();
    const int maxLevel = parts.last().toInt();
    EXPECT_EQ(f->spinBox_minLevel->value(), -minLevel);
    // The levels are read from the log instead of being fixed here, and 0.98 is the margin on the
    // gain. The tolerance is half of the box's last decimal: a range of 9800 would give 6.5536,
    // shown as 6.55.
    EXPECT_NEAR(f->doubleSpinBox_Gain->value(), 65536.0 / (maxLevel - minLevel) * 0.98, 0.005);
    EXPECT_EQ(f->spinBox_minLevel->singleStep(), 250);

    // Back to offset 0 and gain 1 by hand: the image itself, the group grey.
    f->spinBox_minLevel->setValue(0);
    f->doubleSpinBox_Gain->setValue(1.0);
    EXPECT_TRUE(view->IsViewerInDefaultState());
    EXPECT_TRUE(GroupIsDefault(f->groupBox_Visu));
}

TEST_F(FileViewTest, L1OnThreeLevelsGivesGain50AndInvertTogglesTheDisplay)
{
    cv::Mat image(50, 50, CV_8UC1, cv::Scalar(100));
    // The end of a column range is excluded, so the image has 20 columns at 100, 10 at 101 and 20
    // at 102. So narrow a range yields offset 0 and gain 50 instead of a stretch to the full span.
    image.colRange(20, 30).setTo(101);
    image.colRange(30, 50).setTo(102);
    FileViewDialog* view = Open(image, QStringLiteral("/data/flat.png"));
    Ui::FileViewDialog* f = view->Form();
    QTest::mouseClick(f->pushButton_Optimal, Qt::LeftButton);
    EXPECT_EQ(f->spinBox_minLevel->value(), 0);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_Gain->value(), 50.0);
    EXPECT_EQ(f->spinBox_minLevel->singleStep(), 2);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_Gain->singleStep(), 5.0);
    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    EXPECT_TRUE(view->IsViewerInDefaultState());
    // Reset came first, so the levels are neutral and the group's changed colour can come from the
    // inversion alone.
    QTest::mouseClick(f->pushButton_Invert, Qt::LeftButton);
    EXPECT_TRUE(view->WantInverted());
    EXPECT_FALSE(GroupIsDefault(f->groupBox_Visu));
}

// The step is a tenth of the gain at 25, giving 2.5, but at 1.5 it is 0.05, finer than a tenth.
TEST_F(FileViewTest, GainStepFollowsTheGain)
{
    FileViewDialog* view = Open(FileViewRamp(30, 30, CV_8UC1, 0, 255), QStringLiteral("/data/g.png"));
    view->SetSpinBoxesVal(0, 25.0);
    EXPECT_DOUBLE_EQ(view->Form()->doubleSpinBox_Gain->singleStep(), 2.5);
    view->SetSpinBoxesVal(0, 1.5);
    EXPECT_DOUBLE_EQ(view->Form()->doubleSpinBox_Gain->singleStep(), 0.05);
}

TEST_F(FileViewTest, ZoomStepsStopAtTheirLimits)
{
    FileViewDialog* view = Open(FileViewRamp(64, 48, CV_8UC1, 0, 255), QStringLiteral("/data/z.png"));
    Ui::FileViewDialog* f = view->Form();
    QTest::mouseClick(f->pushButton_Zoom1X, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->ZoomFactor(), 1.0);
    EXPECT_TRUE(GroupIsDefault(f->groupBox_Zoom));
    // Eleven clicks take the factor from 1 to 0.0221, which is 1 divided eleven times by the
    // square root of 2 (2 to the power -5.5). The twelfth click below must change nothing.
    for (int i = 0; i < 11; ++i)
        QTest::mouseClick(f->pushButton_ZoomIn, Qt::LeftButton);
    EXPECT_NEAR(view->ZoomFactor(), 0.0221, 0.0001);
    QTest::mouseClick(f->pushButton_ZoomIn, Qt::LeftButton);
    EXPECT_NEAR(view->ZoomFactor(), 0.0221, 0.0001);
    EXPECT_FALSE(GroupIsDefault(f->groupBox_Zoom));
    QTest::mouseClick(f->pushButton_Zoom1X, Qt::LeftButton);
    // Twelve steps of the square root of 2 already make 64, so the thirteenth click shows that the
    // factor stops there.
    for (int i = 0; i < 13; ++i)
        QTest::mouseClick(f->pushButton_ZoomOut, Qt::LeftButton);
    EXPECT_NEAR(view->ZoomFactor(), 64.0, 1e-9);
    EXPECT_EQ(f->label_ZoomFactor->text(), QStringLiteral("64"));
    // Reads the scale from the graphics view's own transform, so a label or stored factor that
    // moved without the picture would be caught.
    EXPECT_NEAR(view->GraphicsView()->transform().m11(), 64.0, 1e-9);
    // Fitting a tiny image never goes beyond 64.
    QTest::mouseClick(f->pushButton_ZoomFullScreen, Qt::LeftButton);
    FileViewDialog* tiny = Open(cv::Mat(2, 2, CV_8UC1, cv::Scalar(7)), QStringLiteral("/data/tiny.png"));
    EXPECT_DOUBLE_EQ(tiny->ZoomFactor(), 64.0);
}

TEST_F(FileViewTest, PreviewModeDisablesEditOpenAndCopy)
{
    // Built directly because Open() passes false for the preview flag; it is still added to the
    // list for TearDown.
    FileViewDialog* view = new FileViewDialog(window, FileViewRamp(30, 20, CV_8UC1, 0, 255), QStringLiteral("/data/p.png"), true);
    views << view;
    EXPECT_TRUE(view->IsPreviewMode());
    EXPECT_FALSE(view->Form()->pushButton_Edit->isEnabled());
    EXPECT_FALSE(view->Form()->pushButton_Open->isEnabled());
    // The copy entry is found by its position in the context menu, so inserting an action ahead of
    // it shifts this index here and in the copy tests.
    EXPECT_FALSE(view->GetScene()->ContextMenu()->actions().at(2)->isEnabled());
    view->SetPreviewMode(false);
    EXPECT_TRUE(view->Form()->pushButton_Edit->isEnabled());
    EXPECT_TRUE(view->GetScene()->ContextMenu()->actions().at(2)->isEnabled());
}

TEST_F(FileViewTest, CopyWindowTakesTheWholeImageAndCancelRemovesIt)
{
    FileViewDialog* view = Open(FileViewRamp(120, 80, CV_8UC3, 0, 255), QStringLiteral("/data/c.png"));
    view->SelectROISlot();
    auto* copy = view->findChild<FileViewWidget*>();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(copy->windowTitle(), QStringLiteral(" Copy an Image or ROI "));
    // The boxes count from 1 and include both ends, while the scene's rectangle counts from 0:
    // columns 1 to 120 are x = 0 with width 120.
    EXPECT_EQ(copy->LeftBox()->value(), 1);
    EXPECT_EQ(copy->RightBox()->value(), 120);
    EXPECT_EQ(copy->TopBox()->value(), 1);
    EXPECT_EQ(copy->BottomBox()->value(), 80);
    cv::Rect roi;
    ASSERT_TRUE(view->GetScene()->GetROI(roi));
    EXPECT_EQ(roi, cv::Rect(0, 0, 120, 80));
    EXPECT_FALSE(view->GetScene()->ContextMenu()->actions().at(2)->isEnabled());
    QPointer<FileViewWidget> guard = copy;
    // The buttons are found by order of creation: Ok is 0 and Cancel is 1.
    QTest::mouseClick(copy->findChildren<QPushButton*>().at(1), Qt::LeftButton);  // Cancel
    EXPECT_TRUE(QTest::qWaitFor([&]() { return guard.isNull(); }));
    // No region existed before the copy window opened, so cancelling has to remove the one it
    // made.
    EXPECT_FALSE(view->GetScene()->GetROI(roi));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Copy Cancelled"));
}

TEST_F(FileViewTest, CopyWindowOkFillsTheCopyBufferWithTheRegion)
{
    const cv::Mat image = FileViewRamp(120, 80, CV_8UC3, 0, 255);
    FileViewDialog* view = Open(image, QStringLiteral("/data/c.png"));
    // In the boxes this becomes left 10 + 1 = 11, right 10 + 100 = 110, top 21 and bottom 20 + 50
    // = 70.
    view->GetScene()->SetROI(cv::Rect(10, 20, 100, 50));
    view->SelectROISlot();
    auto* copy = view->findChild<FileViewWidget*>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LeftBox()->value(), 11);
    EXPECT_EQ(copy->RightBox()->value(), 110);
    EXPECT_EQ(copy->TopBox()->value(), 21);
    EXPECT_EQ(copy->BottomBox()->value(), 70);
    EXPECT_TRUE(copy->SizeLabel()->text().contains(QStringLiteral("100  x  50")));
    // The pair is ordered: left 100, right 30 selects columns 30 to 100.
    copy->LeftBox()->setValue(100);
    copy->RightBox()->setValue(30);
    cv::Rect roi;
    ASSERT_TRUE(view->GetScene()->GetROI(roi));
    // Columns 30 to 100 inclusive are 71 wide and start at x = 29; the rows keep their 20 and 50.
    EXPECT_EQ(roi, cv::Rect(29, 20, 71, 50));
    QPointer<FileViewWidget> guard = copy;
    QTest::mouseClick(copy->findChildren<QPushButton*>().at(0), Qt::LeftButton);  // Ok
    EXPECT_TRUE(QTest::qWaitFor([&]() { return guard.isNull(); }));
    EXPECT_TRUE(window->isEnabled());
    const cv::Mat& buffer = window->CopyBuffer();
    // Checked with ASSERT because the norm below needs two matrices of equal size.
    ASSERT_EQ(buffer.size(), cv::Size(71, 50));
    EXPECT_EQ(cv::norm(buffer, image(roi), cv::NORM_INF), 0.0);
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("OK :   Copy done  -->   71 x 50  pixels")));
    // The user's own selection survives.
    EXPECT_TRUE(view->GetScene()->GetROI(roi));
}

TEST_F(FileViewTest, MainWindowComesBackWhenTheCopyWindowOrItsViewerCloses)
{
    FileViewDialog* view = Open(FileViewRamp(40, 40, CV_8UC1, 0, 255), QStringLiteral("/data/a.png"));
    view->SelectROISlot();
    auto* copy = view->findChild<FileViewWidget*>();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(window->isEnabled());
    // Closing the copy window directly, without Ok or Cancel, must also give back the main window
    // and the menu entry, otherwise the application would stay locked.
    copy->close();
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(view->GetScene()->ContextMenu()->actions().at(2)->isEnabled());

    view->SelectROISlot();
    EXPECT_FALSE(window->isEnabled());
    QPointer<FileViewDialog> guard = view;
    view->close();
    // The view goes while its copy window is still open. Deferred deletions are flushed on each
    // poll, and the main window must be enabled once the view has died.
    EXPECT_TRUE(QTest::qWaitFor([&]() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
    EXPECT_TRUE(window->isEnabled());
}
