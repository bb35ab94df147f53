// The region-of-interest factor, display-scale, release-notes and about
// panels through their main-window actions and their buttons.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "panels/userWidgets.h"
#include "ui_MainWindow.h"

namespace {

// Drives the settings and information panels the way a user would, then checks what they leave
// behind. Panels are opened by the name of a main-window slot, except the test-object panel, which
// is built directly; controls are changed, a button is clicked and the test waits for the panel to
// close. Outcomes are read from the window's log, the panel's widgets and the persistent settings.
// The two helpers here reach those settings by organisation and application name, so a value that
// a panel should start from has to be stored before the panel is opened.
QVariant SettingsPanels_Stored(const QString& key)
{
    QSettings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    return settings.value(key);
}

void SettingsPanels_Store(const QString& key, const QVariant& value)
{
    QSettings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    settings.setValue(key, value);
    // Writes the pending change out at once instead of leaving it to a later pass of the event
    // loop.
    settings.sync();
}

class SettingsPanelsTest : public PanelTest
{
protected:
    // The slot is given as text, so renaming it in the main window breaks these helpers without a
    // compile error. The tests check the result for null before using the panel.
    userWidgets* OpenFactor() { return OpenPanel("on_actionROI_Required_triggered"); }
    userWidgets* OpenScale() { return OpenPanel("on_actionDisplay_Resolution_triggered"); }
    static QRadioButton* FactorButton(userWidgets* panel, const QString& caption)
    {
        // The cast gives null when the caption belongs to another kind of button, so captions must
        // match the panel's text exactly, double spaces included.
        return qobject_cast<QRadioButton*>(Button(panel, caption));
    }
};

}  // namespace

TEST_F(SettingsPanelsTest, FactorOutsideTheChoicesIsRewrittenAsStandard)
{
    SetRoiFactorX100(150);
    userWidgets* panel = OpenFactor();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" < ROI-DoAll >  mode"));
    EXPECT_TRUE(FactorButton(panel, QStringLiteral("Standard"))->isChecked());
    // Read before a button is clicked: opening the panel is enough to replace the stored 150 by
    // 100.
    EXPECT_EQ(SettingsPanels_Stored(QStringLiteral("RoiFactorX100")).toInt(), 100);
    EXPECT_EQ(LogLines(),
              QStringList({QStringLiteral("--> A ROI  ( Region of Interest )  is often selected by mouse."),
                           QStringLiteral("--> To speed up some methods, a mode  < ROI-DoAll >  is used."),
                           QStringLiteral("--> You can optimize when ROI is required, depending on your Computer Speed.")}));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // A cleared log reads as one empty line, not as an empty list.
    EXPECT_EQ(LogLines(), QStringList({QString()}));
    EXPECT_TRUE(window->Form()->actionROI_Required->isEnabled());
}

TEST_F(SettingsPanelsTest, ChosenFactorIsStoredOnceAndDecidesTheRegionRule)
{
    // Exactly 6,000,000 weighted pixels: region mode at 1, whole image at 2.
    ASSERT_TRUE(LoadImage(cv::Mat(2000, 3000, CV_8UC1, cv::Scalar(40))));
    // The gamma panel serves as a probe. Its title carries "(use ROI)" when region mode was
    // chosen, so opening it on the same image before and after the change shows whether the new
    // factor is really used.
    SetRoiFactorX100(100);
    userWidgets* gamma = OpenPanel("on_actionGamma_triggered");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->windowTitle(), QStringLiteral(" Gain Offset Gamma  (use ROI)"));
    Click(gamma, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());

    userWidgets* panel = OpenFactor();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(FactorButton(panel, QStringLiteral("Standard ++  :   FAST COMPUTER")), Qt::LeftButton);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // The factor is kept in hundredths, so factor 2 is stored as 200.
    EXPECT_EQ(SettingsPanels_Stored(QStringLiteral("RoiFactorX100")).toInt(), 200);
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Info :   < ROI-DoAll >  modified by user.")}));

    // The same factor again writes nothing and only clears the log.
    panel = OpenFactor();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(FactorButton(panel, QStringLiteral("Standard ++  :   FAST COMPUTER"))->isChecked());
    // Clicking a radio button that is already checked leaves it checked, so OK receives the value
    // already stored and must not report a modification again.
    QTest::mouseClick(FactorButton(panel, QStringLiteral("Standard ++  :   FAST COMPUTER")), Qt::LeftButton);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines(), QStringList({QString()}));
    EXPECT_EQ(SettingsPanels_Stored(QStringLiteral("RoiFactorX100")).toInt(), 200);

    gamma = OpenPanel("on_actionGamma_triggered");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->windowTitle(), QStringLiteral(" Gain Offset Gamma "));
    Click(gamma, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(SettingsPanelsTest, TypedScaleRoundsDownAndUnchangedScaleDoesNothing)
{
    SettingsPanels_Store(QStringLiteral("DisplayScale"), 1.0);
    userWidgets* panel = OpenScale();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Monitor-Display resolution"));
    EXPECT_EQ(panel->displayScaleSlider->value(), 100);
    // The spin box accepts the typed number while the slider shows the scale it stands for: 103
    // gives 100, which equals the stored 1.0. The background marks the difference, greenish for
    // the unchanged scale and reddish for a new one such as 175.
    panel->displayScaleSpin->setValue(103);
    EXPECT_EQ(panel->displayScaleSlider->value(), 100);
    EXPECT_EQ(panel->displayScaleSpin->styleSheet(), QStringLiteral("background-color: rgb(230, 255, 230);"));
    panel->displayScaleSlider->setValue(175);
    EXPECT_EQ(panel->displayScaleSpin->value(), 175);
    EXPECT_EQ(panel->displayScaleSpin->styleSheet(), QStringLiteral("background-color: rgb(255, 230, 230);"));
    // Coming from 175, the typed 103 has to bring the slider back to 100. Ok then finds the stored
    // scale again and writes nothing.
    panel->displayScaleSpin->setValue(103);
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Nothing done !")}));
    EXPECT_DOUBLE_EQ(SettingsPanels_Stored(QStringLiteral("DisplayScale")).toDouble(), 1.0);
}

TEST_F(SettingsPanelsTest, StoredScaleAboveTheRangeOpensAtTheTopAndStays)
{
    // A scale of 3.0 would be 300 on a slider that ends at 250. The limited position must not
    // count as a choice by the user, or Ok would overwrite 3.0 with 2.5.
    SettingsPanels_Store(QStringLiteral("DisplayScale"), 3.0);
    userWidgets* panel = OpenScale();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->displayScaleSlider->value(), 250);
    EXPECT_EQ(panel->displayScaleSpin->value(), 250);
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Nothing done !")}));
    EXPECT_DOUBLE_EQ(SettingsPanels_Stored(QStringLiteral("DisplayScale")).toDouble(), 3.0);

    panel = OpenScale();
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("Nothing done !")}));
}

TEST_F(SettingsPanelsTest, NewScaleAsksForAReloadStoresItAndEndsTheProgram)
{
    SettingsPanels_Store(QStringLiteral("DisplayScale"), 1.0);
    userWidgets* panel = OpenScale();
    ASSERT_NE(panel, nullptr);
    panel->displayScaleSlider->setValue(150);
    QStringList seen;
    // The message box is modal and blocks inside the click on Ok, so its handler is handed over
    // before the click is made. An assertion failing in the handler leaves the handler, not the
    // test.
    ASSERT_TRUE(RunWith({[&seen](QWidget* box) {
                            auto* message = qobject_cast<QMessageBox*>(box);
                            ASSERT_NE(message, nullptr);
                            seen << message->windowTitle() << message->text();
                            message->accept();
                        }},
                        [&] { Click(panel, QStringLiteral("Ok")); }));
    EXPECT_EQ(seen, QStringList({QStringLiteral(" Velmorquasin  "), QStringLiteral("PLEASE,\n\nRELOAD VELMORQUASIN ! ")}));
    EXPECT_DOUBLE_EQ(SettingsPanels_Stored(QStringLiteral("DisplayScale")).toDouble(), 1.5);
    // The main window's own close path ran: the window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window.isNull(); }));
}

TEST_F(SettingsPanelsTest, AboutClearsTheLogAndWritesOneVersionLine)
{
    // Gives the log something to lose, so that the clearing can be proved.
    window->TextDisplay(QStringLiteral("an older line"));
    userWidgets* panel = OpenPanel("on_actionVersion_and_Contact_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Velmorquasin "));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowCloseButtonHint);
    const QStringList lines = LogLines();
    EXPECT_FALSE(lines.contains(QStringLiteral("an older line")));
    // Exactly one line may mention the version; a second one would mean that it was written twice.
    EXPECT_EQ(lines.filter(QStringLiteral("Version")).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Version :  Velmorquasin Q9lum : 2026-09-20")));
    auto* link = panel->findChild<QLabel*>(QStringLiteral("label_Link"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral(">Velmorquasin site  :  click Here !</a>")));
    EXPECT_TRUE(link->text().contains(QStringLiteral("<a href=\"http")));
    EXPECT_TRUE(link->openExternalLinks());
    panel->close();
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(window->Form()->actionVersion_and_Contact->isEnabled());
}

TEST_F(SettingsPanelsTest, ReleaseNotesHoldTheirTwoListsAndTheVersionHeader)
{
    userWidgets* panel = OpenPanel("on_actionWhat_is_new_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Velmorquasin  :  what's new ? "));
    auto* left = panel->findChild<QListWidget*>(QStringLiteral("listWidget_NotesLeft"));
    auto* right = panel->findChild<QListWidget*>(QStringLiteral("listWidget_NotesRight"));
    ASSERT_TRUE(left && right);
    // Empty items act as spacing between the notes, so they are counted apart from the total.
    auto emptyItems = [](QListWidget* list) {
        int n = 0;
        for (int i = 0; i < list->count(); ++i)
            n += list->item(i)->text().isEmpty() ? 1 : 0;
        return n;
    };
    // Adding or removing a note changes these totals, and the fixed rows 34 to 36 below may shift
    // with it.
    EXPECT_EQ(left->count(), 37);
    EXPECT_EQ(emptyItems(left), 7);
    EXPECT_EQ(right->count(), 42);
    EXPECT_EQ(emptyItems(right), 9);
    EXPECT_EQ(right->item(35)->text(), QStringLiteral("*************     Velmorquasin Q9lum : 2026-09-20     *************"));
    EXPECT_TRUE(right->item(34)->text().isEmpty());
    EXPECT_TRUE(right->item(36)->text().isEmpty());
    EXPECT_EQ(left->selectionMode(), QAbstractItemView::NoSelection);
    panel->close();
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(SettingsPanelsTest, TestObjectPanelStaysCallableByName)
{
    auto* panel = new userWidgets(window, true);
    // invokeMethod() finds the method through the meta-object and returns false if it is no longer
    // a slot or otherwise invokable, which a direct call would not reveal.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "CreateGUI_TestPlanet"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Test Planet or Object"));
    const QList<QSpinBox*> boxes = panel->findChildren<QSpinBox*>();
    // The size is asserted before boxes[0] is read, because indexing an empty list is invalid.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->value(), 1);
    EXPECT_EQ(boxes[0]->maximum(), 20);
    panel->close();
}
