// The colour and channel panels as drawn on the real X11 platform (run under
// xvfb-run; the offscreen platform skips): every caption and group title
// within its control.
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "panels/userWidgets.h"

namespace {

// The titles wider than the room their group box leaves them.
QStringList GroupTitlesOverflowing(QWidget* panel)
{
    QStringList faults;
    for (QGroupBox* group : panel->findChildren<QGroupBox*>()) {
        if (group->title().trimmed().isEmpty() || !group->isVisible())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        const int width = group->fontMetrics().horizontalAdvance(group->title());
        // The title starts a few pixels in from the frame's left edge.
        if (width + 8 > frame.width())
            faults << QStringLiteral("\"%1\": %2 px in a %3 px box").arg(group->title()).arg(width).arg(frame.width());
    }
    return faults;
}

class ColourPanelsOnScreenTest : public PanelTest
{
protected:
    void Check(userWidgets* panel, const QString& what)
    {
        ASSERT_NE(panel, nullptr) << what.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << what.toStdString();
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(panel, 0, &walked);
        EXPECT_GE(walked, 2) << what.toStdString();
        EXPECT_TRUE(overflows.isEmpty()) << what.toStdString() << ": " << Captions_Describe(overflows).toStdString();
        const QStringList titles = GroupTitlesOverflowing(panel);
        EXPECT_TRUE(titles.isEmpty()) << what.toStdString() << ": " << titles.join(QLatin1Char('\n')).toStdString();
        // With VMQ_GRAB_DIR set, each panel is saved there for a look.
        const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
        if (!grabs.isEmpty()) {
            QString name = what;
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            panel->grab().save(grabs + QLatin1Char('/') + name + QStringLiteral("_panel.png"));
        }
        CloseFromWindowManager(panel);
        ASSERT_TRUE(WaitPanelClosed()) << what.toStdString();
    }
};

}  // namespace

TEST_F(ColourPanelsOnScreenTest, X11_ColourPanelCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(TestImage_Ramp(96, 64, CV_8UC3)));
    for (const char* slot :
         {"on_actionAlign_channels_triggered", "on_actionView_Channels_LRGB_triggered", "on_actionRGB_to_mono_triggered",
          "on_actionSwapChannels_triggered", "on_actionConvertDepth_triggered", "on_actionFalse_colors_triggered",
          "on_actionHue_and_Saturation_triggered", "on_actionBrightness_Colors_triggered",
          "on_actionColor_Noise_triggered", "on_actionColor_Saturation_triggered"})
        Check(OpenPanel(slot), QString::fromLatin1(slot));

    // The region forms, with Do All: a small factor puts the image in region mode.
    ASSERT_TRUE(LoadImage(TestImage_Ramp(400, 300, CV_8UC3), QStringLiteral("large.png")));
    SetRoiFactorX100(10);
    for (const char* slot : {"on_actionAlign_channels_triggered", "on_actionHue_and_Saturation_triggered",
                             "on_actionColor_Saturation_triggered"}) {
        userWidgets* panel = OpenPanel(slot);
        ASSERT_NE(panel, nullptr) << slot;
        EXPECT_FALSE(panel->processAllImage) << slot;
        Check(panel, QString::fromLatin1(slot) + QStringLiteral(" region"));
    }
    SetRoiFactorX100(100);

    ASSERT_TRUE(LoadImage(TestImage_Ramp(96, 64, CV_16UC1), QStringLiteral("mono.tif")));
    for (const char* slot : {"on_actionMono_RGB_triggered", "on_actionConvertDepth_triggered"})
        Check(OpenPanel(slot), QString::fromLatin1(slot) + QStringLiteral(" mono"));
}
