/*
 * Turns equal-sized frames into an animated GIF that is built in memory and written in one go. The
 * encoder needs Begin, then WriteFrame for each frame, then End, which joins the byte pieces kept
 * so far. A frame is dithered to packed values of at most 255 colours, gets its own palette and is
 * LZW-coded, with pixels unchanged since the previous frame left transparent. GifFileWriter runs
 * this on one worker thread fed by a locked queue, and Finish drains that queue before it touches
 * the encoder.
 */
#include "io/GifEncoder.h"

#include "io/GifCanvas.h"
#include "io/SafeFile.h"

#include <QFile>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

// For a depth d the three entries add up to d: depth 8 splits into 3, 3 and 2 bits, depth 16 into
// 5, 6 and 5.
const int GifEncoder::redBits[17] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
const int GifEncoder::greenBits[17] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6};
const int GifEncoder::blueBits[17] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};

namespace {
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
const int kLzwMaxCode = 4095;
const std::uint32_t kGenerationLimit = 1u << 20;

void PutLE16(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t((value >> 8) & 0xFF));
}

int BitLength(unsigned value)
{
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Scales an 8-bit value so that a shift by 16 - bits leaves the field. For 5 bits the factor is
// 249: 255 becomes 63495, and 63495 >> 11 is 31, still 31 with the largest dither of 1920 added.
int Multiplier(int bits)
{
    if (bits <= 0)
        return 0;
    return int(257.0f * float(255 - ((1 << (8 - bits)) - 1)) / 255.0f);
}

// A b-bit channel field back to 8 bits by repeating its bits.
int ExpandChannel(unsigned value, int bits)
{
    if (bits <= 0)
        return 0;
    unsigned c = value << (8 - bits);
    c = c | (c >> bits) | (c >> (2 * bits)) | (c >> (3 * bits));
    return int(c & 0xFF);
}
}  // namespace

GifEncoder::GifEncoder() = default;

GifEncoder::~GifEncoder()
{
    Free();
}

// Begin, End and a failed frame all come here, so a new GIF never compares its first frame with an
// old one.
void GifEncoder::Free()
{
    ready = false;
    pieces.clear();
    pieces.shrink_to_fit();
    previous = FrameRecord();
    current = FrameRecord();
    colorUsed = {};
    paletteIndex = {};
    lzwTable = {};
    quantTable = {};
    quantTableDepth = -1;
    codeBytes = {};
    framesSubmitted = 0;
}

bool GifEncoder::Begin(int w, int h)
{
    Free();
    // The format's 16-bit sides, and no canvas the player would refuse.
    if (w < 1 || w > 65535 || h < 1 || h > 65535 || !GifCanvas_Plays(w, h))
        return false;
    width = w;
    height = h;
    try {
        lzwTable.assign(size_t(4096) * 256, 0);
        lzwGeneration = 1;
        quantTable.assign(size_t(3) * 16 * 256, 0);
        colorUsed.assign(65537, 0);
        paletteIndex.assign(65537, 0);
        previous.pixels.assign(size_t(w) * h, 0);
        current.pixels.assign(size_t(w) * h, 0);
        codeBytes.reserve(size_t(w) * h * 3 / 2 + 1076);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    std::vector<std::uint8_t> head;
    head.reserve(32);
    const char* signature = "GIF89a";
    head.insert(head.end(), signature, signature + 6);
    PutLE16(head, w);
    PutLE16(head, h);
    head.push_back(0x70);  // no global table, colour resolution 8 bits
    head.push_back(0);
    head.push_back(0);
    const std::uint8_t loop[19] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    head.insert(head.end(), loop, loop + 19);
    pieces.push_back(std::move(head));
    ready = true;
    return true;
}

// Fills current.pixels with packed values, red in the lowest bits, then green, then blue, and
// returns how many different ones occur. The caller must first clear 1 << d marks of colorUsed, or
// stale ones are counted.
int GifEncoder::QuantizeAtDepth(const std::uint8_t* rgba, int pitch, int d)
{
    // Per channel, dither entry and 8-bit value: the quantised field in place,
    // made again only when the depth changes.
    std::uint16_t* table = quantTable.data();
    if (quantTableDepth != d) {
        const int rb = redBits[d], gb = greenBits[d], bb = blueBits[d];
        const int bits[3] = {rb, gb, bb};
        const int shifts[3] = {0, rb, rb + gb};
        for (int c = 0; c < 3; ++c) {
            const int b = bits[c];
            const int m = Multiplier(b);
            for (int e = 0; e < 16; ++e) {
                // The thresholds spread over one quantisation step: for b = 5 the step is 2048 and
                // they run from 0 to 1920 by 128.
                const int dither = (e * 4096) >> b;
                for (int v = 0; v < 256; ++v) {
                    const int q = std::min(v * m + dither, 65535) >> (16 - b);
                    table[(c * 16 + e) * 256 + v] = b ? std::uint16_t(q << shifts[c]) : std::uint16_t(0);
                }
            }
        }
        quantTableDepth = d;
    }
    std::uint8_t* used = colorUsed.data();
    for (int y = 0; y < height; ++y) {
        // A negative pitch takes the rows bottom up, with rgba still at the lowest address of the
        // buffer.
        const std::uint8_t* row = pitch >= 0 ? rgba + size_t(y) * pitch : rgba + size_t(height - 1 - y) * size_t(-pitch);
        std::uint32_t* out = current.pixels.data() + size_t(y) * width;
        const int* bayerRow = kBayer[y & 3];
        for (int x = 0; x < width; ++x) {
            const std::uint16_t* entry = table + bayerRow[x & 3] * 256;
            const std::uint8_t* p = row + size_t(x) * 4;
            const std::uint32_t packed = std::uint32_t(entry[p[0]] | entry[16 * 256 + p[1]] | entry[32 * 256 + p[2]]);
            out[x] = packed;
            used[packed] = 1;
        }
    }
    int count = 0;
    const int values = 1 << d;
    for (int i = 0; i < values; ++i)
        count += used[i];
    return count;
}

// Tries falling depths until fewer than 256 values occur, as palette index 0 is kept for
// transparency. A pitch of 0 means tightly packed rows. A failed compression frees the encoder, so
// later frames are refused too.
bool GifEncoder::WriteFrame(const std::uint8_t* rgba, int delay, int maxDepth, int pitch)
{
    if (!ready || !rgba)
        return false;
    maxDepth = std::clamp(maxDepth, 1, 16);
    if (pitch == 0)
        pitch = width * 4;
    // The search starts near the last frame's depth, higher when that frame used few colours:
    // depth 8 with 40 colours allows a start at 12, with 200 colours at 8.
    int depth = std::min(maxDepth, previous.depth + 160 / std::max(1, previous.colorCount));
    depth = std::max(depth, 1);
    int count = 0;
    for (;;) {
        std::memset(colorUsed.data(), 0, size_t(1) << depth);
        count = QuantizeAtDepth(rgba, pitch, depth);
        if (count < 256 || depth <= 1)
            break;
        --depth;
    }
    current.depth = depth;
    current.colorCount = count;
    current.rBits = redBits[depth];
    current.gBits = greenBits[depth];
    current.bBits = blueBits[depth];
    std::vector<std::uint8_t> piece;
    try {
        if (!CompressFrame(delay, current, piece)) {
            Free();
            return false;
        }
        pieces.push_back(std::move(piece));
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    // Only now, since CompressFrame compares current with previous; the older buffer is then
    // reused for the next frame.
    std::swap(previous, current);
    ++framesSubmitted;
    return true;
}

// Codes are packed lowest bit first; after each call fewer than 8 bits stay in bitBuffer for the
// next code.
void GifEncoder::PutBits(int codeWidth, int code)
{
    bitBuffer |= std::uint64_t(unsigned(code)) << bitCount;
    bitCount += codeWidth;
    while (bitCount >= 8) {
        codeBytes.push_back(std::uint8_t(bitBuffer & 0xFF));
        bitBuffer >>= 8;
        bitCount -= 8;
    }
}

void GifEncoder::FlushBits()
{
    if (bitCount > 0)
        codeBytes.push_back(std::uint8_t(bitBuffer & 0xFF));
    bitBuffer = 0;
    bitCount = 0;
}

// Relies on colorUsed still holding the marks of the last QuantizeAtDepth call, and on previous
// being the frame written before this one.
bool GifEncoder::CompressFrame(int delay, const FrameRecord& frame, std::vector<std::uint8_t>& piece)
{
    if (!ready)
        return false;
    piece.clear();
    piece.reserve(size_t(width) * height * 3 / 2 + 1076);

    // Palette: index 0 is the transparent black; used values in increasing order.
    const int values = 1 << frame.depth;
    int n = 0;
    std::vector<std::uint8_t> colors(3 * 256, 0);
    for (int v = 0; v < values; ++v) {
        if (!colorUsed[v])
            continue;
        ++n;
        paletteIndex[v] = std::uint8_t(n);
        const unsigned r = unsigned(v) & ((1u << frame.rBits) - 1);
        const unsigned g = (unsigned(v) >> frame.rBits) & ((1u << frame.gBits) - 1);
        const unsigned b = (unsigned(v) >> (frame.rBits + frame.gBits)) & ((1u << frame.bBits) - 1);
        colors[3 * n] = std::uint8_t(ExpandChannel(r, frame.rBits));
        colors[3 * n + 1] = std::uint8_t(ExpandChannel(g, frame.gBits));
        colors[3 * n + 2] = std::uint8_t(ExpandChannel(b, frame.bBits));
    }
    // Index 0 needs an entry too, so 4 colours take 3 bits and a table of 8. GIF allows no LZW
    // code size below 2.
    const int tableBits = std::max(2, BitLength(unsigned(n)));
    const int tableSize = 1 << tableBits;

    // The flags 0x05 leave the frame in place for the next one and turn transparency on; index 0
    // for unchanged pixels depends on both.
    const std::uint8_t gce[4] = {0x21, 0xF9, 4, 0x05};
    piece.insert(piece.end(), gce, gce + 4);
    PutLE16(piece, delay);
    piece.push_back(0);  // transparent index
    piece.push_back(0);
    piece.push_back(0x2C);
    PutLE16(piece, 0);
    PutLE16(piece, 0);
    PutLE16(piece, width);
    PutLE16(piece, height);
    piece.push_back(std::uint8_t(0x80 + (tableBits - 1)));
    piece.insert(piece.end(), colors.begin(), colors.begin() + 3 * tableSize);
    piece.push_back(std::uint8_t(tableBits));

    // Equal packed values mean equal colours only when both frames split their bits alike.
    const bool sameBits = frame.rBits == previous.rBits && frame.gBits == previous.gBits &&
                          frame.bBits == previous.bBits;
    const std::uint32_t* pixels = frame.pixels.data();
    const std::uint32_t* before = previous.pixels.data();
    auto indexAt = [&](size_t i) -> int {
        if (sameBits && pixels[i] == before[i])
            return 0;
        return paletteIndex[pixels[i]];
    };

    const int clearCode = tableSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    const int initialWidth = tableBits + 1;
    // Entries hold their generation above a 12-bit code, so raising it empties the dictionary
    // without touching the table. The table is wiped only when the counter reaches its 20-bit
    // limit.
    auto resetDictionary = [&]() {
        if (++lzwGeneration >= kGenerationLimit) {
            std::fill(lzwTable.begin(), lzwTable.end(), 0u);
            lzwGeneration = 1;
        }
    };
    codeBytes.clear();
    bitBuffer = 0;
    bitCount = 0;
    resetDictionary();
    int nextFree = firstFree;
    int codeWidth = initialWidth;
    PutBits(codeWidth, clearCode);
    const size_t total = size_t(width) * height;
    int prefix = indexAt(0);
    const std::uint32_t stamp = lzwGeneration << 12;
    std::uint32_t currentStamp = stamp;
    std::uint32_t* dictionary = lzwTable.data();
    for (size_t i = 1; i < total; ++i) {
        const int k = indexAt(i);
        const size_t slot = size_t(prefix) * 256 + size_t(k);
        const std::uint32_t entry = dictionary[slot];
        if ((entry & ~0xFFFu) == currentStamp) {
            prefix = int(entry & 0xFFF);
            continue;
        }
        PutBits(codeWidth, prefix);
        if (nextFree <= kLzwMaxCode) {
            dictionary[slot] = currentStamp | std::uint32_t(nextFree);
            // The width follows the entry just added: with a table of 4 colours codes start at 3
            // bits, and adding entry 8 raises the next code to 4, in step with a decoder one entry
            // behind.
            codeWidth = BitLength(unsigned(nextFree));
            ++nextFree;
        } else {
            // Code 4095 has been given out, so a clear code, still 12 bits wide, restarts the
            // dictionary on both sides.
            PutBits(codeWidth, clearCode);
            resetDictionary();
            currentStamp = lzwGeneration << 12;
            nextFree = firstFree;
            codeWidth = initialWidth;
        }
        prefix = k;
    }
    PutBits(std::min(codeWidth, 12), prefix);
    // Reading the last prefix makes the decoder add its pending entry, so the end code takes the
    // width of nextFree itself, at most 12 bits.
    PutBits(std::min(BitLength(unsigned(nextFree)), 12), endCode);
    FlushBits();

    // A sub-block's length is one byte: 600 bytes go out as 255, 255 and 90, and the 0 after the
    // loop ends the data.
    for (size_t at = 0; at < codeBytes.size(); at += 255) {
        const size_t length = std::min<size_t>(255, codeBytes.size() - at);
        piece.push_back(std::uint8_t(length));
        piece.insert(piece.end(), codeBytes.begin() + long(at), codeBytes.begin() + long(at + length));
    }
    piece.push_back(0);
    piece.shrink_to_fit();
    return true;
}

// Empty when the encoder is not ready or memory runs out; it is freed either way and needs a new
// Begin.
std::vector<std::uint8_t> GifEncoder::End()
{
    std::vector<std::uint8_t> file;
    if (!ready) {
        Free();
        return file;
    }
    size_t size = 1;
    for (const auto& piece : pieces)
        size += piece.size();
    try {
        file.reserve(size);
        for (const auto& piece : pieces)
            file.insert(file.end(), piece.begin(), piece.end());
        file.push_back(0x3B);
    } catch (const std::bad_alloc&) {
        file.clear();
    }
    Free();
    return file;
}

// The delay is in hundredths of a second, rounded down: 30 frames a second give 3, and rates above
// 100 give 1.
int GifDelayForFps(int fps)
{
    if (fps <= 0)
        return 10;
    return std::max(1, 100 / fps);
}

GifFileWriter::~GifFileWriter()
{
    Cancel();
}

bool GifFileWriter::Begin(int w, int h, int maxBitDepth, int fps)
{
    Cancel();
    if (!encoder.Begin(w, h))
        return false;
    width = w;
    height = h;
    maxDepth = std::min(maxBitDepth, 16);
    delay = GifDelayForFps(fps);
    closed = false;
    cancelled = false;
    failed = false;
    active = true;
    worker = Calculate::Parallel_Run([this]() { Work(); });
    return true;
}

// Only the cv::Mat header is queued, so the caller must not overwrite the pixels in place
// afterwards. A frame of another size or channel count is skipped with true; false means that no
// GIF is active or the worker failed.
bool GifFileWriter::Add(const cv::Mat& frame)
{
    if (!active)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed)
            return false;
        const int channels = frame.channels();
        if (frame.empty() || frame.cols != width || frame.rows != height ||
            (channels != 1 && channels != 3 && channels != 4))
            return true;
        queue.push_back(frame);
    }
    wake.notify_one();
    return true;
}

void GifFileWriter::Work()
{
    cv::Mat rgba(height, width, CV_8UC4, cv::Scalar::all(0));
    cv::Mat eight;
    for (;;) {
        cv::Mat frame;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this]() { return cancelled || closed || !queue.empty(); });
            // When closed is set the queue is still drained first; cancelled drops what is left.
            if (cancelled || queue.empty())
                return;
            frame = std::move(queue.front());
            queue.pop_front();
        }
        bool written = false;
        try {
            const int channels = frame.channels();
            // 16-bit samples are scaled down: 40000 gives 156, and 65535 rounds to 256 and
            // saturates at 255.
            if (frame.depth() == CV_8U)
                eight = frame;
            else
                frame.convertTo(eight, CV_MAKETYPE(CV_8U, channels), 1.0 / 256.0);
            const int code = channels == 3   ? cv::COLOR_BGR2RGBA
                             : channels == 4 ? cv::COLOR_BGRA2RGBA
                                             : cv::COLOR_GRAY2RGBA;
            cv::cvtColor(eight, rgba, code);
            written = encoder.WriteFrame(rgba.ptr(), delay, maxDepth, width * 4);
        } catch (...) {
            written = false;
        }
        if (!written) {
            std::lock_guard<std::mutex> lock(mutex);
            failed = true;
            queue.clear();
            return;
        }
    }
}

void GifFileWriter::StopWorker(bool cancel)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        if (cancel)
            cancelled = true;
    }
    wake.notify_all();
    // The mutex must be free during this wait, as the worker takes it to see the flags and leave.
    worker.Wait();
    std::lock_guard<std::mutex> lock(mutex);
    queue.clear();
    active = false;
}

void GifFileWriter::Cancel()
{
    if (!active)
        return;
    StopWorker(true);
    encoder.Free();
}

// Blocks until the queued frames are encoded. The run is over whatever the result, so another
// Finish needs a new Begin.
bool GifFileWriter::Finish(const QString& fileName, QString* reason)
{
    const auto failure = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!active)
        return failure(QStringLiteral("no GIF was begun"));
    StopWorker(false);
    if (failed || encoder.FramesSubmitted() == 0) {
        encoder.Free();
        return failure(failed ? QStringLiteral("the GIF encoder failed") : QStringLiteral("no frame to write"));
    }
    const std::vector<std::uint8_t> data = encoder.End();
    if (data.empty())
        return failure(QStringLiteral("not enough memory for the GIF"));
    if (data.size() > size_t(std::numeric_limits<int>::max()))
        return failure(QStringLiteral("a GIF of more than 2 GB is not written"));
    // fromRawData does not copy, so data must outlive the call; the length is passed as an int,
    // hence the limit above.
    return SafeWrite_Bytes(fileName, QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), int(data.size())),
                           reason);
}

bool CreateGIFfromMats(const std::vector<cv::Mat>& frames, const QString& fileName, int maxBitDepth, int fps,
                       QString* reason)
{
    if (frames.empty()) {
        if (reason)
            *reason = QStringLiteral("no frame to write");
        return false;
    }
    GifFileWriter writer;
    if (!writer.Begin(frames.front().cols, frames.front().rows, maxBitDepth, fps)) {
        if (reason)
            *reason = GifFileWriter::RefusedSize(frames.front().cols, frames.front().rows);
        return false;
    }
    // After a refused frame Finish is still called, to stop the worker and give the reason.
    for (const cv::Mat& frame : frames)
        if (!writer.Add(frame))
            break;
    return writer.Finish(fileName, reason);
}

QString GifFileWriter::RefusedSize(int width, int height)
{
    return QStringLiteral("the GIF encoder refuses frames of %1 x %2 pixels").arg(width).arg(height);
}
