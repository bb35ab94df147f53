/*
 * Describes a file decoded by Pillow and an image in memory in the same one-line form, so that
 * tests can compare the two strings; field order and sample packing must match in both functions.
 */
#include "ImageDigest.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>

QString PillowDigest(const QString& path)
{
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import sys, hashlib, struct\nfrom PIL import Image\n"
                                          "im = Image.open(sys.argv[1])\n"
                                          "d = list(im.getdata())\n"
                                          "print(im.mode, im.size[0], im.size[1], "
                                          "hashlib.md5(struct.pack('<%dH' % len(d), *d)).hexdigest())"),
                           path});
    // Also false when the interpreter cannot start; a failing script prints no digest and so gives
    // an empty string too.
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

QString MatDigest(const cv::Mat& image)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Row by row, since a Mat viewing part of a larger one has gaps between its rows that must
    // stay out of the hash.
    for (int r = 0; r < image.rows; ++r)
        hash.addData(reinterpret_cast<const char*>(image.ptr(r)), int(image.cols * image.elemSize()));
    return QStringLiteral("I %1 %2 %3").arg(image.cols).arg(image.rows).arg(QString::fromLatin1(hash.result().toHex()));
}
