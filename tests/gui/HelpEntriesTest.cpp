// The main-window entries that open no tool window: the two help boxes and
// "Find Contours", which only says that it is not tested.
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <vector>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "ui_MainWindow.h"

namespace {
using HelpEntriesTest = PanelTest;
}  // namespace

TEST_F(HelpEntriesTest, HelpBoxesShowTheirTexts)
{
    struct Box {
        std::function<void()> open;
        QString title;
        QString text;
    };
    // Each entry pairs the way a user opens a box, a menu action or a button, with the exact title
    // and text expected, odd spacing included.
    const std::vector<Box> boxes = {
        {[this] { window->Form()->actionHelp->trigger(); }, QStringLiteral(" Velmorquasin Help "),
         QStringLiteral("See Velmorquasin web site !")},
        {[this] { window->Form()->pushButton_helpZoom->click(); }, QStringLiteral("Zoom and Post-It shortcuts"),
         QStringLiteral("Use :  CTRL +    CTRL -   CTRL 1    CTRL 0\n\n' CTRL Key + Mouse pressed '  to move large "
                        "images \nbut not while video play ! \n\nUse Contextual actions :  Center View and Zoom Roi "
                        "\n\nPost-It skortcut is :  ALT P")}};
    for (const Box& box : boxes) {
        QString title, text;
        QPoint position;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Posted before the box is opened, since the opening call may not return until the box is
        // closed. The texts and the icon start out empty, so a modal window that is no message box
        // fails the comparisons below.
        GuiTest_OnNextModal([&](QWidget* modal) {
            if (auto* message = qobject_cast<QMessageBox*>(modal)) {
                title = message->windowTitle();
                text = message->text();
                icon = message->icon();
                position = message->pos();
            }
            // Outside the type check, so that a modal window of another kind is closed as well and
            // cannot block the test.
            modal->close();
        });
        box.open();
        ASSERT_TRUE(GuiTest_WaitModalHandled()) << box.title.toStdString();
        EXPECT_EQ(title, box.title);
        EXPECT_EQ(text, box.text);
        EXPECT_EQ(icon, QMessageBox::Information);
        EXPECT_EQ(position, QPoint(500, 190));
    }
}

TEST_F(HelpEntriesTest, FindContoursWritesItsLine)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(32, 24, CV_8UC1)));
    window->Form()->actionFind_Contours->trigger();
    // Only the last log line is compared, so whatever loading the image wrote does not matter.
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("Find_Contours : not tested : see code  on_actionFind_Contours_triggered()"));
}
