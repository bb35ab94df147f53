#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include <functional>
#include <memory>

#include "batch/BatchMember.h"

class MainWindow;
class QProgressBar;

// The output of a run, by the exact text of the output combo: "SER" one SER
// file, "AVI" one AVI file, anything else one image file per input with that
// text as its suffix.
enum class BatchOutputKind { ImageFiles, Ser, Avi };
BatchOutputKind BatchOutputKind_FromText(const QString& text);

// The progress bar's step for n files: n / 50 + 1.
int BatchProgress_Step(int files);

// The beep of a completed run; the count is for the tests.
void Batch_Beep();
int Batch_BeepCount();

// What a member hands to one run, taken at its start.
struct BatchRunSetup {
    QStringList files;
    BatchOutputKind kind = BatchOutputKind::ImageFiles;
    QString suffix;  // image files: the output combo's text
    QString root;    // the text added to the output names
    // The sequence mode, asked when an image is unlike the reference.
    std::function<bool()> sequence;

    // The yardstick: every image must have this size and type...
    cv::Size inputSize;
    int inputType = -1;
    // ...and pass this member's own test (a kernel that fits), when given.
    std::function<bool(const cv::Mat&)> alsoCompatible;

    // SER and AVI outputs: frame size and channels; the SER depth when the
    // member's policy says BatchSerDepth::ByMember.
    cv::Size frameSize;
    int frameChannels = 1;
    int serDepth = 16;

    // Before the wait cursor: false ends the run quietly (the member logged).
    std::function<bool()> checkParameters;
    // After the progress bar is shown (kernels): false ends the run with the
    // bar hidden (the member logged).
    std::function<bool()> prepare;
    // The per-image step, on the GUI thread: the image read and a result of
    // its own (it may still be being written while the next image steps).
    // Its lines go through TextDisplay below, which keeps their place.
    std::function<bool(const cv::Mat& image, cv::Mat& result)> step;
};

// How a run ended.
enum class BatchEnd {
    NotStarted,  // a refusal before the loop
    Completed,   // bar left visible, beep
    Aborted,     // bar hidden, no beep, no SER or AVI left
    Stopped,     // by the user (Delete or a close): as an abort
    Exception    // the box, then as an abort
};

// Runs one batch: reads every file of the list through a reader of its own,
// tests it against the reference, hands it to the member's step and writes
// the result as image files, one SER or one AVI file (old files of that name
// stay until the output is complete), with the member's log lines, the
// progress bar, the wait cursor and the beep.
//
// With the overlap on, the next files are read and the last results written
// on other threads while the step runs on the GUI thread; the log lines,
// the progress and the outputs stay those of a run one image at a time.
class BatchRun
{
public:
    BatchRun(MainWindow* mainWindow, QProgressBar* bar, const BatchMember& member);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    BatchEnd Run(const BatchRunSetup& setup);
    void SetProgressBar(QProgressBar* bar);

    // Ends the running loop before its next image.
    void RequestStop();
    bool IsRunning() const;

    // A line of the run's own, in its place among the run's lines (the
    // member's step logs through here). Outside a run it goes straight out.
    void TextDisplay(const QString& line);
    // Shows every line still waiting for a write; before a modal box.
    void FlushLines();
    // The wait cursor is removed now (it is not set again by this run).
    void RemoveWaitCursor();

    // Overlap of reading, stepping and writing (on by default).
    static void SetOverlap(bool on);
    static bool Overlap();
    // The most files held at once (read ahead, in the step, being written)
    // in the last run.
    int MostFilesInFlight() const;
    // The files saved by the last image-file run.
    int FilesSaved() const;
    // The input file of the image the member's step has in hand.
    QString CurrentFile() const;

    // The run's state, shared with its outputs (BatchRun.cpp).
    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
