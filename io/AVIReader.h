#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "io/AviFrameTable.h"
#include "io/FFmpegTypes.h"

struct AVRational;

// Reads the frames of a video (any container FFmpeg's demuxers open) by
// 0-based index, in any order.
class AVIReader
{
public:
    AVIReader();
    ~AVIReader();
    AVIReader(const AVIReader&) = delete;
    AVIReader& operator=(const AVIReader&) = delete;

    // Opens the first video stream of the file; colorID receives 2 for colour
    // sources, 1 for grey or palette sources. Returns the frame count: for an
    // AVI the frames FFmpeg plays from it, in file order, from the frame
    // table (AviFrameTable, which says what it reads beyond FFmpeg's open).
    // At most one more than the longest stream opened. Chunks of size 0,
    // frames a capture dropped, are left out, and so are the last frames of
    // a stream that do not decode (frames that stand alone: however many,
    // whatever the index says; others: where no index vouches for the end),
    // and a frame the end of the file cuts with those shown after it. A
    // palette source's frames each keep the palette in force at them,
    // however many changes the file holds. For other containers the
    // declared count. 0 on failure (also when the container declares no
    // count, and for a path that is no regular file, which is never opened).
    int Open(const QString& fileName, int& colorID);
    // True when the last open failed on an AVI cut inside its header: the
    // file ends before any movi data, so it holds no frame.
    bool HeaderCut() const { return headerCut; }
    // True when the open found an AVI whose header a capture never finished:
    // no frame count in its main, OpenDML or stream header, and no index.
    bool HeaderUnfinished() const { return headerUnfinished; }
    // The frames the last open of an AVI found in the file, kept after a
    // failed open; -1 when it failed before they were counted (or for other
    // containers).
    int FramesFound() const { return framesFound; }
    // Dropped frames the last open left out: the empty chunks of the video
    // stream the walk met, each once (an index that checks out lists none
    // that FFmpeg keeps, and has its gaps walked); kept after a failed open.
    long long DroppedFrames() const { return droppedFrames; }
    // Frames at the end of a stream that may be cut (no index vouches for
    // it) that the decoder refuses or never hands out: the last open left
    // them out.
    long long UndecodableFrames() const { return undecodableFrames; }
    // Frames the last open left out where the file ends inside a frame's
    // chunk: that frame, and the frames the decoder shows after it (with
    // B-frames it need not be the last shown), so that every frame opened
    // has the number FFmpeg's decode gives it; 0 when no chunk is cut.
    long long PartialEndFrames() const { return partialEndFrames; }
    // The frame count the stream header announces, 0 when it gives none.
    long long AnnouncedFrames() const { return announcedFrames; }
    // Delivers frame N as 8-bit BGR (3 channels) or grey (1 channel), the
    // same whether read on from frame N - 1 or after a seek (decoding starts
    // where the decoder shows a key frame, whatever an index calls one), then
    // applies colorID c (1: grey, 3..6: demosaic a grey source). channels
    // receives the delivered channel count; it is left as it was for a grey
    // source read with a code that does not change it. The image gets a
    // buffer of its own, never shared with an earlier one. False on any
    // failure; a frame that does not decode fails within one read (a
    // packet, read on from the frame before; a frame that stands alone is
    // read once more after a seek first), and an AVI frame whose place
    // holds no chunk of the stream of its size (an index entry that lied)
    // fails at once, said by ReadFailure(). An AVI frame whose chunk lies
    // more than a few blocks past the last one read is sought, not read on
    // to through what lies between.
    bool GetFrame(int N, cv::Mat& image, int c, int& channels);
    // Why the last GetFrame failed, where it knows; empty otherwise.
    QString ReadFailure() const { return readFailure; }
    void Close();

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetChannels() const { return channels; }
    int GetFrameCount() const { return frameCount; }
    int GetColorId() const { return colorID; }
    int GetFrameRate() const { return frameRate; }
    int GetSourcePixelFormat() const { return sourcePixelFormat; }
    void SetColorId(int id) { colorID = id; }

    QString GetFileName() const { return fileName; }
    void SetFileName(const QString& name) { fileName = name; }
    int GetSpare1() const { return spare1; }
    void SetSpare1(int value) { spare1 = value; }
    int GetSpare2() const { return spare2; }
    void SetSpare2(int value) { spare2 = value; }

    // "AV_PIX_FMT_YUV420P" ... for the accepted formats, "AVI unknown pix format" otherwise.
    static QString PixelFormatName(int pixelFormat);

private:
    // What DecodeNext gives: a frame in `frame`; the end of the stream (or
    // of the packets that may still give the wanted frame); a failure; the
    // wanted frame's own packet refused; or, after a seek, no key frame
    // where decoding started.
    enum class Decoded { Frame, End, Failure, Refused, NoKeyFrame };

    // A new decoder context for the stream, replacing the one there was.
    bool OpenDecoder();
    // Seeks a stream other than an AVI's table to the key frame at or before frame N.
    bool SeekTo(int N);
    // Seeks to the chunk of frame k of an AVI's table, whatever kind of frame it is.
    // With a fresh decoder also for a codec whose frames stand alone.
    bool SeekToAviFrame(size_t k, bool freshDecoder = false);
    void DecodeAfresh();
    // Sends the demuxer to the next frame's chunk of an AVI's table where it
    // lies more than a few blocks past the last one read; false when that
    // seek fails.
    bool SkipToNextChunk();
    Decoded DecodeNext();
    // Frame N of an AVI's table, or of another stream, into `frame`.
    bool DecodeAviFrame(int N);
    // The packets the decoder holds frames back to put them in display order.
    int ReorderDelay() const;
    // Notes what the decoded frame shows of key frames; false when a seek
    // started decoding at a frame the decoder shows is none.
    bool KeyFrameShown();
    // True while the frame a seek started decoding at has not come out.
    bool StartUnshown() const;
    void RefuteSeekStart();
    // True for a packet of the AVI's table past those that may give the wanted frame.
    bool PastReadLimit(long long index, long long dataPosition) const;
    // The table index an AVI's video packet is decoded as (the cut chunk's
    // one past the last frame), or what else to do with it.
    long long PacketIndex(const AVPacket* videoPacket);
    bool DecodeStreamFrame(int N);
    // Leaves the last frames of the table out that do not decode, and a
    // frame cut by the end of the file with those shown after it; returns
    // the frames opened.
    int LeaveOutUndecodableEnd();
    // The same for frames that decode on their own: the last frames that do
    // not are left out, each checked alone from the end back.
    int LeaveOutLastFramesThatDoNotDecode();
    // True when frame k gives a picture decoded by itself.
    bool DecodesAlone(size_t k);
    // True for a raw frame's packet of `size` bytes too short for its picture.
    bool RawPacketShort(qint64 size) const { return rawPacketBytes > 0 && size < rawPacketBytes; }
    // The last key frame at or before frame `last`, not too far before it; -1 for none.
    int KeyFrameBefore(int last);
    // What decoding the end of a stream handed out: the last frame's number,
    // the number the frame of a chunk cut by the end of the file came out
    // with (-1 for none) and the frames that came out after it.
    struct EndDecode {
        long long handedOut = -1;
        long long cutShownAs = -1;
        long long shownAfterCut = 0;
    };
    // Decodes from frame `from`, or from a key frame before it where the
    // decoder shows none there, to the end of the table and a cut chunk
    // after it; `refused` receives the frames whose packets the decoder
    // refuses. False when the decoding failed.
    bool DecodeToTheEnd(int& from, std::vector<size_t>* refused, EndDecode& end);
    // The stream's frame rate (average, else base) and start time; false without a rate.
    bool StreamTiming(AVRational& rate, long long& start) const;
    long long FrameIndexOf(long long timestamp) const;
    void CaptureFirstPalette();
    bool KeepOrGivePalette(AVPacket* videoPacket);
    // What FFmpeg's open read of an AVI's index: the video stream's entries
    // and the other streams' chunks, each once, in file order.
    void FramesFromIndex(AviFrameTable::Opened& opened);
    // The frames of an AVI, its dropped count and, for a palette source, the
    // palettes in force, from the frame table; FFmpeg is told where the
    // frames lie.
    void MakeAviTable(const QString& name, AviFrameTable::Opened& opened);
    // Frame number of the chunk whose data begin at `dataPosition` (or of
    // time stamp `timestamp` when the position is unknown), -1 for none.
    long long AviFrameAt(long long dataPosition, long long timestamp) const;
    bool GivePalette(AVPacket* videoPacket, qint64 chunkPosition);
    // greys[] for the palette of a decoded frame (256 entries of 4 bytes).
    bool PaletteGreys(const uint8_t* entries);

    QString fileName;
    int frameCount = 0;
    int channels = 0;
    int colorID = 0;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int streamIndex = -1;
    int sourcePixelFormat = -1;
    int spare1 = 0;
    int spare2 = 0;

    AVFormatContext* formatContext = nullptr;
    AVCodecContext* decoderContext = nullptr;
    SwsContext* scalerContext = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // Index of the frame the decoder delivers next without a seek, -1 when unknown.
    long long nextIndex = -1;
    bool decoderDrained = false;
    // AVI keeps no presentation times, its packets come in decoding order:
    // a frame's index is that of the last packet sent when it came out, less
    // the decoder's reordering delay, and at least one more than the frame
    // before (while draining, one more per frame). The table index of the
    // last packet sent since the seek, of the first, and of the frame the
    // decoder handed out last; -1 for none.
    long long sentIndex = -1;
    long long firstSentIndex = -1;
    long long decodedIndex = -1;
    // The table index a seek started decoding at, -1 after none; whether a
    // frame came out since.
    long long seekStart = -1;
    bool frameSinceSeek = false;
    // The last frame at or before the wanted one that came out a key frame since the seek.
    long long keyShownBefore = -1;
    // Codecs whose frames are not all key frames: a key flag holds only
    // where the decoder shows a key frame.
    bool keysChecked = false;
    // Intra-only codecs whose decoder hands out each packet's frame at once.
    bool framesAlone = false;
    // Raw video: the bytes a packet needs to give every pixel; 0 for other codecs.
    long long rawPacketBytes = 0;
    // While a read looks for a frame of the table: its index, and the last
    // table index whose packet may still give it; -1 otherwise.
    long long wantedIndex = -1;
    long long readLimit = -1;
    // The run of packets the decoder refused since the last it took, as
    // table indices; -1 for none. The packet a read stopped at, kept for
    // the next one.
    long long refusedFrom = -1;
    long long refusedTo = -1;
    bool packetPending = false;
    // The table index of the last video packet the demuxer handed out since
    // the last seek, and of the chunk it was last sent to; -1 for none.
    long long readIndex = -1;
    long long skippedTo = -1;
    // While the open checks the end of a stream, the chunk cut by the end of
    // the file is decoded too, as FFmpeg decodes it; whether it was met.
    bool decodeCutChunk = false;
    bool cutChunkMet = false;
    // The header's position of the video chunk the end of the file cuts,
    // which the walk met after every frame; -1 for none.
    long long cutChunk = -1;
    // The palette of a palette source: demuxers hand it out once, with the
    // first packet, so it is kept and given again to packets sent after a seek.
    QByteArray palette;
    // An AVI's frames in file order; a packet is told by its chunk's position.
    bool aviTable = false;
    AviFrameTable table;
    std::vector<AviFrame>& aviFrames = table.frames;
    QString readFailure;
    bool headerCut = false;
    int framesFound = -1;
    long long droppedFrames = 0;
    long long undecodableFrames = 0;
    long long partialEndFrames = 0;
    // While the open checks the end of a stream, where refused packets are noted.
    std::vector<size_t>* refusedPackets = nullptr;
    long long announcedFrames = 0;
    // The palette greys[] was made for.
    QByteArray greysPalette;
    std::array<uchar, 256> greys{};
    bool headerUnfinished = false;
    cv::Mat scaled;
};
