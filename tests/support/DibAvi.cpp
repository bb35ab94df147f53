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

void Put64(QByteArray& bytes, quint64 value)
{
    char raw[8];
    qToLittleEndian(value, raw);
    bytes.append(raw, 8);
}

QByteArray Chunk(const char* id, const QByteArray& data, bool pad = true)
{
    QByteArray bytes(id, 4);
    Put32(bytes, quint32(data.size()));
    bytes += data;
    if (pad && data.size() % 2)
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
    size_t chunks = frames.size();
    for (const auto& d : layout.droppedBefore)
        chunks += size_t(d.second);

    // The header, given where the chunk index lies (its size does not depend on it).
    auto header = [&](quint64 chunkIndexAt, quint32 chunkIndexBytes) {
        QByteArray avih;
        for (quint32 v : {40000u, 0u, 0u, layout.index ? 0x10u : 0u, Field(layout.totalFrames, chunks), 0u, 1u,
                          frameBytes, quint32(width), quint32(height), 0u, 0u, 0u, 0u})
            Put32(avih, v);
        QByteArray strh("vidsDIB ", 8);
        for (quint32 v : {0u, 0u, 0u, 1u, 25u, 0u, Field(layout.streamLength, chunks), frameBytes, 0xffffffffu, 0u})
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
        QByteArray strl = Chunk("strh", strh) + Chunk("strf", strf);
        if (layout.superIndexListings > 0) {
            QByteArray indx;
            Put16(indx, 4);
            indx += char(0);
            indx += char(0);  // an index of indexes
            Put32(indx, quint32(layout.superIndexListings));
            indx += QByteArray("00db", 4);
            for (int k = 0; k < 3; ++k)
                Put32(indx, 0);
            for (int k = 0; k < layout.superIndexListings; ++k) {
                Put64(indx, chunkIndexAt);
                Put32(indx, chunkIndexBytes);
                Put32(indx, quint32(frames.size()));
            }
            strl += Chunk("indx", indx);
        }
        return List("hdrl", Chunk("avih", avih) + List("strl", strl));
    };
    const int hdrlBytes = header(0, 0).size();
    // File positions: "RIFF" size "AVI ", the header, "LIST" size "movi".
    const qint64 moviData = 12 + hdrlBytes + 12;

    QByteArray movi;
    QByteArray idx1;
    std::vector<quint32> framePlaces;  // where each frame's data begin in the file
    auto indexEntry = [&](const char* id, quint32 flags, quint32 size) {
        idx1 += QByteArray(id, 4);
        Put32(idx1, flags);
        Put32(idx1, quint32(4 + movi.size()));
        Put32(idx1, size);
    };
    auto before = [&](int k) {
        const auto bytes = layout.bytesBefore.find(k);
        if (bytes != layout.bytesBefore.end())
            movi += bytes->second;
        const auto change = layout.paletteBefore.find(k);
        if (change != layout.paletteBefore.end()) {
            QByteArray pc;
            pc += char(change->second.first);
            pc += char(change->second.entries.size() % 256);
            Put16(pc, 0);
            for (const cv::Vec3b& rgb : change->second.entries) {
                pc += char(rgb[0]);
                pc += char(rgb[1]);
                pc += char(rgb[2]);
                pc += '\0';
            }
            indexEntry("00pc", 0x100, quint32(pc.size()));  // no time of its own
            movi += Chunk("00pc", pc, layout.padBytes);
        }
        const auto dropped = layout.droppedBefore.find(k);
        if (dropped != layout.droppedBefore.end()) {
            for (int n = 0; n < dropped->second; ++n) {
                indexEntry("00db", 0, 0);
                movi += Chunk("00db", QByteArray(), layout.padBytes);
            }
        }
    };
    QByteArray data(int(frameBytes) + layout.tailBytes, '\0');
    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& frame = frames[k];
        if (frame.type() != type || frame.size() != first.size())
            return false;
        before(int(k));
        for (int y = 0; y < height; ++y)
            memcpy(data.data() + qsizetype(height - 1 - y) * stride, frame.ptr(y), size_t(width) * frame.elemSize());
        indexEntry("00db", 0x10, quint32(data.size()));  // key frame
        framePlaces.push_back(quint32(moviData + movi.size() + 8));
        movi += Chunk("00db", data, layout.padBytes);
    }
    before(int(frames.size()));
    quint64 chunkIndexAt = 0;
    quint32 chunkIndexBytes = 0;
    if (layout.superIndexListings > 0) {
        if (layout.chunkIndexPastEnd)
            framePlaces.push_back(0x7ffffff0u);
        QByteArray ix;
        Put16(ix, 2);
        ix += char(0);
        ix += char(1);  // an index of chunks
        Put32(ix, quint32(framePlaces.size()));
        ix += QByteArray("00db", 4);
        Put64(ix, 0);  // offsets from the start of the file
        Put32(ix, 0);
        for (quint32 place : framePlaces) {
            Put32(ix, place);
            Put32(ix, quint32(data.size()));
        }
        chunkIndexAt = quint64(moviData + movi.size());
        const QByteArray chunk = Chunk("ix00", ix);
        chunkIndexBytes = quint32(chunk.size());
        movi += chunk;
    }
    const QByteArray hdrl = header(chunkIndexAt, chunkIndexBytes);
    QByteArray moviList = List("movi", movi, layout.sizesUnwritten);
    if (layout.sizesAtStart)
        qToLittleEndian<quint32>(4, moviList.data() + 4);
    QByteArray body = QByteArray("AVI ", 4) + hdrl + moviList;
    if (layout.index)
        body += Chunk("idx1", idx1);
    QByteArray file("RIFF", 4);
    Put32(file, layout.sizesUnwritten ? 0u : (layout.sizesAtStart ? quint32(4 + hdrl.size()) : quint32(body.size())));
    file += body;

    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}
