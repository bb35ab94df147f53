/*
 * Runs command-line tools and Python scripts as child processes and turns what they print or write
 * into frames, pairs, text or images. Most go through one runner that looks the program up, waits
 * with a time limit and collects both output streams; short inline scripts have a simpler path
 * that keeps only standard output. Failures come back as empty results, with a reason where the
 * caller passes an error string. The two digest functions build the same line format, so a decoded
 * file and a matrix in memory compare as plain strings.
 */
#include "ExternalTools.h"

#include "io/ImageFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

QString ExternalTool_Find(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

ExternalToolResult ExternalTool_Run(const QString& name, const QStringList& arguments, int timeoutMs)
{
    // Returned as it stands, not started and with exit code -1, when the program is missing or
    // does not start.
    ExternalToolResult result;
    const QString program = ExternalTool_Find(name);
    if (program.isEmpty())
        return result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    // The child sees the end of its input at once, so a tool that reads standard input does not
    // wait for us until the timeout.
    process.closeWriteChannel();
    // On a timeout the second wait reaps the killed child. The result then says started but keeps
    // exit code -1, so callers must check both.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // After a crash exitCode() means nothing, so -1 stands in for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The raw output has no headers, so width, height and pixel format alone decide where each frame
// ends; they must match the video. Passthrough stops ffmpeg from repeating or dropping frames to
// hold a steady rate.
std::vector<cv::Mat> Ffmpeg_DecodeFrames(const QString& video, const QString& pixelFormat, int width, int height,
                                         const QString& scalerFlags)
{
    std::vector<cv::Mat> frames;
    // Frames that do not decode are left out, however many there are.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-max_error_rate"),
                          QStringLiteral("1"), QStringLiteral("-i"), video, QStringLiteral("-an"),
                          QStringLiteral("-vsync"), QStringLiteral("passthrough")};
    if (!scalerFlags.isEmpty())
        arguments << QStringLiteral("-sws_flags") << scalerFlags;
    arguments << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << pixelFormat
              << QStringLiteral("-");
    const ExternalToolResult run = ExternalTool_Run(QStringLiteral("ffmpeg"), arguments);
    if (!run.started || run.exitCode != 0)
        return frames;
    // Every format but "gray" counts as three bytes a pixel: a 64 x 48 "bgr24" frame takes 64 * 48
    // * 3 = 9216 bytes.
    const int channels = pixelFormat == QLatin1String("gray") ? 1 : 3;
    const size_t frameBytes = size_t(width) * height * channels;
    // With a frame size of zero the loop below would never advance.
    if (frameBytes == 0)
        return frames;
    // An incomplete frame at the end is left out: 20000 bytes at 9216 a frame give two frames, and
    // 1568 bytes are ignored.
    for (size_t offset = 0; offset + frameBytes <= size_t(run.out.size()); offset += frameBytes) {
        // Made anew on each pass, because copies of a cv::Mat share their pixels; one matrix
        // reused here would leave every entry showing the last frame.
        cv::Mat frame(height, width, CV_8UC(channels));
        memcpy(frame.data, run.out.constData() + offset, frameBytes);
        frames.push_back(frame);
    }
    return frames;
}

QList<QPair<QString, QString>> Ffprobe_Entries(const QString& file, const QStringList& extraArguments)
{
    QList<QPair<QString, QString>> entries;
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    arguments << extraArguments << QStringLiteral("-of") << QStringLiteral("default=noprint_wrappers=1") << file;
    const ExternalToolResult run = ExternalTool_Run(QStringLiteral("ffprobe"), arguments);
    if (!run.started || run.exitCode != 0)
        return entries;
    for (const QByteArray& line : run.out.split('\n')) {
        // Only the first equals sign splits, so a value may hold more of them: "TAG:title=a=b"
        // gives "TAG:title" and "a=b".
        const int equal = line.indexOf('=');
        if (equal > 0)
            entries.append({QString::fromUtf8(line.left(equal)), QString::fromUtf8(line.mid(equal + 1)).trimmed()});
    }
    return entries;
}

namespace {

// Debian's python3-pil and python3-opencv live in the system interpreter,
// which may not be the first python3 on PATH.
QString SystemPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

} // namespace

QString SystemPython_Output(const QString& script, const QStringList& arguments)
{
    QProcess process;
    process.start(SystemPython(), QStringList{QStringLiteral("-c"), script} + arguments);
    // Also false when the interpreter did not start. A script still running after a minute is
    // killed as the QProcess goes out of scope.
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

QStringList Astropy_Verify(const QStringList& paths)
{
    // Each path has its own try, so one bad file does not stop the rest, and the message is folded
    // onto one line to keep one line for each path. The filter turns warnings into exceptions,
    // which makes them count as failures.
    const QString out = SystemPython_Output(QStringLiteral("import sys, warnings\n"
                                                           "from astropy.io import fits\n"
                                                           "warnings.simplefilter('error')\n"
                                                           "for path in sys.argv[1:]:\n"
                                                           "    try:\n"
                                                           "        with fits.open(path) as h:\n"
                                                           "            h.verify('exception')\n"
                                                           "        print('ok')\n"
                                                           "    except Exception as e:\n"
                                                           "        print('not ok: ' + ' '.join(str(e).split()))\n"),
                                            paths);
    // Splitting an empty string would give a list of one empty line, not an empty list.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

cv::Mat SystemPython_ImageThroughScript(const QString& folder, const QByteArray& script, const cv::Mat& image,
                                        const QStringList& arguments, QString& error)
{
    const QString in = folder + QStringLiteral("/script_in.png"), out = folder + QStringLiteral("/script_out.png");
    const QString scriptPath = folder + QStringLiteral("/script.py");
    QFile file(scriptPath);
    if (!SaveMatToFile(image, in, 1) || !file.open(QIODevice::WriteOnly) || file.write(script) < 0) {
        error = QStringLiteral("cannot write the inputs");
        return cv::Mat();
    }
    // Closing flushes the script to disk before the interpreter reads it.
    file.close();
    // The script finds the input picture in sys.argv[1], the output path in sys.argv[2] and the
    // caller's arguments after them.
    const ExternalToolResult run = ExternalTool_Run(SystemPython(), QStringList{scriptPath, in, out} + arguments);
    if (!run.started || run.exitCode != 0) {
        error = QString::fromLocal8Bit(run.err);
        return cv::Mat();
    }
    cv::Mat read;
    if (!ReadImageFile_ToMat(out, read))
        error = QStringLiteral("cannot read the reference");
    return read;
}

QString PillowDigest(const QString& path)
{
    // Packing as unsigned 16-bit fails for a sample outside 0 to 65535; the script then prints
    // nothing and the digest is empty.
    return SystemPython_Output(QStringLiteral("import sys, hashlib, struct\nfrom PIL import Image\n"
                                              "im = Image.open(sys.argv[1])\n"
                                              "d = list(im.getdata())\n"
                                              "print(im.mode, im.size[0], im.size[1], "
                                              "hashlib.md5(struct.pack('<%dH' % len(d), *d)).hexdigest())"),
                               {path});
}

QString MatDigest(const cv::Mat& image)
{
    // Hashed row by row, because a matrix that is a view into a larger one has gaps between its
    // rows.
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int r = 0; r < image.rows; ++r)
        hash.addData(reinterpret_cast<const char*>(image.ptr(r)), int(image.cols * image.elemSize()));
    return QStringLiteral("I %1 %2 %3").arg(image.cols).arg(image.rows).arg(QString::fromLatin1(hash.result().toHex()));
}
