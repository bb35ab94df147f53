// The undo history: steps, undo after undos, depth, fade, step files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <opencv2/imgcodecs.hpp>

#include "io/ProgramFolder.h"
#include "io/UndoRedoHistory.h"
#include "support/TestImages.h"

namespace {
// Fills each sample with one value, so a single number identifies a state and UndoValue can read
// it back exactly. The parameters take width before height, while cv::Mat wants rows first, hence
// the swap in the call.
cv::Mat State(int value, int type = CV_16UC1, int width = 9, int height = 7)
{
    return cv::Mat(height, width, type, cv::Scalar::all(value));
}

// Matches on the prefix alone, so a file with another extension counts too; the Clear test relies
// on this when it expects its .txt file in the total.
QStringList StepFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("VMQ_TMP*")}, QDir::Files, QDir::Name);
}

// Reads channel 0 only, which is enough because State gives all channels the same value.
int UndoValue(const cv::Mat& m)
{
    return int(cv::mean(m)[0]);
}
}  // namespace

TEST(UndoRedoHistory, NewHistoryOffersNothing)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    // Both flags start at the opposite of what is expected, so a CanUndoRedo that left its
    // arguments untouched would fail here.
    bool undo = true, redo = true;
    history.CanUndoRedo(undo, redo);
    EXPECT_FALSE(undo);
    EXPECT_FALSE(redo);
    EXPECT_FALSE(history.CanFade());
    EXPECT_EQ(history.GetCurrentIndex(), -1);
    cv::Mat image;
    EXPECT_FALSE(history.Undo(image));
    EXPECT_FALSE(history.Redo(image));
    EXPECT_EQ(history.GetDepth(), 8);
    EXPECT_EQ(history.GetTempFolder(), folder.path());
}

TEST(UndoRedoHistory, FirstStepKeepsOriginAndWritesOneFile)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    const cv::Mat a = TestImage_Ramp(13, 11, CV_16UC3);
    // The largest 16-bit value, so a step file reduced to 8 bits could not compare equal below.
    const cv::Mat b = State(65535, CV_16UC3, 13, 11);
    ASSERT_TRUE(history.AddStep(a, b));
    // The first AddStep stores two entries, the image before and the image after, yet only one
    // file is expected: the origin does not appear in the folder as a step file.
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_EQ(history.GetCurrentIndex(), 0);

    const QStringList files = StepFiles(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VMQ_TMP[A-Za-z0-9]{10}\\.png$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    // The step file is an ordinary 16-bit colour PNG.
    const cv::Mat onDisk = cv::imread(QFile::encodeName(folder.file(files[0])).toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(TestImage_Same(onDisk, b));

    bool undo = false, redo = true;
    history.CanUndoRedo(undo, redo);
    EXPECT_TRUE(undo);
    EXPECT_FALSE(redo);
    cv::Mat image;
    ASSERT_TRUE(history.Undo(image));
    EXPECT_TRUE(TestImage_Same(image, a));
    // The index counts back from the newest state: Undo raises it by one, Redo lowers it, and 0 is
    // the newest.
    EXPECT_EQ(history.GetCurrentIndex(), 1);
    history.CanUndoRedo(undo, redo);
    EXPECT_FALSE(undo);
    EXPECT_TRUE(redo);
    // The refused Undo must leave the index at 1, or the Redo after it would not bring back b at
    // index 0.
    EXPECT_FALSE(history.Undo(image));
    ASSERT_TRUE(history.Redo(image));
    EXPECT_TRUE(TestImage_Same(image, b));
    EXPECT_EQ(history.GetCurrentIndex(), 0);
}

TEST(UndoRedoHistory, OriginAndLoadedStepsAreCopies)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    cv::Mat before = State(100, CV_8UC1);
    ASSERT_TRUE(history.AddStep(before, State(200, CV_8UC1)));
    // setTo writes into the existing pixel buffer, so a history that had kept only a cv::Mat
    // header sharing that buffer would now return 7.
    before.setTo(7);  // the caller changes its image in place
    cv::Mat loaded;
    ASSERT_TRUE(history.LoadStep(1, loaded));
    EXPECT_EQ(UndoValue(loaded), 100);
    // The same check in the other direction: changing an image the history handed out must not
    // reach the stored origin.
    loaded.setTo(9);
    ASSERT_TRUE(history.LoadStep(1, loaded));
    EXPECT_EQ(UndoValue(loaded), 100);
    // Two entries are stored, so 0 and 1 are the valid indices and both neighbours of that range
    // must be refused.
    EXPECT_FALSE(history.LoadStep(2, loaded));
    EXPECT_FALSE(history.LoadStep(-1, loaded));
}

TEST(UndoRedoHistory, NewStepAfterUndosDropsTheUndoneSteps)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    for (int v = 1; v <= 4; ++v)
        ASSERT_TRUE(history.AddStep(State(v - 1), State(v)));
    // Four calls give five entries, states 0 to 4: after the first call the "before" image is
    // already the current state and is not stored a second time. The origin has no file, hence
    // four files.
    EXPECT_EQ(history.GetCount(), 5);
    EXPECT_EQ(StepFiles(folder.path()).size(), 4);
    cv::Mat image;
    ASSERT_TRUE(history.Undo(image));
    // The second undo goes from state 3 to state 2 and leaves the index at 2.
    ASSERT_TRUE(history.Undo(image));
    EXPECT_EQ(UndoValue(image), 2);

    // Adding from index 2 discards the two newer states first: 5 - 2 + 1 = 4 entries, and 4 - 2 +
    // 1 = 3 files.
    ASSERT_TRUE(history.AddStep(image, State(50)));
    EXPECT_EQ(history.GetCount(), 4);
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    EXPECT_EQ(StepFiles(folder.path()).size(), 3);  // states 3 and 4 deleted
    // Newest first: 50, 2, 1, then the origin 0.
    const int expected[] = {50, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(history.LoadStep(i, image));
        EXPECT_EQ(UndoValue(image), expected[i]) << i;
    }
}

TEST(UndoRedoHistory, DepthEightKeepsTheEightNewestStates)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    for (int v = 1; v <= 8; ++v)
        ASSERT_TRUE(history.AddStep(State(v - 1), State(v)));
    // Eight steps and the origin would make nine entries. The depth of 8 pushes out the oldest,
    // state 0, which leaves states 1 to 8, each with a file.
    EXPECT_EQ(history.GetCount(), 8);
    EXPECT_EQ(StepFiles(folder.path()).size(), 8);  // "ORIGINE" (state 0) is gone
    cv::Mat image;
    // Seven undos walk from state 8 down to state 1 at index 7; an eighth has nothing to go to.
    for (int k = 1; k <= 7; ++k) {
        ASSERT_TRUE(history.Undo(image)) << k;
        EXPECT_EQ(UndoValue(image), 8 - k);
    }
    bool undo = true, redo = false;
    history.CanUndoRedo(undo, redo);
    EXPECT_FALSE(undo);
    EXPECT_TRUE(redo);
    EXPECT_FALSE(history.Undo(image));
    EXPECT_EQ(history.GetCurrentIndex(), 7);
}

TEST(UndoRedoHistory, FadeNeedsTheNewestTwoOfOneSizeAndType)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    ASSERT_TRUE(history.AddStep(State(1, CV_8UC3), State(2, CV_8UC3)));
    EXPECT_TRUE(history.CanFade());
    cv::Mat image;
    // Returns the state behind the newest one without moving the index, unlike Undo.
    ASSERT_TRUE(history.GetPreviousForFade(image));
    EXPECT_EQ(UndoValue(image), 1);
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    ASSERT_TRUE(history.Undo(image));
    EXPECT_FALSE(history.CanFade());  // index 1
    ASSERT_TRUE(history.Redo(image));

    // The newest two are now an 8-bit grey and an 8-bit colour image of the same size, so only the
    // type differs.
    ASSERT_TRUE(history.AddStep(image, State(3, CV_8UC1)));  // mono after colour
    EXPECT_FALSE(history.CanFade());
    // Here the types agree and only the width differs, 10 against 9, so the size is checked on its
    // own.
    ASSERT_TRUE(history.AddStep(State(3, CV_8UC1), State(3, CV_8UC1, 10, 7)));  // other size
    EXPECT_FALSE(history.CanFade());
}

TEST(UndoRedoHistory, ClearDeletesOnlyThisProcesssStepFiles)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    ASSERT_TRUE(history.AddStep(State(1), State(2)));
    ASSERT_TRUE(history.AddStep(State(2), State(3)));
    // Has the step prefix but is not a step of this history; Clear is still expected to delete it,
    // because this process created it.
    const QString ownOther = TemporaryFile_CreateIn(folder.path(), QStringLiteral("VMQ_TMP"), QStringLiteral(".txt"));
    ASSERT_FALSE(ownOther.isEmpty());
    // A step file of another running instance.
    const QString foreign = folder.file(QStringLiteral("VMQ_TMPabcdefghij.png"));
    // Created with a plain QFile instead of TemporaryFile_CreateIn. Its name has the form of a
    // step file, so a Clear that chose files by name alone would delete it.
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Two steps, the .txt file and the foreign file.
    EXPECT_EQ(StepFiles(folder.path()).size(), 4);

    history.Clear();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.GetCurrentIndex(), -1);
    EXPECT_FALSE(QFile::exists(ownOther));
    EXPECT_EQ(StepFiles(folder.path()), QStringList{QStringLiteral("VMQ_TMPabcdefghij.png")});
    cv::Mat image;
    EXPECT_FALSE(history.Undo(image));
}

TEST(UndoRedoHistory, RefusedStepsChangeNothing)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    EXPECT_FALSE(history.PushStep(0, cv::Mat()));
    // The first image is valid, but the count must stay 0: a refused step may not leave its origin
    // behind.
    EXPECT_FALSE(history.AddStep(State(1), cv::Mat()));
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_TRUE(StepFiles(folder.path()).isEmpty());

    for (int v = 1; v <= 3; ++v)
        ASSERT_TRUE(history.AddStep(State(v - 1), State(v)));
    EXPECT_FALSE(history.PushStep(8, State(9)));  // not below the depth
    EXPECT_FALSE(history.PushStep(5, State(9)));  // more than stored
    EXPECT_EQ(history.GetCount(), 4);
}

TEST(UndoRedoHistory, FailedWriteDropsNoStep)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    for (int v = 1; v <= 3; ++v)
        ASSERT_TRUE(history.AddStep(State(v - 1), State(v)));
    cv::Mat image;
    ASSERT_TRUE(history.Undo(image));
    ASSERT_TRUE(history.Undo(image));

    // This folder is never created, so writing a step there fails. Steps already stored must stay
    // readable from the old folder, as the two Redo calls below show.
    history.SetTempFolder(folder.file(QStringLiteral("missing")));
    // With the index at 2, a successful AddStep would discard states 2 and 3. They may go only
    // once the new file is written, so a failure leaves the count, the index and both states as
    // they were.
    EXPECT_FALSE(history.AddStep(image, State(40)));
    EXPECT_EQ(history.GetCount(), 4);
    EXPECT_EQ(history.GetCurrentIndex(), 2);
    ASSERT_TRUE(history.Redo(image));
    EXPECT_EQ(UndoValue(image), 2);  // the undone steps are still there
    ASSERT_TRUE(history.Redo(image));
    EXPECT_EQ(UndoValue(image), 3);

    // A first step that cannot be written leaves the history empty.
    UndoRedoHistory fresh(folder.file(QStringLiteral("missing")), 8);
    EXPECT_FALSE(fresh.AddStep(State(1), State(2)));
    EXPECT_EQ(fresh.GetCount(), 0);
    EXPECT_EQ(fresh.GetCurrentIndex(), -1);
}

TEST(UndoRedoHistory, LostStepFileFailsWithoutMovingTheIndex)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    ASSERT_TRUE(history.AddStep(State(1), State(2)));
    ASSERT_TRUE(history.AddStep(State(2), State(3)));
    cv::Mat image;
    ASSERT_TRUE(history.Undo(image));
    // Step 0 (state 3) deleted from outside.
    const QStringList files = StepFiles(folder.path());
    for (const QString& name : files) {
        // The file names do not tell which state they hold, so the file of state 3 is found by its
        // pixels.
        cv::Mat m = cv::imread(QFile::encodeName(folder.file(name)).toStdString(), cv::IMREAD_UNCHANGED);
        if (UndoValue(m) == 3)
            QFile::remove(folder.file(name));
    }
    EXPECT_FALSE(history.Redo(image));
    EXPECT_EQ(history.GetCurrentIndex(), 1);
    // The failed Redo must also leave the caller's image alone: it still holds state 2 from the
    // Undo.
    EXPECT_EQ(UndoValue(image), 2);
}

TEST(UndoRedoHistory, PushOrRestartAndSetOrigin)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    // On an empty history the image becomes the origin and gets no file; the next call adds an
    // ordinary step with one.
    ASSERT_TRUE(history.PushOrRestart(State(5)));
    EXPECT_EQ(history.GetCount(), 1);  // only "ORIGINE"
    EXPECT_TRUE(StepFiles(folder.path()).isEmpty());
    ASSERT_TRUE(history.PushOrRestart(State(6)));
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_EQ(StepFiles(folder.path()).size(), 1);
    // Setting a new origin discards all earlier entries together with their files.
    ASSERT_TRUE(history.SetOrigin(State(7)));
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_TRUE(StepFiles(folder.path()).isEmpty());
    history.DropNewest();
    EXPECT_EQ(history.GetCount(), 0);
}

TEST(UndoRedoHistory, StepFilesAreWrittenInPlaceAndStayPrivate)
{
    TestFolder folder;
    UndoRedoHistory history(folder.path(), 8);
    // The steps differ in depth and channel count, so the loads at the end show that each file
    // keeps its own format.
    ASSERT_TRUE(history.AddStep(State(1), State(2, CV_8UC3)));
    ASSERT_TRUE(history.AddStep(State(2, CV_8UC3), State(3, CV_16UC1)));
    // Only the step files themselves: no temporary beside them.
    const QStringList all = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The full listing includes hidden files, so a leftover with a dot name or another prefix
    // would make the lists differ.
    EXPECT_EQ(all, StepFiles(folder.path()));
    for (const QString& name : all)
        EXPECT_EQ(QFile::permissions(folder.file(name)) & (QFile::ReadOther | QFile::ReadGroup), 0) << name.toStdString();
    cv::Mat image;
    ASSERT_TRUE(history.LoadStep(0, image));
    EXPECT_TRUE(TestImage_Same(image, State(3, CV_16UC1)));
    ASSERT_TRUE(history.LoadStep(1, image));
    EXPECT_TRUE(TestImage_Same(image, State(2, CV_8UC3)));
}
