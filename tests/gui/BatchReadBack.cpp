/*
 * Gives one text line per image, so that a file written by the program can be compared with the
 * pixels it should hold. One function has Python decode the files and print their lines, the other
 * works out the same line from a matrix in memory. The two agree only while the Python helper and
 * the C++ code keep the same field order, channel order and byte packing.
 */
#include "BatchReadBack.h"

#include <QCryptographicHash>
#include <QStringList>
#include <opencv2/imgproc.hpp>

#include "support/ExternalTools.h"

namespace {

// The sample type is printed as decoded, before the conversion to 16 bits, so an 8-bit file still
// shows as uint8.
const char* const kReadBackDigest =
    "def line(a):\n"
    "    a = np.asarray(a)\n"
    "    d = hashlib.md5(np.ascontiguousarray(a, dtype='<u2').tobytes()).hexdigest()\n"
    "    return ' '.join([str(a.dtype)] + [str(n) for n in a.shape] + [d])\n";

}  // namespace

QStringList ReadBack_Files(const QStringList& paths)
{
    // Every line marked, so that an empty one is kept.
    const QString out = SystemPython_Output(
        QStringLiteral("import sys, hashlib\nimport numpy as np\n") + QLatin1String(kReadBackDigest) +
            QStringLiteral("for path in sys.argv[1:]:\n"
                           "    try:\n"
                           "        if path.lower().endswith(('.fit', '.fits')):\n"
                           "            from astropy.io import fits\n"
                           "            h = fits.open(path)[0]\n"
                           "            print('>', h.header['BITPIX'], line(h.data))\n"
                           "        else:\n"
                           "            from skimage import io\n"
                           "            print('>', line(io.imread(path)))\n"
                           "    except Exception:\n"
                           "        print('>')\n"),
        paths);
    QStringList lines;
    // Other output of the interpreter is dropped here; a bare mark becomes an empty string.
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('>')))
            lines << line.mid(1).trimmed();
    // Without any output the list is still filled up, so entry i can be read for path i.
    while (lines.size() < paths.size())
        lines << QString();
    return lines;
}

QString ReadBack_Expected(const cv::Mat& image16)
{
    cv::Mat ordered = image16;
    if (image16.channels() == 3)
        cv::cvtColor(image16, ordered, cv::COLOR_BGR2RGB);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Rows are hashed one by one, as a matrix may have padding between them.
    for (int r = 0; r < ordered.rows; ++r)
        hash.addData(reinterpret_cast<const char*>(ordered.ptr(r)), int(ordered.cols * ordered.elemSize()));
    QStringList parts{QStringLiteral("uint16"), QString::number(ordered.rows), QString::number(ordered.cols)};
    if (ordered.channels() > 1)
        parts << QString::number(ordered.channels());
    parts << QString::fromLatin1(hash.result().toHex());
    return parts.join(QLatin1Char(' '));
}
