/*
 * Builds the table of behaviour settings and message texts for the batch dialogs, one record per
 * dialog. A lookup goes from BatchMember_Get to BatchMembers, whose first call runs Build and with
 * it one builder function per dialog. Most builders start from a group helper that fills in what
 * several dialogs share, then overwrite the fields in which their dialog differs, so an assignment
 * after the helper call wins. The small helpers below assemble the policy and the texts of a
 * single output kind. Once built, the table is constant and is shared by reference.
 */
#include "batch/BatchMember.h"

#include <stdexcept>

namespace BatchText {
// These are functions, not constants, so they can be called at any time, even while other static
// objects are still being set up. QStringLiteral keeps the characters in read-only program data,
// so a call allocates nothing for the text. Texts with %1 are returned with the marker still in
// place.
QString Aborted() { return QStringLiteral("Batch is aborted !"); }
QString PleaseWait() { return QStringLiteral("Please wait..."); }
QString SerNotCreated() { return QStringLiteral("ERROR :   cannot create output file !"); }
QString SerNoStream() { return QStringLiteral("ERROR :   cannot open  QDataStream !"); }
QString AviNotOpened() { return QStringLiteral(" ERROR :  output AVI not opened :  %1"); }
QString SerFrameNotWritten() { return QStringLiteral("ERROR :   SER frame not written :  %1"); }
QString Stopped() { return QStringLiteral("STOPPED :   Batch is stopped by the user !"); }
// In a Qt name filter, ";;" separates the entries and the patterns stand in the parentheses. The
// combined entry comes first so that a dialog starts by listing every supported type. A new format
// has to be added there as well as in an entry of its own. The two adjacent pieces join into one
// literal.
QString FilterOfImages()
{
    return QStringLiteral("Files(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; BMP (*.bmp) ;; "
                          "JPEG (*.jpg *.jpeg) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits)");
}
}  // namespace BatchText

namespace {

using P = BatchPleaseWait;
using A = BatchAction;

// Wordings shared by the builders. Several differ only in spacing, a colon or one word, and each
// dialog picks its own, so merging two of them changes what some dialogs print. The strings are
// filled during static initialization and copied by the builders; BatchMembers() must therefore
// not be called from another file's static initializer, which could run earlier and copy empty
// strings.
const QString kLoadShort = QStringLiteral("WARNING :  load files ! ");
const QString kLoadLong = QStringLiteral("WARNING :  load files !    Any files / any format or a Sequence of Files. ");
const QString kFileNotLoaded = QStringLiteral("ERROR :  file not loaded :  %1 ");
const QString kNotLoaded = QStringLiteral("ERROR :  not loaded  %1 ");
const QString kNotLoadedColon = QStringLiteral("ERROR :  not loaded :  %1 ");
const QString kNotLoadedOrCompatibily = QStringLiteral("ERROR :  not loaded  or no file compatibily   %1 ");
const QString kNotLoadedOrCompatibility = QStringLiteral("ERROR :  not loaded  or no file compatibility   %1 ");
const QString kFileCompatibility = QStringLiteral("Warning :   file compatibility   %1");
const QString kNoCompatibility = QStringLiteral("WARNING :   no file compatibility  %1");
const QString kStoppedSequence = QStringLiteral("Batch is stopped  :   sequence of files input !");
const QString kStoppedSequenceWarning = QStringLiteral("WARNING :   Batch is stopped  :   sequence of files input !");
const QString kStoppedSequenceOf = QStringLiteral("and input is a Sequence of files :    Batch is stopped !");
const QString kFileSaved = QStringLiteral("OK :  file saved   %1");
const QString kSaved = QStringLiteral("OK :  saved   %1");
const QString kFileNotSaved = QStringLiteral("ERROR :  file not saved  %1");
const QString kNotSaved = QStringLiteral("ERROR :  not saved  %1");
const QString kSummary = QStringLiteral("Batch processed images :   %1 / %2 ");
const QString kOutputDone = QStringLiteral("OK :   Batch  output is :    %1");
const QString kEncoder = QStringLiteral("Batch is aborted :  AVI encoder error !");
const QString kSelectTwo = QStringLiteral("WARNING :   select 2 or more files !");
const QString kLoadTwo = QStringLiteral("WARNING :   load 2 or more files !");
const QString kFirstFileViewed = QStringLiteral("OK :  FIRST FILE viewed is :   %1 ");

// The order matters: the first item is the preselected one, so dialogs using this list start with
// SER. AddText and OffsetDarkFlat offer lists of their own.
const QStringList kVideoItems = {QStringLiteral("SER"), QStringLiteral("AVI"), QStringLiteral("png"),
                                 QStringLiteral("tif"), QStringLiteral("fit"), QStringLiteral("jpg"),
                                 QStringLiteral("bmp")};

// The frame's load report shared by most members.
void LoadLines(BatchTexts& t, const QString& fewerThanTwo, const QString& firstFile)
{
    // Writes just these five load lines and leaves the rest of the record alone. A dialog with
    // other wording assigns it after this call, as Sharpen does for three of them.
    t.fewerThanTwo = fewerThanTwo;
    t.loadedSequence = QStringLiteral("OK :  Sequence of files  :   %1 ");
    t.loadedAny = QStringLiteral("OK :  Loaded files :   %1 ");
    t.lastFile = QStringLiteral("OK :  Last file is :   %1 ");
    t.firstFile = firstFile;
}

// An image-file output: unreadable files abort, incompatible ones are processed
// with any files and end a sequence.
BatchKindTexts FileTexts(const QString& load, const QString& readFailure, const QString& incompatible,
                         const QString& sequenceStop, const QString& saved, const QString& notSaved)
{
    // All six parameters are strings, so the compiler does not notice two swapped arguments; check
    // the order at each call. stepFailed stays empty here, and a builder that wants a line for a
    // failed step sets it afterwards. outputDone and encoderError stay empty too, since they
    // belong to SER and AVI.
    BatchKindTexts t;
    t.loadWarning = load;
    t.readFailure = QStringList{readFailure, BatchText::Aborted()};
    t.incompatible = QStringList{incompatible};
    // In sequence mode the same line is followed by the reason for stopping. For Rotation, an
    // incompatible file gives "WARNING :   no file compatibility  %1" alone with any files, and
    // that line plus "Batch is stopped  :   sequence of files input !" in a sequence.
    t.incompatibleSequence = QStringList{incompatible, sequenceStop};
    t.done = saved;
    t.notSaved = notSaved;
    t.summary = kSummary;
    return t;
}

// A SER or AVI output where an unreadable or incompatible file aborts with one line.
BatchKindTexts VideoTexts(const QString& load, const QString& abortLine)
{
    // done is left empty, which means no line per written frame; AddText, which wants one, fills
    // its texts without this helper.
    BatchKindTexts t;
    t.loadWarning = load;
    t.readFailure = QStringList{abortLine, BatchText::Aborted()};
    // The two lists are copies taken at this moment, not links. A builder that later changes
    // readFailure leaves them as they are, and the reverse holds too: Wiener replaces both and
    // keeps the read failure lines.
    t.incompatible = t.readFailure;
    t.incompatibleSequence = t.readFailure;
    t.outputDone = kOutputDone;
    t.encoderError = kEncoder;
    return t;
}

// Sets the three choices that the dialogs vary and leaves the two flags of the record at false.
// Assigning a result of this function therefore resets the flags, so they must be set after it.
// The last two parameters have the same type, and swapping them still compiles.
BatchKindPolicy Kind(P pleaseWait, A incompatible, A stepFailed)
{
    BatchKindPolicy k;
    k.pleaseWait = pleaseWait;
    k.incompatible = incompatible;
    k.stepFailed = stepFailed;
    return k;
}

// Shares no group helper, because its window is opened by a tool panel and its video outputs are
// stricter: a failed step ends the SER or AVI run here, while the other dialogs with per-image
// output skip that image.
BatchMember AddText()
{
    // The empty braces give policy and texts their defaults from the header, so just the
    // differences need assigning below.
    BatchMember m{BatchMemberId::AddText, "Dialog_AddText", {}, {}};
    BatchPolicy& p = m.policy;
    p.shape = BatchShape::SwitchAndThreeRuns;
    p.outputItems = QStringList{QStringLiteral("jpg"), QStringLiteral("bmp"), QStringLiteral("png"),
                     QStringLiteral("tif"), QStringLiteral("SER"), QStringLiteral("AVI")};
    p.files = Kind(P::Never, A::Process, A::Skip);
    p.files.summaryAfterReadFailure = true;
    p.ser = Kind(P::AfterProgressBar, A::Abort, A::Abort);
    p.ser.barHiddenAfterOpenFailure = true;
    // Copied after the flag above is set, so AVI also hides the progress bar when its output
    // cannot be opened. Moving this line up would lose that for AVI.
    p.avi = p.ser;
    p.serDepth = BatchSerDepth::Eight;
    p.opensFromMainWindow = false;
    p.position = QPoint(-10, 160);  // from the panel's place
    p.locksAtConstruction = false;
    p.clearsLogAtConstruction = false;
    p.yellowStart = false;
    p.showsFirstFile = false;
    // The default list is not empty, so it has to be cleared explicitly to leave no context action
    // on after a load.
    p.contextActionsAfterLoad = {};

    BatchTexts& t = m.texts;
    t.files = FileTexts(kLoadShort, kFileNotLoaded, kFileCompatibility, kStoppedSequenceWarning, kFileSaved,
                        kFileNotSaved);
    t.files.stepFailed = QStringList{QStringLiteral("Warning :  Nothing processed for :    %1")};
    // The list holds pointers so that the loop writes into the record itself; a list of the two
    // objects would hold copies. The done lines differ between SER and AVI and are therefore set
    // after the loop.
    for (BatchKindTexts* video : {&t.ser, &t.avi}) {
        video->loadWarning = kLoadLong;
        video->readFailure = QStringList{kFileNotLoaded, BatchText::Aborted()};
        video->incompatible = QStringList{kFileCompatibility, kStoppedSequenceWarning};
        // One list serves both modes because an incompatible image ends a video run either way.
        video->incompatibleSequence = video->incompatible;
        video->stepFailed = QStringList{QStringLiteral("ERROR :  batch SER aborted !")};
        video->outputDone = kOutputDone;
        video->encoderError = kEncoder;
    }
    t.ser.done = QStringLiteral("File processed for SER :    %1");
    t.avi.done = QStringLiteral("File processed for AVI :    %1");
    t.windowTitle = QStringLiteral(" Batch processing ");
    LoadLines(t, kLoadTwo, QStringLiteral("OK :  First file is :   %1 "));
    return m;
}

// The members with a switch and three runs that compare with the first file.
BatchMember FirstGroupMember(BatchMemberId id, const char* name, const QString& filesLoad, const QString& videoLoad,
                             const QString& filesReadFailure, const QString& sequenceStop, const QString& notSaved)
{
    // Base record for Hdr, LocalContrast and Rotation. The callers pass the wordings that differ
    // among them and adjust the rest on the returned copy.
    BatchMember m{id, name, {}, {}};
    BatchPolicy& p = m.policy;
    p.shape = BatchShape::SwitchAndThreeRuns;
    p.outputItems = kVideoItems;
    p.files = Kind(P::Never, A::Process, A::Skip);
    p.ser = Kind(P::AfterProgressBar, A::Abort, A::Skip);
    // AVI starts with the same choices as SER but is a separate copy. A builder that changes one
    // of them later must change the other too if both should follow.
    p.avi = p.ser;
    p.serDepth = BatchSerDepth::AsReference;
    p.contextActionsAfterLoad = {12, 10, 8, 2, 0};
    BatchTexts& t = m.texts;
    t.files = FileTexts(filesLoad, filesReadFailure, kNoCompatibility, sequenceStop, kFileSaved, notSaved);
    t.ser = VideoTexts(videoLoad, kNotLoadedOrCompatibily);
    t.avi = t.ser;
    LoadLines(t, kLoadTwo, kFirstFileViewed);
    return m;
}

// Differs from its group mainly in the window and the parameters: it has no fixed place, the main
// window is locked when files are loaded instead of at construction, and a parameter file that
// does not read whole empties the list.
BatchMember Hdr()
{
    BatchMember m = FirstGroupMember(BatchMemberId::Hdr, "Dialog_batch_hdr", kLoadLong, kLoadLong, kFileNotLoaded,
                                     kStoppedSequenceOf, kFileNotSaved);
    // The pair (-1, -1) is the marker for no fixed place, not a coordinate.
    m.policy.position = QPoint(-1, -1);
    m.policy.keepsPartialParameters = false;
    m.policy.locksAtConstruction = false;
    m.policy.contextActionsAfterLoad = {0, 2, 8, 10};
    // Replaces the wording that the group helper has just stored through LoadLines.
    m.texts.fewerThanTwo = kSelectTwo;
    // A text here also switches the check on: an empty one means that a run is never refused for
    // having nothing to do.
    m.texts.nothingToDo = QStringLiteral("Nothing to do !");
    m.texts.windowTitle = QStringLiteral(" Batch processing ");
    m.texts.helpLines = QStringList{QStringLiteral("Batch processing for :  Crop, Auto-Levels and HD  (one or more)."),
                                    QStringLiteral("--> For HDR a parameters file is required."),
                                    QStringLiteral("--> See in HDR method : LoadP and SaveP  buttons...")};
    m.texts.parametersTitle = QStringLiteral(" Load HDR parameters ");
    m.texts.parametersNotLoaded = QStringLiteral("Warning :  HDR parameters not loaded !");
    return m;
}

// Adds a line for images whose step fails, which the group leaves empty, so a skipped file is
// reported instead of being passed over silently.
BatchMember LocalContrast()
{
    BatchMember m = FirstGroupMember(BatchMemberId::LocalContrast, "Dialog_batch_Local_Contrast", kLoadLong,
                                     kLoadShort, kFileNotLoaded, kStoppedSequenceOf, kFileNotSaved);
    m.policy.keepsPartialParameters = false;
    // Applies to image files alone; SER and AVI keep the group's place for the waiting line, after
    // the progress bar.
    m.policy.files.pleaseWait = P::AfterLoadCheck;
    m.policy.contextActionsAfterLoad = {0, 4, 8, 10};
    m.texts.files.stepFailed = QStringList{QStringLiteral("Warning :  Nothing processed for :    %1")};
    m.texts.ser.stepFailed = QStringList{QStringLiteral("Warning :   nothing done for :    %1")};
    m.texts.avi.stepFailed = m.texts.ser.stepFailed;
    m.texts.helpLines = QStringList{QStringLiteral("Batch for :   RGB-Align,   Local Contrast,   Resize,   Auto-Levels."),
                         QStringLiteral("---> RGB-Align can be calculated with data cropped by a user ROI !"),
                         QStringLiteral("---> For  ' Local Contrast '  a Parameters File is required.")};
    m.texts.parametersTitle = QStringLiteral(" Load Local-Contrast parameters ");
    m.texts.parametersNotLoaded = QStringLiteral("Warning :  Local-Contrast parameters not loaded !");
    return m;
}

// Takes both the SER depth and the summary wording away from the group's choice, since depth
// conversion is one of the things this batch does.
BatchMember Rotation()
{
    BatchMember m = FirstGroupMember(BatchMemberId::Rotation, "Dialog_batch_Rotation", kLoadLong, kLoadShort,
                                     kNotLoaded, kStoppedSequence, kNotSaved);
    m.policy.files.pleaseWait = P::AfterProgressBar;
    // The declared depth comes from the run setup, not from the reference image, so the dialog has
    // to supply it there.
    m.policy.serDepth = BatchSerDepth::ByMember;
    m.policy.contextActionsAfterLoad = {0, 8, 10};
    m.texts.files.stepFailed = QStringList{QStringLiteral("Warning :  No CalculateOneImage for :    %1")};
    // The first number counts the files saved and the second the files listed: with 20 files of
    // which 18 are saved, the line ends in "18 / 20".
    m.texts.files.summary = QStringLiteral("OK :   Processed images   %1 / %2");
    m.texts.helpLines = QStringList{
        QStringLiteral("Batch for :   File Rotation  -  White-Balance  -  Depth conversion   and   Mono<>RGB conversion."),
        QStringLiteral("--> TIP :  Use batch for one or more of these methods !"),
        QStringLiteral("- White-Balance can be calculated with data cropped by a user ROI !"),
        QStringLiteral("- See White-Balance method to best understand !")};
    return m;
}

// Makes master files instead of one output per input, so the policies and texts of the three
// output kinds keep their defaults. The load lines stay empty as well, and an empty fewerThanTwo
// means that nothing is written for too short a selection.
BatchMember OffsetDarkFlat()
{
    BatchMember m{BatchMemberId::OffsetDarkFlat, "Dialog_batch_offsetDarkFlat", {}, {}};
    m.policy.shape = BatchShape::MasterFrames;
    m.policy.outputItems = QStringList{QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("fit")};
    m.policy.position = QPoint(330, 190);
    m.policy.showsFirstFile = false;
    m.policy.contextActionsAfterLoad = {};
    // Goes together with showsFirstFile above: as loading puts nothing into the main window,
    // closing must leave alone whatever image and log it already holds.
    m.policy.unloadsAtClose = false;
    m.texts.exceptionText.clear();  // its boxes name the failing step
    // The marker takes the duration of the run in seconds.
    m.texts.endOfBatch = QStringLiteral("END OF BATCH :    %1 sec.   --------------------------------------------------");
    m.texts.windowTitle = QStringLiteral(" Batch for master files :   OFFSET - DARK - FLAT");
    m.texts.helpLines = QStringList{
        QStringLiteral("---> BATCH TO MAKE MASTER FILES :   Offset, Dark and Flat "),
        QStringLiteral("---> List of files must be a sequence : select one file for all ..."),
        QStringLiteral("---> ... can be loaded before the method also."),
        QStringLiteral("---> For Dark and Flat, an ' Offset_master ' file is optional : can be loaded or computed here."),
        QStringLiteral("---> PLEASE :  click on  ' Help '  button ! ")};
    return m;
}

// Stands apart from the second group because its video outputs skip an incompatible image instead
// of aborting. With any files, ten inputs of which one is unlike the reference and one fails its
// step leave eight frames in the stream.
BatchMember RichardsonLucy()
{
    BatchMember m{BatchMemberId::RichardsonLucy, "Dialog_batch_richardsonLucy", {}, {}};
    BatchPolicy& p = m.policy;
    p.outputItems = kVideoItems;
    p.files = Kind(P::AfterLoadCheck, A::Process, A::Skip);
    p.ser = Kind(P::AfterLoadCheck, A::Skip, A::Skip);
    p.avi = p.ser;
    BatchTexts& t = m.texts;
    t.files = FileTexts(kLoadShort, kNotLoaded, kNoCompatibility, kStoppedSequence, kSaved, kNotSaved);
    // The video texts start from the image-file ones because incompatible images are handled
    // alike. The per-file and summary lines are then cleared, and the two lines that concern a
    // whole stream are added.
    t.ser = t.files;
    t.ser.done.clear();
    t.ser.notSaved.clear();
    t.ser.summary.clear();
    t.ser.outputDone = kOutputDone;
    t.ser.encoderError = kEncoder;
    // Must follow the clearing and the additions above, so that AVI receives the finished SER
    // texts; just its read failure wording differs.
    t.avi = t.ser;
    t.avi.readFailure = QStringList{kNotLoadedColon, BatchText::Aborted()};
    t.parameterError = QStringLiteral("ERROR :   parameters file ! ");
    t.helpLines = QStringList{QStringLiteral("Batch processing Richardson-Lucy Deconvolution : multiple files"),
                              QStringLiteral("--> A parameters file is required."),
                              QStringLiteral("--> See in Richardson-Lucy Deconvolution method : LoadP and SaveP  buttons...")};
    t.parametersTitle = QStringLiteral(" Load RLucy Deconvolution parameters ");
    t.parametersNotLoaded = QStringLiteral("Warning :  RLucy-Deconvolution parameters not loaded !");
    LoadLines(t, kSelectTwo, kFirstFileViewed);
    return m;
}

// The second group's one-slot members: their image-file lines are shared.
BatchMember SecondGroupMember(BatchMemberId id, const char* name, const QString& load, P pleaseWait,
                              const QString& serAbort, const QString& aviAbort)
{
    // Base record for Sharpen, VanCittert, Wavelets, Wiener and SetBlack. Shape and SER depth are
    // not set, so they keep the header's defaults of one run slot and sixteen bits unless a
    // builder changes them. The single pleaseWait argument goes to all three output kinds.
    BatchMember m{id, name, {}, {}};
    BatchPolicy& p = m.policy;
    p.outputItems = kVideoItems;
    p.files = Kind(pleaseWait, A::Process, A::Skip);
    p.ser = Kind(pleaseWait, A::Abort, A::Skip);
    p.avi = p.ser;
    BatchTexts& t = m.texts;
    t.files = FileTexts(load, kNotLoaded, kNoCompatibility, kStoppedSequence, kSaved, kNotSaved);
    // Built separately for SER and AVI, as some dialogs word the abort line differently for each.
    t.ser = VideoTexts(load, serAbort);
    t.avi = VideoTexts(load, aviAbort);
    LoadLines(t, kSelectTwo, kFirstFileViewed);
    return m;
}

// Mostly rewords the group's texts, putting file names on a line of their own with a line break
// before %1. The policy changes in one place, the context actions, where 12 is left out.
BatchMember Sharpen()
{
    BatchMember m = SecondGroupMember(BatchMemberId::Sharpen, "Dialog_batch_Sharpen", kLoadShort, P::AfterProgressBar,
                                      QStringLiteral("ERROR :  not loaded or no file compatibily   %1 "),
                                      kNotLoadedOrCompatibility);
    BatchTexts& t = m.texts;
    t.files.stepFailed = QStringList{QStringLiteral("Warning :  Nothing processed for :    \n  %1")};
    t.ser.outputDone = QStringLiteral("OK :   Batch  output is :    \n  %1");
    t.avi.outputDone = t.ser.outputDone;
    t.avi.encoderError = QStringLiteral("ERROR :  Batch is aborted :  AVI encoder error !");
    t.exceptionTitle = QStringLiteral("ERROR ");
    t.parameterError = QStringLiteral("ERROR :   parameters file not loaded or bad ! ");
    t.parametersTitle = QStringLiteral(" Load Sharpen parameters ");
    t.parametersNotLoaded = QStringLiteral("Warning :  Sharpen parameters not loaded !");
    // Replaces a default that is not empty; most other dialogs keep the header's wording.
    t.parametersLoaded = QStringLiteral("OK :   process parameters are loaded !");
    t.windowTitle = QStringLiteral(" Batch processing ");
    t.helpLines = QStringList{QStringLiteral("Batch processing Sharpen and for methods included :  Offset, Gain, Gamma... "),
                   QStringLiteral("--> TIP :  you can use this batch for any method inside : not only Sharpen !"),
                   QStringLiteral("--> A parameters file is required."),
                   QStringLiteral("--> See in Sharpen method :  LoadP and SaveP  buttons..."),
                   QStringLiteral("--> Option :  a Contours file is required for a Local Processing.")};
    t.loadedSequence = QStringLiteral("OK :  Loaded a Sequence of files  :   %1 ");
    t.lastFile = QStringLiteral("OK :  Last file is :   \n  %1 ");
    t.firstFile = QStringLiteral("OK :  First file viewed is :   \n  %1 ");
    m.policy.contextActionsAfterLoad = {10, 8, 2, 0};
    return m;
}

// Differs from its group in texts alone; its waiting line comes after the preparation, a later
// place than the other dialogs choose.
BatchMember VanCittert()
{
    BatchMember m = SecondGroupMember(BatchMemberId::VanCittert, "Dialog_batch_Vancittert",
                                      QStringLiteral("Warning :  load files ! "), P::AfterPreparation,
                                      kNotLoadedOrCompatibily, kNotLoadedOrCompatibility);
    m.texts.parameterError = QStringLiteral("ERROR :   in parameters file ! ");
    m.texts.parametersTitle = QStringLiteral(" Load Van Cittert Deconvolution parameters ");
    m.texts.parametersNotLoaded = QStringLiteral("Warning :  Van Cittert Deconvolution parameters not loaded !");
    m.texts.helpLines = QStringList{QStringLiteral("Batch processing Van Cittert Deconvolution : multiple files"),
                         QStringLiteral("--> A parameters file is required."),
                         QStringLiteral("--> See in Van Cittert Deconvolution method : LoadP and SaveP  buttons...")};
    return m;
}

// Keeps the log when the load lines are written, so earlier messages stay above them. It also
// refuses a run when every loaded value is neutral, which the text in nothingToDo enables.
BatchMember Wavelets()
{
    BatchMember m = SecondGroupMember(BatchMemberId::Wavelets, "Dialog_BatchWavelets", kLoadShort, P::AfterLoadCheck,
                                      kNotLoadedOrCompatibily, kNotLoadedOrCompatibily);
    m.policy.clearsLogBeforeLoadLines = false;
    m.texts.parameterError = QStringLiteral("ERROR :   loading parameters file ! ");
    m.texts.nothingToDo = QStringLiteral("NOTHING DONE :   all loaded parameters are resetted !  ");
    m.texts.parametersTitle = QStringLiteral(" Load Wavelet-Deconvolution parameters ");
    m.texts.parametersNotLoaded = QStringLiteral("Warning :  Wavelet-Deconvolution parameters not loaded !");
    m.texts.helpLines = QStringList{
        QStringLiteral("Batch processing for Wavelets-Deconvolution and other included methods."),
        QStringLiteral("--> TIP :  use this batch for any method inside : not only Wavelets-Deconvolution !"),
        QStringLiteral("--> A parameters file is required."),
        QStringLiteral("--> See in Wavelets-Deconvolution method : LoadP and SaveP  buttons...")};
    return m;
}

BatchMember Wiener()
{
    BatchMember m = SecondGroupMember(BatchMemberId::Wiener, "Dialog_batchwiener", kLoadShort, P::Never, kNotLoaded,
                                      kNotLoadedColon);
    // Its video outputs treat images as its image-file output does; an
    // incompatible one is never written into the stream.
    BatchPolicy& p = m.policy;
    p.ser.incompatible = A::Skip;
    p.avi.incompatible = A::Skip;
    BatchTexts& t = m.texts;
    // These texts have to change along with the action. The group helper stored the read failure
    // lines here, which end in "Batch is aborted !", and that would be untrue for an image that is
    // merely skipped. In sequence mode the run still ends, hence the second line there.
    for (BatchKindTexts* video : {&t.ser, &t.avi}) {
        video->incompatible = QStringList{kNoCompatibility};
        video->incompatibleSequence = QStringList{kNoCompatibility, kStoppedSequence};
    }
    t.parameterError = QStringLiteral("ERROR :   parameters file ! ");
    t.parametersTitle = QStringLiteral(" Load Wiener-Deconvolution parameters ");
    t.parametersNotLoaded = QStringLiteral("Warning :  Wiener-Deconvolution parameters not loaded !");
    t.helpLines = QStringList{QStringLiteral("Batch processing Wiener-Deconvolution : multiple files"),
                   QStringLiteral("--> A parameters file is required."),
                   QStringLiteral("--> See in Wiener-Deconvolution method : LoadP and SaveP  buttons...")};
    return m;
}

// Takes no parameter file, so the texts about parameters stay empty. It borrows the group's
// image-file handling but uses the switch with three runs and declares the reference image's depth
// for SER.
BatchMember SetBlack()
{
    BatchMember m = SecondGroupMember(BatchMemberId::SetBlack, "Dialog_SetBlack", kLoadShort, P::AfterLoadCheck,
                                      kNotLoadedOrCompatibily, kNotLoadedOrCompatibily);
    BatchPolicy& p = m.policy;
    p.shape = BatchShape::SwitchAndThreeRuns;
    // SER and AVI are set one by one because the group helper left them as independent copies;
    // image files keep the earlier place given in the call above.
    p.ser.pleaseWait = P::AfterProgressBar;
    p.avi.pleaseWait = P::AfterProgressBar;
    p.serDepth = BatchSerDepth::AsReference;
    p.position = QPoint(900, 190);
    p.clearsLogAtConstruction = false;
    p.yellowStart = false;
    p.clearsLogBeforeLoadLines = false;
    p.contextActionsAfterLoad = {10, 8, 0};
    // The mode is fixed when the files are loaded, so moving the radio button afterwards does not
    // change how the loaded list is run.
    p.sequenceFromLoad = true;
    BatchTexts& t = m.texts;
    t.ser.loadWarning = kLoadLong;
    t.avi.loadWarning = kLoadLong;
    t.fewerThanTwo = kLoadTwo;
    // A text here enables the refusal of too small a region. The 5x5 is just wording at this
    // place; the limit itself is not set by this record.
    t.regionTooSmall = QStringLiteral("WARNING :   Select a Roi for Black ( min 5x5 pixels )");
    return m;
}

// Follows the order of BatchMemberId for easy comparison, though lookups go by id and not by
// position. A new enumerator needs its builder listed here, or asking for it throws.
std::vector<BatchMember> Build()
{
    return {AddText(),  Hdr(),     LocalContrast(), OffsetDarkFlat(), RichardsonLucy(), Rotation(),
            Sharpen(),  VanCittert(), Wavelets(),   Wiener(),         SetBlack()};
}

}  // namespace

const std::vector<BatchMember>& BatchMembers()
{
    // Built on the first call and just once, even if several threads arrive together. The vector
    // is constant and never grows, so references to its records stay valid until static objects
    // are destroyed at exit; BatchDialogFrame relies on this by keeping a reference to its record.
    static const std::vector<BatchMember> members = Build();
    return members;
}

// Searches the table from the front, so if an id were listed twice, the first record would be
// returned. With so few records a linear search is enough.
const BatchMember& BatchMember_Get(BatchMemberId id)
{
    for (const BatchMember& member : BatchMembers())
        if (member.id == id)
            return member;
    // Reached when an enumerator has no record in Build. That is a programming mistake, not a
    // runtime condition, so it throws instead of returning a default record that would run a
    // dialog with empty texts.
    throw std::logic_error("batch member missing");
}
