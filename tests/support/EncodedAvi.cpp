/*
 * Draws a moving test picture in memory, encodes it frame by frame with a chosen FFmpeg encoder
 * and muxes the packets into an AVI on disk. One owning struct holds the container, encoder, frame
 * and packet, so an early return with a reason still frees whatever was made. The order of calls
 * matters: the encoder opens before its parameters are copied to the stream, the header goes
 * before the first packet, and a null frame drains the delayed packets before the trailer.
 */
#include "support/EncodedAvi.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {
// Frame n of the pattern: diagonal ramps that move, and a bright block
// that crosses the picture, so that a frame decoded from the wrong
// references shows it.
void FillPattern(AVFrame* frame, int n)
{
    for (int y = 0; y < frame->height; ++y) {
        uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            // The block starts at column 3 * n and wraps round. C++ keeps the sign of a remainder,
            // hence the second modulo: with width 64, n = 10 and x = 0, -30 % 64 stays -30, plus
            // 64 gives 34, which is outside the 12 columns.
            const bool block = ((x - 3 * n) % frame->width + frame->width) % frame->width < 12 && y > 8 && y < 28;
            // The ramp runs from 16 to 215, so the block at 235 is brighter than any of it.
            row[x] = block ? 235 : uint8_t(16 + (3 * x + 2 * y + 5 * n) % 200);
        }
    }
    // In 4:2:0 both colour planes have half the width and height. Their values stay within 64 to
    // 191, one ramp running across and the other down.
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < frame->height / 2; ++y) {
            uint8_t* row = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
            for (int x = 0; x < frame->width / 2; ++x)
                row[x] = uint8_t(64 + (plane == 1 ? 4 * x + 3 * n : 4 * y + 7 * n) % 128);
        }
}

struct Encoding {
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    ~Encoding()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        // The file is closed before the context is freed, because avformat_free_context does not
        // close it.
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }
};

// Sends `input` (nullptr: the end) and writes what comes out.
bool EncodeAndWrite(Encoding& e, const AVFrame* input, bool everyKey)
{
    if (avcodec_send_frame(e.encoder, input) < 0)
        return false;
    // One frame may give no packet or several, since B-frames are held back. EAGAIN means the
    // encoder wants more input; EOF comes once the null frame has drained it.
    for (;;) {
        const int received = avcodec_receive_packet(e.encoder, e.packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        if (everyKey)
            e.packet->flags |= AV_PKT_FLAG_KEY;
        // Writing the header may have changed the stream's time base, so timestamps in the
        // encoder's 1/25 s are converted to whatever it is now.
        av_packet_rescale_ts(e.packet, e.encoder->time_base, e.stream->time_base);
        e.packet->stream_index = e.stream->index;
        if (av_interleaved_write_frame(e.output, e.packet) < 0)
            return false;
    }
}
}  // namespace

bool EncodedAvi_Write(const QString& path, const EncodedAvi& avi, QString& error)
{
    Encoding e;
    auto fail = [&error](const char* what) {
        error = QString::fromLatin1(what);
        return false;
    };
    // The explicit protocol keeps FFmpeg from taking a colon in the path for a protocol of its
    // own.
    const QByteArray name = "file:" + QFile::encodeName(path);
    if (avformat_alloc_output_context2(&e.output, nullptr, "avi", name.constData()) < 0)
        return fail("no AVI muxer");
    const AVCodec* codec = avcodec_find_encoder_by_name(avi.encoder.toLatin1().constData());
    if (!codec)
        return fail("no such encoder");
    e.stream = avformat_new_stream(e.output, nullptr);
    e.encoder = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.stream || !e.encoder || !e.frame || !e.packet)
        return fail("out of memory");
    e.encoder->width = avi.width;
    e.encoder->height = avi.height;
    e.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    e.encoder->time_base = AVRational{1, 25};
    e.encoder->framerate = AVRational{25, 1};
    e.encoder->gop_size = avi.gop;
    e.encoder->max_b_frames = avi.bFrames;
    if (avi.qscale > 0) {
        e.encoder->flags |= AV_CODEC_FLAG_QSCALE;
        e.encoder->global_quality = FF_QP2LAMBDA * avi.qscale;
    }
    if (e.output->oformat->flags & AVFMT_GLOBALHEADER)
        e.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    for (const QString& option : avi.privateOptions.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const int equals = option.indexOf(QLatin1Char('='));
        // Only the first equals sign splits: "a=1:b=c=2" sets a to "1" and b to "c=2". An entry
        // without a key or without an equals sign is passed over.
        if (equals > 0)
            av_dict_set(&options, option.left(equals).toLatin1().constData(), option.mid(equals + 1).toLatin1().constData(), 0);
    }
    const int opened = avcodec_open2(e.encoder, codec, &options);
    // avcodec_open2 leaves the entries it did not recognise in the dictionary, so it is freed
    // whether or not opening worked.
    av_dict_free(&options);
    if (opened < 0)
        return fail("the encoder does not open");
    if (avcodec_parameters_from_context(e.stream->codecpar, e.encoder) < 0)
        return fail("no stream parameters");
    e.stream->time_base = e.encoder->time_base;
    if (avio_open(&e.output->pb, name.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(e.output, nullptr) < 0)
        return fail("the file does not open");
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = avi.width;
    e.frame->height = avi.height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return fail("no frame");
    for (int n = 0; n < avi.frames; ++n) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is drawn over.
        if (av_frame_make_writable(e.frame) < 0)
            return fail("no frame");
        FillPattern(e.frame, n);
        e.frame->pts = n;
        if (!EncodeAndWrite(e, e.frame, avi.everyKey))
            return fail("encoding failed");
    }
    if (!EncodeAndWrite(e, nullptr, avi.everyKey) || av_write_trailer(e.output) < 0)
        return fail("the end does not write");
    return true;
}
