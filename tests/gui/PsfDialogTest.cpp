// The Airy PSF generator through its action, its tool button and its form:
// the PSF at opening, the resize factor, the sampling calculator, SavePSF as
// a 16-bit file read back by Pillow, the ".qp1" files and Reset.
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "CaptionsCheck.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "dialogs/dialogPSF.h"
#include "support/ExternalTools.h"
#include "ui_MainWindow.h"
#include "ui_dialogPSF.h"

namespace {

// Gives an empty list when the file cannot be opened. Blank lines are dropped, so the final line
// end adds no extra entry.
QStringList PsfFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Replaces any earlier content, so a test can reuse one file name. The lines get a closing line
// end, and false means the file could not be opened.
bool PsfWriteText(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return true;
}

class PsfDialogTest : public PanelTest
{
protected:
    // Triggers the menu action and returns the dialog that was not there before. A closed dialog
    // may still be a child of the window, so simply taking the first one found could return an old
    // one. On failure it reports and returns null, so callers must check the pointer before use.
    dialogPSF* Open()
    {
        const QList<dialogPSF*> before = window->findChildren<dialogPSF*>();
        window->Form()->actionKernel_PSF->trigger();
        for (dialogPSF* dialog : window->findChildren<dialogPSF*>())
            if (!before.contains(dialog))
                return dialog;
        ADD_FAILURE() << "no PSF dialog";
        return nullptr;
    }
    static Ui::dialogPSF* F(dialogPSF* dialog) { return dialog->Form(); }
    // Waits until the dialog is deleted or hidden, running the event loop meanwhile so that a
    // deferred deletion can happen. The pointer passed in may be dangling afterwards; get a new
    // one from Open.
    void Exit(dialogPSF* dialog)
    {
        QPointer<dialogPSF> guard(dialog);
        QTest::mouseClick(F(dialog)->pushButton_Exit, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }));
    }
    // A ".qp1" file with the six values as texts.
    QString ParamsFile(const QString& name, const QStringList& values)
    {
        // Keys and values pair up by position, so the caller must pass six values in this order.
        // For example "250" as the first value becomes "telescope_diameter=250".
        const QStringList keys = {"telescope_diameter=", "obstruction_percent=", "wavelength=",
                                  "sampling=",           "resize_percent=",      "user_comment="};
        QStringList lines{QStringLiteral("[psf_generate_parameters]")};
        for (int i = 0; i < 6; ++i)
            lines << keys[i] + values[i];
        const QString path = folder.file(name);
        EXPECT_TRUE(PsfWriteText(path, lines));
        return path;
    }
    // Clicks LoadP and picks the given path in the file dialog. A failed ASSERT ends this helper
    // alone, and the calling test goes on to its own checks.
    void LoadP(dialogPSF* dialog, const QString& path)
    {
        ASSERT_TRUE(RunWith({ChooseFile(path)},
                            [&] { QTest::mouseClick(F(dialog)->pushButton_LoadParameters, Qt::LeftButton); }));
    }
};

TEST_F(PsfDialogTest, OpensWithThePsfOfTheFormValuesAndLocksTheMainWindow)
{
    dialogPSF* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::dialogPSF* f = F(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" PSF Airy generate "));
    EXPECT_EQ(dialog->size(), QSize(441, 440));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    // Compares the whole log, so an extra line would fail too. The "Done" line appears without a
    // click on Calculate, so opening computes a PSF. Its name is built from the form: diameter
    // 250, obstruction 30, wavelength 540, sampling 0.1 with the point written as a dash, and
    // resize 100.
    EXPECT_EQ(LogLines(), (QStringList{"PSF Kernel generate :  to create PSF files for Deconvolutions",
                                       "- Inform parameters then Calculate and SavePSF file.",
                                       "- SaveP and LoadP buttons to remember parameters.",
                                       "Ok :  Done      psf_D250_O30_L540_SA0-1_RF100 "}));
    EXPECT_EQ(dialog->psfImage.size(), cv::Size(15, 15));
    EXPECT_EQ(dialog->psfImage.type(), CV_16UC1);
    // The calculator has a result at opening. It is separate from the sampling box, whose 0.1 went
    // into the name above.
    EXPECT_EQ(f->lineEdit_Sampling->text(), QStringLiteral("0.103"));
    EXPECT_EQ(f->comboBox_obstruction->count(), 9);
    EXPECT_EQ(f->comboBox_obstruction->currentText(), QStringLiteral(" 30 % "));
    EXPECT_FALSE(f->label_DisplayImage->pixmap(Qt::ReturnByValue).isNull());
    // The main window is locked while the dialog is open, and the menu must be enabled again after
    // Exit.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->Form()->toolButton_PSF->isEnabled());
    // Escape does not close it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    Exit(dialog);
    EXPECT_EQ(LogLines().last(), QStringLiteral("PSF dialog closed !"));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());

    // The tool button opens it too.
    const int before = window->findChildren<dialogPSF*>().size();
    // The count is compared with the one taken just before, because the dialog closed above may
    // still be among the children.
    QTest::mouseClick(window->Form()->toolButton_PSF, Qt::LeftButton);
    ASSERT_EQ(window->findChildren<dialogPSF*>().size(), before + 1);
    Exit(window->findChildren<dialogPSF*>().last());
}

TEST_F(PsfDialogTest, TheResizeFactorIsAFinerSamplingAndTheNameKeepsTheSpinBoxes)
{
    dialogPSF* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::dialogPSF* f = F(dialog);
    f->spinBox_ResizeFactor->setValue(200);
    QTest::mouseClick(f->pushButton_Calculate, Qt::LeftButton);
    // The centre pixel stays in the middle: 15 is 2 x 7 + 1 and 31 is 2 x 15 + 1, so a factor of
    // 200 roughly doubles the reach on each side.
    EXPECT_EQ(dialog->psfImage.size(), cv::Size(31, 31));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :  Done      psf_D250_O30_L540_SA0-1_RF200 "));

    // The sampling calculator and Copy UP.
    f->doubleSpinBox_pixelSize->setValue(2.9);
    // The calculator writes to its own field; the sampling box takes the value over when Copy UP
    // is clicked.
    QTest::mouseClick(f->pushButton_CalculateSampling, Qt::LeftButton);
    EXPECT_EQ(f->lineEdit_Sampling->text(), QStringLiteral("0.099"));
    QTest::mouseClick(f->pushButton_CopyUp, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_sampling->value(), 0.099);
    // Copy UP also recalculates, since the name now has SA0-099 without a click on Calculate.
    // RF200 shows that the resize factor was left alone.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :  Done      psf_D250_O30_L540_SA0-099_RF200 "));

    // Reset keeps the comment and the calculator.
    f->lineEdit_comment->setText(QStringLiteral("ASI 224"));
    // Moves the wavelength off its default, and the slider must follow the spin box. Reset then
    // has to bring both back to 540.
    f->spinBox_lambda->setValue(650);
    EXPECT_EQ(f->horizontalSlider_lambda->value(), 650);
    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    EXPECT_EQ(f->spinBox_ResizeFactor->value(), 100);
    EXPECT_EQ(f->spinBox_lambda->value(), 540);
    EXPECT_EQ(f->horizontalSlider_lambda->value(), 540);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_sampling->value(), 0.1);
    EXPECT_EQ(f->lineEdit_comment->text(), QStringLiteral("ASI 224"));
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_pixelSize->value(), 2.9);
    EXPECT_EQ(f->lineEdit_Sampling->text(), QStringLiteral("0.099"));
    // The whole log is this one line, so Reset clears the earlier lines and then computes the PSF
    // again.
    EXPECT_EQ(LogLines(), QStringList{"Ok :  Done      psf_D250_O30_L540_SA0-1_RF100 "});
    Exit(dialog);
}

TEST_F(PsfDialogTest, SavePsfWritesA16BitFileThatPillowReadsBack)
{
    dialogPSF* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const QString path = folder.file(QStringLiteral("psf_D250_O30_L540_SA0-1_RF100.png"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(dialog)->pushButton_SaveAs, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("PSF File saved :  %1    15 x 15 pixels").arg(path));
    // Pillow's mode for 16-bit grey PNG is "I;16" or, in older releases, "I".
    const QStringList read = PillowDigest(path).split(QLatin1Char(' '));
    // Both digests are four fields separated by spaces. The first names the pixel format, which
    // Pillow and OpenCV spell differently, so it is checked apart and the other three are
    // compared.
    const QStringList ours = MatDigest(dialog->psfImage).split(QLatin1Char(' '));
    ASSERT_EQ(read.size(), 4) << read.join(' ').toStdString();
    EXPECT_TRUE(read[0] == QLatin1String("I;16") || read[0] == QLatin1String("I")) << read[0].toStdString();
    EXPECT_EQ(read.mid(1), ours.mid(1));
    cv::Point peak;
    double highest = 0;
    cv::minMaxLoc(dialog->psfImage, nullptr, &highest, nullptr, &peak);
    // Columns and rows run from 0 to 14, so (7, 7) is the exact centre of the 15 x 15 image.
    EXPECT_EQ(peak, cv::Point(7, 7));
    // A peak above 255 shows that the values need more than 8 bits; an 8-bit range stored in a
    // 16-bit image would fail here.
    EXPECT_GT(highest, 255.0);

    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { QTest::mouseClick(F(dialog)->pushButton_SaveAs, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING : file not saved"));
    Exit(dialog);
}

TEST_F(PsfDialogTest, SavePAndLoadPRoundTripTheSixValues)
{
    dialogPSF* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::dialogPSF* f = F(dialog);
    const QString saved = folder.file(QStringLiteral("opening.qp1"));
    ASSERT_TRUE(RunWith({ChooseFile(saved)}, [&] { QTest::mouseClick(f->pushButton_SaveParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Psf parameters saved !"));
    // The comparison fixes the order of the keys as well as the values. The obstruction is stored
    // as the bare number 30, not as the " 30 % " that the list displays.
    EXPECT_EQ(PsfFileLines(saved), (QStringList{"[psf_generate_parameters]", "telescope_diameter=250",
                                             "obstruction_percent=30", "wavelength=540", "sampling=0.1",
                                             "resize_percent=100", "user_comment=camera, filter..."}));

    // Each of the six values moves away from its opening setting, so a field that LoadP fails to
    // restore will show up below.
    f->spinBox_diameter->setValue(300);
    f->comboBox_obstruction->setCurrentIndex(1);
    f->spinBox_lambda->setValue(650);
    f->doubleSpinBox_sampling->setValue(0.125);
    f->spinBox_ResizeFactor->setValue(150);
    f->lineEdit_comment->setText(QStringLiteral("C14, ASI 224"));
    const QString changed = folder.file(QStringLiteral("changed.qp1"));
    ASSERT_TRUE(RunWith({ChooseFile(changed)}, [&] { QTest::mouseClick(f->pushButton_SaveParameters, Qt::LeftButton); }));
    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    // Reset keeps the comment, so it is cleared by hand; otherwise the old text would pass for a
    // loaded one.
    f->lineEdit_comment->clear();
    LoadP(dialog, changed);
    EXPECT_EQ(f->spinBox_diameter->value(), 300);
    EXPECT_EQ(f->comboBox_obstruction->currentText(), QStringLiteral(" 20 %"));
    EXPECT_EQ(f->spinBox_lambda->value(), 650);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_sampling->value(), 0.125);
    EXPECT_EQ(f->spinBox_ResizeFactor->value(), 150);
    EXPECT_EQ(f->lineEdit_comment->text(), QStringLiteral("C14, ASI 224"));
    // The name carries the loaded values, so LoadP recalculates as well as filling in the form.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :  Done      psf_D300_O20_L650_SA0-125_RF150 "));

    // Obstructions not offered fall back to 30 %; the comment is cut to 38.
    const struct {
        const char* percent;
        // The list shows 20 % before the first case, so the 30 % expected for "33" cannot be a
        // leftover. The "60" case shows that an offered value is taken as it is.
        const char* shown;
    } obstructions[] = {{"33", " 30 % "}, {"60", " 60 % "}};
    const QString longComment = QString(50, QLatin1Char('x'));
    for (const auto& o : obstructions) {
        // The same file is rewritten in each round. The 50-character comment goes along with both
        // loads and is checked once after the loop.
        LoadP(dialog, ParamsFile(QStringLiteral("o.qp1"), {"250", o.percent, "540", "0.1", "100", longComment}));
        EXPECT_EQ(f->comboBox_obstruction->currentText(), QLatin1String(o.shown)) << o.percent;
    }
    EXPECT_EQ(f->lineEdit_comment->text(), QString(38, QLatin1Char('x')));

    const QString shortFile = folder.file(QStringLiteral("short.qp1"));
    // Five of the six values are missing from this file.
    ASSERT_TRUE(PsfWriteText(shortFile, {"[psf_generate_parameters]", "telescope_diameter=400"}));
    LoadP(dialog, shortFile);
    EXPECT_EQ(LogLines().last(), QStringLiteral("No PSF parameters loaded !"));
    // The diameter is still the 250 of the previous load, not the 400 in the file, so an
    // incomplete file is refused as a whole.
    EXPECT_EQ(f->spinBox_diameter->value(), 250);
    Exit(dialog);

    // 1500 nm is written as typed and loads as the slider's 1000 in a fresh window.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    F(dialog)->spinBox_lambda->setValue(1500);
    const QString infrared = folder.file(QStringLiteral("ir.qp1"));
    ASSERT_TRUE(RunWith({ChooseFile(infrared)},
                        [&] { QTest::mouseClick(F(dialog)->pushButton_SaveParameters, Qt::LeftButton); }));
    // Index 3 is the wavelength: the section header is 0, the diameter 1 and the obstruction 2.
    // With too few lines, value() gives an empty string and the check fails without a crash.
    EXPECT_EQ(PsfFileLines(infrared).value(3), QStringLiteral("wavelength=1500"));
    Exit(dialog);
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    LoadP(dialog, infrared);
    EXPECT_EQ(F(dialog)->spinBox_lambda->value(), 1000);
    Exit(dialog);
}

TEST_F(PsfDialogTest, X11_CaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The look is applied before the dialog is created, so that the captions are measured in the
    // fonts the application uses.
    ApplyApplicationLook(*qApp);
    dialogPSF* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Measuring waits until the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(dialog, 3, &walked);
    // An empty overflow list would also result if nothing had been examined, so the number of
    // widgets visited has to exceed 20.
    EXPECT_GT(walked, 20);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    // Setting this variable to a folder also saves a picture of the dialog there, for looking at
    // by eye; the test result does not depend on it.
    if (!qEnvironmentVariableIsEmpty("VMQ_GRAB_DIR"))
        dialog->grab().save(qEnvironmentVariable("VMQ_GRAB_DIR") + QStringLiteral("/psf.png"));
    Exit(dialog);
}

}  // namespace
