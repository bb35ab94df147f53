/*
 * Makes synthetic raw pictures, writes them as uncompressed 16-bit DNG files, and reads PPM or PGM
 * pictures into OpenCV matrices. The writing path leads from an RGB scene through a Bayer mosaic
 * to Dng_WriteCfa, which gathers tag entries, works out all offsets and only then puts the file
 * together. Scenes hold red in channel 0 while Ppm_ReadAsBGR returns blue there, so comparing the
 * two needs a channel swap.
 */
#include "DngWriter.h"

#include <QFile>
#include <QByteArray>
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include <cstdint>
#include <vector>

namespace {
// The values are TIFF's own field type codes and go into the file unchanged.
enum Type : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SRATIONAL = 10 };

// One tag of the file's directory. The count is of values, not bytes: a single rational has count
// 1 but 8 bytes of data.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    QByteArray data;  // little-endian values
};

// Writes the low byte first whatever the machine's order, to match the "II" mark at the file's
// start.
void Put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}

Entry Shorts(uint16_t tag, std::initializer_list<uint16_t> values)
{
    Entry e{tag, SHORT, uint32_t(values.size()), {}};
    for (uint16_t v : values)
        Put16(e.data, v);
    return e;
}
Entry Longs(uint16_t tag, std::initializer_list<uint32_t> values)
{
    Entry e{tag, LONG, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        Put32(e.data, v);
    return e;
}
Entry Bytes(uint16_t tag, std::initializer_list<uint8_t> values)
{
    Entry e{tag, BYTE, uint32_t(values.size()), {}};
    for (uint8_t v : values)
        e.data.append(char(v));
    return e;
}
// The count includes the closing zero, as TIFF asks: "Quasin One" has 10 letters and spaces and a
// count of 11.
Entry Text(uint16_t tag, const char* text)
{
    Entry e{tag, ASCII, 0, QByteArray(text)};
    e.data.append('\0');
    e.count = uint32_t(e.data.size());
    return e;
}
Entry Rationals(uint16_t tag, uint16_t type, std::initializer_list<double> values)
{
    Entry e{tag, type, uint32_t(values.size()), {}};
    for (double v : values) {
        const int32_t denominator = 10000;
        Put32(e.data, uint32_t(int32_t(v * denominator + (v < 0 ? -0.5 : 0.5))));
        Put32(e.data, uint32_t(denominator));
    }
    return e;
}
}  // namespace

// No sample exceeds 0.7 of whiteLevel, so nothing clips: at 4095 the brightest is 2866. The same
// arguments give the same picture.
cv::Mat Dng_TestSceneRGB(int width, int height, int whiteLevel)
{
    cv::Mat scene(height, width, CV_16UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cv::Vec3w& p = scene.at<cv::Vec3w>(y, x);
            // Smooth ramps and a few patches, kept below the white level.
            const double fx = double(x) / width, fy = double(y) / height;
            double r = 0.1 + 0.6 * fx, g = 0.15 + 0.5 * fy, b = 0.2 + 0.3 * (1 - fx) * fy;
            if (x > width / 2 && y < height / 3) {
                r = 0.7;
                g = 0.2;
                b = 0.1;
            }
            if (x < width / 4 && y > height / 2)
                r = g = b = 0.45;
            p[0] = uint16_t(r * whiteLevel);
            p[1] = uint16_t(g * whiteLevel);
            p[2] = uint16_t(b * whiteLevel);
        }
    return scene;
}

cv::Mat Dng_MosaicRGGB(const cv::Mat& scene)
{
    cv::Mat mosaic(scene.rows, scene.cols, CV_16UC1);
    for (int y = 0; y < scene.rows; ++y)
        for (int x = 0; x < scene.cols; ++x) {
            // Even rows alternate red and green, odd rows green and blue. The pattern tag in
            // Dng_WriteCfa states this same order, so the two must change together.
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            mosaic.at<uint16_t>(y, x) = scene.at<cv::Vec3w>(y, x)[channel];
        }
    return mosaic;
}

// Takes only a non-empty 16-bit single-channel mosaic and returns false for anything else, before
// the file is touched.
bool Dng_WriteCfa(const QString& path, const cv::Mat& mosaic, const DngOptions& o)
{
    if (mosaic.type() != CV_16UC1 || mosaic.empty())
        return false;
    const uint32_t width = uint32_t(mosaic.cols), height = uint32_t(mosaic.rows);
    // All rows form one strip, whose byte count must fit in 32 bits.
    const uint32_t stripBytes = width * height * 2;

    std::vector<Entry> entries = {
        Longs(254, {0}),
        Longs(256, {width}),
        Longs(257, {height}),
        Shorts(258, {16}),
        Shorts(259, {1}),
        Shorts(262, {uint16_t(o.monochrome ? 34892 : 32803)}),  // linear raw or colour filter array
        Text(271, "Velmor"),
        Text(272, "Quasin One"),
        Longs(273, {0}),  // strip offset, patched below
        Shorts(277, {1}),
        Longs(278, {height}),
        Longs(279, {stripBytes}),
        Shorts(284, {1}),
        Rationals(33434, RATIONAL, {0.004}),  // exposure time
        Rationals(33437, RATIONAL, {5.6}),    // f-number
        Rationals(37386, RATIONAL, {135.0}),  // focal length
        Bytes(50706, {1, 4, 0, 0}),
        Text(50708, "Velmor Quasin One"),
        Longs(50714, {uint32_t(o.blackLevel)}),
        Longs(50717, {uint32_t(o.whiteLevel)}),
        Shorts(50778, {21}),  // D65
    };
    // A single channel needs a 1 x 1 colour matrix and no filter pattern; three colours need the 2
    // x 2 pattern and nine matrix values.
    if (o.monochrome) {
        entries.push_back(Rationals(50721, SRATIONAL, {1.0}));
    } else {
        entries.push_back(Shorts(33421, {2, 2}));
        entries.push_back(Bytes(33422, {0, 1, 1, 2}));  // R G / G B
        entries.push_back(Rationals(50721, SRATIONAL, {0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.6}));
    }
    // Zero or less leaves the orientation tag out altogether.
    if (o.orientation > 0)
        entries.push_back(Shorts(274, {uint16_t(o.orientation)}));
    if (o.asShotNeutral)
        entries.push_back(Rationals(50728, RATIONAL, {o.neutral[0], o.neutral[1], o.neutral[2]}));
    // TIFF wants tags in ascending order, and the optional ones above were appended out of turn.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    // Header, IFD, values that do not fit in four bytes, then the strip.
    const uint32_t ifdOffset = 8;
    // A 2-byte count, 12 bytes an entry and the 4-byte link to a next directory: 24 entries take
    // 294 bytes.
    const uint32_t ifdSize = 2 + uint32_t(entries.size()) * 12 + 4;
    uint32_t valueOffset = ifdOffset + ifdSize;
    QByteArray values;
    for (const Entry& e : entries)
        if (e.data.size() > 4)
            values.append(e.data.size() % 2 ? e.data + QByteArray(1, '\0') : e.data);
    const uint32_t stripOffset = valueOffset + uint32_t(values.size());
    // The placeholder already held 4 bytes, so filling in the offset moves nothing computed above.
    for (Entry& e : entries)
        if (e.tag == 273)
            e.data = QByteArray(), Put32(e.data, stripOffset);

    QByteArray file("II");
    Put16(file, 42);
    Put32(file, ifdOffset);
    Put16(file, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        Put16(file, e.tag);
        Put16(file, e.type);
        Put32(file, e.count);
        if (e.data.size() > 4) {
            Put32(file, valueOffset);
            // Must advance by the same rounding and in the same order as the loop that filled
            // values, or the offsets would point at the wrong data.
            valueOffset += uint32_t(e.data.size() + e.data.size() % 2);
        } else {
            // Values of up to 4 bytes sit in the offset field itself, from its first byte on, with
            // zeros behind.
            file.append(e.data + QByteArray(4 - e.data.size(), '\0'));
        }
    }
    Put32(file, 0);
    file.append(values);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            Put16(file, mosaic.at<uint16_t>(int(y), int(x)));

    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// Reads binary PPM (P6) or PGM (P5) of 8 or 16 bits and returns an empty matrix when the file
// cannot be opened, its header is incomplete or samples are missing.
cv::Mat Ppm_ReadAsBGR(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return cv::Mat();
    const QByteArray bytes = in.readAll();
    // "P6", width, height, maximum, one white-space byte, then the samples.
    int field = 0, values[3] = {0, 0, 0};
    int pos = 2;
    const bool grey = bytes.startsWith("P5");
    if (!grey && !bytes.startsWith("P6"))
        return cv::Mat();
    while (field < 3 && pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n')
                ++pos;
        } else if (c >= '0' && c <= '9') {
            int v = 0;
            while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9')
                v = v * 10 + (bytes[pos++] - '0');
            values[field++] = v;
            // Leaves pos on the byte right after the number. After the maximum exactly one byte
            // may be skipped, since the first sample can itself look like white space or a digit.
            continue;
        }
        ++pos;
    }
    ++pos;  // the single white-space byte after the maximum
    const int width = values[0], height = values[1], wide = values[2] > 255;
    const int channels = grey ? 1 : 3;
    // Computed in 64 bits, so that large dimensions are compared with the file's size without
    // wrapping.
    const qint64 need = qint64(width) * height * channels * (wide ? 2 : 1);
    if (field < 3 || width <= 0 || height <= 0 || pos + need > bytes.size())
        return cv::Mat();
    cv::Mat rgb(height, width, CV_MAKETYPE(wide ? CV_16U : CV_8U, channels));
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + pos;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x) {
            if (wide) {
                // 16-bit samples are stored high byte first: 0x12 0x34 reads as 0x1234.
                rgb.ptr<uint16_t>(y)[x] = uint16_t(p[0] << 8 | p[1]);
                p += 2;
            } else {
                rgb.ptr<uint8_t>(y)[x] = *p++;
            }
        }
    cv::Mat bgr;
    // A grey picture is copied into three equal channels, so callers get three either way; the
    // sample depth stays as read.
    cv::cvtColor(rgb, bgr, grey ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
    return bgr;
}

// A 64 x 48 picture with a 12-bit range, whose strip takes 6144 bytes.
bool Dng_WriteSmallRggb(const QString& path)
{
    return Dng_WriteCfa(path, Dng_MosaicRGGB(Dng_TestSceneRGB(64, 48, 4095)), DngOptions());
}
