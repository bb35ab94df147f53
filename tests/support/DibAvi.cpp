#include "support/DibAvi.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {
void Put32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void Put16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

QByteArray Chunk(const char* id, const QByteArray& data)
{
    QByteArray bytes(id, 4);
    Put32(bytes, quint32(data.size()));
    bytes += data;
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

QByteArray List(const char* type, const QByteArray& data, bool sizeUnwritten = false)
{
    QByteArray bytes("LIST", 4);
    Put32(bytes, sizeUnwritten ? 0u : quint32(data.size() + 4));
    bytes += QByteArray(type, 4) + data;
    return bytes;
}

quint32 Field(long long value, size_t written)
{
    return quint32(value < 0 ? (long long)written : value);
}
}  // namespace

bool DibAvi_Write(const QString& path, const std::vector<cv::Mat>& frames, const DibAviLayout& layout)
{
    if (frames.empty())
        return false;
    const cv::Mat& first = frames.front();
    const int type = first.type();
    if (type != CV_8UC1 && type != CV_8UC3)
        return false;
    const int bits = type == CV_8UC1 ? 8 : 24;
    const int width = first.cols, height = first.rows;
    const int stride = (width * bits / 8 + 3) & ~3;
    const quint32 frameBytes = quint32(stride) * quint32(height);

    QByteArray avih;
    for (quint32 v : {40000u, 0u, 0u, layout.index ? 0x10u : 0u, Field(layout.totalFrames, frames.size()), 0u, 1u,
                      frameBytes, quint32(width), quint32(height), 0u, 0u, 0u, 0u})
        Put32(avih, v);
    QByteArray strh("vidsDIB ", 8);
    for (quint32 v : {0u, 0u, 0u, 1u, 25u, 0u, Field(layout.streamLength, frames.size()), frameBytes, 0xffffffffu, 0u})
        Put32(strh, v);
    for (int v : {0, 0, width, height})
        Put16(strh, quint16(v));
    QByteArray strf;
    Put32(strf, 40);
    Put32(strf, quint32(width));
    Put32(strf, quint32(height));  // positive: rows bottom-up
    Put16(strf, 1);
    Put16(strf, quint16(bits));
    for (quint32 v : {0u, frameBytes, 0u, 0u, bits == 8 ? 256u : 0u, 0u})
        Put32(strf, v);
    if (bits == 8) {
        for (int k = 0; k < 256; ++k) {
            const cv::Vec3b rgb = layout.palette.empty() ? cv::Vec3b(uchar(k), uchar(k), uchar(k))
                                                         : layout.palette[size_t(k) % layout.palette.size()];
            strf += char(rgb[2]);
            strf += char(rgb[1]);
            strf += char(rgb[0]);
            strf += '\0';
        }
    }
    const QByteArray hdrl =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));

    QByteArray movi;
    QByteArray idx1;
    QByteArray data(int(frameBytes), '\0');
    for (const cv::Mat& frame : frames) {
        if (frame.type() != type || frame.size() != first.size())
            return false;
        for (int y = 0; y < height; ++y)
            memcpy(data.data() + qsizetype(height - 1 - y) * stride, frame.ptr(y), size_t(width) * frame.elemSize());
        idx1 += QByteArray("00db", 4);
        Put32(idx1, 0x10);  // key frame
        Put32(idx1, quint32(4 + movi.size()));
        Put32(idx1, frameBytes);
        movi += Chunk("00db", data);
    }
    QByteArray body = QByteArray("AVI ", 4) + hdrl + List("movi", movi, layout.sizesUnwritten);
    if (layout.index)
        body += Chunk("idx1", idx1);
    QByteArray file("RIFF", 4);
    Put32(file, layout.sizesUnwritten ? 0u : quint32(body.size()));
    file += body;

    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}
