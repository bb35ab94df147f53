/*
 * Serves frames by index from one loaded source, a file list, an AVI or a SER, with one reader
 * class for each kind. An open fills the shared size, channels, colour code and frame count but
 * leaves the mode at NOTHING_IS_LOADED; once the caller sets the mode, GetOneFrameFromStream,
 * SetColorId and CloseStream_ResetAll use it to pick the reader. A successful frame read through
 * the dispatcher stores the delivered channel count in channels, whereas ReadListFrameConcurrently
 * leaves the object unchanged. Player positions are translated to stream indices through
 * framesList, which may be empty or sorted.
 */
#include "io/OpenedStream.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <new>
#include <opencv2/imgproc.hpp>

#include "io/AVIReader.h"
#include "io/ColorIdCodes.h"
#include "io/FilesListReader.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/RawImageFile.h"
#include "io/SERReader.h"

OpenedStream::OpenedStream(MainWindow* mainWindow) : mainWindow(mainWindow)
{
    target.Clear();
    reference.Reset();
}

// Defined here and not in the header because the unique_ptr members need the complete reader types
// to delete them, and the header only declares those classes.
OpenedStream::~OpenedStream() = default;

void OpenedStream::SetLogCallbacks(LogCallback log, std::function<void()> clear)
{
    logCallback = std::move(log);
    clearCallback = std::move(clear);
}

void OpenedStream::TextDisplay(const QString& line) const
{
    // Calling an empty std::function throws std::bad_function_call, so without a callback the line
    // is dropped.
    if (logCallback)
        logCallback(line);
}

void OpenedStream::TextDisplayClear() const
{
    if (clearCallback)
        clearCallback();
}

int OpenedStream::GetColorId() const
{
    // A stored code of 9 or -1 gives 0. The AVI and SER reads use this limited value, while the
    // file list reads pass colorID as it stands.
    return colorID >= 1 && colorID <= 8 ? colorID : 0;
}

void OpenedStream::SetColorId(int newColorID)
{
    colorID = newColorID;
    // The mode decides who is told: between an open and the caller's SetLoadMode the code is
    // stored but does not reach the new reader.
    if (mode == FILES_ARE_LOADED && filesListReader)
        filesListReader->SetColorId(newColorID);
    else if (mode == AVI_IS_LOADED && aviReader)
        aviReader->SetColorId(newColorID);
    else if (mode == SER_IS_LOADED && serReader)
        serReader->SetColorId(newColorID);
}

namespace {
// The open of a video, the same for both readers: a new reader of the kind,
// at least 2 frames, then the source takes the video's description.
template <typename Reader>
unsigned OpenVideo(OpenedStream& source, std::unique_ptr<Reader>& reader, const QString& name, int proposedColorID)
{
    // Cleared first, so that a failed open does not leave the source claiming a stream whose
    // reader has been replaced.
    source.mode = NOTHING_IS_LOADED;
    int count = 0;
    int dataColorID = proposedColorID;
    try {
        // If creating the reader itself runs out of memory, the pointer still holds the earlier
        // reader or null, which is why it is tested before Close below.
        reader = std::make_unique<Reader>();
        count = reader->Open(name, dataColorID);
    } catch (const std::bad_alloc&) {
        source.TextDisplay(QStringLiteral("ERROR :   not enough memory to open  %1").arg(name));
        count = 0;
    }
    if (count < 2) {
        // A reader may keep its file open after a failed open.
        if (reader)
            reader->Close();
        // The closed reader is kept, since OpenVideoAVI still asks it for its counts to explain
        // the failure.
        return 0;
    }
    // The frame list holds a record a frame: a longer video opens with its
    // first frames.
    if (unsigned(count) > kFramesList_MaxFrames) {
        source.TextDisplay(
            QStringLiteral("Warning :   video of more than %1 frames :  only the first %1 are opened").arg(kFramesList_MaxFrames));
        count = int(kFramesList_MaxFrames);
    }
    // Reached only after a successful open: until here a failure has changed nothing of the source
    // but its mode and its reader.
    source.fileName = name;
    source.framesCount = std::uint32_t(count);
    source.position = 0;
    source.width = reader->GetWidth();
    source.height = reader->GetHeight();
    source.colorID = dataColorID;
    // Both counts start equal. Later frame reads change channels alone, so channelsStored keeps
    // the count the reader reported for the data.
    source.channels = source.channelsStored = reader->GetChannels();
    return unsigned(count);
}
}  // namespace

namespace {
// What the open of a cut capture left out at the cut.
QString PartialEndLeftOut(long long frames)
{
    return frames == 1 ? QStringLiteral("partial last frame left out :  1")
                       : QStringLiteral("partial last frame and the frames shown after it left out :  %1").arg(frames);
}
}  // namespace

unsigned OpenedStream::OpenVideoAVI(const QString& name, int proposedColorID)
{
    // Emptied at the start, so that AviOpenFailureLine cannot repeat the cause of an earlier open.
    aviOpenFailure.clear();
    const unsigned count = OpenVideo(*this, aviReader, name, proposedColorID);
    // The reader's counts are taken before the result is looked at, because the failure lines and
    // the warnings after a success both use them.
    const long long dropped = aviReader ? aviReader->DroppedFrames() : 0;
    // The end of a cut capture may hold frames the decoder cannot read.
    const long long undecodable = aviReader ? aviReader->UndecodableFrames() : 0;
    QString leftOut = dropped > 0 ? QStringLiteral("   (dropped frames left out :  %1)").arg(dropped) : QString();
    if (undecodable > 0)
        leftOut += QStringLiteral("   (frames that do not decode left out :  %1)").arg(undecodable);
    // The end of the file cuts a frame's chunk.
    const long long partial = aviReader ? aviReader->PartialEndFrames() : 0;
    if (partial > 0)
        leftOut += QStringLiteral("   (%1)").arg(PartialEndLeftOut(partial));
    if (count == 0) {
        // A file whose frames were counted says what it holds; the frames
        // shown after a cut one are whole chunks it counted.
        const long long counted = aviReader ? aviReader->FramesFound() : -1;
        // With 5 frames counted, 3 that do not decode and a partial end of 2, found is 5 - 3 - 1 =
        // 1 and the one-frame line is chosen. Only partial - 1 is subtracted because the cut frame
        // itself was not counted. -1 means that no count is known; unless the header is cut, the
        // failure text then stays empty and AviOpenFailureLine gives its codec line.
        const long long found = counted >= 0 ? counted - undecodable - std::max(0LL, partial - 1) : -1;
        if (aviReader && aviReader->HeaderCut())
            aviOpenFailure = QStringLiteral("ERROR :   the AVI holds no frame : its header is cut before the movi data");
        else if (found == 0)
            aviOpenFailure = QStringLiteral("ERROR :   no AVI frame found in the file  -->  nothing to open") + leftOut;
        else if (found == 1)
            aviOpenFailure =
                QStringLiteral("ERROR :   only 1 AVI frame found in the file  -->  a video needs 2 frames at least")
                + leftOut;
        // Past this return the count is at least 2, so aviReader exists and the lines below use it
        // without a test.
        return 0;
    }
    // A capture that stopped early: its frames are there, its counts are not.
    if (aviReader->HeaderUnfinished())
        TextDisplay(QStringLiteral("Warning :   AVI header not finished (no frame count, no index) :  %1 frames found in the file")
                        .arg(count));
    if (dropped > 0)
        TextDisplay(QStringLiteral("Warning :   dropped frames (empty chunks) left out :  %1     frames opened :  %2")
                        .arg(dropped)
                        .arg(count));
    if (undecodable > 0)
        TextDisplay(QStringLiteral("Warning :   frames that do not decode left out :  %1     frames opened :  %2")
                        .arg(undecodable)
                        .arg(count));
    if (partial > 0)
        TextDisplay(QStringLiteral("Warning :   %1     frames opened :  %2").arg(PartialEndLeftOut(partial)).arg(count));
    // A file cut short holds fewer frames than its header announces.
    const long long found = aviReader->FramesFound();
    const long long announced = aviReader->AnnouncedFrames();
    // Dropped frames explain part of the gap: with 1000 announced and 600 found, 400 dropped
    // frames log nothing, while 300 bring the line. It is also left out when more frames were
    // found than the frame list can hold.
    if (found >= 0 && found <= (long long)kFramesList_MaxFrames && announced > found + dropped)
        TextDisplay(QStringLiteral("Images  :  %1   found in the file :  %2").arg(announced).arg(found));
    return count;
}

QString OpenedStream::AviOpenFailureLine() const
{
    // Meant to be asked after a failed open: with no cause stored it gives the codec line,
    // whatever the last open did.
    return aviOpenFailure.isEmpty()
               ? QStringLiteral("ERROR :   AVI Codec not known by Velmorquasin  -->  use PIPP for conversion ")
               : aviOpenFailure;
}

unsigned OpenedStream::OpenVideoSER(const QString& name, int proposedColorID)
{
    return OpenVideo(*this, serReader, name, proposedColorID);
}

void OpenedStream::AdoptVideo(OpenedStream& opened)
{
    // Only a reader that opened holds is moved, so a null pointer there does not remove one held
    // here.
    if (opened.aviReader)
        aviReader = std::move(opened.aviReader);
    if (opened.serReader)
        serReader = std::move(opened.serReader);
    mode = NOTHING_IS_LOADED;
    fileName = opened.fileName;
    framesCount = opened.framesCount;
    position = opened.position;
    width = opened.width;
    height = opened.height;
    colorID = opened.colorID;
    channels = opened.channels;
    channelsStored = opened.channelsStored;
    // This has to come last, since it clears the fields copied above. The moved pointers are null
    // by then, so the reset cannot close the adopted video.
    opened.CloseStream_ResetAll();
}

unsigned OpenedStream::OpenListOfFiles(QStringList& files, int proposedColorID)
{
    mode = NOTHING_IS_LOADED;
    filesListReader = std::make_unique<FilesListReader>();
    int dataColorID = proposedColorID;
    if (filesListReader->Open(files, dataColorID) == 0) {
        if (!filesListReader->LastRefusal().isEmpty())
            TextDisplay(filesListReader->LastRefusal());
        return 0;
    }
    // Copied after Open, which may have sorted the list, so that entry N here is the file the
    // reader serves as frame N.
    filesList = files;
    position = 0;
    framesCount = std::uint32_t(files.size());
    width = filesListReader->GetWidth();
    height = filesListReader->GetHeight();
    // The channels the files hold and those of a delivered frame are kept apart, because colour
    // decoding can turn one-channel files into three-channel frames.
    channelsStored = filesListReader->GetChannels();
    channels = filesListReader->GetFrameChannels();
    colorID = dataColorID;
    return 1;
}

bool OpenedStream::GetOneFrameFromStream(unsigned N, cv::Mat& out, QString* reason)
{
    switch (mode) {
    case FILES_ARE_LOADED:
        return GetOneFrameFromFilesList(N, out, reason);
    case AVI_IS_LOADED:
        return GetOneFrameFromAVI(N, out, reason);
    case SER_IS_LOADED:
        return GetOneFrameFromSER(N, out, reason);
    default:
        if (reason)
            *reason = QStringLiteral("no stream is loaded");
        return false;
    }
}

namespace {
bool NoReader(QString* reason)
{
    if (reason)
        *reason = QStringLiteral("no reader is open");
    return false;
}
}  // namespace

bool OpenedStream::GetOneFrameFromFilesList(unsigned N, cv::Mat& out, QString* reason)
{
    if (!filesListReader)
        return NoReader(reason);
    // The reader works on a local copy, so channels changes only when a frame was really
    // delivered.
    int frameChannels = channels;
    if (!filesListReader->GetFrame(int(N), out, colorID, frameChannels, FitsOrientation, ScaleFactor)) {
        // Frames are indexed from 0 but named from 1 in the messages: N = 0 is reported as file 1.
        if (reason)
            *reason = filesListReader->LastReason().isEmpty()
                          ? QStringLiteral("file %1 of the list does not match the others").arg(N + 1)
                          : filesListReader->LastReason();
        else if (!filesListReader->LastRefusal().isEmpty())
            TextDisplay(filesListReader->LastRefusal());
        return false;
    }
    channels = frameChannels;
    return true;
}

bool OpenedStream::CanReadFramesConcurrently() const
{
    return mode == FILES_ARE_LOADED && filesListReader;
}

bool OpenedStream::ReadListFrameConcurrently(unsigned N, cv::Mat& out, QString& refusal) const
{
    refusal.clear();
    if (!CanReadFramesConcurrently())
        return false;
    // Starts from the reader's count and stays local: channels may be changed by a read on the GUI
    // thread, and concurrent reads must not write to it.
    int frameChannels = filesListReader->GetFrameChannels();
    // Received only because ReadFrame asks for it; the caller gets the refusal line alone.
    QString reason;
    return filesListReader->ReadFrame(int(N), out, colorID, frameChannels, FitsOrientation, ScaleFactor, refusal,
                                      reason);
}

bool OpenedStream::GetOneFrameFromAVI(unsigned N, cv::Mat& out, QString* reason)
{
    if (!aviReader)
        return NoReader(reason);
    int frameChannels = 0;
    if (!aviReader->GetFrame(N, out, GetColorId(), frameChannels)) {
        // The reader's own line where it knows why.
        const QString failure = aviReader->ReadFailure();
        if (reason)
            *reason = failure.isEmpty()
                          ? QStringLiteral("frame %1 of the video cannot be decoded with ColorID %2").arg(N + 1).arg(GetColorId())
                          : failure;
        else if (!failure.isEmpty())
            TextDisplay(QStringLiteral("ERROR :   %1").arg(failure));
        return false;
    }
    channels = frameChannels;
    return true;
}

void OpenedStream::SourceDates(std::int64_t& dateTime, std::int64_t& dateTimeUtc) const
{
    // Set before the test, so that the early return already hands back 0 for both dates.
    dateTime = dateTimeUtc = 0;
    if (mode != SER_IS_LOADED || !serReader)
        return;
    dateTime = serReader->GetHeader().DateTime;
    dateTimeUtc = serReader->GetHeader().DateTime_UTC;
}

std::optional<std::int64_t> OpenedStream::SourceFrameTime(unsigned N) const
{
    qint64 ticks = 0;
    // The INT_MAX test keeps int(N) from turning negative. It stands before the FrameTime call,
    // which runs only when the earlier tests have passed.
    if (mode != SER_IS_LOADED || !serReader || N > unsigned(INT_MAX) || !serReader->FrameTime(int(N), ticks))
        return std::nullopt;
    return ticks;
}

bool OpenedStream::GetOneFrameFromSER(unsigned N, cv::Mat& out, QString* reason)
{
    if (!serReader)
        return NoReader(reason);
    int frameChannels = 0;
    // The SER reader takes whole multipliers only.
    const double scale = double(int(ScaleFactor));
    if (!serReader->GetFrame(N, out, GetColorId(), frameChannels, scale)) {
        // Without reason a failed SER read logs nothing here, unlike the list and AVI reads, which
        // may log a line of their own.
        if (reason)
            *reason = serReader->GetLastError();
        return false;
    }
    channels = frameChannels;
    return true;
}

bool GetMatFromOneFileFromDisk(cv::Mat& out, const QString& fileName, int fitsOrientation, double scaleFactor,
                               QString* reason)
{
    // Orientation and scale reach the FITS reader only; for the other formats both arguments have
    // no effect.
    const bool read = IsFitsFile(fileName) ? ReadFitsFile(fileName, out, fitsOrientation, scaleFactor, reason)
                                           : ReadImageFile_ToMat(fileName, out, reason);
    // Both readers already bring float data to 16 bits and drop alpha.
    return read && !out.empty();
}

bool OpenedStream::GetFrameFromOneFileFromDisk(cv::Mat& out, const QString& name, bool applyColorID, QString* reason)
{
    QString why;
    // The file is read into a matrix of its own, so out keeps its content when the reading or the
    // colour step fails.
    cv::Mat read;
    if (!GetMatFromOneFileFromDisk(read, name, FitsOrientation, ScaleFactor, &why)) {
        // A missing file is the callers' own message.
        if (reason)
            *reason = QFileInfo::exists(name) ? why : QStringLiteral("the file is gone");
        else
            TextDisplay_FileRefusal(name, why);
        return false;
    }
    if (!applyColorID) {
        out = read;
        return true;
    }
    return FileFrame_ApplyColorId(read, name, out, reason);
}

void OpenedStream::TextDisplay_FileRefusal(const QString& name, const QString& reason) const
{
    // A file refused for its content is named here.
    if (QFileInfo::exists(name))
        TextDisplay(ImageFile_RefusalLine(name, reason));
}

bool OpenedStream::FileFrame_ApplyColorId(cv::Mat& read, const QString& name, cv::Mat& out, QString* reason)
{
    if (channels == 0) {
        // A fresh source learns the data's channels and decodes nothing yet.
        channels = channelsStored = read.channels();
        out = read;
        return true;
    }
    // One-channel data takes grey or a Bayer code only.
    if (channelsStored == 1 && colorID != 1 && colorID != 2
        && (ColorId_ImageFileBayerCode(colorID) < 0 || read.channels() != 1)) {
        // channelsStored describes the source and read.channels() this one file, and they can
        // differ. In a one-channel source a Bayer code is refused for a three-channel file, while
        // codes 1 and 2 pass on to ImageFile_ApplyColorId.
        if (reason)
            *reason = QStringLiteral("ColorID %1 does not decode one-channel data").arg(colorID);
        return false;
    }
    int delivered = channels;
    QString why;
    if (!ImageFile_ApplyColorId(read, colorID, delivered, &why)) {
        if (reason)
            *reason = why;
        else
            TextDisplay(ImageFile_RefusalLine(name, why));
        return false;
    }
    channels = delivered;
    out = read;
    return true;
}

bool OpenedStream::GetFileNameOfFrame(int N, QString& out) const
{
    // N is signed here, so a negative index is refused before the reader sees it; the upper end is
    // not tested in this method.
    if (mode != FILES_ARE_LOADED || !filesListReader || N < 0)
        return false;
    return filesListReader->GetFileName(N, out);
}

bool OpenedStream::SaveFrameToFile(unsigned N, const QString& name)
{
    cv::Mat frame;
    // No reason is passed, so the list and AVI reads can log their own cause before the general
    // error line below.
    if (!GetOneFrameFromStream(N, frame)) {
        TextDisplay(QStringLiteral("ERROR reading stream at pos :  %1").arg(N + 1));
        return false;
    }
    if (!SaveMatToFile(frame, name, FitsOrientation)) {
        TextDisplay(QStringLiteral("ERROR saving file !\n"));
        return false;
    }
    return true;
}

bool OpenedStream::GetStreamPosition_FromPosition(unsigned pos, unsigned& streamIndex) const
{
    if (pos >= framesCount)
        return false;
    // Without records the order is the stream's own, and a position is its index.
    if (framesList.empty()) {
        streamIndex = pos;
        return true;
    }
    // framesCount comes from the open and the records are filled separately, so the list may be
    // shorter and needs its own bound.
    if (pos >= framesList.size())
        return false;
    // After a sort by quality position 0 may hold the record with index 42; the result is then 42.
    streamIndex = framesList[pos].index;
    return true;
}

bool OpenedStream::GetPosition_FromStreamPosition(unsigned streamIndex, unsigned& pos) const
{
    if (streamIndex >= framesCount)
        return false;
    if (framesList.empty()) {
        pos = streamIndex;
        return true;
    }
    if (streamIndex >= framesList.size())
        return false;
    // Sorting moves the records, so the index has to be searched for. The cost of one call grows
    // with the number of frames, which matters when it is called in a loop.
    for (std::size_t p = 0; p < framesList.size(); ++p) {
        if (framesList[p].index == streamIndex) {
            pos = unsigned(p);
            return true;
        }
    }
    return false;
}

bool OpenedStream::IsReferenceDefined() const
{
    return reference.defined && !reference.image.empty();
}

cv::Point2d OpenedStream::GetFramePosition_Subpixel(unsigned N) const
{
    // at() throws std::out_of_range when N is not below the record count. An x of 12 with a dx of
    // 0.25 gives 12.25.
    const StructImageInVideo& r = framesList.at(N);
    return cv::Point2d(r.x + r.dx, r.y + r.dy);
}

cv::Point2d OpenedStream::GetReferencePosition_Subpixel() const
{
    return cv::Point2d(reference.x + reference.dx, reference.y + reference.dy);
}

void OpenedStream::CloseStream_ResetAll()
{
    // The mode picks the reader to close, so this has to run before the mode is cleared below. The
    // reader objects themselves stay in their pointers until a later open or adoption replaces
    // them.
    if (mode == AVI_IS_LOADED && aviReader)
        aviReader->Close();
    else if (mode == SER_IS_LOADED && serReader)
        serReader->Close();
    else if (mode == FILES_ARE_LOADED && filesListReader)
        filesListReader->Close();
    registered = false;
    mode = NOTHING_IS_LOADED;
    currentImage.release();
    secondImage.release();
    fileName.clear();
    ScaleFactor = 1.0;
    displayPixmap = QPixmap();
    darkImage.release();
    flatImage.release();
    filesList.clear();
    framesList.clear();
    qualityAlgo = 0;
    framesCount = 0;
    position = 0;
    width = 0;
    height = 0;
    // A count of 0 marks a fresh source: the next FileFrame_ApplyColorId then takes its channels
    // from the file and returns the data undecoded.
    channels = 0;
    channelsStored = 0;
    colorID = 0;
    analysisValues.fill(0);
    target.Clear();
    reference.Reset();
}

bool IsCameraRawFile(const QString& fileName)
{
    return IsCameraRawSuffix(fileName);
}
