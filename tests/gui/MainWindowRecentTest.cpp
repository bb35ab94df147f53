// The recent-files list and the file compatibility check.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "settings/Settings.h"
#include "ui_MainWindow.h"

namespace {
QStringList StoredRecent(MainWindow* window)
{
    QVariant value;
    window->GetSettings()->GetValue(QStringLiteral("RecentFiles"), value);
    return value.toStringList();
}

QStringList VisibleRecent(MainWindow* window)
{
    QStringList texts;
    for (QAction* action : window->recentFileActions)
        if (action->isVisible())
            texts << action->text();
    return texts;
}
}  // namespace

TEST_F(MainWindowFilesTest, RecentListKeepsSixNewestFirst)
{
    QStringList paths;
    for (int n = 1; n <= 7; ++n) {
        paths << folder.file(QStringLiteral("f%1.png").arg(n));
        window->RecentAdjustForCurrentFile(paths.last());
    }
    window->RecentAdjustForCurrentFile(paths[3]);
    const QStringList expected = {paths[3], paths[6], paths[5], paths[4], paths[2], paths[1]};
    EXPECT_EQ(StoredRecent(window), expected);
    EXPECT_EQ(VisibleRecent(window), expected);
    EXPECT_TRUE(window->recentFilesMenu->isEnabled());

    window->clearRecentAction->trigger();
    EXPECT_TRUE(VisibleRecent(window).isEmpty());
    EXPECT_FALSE(window->recentFilesMenu->isEnabled());
    EXPECT_FALSE(window->clearRecentAction->isEnabled());
    window->RecentAdjustForCurrentFile(paths[0]);
    EXPECT_EQ(StoredRecent(window), QStringList{paths[0]});
    EXPECT_TRUE(window->clearRecentAction->isEnabled());
}

// A deleted file neither unloads what is loaded nor leaves the list.
TEST_F(MainWindowFilesTest, RecentEntryOfADeletedFile)
{
    const QString kept = folder.file(QStringLiteral("kept.png"));
    const QString gone = folder.file(QStringLiteral("gone.png"));
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(10, 8, CV_8UC1), kept, 1));
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(10, 8, CV_8UC1), gone, 1));
    ASSERT_TRUE(OpenFile(gone));
    ASSERT_TRUE(OpenFile(kept));
    ASSERT_TRUE(QFile::remove(gone));
    const QStringList before = StoredRecent(window);
    ASSERT_EQ(before, (QStringList{kept, gone}));

    window->recentFileActions[1]->trigger();
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   No file loaded !"));
    EXPECT_EQ(StoredRecent(window), before);
    EXPECT_EQ(window->GetOpenedStream()->fileName, kept);

    window->recentFileActions[0]->trigger();
    EXPECT_EQ(window->GetOpenedStream()->GetLoadMode(), FILE_IS_LOADED);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("kept.png"));
}

struct CompatibilityCase {
    const char* names[3];
    int widthOfLast;
    QStringList tail;
};

class MainWindowCompatibilityTest : public MainWindowFilesTest, public ::testing::WithParamInterface<CompatibilityCase>
{
};

TEST_P(MainWindowCompatibilityTest, ListOfFilesReport)
{
    const CompatibilityCase& param = GetParam();
    QString typed;
    for (int n = 0; n < 3; ++n) {
        const QString name = QString::fromLatin1(param.names[n]);
        ASSERT_TRUE(SaveMatToFile(cv::Mat(480, n == 2 ? param.widthOfLast : 640, CV_8UC1, cv::Scalar(n)), folder.file(name), 1));
        typed += QLatin1Char('"') + name + QStringLiteral("\" ");
    }
    window->lastDirectory = folder.path();
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("List of Files")), ChooseFile(typed)},
                        [this]() { window->Form()->actionVerify_Files_Compatibility->trigger(); }));
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("We test :   3 files."));
    EXPECT_EQ(lines.mid(3), param.tail);
    EXPECT_EQ(window->GetOpenedStream()->GetLoadMode(), NOTHING_IS_LOADED);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowCompatibilityTest,
    ::testing::Values(
        CompatibilityCase{{"c1.png", "c2.png", "c3.png"}, 640,
                          {QStringLiteral("Extension : png     Width x Height :  640 x 480 pixels     Channels : 1      DepthCode :  0"),
                           QStringLiteral("---> OK :  Perfect   ' Files Compatibility ' :  These files can be renamed as a Sequence.")}},
        CompatibilityCase{{"c1.png", "c2.PNG", "c3.tif"}, 640,
                          {QStringLiteral("Extension : png     Width x Height :  640 x 480 pixels     Channels : 1      DepthCode :  0"),
                           QStringLiteral("WARNING :   file extensions are different !  Not allowed in a Sequence of Files.")}},
        CompatibilityCase{{"c1.png", "c2.png", "c3.png"}, 600,
                          {QStringLiteral("--->   WARNING :    no  ' File Compatibility ' !")}}));

TEST_F(MainWindowFilesTest, CompatibilityAbortWritesOnlyTheFirstLine)
{
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Abort)}, [this]() { window->Form()->actionTest_Sequence_of_Files_Compatibility->trigger(); }));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("In a Sequence all files have same format :   extension, size, channels, depth. ")});
}
