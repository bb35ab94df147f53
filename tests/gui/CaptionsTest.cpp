// Captions fit their controls with the application font, on the real X11
// platform (run under xvfb-run; the offscreen platform skips).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QStyle>
#include <QtTest/QTest>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"

namespace {

// The look is applied before the window is built, and the captions are measured only once the
// window is exposed, when the layouts have given the controls their real widths.
TEST(CaptionsTest, MainWindowCaptionsFitTheirControls)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    GuiTest_ResetStore();
    ApplyApplicationLook(*qApp);
    QPointer<MainWindow> window = new MainWindow;
    ASSERT_TRUE(window->IsUsable());
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The application font reaches the controls, also those with a style sheet.
    Ui::MainWindow* ui = window->Form();
    for (QWidget* widget : {static_cast<QWidget*>(ui->pushButton_Reset), static_cast<QWidget*>(ui->label_minMax),
                            static_cast<QWidget*>(ui->checkBox_loop)}) {
        // The widget's font holds the family that was asked for, so it says Tahoma even where that
        // font is not installed.
        EXPECT_EQ(widget->font().pixelSize(), 11) << widget->objectName().toStdString();
        EXPECT_EQ(widget->font().family(), QStringLiteral("Tahoma"));
    }
    // QFontInfo tells which font is really used. DejaVu Sans Condensed is accepted as the
    // substitute.
    const QString resolved = QFontInfo(ui->pushButton_Reset->font()).family();
    EXPECT_TRUE(resolved == QStringLiteral("Tahoma") || resolved == QStringLiteral("DejaVu Sans Condensed"))
        << resolved.toStdString();

    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(window, 3, &walked);
    // Without a lower bound, a walk that found no controls would pass with an empty list.
    EXPECT_GT(walked, 50);
    EXPECT_TRUE(overflows.isEmpty()) << overflows.size() << " captions too wide:\n"
                                     << Captions_Describe(overflows).toStdString();
    window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
    window->close();
    // Closing may have scheduled the window's deletion, so that is carried out first. The QPointer
    // is then null and the delete does nothing; otherwise the delete frees the window here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();
}

}  // namespace
