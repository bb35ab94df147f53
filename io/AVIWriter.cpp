/*
 * Encodes images as raw video through FFmpeg into a temporary file that takes the target's name
 * only when everything succeeded. Open builds the muxer, encoder, scaler and one reusable frame
 * and packet; WriteMat converts an image into that frame and drains the encoder into the muxer;
 * Close flushes, writes the trailer and hands the file over. The flags headerWritten, fileOpened
 * and failed record how far this got, so Close and Discard can undo a half-finished Open as well.
 */
#include "io/AVIWriter.h"

#include <QFile>

#include "io/SafeFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

AVIWriter::AVIWriter() = default;

AVIWriter::~AVIWriter()
{
    Close();
}

bool AVIWriter::Open(const char* fileName, int w, int h, bool grey)
{
    // A file still open from an earlier Open is dropped here, not finished: call Close first to
    // keep it.
    Discard();
    if (!fileName || w <= 0 || h <= 0)
        return false;
    targetName = QFile::decodeName(fileName);
    auto fail = [this]() {
        Discard();
        return false;
    };
    // The format follows the target's name; the bytes go to the temporary.
    if (avformat_alloc_output_context2(&outputContext, nullptr, nullptr, fileName) < 0 || !outputContext) {
        outputContext = nullptr;
        return fail();
    }
    AVStream* stream = avformat_new_stream(outputContext, nullptr);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    if (!stream || !encoder)
        return fail();
    encoderContext = avcodec_alloc_context3(encoder);
    if (!encoderContext)
        return fail();
    encoderContext->width = w;
    encoderContext->height = h;
    encoderContext->pix_fmt = grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P;
    encoderContext->time_base = AVRational{1, 25};
    encoderContext->framerate = AVRational{25, 1};
    if (outputContext->oformat->flags & AVFMT_GLOBALHEADER)
        encoderContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoderContext, encoder, nullptr) < 0
        || avcodec_parameters_from_context(stream->codecpar, encoderContext) < 0)
        return fail();
    stream->time_base = encoderContext->time_base;
    stream->avg_frame_rate = encoderContext->framerate;
    width = w;
    height = h;

    av_dump_format(outputContext, 0, fileName, 1);

    // A format that does its own output gets no temporary, so temporaryName stays empty and Close
    // returns without a rename.
    if (!(outputContext->oformat->flags & AVFMT_NOFILE)) {
        temporaryName = SafeWrite_CreateTemporary(targetName);
        if (temporaryName.isEmpty())
            return fail();
        if (avio_open(&outputContext->pb, QFile::encodeName(temporaryName).constData(), AVIO_FLAG_WRITE) < 0)
            return fail();
        // Set only once pb is open: avformat_free_context does not close it, so Close and Discard
        // go by this flag.
        fileOpened = true;
    }
    if (avformat_write_header(outputContext, nullptr) < 0)
        return fail();
    headerWritten = true;

    scalerContext = sws_getContext(w, h, grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_BGR24, w, h, encoderContext->pix_fmt,
                                   SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scalerContext)
        return fail();
    // One frame and one packet serve every write.
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet)
        return fail();
    frame->width = w;
    frame->height = h;
    frame->format = encoderContext->pix_fmt;
    if (av_frame_get_buffer(frame, 0) < 0)
        return fail();
    failed = false;
    return true;
}

bool AVIWriter::FillFrame(const cv::Mat& image, int frameNumber, bool grey)
{
    if (!image.data || image.empty())
        return false;
    // The scaler was made for the opened size and reads that many pixels per row, so a smaller
    // image would be read past its end.
    if (image.type() != (grey ? CV_8UC1 : CV_8UC3) || image.cols != width || image.rows != height)
        return false;
    // The encoder's pixel format is the only record of how the file was opened: grey passed to a
    // file opened for colour gives GRAY8 against YUV420P and is refused.
    if ((grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P) != encoderContext->pix_fmt)
        return false;
    // The encoder may still hold the last frame's buffer: then a new one is made.
    if (av_frame_make_writable(frame) < 0)
        return false;
    // Counted in the encoder's time base of 1/25 s: frame 50 is shown at 2 s.
    frame->pts = frameNumber;
    const uint8_t* source[4] = {image.data, nullptr, nullptr, nullptr};
    // The row step in bytes, padding included, so a region of a larger image is read correctly
    // too.
    const int sourceStride[4] = {int(image.step[0]), 0, 0, 0};
    return sws_scale(scalerContext, source, sourceStride, 0, image.rows, frame->data, frame->linesize) == image.rows;
}

int AVIWriter::EncodeFrame(AVFrame* input)
{
    if (avcodec_send_frame(encoderContext, input) < 0)
        return 0;
    AVStream* stream = outputContext->streams[0];
    for (;;) {
        const int received = avcodec_receive_packet(encoderContext, packet);
        // Both codes end the loop as a success: EAGAIN means the encoder wants another frame, EOF
        // that a flush has given its last packet.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return 1;
        if (received < 0)
            return 0;
        // avformat_write_header may replace the stream's time base, so the packet's times are
        // converted from the encoder's.
        av_packet_rescale_ts(packet, encoderContext->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_write_frame(outputContext, packet);
        // av_write_frame leaves the packet with its caller; releasing it before the check covers
        // the failure path too.
        av_packet_unref(packet);
        if (written < 0)
            return 0;
    }
}

bool AVIWriter::WriteMat(const cv::Mat& image, int frameNumber, bool grey)
{
    if (!headerWritten || !scalerContext || failed)
        return false;
    // An image refused here does not set failed: the file stays good and later frames can still be
    // written.
    if (!FillFrame(image, frameNumber, grey))
        return false;
    if (!EncodeFrame(frame)) {
        // A half-written file must not replace the target.
        failed = true;
        return false;
    }
    return true;
}

bool AVIWriter::Close()
{
    // With nothing open there is nothing to finish, so a second Close, or the destructor after
    // one, stops here.
    if (!outputContext && !encoderContext && !scalerContext && temporaryName.isEmpty())
        return false;
    bool ok = headerWritten && !failed;
    if (headerWritten) {
        // The flush is skipped after a failed write, but the trailer call is still made, since it
        // also frees what the muxer allocated for the header.
        if (ok && !EncodeFrame(nullptr))
            ok = false;
        if (av_write_trailer(outputContext) < 0)
            ok = false;
    }
    // Must come before Release, which frees the context holding pb. Buffered bytes are written out
    // here, so a full disk may show only now.
    if (fileOpened && avio_closep(&outputContext->pb) < 0)
        ok = false;
    fileOpened = false;
    // Copied because Release clears both names.
    const QString temporary = temporaryName;
    const QString target = targetName;
    Release();
    if (temporary.isEmpty())
        return ok;
    return SafeWrite_FinishTemporary(temporary, target, ok);
}

void AVIWriter::Discard()
{
    if (fileOpened)
        avio_closep(&outputContext->pb);
    fileOpened = false;
    const QString temporary = temporaryName;
    Release();
    if (!temporary.isEmpty())
        QFile::remove(temporary);
}

// Frees whatever Open got to and resets the state; pb must be closed before. sws_freeContext takes
// the pointer by value, so that one is cleared by hand, while the FFmpeg calls given an address
// clear theirs.
void AVIWriter::Release()
{
    if (outputContext)
        avformat_free_context(outputContext);
    outputContext = nullptr;
    avcodec_free_context(&encoderContext);
    sws_freeContext(scalerContext);
    scalerContext = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    headerWritten = false;
    failed = false;
    width = height = 0;
    targetName.clear();
    temporaryName.clear();
}
