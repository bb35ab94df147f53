/*
 * Encodes a moving test pattern with ffmpeg into a whole AVI beside the target, then finds where
 * each chunk of its movi list begins. It zeroes the data of the chunks just before the cut and
 * writes two copies from those same bytes, one ending at the cut and one possibly inside the chunk
 * there.
 */
#include "support/CutCapture.h"

#include <QFileInfo>
#include <QtEndian>

#include "support/ExternalTools.h"
#include "support/TestFiles.h"

bool CutCapture_Write(const CutCapture& capture, const QString& path, const QString& whole, QString& error)
{
    const QString encoded = QFileInfo(path).absolutePath() + QStringLiteral("/uncut-") + QFileInfo(path).fileName();
    const QStringList codec =
        capture.motionJpeg
            ? QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj444p"}
            : QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-bf", "3", "-g", "16"};
    const ExternalToolResult made = ExternalTool_Run(
        QStringLiteral("ffmpeg"),
        QStringList{"-v", "error", "-f", "lavfi", "-i",
                    QStringLiteral("testsrc2=size=%1x%2:rate=25").arg(capture.width).arg(capture.height), "-frames:v",
                    QString::number(capture.frames)}
            + codec + QStringList{"-y", encoded});
    if (made.exitCode != 0) {
        error = QString::fromUtf8(made.err);
        return false;
    }
    QByteArray bytes = TestFile_Read(encoded);
    // The chunks of the movi list as the muxer wrote them, one after another.
    const int movi = bytes.indexOf("movi");
    std::vector<int> chunks;
    // A step covers the 8-byte header, the data and the pad byte of an odd size: a chunk of 5
    // bytes advances p by 14. Without a movi list nothing is collected and the count check below
    // fails.
    for (int p = movi + 4; movi >= 0 && p + 8 <= bytes.size() && bytes.mid(p, 4) != "idx1";) {
        chunks.push_back(p);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + p + 4);
        p += 8 + int(size) + int(size & 1);
    }
    if (int(chunks.size()) <= capture.cutChunk || capture.cutChunk < capture.unwritten) {
        error = QStringLiteral("the encoded file holds %1 chunks").arg(chunks.size());
        return false;
    }
    for (int k = capture.cutChunk - capture.unwritten; k < capture.cutChunk; ++k) {
        const int at = chunks[size_t(k)];
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        // Only the data are cleared. The header keeps its id and size, so a reader can still step
        // to the next chunk.
        memset(bytes.data() + at + 8, 0, size);
    }
    const int cut = chunks[size_t(capture.cutChunk)];
    const quint32 cutSize = qFromLittleEndian<quint32>(bytes.constData() + cut + 4);
    // Half the data survive inside the chunk: a size of 1001 leaves its header and 500 bytes.
    if (!TestFile_Write(whole, bytes.left(cut))
        || !TestFile_Write(path, bytes.left(capture.insideChunk ? cut + 8 + int(cutSize / 2) : cut))) {
        error = QStringLiteral("cannot write the capture");
        return false;
    }
    return true;
}
