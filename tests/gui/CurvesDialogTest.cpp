// The curves dialog through its action and its controls: presets, offsets,
// channels, the region flow, the buttons' states and the ".qc1" files.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Curves.h"
#include "dialogs/DialogCurves.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "support/PeakMemory.h"
#include "io/UndoRedoHistory.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"
#include "ui_DialogCurves.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

using Calculate::CurvesState;

// Builds the lookup table of one channel from the curve points that the state gives for it. The
// depth is that of the image to be mapped, so the same state serves 8-bit and 16-bit images.
// Channel 0 is luminance, 1 blue and 3 red.
cv::Mat Table(const CurvesState& state, int channel, int depth)
{
    cv::Mat table;
    EXPECT_TRUE(Calculate::DefineLUT(table, state.Points(channel), depth, nullptr));
    return table;
}

// The image the library gives for these curves.
cv::Mat Mapped(const cv::Mat& image, const CurvesState& state)
{
    // The result is computed from the image passed in, never from an earlier result. As the tests
    // pass the opening image after several changes, they also show that the dialog does not pile
    // one mapping on another.
    cv::Mat out(image.size(), image.type());
    if (image.channels() == 1) {
        // With one channel only the luminance curve is used; whatever the state holds for channels
        // 1 to 3 has no effect.
        EXPECT_TRUE(Calculate::ApplyOneLUT(image, Table(state, 0, image.depth()), out, nullptr));
        return out;
    }
    std::vector<cv::Mat> tables;
    for (int c = 0; c < 4; ++c)
        tables.push_back(Table(state, c, image.depth()));
    // The flags follow the order of the tables and tell which curves differ from Linear.
    EXPECT_TRUE(Calculate::ApplyLUTs_Color(image, out, tables, !state.IsLinear(0), !state.IsLinear(1),
                                           !state.IsLinear(2), !state.IsLinear(3), nullptr));
    return out;
}

// A snapshot of the controls that change together, so that one EXPECT_EQ checks them all.
struct Buttons {
    bool ok, reset, doAll, previewChecked, previewEnabled;
    bool operator==(const Buttons& o) const
    {
        return ok == o.ok && reset == o.reset && doAll == o.doAll && previewChecked == o.previewChecked &&
               previewEnabled == o.previewEnabled;
    }
};

// GoogleTest finds this operator because it stands in the namespace of Buttons, and uses it to
// print a mismatch by name. Preview is printed as checked/enabled.
std::ostream& operator<<(std::ostream& os, const Buttons& b)
{
    return os << "ok " << b.ok << " reset " << b.reset << " doAll " << b.doAll << " preview " << b.previewChecked
              << "/" << b.previewEnabled;
}

// The tests work the dialog through its real widgets and keep a CurvesState beside it that records
// what each action should have set. Mapped turns that state into the expected image, which is
// compared with the current one.
class CurvesDialogTest : public PanelTest
{
protected:
    // Returns the visible curves dialog after the action was triggered. Hidden ones are passed
    // over, and the result is null when no visible dialog is found.
    DialogCurves* Open()
    {
        window->Form()->actionCurves->trigger();
        const QList<DialogCurves*> open = window->findChildren<DialogCurves*>();
        for (DialogCurves* d : open)
            if (d->isVisible())
                return d;
        return nullptr;
    }
    static Ui::DialogCurves* F(DialogCurves* d) { return d->Form(); }
    static Buttons States(DialogCurves* d)
    {
        return {F(d)->pushButton_Ok->isEnabled(), F(d)->pushButton_Reset->isEnabled(),
                F(d)->pushButton_DoAll->isEnabled(), F(d)->checkBox_Preview->isChecked(),
                F(d)->checkBox_Preview->isEnabled()};
    }
    // The guard turns null when the dialog object is destroyed, so this waits for its deletion and
    // not just for it to be hidden; the caller's pointer must not be used afterwards. A failed
    // ASSERT leaves only this helper, and the test goes on.
    void Close(DialogCurves* d, const char* caption = "Cancel")
    {
        QPointer<DialogCurves> guard(d);
        Click(d, QString::fromLatin1(caption));
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    QString Write(const QString& name, const QByteArray& text)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(TestFile_Write(path, text));
        return path;
    }
    // The 41 lines of a file: offsets, preset, channel, spin boxes, presets.
    static QByteArray FileText(const QList<int>& values)
    {
        // Each value gets the same key, because only the order of the lines counts when the file
        // is read.
        QByteArray text("[curve_parameters]\n");
        for (int v : values)
            text += "k=" + QByteArray::number(v) + "\n";
        return text;
    }
    // Only the file dialog is answered. What the dialog thinks of the file has to be read from the
    // log or its state afterwards.
    void LoadFile(DialogCurves* d, const QString& path)
    {
        ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(d)->pushButton_LoadParameters, Qt::LeftButton); }));
    }
};

// No curve differs from Linear: there is nothing to accept or reset, and Preview stays checked but
// locked.
const Buttons kNeutral{false, false, false, true, false};
// The whole image shows the result, so it can be accepted with Ok.
const Buttons kWhole{true, true, false, true, true};
// Only the rectangle shows the result: Ok stays locked until DoAll has mapped the whole image.
const Buttons kRegion{false, true, true, true, true};

}  // namespace

TEST_F(CurvesDialogTest, WholeImagePresetsChannelsAndTheButtons)
{
    const cv::Mat image = TestImage_Ramp(64, 48, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    DialogCurves* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral(" Curves adjustment "));
    // DoAll is used only with a region, so it is hidden here; kWhole therefore expects it disabled
    // as well.
    EXPECT_TRUE(F(d)->pushButton_DoAll->isHidden());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->checkBox_Preview->isEnabled());
    EXPECT_TRUE(F(d)->comboBox_channel->isEnabled());
    EXPECT_EQ(F(d)->comboBox_curve->currentText(), QStringLiteral(" Linear"));
    EXPECT_EQ(F(d)->label_scaleADU->text(),
              QStringLiteral("0") + QString(40, ' ') + "128" + QString(36, ' ') + "255");
    // The pixmap is taken as a copy, which is null if the label has none, so that is checked
    // before its size.
    const QPixmap curve = F(d)->label_forCurve->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(curve.isNull());
    EXPECT_EQ(curve.size(), QSize(280, 280));
    // The Files menu is locked while the dialog is open, and the end of the test checks that Ok
    // unlocks it.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());

    // ">" gives the luminance preset 7.
    CurvesState want;
    Click(d, QStringLiteral(">"));
    want.presets[0] = 7;
    EXPECT_EQ(F(d)->comboBox_curve->currentIndex(), 7);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));
    EXPECT_EQ(States(d), kWhole);

    // Blue: its own preset, nothing re-applied at the switch.
    const cv::Mat before = Current().clone();
    F(d)->comboBox_channel->setCurrentIndex(1);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    // Blue has not been changed yet, so the slider goes from luminance's 7 back to 6.
    EXPECT_EQ(F(d)->SliderForCurve->value(), 6);
    F(d)->comboBox_curve->setCurrentIndex(9);
    want.presets[1] = 9;
    EXPECT_EQ(F(d)->SliderForCurve->value(), 9);
    // Changes of the spin boxes are followed by Settle before the image is read, whereas preset
    // changes are checked at once.
    F(d)->spinBox_2->setValue(-30);
    Settle();
    want.SetOffset(1, 2, -30);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));

    // Back and forth: each channel's preset and offsets come back.
    F(d)->comboBox_channel->setCurrentIndex(3);
    EXPECT_EQ(F(d)->spinBox_2->value(), 0);
    F(d)->comboBox_channel->setCurrentIndex(0);
    EXPECT_EQ(F(d)->comboBox_curve->currentIndex(), 7);
    F(d)->comboBox_channel->setCurrentIndex(1);
    EXPECT_EQ(F(d)->comboBox_curve->currentIndex(), 9);
    EXPECT_EQ(F(d)->spinBox_2->value(), -30);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));

    // "Poiints = 0" zeroes the displayed channel's offsets only.
    Click(d, QStringLiteral("Poiints = 0"));
    // Only the offset is cleared in the expected state; blue keeps its preset 9.
    want.SetOffset(1, 2, 0);
    EXPECT_EQ(F(d)->spinBox_2->value(), 0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));

    // "<" at 0 and ">" at 12 change nothing.
    for (int end : {0, 12}) {
        F(d)->comboBox_curve->setCurrentIndex(end);
        want.presets[1] = end;
        // Taken after the end was reached, so the only thing compared is what the arrow does
        // there.
        const cv::Mat atEnd = Current().clone();
        Click(d, end == 0 ? QStringLiteral("<") : QStringLiteral(">"));
        EXPECT_EQ(F(d)->SliderForCurve->value(), end);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), atEnd));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want))) << end;
    }

    // Every channel back to Linear: the initial image.
    F(d)->comboBox_curve->setCurrentIndex(6);
    F(d)->comboBox_channel->setCurrentIndex(0);
    F(d)->comboBox_curve->setCurrentIndex(6);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    // The buttons go back to neutral without Reset, since no curve differs from Linear any more.
    EXPECT_EQ(States(d), kNeutral);

    // Preview toggles the result; Reset follows it.
    F(d)->spinBox_5->setValue(40);
    Settle();
    const cv::Mat result = Current().clone();
    QTest::mouseClick(F(d)->checkBox_Preview, Qt::LeftButton);
    // With Preview off, only Preview itself stays enabled, so the user can bring the result back.
    EXPECT_EQ(States(d), (Buttons{false, false, false, false, true}));
    QTest::mouseClick(F(d)->checkBox_Preview, Qt::LeftButton);
    EXPECT_EQ(States(d), kWhole);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));

    // Ok: one undo step with the result.
    Close(d, "OK");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    // Many curves were tried, but only Ok writes to the history.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Curves adjustment done !")));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(CurvesDialogTest, ResetAllAndCancel)
{
    const cv::Mat image = TestImage_Ramp(40, 30, CV_16UC3);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("c.tif")));
    DialogCurves* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(F(d)->label_scaleADU->text(),
              QStringLiteral("0") + QString(40, ' ') + "33K" + QString(32, ' ') + "65535");
    // A luminance preset, then another channel displayed.
    F(d)->comboBox_curve->setCurrentIndex(2);
    F(d)->comboBox_channel->setCurrentIndex(2);
    F(d)->spinBox_1->setValue(20);
    Settle();
    // Shows that the image really was changed; without this the check after Reset could pass for
    // nothing.
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), image));
    Click(d, QStringLiteral("Reset"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(States(d), kNeutral);
    EXPECT_TRUE(d->Curves_AreAllLinear());
    EXPECT_EQ(F(d)->spinBox_1->value(), 0);
    EXPECT_EQ(F(d)->SliderForCurve->value(), 6);
    // Every table is Linear: a red curve alone leaves blue and green.
    F(d)->comboBox_channel->setCurrentIndex(3);
    F(d)->comboBox_curve->setCurrentIndex(10);
    CurvesState want;
    want.presets[3] = 10;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));
    // OpenCV keeps colour planes in the order blue, green, red, so planes 0 and 1 are the ones
    // that must equal the opening image exactly.
    cv::Mat planes[3], initial[3];
    cv::split(Current(), planes);
    cv::split(image, initial);
    EXPECT_TRUE(Calculate::Mat_IsEqual(planes[0], initial[0]));
    EXPECT_TRUE(Calculate::Mat_IsEqual(planes[1], initial[1]));

    Close(d);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(CurvesDialogTest, RegionModeWarnsMapsTheRectangleAndOkFollowsDoAll)
{
    const cv::Mat large = TestImage_Ramp(1080, 1000, CV_16UC1);
    ASSERT_TRUE(LoadImage(large, QStringLiteral("l.tif")));
    // The factor of 60 is in force only while the dialog opens, which makes it choose the region
    // mode for this image. It is put back to 100 before the assertion, so a failed opening does
    // not leave 60 behind.
    SetRoiFactorX100(60);
    DialogCurves* d = Open();
    SetRoiFactorX100(100);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral(" Curves adjustment   (use ROI) "));
    EXPECT_FALSE(F(d)->pushButton_DoAll->isHidden());
    EXPECT_FALSE(F(d)->pushButton_DoAll->isEnabled());
    // There is no channel to choose in an image of one channel.
    EXPECT_FALSE(F(d)->comboBox_channel->isEnabled());
    EXPECT_EQ(window->GetScene()->drawingMode, 7);

    // A change without a rectangle only warns. The chosen preset is kept, though, and takes effect
    // below as soon as the rectangle is finished.
    EXPECT_TRUE(WarnedOnce([&] { F(d)->comboBox_curve->setCurrentIndex(9); },
                           QStringLiteral("Select an area (ROI) before adjustments !")));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));

    const cv::Rect roi(300, 200, 240, 180);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // The signal is emitted by hand in place of the user's end of drawing; no control is touched
    // between it and the image check.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    CurvesState want;
    want.presets[0] = 9;
    // A lookup table maps each pixel by its own value alone, so the rectangle cut from the wholly
    // mapped image equals the rectangle mapped by itself.
    const cv::Mat whole = Mapped(large, want);
    // One channel: the rounded path.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), whole(roi)));
    // The opening pixels are put back inside the rectangle of a copy. If the copy then equals the
    // opening image, nothing outside the rectangle was changed. Without the clone, copyTo could
    // write into the image under test.
    cv::Mat outside = Current().clone();
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    EXPECT_EQ(States(d), kRegion);

    Click(d, QStringLiteral("DoAll"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), whole));
    EXPECT_EQ(States(d), kWhole);

    // The next change maps the rectangle only again.
    F(d)->spinBox_4->setValue(12);
    Settle();
    want.SetOffset(0, 4, 12);
    outside = Current().clone();
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), Mapped(large, want)(roi)));
    EXPECT_EQ(States(d), kRegion);
    // Ok is disabled in the region state, so the whole image has to be mapped once more before it
    // can be accepted.
    Click(d, QStringLiteral("DoAll"));
    Close(d, "OK");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(large, want)));
    // DoAll ran twice, yet the history holds one step, as only Ok pushes.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
}

TEST_F(CurvesDialogTest, TheActionRefusesAVideo)
{
    ASSERT_TRUE(LoadStream());
    window->Form()->actionCurves->trigger();
    // The search includes hidden children, so this shows that no dialog was created, not just that
    // none is visible.
    EXPECT_TRUE(window->findChildren<DialogCurves*>().isEmpty());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR : load a single file or close Video mode !")));
}

// ---------------------------------------------------------------------------
// Parameter files

TEST_F(CurvesDialogTest, DefaultStateSavesTheSectionAnd41LinesAndReloadsAsLinear)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(40, 30, CV_8UC3)));
    DialogCurves* d = Open();
    ASSERT_NE(d, nullptr);
    const QString path = folder.file(QStringLiteral("parameters.qc1"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(d)->pushButton_SaveParameters, Qt::LeftButton); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Curve parameters saved !")));
    const QList<QByteArray> lines = TestFile_Read(path).split('\n');
    EXPECT_EQ(lines.size(), 43);  // 42 lines and the end
    EXPECT_EQ(lines[0], QByteArray("[curve_parameters]"));
    Close(d);

    // The file is read back on an image of another size and depth, which shows that the saved
    // curves are not tied to the image they were made on.
    const cv::Mat other = TestImage_Ramp(50, 20, CV_16UC3);
    ASSERT_TRUE(LoadImage(other, QStringLiteral("o.tif")));
    d = Open();
    ASSERT_NE(d, nullptr);
    LoadFile(d, path);
    EXPECT_TRUE(d->Curves_AreAllLinear());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), other));
    EXPECT_EQ(States(d), kNeutral);
    Close(d);
}

TEST_F(CurvesDialogTest, AFileSavedWithRedDisplayedAppliesItsBlueCurveAtOnce)
{
    const cv::Mat image = TestImage_Ramp(40, 30, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    DialogCurves* d = Open();
    ASSERT_NE(d, nullptr);
    // Blue is set first and red is on display when the file is saved. Blue's offset and preset can
    // therefore come back only from the lines kept for each channel, not from those of the visible
    // controls.
    F(d)->comboBox_channel->setCurrentIndex(1);
    F(d)->comboBox_curve->setCurrentIndex(4);
    F(d)->spinBox_3->setValue(25);
    Settle();
    F(d)->comboBox_channel->setCurrentIndex(3);
    F(d)->comboBox_curve->setCurrentIndex(9);
    F(d)->spinBox_6->setValue(-7);
    Settle();
    const QString path = folder.file(QStringLiteral("red.qc1"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(d)->pushButton_SaveParameters, Qt::LeftButton); }));
    Close(d);

    d = Open();
    ASSERT_NE(d, nullptr);
    LoadFile(d, path);
    EXPECT_EQ(F(d)->comboBox_channel->currentText(), QStringLiteral(" Red"));
    // Preset 6 is Linear, so 9 lies three places above it, which gives the +3.
    EXPECT_EQ(F(d)->comboBox_curve->currentText(), QStringLiteral(" Contrast  +3"));
    EXPECT_EQ(F(d)->spinBox_6->value(), -7);
    CurvesState want;
    want.presets[1] = 4;
    want.SetOffset(1, 3, 25);
    want.presets[3] = 9;
    want.SetOffset(3, 6, -7);
    // The blue curve must be in the image without its channel being displayed or a control being
    // touched.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));
    EXPECT_EQ(States(d), kWhole);
    Close(d);

    // On a one-channel image only the luminance curve counts.
    const cv::Mat grey = TestImage_Ramp(40, 30, CV_8UC1);
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.png")));
    d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(F(d)->comboBox_channel->isEnabled());
    // The file names channel 3, which this image does not have, so the dialog stays on channel 0.
    LoadFile(d, path);
    EXPECT_FALSE(F(d)->comboBox_channel->isEnabled());
    EXPECT_EQ(F(d)->comboBox_channel->currentIndex(), 0);
    // Channel 0's preset (6) with the spin boxes of the file (red's -7).
    CurvesState lum;
    lum.SetOffset(0, 6, -7);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(grey, lum)));
    Close(d);
}

TEST_F(CurvesDialogTest, KeysAreNotReadPreset17LoadsAndABadChannelIsRefused)
{
    const cv::Mat image = TestImage_Ramp(40, 30, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    DialogCurves* d = Open();
    ASSERT_NE(d, nullptr);
    // Offsets 0, preset list 3, channel 0, spin boxes 0, luminance preset 17.
    QList<int> values;
    for (int i = 0; i < 28; ++i)
        values << 0;
    // By position from 0: 28 is the preset list, 29 the channel, 30 to 36 the seven spin boxes and
    // 37 to 40 the presets of the four channels.
    values << 3 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 17 << 6 << 6 << 6;
    LoadFile(d, Write(QStringLiteral("k.qc1"), FileText(values)));
    // Preset 17 lies beyond the 12 where the arrow stops. The list shows 3 from its own line,
    // while the image follows the channel's preset line.
    EXPECT_EQ(d->curves.presets[0], 17);
    EXPECT_EQ(F(d)->comboBox_curve->currentIndex(), 3);
    CurvesState want;
    want.presets[0] = 17;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));

    const cv::Mat kept = Current().clone();
    // Position 29 is the channel, and 7 is outside 0 to 3. The file is refused as a whole, so the
    // preset and the image stay as they were.
    values[29] = 7;
    LoadFile(d, Write(QStringLiteral("bad.qc1"), FileText(values)));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning :  no parameters applied from file !")));
    EXPECT_EQ(d->curves.presets[0], 17);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), kept));

    // The section is right but nearly all of the values are missing, which gives a different
    // message from a bad value.
    LoadFile(d, Write(QStringLiteral("short.qc1"), QByteArray("[curve_parameters]\na=1\n")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("No Curve parameters loaded !")));
    Close(d);
}

// The saved findings: a "nan" blue offset once took a blue mean from 129.6 to
// 41.2 and an "inf" luminance offset made the image black, without a word.
// Offsets beyond the spin boxes are held to them; a huge file is not read.
TEST_F(CurvesDialogTest, NoNumberOffsetsAreRefusedHugeOnesHeldAndHugeFilesNotRead)
{
    const cv::Mat image = TestImage_Ramp(40, 30, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    DialogCurves* d = Open();
    ASSERT_NE(d, nullptr);
    for (const char* finding : {"manual-nan-offset-colour8.bin", "manual-inf-luminance-colour8.bin"}) {
        // Without the byte that picks the image in the fuzz target.
        const QByteArray bytes = TestFile_Read(QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/curves/") + QLatin1String(finding));
        ASSERT_FALSE(bytes.isEmpty()) << finding;
        // The log is copied anew in each pass, so the comparison requires exactly one added line,
        // even in the second pass when the first warning is already there.
        const QStringList before = LogLines();
        LoadFile(d, Write(QStringLiteral("finding.qc1"), bytes.mid(1)));
        EXPECT_EQ(LogLines(), before + QStringList{QStringLiteral("Warning :  no parameters applied from file !")})
            << finding;
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image)) << finding;
        EXPECT_TRUE(d->curves.AreAllLinear()) << finding;
    }

    // Blue's point 3 at 1e308: taken as 99, the spin boxes' largest.
    QByteArray text("[curve_parameters]\n");
    // Position 13 is 4 * 3 + 1, which is point 3 of channel 1 when each point holds its four
    // channels in turn. Position 28 and positions 37 to 40 are presets and get 6 for Linear, so
    // that one offset is the only change.
    for (int i = 0; i < 41; ++i)
        text += i == 13 ? QByteArray("k=1e308\n") : "k=" + QByteArray::number(i == 28 || i >= 37 ? 6 : 0) + "\n";
    LoadFile(d, Write(QStringLiteral("large.qc1"), text));
    // 1e308 is still a finite number, so it is limited to the range and not refused as nan and inf
    // are.
    EXPECT_EQ(d->curves.Offset(1, 3), 99.0);
    CurvesState want;
    want.SetOffset(1, 3, 99.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Mapped(image, want)));

    const QString huge = folder.file(QStringLiteral("huge.qc1"));
    // This is 3221225472 bytes. The shift needs the 64-bit type, as the value does not fit in an
    // int.
    ASSERT_TRUE(TestFile_WriteSparse(huge, qint64(3) << 30));
    PeakMemoryGrowth growth;
    LoadFile(d, huge);
    // A file that is too large gives the same message as one with too few values.
    EXPECT_EQ(LogLines().last(), QStringLiteral("No Curve parameters loaded !"));
    // Reading the whole file would take about 3145728 KB, twelve times the limit.
    EXPECT_LT(growth.Kb(), 256 * 1024);
    Close(d);
}
