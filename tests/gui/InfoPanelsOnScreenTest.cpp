// The settings, information and file panels and the test bench as drawn on
// the real X11 platform (run under xvfb-run; the offscreen platform skips):
// every caption within its control.
#include <QApplication>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "CaptionsCheck.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "deepsky/Test.h"
#include "panels/userWidgets.h"

namespace {

// Check examines one window and closes it. CheckPanel puts a panel, opened by its slot name,
// through Check and then waits until it is gone, so that the next one starts with no panel open.
class InfoPanelsOnScreenTest : public PanelTest
{
protected:
    void Check(QWidget* window, const QString& what)
    {
        ASSERT_NE(window, nullptr) << what.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what.toStdString();
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(window, 0, &walked);
        // EXPECT and not ASSERT: an overflow is reported, yet the window is still grabbed and
        // closed, and the remaining panels get their turn.
        EXPECT_TRUE(overflows.isEmpty()) << what.toStdString() << ": " << Captions_Describe(overflows).toStdString();
        // With VMQ_GRAB_DIR set, each window is saved there for a look.
        const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
        // The text that labels the failures also names the picture: "about" is saved as
        // about_panel.png.
        if (!grabs.isEmpty())
            window->grab().save(grabs + QLatin1Char('/') + what + QStringLiteral("_panel.png"));
        window->close();
    }
    void CheckPanel(const char* slot, const QString& what)
    {
        Check(OpenPanel(slot), what);
        ASSERT_TRUE(WaitPanelClosed()) << what.toStdString();
    }
};

}  // namespace

TEST_F(InfoPanelsOnScreenTest, X11_InformationAndFilePanelCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(cv::Mat(48, 64, CV_8UC3, cv::Scalar(30, 60, 90))));
    CheckPanel("on_actionROI_Required_triggered", QStringLiteral("roi_factor"));
    CheckPanel("on_actionDisplay_Resolution_triggered", QStringLiteral("display_scale"));
    CheckPanel("on_actionVersion_and_Contact_triggered", QStringLiteral("about"));
    CheckPanel("on_actionWhat_is_new_triggered", QStringLiteral("whats_new"));
    CheckPanel("on_actionSplitChannels_triggered", QStringLiteral("split"));
    CheckPanel("on_actionFile_Informations_triggered", QStringLiteral("file_information"));
    ASSERT_TRUE(LoadStream(6, 64, 48));
    CheckPanel("on_actionVideo_to_Video_triggered", QStringLiteral("export"));
    CheckPanel("on_actionCompact_Video_triggered", QStringLiteral("compaction"));
    // The leading :: picks the program's own Test; inside a TEST_F body a plain Test would name
    // the googletest base class. The bench is not opened through a slot, so it goes straight to
    // Check, without the wait for a closed panel.
    auto* bench = new ::Test(window);
    bench->show();
    Check(bench, QStringLiteral("test_bench"));
}
