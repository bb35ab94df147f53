// Start-up, settings, the main window's construction and its close path.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QSettings>
#include <QTextEdit>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "settings/Settings.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// One QSettings object serves the whole test program, under the same organisation and application
// names that the tests give to Settings, so both address one store. The sync() on each call writes
// out pending changes and picks up those made through other objects, so a value read right after
// the tested code ran is current.
QSettings& Store()
{
    static QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    store.sync();
    return store;
}

// Building a MainWindow writes keys to the store, so each test in this fixture begins with a
// reset. Tests declared with plain TEST or TEST_P do not pass through here and call
// GuiTest_ResetStore() themselves when they need it.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override { GuiTest_ResetStore(); }
};

}  // namespace

// One row of the scale table: the raw text put in the store, the number DisplayScale_ForStart must
// return and that number with two decimals. The row "4.0", for example, must give 2.5 and "2.50".
struct ScaleCase {
    const char* stored;  // nullptr: key missing
    double expected;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScaleCase. The null check matters because streaming a null char pointer is undefined.
void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << (c.stored ? c.stored : "missing");
}

class DisplayScaleRule : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DisplayScaleRule, StoredValueGivesScale)
{
    GuiTest_ResetStore();
    const ScaleCase c = GetParam();
    // A null row leaves the key absent, which is a different case from storing an empty text. The
    // value is stored as a string, so "abc" and "-3" reach the tested code unparsed.
    if (c.stored)
        Store().setValue(QStringLiteral("DisplayScale"), QString::fromLatin1(c.stored));
    Store().sync();
    Settings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    const double scale = DisplayScale_ForStart(settings);
    EXPECT_DOUBLE_EQ(scale, c.expected);
    // toStdString() makes this a comparison of contents with the char pointer, and lets GoogleTest
    // print readable text when it fails.
    EXPECT_EQ(QString::number(scale, 'f', 2).toStdString(), c.text);
    Store().sync();
    if (!c.stored) {
        // First start writes the default.
        EXPECT_DOUBLE_EQ(Store().value(QStringLiteral("DisplayScale")).toDouble(), 1.0);
    } else {
        // The stored value is never rewritten.
        EXPECT_EQ(Store().value(QStringLiteral("DisplayScale")).toString().toStdString(), c.stored);
    }
}

// The rows sit on both sides of the limits: 1.04 falls back to 1.0 while 1.05 is kept, and 2.5 is
// kept while 4.0 is cut to 2.5. A negative number and a text that is no number both end at 1.0.
INSTANTIATE_TEST_SUITE_P(Values, DisplayScaleRule,
                         ::testing::Values(ScaleCase{nullptr, 1.0, "1.00"}, ScaleCase{"1.04", 1.0, "1.00"},
                                           ScaleCase{"1.05", 1.05, "1.05"}, ScaleCase{"1.5", 1.5, "1.50"},
                                           ScaleCase{"2.5", 2.5, "2.50"}, ScaleCase{"4.0", 2.5, "2.50"},
                                           ScaleCase{"-3", 1.0, "1.00"}, ScaleCase{"abc", 1.0, "1.00"}));

TEST(DisplayScaleEnvironment, ScaleIsAlwaysExplicitAndAutoScaleRemoved)
{
    const QByteArray savedScale = qgetenv("QT_SCALE_FACTOR");
    // Set beforehand so that its absence after the call shows that SetDisplayScaleEnvironment
    // removed it. Environment variables belong to the whole process, and Qt reads the scale ones
    // when the application object is created, so the running test application keeps its size.
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    GuiTest_ResetStore();
    Store().setValue(QStringLiteral("DisplayScale"), 1.5);
    Store().sync();
    Settings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    const QString text = SetDisplayScaleEnvironment(DisplayScale_ForStart(settings));
    EXPECT_EQ(text, QStringLiteral("1.50"));
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.50"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR"));
    qputenv("QT_SCALE_FACTOR", savedScale);
}

TEST(SettingsStore, TwoObjectsSeeEachOthersWrites)
{
    GuiTest_ResetStore();
    Settings a(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    Settings b(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    ASSERT_TRUE(a.TestAccess());
    EXPECT_TRUE(a.SetValue(QStringLiteral("RoiFactorX100"), 200));
    // The second argument is the fallback for a missing key. As it is 100, the 200 can only come
    // from the write made through the other object.
    EXPECT_EQ(b.GetInt(QStringLiteral("RoiFactorX100"), 100), 200);
    QVariant v;
    EXPECT_FALSE(b.GetValue(QStringLiteral("NoSuchKey"), v));
    EXPECT_TRUE(b.SetValue(QStringLiteral("LastDirectoy"), QStringLiteral("/tmp/a b")));
    EXPECT_TRUE(b.SetValue(QStringLiteral("DisplayScale"), 1.25));
    EXPECT_DOUBLE_EQ(a.GetDisplayScale(), 1.25);
    a.RemoveKey(QStringLiteral("RoiFactorX100"));
    EXPECT_FALSE(b.GetValue(QStringLiteral("RoiFactorX100"), v));
}

// Values cross between the two interfaces in both directions: SetValue is read back through
// QSettings::value, and QSettings::setValue through GetDisplayScale. Equal file names show that
// the inherited part was opened on the same store as the test's own object.
TEST(SettingsStore, InheritedCallsReachTheSameStore)
{
    GuiTest_ResetStore();
    Settings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    ASSERT_TRUE(settings.SetValue(QStringLiteral("FitsOrientation"), 3));
    EXPECT_EQ(settings.value(QStringLiteral("FitsOrientation")).toInt(), 3);
    EXPECT_TRUE(settings.contains(QStringLiteral("FitsOrientation")));
    EXPECT_EQ(settings.fileName(), Store().fileName());
    settings.setValue(QStringLiteral("DisplayScale"), 1.5);
    EXPECT_DOUBLE_EQ(settings.GetDisplayScale(), 1.5);
}

TEST_F(StartupTest, FirstStartWritesKeysAndFiles)
{
    // QPointer turns null when the window is destroyed, so a test can tell that closing deleted it
    // without touching a dangling pointer.
    QPointer<MainWindow> window = new MainWindow();
    // This has to be an ASSERT: an unusable window has a null GetOpenedStream(), which is
    // dereferenced further down.
    ASSERT_TRUE(window->IsUsable());
    const QString program = GuiTest_ProgramFolder();
    const QString images = program + QStringLiteral("/VelmorImages");
    EXPECT_TRUE(QDir(images).exists());
    EXPECT_EQ(window->imagesDirectory, images);
    EXPECT_EQ(window->lastDirectory, images);
    Store().sync();
    EXPECT_EQ(Store().value(QStringLiteral("LastDirectoy")).toString(), images);
    EXPECT_EQ(Store().value(QStringLiteral("Release")).toString(), QStringLiteral("Velmorquasin Q9lum : 2026-09-20"));
    EXPECT_EQ(Store().value(QStringLiteral("FitsOrientation")).toInt(), 1);
    EXPECT_DOUBLE_EQ(Store().value(QStringLiteral("DisplayScale")).toDouble(), 1.0);
    EXPECT_EQ(window->GetOpenedStream()->FitsOrientation, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmorquasin"));

    QFile test(program + QStringLiteral("/VMQ_Test.txt"));
    // Opened without QIODevice::Text, so line ends are not translated. The bytes must match
    // exactly, with \r\n after the first line and \n after the second.
    ASSERT_TRUE(test.open(QIODevice::ReadOnly));
    EXPECT_EQ(test.readAll(), QByteArray("Test for Velmorquasin : create a file on disk\r\nVersion of Velmorquasin : Q9lum : 2026-09-20\n"));
    CloseQuietly(window);
}

// Each start flips the state of the file: a start that finds none creates it, and the next one
// removes it. The first pass expects the file to exist afterwards, so the loop relies on its being
// absent at the beginning.
TEST_F(StartupTest, DiskWriteTestAlternatesOverThreeStarts)
{
    const QString path = GuiTest_ProgramFolder() + QStringLiteral("/VMQ_Test.txt");
    for (bool expected : {true, false, true}) {
        QPointer<MainWindow> window = new MainWindow();
        EXPECT_EQ(QFile::exists(path), expected);
        CloseQuietly(window);
    }
}

TEST_F(StartupTest, LastDirectoryKeptOrRestored)
{
    const QString images = GuiTest_ProgramFolder() + QStringLiteral("/VelmorImages");
    const QString other = GuiTest_Root() + QStringLiteral("/home/pictures");
    // The stored folder must exist on disk, since a start keeps it only then; the second half of
    // the test shows the other outcome.
    QDir().mkpath(other);

    Store().setValue(QStringLiteral("LastDirectoy"), other);
    Store().sync();
    QPointer<MainWindow> window = new MainWindow();
    EXPECT_EQ(window->lastDirectory, other);
    CloseQuietly(window);

    // The store still names this folder when the next window is built. That start has to notice
    // that it is gone, fall back to the images folder and write the replacement to the store.
    QDir(other).removeRecursively();
    window = new MainWindow();
    EXPECT_EQ(window->lastDirectory, images);
    Store().sync();
    EXPECT_EQ(Store().value(QStringLiteral("LastDirectoy")).toString(), images);
    CloseQuietly(window);
}

TEST_F(StartupTest, BannerLines)
{
    // 3.0 lies above the 2.5 at which DisplayScale_ForStart stops, yet the banner is expected to
    // print 3. The line therefore shows the stored value and not the limited one.
    Store().setValue(QStringLiteral("DisplayScale"), 3.0);
    Store().sync();
    QPointer<MainWindow> window = new MainWindow();
    const QStringList lines = LogLines(window);
    ASSERT_EQ(lines.size(), 5);
    // Screen size and memory differ between machines, so they are matched by pattern. The anchors
    // force the whole line to match, including the spaces before the bracket and at the end.
    const QRegularExpression banner(QStringLiteral(
        "^-->  Velmorquasin Q9lum : 2026-09-20     \\( \\d+ x \\d+ pixels    scale= 3 \\)    RAM = (\\d+ MB|Unknown RAM) $"));
    EXPECT_TRUE(banner.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("-->  SER, AVI-limited, GIF  : To load a Sequence of files, select one file  or  use  MS-Windows multiple selection keys "));
    EXPECT_EQ(lines[2], QStringLiteral("-->  TIFF 8/16(32)      PNG 8/16     FITS (8)/16/(32)   BMP / JPG  8 bits   RAW : CANON, NIKON, SONY..."));
    EXPECT_EQ(lines[3], QStringLiteral("-->  Numeric data fields  :     use  .   and not  ,"));
    EXPECT_EQ(lines[4], QStringLiteral("-->  High-Resolution display :  see 'Configure / Decode' and 'Adjust Display Resolution' or What is New."));
    CloseQuietly(window);
}

TEST_F(StartupTest, UnusableStoreWarnsAndBuildsNothing)
{
    // A plain file where the store's folder should be makes every sync fail.
    const QString storeFolder = GuiTest_ConfigFolder() + QStringLiteral("/Velmorquasin");
    // The folder has to go first, because a file cannot be created under the name of an existing
    // directory.
    QDir(storeFolder).removeRecursively();
    {
        // The inner block ends the life of the QFile, which closes it, so an empty plain file is
        // in place before the window is built.
        QFile blocker(storeFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Registered before the window is built, because the warning appears during its start and
    // needs someone to press its button. Title, text and icon are copied out while the box exists,
    // and the checks on them run after the wait.
    GuiTest_OnNextModal([&](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    QPointer<MainWindow> window = new MainWindow();
    EXPECT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_FALSE(window->IsUsable());
    EXPECT_EQ(ExitCodeForStart(*window), 1);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("Registry access error occurred ! \n-Exit Velmorquasin ! "));
    EXPECT_EQ(icon, QMessageBox::Warning);
    // A null stream and a missing test file show that construction stopped at the store check,
    // before the later start-up steps.
    EXPECT_EQ(window->GetOpenedStream(), nullptr);
    EXPECT_FALSE(QFile::exists(GuiTest_ProgramFolder() + QStringLiteral("/VMQ_Test.txt")));
    // The close path still works on the half-built window.
    window->close();
    // The window is deleted through the event loop, so the test keeps events running for up to
    // 2000 ms until the QPointer is null.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window.isNull(); }, 2000));
    // The blocking file must go, or later tests would find the store unusable as well.
    QFile::remove(storeFolder);
}

TEST_F(StartupTest, CloseWithFileLoadedAsksAndCleansOnlyOwnFiles)
{
    QPointer<MainWindow> window = new MainWindow();
    window->show();
    // Setting the load mode is enough to make the close path ask; no real image is needed.
    window->GetOpenedStream()->SetLoadMode(FILE_IS_LOADED);
    const QString own = TemporaryFile_Create(QStringLiteral("VMQ_TMP"), QStringLiteral(".png"));
    const QString stack = TemporaryFile_Create(QStringLiteral("STACK_TMP"), QStringLiteral(".png"));
    ASSERT_FALSE(own.isEmpty());
    // A second instance's file must survive our close.
    const QString foreign = QDir::tempPath() + QStringLiteral("/VMQ_TMPotherprocess.png");
    // The temporary QFile creates an empty file and closes it at the end of the statement. Its
    // name has the VMQ_TMP prefix but did not come from TemporaryFile_Create, so a clean-up that
    // went by prefix would delete it and fail the check below.
    QFile(foreign).open(QIODevice::WriteOnly);

    QString title, text;
    GuiTest_OnNextModal([&](QWidget* modal) {
        auto box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        // Answering No must cancel the close: the window stays visible and its temporary files
        // stay on disk, because they are removed only once the close goes through.
        box->button(QMessageBox::No)->click();
    });
    window->close();
    EXPECT_TRUE(GuiTest_WaitModalHandled());
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(title, QStringLiteral("One File is Opened !"));
    EXPECT_EQ(text, QStringLiteral(" Exit Velmorquasin ? "));
    EXPECT_TRUE(QFile::exists(own));

    // The first handler was used up by the first box, so the second close needs its own.
    GuiTest_OnNextModal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
    window->close();
    EXPECT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window.isNull(); }, 2000));
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(stack));
    EXPECT_TRUE(QFile::exists(foreign));
    QFile::remove(foreign);
}

TEST_F(StartupTest, ClosingDeletesWhatTheWindowOwns)
{
    QPointer<MainWindow> window = new MainWindow();
    ASSERT_TRUE(window->IsUsable());
    // The pointers are collected while the window is alive, since its getters cannot be called
    // afterwards. Each QPointer turns null when its object is destroyed, which is how ownership is
    // checked.
    const QList<QPointer<QObject>> owned = {window->GetScene(), window->GetVisu(), window->GetPlayer(),
                                            window->GetSettings()};
    CloseQuietly(window);
    ASSERT_TRUE(window.isNull());
    for (const QPointer<QObject>& object : owned)
        EXPECT_TRUE(object.isNull());
}

// No modal handler is registered, so a question box would have nobody to answer it and the window
// would not go away. The temporary file must be deleted on this silent path too.
TEST_F(StartupTest, CloseWithNothingLoadedAsksNothing)
{
    QPointer<MainWindow> window = new MainWindow();
    window->show();
    const QString own = TemporaryFile_Create(QStringLiteral("VMQ_TMP"), QStringLiteral(".png"));
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return window.isNull(); }, 2000));
    EXPECT_FALSE(QFile::exists(own));
}

TEST(ApplicationLook, FontAndStyle)
{
    ApplyApplicationLook(*qApp);
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Tahoma"));
    // pixelSize() returns -1 for a font sized in points, so this also checks that the size was set
    // in pixels.
    EXPECT_EQ(QApplication::font().pixelSize(), 11);
    ASSERT_NE(QApplication::style(), nullptr);
    const QString style = QApplication::style()->objectName().toLower();
    // Two names are accepted because the windowsvista style exists only on Windows; fusion is
    // available on all platforms.
    EXPECT_TRUE(style == QStringLiteral("windowsvista") || style == QStringLiteral("fusion")) << style.toStdString();
}
