/*
 * Builds the inputs of the stream tests and the surroundings they need. Tests usually draw seeded
 * random frames first and pass them to one of the file writers, then compare what a reader returns
 * with the pixels still in memory. The writers report failure through their return value, false or
 * an empty list, so the caller has to check it. Apart from the GUI application, made once and kept
 * for the whole process, the helpers share no state.
 */
#include "StreamFixtures.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <opencv2/imgcodecs.hpp>

#include "io/AVIWriter.h"
#include "io/StructImageInVideo.h"

#include <random>

// Size and depth in the header come from the first frame, so all frames must match it; the size
// check at the end relies on this too. Nothing compares serColorId with the frames' channels.
bool Fixture_WriteSer(const QString& path, const std::vector<cv::Mat>& frames, int serColorId, int frameCountField,
                      const FixtureSerTimes& times)
{
    if (frames.empty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("LUCAM-RECORDER", 14);
    const cv::Mat& first = frames.front();
    // A negative frameCountField stands for the real count; 0 or more is written as given, so the
    // header can disagree with the frames that follow.
    const qint32 fields[7] = {0, serColorId, 0, first.cols, first.rows, first.depth() == CV_16U ? 16 : 8,
                              frameCountField < 0 ? qint32(frames.size()) : frameCountField};
    for (qint32 v : fields)
        out << v;
    const QByteArray text = QByteArray("?") + QByteArray(39, '-');
    for (int i = 0; i < 3; ++i)
        out.writeRawData(text.constData(), 40);
    out << qint64(times.dateTime) << qint64(times.dateTimeUtc);
    for (const cv::Mat& frame : frames) {
        // A frame cut out of a larger one has gaps between its rows; clone packs them, since the
        // write below takes one unbroken block.
        const cv::Mat data = frame.isContinuous() ? frame : frame.clone();
        // x86 memory order is little-endian: the samples go out as they are.
        out.writeRawData(reinterpret_cast<const char*>(data.data), int(data.total() * data.elemSize()));
    }
    for (long long t : times.frames)
        out << qint64(t);
    // The size catches frames of differing sizes: three 8 x 6 frames of 8 bits with three times
    // must make 178 + 144 + 24 = 346 bytes.
    return out.status() == QDataStream::Ok
           && file.size() == 178 + qint64(frames.size()) * qint64(first.total() * first.elemSize())
                                 + 8 * qint64(times.frames.size());
}

QStringList Fixture_WritePngList(const QString& folder, const std::vector<cv::Mat>& frames)
{
    QStringList names;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QString name = QDir(folder).filePath(QStringLiteral("frame_%1.png").arg(i));
        // One failed write drops the names gathered so far, so a partial list is not returned.
        if (!cv::imwrite(QFile::encodeName(name).toStdString(), frames[i]))
            return QStringList();
        names << name;
    }
    return names;
}

void Fixture_JitterTargets(std::vector<StructImageInVideo>& records, const cv::Rect& target, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> jitter(-3, 3);
    for (StructImageInVideo& r : records) {
        // x is drawn before y for each record; swapping the two lines would change every target
        // for a given seed.
        r.x = target.x + jitter(random);
        r.y = target.y + jitter(random);
        r.w = target.width;
        r.h = target.height;
        // Dividing by 2.0 keeps the half of an odd side: 5 gives 2.5.
        r.dx = target.width / 2.0;
        r.dy = target.height / 2.0;
    }
}

std::vector<cv::Mat> Fixture_RandomFrames(int count, int width, int height, int type, unsigned seed)
{
    cv::RNG rng(seed);
    std::vector<cv::Mat> frames;
    // The upper bound is exclusive, so 256 and 65536 let the highest sample value occur.
    const double top = CV_MAT_DEPTH(type) == CV_16U ? 65536.0 : 256.0;
    for (int i = 0; i < count; ++i) {
        // Made anew on each pass: copies of a cv::Mat share pixels, so a single one refilled would
        // leave all entries alike.
        cv::Mat frame(height, width, type);
        rng.fill(frame, cv::RNG::UNIFORM, 0.0, top);
        frames.push_back(frame);
    }
    return frames;
}

void Fixture_EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    // Must come before the application is built, which is when Qt picks its platform; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps referring to argc and argv for the application's lifetime, hence static.
    static int argc = 1;
    static char name[] = "vmq_tests_io";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

bool Fixture_WriteAviGrey(const QString& path, const std::vector<cv::Mat>& frames)
{
    if (frames.empty())
        return false;
    AVIWriter writer;
    if (!writer.Open(QFile::encodeName(path).constData(), frames[0].cols, frames[0].rows, true))
        return false;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!writer.WriteMat(frames[i], int(i), true))
            return false;
    // Close has its own result, so a failure while finishing the file is reported as well.
    return writer.Close();
}
