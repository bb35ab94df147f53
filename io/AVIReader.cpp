#include "io/AVIReader.h"

#include "io/ColorIdCodes.h"
#include "io/FileNames.h"
#include "io/ImageHeader.h"
#include "io/StructImageInVideo.h"

#include <QFile>
#include <QtEndian>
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
struct SourceFormat {
    AVPixelFormat format;
    int channels;
    const char* name;
};

// Colour sources all come out in blue-green-red order, RGB24 included.
const SourceFormat kSourceFormats[] = {
    {AV_PIX_FMT_YUV420P, 3, "AV_PIX_FMT_YUV420P"}, {AV_PIX_FMT_RGB24, 3, "AV_PIX_FMT_RGB24"},
    {AV_PIX_FMT_BGR24, 3, "AV_PIX_FMT_BGR24"},     {AV_PIX_FMT_GRAY8, 1, "AV_PIX_FMT_GRAY8"},
    {AV_PIX_FMT_PAL8, 1, "AV_PIX_FMT_PAL8"},       {AV_PIX_FMT_YUVJ444P, 3, "AV_PIX_FMT_YUVJ444P"},
};

const SourceFormat* FindSourceFormat(int format)
{
    for (const SourceFormat& f : kSourceFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// Same-size conversions round accurately and the same on every machine, as
// FFmpeg's own decode to files does; the fast flag's vector code is levels off.
constexpr int kConversionFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT;

bool IsChunkId(const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (uchar(id[i]) < 0x20 || uchar(id[i]) > 0x7e)
            return false;
    return true;
}

// Walks the video chunks ("NNdb", "NNdc") of AVI stream `number` in file
// order, through the movi list of every RIFF part, and hands each (position
// of its header, data size) to `found`, at most `limit` of them. Sizes a
// capture never wrote (0, or past the end) reach to the end of the file; the
// walk ends at bytes that are no chunk or at a chunk cut short.
qint64 AviVideoChunks_Walk(const QString& name, int number, qint64 limit,
                           const std::function<void(qint64, qint64)>& found)
{
    QFile file(name);
    if (number < 0 || number > 99 || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    const qint64 end = file.size();
    const char tens = char('0' + number / 10), units = char('0' + number % 10);
    char h[12];
    // Chunk headers are read from blocks of the file: small frames lie many
    // to a block, a large one costs a block read at most.
    QByteArray block;
    qint64 blockStart = -1;
    auto readAt = [&](qint64 pos, int n) {
        if (blockStart < 0 || pos < blockStart || pos + n > blockStart + block.size()) {
            block.resize(16384);
            if (!file.seek(pos))
                return false;
            const qint64 got = file.read(block.data(), block.size());
            block.resize(int(std::max<qint64>(got, 0)));
            blockStart = pos;
            if (got < n)
                return false;
        }
        memcpy(h, block.constData() + (pos - blockStart), size_t(n));
        return true;
    };
    qint64 count = 0;
    qint64 riff = 0;
    while (count < limit && riff + 12 <= end && readAt(riff, 12) && memcmp(h, "RIFF", 4) == 0) {
        const quint32 riffSize = qFromLittleEndian<quint32>(h + 4);
        const qint64 riffEnd = riffSize < 4 || riff + 8 + qint64(riffSize) > end ? end : riff + 8 + qint64(riffSize);
        qint64 p = riff + 12;
        while (count < limit && p + 12 <= riffEnd && readAt(p, 12)) {
            const quint32 size = qFromLittleEndian<quint32>(h + 4);
            if (memcmp(h, "LIST", 4) != 0 || memcmp(h + 8, "movi", 4) != 0) {
                p += 8 + qint64(size) + (size & 1);
                continue;
            }
            const qint64 moviEnd = size < 4 || p + 8 + qint64(size) > riffEnd ? riffEnd : p + 8 + qint64(size);
            qint64 q = p + 12;
            while (count < limit && q + 8 <= moviEnd && readAt(q, 8)) {
                const quint32 chunk = qFromLittleEndian<quint32>(h + 4);
                if (memcmp(h, "LIST", 4) == 0) {  // a "rec " list: its chunks follow
                    q += 12;
                    continue;
                }
                if (!IsChunkId(h) || q + 8 + qint64(chunk) > end)
                    break;
                if (h[0] == tens && h[1] == units && h[2] == 'd' && (h[3] == 'b' || h[3] == 'c')) {
                    found(q, chunk);
                    ++count;
                }
                q += 8 + qint64(chunk) + (chunk & 1);
            }
            p = moviEnd;
        }
        riff = riffEnd + (riffEnd & 1);
    }
    return count;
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
    // Only a regular file is opened, and as a file: FFmpeg would read a name
    // such as "pipe:0.avi" from a protocol.
    if (!IsRegularFile(name))
        return 0;
    const QByteArray path = "file:" + QFile::encodeName(name);
    if (avformat_open_input(&formatContext, path.constData(), nullptr, nullptr) < 0) {
        formatContext = nullptr;
        return 0;
    }
    auto fail = [this]() {
        Close();
        return 0;
    };
    // What the demuxer's header read took from the file's own index, before
    // reading packets adds entries of its own.
    std::vector<int> indexed(formatContext->nb_streams);
    for (unsigned i = 0; i < formatContext->nb_streams; ++i)
        indexed[i] = avformat_index_get_entries_count(formatContext->streams[i]);
    if (avformat_find_stream_info(formatContext, nullptr) < 0)
        return fail();

    streamIndex = -1;
    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        if (formatContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            streamIndex = int(i);
            break;
        }
    }
    if (streamIndex < 0)
        return fail();
    AVStream* stream = formatContext->streams[streamIndex];

    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return fail();
    decoderContext = avcodec_alloc_context3(decoder);
    if (!decoderContext || avcodec_parameters_to_context(decoderContext, stream->codecpar) < 0
        || avcodec_open2(decoderContext, decoder, nullptr) < 0)
        return fail();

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
    const bool avi = formatContext->iformat && formatContext->iformat->name
                     && strcmp(formatContext->iformat->name, "avi") == 0;
    // An AVI holds what its index holds; the stream header's length says
    // what a capture meant to write, or nothing when it stopped before
    // finishing the header.
    long long count = stream->nb_frames;
    headerUnfinished = false;
    if (avi && size_t(streamIndex) < indexed.size() && indexed[size_t(streamIndex)] > 0) {
        count = indexed[size_t(streamIndex)];
    } else if (avi) {
        count = IndexVideoChunks(name);
        headerUnfinished = stream->nb_frames <= 0;
    }
    if (count <= 0 || count > INT_MAX)
        return fail();

    const AVPixelFormat target = channels == 3 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_GRAY8;
    scalerContext = sws_getContext(width, height, decoderContext->pix_fmt, width, height, target, kConversionFlags,
                                   nullptr, nullptr, nullptr);
    if (!scalerContext)
        return fail();

    fileName = name;
    frameCount = int(count);
    countFromKeyFrame = avi;
    sentIndex = -1;
    nextIndex = 0;
    decoderDrained = false;
    if (sourcePixelFormat == AV_PIX_FMT_PAL8)
        CaptureFirstPalette();
    outColorID = colorID;
    return frameCount;
}

long long AVIReader::IndexVideoChunks(const QString& name)
{
    AVStream* stream = formatContext->streams[streamIndex];
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    const bool intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    // Frames past the longest stream opened are not looked for.
    const qint64 limit = qint64(kFramesList_MaxFrames) + 1;
    qint64 frame = 0;
    return AviVideoChunks_Walk(name, streamIndex, limit, [&](qint64 position, qint64 size) {
        // Every frame of an intra-only codec is a place to seek to; other
        // codecs decode forward from the first.
        if (intraOnly || frame == 0)
            av_add_index_entry(stream, position, frame, int(std::min<qint64>(size, INT_MAX)), 0, AVINDEX_KEYFRAME);
        ++frame;
    });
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
    countFromKeyFrame = false;
    sentIndex = -1;
    palette.clear();
    greysPalette.clear();
    headerUnfinished = false;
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
    avcodec_flush_buffers(decoderContext);
    decoderDrained = false;
    nextIndex = -1;
    sentIndex = -1;
    return true;
}

// 1: a frame was received into `frame`; 0: end of stream; -1: failure.
int AVIReader::DecodeNext()
{
    for (;;) {
        const int received = avcodec_receive_frame(decoderContext, frame);
        if (received == 0) {
            if (decoderDrained && sentIndex >= 0)
                ++sentIndex;
            return 1;
        }
        if (received == AVERROR_EOF)
            return 0;
        if (received != AVERROR(EAGAIN))
            return -1;
        if (decoderDrained)
            return 0;
        const int read = av_read_frame(formatContext, packet);
        if (read == AVERROR_EOF) {
            // Let codecs with delay hand out what they still hold.
            decoderDrained = true;
            if (avcodec_send_packet(decoderContext, nullptr) < 0)
                return -1;
            continue;
        }
        if (read < 0)
            return -1;
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        sentIndex = packet->dts != AV_NOPTS_VALUE ? FrameIndexOf(packet->dts) : -1;
        if (sourcePixelFormat == AV_PIX_FMT_PAL8 && !KeepOrGivePalette(packet)) {
            av_packet_unref(packet);
            return -1;
        }
        const int sent = avcodec_send_packet(decoderContext, packet);
        av_packet_unref(packet);
        if (sent < 0)
            return -1;
    }
}

bool AVIReader::GetFrame(int N, cv::Mat& image, int c, int& outChannels)
{
    if (!formatContext || !decoderContext || !scalerContext || N < 0 || N >= frameCount)
        return false;
    // Where containers seek by decoding time, the key frame found may already
    // lie after the wanted frame: seek further back until it does not.
    bool found = false;
    int seekFrame = N;
    for (int backoff = 1; !found;) {
        if (nextIndex != N && !SeekTo(seekFrame))
            return false;
        long long index = -1;
        bool overshot = false;
        for (;;) {
            const int result = DecodeNext();
            if (result != 1) {
                nextIndex = -1;
                return false;
            }
            const long long timestamp = frame->best_effort_timestamp;
            if (countFromKeyFrame) {
                const int delay = std::max(decoderContext->has_b_frames,
                                           formatContext->streams[streamIndex]->codecpar->video_delay);
                index = sentIndex >= 0 ? sentIndex - delay : -1;
            } else if (timestamp != AV_NOPTS_VALUE)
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
            if (index == N) {
                found = true;
                break;
            }
            av_frame_unref(frame);
            if (index > N) {
                overshot = true;
                break;
            }
        }
        if (overshot) {
            nextIndex = -1;
            if (seekFrame == 0)
                return false;  // the wanted frame is not in the stream
            seekFrame = std::max(0, seekFrame - backoff);
            backoff *= 2;
        }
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
    } else {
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
