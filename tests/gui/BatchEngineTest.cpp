// The batch runner under every member's policy and text rows, with a
// stand-in step: endings, aborts, skips, sequence stops, SER depths and the
// lines of each; the overlap of reading and writing; progress, stop and
// exceptions.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QtTest/QTest>

#include <stdexcept>

#include "BatchTestSupport.h"
#include "app/MainWindow.h"
#include "batch/BatchMember.h"
#include "batch/BatchRun.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "support/TestFiles.h"

namespace {

// What happens to the second of three files.
enum class Event { None, Unreadable, Incompatible, IncompatibleInSequence, StepFails };

// One combination to run. The event always strikes the file at index 1, so one good file comes
// before it and one after it, and a case can tell skipping that file from ending the run.
struct EngineCase {
    BatchMemberId member;
    BatchOutputKind kind;
    Event event;
};

const char* KindName(BatchOutputKind kind)
{
    return kind == BatchOutputKind::Ser ? "SER" : kind == BatchOutputKind::Avi ? "AVI" : "png";
}

// Builds the full cross product: three output kinds times five events gives 15 cases for each
// member that is kept. A new member in BatchMembers() is picked up without a change here.
std::vector<EngineCase> Cases()
{
    std::vector<EngineCase> cases;
    for (const BatchMember& m : BatchMembers()) {
        // Model() has no branch for the shape of a member, so the MasterFrames ones can't be
        // predicted by it and are left out.
        if (m.policy.shape == BatchShape::MasterFrames)
            continue;
        for (BatchOutputKind kind : {BatchOutputKind::ImageFiles, BatchOutputKind::Ser, BatchOutputKind::Avi})
            for (Event e : {Event::None, Event::Unreadable, Event::Incompatible, Event::IncompatibleInSequence,
                            Event::StepFails})
                cases.push_back({m.id, kind, e});
    }
    return cases;
}

// Some member texts name a file and others are fixed. QString::arg on a text without a place
// marker prints a Qt warning, so a fixed line is returned as it is.
QString Filled(const QString& line, const QString& value)
{
    return line.contains(QLatin1String("%1")) ? line.arg(value) : line;
}

class BatchEngineTest : public MainWindowFilesTest
{
protected:
    // The base class prepares the window and folder first. The bar has no parent widget, so the
    // fixture owns it and TearDown must delete it; the runs are locals of the tests and are gone
    // by then.
    void SetUp() override
    {
        MainWindowFilesTest::SetUp();
        bar = new QProgressBar;
        bar->hide();
    }
    void TearDown() override
    {
        delete bar;
        MainWindowFilesTest::TearDown();
    }

    // Three 8-bit grey files; the first one shown in the main window.
    void WriteList(const QString& stem)
    {
        // The 16 x 12 size and the CV_8UC1 type must agree with inputSize and inputType in
        // Setup(), or the undamaged files would no longer match what the run is told to expect.
        files = WriteImages(folder, {stem + "_1.png", stem + "_2.png", stem + "_3.png"}, TestImage_Ramp(16, 12, CV_8UC1));
        // A failed ASSERT returns from this helper only, not from the test that called it.
        // RunCase() therefore asks HasFatalFailure() right after the call.
        ASSERT_EQ(files.size(), 3);
        ASSERT_TRUE(window->GetDisplayOneFileFromDisk(files.first()));
    }

    // Gives a setup that fits the files of WriteList(). It takes the current value of files, so
    // the list has to be written first; tests with other images override the sizes, the type and
    // the step afterwards.
    BatchRunSetup Setup(const BatchMember& member, BatchOutputKind kind, bool sequence)
    {
        BatchRunSetup s;
        s.files = files;
        s.kind = kind;
        s.suffix = KindName(kind);
        s.root = QStringLiteral("T");
        // The flag is captured by value because the function object is called during the run,
        // after this function has returned and its parameter is gone.
        s.sequence = [sequence]() { return sequence; };
        s.inputSize = cv::Size(16, 12);
        s.inputType = CV_8UC1;
        s.frameSize = s.inputSize;
        s.frameChannels = 1;
        s.serDepth = 8;
        // 16-bit results where the member's SER declares 16 bits.
        const bool sixteen = member.policy.serDepth == BatchSerDepth::Sixteen;
        // Stands in for the real processing of the member. It counts its calls in the fixture, so
        // a case can make a chosen call fail, and otherwise passes the pixels through, only
        // changing their depth when needed.
        s.step = [this, sixteen](const cv::Mat& image, cv::Mat& result) {
            ++steps;
            // The count is raised before the comparison, so failingStep is 1-based: 2 means the
            // second image, and 0 can never match.
            if (failingStep == steps)
                return false;
            // The factor 257 spreads the 8-bit range over all of 16 bits: 255 * 257 = 65535.
            image.convertTo(result, sixteen ? CV_16U : CV_8U, sixteen ? 257.0 : 1.0);
            return true;
        };
        return s;
    }

    // Asks the same name builder as the program instead of spelling names out. For SER and AVI the
    // callers that look for the output pass the first input, since the whole run goes into one
    // file named after it.
    QString OutputOf(BatchOutputKind kind, const QString& input) const
    {
        QString name;
        BatchOutputFileName_Build(input, name, QStringLiteral("T"),
                                  kind == BatchOutputKind::Ser   ? QStringLiteral("ser")
                                  : kind == BatchOutputKind::Avi ? QStringLiteral("avi")
                                                                 : QStringLiteral("png"));
        return name;
    }

    void RunCase(const EngineCase& c, const QString& stem);

    QProgressBar* bar = nullptr;
    QStringList files;
    int steps = 0;
    // Number of the step call that returns false, counted from 1; 0 lets every call succeed.
    int failingStep = 0;
};

// The lines and the ending a run one image at a time gives.
struct Expected {
    // Entries as the texts give them, so one entry may hold several lines until SplitLines() takes
    // it apart.
    QStringList lines;
    BatchEnd end = BatchEnd::Completed;
    int written = 0;
};

// Predicts a run from the policy and text rows alone, with a plain loop over the files. The order
// of the checks matters: a file is read, then compared with the first, then processed, and each
// failure leaves the loop body before written is raised.
Expected Model(const BatchMember& m, BatchOutputKind kind, Event event, const QStringList& files,
               const std::function<QString(const QString&)>& outputOf)
{
    const BatchKindPolicy& policy = kind == BatchOutputKind::Ser   ? m.policy.ser
                                    : kind == BatchOutputKind::Avi ? m.policy.avi
                                                                   : m.policy.files;
    const BatchKindTexts& texts = kind == BatchOutputKind::Ser   ? m.texts.ser
                                  : kind == BatchOutputKind::Avi ? m.texts.avi
                                                                 : m.texts.files;
    Expected x;
    auto add = [&x](const QStringList& lines, const QString& value) {
        for (const QString& line : lines)
            x.lines << Filled(line, value);
    };
    // This line comes before any file is touched, so it is expected even when the run aborts
    // later.
    if (policy.pleaseWait != BatchPleaseWait::Never)
        x.lines << BatchText::PleaseWait();
    const bool files_ = kind == BatchOutputKind::ImageFiles;
    for (int i = 0; i < files.size(); ++i) {
        const QString& in = files[i];
        const bool here = i == 1;
        if (here && event == Event::Unreadable) {
            add(texts.readFailure, in);
            // The second file fails here, so written is 1 and the summary counts 1 of 3. Only
            // members with this policy give a summary on an abort; the other aborts return without
            // one.
            if (policy.summaryAfterReadFailure)
                x.lines << texts.summary.arg(x.written).arg(files.size());
            x.end = BatchEnd::Aborted;
            return x;
        }
        // In a sequence the abort doesn't depend on policy.incompatible, which is only consulted
        // for a list of any files.
        if (here && event == Event::IncompatibleInSequence) {
            add(texts.incompatibleSequence, in);
            x.end = BatchEnd::Aborted;
            return x;
        }
        if (here && event == Event::Incompatible) {
            add(texts.incompatible, in);
            if (policy.incompatible == BatchAction::Abort) {
                x.end = BatchEnd::Aborted;
                return x;
            }
            // An action that is neither Abort nor Skip falls through: the file is processed after
            // its warning and counts as written, giving 3 of 3 instead of 2 of 3.
            if (policy.incompatible == BatchAction::Skip)
                continue;
        }
        if (here && event == Event::StepFails) {
            add(texts.stepFailed, in);
            // Anything but Abort acts as a skip here, because a failed step leaves no result to
            // write. The remaining files still run and the count ends at 2 of 3.
            if (policy.stepFailed == BatchAction::Abort) {
                x.end = BatchEnd::Aborted;
                return x;
            }
            continue;
        }
        ++x.written;
        // With image files the line names the output just saved; with SER or AVI there is no
        // output per image, so it names the input. An empty text means that the member reports
        // nothing per file.
        if (!texts.done.isEmpty())
            x.lines << Filled(texts.done, files_ ? outputOf(in) : in);
    }
    // Reached only by runs that complete. Image files end with the count, while SER and AVI name
    // their single output, built from the first input even if a later file was skipped.
    if (files_)
        x.lines << texts.summary.arg(x.written).arg(files.size());
    else
        x.lines << Filled(texts.outputDone, outputOf(files.first()));
    return x;
}

// A member text may contain line breaks while the log is compared line by line, so "a\nb" has to
// become two entries before the comparison.
QStringList SplitLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out << line.split(QLatin1Char('\n'));
    return out;
}

}  // namespace

// Every member, every output, every event of the second file: one main
// window serves them all.
TEST_F(BatchEngineTest, RunsAsTheMembersRowsSay)
{
    // The cases share one folder, so the row number goes into the file names: m0_1.png, m1_1.png
    // and so on. Outputs of an earlier case can't be mistaken for those of the next.
    int row = 0;
    for (const EngineCase& c : Cases()) {
        RunCase(c, QStringLiteral("m%1").arg(row++));
        // An ASSERT inside RunCase() only leaves that method, so the loop has to stop itself.
        // Failed EXPECTs let the other cases go on.
        if (HasFatalFailure())
            return;
    }
}

// Prepares one case, runs it and compares it with Model(). The order is fixed: the list is written
// and its first file shown while all files are good, then the second one is spoiled, and only then
// does the run start.
void BatchEngineTest::RunCase(const EngineCase& c, const QString& stem)
{
    const BatchMember& member = BatchMember_Get(c.member);
    SCOPED_TRACE(QStringLiteral("%1 %2 event %3").arg(member.className, KindName(c.kind)).arg(int(c.event)).toStdString());
    // SetUp() runs once for the whole table, so the counters of the previous case must be cleared
    // here or failingStep would hit the wrong image.
    steps = 0;
    failingStep = 0;
    WriteList(stem);
    if (HasFatalFailure())
        return;
    BatchRunSetup setup = Setup(member, c.kind, c.event == Event::IncompatibleInSequence);
    if (c.event == Event::Unreadable) {
        // The path stays in the list, so the run still expects three files and meets the missing
        // one when it comes to read it.
        ASSERT_TRUE(QFile::remove(files[1]));
    }
    if (c.event == Event::Incompatible || c.event == Event::IncompatibleInSequence) {
        // Only the width differs, 18 instead of 16; the type and height are those of the first
        // file. A difference in size alone must be enough to make a file incompatible.
        ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(18, 12, CV_8UC1), files[1], 1));
    }
    if (c.event == Event::StepFails)
        failingStep = 2;
    // An older output of the same name stays until a run completes.
    const QString output = OutputOf(c.kind, files.first());
    // Left out for image files, where the check further down counts which outputs exist and an
    // older one would be counted as saved.
    if (c.kind != BatchOutputKind::ImageFiles) {
        ASSERT_TRUE(TestFile_Write(output, "older output"));
    }

    // The counter runs on across cases, so only its difference over this run says anything.
    const int beeps = Batch_BeepCount();
    BatchRun run(window, bar, member);
    const BatchEnd end = run.Run(setup);
    const Expected x = Model(member, c.kind, c.event, files, [&](const QString& in) { return OutputOf(c.kind, in); });

    EXPECT_EQ(end, x.end);
    // The whole log is compared, not just searched: an extra, missing or misplaced line fails the
    // case.
    EXPECT_EQ(LogLines(), SplitLines(x.lines));
    EXPECT_EQ(Batch_BeepCount() - beeps, x.end == BatchEnd::Completed ? 1 : 0);
    EXPECT_EQ(bar->isVisible(), x.end == BatchEnd::Completed);
    // Qt keeps override cursors on a stack and returns null when it is empty, so this fails if any
    // ending forgets to restore the cursor it set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    if (c.kind == BatchOutputKind::ImageFiles) {
        int saved = 0;
        for (const QString& in : files)
            saved += QFile::exists(OutputOf(c.kind, in)) ? 1 : 0;
        EXPECT_EQ(saved, x.written);
        return;
    }
    if (x.end != BatchEnd::Completed) {
        // An aborted run may neither delete nor partly overwrite the file that already bears the
        // output name.
        EXPECT_EQ(TestFile_Read(output), QByteArray("older output"));
        return;
    }
    if (c.kind == BatchOutputKind::Ser) {
        const SerSeen ser = ReadSer(output);
        ASSERT_TRUE(ser.opened);
        EXPECT_EQ(ser.frames, x.written);
        EXPECT_EQ(ser.colorId, 0);
        const int depth = member.policy.serDepth == BatchSerDepth::Sixteen ? 16 : 8;
        EXPECT_EQ(ser.depth, depth);
        // A SER file is a header of 178 bytes followed by raw frames. Three frames of 16 bits give
        // 178 + 3 * 16 * 12 * 2 = 1330 bytes, and of 8 bits 754. The exact match also rules out a
        // trailer of time stamps.
        EXPECT_EQ(ser.bytes, 178 + qint64(x.written) * 16 * 12 * depth / 8);
    } else {
        // The size of an AVI depends on its encoding, so it is only checked that the older file
        // was replaced by something that isn't empty.
        EXPECT_GT(QFileInfo(output).size(), 0);
        EXPECT_NE(TestFile_Read(output), QByteArray("older output"));
    }
}



// The division is an integer one: 49 / 50 + 1 = 1, 50 / 50 + 1 = 2 and 120 / 50 + 1 = 3. Adding
// one keeps the step above zero for short lists, where the bar would otherwise never move.
TEST(BatchProgress, StepIsOneInFiftyPlusOne)
{
    EXPECT_EQ(BatchProgress_Step(1), 1);
    EXPECT_EQ(BatchProgress_Step(10), 1);
    EXPECT_EQ(BatchProgress_Step(49), 1);
    EXPECT_EQ(BatchProgress_Step(50), 2);
    EXPECT_EQ(BatchProgress_Step(100), 3);
    EXPECT_EQ(BatchProgress_Step(120), 3);
}

// The comparison is case-sensitive, and any text that isn't exactly SER or AVI counts as an image
// format. That is why "ser" in small letters gives image files.
TEST(BatchOutputKind, ChosenByTheExactText)
{
    EXPECT_EQ(BatchOutputKind_FromText(QStringLiteral("SER")), BatchOutputKind::Ser);
    EXPECT_EQ(BatchOutputKind_FromText(QStringLiteral("AVI")), BatchOutputKind::Avi);
    EXPECT_EQ(BatchOutputKind_FromText(QStringLiteral("ser")), BatchOutputKind::ImageFiles);
    EXPECT_EQ(BatchOutputKind_FromText(QStringLiteral("fit")), BatchOutputKind::ImageFiles);
}

// 100 files: the bar starts at 3 and ends at 99, short of its maximum.
TEST_F(BatchEngineTest, ProgressBarMovesEveryStepFiles)
{
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("p_%1.png").arg(i);
    files = WriteImages(folder, names, cv::Mat(4, 4, CV_8UC1, cv::Scalar(9)));
    ASSERT_EQ(files.size(), 100);
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(files.first()));
    const BatchMember& member = BatchMember_Get(BatchMemberId::VanCittert);
    BatchRunSetup setup = Setup(member, BatchOutputKind::Ser, false);
    // Setup() assumes images of 16 x 12; without this the files of 4 x 4 would not fit the sizes
    // given to the run.
    setup.inputSize = setup.frameSize = cv::Size(4, 4);
    std::vector<int> seen;
    setup.step = [this, &seen](const cv::Mat& image, cv::Mat& result) {
        // The bar is read inside the step. Qt allows widgets to be used from the GUI thread only,
        // so this relies on the steps running in the thread that called Run().
        seen.push_back(bar->value());
        image.convertTo(result, CV_16U, 257.0);
        return true;
    };
    BatchRun run(window, bar, member);
    ASSERT_EQ(run.Run(setup), BatchEnd::Completed);
    ASSERT_EQ(seen.size(), 100u);
    // For 100 files the step is 100 / 50 + 1 = 3. The bar already stands at one step when the
    // first image is processed, and has reached two steps by the seventh.
    EXPECT_EQ(seen.front(), 3);
    EXPECT_EQ(seen[3], 3);
    EXPECT_EQ(seen[4], 3);
    EXPECT_EQ(seen[6], 6);
    EXPECT_EQ(bar->maximum(), 100);
    // 99 is 33 steps of 3; one more would pass the maximum of 100.
    EXPECT_EQ(bar->value(), 99);
}

// Reading ahead and writing behind change nothing a run shows or writes.
TEST_F(BatchEngineTest, OverlapOnAndOffGiveTheSameLinesAndBytes)
{
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("o_%1.png").arg(i);
    files = WriteImages(folder, names, TestImage_Random(64, 48, CV_16UC3, 3));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(files.first()));
    // The eighth file breaks the run halfway through.
    ASSERT_TRUE(TestFile_Write(files[7], "not an image"));
    const BatchMember& member = BatchMember_Get(BatchMemberId::AddText);
    // What one run leaves behind: its log, the content found under each input's output name, and
    // the most files it held at once.
    struct Outcome {
        QStringList lines;
        std::vector<QByteArray> bytes;
        int inFlight;
    };
    // Runs the same job with the overlap on or off. SetOverlap() is static and so outlives this
    // run, which is why the loop below turns it on again after each pair.
    auto runOnce = [&](bool overlap, BatchOutputKind kind) {
        BatchRun::SetOverlap(overlap);
        BatchRunSetup setup = Setup(member, kind, false);
        setup.inputSize = setup.frameSize = cv::Size(64, 48);
        setup.inputType = CV_16UC3;
        setup.frameChannels = 3;
        setup.step = [](const cv::Mat& image, cv::Mat& result) {
            cv::Mat blurred;
            cv::GaussianBlur(image, blurred, cv::Size(0, 0), 2.0);
            // The inverse of the factor used in Setup(): 65535 / 257 = 255, so 16-bit input ends
            // as an 8-bit result.
            blurred.convertTo(result, CV_8U, 1.0 / 257.0);
            return true;
        };
        BatchRun run(window, bar, member);
        run.Run(setup);
        Outcome o{LogLines(), {}, run.MostFilesInFlight()};
        for (const QString& in : files) {
            const QString out = OutputOf(kind, in);
            o.bytes.push_back(TestFile_Read(out));
            // Outputs are removed once read, so the second run of a pair can't pass on files left
            // by the first.
            QFile::remove(out);
        }
        return o;
    };
    for (BatchOutputKind kind : {BatchOutputKind::ImageFiles, BatchOutputKind::Ser}) {
        const Outcome on = runOnce(true, kind);
        const Outcome off = runOnce(false, kind);
        BatchRun::SetOverlap(true);
        EXPECT_EQ(on.lines, off.lines) << KindName(kind);
        EXPECT_EQ(on.bytes, off.bytes) << KindName(kind);
        // Shows that the two runs really differed: with the overlap at least two files were in
        // flight at some moment, without it never more than one. Equal lines and bytes alone would
        // also pass if the switch did nothing.
        EXPECT_GE(on.inFlight, 2);
        EXPECT_EQ(off.inFlight, 1);
    }
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Batch is aborted !")));
}

// A stop asked for during a run ends it before the next image: no SER left.
TEST_F(BatchEngineTest, StopEndsTheRunWithoutOutput)
{
    WriteList(QStringLiteral("s"));
    const BatchMember& member = BatchMember_Get(BatchMemberId::VanCittert);
    BatchRunSetup setup = Setup(member, BatchOutputKind::Ser, false);
    BatchRun run(window, bar, member);
    // The run has to exist before this step is made, since the step captures it by reference. The
    // stop is requested while the first image is being processed, and that step still reports
    // success, so the ending comes from the request and not from a failure.
    setup.step = [&run](const cv::Mat& image, cv::Mat& result) {
        run.RequestStop();
        image.convertTo(result, CV_16U, 257.0);
        return true;
    };
    const int beeps = Batch_BeepCount();
    EXPECT_EQ(run.Run(setup), BatchEnd::Stopped);
    EXPECT_EQ(LogLines().last(), BatchText::Stopped());
    EXPECT_FALSE(QFile::exists(OutputOf(BatchOutputKind::Ser, files.first())));
    EXPECT_EQ(Batch_BeepCount(), beeps);
    EXPECT_FALSE(bar->isVisible());
}

// An exception shows the member's box, then ends as an abort.
TEST_F(BatchEngineTest, ExceptionShowsTheBoxAndLeavesNoOutput)
{
    WriteList(QStringLiteral("e"));
    const BatchMember& member = BatchMember_Get(BatchMemberId::Sharpen);
    BatchRunSetup setup = Setup(member, BatchOutputKind::Avi, false);
    // The return type is written out because a lambda that only throws would be deduced to return
    // void and would not fit a step that returns bool.
    setup.step = [](const cv::Mat&, cv::Mat&) -> bool { throw std::runtime_error("no memory"); };
    BatchRun run(window, bar, member);
    BatchEnd end = BatchEnd::NotStarted;
    // The script must be in place before Run(): the message box is modal, so the run would wait in
    // it with nobody to press OK.
    ModalScript script({Answer(QMessageBox::Ok)});
    const int beeps = Batch_BeepCount();
    end = run.Run(setup);
    ASSERT_TRUE(script.Done());
    // value(0) gives an empty string if no box was seen, so the test fails cleanly instead of
    // reading past the end of the list.
    EXPECT_EQ(script.Seen().value(0), QStringLiteral("ERROR | in ProcessBatch |"));
    EXPECT_EQ(end, BatchEnd::Exception);
    EXPECT_FALSE(QFile::exists(OutputOf(BatchOutputKind::Avi, files.first())));
    EXPECT_EQ(Batch_BeepCount(), beeps);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// No list or no image in the main window: only the load warning.
TEST_F(BatchEngineTest, LoadWarningWithoutFilesOrImage)
{
    const BatchMember& member = BatchMember_Get(BatchMemberId::SetBlack);
    // No list has been written yet, so the setup holds no files and the first run stops for that
    // reason.
    BatchRunSetup setup = Setup(member, BatchOutputKind::Ser, false);
    BatchRun run(window, bar, member);
    EXPECT_EQ(run.Run(setup), BatchEnd::NotStarted);
    EXPECT_EQ(LogLines(), QStringList{member.texts.ser.loadWarning});
    WriteList(QStringLiteral("w"));
    // WriteList() also shows its first file, so the window is emptied again: now there is a list
    // but no image, the other way to get the warning.
    window->CloseAnyFileLoaded();
    // The setup took the list while it was still empty, so it has to be given the new one. The
    // kind changes as well, which checks the warning of a second text row with the same run
    // object.
    setup.files = files;
    setup.kind = BatchOutputKind::ImageFiles;
    EXPECT_EQ(run.Run(setup), BatchEnd::NotStarted);
    EXPECT_EQ(LogLines(), QStringList{member.texts.files.loadWarning});
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
