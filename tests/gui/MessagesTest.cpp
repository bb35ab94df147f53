// Log pane, message boxes, questions next to the cursor and progress bars.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"

namespace {
// One row of the step table. When a step is skipped, expected is the value left by an earlier row,
// so the order of the rows matters.
struct MessagesStepCase {
    int value;
    int every;
    int expected;
};
}  // namespace

TEST(ProgressBar, StepsRedrawOnlyAboveThreePercentOnMultiples)
{
    QProgressBar bar;
    ProgressBar_Start(&bar, 1000);
    EXPECT_TRUE(bar.isVisible());
    // With a maximum of 1000 the bar starts at 40 rather than 0, which is already above three
    // percent (30).
    EXPECT_EQ(bar.value(), 40);
    // Each row follows the previous one on the same bar.
    const MessagesStepCase steps[] = {{20, 10, 40}, {40, 10, 40}, {45, 10, 40}, {50, 10, 50}, {31, 1, 31}, {77, 0, 77}};
    // Worked through for a maximum of 1000: 20 is a multiple of 10 but below 30, so the bar stays
    // at 40; 45 is not a multiple of 10 and is skipped; 50 passes both conditions. The 31 row
    // shows that a step may also move the bar backwards, and the 77 row that an interval of 0
    // still redraws instead of dividing by zero.
    for (const MessagesStepCase& s : steps) {
        ProgressBar_Step(&bar, s.value, s.every);
        EXPECT_EQ(bar.value(), s.expected) << "value " << s.value << " every " << s.every;
    }
    // Finish fills the bar to its maximum, and Stop then rewinds it to 0 and hides it.
    ProgressBar_Finish(&bar);
    EXPECT_EQ(bar.value(), 1000);
    ProgressBar_Stop(&bar);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_FALSE(bar.isVisible());
}

TEST(ProgressBar, SmallMaximumStartsAtZeroAndNullBarIsIgnored)
{
    QProgressBar bar;
    // The starting value of 40 used for a large maximum would lie outside a range of 0 to 24, so a
    // small one starts at 0.
    ProgressBar_Start(&bar, 24);
    EXPECT_EQ(bar.value(), 0);
    // These calls have no expectations: the test passes if each one returns without touching the
    // null pointer.
    ProgressBar_Start(nullptr, 10);
    ProgressBar_Step(nullptr, 5, 1);
    ProgressBar_Finish(nullptr);
    ProgressBar_Stop(nullptr);
}

TEST(QuestionPlacement, ShiftedLeftOfCursorOrFallback)
{
    struct Case {
        QPoint cursor;
        int shift;
        QPoint fallback;
        QPoint expected;
    };
    // The shift is subtracted from x and y is kept: 800 - 200 gives (600, 300). A negative result
    // selects the fallback, as 150 - 200 = -50 does, while exactly 0 is still accepted. A negative
    // y selects the fallback too, even when x would fit.
    const Case cases[] = {
        {{150, 300}, 200, {200, 180}, {200, 180}}, {{800, 300}, 200, {200, 180}, {600, 300}},
        {{200, 10}, 200, {200, 180}, {0, 10}},     {{500, -1}, 200, {200, 180}, {200, 180}},
        {{100, 50}, 270, {300, 180}, {300, 180}},  {{900, 400}, 270, {300, 180}, {630, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuestionPosition(c.cursor, c.shift, c.fallback), c.expected) << c.cursor.x() << "," << c.cursor.y();
}

TEST(MessageBoxAt, DefaultsToInformationAt500By190OwnedByTheAskersWindow)
{
    QWidget owner;
    // The asker is a plain child, not a window, so the box has to climb to the enclosing window to
    // find its parent.
    QWidget* asker = new QWidget(&owner);
    owner.show();
    QPoint position;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    Qt::WindowFlags flags;
    QWidget* parent = nullptr;
    // The handler is armed before the call that opens the box, and copies what it needs while the
    // box exists. A failed ASSERT in here leaves only the lambda, not the test.
    GuiTest_OnNextModal([&](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        position = box->pos();
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        flags = box->windowFlags();
        parent = box->parentWidget();
        box->accept();
    });
    ShowMessageBoxAt(asker, QStringLiteral("A title"), QStringLiteral("Some text"));
    // Stops here if no box was handled, since the variables below would then still hold their
    // initial values.
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(parent, &owner);
    // The window type is a multi-bit field inside the flags, so it is masked out and compared
    // whole; testing single bits could match other window types.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_EQ(position, QPoint(500, 190));
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(title, QStringLiteral("A title"));
    EXPECT_EQ(text, QStringLiteral("Some text"));
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
}

TEST(MessageBoxOwner, TheAskersWindowOrTheOwnerOfAWindowNotShown)
{
    QWidget main;
    // The Qt::Dialog flag makes this a window of its own despite having a parent, so the button's
    // window is the tool and not main.
    auto* tool = new QWidget(&main, Qt::Dialog);
    auto* button = new QPushButton(tool);
    main.show();
    tool->show();
    struct Case {
        QWidget* asker;
        bool toolShown;
        QWidget* owner;
    };
    // A hidden tool is passed over in favour of main, for the button and for the tool itself. A
    // null asker gives a null owner.
    const Case cases[] = {{button, true, tool},   {tool, true, tool},   {&main, true, &main},
                          {button, false, &main}, {tool, false, &main}, {nullptr, true, nullptr}};
    for (const Case& c : cases) {
        tool->setVisible(c.toolShown);
        EXPECT_EQ(MessageBox_Owner(c.asker), c.owner) << (c.asker ? c.asker->metaObject()->className() : "none")
                                                      << (c.toolShown ? ", tool shown" : ", tool hidden");
    }
    // A main window not shown yet keeps its own boxes.
    tool->hide();
    main.hide();
    EXPECT_EQ(MessageBox_Owner(button), &main);
    EXPECT_EQ(MessageBox_Owner(&main), &main);
}

TEST(MessageBoxAt, GivenIconAndPosition)
{
    QPoint position;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    GuiTest_OnNextModal([&](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        position = box->pos();
        icon = box->icon();
        box->accept();
    });
    QWidget owner;
    owner.show();
    ShowMessageBoxAt(&owner, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Critical, QPoint(120, 80));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(position, QPoint(120, 80));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

using MainWindowServices = MainWindowTest;

TEST_F(MainWindowServices, QuestionsReturnButtonIndexAndKeepTexts)
{
    struct Answer {
        bool first;
        int expected;
    };
    // The returned number is a button index: 0 for the button with YesRole, 1 for the other.
    for (const Answer a : {Answer{true, 0}, Answer{false, 1}}) {
        QString title, info;
        QStringList buttons;
        GuiTest_OnNextModal([&](QWidget* modal) {
            auto box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            info = box->informativeText();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // The comparison picks the YesRole button when first is true and the remaining one
            // when it is false. Texts are gathered in a separate loop beforehand because a click
            // ends the question.
            for (QAbstractButton* b : box->buttons())
                if ((box->buttonRole(b) == QMessageBox::YesRole) == a.first)
                    b->click();
        });
        EXPECT_EQ(window->UserMessageWithActiveFileOpened(), a.expected);
        ASSERT_TRUE(GuiTest_WaitModalHandled());
        // The spaces around these texts are part of the expected strings.
        EXPECT_EQ(title, QStringLiteral(" One file or video is opened "));
        EXPECT_EQ(info, QStringLiteral(" What to do ? "));
        EXPECT_TRUE(buttons.contains(QStringLiteral(" Close it ")));
        EXPECT_TRUE(buttons.contains(QStringLiteral("Abort")));
    }
}

TEST_F(MainWindowServices, EscapePressesSecondButton)
{
    // Escape must give the same result as clicking the second button, index 1, so dismissing the
    // question counts as a refusal.
    GuiTest_OnNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(window->UserMessageFor_OkCancel(QStringLiteral("T"), QStringLiteral("Q"), QStringLiteral("Ok"), QStringLiteral("Cancel")), 1);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
}

TEST_F(MainWindowServices, LogPaneAppendClearAndCursorLabels)
{
    // Empties the pane first, because the comparisons below are against its whole content.
    window->TextDisplayClear();
    window->TextDisplay(QStringLiteral("ERROR : one line"));
    EXPECT_EQ(window->Form()->textEdit_Output->toPlainText(), QStringLiteral("ERROR : one line"));
    // An empty text still adds a line. The newline separates entries rather than ending them,
    // which is why the first one had none.
    window->TextDisplay(QString());
    EXPECT_EQ(window->Form()->textEdit_Output->toPlainText(), QStringLiteral("ERROR : one line\n"));
    // Clicks the real button, so its connection to the clearing code is covered as well.
    QTest::mouseClick(window->Form()->pushButton_clearTextWindow, Qt::LeftButton);
    EXPECT_TRUE(window->Form()->textEdit_Output->toPlainText().isEmpty());

    window->TextDisplay_MouseCursor(QStringLiteral("x=1"), QStringLiteral("y=2"));
    EXPECT_EQ(window->Form()->label_cursor->text(), QStringLiteral("x=1"));
    EXPECT_EQ(window->Form()->label_cursor_1->text(), QStringLiteral("y=2"));
    window->TextDisplay_MouseCursorClear();
    EXPECT_TRUE(window->Form()->label_cursor->text().isEmpty());
    EXPECT_TRUE(window->Form()->label_cursor_1->text().isEmpty());
}

TEST_F(MainWindowServices, LoadedSourceWritesToTheLogPane)
{
    window->TextDisplayClear();
    // Text given to the stream must reach the window's pane unchanged, and clearing through the
    // stream must empty that same pane.
    window->GetOpenedStream()->TextDisplay(QStringLiteral("INFO : from the source"));
    EXPECT_EQ(window->Form()->textEdit_Output->toPlainText(), QStringLiteral("INFO : from the source"));
    window->GetOpenedStream()->TextDisplayClear();
    EXPECT_TRUE(window->Form()->textEdit_Output->toPlainText().isEmpty());
}

TEST_F(MainWindowServices, UndoButtonsBlockedWhileInactive)
{
    int clicks = 0;
    // The lambda holds a reference to a local counter, so the button must not be clicked after
    // this test body returns.
    QObject::connect(window->Form()->pushButton_clearHistoric, &QPushButton::clicked, [&]() { ++clicks; });
    // A disabled button ignores click(), so without this the zero count below could come from its
    // initial state rather than from the blocking.
    window->Form()->pushButton_clearHistoric->setEnabled(true);
    window->UndoRedoButtons_SetActive(false);
    window->Form()->pushButton_clearHistoric->click();
    EXPECT_EQ(clicks, 0);
    window->UndoRedoButtons_SetActive(true);
    window->Form()->pushButton_clearHistoric->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(MainWindowServices, ConstructorLooks)
{
    Ui::MainWindow* ui = window->Form();
    EXPECT_EQ(ui->label_cursor->styleSheet(), QStringLiteral("color: blue;"));
    EXPECT_EQ(ui->label_typeOfFile->text(), QStringLiteral("......"));
    EXPECT_EQ(ui->textEdit_Output->styleSheet(),
              QStringLiteral("color: rgb(70, 0, 70);background-color: rgb(230, 230, 230);selection-color: yellow;"));
    // Qt returns -1 here for a font sized in points, so the size has to be set in pixels.
    EXPECT_EQ(ui->textEdit_Output->font().pixelSize(), 11);
    EXPECT_TRUE(ui->textEdit_Output->font().bold());
    EXPECT_EQ(ui->graphicsView->backgroundBrush().color(), QColor(0, 20, 40));
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1.0"));
    EXPECT_EQ(ui->label_usedark->text(), QStringLiteral("------"));
    EXPECT_EQ(ui->label_useflat->text(), QStringLiteral("------"));
    EXPECT_EQ(ui->stackedWidget_player->currentIndex(), 1);
    EXPECT_EQ(ui->stackedWidget_player->styleSheet(), QStringLiteral("background-color: rgb(220, 220, 220);"));
    // isHidden() reports the button's own state, whereas isVisible() would also be false merely
    // because a parent is not shown.
    EXPECT_TRUE(ui->pushButton_match->isHidden());
    EXPECT_TRUE(ui->pushButton_Zoom1X->styleSheet().contains(QStringLiteral("color: rgb( 0, 0, 255 ); ")));
    // Closing the window also deletes it, so it must live on the heap and pointers to it must not
    // be used after a close.
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    // Expected to be English whatever the system locale of the machine running the test.
    EXPECT_EQ(window->locale().language(), QLocale::English);
}
