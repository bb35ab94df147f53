// Writes the seed corpora of the fuzz targets with the program's own writers
// (and ffmpeg, when present, for a compressed video with B-frames):
// FOLDER/<target>/... for every target.
#include "io/AVIWriter.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "io/SERWriter.h"
#include "RawHelperStandInScript.h"
#include "support/DngWriter.h"
#include "support/TestImages.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {
QString g_root;

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString Seed(const char* target, const char* name)
{
    QDir().mkpath(g_root + QLatin1Char('/') + QLatin1String(target));
    return g_root + QLatin1Char('/') + QLatin1String(target) + QLatin1Char('/') + QLatin1String(name);
}

bool WriteSer(const QString& path, int colorId, int type, int frames)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    const cv::Mat frame = TestImage_Ramp(6, 4, type);
    const int depth = CV_MAT_DEPTH(type) == CV_16U ? 16 : 8;
    if (!SER_WriteHeader(out, colorId, frame.cols, frame.rows, depth, frames))
        return false;
    for (int i = 0; i < frames; ++i)
        if (!SER_WriteFrame(out, frame))
            return false;
    return true;
}

bool WriteAvi(const QString& path, bool grey)
{
    AVIWriter writer;
    if (!writer.Open(QFile::encodeName(path).constData(), 8, 6, grey))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!writer.WriteMat(TestImage_Ramp(8, 6, grey ? CV_8UC1 : CV_8UC3) + cv::Scalar::all(40 * i), i, grey))
            return false;
    return writer.Close();
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vmq_fuzz_seeds FOLDER\n");
        return 2;
    }
    g_root = QFile::decodeName(argv[1]);
    bool ok = true;
    // Images of every kind the readers take, small and odd-sized.
    const struct {
        const char* name;
        int type;
    } images[] = {{"grey8.png", CV_8UC1}, {"colour16.png", CV_16UC3}, {"grey16.tif", CV_16UC1},
                  {"colour8.tif", CV_8UC3}, {"colour.jpg", CV_8UC3},  {"grey.jpg", CV_8UC1},
                  {"colour.bmp", CV_8UC3},  {"grey16.pgm", CV_16UC1}, {"colour.ppm", CV_8UC3}};
    for (const auto& i : images) {
        ok &= SaveMatToFile(TestImage_Ramp(7, 5, i.type), Seed("image", i.name), 1);
        ok &= SaveMatToFile(TestImage_Ramp(6, 4, i.type), Seed("fileslist", i.name), 1);
    }
    ok &= SaveMatToFits(TestImage_Ramp(7, 5, CV_16UC1), Seed("fits", "grey16.fits"), 1);
    ok &= SaveMatToFits(TestImage_Ramp(5, 3, CV_16UC3), Seed("fits", "colour16.fits"), 0);
    ok &= SaveMatToFits(TestImage_Ramp(4, 4, CV_16UC1), Seed("fileslist", "grey16.fits"), 1);

    ok &= WriteSer(Seed("ser", "mono8.ser"), 0, CV_8UC1, 3);
    ok &= WriteSer(Seed("ser", "bayer16.ser"), 8, CV_16UC1, 2);
    ok &= WriteSer(Seed("ser", "rgb8.ser"), 100, CV_8UC3, 2);
    ok &= WriteSer(Seed("ser", "bgr16.ser"), 101, CV_16UC3, 2);

    ok &= WriteAvi(Seed("avi", "grey.avi"), true);
    ok &= WriteAvi(Seed("avi", "colour.avi"), false);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!ffmpeg.isEmpty()) {
        // A compressed video whose frames come out of order (B-frames).
        const int result = QProcess::execute(
            ffmpeg, {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=16x12:rate=25"),
                     QStringLiteral("-frames:v"), QStringLiteral("5"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                     QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("5"),
                     Seed("avi", "bframes.avi")});
        ok &= result == 0;
    }

    const cv::Mat scene = Dng_TestSceneRGB(64, 48, 4095);
    DngOptions options;
    ok &= Dng_WriteCfa(Seed("raw", "cfa.dng"), Dng_MosaicRGGB(scene), options);
    options.asShotNeutral = true;
    options.orientation = 6;
    ok &= Dng_WriteCfa(Seed("raw", "neutral.dng"), Dng_MosaicRGGB(scene), options);
    DngOptions mono;
    mono.monochrome = true;
    cv::Mat grey(48, 64, CV_16UC1, cv::Scalar(1000));
    ok &= Dng_WriteCfa(Seed("raw", "mono.dng"), grey, mono);

    // The stand-in helper's scripts: sound, refused, impossible, cut short, crashed.
    ok &= WriteBytes(Seed("rawhelper", "sound.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 64, 48)));
    ok &= WriteBytes(Seed("rawhelper", "rotated.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 48, 64)));
    ok &= WriteBytes(Seed("rawhelper", "refused.dng"), QByteArray(1, char(RawHelperStandIn::Whole)) + StandIn_Reply(false, 0, 0));
    ok &= WriteBytes(Seed("rawhelper", "overflow.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 2147450910, 1431677591)));
    ok &= WriteBytes(Seed("rawhelper", "larger.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 1 << 20, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 128, 96)));
    ok &= WriteBytes(Seed("rawhelper", "short-memory.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 100, RawHelperStandIn::Whole,
                                   StandIn_Reply(true, 64, 48, 64, 48)));
    ok &= WriteBytes(Seed("rawhelper", "half.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 64 * 48 * 6, RawHelperStandIn::Half,
                                   StandIn_Reply(true, 64, 48, 64, 48)));
    ok &= WriteBytes(Seed("rawhelper", "abort.dng"),
                     StandIn_Script(StandIn_Reply(true, 64, 48), 0, RawHelperStandIn::Abort, QByteArray()));

    RawParameters raw;
    ok &= ParametersFile_SaveToFile(Seed("parameters", "raw.qr1"), RawParameters::sectionLine(), 9, raw.toValues(),
                                    RawParameters::keys());
    ok &= PointsFile_Write(Seed("parameters", "points.txt"), {QPointF(1, 2), QPointF(3.5, 4), QPointF(10, 20)});
    if (!ok)
        std::fprintf(stderr, "vmq_fuzz_seeds: a seed could not be written\n");
    return ok ? 0 : 1;
}
