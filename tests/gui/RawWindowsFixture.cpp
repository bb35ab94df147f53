/*
 * Supplies tests with synthetic DNG files, a settings file and reference images developed by the
 * external dcraw_emu, plus checks to compare images and inspect a window's captions. A DNG path
 * from the fixture can go straight to the emulator, whose output is a BGR image. Failed DNG writes
 * and emulator runs yield an empty path or image, which the caller has to check.
 */
#include "RawWindowsFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>
#include <QtTest/QTest>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "io/ParametersFile.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"

QString RawWindowsTest::Dng(const QString& name, int width, int height, const DngOptions& options, int lift) const
{
    cv::Mat scene = Dng_TestSceneRGB(width, height, options.whiteLevel);
    // OpenCV saturates this sum at the limits of the element type; options.whiteLevel plays no
    // part here.
    scene += cv::Scalar::all(lift);
    const QString path = folder.file(name);
    const cv::Mat mosaic = options.monochrome ? [&] {
        cv::Mat grey;
        // The scene is in RGB order; a BGR conversion would swap the weights of red and blue.
        cv::cvtColor(scene, grey, cv::COLOR_RGB2GRAY);
        return grey;
    }()
                                              : Dng_MosaicRGGB(scene);
    return Dng_WriteCfa(path, mosaic, options) ? path : QString();
}

QString RawWindowsTest::LastParamsPath()
{
    return ParametersFile_LastParamsPath(QStringLiteral("qr1"));
}

void RawWindowsTest::WriteLastParams(const QStringList& lines)
{
    // A failed ASSERT leaves only this function, so the calling test runs on.
    ASSERT_TRUE(TestFile_Write(LastParamsPath(), (QStringLiteral("[raw_parameters]\n") + lines.join('\n')).toLatin1()));
}

QStringList RawWindowsTest::ParamsLines(int fileFormat, const QString& gain, int orientation)
{
    return {QStringLiteral("gain=") + gain,           QStringLiteral("gammapreset=0"),
            QStringLiteral("bayerinterpol=0"),        QStringLiteral("whitebalance=0"),
            QStringLiteral("coefficientred=1"),       QStringLiteral("coefficientgreen=1"),
            QStringLiteral("coefficientblue=1"),      QStringLiteral("fileformat=%1").arg(fileFormat),
            QStringLiteral("orientation=%1").arg(orientation)};
}

cv::Mat RawWindowsTest::DcrawEmu(const QString& dng, const QStringList& extra) const
{
    const QString output = folder.file(QFileInfo(dng).fileName() + QStringLiteral(".peer.tiff"));
    QStringList arguments{QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("0"), QStringLiteral("-q"),
                          QStringLiteral("0"), QStringLiteral("-T")};
    // `extra` follows the defaults, so a repeated option such as "-q 3" overrides "-q 0".
    arguments << extra << QStringLiteral("-Z") << output << dng;
    const ExternalToolResult run = ExternalTool_Run(QStringLiteral("dcraw_emu"), arguments);
    if (!run.started || run.exitCode != 0) {
        ADD_FAILURE() << "dcraw_emu failed: " << run.err.toStdString();
        return cv::Mat();
    }
    // Without IMREAD_UNCHANGED the 16-bit samples would be reduced to 8 bits.
    cv::Mat image = cv::imread(QFile::encodeName(output).toStdString(), cv::IMREAD_UNCHANGED);
    QFile::remove(output);
    if (image.channels() == 1)
        cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    return image;
}

bool Raw_SameImage(const cv::Mat& a, const cv::Mat& b, double tolerance)
{
    // cv::norm throws on differing sizes or types, so those are compared first. NORM_INF takes the
    // largest single difference: at tolerance 1, one sample off by 2 fails.
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) <= tolerance;
}

void Raw_ExpectCaptionsFit(QWidget* window, int atLeast)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(window, 3, &walked);
    // A walk that met no captions would also report no overflows, hence the minimum count.
    EXPECT_GE(walked, atLeast);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
    if (!grabs.isEmpty())
        window->grab().save(grabs + QLatin1Char('/') + window->objectName() + QStringLiteral(".png"));
}
