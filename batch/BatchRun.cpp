/*
 * Drives one batch: Run takes the inputs in list order, checks each against the reference, calls
 * the member's step and gives the result to a BatchOutput, which queues the writing. With the
 * overlap on, reads run ahead and writes lag behind on worker threads, so Impl keeps one queue of
 * log lines and unsettled writes and lets a line out only when everything before it is settled.
 * SER and AVI writes hold plain pointers to the output's writer, so all workers must have ended
 * before the output is finished, discarded or destroyed.
 */
#include "batch/BatchRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <exception>
#include <map>
#include <vector>

#include "app/MainWindow.h"
#include "calculate/Calculate_Parallel.h"
#include "io/AVIWriter.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "io/SERWriter.h"

namespace {

std::atomic<int> beeps{0};
// Shared by every BatchRun in the process. Take and AddWrite look at it on each call; with it off,
// both do their work in place and start no task.
bool overlapOn = true;

// Files read ahead and results waiting to be written, at most.
constexpr int kReadAhead = 2;
constexpr int kPendingWrites = 2;
// During a run the log pane takes the lines due at most this often: one
// layout and one repaint for many small images instead of one per line.
constexpr qint64 kShowEveryMs = 100;

struct Decoded {
    bool ok = false;
    cv::Mat image;
    QString reason;
};

// Runs on a worker or in place. An exception becomes a refusal with its text as the reason, so a
// bad file read ahead is reported at its own turn and not before.
Decoded Decode(const QString& path, int fitsOrientation, double scaleFactor)
{
    Decoded d;
    try {
        d.ok = GetMatFromOneFileFromDisk(d.image, path, fitsOrientation, scaleFactor, &d.reason);
    } catch (const std::exception& e) {
        d.ok = false;
        d.reason = QString::fromLocal8Bit(e.what());
    }
    if (!d.ok)
        d.image.release();
    return d;
}

// QString::arg warns at run time when it finds no marker to replace, so a text without one is
// passed through unchanged.
QString Filled(const QString& line, const QString& value)
{
    return line.contains(QLatin1String("%1")) ? line.arg(value) : line;
}

// AsReference looks at the depth alone: CV_16UC3 gives 16, CV_8UC1 gives 8, and so does any other
// depth, float included. ByMember leaves the switch and returns the member's own number.
int SerDepthOf(BatchSerDepth rule, int inputType, int memberDepth)
{
    switch (rule) {
    case BatchSerDepth::Eight:
        return 8;
    case BatchSerDepth::Sixteen:
        return 16;
    case BatchSerDepth::AsReference:
        return CV_MAT_DEPTH(inputType) == CV_16U ? 16 : 8;
    case BatchSerDepth::ByMember:
        break;
    }
    return memberDepth;
}

}  // namespace

BatchOutputKind BatchOutputKind_FromText(const QString& text)
{
    if (text == QLatin1String("SER"))
        return BatchOutputKind::Ser;
    if (text == QLatin1String("AVI"))
        return BatchOutputKind::Avi;
    return BatchOutputKind::ImageFiles;
}

// Keeps the bar to fewer than fifty moves: 49 files give 1, 120 give 3, 1000 give 21. The result
// is at least 1 even for a negative count, which ProgressStep needs since it divides by it.
int BatchProgress_Step(int files)
{
    return std::max(0, files) / 50 + 1;
}

void Batch_Beep()
{
    ++beeps;
    QApplication::beep();
}

int Batch_BeepCount()
{
    return beeps;
}

struct BatchRun::Impl {
    Impl(MainWindow* w, QProgressBar* b, const BatchMember& m) : mainWindow(w), bar(b), member(m) {}

    // --- the run's lines, in the order of a run one image at a time ---------
    // A write's line is known when it ends; later lines wait behind it.
    struct Write {
        Calculate::Parallel_Task<bool> done;
        QString okLine;
        QString failLine;
        bool endsRunOnFailure = false;
        // Called from Resolve, on the run's thread and not the writer's, so it may change Impl
        // without a lock.
        std::function<void(bool)> resolved;
    };
    struct Entry {
        QString line;
        std::shared_ptr<Write> write;
    };

    // During a run a line is only collected and goes out with a later ShowDue or ShowNow; outside
    // a run nothing would flush it, so it goes straight to the log pane.
    void Show(const QString& line)
    {
        if (!running) {
            mainWindow->TextDisplay(line);
            return;
        }
        shown << line;
        ShowDue();
    }

    // The lines due go to the log pane in one append when their time has come.
    void ShowDue()
    {
        if (!shown.isEmpty() && sinceShown.elapsed() >= kShowEveryMs)
            ShowNow();
    }

    void ShowNow()
    {
        if (shown.isEmpty())
            return;
        mainWindow->TextDisplay(shown.join(QLatin1Char('\n')));
        shown.clear();
        sinceShown.restart();
    }

    // Shown at once only when no write is waiting. With the write of image 3 unsettled, a refusal
    // of image 4 stays in entries until the line of that write is out.
    void Log(const QString& line)
    {
        if (entries.empty())
            Show(line);
        else
            entries.push_back({line, nullptr});
    }

    void Lines(const QStringList& lines, const QString& value)
    {
        for (const QString& line : lines)
            Log(Filled(line, value));
    }

    int PendingWrites() const
    {
        return int(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return bool(e.write); }));
    }

    // Shows the lines whose turn has come, waiting for writes while more
    // than keepPending are still running.
    void Resolve(int keepPending)
    {
        // INT_MAX never waits and only collects what has ended; 0 waits for everything. With two
        // writes queued and keepPending 1, the first is waited for and the second is left if it is
        // still running.
        while (!entries.empty()) {
            Entry& front = entries.front();
            if (!front.write) {
                const QString line = front.line;
                entries.pop_front();
                Show(line);
                continue;
            }
            if (PendingWrites() <= keepPending && !front.write->done.Ended())
                return;
            // This copy keeps the Write alive after its entry is popped; line below refers into
            // it.
            const std::shared_ptr<Write> write = front.write;
            entries.pop_front();
            const bool ok = write->done.Result();
            if (write->resolved)
                write->resolved(ok);
            const QString& line = ok ? write->okLine : write->failLine;
            if (!line.isEmpty())
                Show(line);
            if (!ok && write->endsRunOnFailure) {
                // What followed belongs to images a run one at a time would not reach.
                entries.clear();
                // Only a flag is set here; Run tests it and ends the run. Tasks of the dropped
                // entries that still run are kept in writes, so StopWorkers waits for them.
                writeFailed = true;
                return;
            }
        }
    }

    void AddWrite(std::function<bool()> work, const QString& okLine, const QString& failLine, bool endsRunOnFailure,
                  std::function<void(bool)> resolved = {})
    {
        // Makes room first: with pendingLimit 2 at most one write stays queued, so the new one
        // makes two. With 1, all earlier writes must end before this one starts, which bounds the
        // results held in memory.
        Resolve(pendingLimit - 1);
        auto write = std::make_shared<Write>();
        write->okLine = okLine;
        write->failLine = failLine;
        write->endsRunOnFailure = endsRunOnFailure;
        write->resolved = std::move(resolved);
        if (overlapOn) {
            // Each write after the one before, on its thread.
            write->done = Calculate::Parallel_RunAfter(lastWrite, [work]() {
                try {
                    return work();
                } catch (...) {
                    return false;
                }
            });
            lastWrite = write->done;
        } else {
            bool ok = false;
            try {
                ok = work();
            } catch (...) {
                ok = false;
            }
            // A finished task in place of a running one lets Resolve treat both modes alike.
            write->done = Calculate::Parallel_Done(ok);
        }
        // Ended tasks are dropped so the list does not grow with the number of files; the rest are
        // what StopWorkers has to wait for.
        writes.erase(std::remove_if(writes.begin(), writes.end(),
                                    [](const Calculate::Parallel_Task<bool>& w) { return w.Ended(); }),
                     writes.end());
        writes.push_back(write->done);
        entries.push_back({QString(), write});
        NoteInFlight(int(reads.size()) + PendingWrites());
        Resolve(INT_MAX);
    }

    // --- the reader: files ahead of their turn ------------------------------
    void StartReads(int upTo)
    {
        // nextRead only moves forward, so a file is not read twice. Take(0) with readAhead 2
        // starts files 0, 1 and 2; Take(1) then starts only file 3. The worker gets copies and
        // touches nothing in Impl.
        for (; nextRead <= upTo && nextRead < files.size(); ++nextRead) {
            const QString path = files.at(nextRead);
            const int orientation = fitsOrientation;
            const double scale = scaleFactor;
            reads[nextRead] =
                Calculate::Parallel_Run([path, orientation, scale]() { return Decode(path, orientation, scale); });
        }
    }

    // Has to be called for each index in ascending order, as the loop in Run does: the task is
    // taken out of reads here, and a skipped index would leave its image there until StopWorkers.
    Decoded Take(int index)
    {
        if (!overlapOn || readAhead == 0) {
            NoteInFlight(1 + PendingWrites());
            return Decode(files.at(index), fitsOrientation, scaleFactor);
        }
        StartReads(index + readAhead);
        NoteInFlight(int(reads.size()) + PendingWrites());
        const Calculate::Parallel_Task<Decoded> read = reads[index];
        reads.erase(index);
        return read.Result();
    }

    void NoteInFlight(int count) { mostInFlight = std::max(mostInFlight, count); }

    // Waits for the listed tasks and cancels none, so images read ahead of an early end are
    // finished and then thrown away. A second call finds both lists empty, which lets abandon and
    // finish each call it.
    void StopWorkers()
    {
        for (const auto& read : reads)
            read.second.Wait();
        reads.clear();
        for (const Calculate::Parallel_Task<bool>& write : writes)
            write.Wait();
        writes.clear();
    }

    // --- cursor, bar, endings -----------------------------------------------
    void SetWaitCursor()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;
    }

    // Qt stacks override cursors, so one set needs exactly one restore. cursorSet turns later
    // calls into nothing, which lets the member drop the cursor in mid-run and the end of the run
    // call this again.
    void RemoveWaitCursor()
    {
        if (cursorSet)
            QApplication::restoreOverrideCursor();
        cursorSet = false;
    }

    // Ends the turn of one image, skipped ones included. processEvents lets user input in, so
    // RequestStop can be reached, and a second Run can be tried but is refused by running.
    void ProgressStep(int& done)
    {
        ShowDue();
        QCoreApplication::processEvents();
        ++done;
        if (done % step == 0) {
            if (bar)
                bar->setValue(done);
            QCoreApplication::processEvents();
        }
        // Writes may have ended while events were handled; their lines are collected without
        // waiting.
        Resolve(INT_MAX);
    }

    void ShowBar(bool shown)
    {
        if (bar)
            bar->setVisible(shown);
    }

    MainWindow* mainWindow;
    // The input the member's step is working on.
    QString currentFile;
    QProgressBar* bar;
    // A reference, not a copy: the BatchMember has to outlive the BatchRun.
    const BatchMember& member;
    // The writes started and not seen to end, in their order.
    std::vector<Calculate::Parallel_Task<bool>> writes;
    // The tail of the write chain: AddWrite hangs each new write on it, which gives SER and AVI
    // frames their order.
    Calculate::Parallel_Task<bool> lastWrite;

    // Lines and writes in list order. Between calls to Resolve a non-empty queue has an unsettled
    // write at its front.
    std::deque<Entry> entries;
    // Lines due but not yet in the log pane, in order.
    QStringList shown;
    QElapsedTimer sinceShown;
    std::map<int, Calculate::Parallel_Task<Decoded>> reads;
    QStringList files;
    int nextRead = 0;
    int readAhead = kReadAhead;
    int pendingLimit = kPendingWrites;
    int fitsOrientation = 1;
    double scaleFactor = 1.0;
    int step = 1;
    bool running = false;
    bool stopRequested = false;
    bool writeFailed = false;
    bool cursorSet = false;
    int mostInFlight = 0;
    int saved = 0;
};

namespace {

// One output of a run: opened before the first image, fed in list order,
// finished after the last one or discarded (leaving any older file as it was).
class BatchOutput
{
public:
    virtual ~BatchOutput() = default;
    virtual bool Open() = 0;
    // Whether a result can go into this output as it stands.
    virtual bool Takes(const cv::Mat& result) const = 0;
    // Queues the write and returns; a failure shows up later, when Resolve reaches it.
    virtual void Add(const cv::Mat& result, int index, const QString& input) = 0;
    virtual bool Finish() = 0;
    virtual void Discard() = 0;
};

class FilesOutput : public BatchOutput
{
public:
    FilesOutput(BatchRun::Impl& run, const BatchKindTexts& texts, const QString& root, const QString& suffix)
        : run(run), texts(texts), root(root), suffix(suffix)
    {
    }
    bool Open() override { return true; }
    bool Takes(const cv::Mat&) const override { return true; }
    void Add(const cv::Mat& result, int, const QString& input) override
    {
        QString name;
        BatchOutputFileName_Build(input, name, root, suffix);
        BatchRun::Impl* r = &run;
        // result and name are captured by value: the Mat header shares the pixels and keeps them
        // alive after Run's own result goes out of scope. The false lets the run go on after a
        // file that could not be saved.
        run.AddWrite([result, name]() { return SaveMatToFile(result, name, 1); }, Filled(texts.done, name),
                     Filled(texts.notSaved, name), false, [r](bool ok) {
                         if (ok)
                             ++r->saved;
                     });
    }
    bool Finish() override
    {
        run.Log(texts.summary.arg(run.saved).arg(run.files.size()));
        return true;
    }
    void Discard() override {}

private:
    BatchRun::Impl& run;
    const BatchKindTexts& texts;
    QString root;
    QString suffix;
};

class SerOutput : public BatchOutput
{
public:
    SerOutput(BatchRun::Impl& run, const BatchKindTexts& texts, const QString& name, cv::Size size, int channels,
              int depth)
        : run(run), texts(texts), name(name), size(size), channels(channels), depth(depth)
    {
    }
    bool Open() override
    {
        if (writer.Open(name, size.width, size.height, channels, depth, run.files.size()))
            return true;
        run.Log(BatchText::SerNotCreated());
        return false;
    }
    // No conversion is made for SER: size, channels and depth must match what Open was given. With
    // depth 16 an 8-bit result is refused.
    bool Takes(const cv::Mat& result) const override
    {
        return result.size() == size && result.channels() == channels
               && result.depth() == (depth == 16 ? CV_16U : CV_8U);
    }
    void Add(const cv::Mat& result, int, const QString& input) override
    {
        SERWriter* w = &writer;
        run.AddWrite([w, result]() { return w->WriteFrame(result); }, Filled(texts.done, input),
                     Filled(BatchText::SerFrameNotWritten(), input), true);
    }
    bool Finish() override
    {
        if (!writer.Close()) {
            run.Log(BatchText::SerNotCreated());
            return false;
        }
        run.Log(Filled(texts.outputDone, name));
        return true;
    }
    void Discard() override { writer.Cancel(); }

private:
    BatchRun::Impl& run;
    const BatchKindTexts& texts;
    QString name;
    cv::Size size;
    int channels;
    int depth;
    SERWriter writer;
};

class AviOutput : public BatchOutput
{
public:
    AviOutput(BatchRun::Impl& run, const BatchKindTexts& texts, const QString& name, cv::Size size, bool grey)
        : run(run), texts(texts), name(name), size(size), grey(grey)
    {
    }
    bool Open() override
    {
        if (writer.Open(QFile::encodeName(name).constData(), size.width, size.height, grey))
            return true;
        run.Log(Filled(BatchText::AviNotOpened(), name));
        return false;
    }
    // Depth is not tested because Add brings frames of another depth to 8 bits.
    bool Takes(const cv::Mat& result) const override
    {
        return result.size() == size && result.channels() == (grey ? 1 : 3);
    }
    void Add(const cv::Mat& result, int index, const QString& input) override
    {
        cv::Mat frame = result;
        // The factor maps the 16-bit range onto 8 bits: 65535 / 257 = 255 and 32896 / 257 = 128.
        // The type differs, so convertTo gives frame a buffer of its own and result keeps its
        // pixels.
        if (frame.depth() != CV_8U)
            result.convertTo(frame, CV_8U, 1.0 / 257.0);
        AVIWriter* w = &writer;
        const bool g = grey;
        run.AddWrite([w, frame, index, g]() { return w->WriteMat(frame, index, g); }, Filled(texts.done, input),
                     texts.encoderError, true);
    }
    bool Finish() override
    {
        if (!writer.Close()) {
            run.Log(texts.encoderError);
            return false;
        }
        run.Log(Filled(texts.outputDone, name));
        return true;
    }
    void Discard() override { writer.Discard(); }

private:
    BatchRun::Impl& run;
    const BatchKindTexts& texts;
    QString name;
    cv::Size size;
    bool grey;
    AVIWriter writer;
};

}  // namespace

BatchRun::BatchRun(MainWindow* mainWindow, QProgressBar* bar, const BatchMember& member)
    : d(std::make_unique<Impl>(mainWindow, bar, member))
{
}

BatchRun::~BatchRun()
{
    d->StopWorkers();
}

void BatchRun::SetProgressBar(QProgressBar* bar)
{
    d->bar = bar;
}

void BatchRun::SetOverlap(bool on)
{
    overlapOn = on;
}

bool BatchRun::Overlap()
{
    return overlapOn;
}

// Only raises a flag that the loop reads before its next image, so the image in hand is finished
// first. Outside a run it is ignored.
void BatchRun::RequestStop()
{
    if (d->running)
        d->stopRequested = true;
}

bool BatchRun::IsRunning() const
{
    return d->running;
}

void BatchRun::TextDisplay(const QString& line)
{
    if (d->running)
        d->Log(line);
    else
        d->Show(line);
}

// Blocks until the queued writes have ended, since their lines can't be known sooner, then shows
// all without the delay of ShowDue.
void BatchRun::FlushLines()
{
    d->Resolve(0);
    d->ShowNow();
}

void BatchRun::RemoveWaitCursor()
{
    d->RemoveWaitCursor();
}

int BatchRun::MostFilesInFlight() const
{
    return d->mostInFlight;
}

int BatchRun::FilesSaved() const
{
    return d->saved;
}

QString BatchRun::CurrentFile() const
{
    return d->currentFile;
}

BatchEnd BatchRun::Run(const BatchRunSetup& s)
{
    Impl& r = *d;
    if (r.running)
        return BatchEnd::NotStarted;
    const BatchPolicy& policy = r.member.policy;
    const BatchTexts& texts = r.member.texts;
    const BatchKindPolicy& kind = s.kind == BatchOutputKind::Ser   ? policy.ser
                                  : s.kind == BatchOutputKind::Avi ? policy.avi
                                                                   : policy.files;
    const BatchKindTexts& lines = s.kind == BatchOutputKind::Ser   ? texts.ser
                                  : s.kind == BatchOutputKind::Avi ? texts.avi
                                                                   : texts.files;
    r.entries.clear();
    r.writeFailed = false;
    r.stopRequested = false;
    r.saved = 0;
    r.mostInFlight = 0;

    r.mainWindow->TextDisplayClear();
    const cv::Mat& current = r.mainWindow->GetOpenedStream()->currentImage;
    if (s.files.isEmpty() || current.empty() || current.total() == 0) {
        r.Show(lines.loadWarning);
        return BatchEnd::NotStarted;
    }
    if (kind.pleaseWait == BatchPleaseWait::AfterLoadCheck)
        r.Show(BatchText::PleaseWait());
    if (s.checkParameters && !s.checkParameters())
        return BatchEnd::NotStarted;

    // From here on lines are collected, so each return below goes through finish, which shows the
    // rest and clears the flag.
    r.running = true;
    r.shown.clear();
    r.sinceShown.start();
    r.files = s.files;
    r.nextRead = 0;
    r.step = BatchProgress_Step(s.files.size());
    // The run's own reader: FITS rows as written, no scaling, no colour decoding.
    OpenedStream reader(r.mainWindow);
    reader.FitsOrientation = 1;
    reader.ScaleFactor = 1.0;
    // The reader's own messages join the queue and keep their place behind pending writes.
    reader.SetLogCallbacks([&r](const QString& line) { r.Log(line); });
    r.fitsOrientation = reader.FitsOrientation;
    r.scaleFactor = reader.ScaleFactor;
    // What the machine can hold: a quarter of its memory for the files in flight.
    const double bytes = double(s.inputSize.area()) * double(CV_ELEM_SIZE(std::max(0, s.inputType)));
    const double budget = double(TotalPhysicalMemoryBytes()) / 4.0;
    // Up to five images may be held: two read ahead, one in the step and two being written. At
    // 6000 x 4000 in CV_16UC3 one takes 144 MB and five take 720 MB, which fits a quarter of 8 GB.
    // If they don't fit, nothing is read ahead and one write runs at a time; a memory size of 0
    // counts as enough.
    const bool roomy = budget <= 0 || bytes * double(kReadAhead + kPendingWrites + 1) <= budget;
    r.readAhead = roomy ? kReadAhead : 0;
    r.pendingLimit = roomy ? kPendingWrites : 1;

    r.SetWaitCursor();
    if (r.bar) {
        r.bar->setRange(0, s.files.size());
        r.bar->setValue(r.step);
    }
    r.ShowBar(true);
    if (kind.pleaseWait == BatchPleaseWait::AfterProgressBar)
        r.Log(BatchText::PleaseWait());

    std::unique_ptr<BatchOutput> output;
    auto finish = [&r](BatchEnd end) {
        r.StopWorkers();
        r.ShowNow();
        r.running = false;
        return end;
    };
    // The order matters: lines are settled, the workers end, and only then is the output
    // discarded, as a running write still uses its writer. In finish(abandon(...)) this runs
    // first, and running stays true until finish.
    auto abandon = [&r, &output](BatchEnd end) {
        r.Resolve(0);
        r.ShowNow();
        r.StopWorkers();
        if (output)
            output->Discard();
        r.ShowBar(false);
        r.RemoveWaitCursor();
        return end;
    };

    try {
        if (s.prepare && !s.prepare()) {
            r.Resolve(0);
            r.RemoveWaitCursor();
            r.ShowBar(false);
            return finish(BatchEnd::NotStarted);
        }
        if (kind.pleaseWait == BatchPleaseWait::AfterPreparation)
            r.Log(BatchText::PleaseWait());

        const QString first = s.files.first();
        if (s.kind == BatchOutputKind::Ser) {
            QString name;
            BatchOutputFileName_Build(first, name, s.root, QStringLiteral("ser"));
            output = std::make_unique<SerOutput>(r, lines, name, s.frameSize, s.frameChannels == 3 ? 3 : 1,
                                                 SerDepthOf(policy.serDepth, s.inputType, s.serDepth));
        } else if (s.kind == BatchOutputKind::Avi) {
            QString name;
            BatchOutputFileName_Build(first, name, s.root, QStringLiteral("avi"));
            output = std::make_unique<AviOutput>(r, lines, name, s.frameSize, s.frameChannels != 3);
        } else {
            output = std::make_unique<FilesOutput>(r, lines, s.root, s.suffix);
        }
        if (!output->Open()) {
            r.Resolve(0);
            r.RemoveWaitCursor();
            if (kind.barHiddenAfterOpenFailure)
                r.ShowBar(false);
            // No write has been queued yet, so the output can go before the workers are waited
            // for.
            output.reset();
            return finish(BatchEnd::NotStarted);
        }

        int handled = 0;
        for (int index = 0; index < s.files.size(); ++index) {
            // Collected before the tests, so a failed frame that has ended takes precedence over a
            // stop request and no further image is taken.
            r.Resolve(INT_MAX);
            if (r.writeFailed)
                return finish(abandon(BatchEnd::Aborted));
            if (r.stopRequested) {
                r.Log(BatchText::Stopped());
                return finish(abandon(BatchEnd::Stopped));
            }
            const QString path = s.files.at(index);
            Decoded item = r.Take(index);
            if (!item.ok) {
                reader.TextDisplay_FileRefusal(path, item.reason);
                r.Lines(lines.readFailure, path);
                if (kind.summaryAfterReadFailure) {
                    // saved rises only as writes are settled, so all are waited for before the
                    // summary is built.
                    r.Resolve(0);
                    if (!r.writeFailed)
                        r.Log(lines.summary.arg(r.saved).arg(s.files.size()));
                }
                return finish(abandon(BatchEnd::Aborted));
            }
            const bool compatible = item.image.size() == s.inputSize && item.image.type() == s.inputType
                                    && (!s.alsoCompatible || s.alsoCompatible(item.image));
            // In sequence mode the first unlike image ends the run whatever the policy says.
            // Otherwise Abort ends the run, Skip goes to the next image, and any other action logs
            // the line and still hands the image to the step.
            if (!compatible) {
                if (s.sequence && s.sequence()) {
                    r.Lines(lines.incompatibleSequence, path);
                    return finish(abandon(BatchEnd::Aborted));
                }
                r.Lines(lines.incompatible, path);
                if (kind.incompatible == BatchAction::Abort)
                    return finish(abandon(BatchEnd::Aborted));
                if (kind.incompatible == BatchAction::Skip) {
                    r.ProgressStep(handled);
                    continue;
                }
            }
            // Declared anew for each image: the previous pixels may still be in use by a write,
            // and an empty Mat gives the step nothing of theirs to overwrite.
            cv::Mat result;
            r.currentFile = path;
            const bool stepped = s.step(item.image, result);
            item.image.release();
            if (!stepped || result.empty()) {
                r.Lines(lines.stepFailed, path);
                if (kind.stepFailed == BatchAction::Abort)
                    return finish(abandon(BatchEnd::Aborted));
                r.ProgressStep(handled);
                continue;
            }
            if (!output->Takes(result)) {
                // A frame unlike the output's header never goes in.
                const bool sequence = s.sequence && s.sequence();
                r.Lines(sequence ? lines.incompatibleSequence : lines.incompatible, path);
                if (sequence || kind.incompatible == BatchAction::Abort)
                    return finish(abandon(BatchEnd::Aborted));
                r.ProgressStep(handled);
                continue;
            }
            output->Add(result, index, path);
            r.ProgressStep(handled);
        }
        // The last writes can still fail, so they are settled before the output is finished and
        // the run counts as completed.
        r.Resolve(0);
        if (r.writeFailed)
            return finish(abandon(BatchEnd::Aborted));
        r.StopWorkers();
        if (!output->Finish())
            return finish(abandon(BatchEnd::Aborted));
        r.ShowBar(true);
        r.RemoveWaitCursor();
        Batch_Beep();
        return finish(BatchEnd::Completed);
    } catch (const std::exception&) {
        // Settles lines, workers and output before the box opens. running is still true while the
        // box handles events, so no second run can start under it.
        abandon(BatchEnd::Exception);
        // Shown by the run's window, the one its progress bar is in.
        QWidget* asker = r.bar ? static_cast<QWidget*>(r.bar) : r.mainWindow;
        r.mainWindow->TextDisplayMsgBasic(asker, texts.exceptionTitle, texts.exceptionText, QMessageBox::Critical,
                                          QPoint(500, 190));
        return finish(BatchEnd::Exception);
    }
}
