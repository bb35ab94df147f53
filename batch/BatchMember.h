#pragma once
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

// What the batch dialogs share, with each one's own choices and words: one
// policy record and one text record per dialog, read by the batch frame
// (batch/BatchDialogFrame.h) and the batch runner (batch/BatchRun.h). A new
// batch dialog brings its row of BatchMembers(), its record, its per-image
// step and its form.

enum class BatchMemberId {
    AddText,
    Hdr,
    LocalContrast,
    OffsetDarkFlat,
    RichardsonLucy,
    Rotation,
    Sharpen,
    VanCittert,
    Wavelets,
    Wiener,
    SetBlack
};

// A switch slot handing over to one run slot per output; one run slot for
// the three outputs; or no per-image output (master frames).
enum class BatchShape { SwitchAndThreeRuns, OneRun, MasterFrames };

// What a run does with the image at hand.
enum class BatchAction { Process, Skip, Abort };

// Where a run writes "Please wait...".
enum class BatchPleaseWait { Never, AfterLoadCheck, AfterProgressBar, AfterPreparation };

// The pixel depth a SER output declares: fixed, that of the reference image,
// or the dialog's own choice (the run setup carries it).
enum class BatchSerDepth { Eight, Sixteen, AsReference, ByMember };

// The choices of one output kind (image files, SER or AVI).
struct BatchKindPolicy {
    BatchPleaseWait pleaseWait = BatchPleaseWait::Never;
    // An image unlike the reference with any files (in sequence mode it ends the run).
    BatchAction incompatible = BatchAction::Process;
    // The per-image step returned false.
    BatchAction stepFailed = BatchAction::Skip;
    // Image files: the summary line follows an unreadable file's abort.
    bool summaryAfterReadFailure = false;
    // SER, AVI: an output that cannot be opened hides the progress bar.
    bool barHiddenAfterOpenFailure = false;
};

struct BatchPolicy {
    BatchShape shape = BatchShape::OneRun;
    // The output combo's items, the first preselected.
    QStringList outputItems;
    BatchKindPolicy files, ser, avi;
    BatchSerDepth serDepth = BatchSerDepth::Sixteen;

    // The window frame.
    // False: opened by its tool panel (placed beside it), not by the main window.
    bool opensFromMainWindow = true;
    // Fixed screen place; (-1, -1): none.
    QPoint position{630, 190};
    // Main window locked when built (else when its files are loaded).
    bool locksAtConstruction = true;
    bool clearsLogAtConstruction = true;
    bool yellowStart = true;
    // A load shows the first file in the main window (every image is compared with it).
    bool showsFirstFile = true;
    bool clearsLogBeforeLoadLines = true;
    // The viewer's context actions left on after a load, in this order.
    QList<int> contextActionsAfterLoad{12, 10, 8, 2, 0};
    // The sequence mode is the loading's (else the radio button's at the run).
    bool sequenceFromLoad = false;
    // A parameter file that does not read whole leaves the values read so
    // far in the list (else the list is emptied); the run refuses them.
    bool keepsPartialParameters = true;
    // The close unloads what the main window holds (a member that never
    // loads into it leaves it, and its log, as they are).
    bool unloadsAtClose = true;
};

// The lines of one output kind; "%1" the input file unless said otherwise.
struct BatchKindTexts {
    // No file list, or no image in the main window.
    QString loadWarning;
    // An unreadable file; the run ends.
    QStringList readFailure;
    QStringList incompatible;
    // An incompatible file in sequence mode; the run ends.
    QStringList incompatibleSequence;
    QStringList stepFailed;
    // Image files: a file saved ("%1" the output); SER, AVI: a frame written. Empty: no line.
    QString done;
    // Image files: a file not saved ("%1" the output).
    QString notSaved;
    // Image files: files saved and files listed.
    QString summary;
    // SER, AVI: the completed output ("%1" its name).
    QString outputDone;
    // AVI: the encoder failed; the run ends.
    QString encoderError;
};

struct BatchTexts {
    BatchKindTexts files, ser, avi;
    QString exceptionTitle = QStringLiteral(" Error ");
    QString exceptionText = QStringLiteral(" in ProcessBatch ");
    // The parameter list does not make the dialog's record.
    QString parameterError;
    // Load P: the file dialog's title, the warning when no values are kept
    // and the line when they are.
    QString parametersTitle;
    QString parametersNotLoaded;
    QString parametersLoaded = QStringLiteral("OK :   parameters are loaded !");
    // Nothing chosen or every loaded value neutral: no run (empty: never).
    QString nothingToDo;
    // The region the step measures is too small: no run (empty: never).
    QString regionTooSmall;
    // The last line of a run without per-image output ("%1" the seconds).
    QString endOfBatch;
    // Set by the constructor; empty keeps the form's.
    QString windowTitle;
    QStringList helpLines;
    // Fewer than two files chosen; empty: nothing written.
    QString fewerThanTwo;
    QString loadedSequence;
    QString loadedAny;
    QString lastFile;
    QString firstFile;
};

struct BatchMember {
    BatchMemberId id;
    const char* className;
    BatchPolicy policy;
    BatchTexts texts;
};

const std::vector<BatchMember>& BatchMembers();
const BatchMember& BatchMember_Get(BatchMemberId id);

// Lines every member writes the same way.
namespace BatchText {
QString Aborted();        // "Batch is aborted !"
QString PleaseWait();     // "Please wait..."
QString SerNotCreated();  // "ERROR :   cannot create output file !"
QString SerNoStream();    // "ERROR :   cannot open  QDataStream !"
QString AviNotOpened();   // " ERROR :  output AVI not opened :  %1"
QString SerFrameNotWritten();  // "ERROR :   SER frame not written :  %1"
QString Stopped();        // "STOPPED :   Batch is stopped by the user !"
QString FilterOfImages(); // the file dialogs' name filter
}  // namespace BatchText
