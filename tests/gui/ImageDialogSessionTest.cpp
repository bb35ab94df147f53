// The image dialog session on a small dialog of the test's own: the outline
// every image dialog shares (8 bits worked as 16, the lock, the region
// decision, Ok's undo step, Cancel's restore, a foreign close, the player).
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Calibration.h"
#include "dialogs/ImageDialogSession.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

// Adds its spin box's value to every sample; 0 is neutral.
class OffsetDialog : public QDialog
{
public:
    explicit OffsetDialog(MainWindow* mainWindow, bool locksPlayer = true, bool initialIsSecondImage = false)
        : QDialog(mainWindow)
    {
        // Closing deletes the dialog, so the tests hold it in a QPointer and ask that before using
        // it.
        setAttribute(Qt::WA_DeleteOnClose);
        ok = new StandardButton(QStringLiteral("Ok"), 50, 20);
        ok->setParent(this);
        cancel = new StandardButton(QStringLiteral("Cancel"), 50, 20);
        cancel->setParent(this);
        doAll = new StandardButton(QStringLiteral("Do All"), 50, 20);
        doAll->setParent(this);
        preview = new ClassQCheckBox(QStringLiteral("Preview"), this);
        offset = new QSpinBox(this);
        offset->setRange(-1000, 1000);

        ImageDialogSession::Settings settings;
        // The only context actions left enabled while the dialog is open; ContextStates() shows
        // them as true at 0, 2, 8 and 10.
        settings.contextActions = {10, 8, 2, 0};
        settings.conversionLine = QStringLiteral("conversion 8 to 16");
        settings.cancelConversionLine = QStringLiteral("back to 8");
        settings.locksPlayer = locksPlayer;
        settings.initialIsSecondImage = initialIsSecondImage;
        session = new ImageDialogSession(this, mainWindow, settings);
        // The session is locked, has its initial image and knows its run function before the spin
        // box is connected below, so no request can arrive while there is nothing to work on.
        session->Lock();
        session->TakeInitialImage();
        session->SetRoles({ok, doAll, nullptr, nullptr, preview});
        session->SetRun([this] { Calculate(); });
        // The decision is true when the whole image may be worked on at once; region mode is its
        // opposite.
        session->SetRegionMode(!session->DecideWholeImage());
        // Asks for a run instead of calling Calculate() directly, so a quick series of changes can
        // end in a single run.
        connect(offset, qOverload<int>(&QSpinBox::valueChanged), this, [this] { session->Request(); });
        connect(ok, &QPushButton::clicked, this, [this] { session->Ok(); });
        connect(cancel, &QPushButton::clicked, this, [this] { session->Cancel(); });
        connect(doAll, &QPushButton::clicked, this, [this] { session->DoAll(); });
        // released comes from the user's click; a setChecked() from code does not emit it and so
        // does not call Preview().
        connect(preview, &QCheckBox::released, this, [this] { session->Preview(); });
    }

    // Works from the initial image each time, so offsets do not add up: 20 followed by 50 gives
    // the initial samples plus 50. The run is counted first, so a neutral one counts too.
    void Calculate()
    {
        ++runs;
        if (offset->value() == 0) {
            session->ShowNeutral();
            return;
        }
        if (session->wholeImageMode) {
            cv::Mat out;
            Calculate::ApplyOffsetGain(session->initialImage, out, offset->value(), 1.0, false);
            session->ShowWholeResult(out);
            return;
        }
        cv::Rect roi;
        // Without a usable rectangle the run ends here and shows no result.
        if (!session->GetRegion(roi))
            return;
        cv::Mat out;
        // initialImage(roi) only refers to the pixels of the initial image. The result goes to a
        // Mat of its own, so the initial image stays as it was for the next run and for Cancel.
        Calculate::ApplyOffsetGain(session->initialImage(roi), out, offset->value(), 1.0, false);
        session->ShowRegionResult(roi, out);
    }

    ImageDialogSession* session = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* doAll = nullptr;
    QCheckBox* preview = nullptr;
    QSpinBox* offset = nullptr;
    int runs = 0;
};

class ImageDialogSessionTest : public PanelTest
{
protected:
    QPointer<OffsetDialog> Open(bool locksPlayer = true, bool initialIsSecondImage = false)
    {
        QPointer<OffsetDialog> dialog = new OffsetDialog(window, locksPlayer, initialIsSecondImage);
        dialog->show();
        return dialog;
    }
    bool Closed(const QPointer<OffsetDialog>& dialog)
    {
        // Either deleted or merely hidden counts as closed. The null check comes first because the
        // dialog may already be gone when the predicate is asked again.
        return QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); });
    }
    // Lists the states of the even action numbers 0 to 12, so position i in the list is action 2 *
    // i.
    QList<bool> ContextStates()
    {
        QList<bool> states;
        for (int i = 0; i <= 12; i += 2)
            states << window->MenuBar_ContextualActionTestIfEnabled(i);
        return states;
    }
};

}  // namespace

TEST_F(ImageDialogSessionTest, EightBitsAreWorkedAs16AndCancelGivesTheExactImageBack)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    QPointer<OffsetDialog> dialog = Open();
    EXPECT_TRUE(dialog->session->inputWas8Bits);
    EXPECT_EQ(Current().type(), CV_16UC3);
    cv::Mat wide;
    // The factor 257 maps the full 8-bit range onto the full 16-bit one: 255 x 257 = 65535, and 0
    // stays 0.
    opening.convertTo(wide, CV_16U, 257.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), wide));
    EXPECT_TRUE(Calculate::Mat_IsEqual(dialog->session->initialImage, wide));
    // The initial image must not share pixels with the shown one, or a result written to the image
    // on show would destroy what Cancel restores.
    EXPECT_NE(dialog->session->initialImage.data, Current().data);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("conversion 8 to 16")));
    // Locked: menus and tool buttons off, only the dialog's context actions.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->Form()->toolButton_wavelets->isEnabled());
    EXPECT_EQ(ContextStates(), (QList<bool>{true, true, false, false, true, true, false}));
    EXPECT_TRUE(dialog->session->wholeImageMode);
    EXPECT_EQ(window->GetScene()->drawingMode, 0);

    dialog->offset->setValue(300);
    Settle();
    // In whole-image mode the result already covers everything, so Ok is offered at once and there
    // is nothing for Do All to do.
    EXPECT_TRUE(dialog->ok->isEnabled());
    EXPECT_FALSE(dialog->doAll->isEnabled());
    EXPECT_EQ(Current().at<cv::Vec3w>(0, 0)[0], opening.at<cv::Vec3b>(0, 0)[0] * 257 + 300);

    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // Cancel returns the original 8-bit image, not its widened form, so the type is checked as
    // well as the samples.
    EXPECT_EQ(Current().type(), CV_8UC3);
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    EXPECT_EQ(LogLines().last(), QStringLiteral("back to 8"));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(window->Form()->toolButton_wavelets->isEnabled());
    EXPECT_EQ(ContextStates(), (QList<bool>{true, true, true, true, true, true, true}));
}

TEST_F(ImageDialogSessionTest, OkKeepsThe16BitResultAndUndoGoesBackTo8Bits)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_8UC1);
    ASSERT_TRUE(LoadImage(opening));
    QPointer<OffsetDialog> dialog = Open();
    dialog->offset->setValue(-100);
    Settle();
    // Cloned, so the comparison after Ok does not depend on the buffer on show.
    const cv::Mat result = Current().clone();
    QTest::mouseClick(dialog->ok, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    EXPECT_EQ(Current().type(), CV_16UC1);
    // Ok leaves two steps, and step 1 is the image from before the dialog, in 8 bits as it was
    // loaded. Undo therefore also takes back the conversion to 16 bits.
    ASSERT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    cv::Mat before;
    ASSERT_TRUE(window->GetUndoRedoHistory()->LoadStep(1, before));
    EXPECT_TRUE(Calculate::Mat_IsEqual(before, opening));
    EXPECT_TRUE(window->Form()->pushButton_undo->isEnabled());
}

// 1079 x 1000 x 2 bytes fits the rule at "RoiFactorX100" 60 (0.36 x 6,000,000
// = 2,160,000 > 2,158,000); 1080 x 1000 does not.
TEST_F(ImageDialogSessionTest, RegionDecisionAtTheBoundary)
{
    // Set before the dialogs are built, as each one decides in its constructor. At width 1080 the
    // image needs exactly 2,160,000 bytes, the limit itself, so equality already means region
    // mode.
    SetRoiFactorX100(60);
    for (int width : {1079, 1080}) {
        ASSERT_TRUE(LoadImage(cv::Mat(1000, width, CV_16UC1, cv::Scalar(1000)), QStringLiteral("b.tif")));
        QPointer<OffsetDialog> dialog = Open();
        const bool whole = width == 1079;
        EXPECT_EQ(dialog->session->wholeImageAllowed, whole) << width;
        EXPECT_EQ(dialog->session->wholeImageMode, whole) << width;
        // Drawing mode 7 goes with region mode, where the user draws a rectangle on the scene; 0
        // is the normal state that closing has to bring back.
        EXPECT_EQ(window->GetScene()->drawingMode, whole ? 0 : 7) << width;
        QTest::mouseClick(dialog->cancel, Qt::LeftButton);
        ASSERT_TRUE(Closed(dialog));
        EXPECT_EQ(window->GetScene()->drawingMode, 0);
    }
    SetRoiFactorX100(100);
}

TEST_F(ImageDialogSessionTest, RegionRunsChangeOnlyTheRectangleAndOkWaitsForDoAll)
{
    const cv::Mat opening(1000, 1080, CV_16UC1, cv::Scalar(1000));
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("r.tif")));
    SetRoiFactorX100(60);
    QPointer<OffsetDialog> dialog = Open();
    // The factor matters only while the dialog opens, so it is put back at once; the dialog keeps
    // the mode it decided on.
    SetRoiFactorX100(100);
    ASSERT_FALSE(dialog->session->wholeImageMode);

    // No rectangle is drawn yet, so the run started by the new offset asks for one in a modal box.
    // The handler has to accept it, or Settle() would stay blocked; warned tells that the box
    // really came.
    const bool warned = RunWith({[](QWidget* box) {
                                    auto* message = qobject_cast<QMessageBox*>(box);
                                    ASSERT_NE(message, nullptr);
                                    EXPECT_EQ(message->windowTitle(), QStringLiteral(" User warning "));
                                    message->accept();
                                }},
                                [&] {
                                    dialog->offset->setValue(50);
                                    Settle();
                                });
    EXPECT_TRUE(warned);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    const cv::Rect roi(100, 200, 300, 150);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // Stands for the user releasing the mouse after drawing. The run follows directly, without
    // Settle(), since the next lines already see the result.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    // The comparison gives a mask of the changed pixels. Exactly 300 x 150 = 45000 of them, with
    // the rectangle's corner at 1050, means nothing outside it was touched.
    EXPECT_EQ(cv::countNonZero(Current() != 1000), roi.area());
    EXPECT_EQ(Current().at<ushort>(roi.y, roi.x), 1050);
    EXPECT_FALSE(dialog->ok->isEnabled());
    EXPECT_TRUE(dialog->doAll->isEnabled());

    QTest::mouseClick(dialog->doAll, Qt::LeftButton);
    // After Do All no pixel differs from 1050, which is why Ok is now allowed; the dialog still
    // stays in region mode.
    EXPECT_EQ(cv::countNonZero(Current() != 1050), 0);
    EXPECT_TRUE(dialog->ok->isEnabled());
    EXPECT_FALSE(dialog->session->wholeImageMode);

    const cv::Rect second(10, 10, 40, 40);
    ASSERT_TRUE(window->GetScene()->SetROI(second));
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    // A new rectangle starts again from the initial image: only 40 x 40 = 1600 pixels differ from
    // 1000, where the Do All result would differ everywhere. Ok is withdrawn, as the image is
    // again only partly worked.
    EXPECT_EQ(cv::countNonZero(Current() != 1000), second.area());
    EXPECT_FALSE(dialog->ok->isEnabled());

    // Preview off shows the initial image and takes Ok and Do All away.
    QTest::mouseClick(dialog->preview, Qt::LeftButton);
    EXPECT_FALSE(dialog->doAll->isEnabled());
    QTest::mouseClick(dialog->preview, Qt::LeftButton);
    EXPECT_TRUE(dialog->doAll->isEnabled());
    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
}

TEST_F(ImageDialogSessionTest, AForeignCloseIsACancel)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_8UC1);
    ASSERT_TRUE(LoadImage(opening));
    QPointer<OffsetDialog> dialog = Open();
    // The window has to be really on screen before a close from outside can be sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->offset->setValue(7);
    Settle();
    // Makes sure the image was changed at all; otherwise the check for the restored image would
    // pass even if closing did nothing.
    ASSERT_FALSE(Calculate::Mat_IsEqual(Current(), opening));
    CloseFromWindowManager(dialog);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(ImageDialogSessionTest, StreamPlayerIsStoppedAndItsStripComesBack)
{
    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    QTest::mouseClick(window->Form()->pushButton_Play, Qt::LeftButton);
    QPointer<OffsetDialog> dialog = Open();
    // The button reads Play again because opening the dialog stopped the running video; the button
    // and the slider stay disabled until the dialog closes.
    EXPECT_EQ(window->Form()->pushButton_Play->text(), QStringLiteral("Play"));
    EXPECT_FALSE(window->Form()->pushButton_Play->isEnabled());
    EXPECT_FALSE(window->Form()->VideoSlider->isEnabled());
    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(window->Form()->pushButton_Play->isEnabled());
    EXPECT_TRUE(window->Form()->VideoSlider->isEnabled());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(ImageDialogSessionTest, WithoutThePlayerLockTheStripStaysAndTheInitialImageIsTheSecondImage)
{
    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    // The first flag leaves the player strip usable and the second makes the initial image the
    // stream's second image. The menus are locked all the same.
    QPointer<OffsetDialog> dialog = Open(false, true);
    EXPECT_TRUE(window->Form()->pushButton_Play->isEnabled());
    EXPECT_TRUE(window->Form()->VideoSlider->isEnabled());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // The same pixels, not a copy: the contour editor puts them back from there.
    ASSERT_FALSE(dialog->session->initialImage.empty());
    // Compares addresses, not samples. The check for an empty image before it matters, as two
    // empty images would both have a null address and pass.
    EXPECT_EQ(window->GetOpenedStream()->secondImage.data, dialog->session->initialImage.data);
    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
    EXPECT_TRUE(window->Form()->pushButton_Play->isEnabled());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(ImageDialogSessionTest, FailureShowsTheInitialImageAndRunsNeverNest)
{
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_16UC1, cv::Scalar(500)), QStringLiteral("f.tif")));
    QPointer<OffsetDialog> dialog = Open();
    // Gives a good result first, so that Ok is enabled and the failure has something to take away.
    dialog->offset->setValue(20);
    Settle();
    ASSERT_TRUE(dialog->ok->isEnabled());
    dialog->session->ShowFailure(QStringLiteral("ERROR :  in  Probe() !"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  in  Probe() !"));
    EXPECT_EQ(cv::countNonZero(Current() != 500), 0);
    EXPECT_FALSE(dialog->ok->isEnabled());
    EXPECT_FALSE(dialog->preview->isEnabled());

    // Twenty changes waiting in the event queue end in one run; a run asked
    // for inside a run follows it.
    dialog->runs = 0;
    for (int v = 1; v <= 20; ++v)
        dialog->offset->setValue(v);
    Settle();
    // The run reads the spin box when it starts, not when it was asked for, so the single run uses
    // the last value, 20, and shows 500 + 20 = 520.
    EXPECT_EQ(dialog->runs, 1);
    EXPECT_EQ(Current().at<ushort>(0, 0), 520);
    int depth = 0, deepest = 0;
    dialog->runs = 0;
    // Replaces Calculate() with a probe that asks for another run from inside the first one. A
    // nested call would bring depth to 2; a deepest of 1 with two runs shows that the second began
    // after the first had returned. Only the first run asks, or the runs would never end.
    dialog->session->SetRun([&] {
        ++dialog->runs;
        deepest = std::max(deepest, ++depth);
        if (dialog->runs == 1)
            dialog->session->Run();
        --depth;
    });
    dialog->session->Run();
    EXPECT_EQ(dialog->runs, 2);
    EXPECT_EQ(deepest, 1);
    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
}

TEST_F(ImageDialogSessionTest, OpenFileReadsBeforeItClosesAnything)
{
    const cv::Mat opening(20, 30, CV_16UC1, cv::Scalar(500));
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("first.tif")));
    QPointer<OffsetDialog> dialog = Open();
    const QString broken = folder.file(QStringLiteral("broken.png"));
    {
        // The inner block closes the file, so its contents are on disk before OpenFile() reads
        // them.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a png");
    }
    // A file that cannot be read changes nothing: the image on show, the initial image and the
    // lock all stay, and the log names the path.
    EXPECT_FALSE(dialog->session->OpenFile(broken));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  loading %1").arg(broken));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_TRUE(Calculate::Mat_IsEqual(dialog->session->initialImage, opening));
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());

    const cv::Mat second = TestImage_Ramp(24, 16, CV_8UC1);
    const QString path = folder.file(QStringLiteral("second.png"));
    ASSERT_TRUE(SaveMatToFile(second, path, 1));
    // After a good read the session carries on with the new image under the same rules: 8 bits are
    // widened to 16 again, the stream takes the new file name, and the menus stay locked.
    ASSERT_TRUE(dialog->session->OpenFile(path));
    EXPECT_TRUE(dialog->session->inputWas8Bits);
    EXPECT_EQ(dialog->session->initialImage.type(), CV_16UC1);
    EXPECT_EQ(window->GetOpenedStream()->fileName, path);
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(Closed(dialog));
    // Cancel now goes back to the second file in its own 8 bits, not to the image the dialog was
    // opened on.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), second));
}
