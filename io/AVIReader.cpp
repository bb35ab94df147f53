#include "io/AVIReader.h"

#include "io/AviChunkScan.h"
#include "io/ColorIdCodes.h"
#include "io/FileNames.h"
#include "io/ImageHeader.h"
#include "io/StructImageInVideo.h"

#include <QFile>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {
// The bytes of a raw frame's packet that give every pixel of the picture:
// the raw decoder refuses a shorter one, but a palette frame's (rows of 1,
// 2, 4 or 8 bits a pixel) it takes whatever it holds.
long long RawPacketBytes(const AVCodecContext* decoder)
{
    if (decoder->pix_fmt == AV_PIX_FMT_PAL8) {
        const int given = decoder->bits_per_coded_sample;
        const int bits = given == 1 || given == 2 || given == 4 ? given : 8;
        return (long long)decoder->height * (((long long)decoder->width * bits + 7) / 8);
    }
    const int bytes = av_image_get_buffer_size(decoder->pix_fmt, decoder->width, decoder->height, 1);
    return bytes > 0 ? bytes : 0;
}

struct SourceFormat {
    AVPixelFormat format;
    int channels;
    const char* name;
    bool yuv;
};

// Colour sources all come out in blue-green-red order, RGB24 included.
const SourceFormat kSourceFormats[] = {
    {AV_PIX_FMT_YUV420P, 3, "AV_PIX_FMT_YUV420P", true}, {AV_PIX_FMT_RGB24, 3, "AV_PIX_FMT_RGB24", false},
    {AV_PIX_FMT_BGR24, 3, "AV_PIX_FMT_BGR24", false},    {AV_PIX_FMT_GRAY8, 1, "AV_PIX_FMT_GRAY8", false},
    {AV_PIX_FMT_PAL8, 1, "AV_PIX_FMT_PAL8", false},      {AV_PIX_FMT_YUVJ444P, 3, "AV_PIX_FMT_YUVJ444P", true},
};

const SourceFormat* FindSourceFormat(int format)
{
    for (const SourceFormat& f : kSourceFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// Grey, palette and 4:4:4 conversions round accurately and the same on every
// machine, as FFmpeg's own decode to files does; the fast flag's vector code
// is levels off.
constexpr int kConversionFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT;

// 4:2:0 frames are converted as FFmpeg's command line converts them (its
// default scaler flags): accurate rounding also takes the generic scaler's
// path, whose chroma interpolation is tens of levels off at colour edges.
int ConversionFlagsFor(int sourceFormat)
{
    return sourceFormat == AV_PIX_FMT_YUV420P ? SWS_BICUBIC : kConversionFlags;
}

// A YUV frame is converted with the matrix and range it is tagged with, as
// FFmpeg's command line converts it: an untagged matrix is BT.601, an
// untagged range is the pixel format's own. Settings that do not change
// leave the scaler as it is.
bool UseFrameColour(SwsContext* scaler, const AVFrame* frame)
{
    int* inverse = nullptr;
    int* table = nullptr;
    int full = 0, outFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &full, &table, &outFull, &brightness, &contrast, &saturation) < 0)
        return false;
    if (frame->color_range != AVCOL_RANGE_UNSPECIFIED)
        full = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int* matrix = sws_getCoefficients(frame->colorspace);
    return sws_setColorspaceDetails(scaler, matrix, full, matrix, outFull, brightness, contrast, saturation) >= 0;
}

// The largest chunk size the demuxer's index takes.
constexpr quint32 kMaxIndexedSize = 0x3fffffff;
// Bytes between two frames' chunks past which the demuxer is sent to the
// next one rather than reading on through them (FFmpeg's resync passes
// bytes that are no chunk one at a time).
constexpr qint64 kReadOnBytes = 4 * 8192;
// The most frames a decoder holds back to put them in display order (H.264's).
constexpr int kLongestReorder = 16;
// The frames at the end of a stream that may be cut whose decoding the open
// checks: past the longest reordering delay of any codec.
constexpr int kCheckedLastFrames = kLongestReorder + 1;
// Earlier key frames a read tries when the frame it wants lies before the
// first one the decoder shows.
constexpr int kSeekBackTries = 2;
// Seeks a read makes at most while looking for a key frame the decoder shows.
constexpr int kKeySearchTries = 48;
// What PacketIndex gives for a packet not to decode, and for one where the
// frames end.
constexpr long long kPassPacket = -1;
constexpr long long kEndOfFrames = -2;
constexpr long long kPastReadLimit = -3;
// How far before those the open looks for a key frame to decode them from.
constexpr int kKeyFrameLookBack = 300;

// True when the file is an AVI that ends inside its header, before any movi data.
bool AviHeaderCut(const QString& name)
{
    AviChunkScan scan(name, 0, 0);
    return scan.IsOpen() && scan.IsAvi() && scan.MoviData() < 0;
}

}  // namespace

AVIReader::AVIReader() = default;

AVIReader::~AVIReader()
{
    Close();
}

QString AVIReader::PixelFormatName(int pixelFormat)
{
    const SourceFormat* f = FindSourceFormat(pixelFormat);
    return f ? QString::fromLatin1(f->name) : QStringLiteral("AVI unknown pix format");
}

int AVIReader::Open(const QString& name, int& outColorID)
{
    Close();
    framesFound = -1;
    droppedFrames = 0;
    undecodableFrames = 0;
    partialEndFrames = 0;
    headerCut = false;
    // Only a regular file is opened, and as a file: FFmpeg would read a name
    // such as "pipe:0.avi" from a protocol.
    if (!IsRegularFile(name))
        return 0;
    const QByteArray path = "file:" + QFile::encodeName(name);
    if (avformat_open_input(&formatContext, path.constData(), nullptr, nullptr) < 0) {
        formatContext = nullptr;
        headerCut = AviHeaderCut(name);
        return 0;
    }
    auto fail = [this, &name]() {
        Close();
        // An open that failed before counting frames may have met a cut header.
        if (framesFound < 0)
            headerCut = AviHeaderCut(name);
        return 0;
    };
    const bool avi = formatContext->iformat && formatContext->iformat->name
                     && strcmp(formatContext->iformat->name, "avi") == 0;
    auto firstVideo = [this]() {
        for (unsigned i = 0; i < formatContext->nb_streams; ++i)
            if (formatContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                return int(i);
        return -1;
    };
    // What the demuxer's header read took from the file's own index, before
    // reading packets adds entries of its own.
    const int indexedStream = avi ? firstVideo() : -1;
    AviFrameTable::Opened opened;
    if (indexedStream >= 0) {
        streamIndex = indexedStream;
        FramesFromIndex(opened);
    }
    if (avformat_find_stream_info(formatContext, nullptr) < 0)
        return fail();

    streamIndex = firstVideo();
    if (streamIndex < 0)
        return fail();
    AVStream* stream = formatContext->streams[streamIndex];
    // The stream header's length says what a capture meant to write.
    announcedFrames = std::max<long long>(stream->nb_frames, 0);
    headerUnfinished = false;

    if (!OpenDecoder())
        return fail();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    keysChecked = !descriptor || !(descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    // Each packet a frame of its own, out of the decoder at once.
    framesAlone = !keysChecked && !(descriptor->props & AV_CODEC_PROP_REORDER)
                  && !(decoderContext->codec->capabilities & AV_CODEC_CAP_DELAY)
                  && !(decoderContext->active_thread_type & FF_THREAD_FRAME) && ReorderDelay() == 0;

    const SourceFormat* source = FindSourceFormat(decoderContext->pix_fmt);
    // Frames past the limit of every frame the program decodes are refused here.
    if (!source || decoderContext->width <= 0 || decoderContext->height <= 0
        || qint64(decoderContext->width) * decoderContext->height > kImageFileMaxPixels)
        return fail();
    channels = source->channels;
    colorID = channels == 3 ? 2 : 1;

    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet)
        return fail();
    const AVRational rate = stream->r_frame_rate;
    frameRate = rate.den > 0 ? rate.num / rate.den : 0;
    width = decoderContext->width;
    height = decoderContext->height;
    sourcePixelFormat = decoderContext->pix_fmt;
    rawPacketBytes = decoderContext->codec_id == AV_CODEC_ID_RAWVIDEO ? RawPacketBytes(decoderContext) : 0;
    sentIndex = firstSentIndex = decodedIndex = -1;
    nextIndex = 0;
    decoderDrained = false;
    if (sourcePixelFormat == AV_PIX_FMT_PAL8)
        CaptureFirstPalette();
    bool endIndexed = false;
    if (avi && streamIndex == indexedStream) {
        aviTable = true;
        MakeAviTable(name, opened);
        framesFound = int(std::min<size_t>(aviFrames.size(), INT_MAX));
        endIndexed = !aviFrames.empty()
                     && std::binary_search(opened.indexed.begin(), opened.indexed.end(), aviFrames.back(),
                                           AviInFileOrder());
        // The demuxer's own order need not be the table's: the first read seeks.
        nextIndex = -1;
    }
    const long long count = aviTable ? (long long)aviFrames.size() : stream->nb_frames;
    if (count <= 0 || count > INT_MAX)
        return fail();

    const AVPixelFormat target = channels == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_GRAY8;
    scalerContext = sws_getContext(width, height, decoderContext->pix_fmt, width, height, target,
                                   ConversionFlagsFor(sourcePixelFormat), nullptr, nullptr, nullptr);
    if (!scalerContext)
        return fail();

    fileName = name;
    frameCount = int(count);
    // A stream whose end no index vouches for may end where a capture was
    // cut, as may one shorter than its header says (its dropped frames count
    // there); frames that decode on their own are checked from the last
    // one back whatever the index says, at the cost of one decode.
    if (aviTable
        && (framesAlone || !endIndexed || announcedFrames > (long long)aviFrames.size() + droppedFrames)) {
        frameCount = LeaveOutUndecodableEnd();
        if (frameCount <= 0)
            return fail();
    }
    outColorID = colorID;
    return frameCount;
}

void AVIReader::FramesFromIndex(AviFrameTable::Opened& opened)
{
    std::vector<AviFrame>& indexed = opened.indexed;
    std::vector<AviIndexedChunk>& chunks = opened.others;
    for (unsigned n = 0; n < formatContext->nb_streams; ++n) {
        AVStream* stream = formatContext->streams[n];
        const bool video = int(n) == streamIndex;
        const int entries = avformat_index_get_entries_count(stream);
        if (video)
            indexed.reserve(size_t(std::max(entries, 0)));
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(stream, i);
            if (!e || e->size <= 0 || e->pos < 0)
                continue;
            if (video && opened.firstIndexed < 0)
                opened.firstIndexed = e->pos;
            if (video)
                indexed.push_back({e->pos, e->timestamp, quint32(e->size), (e->flags & AVINDEX_KEYFRAME) != 0, 0});
            else
                chunks.push_back({e->pos, e->pos + 8 + e->size});
        }
    }
    // A super index may list one chunk index many times: each chunk counts once.
    if (!std::is_sorted(indexed.begin(), indexed.end(), AviInFileOrder()))
        std::stable_sort(indexed.begin(), indexed.end(), AviInFileOrder());
    indexed.erase(std::unique(indexed.begin(), indexed.end(),
                              [](const AviFrame& a, const AviFrame& b) { return a.position == b.position; }),
                  indexed.end());
    // The other streams' entries by place; the same chunk listed again counts once.
    auto inOrder = [](const AviIndexedChunk& a, const AviIndexedChunk& b) {
        return a.position != b.position ? a.position < b.position : a.end < b.end;
    };
    if (!std::is_sorted(chunks.begin(), chunks.end(), inOrder))
        std::sort(chunks.begin(), chunks.end(), inOrder);
    chunks.erase(std::unique(chunks.begin(), chunks.end(),
                             [](const AviIndexedChunk& a, const AviIndexedChunk& b) {
                                 return a.position == b.position && a.end == b.end;
                             }),
                 chunks.end());
}

void AVIReader::MakeAviTable(const QString& name, AviFrameTable::Opened& opened)
{
    AVStream* stream = formatContext->streams[streamIndex];
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    opened.video = streamIndex;
    opened.streams = int(formatContext->nb_streams);
    opened.intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    // Frames past the longest stream opened are not looked for.
    opened.limit = size_t(kFramesList_MaxFrames) + 1;
    // A palette source's changes are read where the walk goes: the index
    // lists none that FFmpeg reads.
    opened.palette =
        sourcePixelFormat == AV_PIX_FMT_PAL8 && palette.size() == AVPALETTE_SIZE ? palette : QByteArray();
    const bool made = table.Make(name, opened);
    headerUnfinished = opened.indexed.empty() && stream->nb_frames <= 0 && table.HeaderFrames() == 0;
    droppedFrames += table.Dropped();
    cutChunk = table.CutChunk();
    if (!made)
        return;
    // Time stamps past every entry the demuxer holds, one a chunk (dropped
    // ones included, as the demuxer counts on): a seek lands on the frame's
    // own chunk, whatever the file's index says.
    const int entries = avformat_index_get_entries_count(stream);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(stream, entries - 1) : nullptr;
    const long long base = (last ? last->timestamp : -1) + 2;
    // An entry at the file's start before them, so that a seek to the first
    // frame keeps its stamp; one at the file's end after them, so that the
    // demuxer adds none of its own among them.
    av_add_index_entry(stream, 0, base - 1, 0, 0, 0);
    long long droppedBefore = 0;
    for (size_t k = 0; k < aviFrames.size(); ++k) {
        AviFrame& f = aviFrames[k];
        if (f.timestamp >= 0)
            droppedBefore = f.timestamp;
        f.timestamp = base + (long long)k + droppedBefore;
        av_add_index_entry(stream, f.position, f.timestamp, int(std::min<quint32>(f.size, kMaxIndexedSize)), 0,
                           f.key ? AVINDEX_KEYFRAME : 0);
    }
    av_add_index_entry(stream, table.FileSize(), aviFrames.back().timestamp + 1, 0, 0, 0);
}

long long AVIReader::AviFrameAt(long long dataPosition, long long timestamp) const
{
    if (dataPosition >= 8) {
        const auto at = std::lower_bound(aviFrames.begin(), aviFrames.end(), dataPosition - 8,
                                         [](const AviFrame& f, qint64 p) { return f.position < p; });
        if (at != aviFrames.end() && at->position == dataPosition - 8)
            return at - aviFrames.begin();
        return -1;
    }
    if (timestamp == AV_NOPTS_VALUE)
        return -1;
    const auto at = std::lower_bound(aviFrames.begin(), aviFrames.end(), timestamp,
                                     [](const AviFrame& f, long long t) { return f.timestamp < t; });
    return at != aviFrames.end() && at->timestamp == timestamp ? at - aviFrames.begin() : -1;
}

void AVIReader::Close()
{
    sws_freeContext(scalerContext);
    scalerContext = nullptr;
    avcodec_free_context(&decoderContext);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (formatContext)
        avformat_close_input(&formatContext);
    fileName.clear();
    sourcePixelFormat = -1;
    streamIndex = -1;
    frameCount = channels = colorID = width = height = frameRate = 0;
    nextIndex = -1;
    decoderDrained = false;
    sentIndex = firstSentIndex = decodedIndex = -1;
    seekStart = wantedIndex = readLimit = refusedFrom = refusedTo = -1;
    frameSinceSeek = keysChecked = framesAlone = decodeCutChunk = cutChunkMet = packetPending = false;
    cutChunk = -1;
    rawPacketBytes = 0;
    palette.clear();
    greysPalette.clear();
    headerUnfinished = false;
    aviTable = false;
    table.Clear();
    readFailure.clear();
    announcedFrames = 0;
}

bool AVIReader::PaletteGreys(const uint8_t* entries)
{
    const QByteArray given(reinterpret_cast<const char*>(entries), AVPALETTE_SIZE);
    if (given == greysPalette)
        return true;
    // A grey palette gives each index its own grey; FFmpeg's conversion
    // goes through limited-range luma and is a level off for some.
    bool grey = true;
    for (int k = 0; k < 256 && grey; ++k) {
        const quint32 argb = reinterpret_cast<const quint32*>(entries)[k];
        const quint32 r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
        grey = r == g && g == b;
        greys[size_t(k)] = uchar(r);
    }
    if (!grey) {
        // A colour palette: each entry's grey as FFmpeg's accurate conversion
        // of a palette picture gives it.
        uint8_t indices[256];
        for (int k = 0; k < 256; ++k)
            indices[k] = uint8_t(k);
        SwsContext* lookup =
            sws_getContext(256, 1, AV_PIX_FMT_PAL8, 256, 1, AV_PIX_FMT_GRAY8, kConversionFlags, nullptr, nullptr, nullptr);
        if (!lookup)
            return false;
        const uint8_t* source[4] = {indices, entries, nullptr, nullptr};
        const int sourceStride[4] = {256, 0, 0, 0};
        uint8_t* destination[4] = {greys.data(), nullptr, nullptr, nullptr};
        const int destinationStride[4] = {256, 0, 0, 0};
        const int rows = sws_scale(lookup, source, sourceStride, 0, 1, destination, destinationStride);
        sws_freeContext(lookup);
        if (rows != 1)
            return false;
    }
    greysPalette = given;
    return true;
}

void AVIReader::CaptureFirstPalette()
{
    // The packets read here are gone, so the first read seeks.
    nextIndex = -1;
    for (int guard = 0; guard < 10000; ++guard) {
        if (av_read_frame(formatContext, packet) < 0)
            return;
        const bool video = packet->stream_index == streamIndex;
        if (video)
            KeepOrGivePalette(packet);
        av_packet_unref(packet);
        if (video)
            return;
    }
}

bool AVIReader::KeepOrGivePalette(AVPacket* videoPacket)
{
    size_t size = 0;
    const uint8_t* given = av_packet_get_side_data(videoPacket, AV_PKT_DATA_PALETTE, &size);
    if (given && size >= size_t(AVPALETTE_SIZE)) {
        palette = QByteArray(reinterpret_cast<const char*>(given), AVPALETTE_SIZE);
        return true;
    }
    if (palette.size() != AVPALETTE_SIZE)
        return true;
    uint8_t* attached = av_packet_new_side_data(videoPacket, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!attached)
        return false;
    memcpy(attached, palette.constData(), AVPALETTE_SIZE);
    return true;
}

bool AVIReader::GivePalette(AVPacket* videoPacket, qint64 chunkPosition)
{
    // The palette the changes before the chunk left, whatever was read before.
    const QByteArray& inForce = table.Palettes().At(chunkPosition);
    if (inForce.size() != AVPALETTE_SIZE)
        return true;
    size_t size = 0;
    uint8_t* attached = av_packet_get_side_data(videoPacket, AV_PKT_DATA_PALETTE, &size);
    if (!attached || size < size_t(AVPALETTE_SIZE))
        attached = av_packet_new_side_data(videoPacket, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!attached)
        return false;
    memcpy(attached, inForce.constData(), AVPALETTE_SIZE);
    return true;
}

bool AVIReader::StreamTiming(AVRational& rate, long long& start) const
{
    const AVStream* stream = formatContext->streams[streamIndex];
    rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return false;
    start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return true;
}

long long AVIReader::FrameIndexOf(long long timestamp) const
{
    AVRational rate;
    long long start = 0;
    if (!StreamTiming(rate, start))
        return -1;
    return av_rescale_q_rnd(timestamp - start, formatContext->streams[streamIndex]->time_base, av_inv_q(rate),
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

int AVIReader::LeaveOutUndecodableEnd()
{
    if (aviFrames.empty())
        return 0;
    if (framesAlone)
        return LeaveOutLastFramesThatDoNotDecode();
    const int last = int(aviFrames.size()) - 1;
    const int checked = std::max(0, last - kCheckedLastFrames);
    int from = KeyFrameBefore(checked);
    if (from < 0)
        return int(aviFrames.size());
    // Chunks the decoder refuses are no frames; then every frame the decoder
    // hands out from the key frame on, the held ones at the end included,
    // is counted, and none after the last it hands out.
    std::vector<size_t> refused;
    EndDecode end;
    if (!DecodeToTheEnd(from, &refused, end))
        return int(aviFrames.size());
    if (!refused.empty()) {
        for (auto k = refused.rbegin(); k != refused.rend(); ++k)
            aviFrames.erase(aviFrames.begin() + ptrdiff_t(*k));
        undecodableFrames += (long long)refused.size();
        // Every chunk from the key frame on was refused: nothing is left to decode from it.
        if (from >= (int)aviFrames.size())
            return int(aviFrames.size());
        if (!DecodeToTheEnd(from, nullptr, end))
            return int(aviFrames.size());
    }
    const long long kept = std::max<long long>(end.handedOut + 1, from);
    if (kept < (long long)aviFrames.size()) {
        undecodableFrames += (long long)aviFrames.size() - kept;
        aviFrames.resize(size_t(kept));
    }
    if (!cutChunkMet)
        return int(aviFrames.size());
    // FFmpeg shows the cut chunk's frame, with errors, where the decoder puts
    // it: the frames shown after it are left out with it, so that each frame
    // opened keeps FFmpeg's number. Their chunks stay: frames before it may
    // need them.
    partialEndFrames = 1 + end.shownAfterCut;
    if (end.cutShownAs >= 0 && end.cutShownAs < (long long)aviFrames.size())
        return int(end.cutShownAs);
    return int(aviFrames.size());
}

int AVIReader::LeaveOutLastFramesThatDoNotDecode()
{
    // Each frame decodes on its own, and the walk left out the chunk the end
    // of the file cuts: the stream ends at the last frame that decodes,
    // looked for from the end back however many fail. A raw frame's size
    // says it without a read.
    undecodableFrames += (long long)table.LeaveOutEndThatDoesNotDecode(
        [this](size_t k) { return DecodesAlone(k); }, rawPacketBytes > 0);
    // FFmpeg decodes what the file holds of the cut chunk, after every frame opened.
    if (cutChunk >= 0)
        partialEndFrames = 1;
    return int(aviFrames.size());
}

bool AVIReader::DecodesAlone(size_t k)
{
    // The raw decoder takes or refuses a packet by its size alone.
    if (rawPacketBytes > 0)
        return !RawPacketShort(aviFrames[k].size);
    wantedIndex = readLimit = (long long)k;
    const bool shown = SeekToAviFrame(k) && DecodeNext() == Decoded::Frame && decodedIndex == (long long)k;
    if (shown)
        av_frame_unref(frame);
    wantedIndex = readLimit = -1;
    return shown;
}

int AVIReader::KeyFrameBefore(int last)
{
    // The table's own key frames, else the packets' key flags (the codec's
    // parser marks them where no index does).
    int tableKey = last;
    while (tableKey > 0 && !aviFrames[size_t(tableKey)].key)
        --tableKey;
    const int farthest = std::max(tableKey, last - kKeyFrameLookBack);
    int until = last + 1;
    for (int span = 32; until > farthest; span *= 2) {
        const int start = std::max(farthest, last - span);
        if (!SeekToAviFrame(size_t(start)))
            return -1;
        int key = -1;
        while (av_read_frame(formatContext, packet) >= 0) {
            const bool video = packet->stream_index == streamIndex;
            const long long k = video ? AviFrameAt(packet->pos, packet->dts) : -1;
            const bool flagged = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            av_packet_unref(packet);
            if (k >= until)
                break;
            if (k >= start && (flagged || aviFrames[size_t(k)].key))
                key = int(k);
        }
        if (key >= 0)
            return key;
        until = start;
    }
    return -1;
}

bool AVIReader::DecodeToTheEnd(int& from, std::vector<size_t>* refused, EndDecode& end)
{
    const long long cutTag = (long long)aviFrames.size();
    for (int step = 1;; step *= 2) {
        end = EndDecode();
        if (!SeekToAviFrame(size_t(from)))
            return false;
        refusedPackets = refused;
        if (refused)
            refused->clear();
        decodeCutChunk = true;
        cutChunkMet = false;
        Decoded result;
        while ((result = DecodeNext()) == Decoded::Frame) {
            if (frame->pts == cutTag) {
                end.cutShownAs = decodedIndex;
            } else {
                end.handedOut = std::max(end.handedOut, decodedIndex);
                if (end.cutShownAs >= 0)
                    ++end.shownAfterCut;
            }
            av_frame_unref(frame);
        }
        refusedPackets = nullptr;
        decodeCutChunk = false;
        if (result != Decoded::NoKeyFrame)
            return result == Decoded::End;
        // The decoder shows no key frame where the table said one was.
        from = from > step ? KeyFrameBefore(from - step) : 0;
        if (from < 0)
            return false;
    }
}

bool AVIReader::OpenDecoder()
{
    avcodec_free_context(&decoderContext);
    const AVCodecParameters* parameters = formatContext->streams[streamIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return false;
    decoderContext = avcodec_alloc_context3(decoder);
    return decoderContext && avcodec_parameters_to_context(decoderContext, parameters) >= 0
           && avcodec_open2(decoderContext, decoder, nullptr) >= 0;
}

bool AVIReader::SeekToAviFrame(size_t k, bool freshDecoder)
{
    // By the time stamp the demuxer's index holds for the frame's chunk.
    if (av_seek_frame(formatContext, streamIndex, aviFrames[k].timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    // A decoder of frames that refer to others keeps some of what it decoded
    // through a flush: a fresh one decodes from here as it would after an
    // open, whatever was read before.
    if ((keysChecked || freshDecoder) && !OpenDecoder())
        return false;
    DecodeAfresh();
    seekStart = (long long)k;
    return true;
}

bool AVIReader::SkipToNextChunk()
{
    // The demuxer stands after the table's packet it read last; the decoder
    // keeps what it holds.
    if (!aviTable || readIndex < 0 || readIndex + 1 >= (long long)aviFrames.size() || skippedTo == readIndex + 1)
        return true;
    const AviFrame& last = aviFrames[size_t(readIndex)];
    const AviFrame& following = aviFrames[size_t(readIndex + 1)];
    if (following.position - (last.position + 8 + qint64(last.size)) <= kReadOnBytes)
        return true;
    skippedTo = readIndex + 1;
    return av_seek_frame(formatContext, streamIndex, following.timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
}

void AVIReader::DecodeAfresh()
{
    readIndex = skippedTo = -1;
    avcodec_flush_buffers(decoderContext);
    decoderDrained = false;
    nextIndex = -1;
    sentIndex = firstSentIndex = decodedIndex = -1;
    seekStart = keyShownBefore = -1;
    refusedFrom = refusedTo = -1;
    frameSinceSeek = false;
    if (packetPending)
        av_packet_unref(packet);
    packetPending = false;
}

bool AVIReader::SeekTo(int N)
{
    AVRational rate;
    long long start = 0;
    if (!StreamTiming(rate, start))
        return false;
    const long long timestamp = start + av_rescale_q(N, av_inv_q(rate), formatContext->streams[streamIndex]->time_base);
    // Land on the key frame at or before the wanted frame, then decode forward.
    if (av_seek_frame(formatContext, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    DecodeAfresh();
    return true;
}

AVIReader::Decoded AVIReader::DecodeNext()
{
    for (;;) {
        const int received = avcodec_receive_frame(decoderContext, frame);
        if (received == 0) {
            // Frames come out in order, from the first sent on, and a frame
            // comes out `delay` packets after its own; while draining each
            // frame stands for one more packet. A decoder that drops frames
            // (B-frames of an open group after a seek) puts the next one
            // further on; at the end the frames held come out one after
            // another, however few were sent.
            if (decoderDrained && sentIndex >= 0)
                ++sentIndex;
            const long long next = decodedIndex >= 0 ? decodedIndex + 1 : firstSentIndex;
            decodedIndex = sentIndex < 0 ? next : std::max(next, sentIndex - ReorderDelay());
            if (aviTable && keysChecked && !KeyFrameShown()) {
                av_frame_unref(frame);
                return Decoded::NoKeyFrame;
            }
            return Decoded::Frame;
        }
        if (received != AVERROR_EOF && received != AVERROR(EAGAIN))
            return Decoded::Failure;
        if (received == AVERROR_EOF || decoderDrained) {
            // Nothing came out of the frame a seek started at.
            if (StartUnshown()) {
                RefuteSeekStart();
                return Decoded::NoKeyFrame;
            }
            return Decoded::End;
        }
        if (!packetPending && !SkipToNextChunk())
            return Decoded::Failure;
        // A packet a read stopped at is the next one read on.
        int read = packetPending ? 0 : av_read_frame(formatContext, packet);
        packetPending = false;
        // A dropped frame's empty chunk holds nothing to decode.
        if (read >= 0 && (packet->stream_index != streamIndex || packet->size <= 0)) {
            av_packet_unref(packet);
            continue;
        }
        long long index = -1;
        if (read >= 0 && aviTable) {
            index = PacketIndex(packet);
            if (index >= 0 && index < (long long)aviFrames.size())
                readIndex = index;
            if (index == kPassPacket) {
                av_packet_unref(packet);
                continue;
            }
            if (index == kPastReadLimit && wantedIndex >= refusedFrom && wantedIndex <= refusedTo) {
                // Every packet from the wanted frame's on was refused: the
                // frame never comes out, and reading on stays where it is.
                packetPending = true;
                return Decoded::Refused;
            }
            if (index == kEndOfFrames || index == kPastReadLimit) {
                // What the decoder holds comes out as at the end of the file.
                av_packet_unref(packet);
                read = AVERROR_EOF;
            }
        }
        if (read == AVERROR_EOF) {
            // Let codecs with delay hand out what they still hold.
            decoderDrained = true;
            if (avcodec_send_packet(decoderContext, nullptr) < 0)
                return Decoded::Failure;
            continue;
        }
        if (read < 0)
            return Decoded::Failure;
        bool palettePassed = true;
        if (aviTable) {
            if (sourcePixelFormat == AV_PIX_FMT_PAL8 && index < (long long)aviFrames.size())
                palettePassed = GivePalette(packet, aviFrames[size_t(index)].position);
            packet->pts = index;
        } else {
            index = packet->dts != AV_NOPTS_VALUE ? FrameIndexOf(packet->dts) : -1;
            if (sourcePixelFormat == AV_PIX_FMT_PAL8)
                palettePassed = KeepOrGivePalette(packet);
        }
        if (!palettePassed) {
            av_packet_unref(packet);
            return Decoded::Failure;
        }
        // The raw decoder takes a palette frame's packet shorter than its
        // picture, and leaves the rest of the picture as its buffer held it:
        // no frame of this reader shows that.
        const bool shortPalette = sourcePixelFormat == AV_PIX_FMT_PAL8 && RawPacketShort(packet->size);
        const int sent = shortPalette ? AVERROR_INVALIDDATA : avcodec_send_packet(decoderContext, packet);
        av_packet_unref(packet);
        if (sent == AVERROR(ENOMEM))
            return Decoded::Failure;
        if (sent < 0) {
            // A packet the decoder refuses gives no frame; the frames before
            // and after it still do, as FFmpeg plays them, but the read of
            // its own frame fails at once (where frames come out in the
            // order of their packets; else the read ends within the
            // reordering delay).
            if (refusedPackets && aviTable && index < (long long)aviFrames.size())
                refusedPackets->push_back(size_t(index));
            if (refusedFrom < 0)
                refusedFrom = index;
            refusedTo = index;
            if (aviTable && wantedIndex >= 0 && index == wantedIndex && ReorderDelay() == 0)
                return Decoded::Refused;
        } else {
            sentIndex = index;
            refusedFrom = refusedTo = -1;
            if (firstSentIndex < 0)
                firstSentIndex = index;
        }
        // A key frame comes out within the longest reordering delay.
        if (StartUnshown() && index > seekStart + kLongestReorder) {
            RefuteSeekStart();
            return Decoded::NoKeyFrame;
        }
    }
}

int AVIReader::ReorderDelay() const
{
    return std::max(decoderContext->has_b_frames, formatContext->streams[streamIndex]->codecpar->video_delay);
}

bool AVIReader::KeyFrameShown()
{
    // A packet carries its table index in its time stamp, and the decoder
    // says which frames are key frames: an index that calls every frame one
    // is believed no further. After a seek, the first frame out must be the
    // key frame decoded from.
    const long long from = frame->pts;
    const bool key = frame->key_frame != 0;
    const bool inTable = from >= 0 && from < (long long)aviFrames.size();
    if (inTable && !key && from > 0)
        aviFrames[size_t(from)].key = false;
    if (inTable && key && from <= wantedIndex)
        keyShownBefore = std::max(keyShownBefore, from);
    if (!StartUnshown())
        return true;
    frameSinceSeek = true;
    if (key && (from == AV_NOPTS_VALUE || from == seekStart))
        return true;
    RefuteSeekStart();
    return false;
}

bool AVIReader::StartUnshown() const
{
    return aviTable && keysChecked && !frameSinceSeek && seekStart > 0;
}

void AVIReader::RefuteSeekStart()
{
    aviFrames[size_t(seekStart)].key = false;
    // Decoding on still shows where key frames are.
    frameSinceSeek = true;
}

bool AVIReader::PastReadLimit(long long index, long long dataPosition) const
{
    if (readLimit < 0)
        return false;
    if (index >= 0)
        return index > readLimit;
    const size_t limit = size_t(std::min<long long>(readLimit, (long long)aviFrames.size() - 1));
    return dataPosition >= 8 && dataPosition - 8 > aviFrames[limit].position;
}

long long AVIReader::PacketIndex(const AVPacket* videoPacket)
{
    const long long index = AviFrameAt(videoPacket->pos, videoPacket->dts);
    const qint64 position = videoPacket->pos;
    // Packets this far on no longer give the wanted frame (the packets
    // between were refused, or it would have come out).
    if (PastReadLimit(index, position))
        return kPastReadLimit;
    if (index >= 0)
        return index;
    // A chunk that is none of the frames (one the demuxer's own reading
    // met) is not decoded; the table's frames end at the last one.
    if (aviFrames.empty())
        return kEndOfFrames;
    if (position < 8 || position - 8 <= aviFrames.back().position)
        return kPassPacket;
    if (!decodeCutChunk || cutChunkMet)
        return kEndOfFrames;
    // The chunk the end of the file cuts is decoded as FFmpeg decodes it;
    // chunks left out of the table before it are passed.
    if (position - 8 == cutChunk) {
        cutChunkMet = true;
        return (long long)aviFrames.size();
    }
    return position - 8 < cutChunk ? kPassPacket : kEndOfFrames;
}

bool AVIReader::DecodeAviFrame(int N)
{
    const size_t n = size_t(N);
    bool readOn = nextIndex == N;
    wantedIndex = N;
    readLimit = (long long)N + kLongestReorder + 1;
    // A read that seeks starts at the key frame at or before `before`;
    // where the decoder shows none there, further back, each start once.
    size_t before = n;
    size_t lowest = n;
    size_t step = 1;
    int seekBacks = 0;
    std::array<size_t, kKeySearchTries> starts{};
    int seeks = 0;
    bool found = false;
    bool freshDecoder = false;
    for (int tries = 0; tries < kKeySearchTries; ++tries) {
        size_t start = before;
        if (!readOn) {
            // A key frame whose chunk is there.
            while (start > 0 && (!aviFrames[start].key || !table.ChunkHolds(start)))
                --start;
            starts[size_t(seeks++)] = start;
            if (!SeekToAviFrame(start, freshDecoder))
                break;
            freshDecoder = false;
        }
        Decoded result;
        while ((result = DecodeNext()) == Decoded::Frame && decodedIndex < N)
            av_frame_unref(frame);
        found = result == Decoded::Frame && decodedIndex == N;
        if (found)
            break;
        if (result == Decoded::Refused && readOn && !keysChecked && !RawPacketShort(aviFrames[n].size)) {
            // Reading on and a seek need not hand the decoder the same
            // packet, nor a decoder in the same state: a frame that stands
            // alone is read once more after a seek, with a fresh decoder, at
            // the cost of its own chunk.
            readOn = false;
            freshDecoder = true;
            nextIndex = -1;
            continue;
        }
        if (result == Decoded::Refused) {
            // The frame does not decode, from wherever it is read; the
            // decoder stands at the next one, which reading on costs one packet.
            wantedIndex = readLimit = -1;
            nextIndex = N + 1;
            return false;
        }
        const bool overshot = result == Decoded::Frame;
        if (overshot)
            av_frame_unref(frame);
        nextIndex = -1;
        // Reading on that does not reach the frame (the demuxer missed its
        // chunk, or passed it) seeks to it.
        if (readOn) {
            readOn = false;
            continue;
        }
        if (result == Decoded::NoKeyFrame) {
            // Decoding on shows the key frames up to the wanted one: the
            // read starts at the last, else further back.
            while ((result = DecodeNext()) == Decoded::Frame)
                av_frame_unref(frame);
            lowest = std::min(lowest, start);
            const long long shown = keyShownBefore;
            if (shown > (long long)lowest && std::find(starts.begin(), starts.begin() + seeks, size_t(shown)) == starts.begin() + seeks) {
                aviFrames[size_t(shown)].key = true;
                before = size_t(shown);
            } else {
                before = lowest > step ? lowest - step : 0;
                step *= 2;
            }
            continue;
        }
        // The frame lies before the first one the key frame gives (B-frames
        // of an open group): an earlier key frame.
        if (!overshot || start == 0 || ++seekBacks > kSeekBackTries)
            break;
        before = start - 1;
    }
    wantedIndex = readLimit = -1;
    if (!found)
        nextIndex = -1;
    return found;
}

bool AVIReader::DecodeStreamFrame(int N)
{
    // Where containers seek by decoding time, the key frame found may already
    // lie after the wanted frame: seek further back until it does not.
    int seekFrame = N;
    for (int backoff = 1;;) {
        const bool sought = nextIndex != N;
        if (sought && !SeekTo(seekFrame))
            return false;
        long long index = -1;
        for (;;) {
            if (DecodeNext() != Decoded::Frame) {
                nextIndex = -1;
                return false;
            }
            const long long timestamp = frame->best_effort_timestamp;
            if (timestamp != AV_NOPTS_VALUE)
                index = FrameIndexOf(timestamp);
            else if (index >= 0)
                ++index;
            else if (nextIndex >= 0)
                index = nextIndex;
            if (index < 0) {
                av_frame_unref(frame);
                nextIndex = -1;
                return false;
            }
            if (index == N)
                return true;
            av_frame_unref(frame);
            if (index > N)
                break;
        }
        nextIndex = -1;
        if (!sought)
            continue;
        if (seekFrame == 0)
            return false;  // the wanted frame is not in the stream
        seekFrame = std::max(0, seekFrame - backoff);
        backoff *= 2;
    }
}

bool AVIReader::GetFrame(int N, cv::Mat& image, int c, int& outChannels)
{
    readFailure.clear();
    if (!formatContext || !decoderContext || !scalerContext || N < 0 || N >= frameCount)
        return false;
    // An entry that names no chunk of the stream at its place gives nothing to decode.
    if (aviTable && !table.ChunkHolds(size_t(N))) {
        readFailure = QStringLiteral("AVI frame %1 not read :  the file holds no video chunk of %2 bytes at %3")
                          .arg(N + 1)
                          .arg(aviFrames[size_t(N)].size)
                          .arg(aviFrames[size_t(N)].position);
        return false;
    }
    if (!(aviTable ? DecodeAviFrame(N) : DecodeStreamFrame(N))) {
        if (aviTable && RawPacketShort(aviFrames[size_t(N)].size))
            readFailure = QStringLiteral("AVI frame %1 not read :  its chunk holds %2 bytes, a frame of %3 x %4 needs %5")
                              .arg(N + 1)
                              .arg(aviFrames[size_t(N)].size)
                              .arg(width)
                              .arg(height)
                              .arg(rawPacketBytes);
        return false;
    }
    nextIndex = N + 1;

    if (frame->width != width || frame->height != height || frame->format != sourcePixelFormat) {
        av_frame_unref(frame);
        return false;
    }
    const bool colour = channels == 3;
    // The scaler's vector code writes whole blocks of pixels and leaves the
    // last pixels of a row out when rows are not padded: scale into padded
    // rows and keep the picture's part.
    const int paddedWidth = (width + 31) & ~31;
    scaled.create(height, paddedWidth, colour ? CV_8UC3 : CV_8UC1);
    uint8_t* destination[4] = {scaled.data, nullptr, nullptr, nullptr};
    int destinationStride[4] = {int(scaled.step[0]), 0, 0, 0};
    int rows = 0;
    if (sourcePixelFormat == AV_PIX_FMT_PAL8) {
        // A palette source's own palette travels in data[1] on every frame;
        // rows may run bottom-up (a negative line size).
        if (frame->data[0] && frame->data[1] && PaletteGreys(frame->data[1])) {
            for (int y = 0; y < height; ++y) {
                const uint8_t* index = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
                uchar* out = scaled.ptr(y);
                for (int x = 0; x < width; ++x)
                    out[x] = greys[index[x]];
            }
            rows = height;
        }
    } else if (!FindSourceFormat(sourcePixelFormat)->yuv || UseFrameColour(scalerContext, frame)) {
        rows = sws_scale(scalerContext, frame->data, frame->linesize, 0, height, destination, destinationStride);
    }
    av_frame_unref(frame);
    if (rows <= 0)
        return false;
    // A fresh buffer per frame: copying into the caller's image would also
    // change every other image sharing its pixels.
    const cv::Mat picture = scaled(cv::Rect(0, 0, width, height));
    cv::Mat decoded;
    int delivered = outChannels;
    try {
        if (!colour) {
            if (ColorId_VideoBayerCode(c) >= 0) {
                if (!ColorId_Demosaic(picture, c, BayerTable::Video, decoded))
                    return false;
                delivered = 3;
            } else {
                decoded = picture.clone();
                if (c == 1 || c == 2)
                    delivered = 1;
            }
        } else if (c == 1) {
            cv::cvtColor(picture, decoded, cv::COLOR_BGR2GRAY);
            delivered = 1;
        } else {
            decoded = picture.clone();
            delivered = 3;
        }
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    image = decoded;
    outChannels = delivered;
    return true;
}
