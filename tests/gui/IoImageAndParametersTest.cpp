// Display conversions that need a running GUI and the parameter-file dialogs.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "io/ImageFile.h"
#include "io/ParametersFile.h"
#include "app/widgets/ParametersFileDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

TEST(MatToQPixmap, GreyAndColourAndRefusedTypes)
{
    cv::Mat grey(1, 2, CV_16UC1);
    grey.at<quint16>(0, 0) = 65535;
    // 65535 / 255 is 257, so 257 * 40 = 10280 stands for exactly 40 on the 8-bit scale, and the
    // expected pixel does not depend on rounding.
    grey.at<quint16>(0, 1) = 257 * 40;
    QPixmap pixmap;
    ASSERT_TRUE(MatToQPixmap(grey, pixmap));
    const QImage shown = pixmap.toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(1, 0), qRgb(40, 40, 40));

    cv::Mat colour(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(MatToQPixmap(colour, pixmap));
    // The Mat holds blue, green, red (10, 20, 30) while qRgb takes red first, so the expected
    // order is reversed.
    EXPECT_EQ(pixmap.toImage().pixel(0, 0), qRgb(30, 20, 10));

    // A refused type must leave the caller's pixmap alone. This one differs from the 2 x 2 float
    // image in both size and colour, so a replaced or repainted pixmap would show.
    QPixmap kept(3, 3);
    kept.fill(Qt::red);
    EXPECT_FALSE(MatToQPixmap(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.5)), kept));
    EXPECT_EQ(kept.size(), QSize(3, 3));
    EXPECT_EQ(kept.toImage().pixel(1, 1), qRgb(255, 0, 0));
}

TEST(ParametersFileDialogs, RefusedCountsShowNoDialog)
{
    // A dialog here would block the test: the checks come first.
    QWidget owner;
    // Count and values agree at 3, but there are only two names; the mismatch alone has to be
    // enough for a refusal.
    EXPECT_FALSE(ParametersFile_SaveWithDialog(&owner, "qc1", " Save settings in a file ", "[s]", 3, {1, 2, 3},
                                               {"a=", "b="}, ""));
    EXPECT_FALSE(ParametersFile_SaveWithDialog(&owner, "qc1", " Save settings in a file ", "[s]", 0, {}, {}, ""));
}

TEST(ParametersFileDialogs, SaveAndLoadThroughTheDialogs)
{
    const QString target = GuiTest_ProgramFolder() + QStringLiteral("/chosen.qc1");
    // The window that asks owns both dialogs.
    QWidget owner;
    owner.show();
    QString title, filter, proposed;
    QWidget* parent = nullptr;
    // Set up before the call, which returns only after its dialog has closed. The handler notes
    // what the dialog proposes before it chooses the target, because choosing replaces the
    // selection.
    GuiTest_OnNextModal([&](QWidget* w) {
        auto dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        parent = dialog->parentWidget();
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        proposed = dialog->selectedFiles().value(0);
        GuiTest_ChooseFileAndAccept(dialog, target);
    });
    ASSERT_TRUE(ParametersFile_SaveWithDialog(&owner, "qc1", " Save settings in a file ", "[curve_parameters]", 2,
                                              {5, QStringLiteral("x")}, {"a=", "b="}, ""));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(title, QStringLiteral(" Save settings in a file "));
    EXPECT_EQ(filter, QStringLiteral("File(*.qc1)"));
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("parameters.qc1"));
    // Canonical paths make two spellings of one folder equal, for instance through a symbolic
    // link. The folder is compared and not the proposed file, since a file that does not exist has
    // an empty canonical path.
    EXPECT_EQ(QFileInfo(QFileInfo(proposed).path()).canonicalFilePath(),
              QFileInfo(GuiTest_ProgramFolder()).canonicalFilePath());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The header has a line of its own, then each name is followed directly by its value: "a=" and
    // 5 give "a=5". The "=" belongs to the name passed in.
    EXPECT_EQ(written.readAll(), QByteArray("[curve_parameters]\na=5\nb=x\n"));

    GuiTest_OnNextModal([&](QWidget* w) {
        auto dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        parent = dialog->parentWidget();
        title = dialog->windowTitle();
        GuiTest_ChooseFileAndAccept(dialog, target);
    });
    QList<QVariant> values;
    QString chosen;
    // Cleared so that the owner noted by the save dialog cannot satisfy the check for the load
    // dialog.
    parent = nullptr;
    ASSERT_TRUE(ParametersFile_LoadWithDialog(&owner, "qc1", " Load settings from a file ", "[curve_parameters]", 2,
                                              values, chosen));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(title, QStringLiteral(" Load settings from a file "));
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    ASSERT_EQ(values.size(), 2);
    // Saved as a number but compared as text, which is all that the file holds.
    EXPECT_EQ(values[0].toString(), QStringLiteral("5"));

    // Cancelled: false and no path.
    GuiTest_OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Starts non-empty, so that the empty path checked below proves that the cancelled call
    // cleared it.
    chosen = QStringLiteral("stale");
    EXPECT_FALSE(ParametersFile_LoadWithDialog(&owner, "qc1", " Load settings from a file ", "[curve_parameters]", 2,
                                               values, chosen));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(chosen.isEmpty());
}
