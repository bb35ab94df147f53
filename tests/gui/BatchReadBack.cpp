#include "BatchReadBack.h"

#include <QCryptographicHash>
#include <QStringList>
#include <opencv2/imgproc.hpp>

#include "support/ExternalTools.h"

namespace {

const char* const kReadBackDigest =
    "def line(a):\n"
    "    a = np.asarray(a)\n"
    "    d = hashlib.md5(np.ascontiguousarray(a, dtype='<u2').tobytes()).hexdigest()\n"
    "    return ' '.join([str(a.dtype)] + [str(n) for n in a.shape] + [d])\n";

}  // namespace

QString ReadBack_Skimage(const QString& path)
{
    return SystemPython_Output(QStringLiteral("import sys, hashlib\nimport numpy as np\nfrom skimage import io\n") +
                                   QLatin1String(kReadBackDigest) + QStringLiteral("print(line(io.imread(sys.argv[1])))\n"),
                               {path});
}

QString ReadBack_Astropy(const QString& path)
{
    return SystemPython_Output(QStringLiteral("import sys, hashlib\nimport numpy as np\nfrom astropy.io import fits\n") +
                                   QLatin1String(kReadBackDigest) +
                                   QStringLiteral("h = fits.open(sys.argv[1])[0]\n"
                                                  "print(h.header['BITPIX'], line(h.data))\n"),
                               {path});
}

QString ReadBack_Expected(const cv::Mat& image16)
{
    cv::Mat ordered = image16;
    if (image16.channels() == 3)
        cv::cvtColor(image16, ordered, cv::COLOR_BGR2RGB);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int r = 0; r < ordered.rows; ++r)
        hash.addData(reinterpret_cast<const char*>(ordered.ptr(r)), int(ordered.cols * ordered.elemSize()));
    QStringList parts{QStringLiteral("uint16"), QString::number(ordered.rows), QString::number(ordered.cols)};
    if (ordered.channels() > 1)
        parts << QString::number(ordered.channels());
    parts << QString::fromLatin1(hash.result().toHex());
    return parts.join(QLatin1Char(' '));
}
