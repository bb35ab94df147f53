// The reference inspection dialog: the improved reference stored, the
// preview switch, saving in 8 and 16 bits, keys, and leaving it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QtTest/QTest>

#include <opencv2/imgcodecs.hpp>

#include "CaptionsCheck.h"
#include "MainWindowFixture.h"
#include "analyze/Analyze.h"
#include "analyze/DialogRef.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/TestImages.h"
#include "ui_Analyze.h"
#include "ui_DialogRef.h"
#include "ui_MainWindow.h"
#include "view/Player.h"

// Fixture that starts each test with the reference dialog already open. SetUp builds a three-frame
// video, opens the analysis window and hands it an artificial mean image. TearDown leaves the
// dialog through Cancel, then closes the analysis window, which is disabled while the dialog is
// open.
class DialogRefTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        const QString path = folder.file(QStringLiteral("saturn.ser"));
        SERWriter writer;
        ASSERT_TRUE(writer.Open(path, 64, 64, 1, 8, 3));
        // Grey levels 20, 21 and 22 tell the frames apart, and 20 later shows that frame 0 is back
        // in the viewer.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer.WriteFrame(cv::Mat(64, 64, CV_8UC1, cv::Scalar(20 + i))));
        ASSERT_TRUE(writer.Close());
        OpenedStream* stream = window->GetOpenedStream();
        ASSERT_EQ(stream->OpenVideoSER(path, 0), 3u);
        stream->FramesList_Init(stream->framesList, 3);
        stream->SetLoadMode(SER_IS_LOADED);
        window->GetDisplayOneFrameOfOpenedStream(0);
        window->Form()->actionRegister->trigger();
        analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
        ASSERT_NE(analyze, nullptr);
        // The target square covers 16 to 48 in both directions and the bright patch of the mean 24
        // to 40, so both are centred on 32 and the patch lies well inside.
        stream->target.x = 16;
        stream->target.y = 16;
        stream->target.w = 32;
        stream->target.h = 32;
        // Ticked before the dialog opens, so that the Cancel test can see it being cleared.
        analyze->Form()->checkBox_checkRef->setChecked(true);
        // A raw mean with a bright disk, in the float accumulation of the reference step.
        cv::Mat mean(64, 64, CV_32FC1, cv::Scalar(10));
        mean(cv::Rect(24, 24, 16, 16)).setTo(200);
        // The mean is floating point, and the second argument sets the depth of the result: the
        // improved reference comes out as 8 bits.
        analyze->ReferenceDialog_Open(mean, CV_8U);
        dialog = window->findChild<DialogRef*>();
        ASSERT_NE(dialog, nullptr);
    }

    void TearDown() override
    {
        // Null when the test has already left the dialog itself.
        if (dialog)
            QTest::mouseClick(dialog->Form()->pushButton_Cancel, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
        if (analyze) {
            analyze->Form()->pushButton_close->click();
            EXPECT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }, 2000));
        }
        MainWindowTest::TearDown();
    }

    void SaveAs(const QString& path)
    {
        // The handler is set before the click that opens the file dialog, and it holds its own
        // copy of the path.
        GuiTest_OnNextModal([this, path](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Save Reference File"));
            // Proposed beside the video, not in the working folder.
            EXPECT_EQ(QFileInfo(files->selectedFiles().value(0)).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
            GuiTest_ChooseFileAndAccept(files, path);
        });
        QTest::mouseClick(dialog->Form()->pushButton_SaveToDisk, Qt::LeftButton);
        ASSERT_TRUE(GuiTest_WaitModalHandled());
    }

    TestFolder folder;
    QPointer<Analyze> analyze;
    QPointer<DialogRef> dialog;
};

TEST_F(DialogRefTest, StoresTheImprovedReferenceAndWaits)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reference image Inspection"));
    const cv::Mat& improved = dialog->ImprovedReference();
    ASSERT_FALSE(improved.empty());
    EXPECT_EQ(improved.type(), CV_8UC1);
    OpenedStream* stream = window->GetOpenedStream();
    EXPECT_TRUE(stream->IsReferenceDefined());
    // The infinity norm is the largest difference of any pixel, so 0 means the stored reference
    // and the dialog's image are identical.
    EXPECT_EQ(cv::norm(stream->reference.image, improved, cv::NORM_INF), 0.0);
    EXPECT_FALSE(analyze->isEnabled());
    EXPECT_TRUE(window->GetPlayer()->IsLocked());
    EXPECT_TRUE(dialog->Form()->pushButton_Analyze->isEnabled());
    EXPECT_TRUE(dialog->Form()->pushButton_SaveToDisk->isEnabled());
    EXPECT_FALSE(dialog->Form()->radioButton_P1->isVisible());

    // The preview off shows the raw mean and locks both buttons until it is on again.
    QCheckBox* preview = dialog->Form()->checkBox_preview;
    // Two clicks, off and on again: analysing and saving are possible only while the improved
    // image is the one on display.
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_FALSE(preview->isChecked());
    EXPECT_FALSE(dialog->Form()->pushButton_Analyze->isEnabled());
    EXPECT_FALSE(dialog->Form()->pushButton_SaveToDisk->isEnabled());
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_TRUE(dialog->Form()->pushButton_Analyze->isEnabled());
    EXPECT_TRUE(dialog->Form()->pushButton_SaveToDisk->isEnabled());

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog && dialog->isVisible());
}

TEST_F(DialogRefTest, SavesEightBitsAsSixteenExceptForEightBitFormats)
{
    // A deep copy, so the comparison does not depend on the dialog's own image during the two
    // saves.
    const cv::Mat improved = dialog->ImprovedReference().clone();
    const QString tif = folder.file(QStringLiteral("ref.tif"));
    SaveAs(tif);
    EXPECT_EQ(LogLines().last(), QStringLiteral("REF image saved !"));
    // IMREAD_UNCHANGED keeps the depth of the file. The default mode would convert to 8-bit colour
    // and hide whether 16 bits were written.
    const cv::Mat sixteen = cv::imread(tif.toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(sixteen.type(), CV_16UC1);
    cv::Mat expected;
    // 257 is 65535 / 255, so the full range is used: 255 becomes 65535 and 20 becomes 5140.
    improved.convertTo(expected, CV_16U, 257.0);
    EXPECT_EQ(cv::norm(sixteen, expected, cv::NORM_INF), 0.0);

    const QString bmp = folder.file(QStringLiteral("ref.bmp"));
    SaveAs(bmp);
    const cv::Mat eight = cv::imread(bmp.toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(eight.depth(), CV_8U);
    cv::Mat grey = eight;
    // The grey image may come back from the file with three channels, and then one of them is
    // enough for the comparison.
    if (eight.channels() == 3)
        cv::extractChannel(eight, grey, 0);
    EXPECT_EQ(cv::norm(grey, improved, cv::NORM_INF), 0.0);
}

TEST_F(DialogRefTest, CancelGivesTheAnalysisWindowBack)
{
    QTest::mouseClick(dialog->Form()->pushButton_Cancel, Qt::LeftButton);
    // The state is checked after the dialog is destroyed, when the analysis window and the player
    // have been given back.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(analyze->isEnabled());
    EXPECT_FALSE(analyze->Form()->checkBox_checkRef->isChecked());
    EXPECT_FALSE(window->GetPlayer()->IsLocked());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   You can do ANALYZE now  [2] "));
    // The improved reference stays the analysis reference.
    EXPECT_TRUE(window->GetOpenedStream()->IsReferenceDefined());
    // The frame is shown again in place of the reference.
    EXPECT_EQ(window->GetOpenedStream()->currentImage.at<uchar>(0, 0), 20);
}

TEST_F(DialogRefTest, X11_ReferenceDialogCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    ApplyApplicationLook(*qApp);
    // The dialog from SetUp was created before the look was applied, so it is replaced. It must be
    // gone first, or findChild could return it instead of the new one.
    QTest::mouseClick(dialog->Form()->pushButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    // A flat mean will do, as this test looks at captions and not at the image.
    analyze->ReferenceDialog_Open(cv::Mat(64, 64, CV_32FC1, cv::Scalar(50)), CV_8U);
    dialog = window->findChild<DialogRef*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(dialog, 3, &walked);
    // Makes sure captions were really visited, since an empty walk would also report no overflow.
    EXPECT_GT(walked, 5);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
}
