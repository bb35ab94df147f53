// FITS files against astropy, an independent reader and writer: every file
// our writer makes passes astropy's verify, and the files astropy makes with
// their image outside the primary unit are refused with a line saying where
// the image is.
#include <gtest/gtest.h>

#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

// The PROGRAM card was once written unquoted: astropy reported "Card
// 'PROGRAM' is not FITS standard" on every file.
TEST(FitsAstropy, OurFilesPassItsVerify)
{
    TestFolder folder;
    const struct {
        int type, cols, rows, orientation;
    } written[] = {{CV_16UC1, 9, 6, 1}, {CV_16UC3, 9, 6, 0}, {CV_8UC1, 1, 1, 1}, {CV_8UC3, 120, 12, 0}};
    QStringList paths;
    for (const auto& w : written) {
        paths << folder.file(QStringLiteral("w%1.fits").arg(paths.size()));
        ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(w.cols, w.rows, w.type), paths.last(), w.orientation));
    }
    const QStringList verdicts = Astropy_Verify(paths);
    if (verdicts.isEmpty())
        GTEST_SKIP() << "astropy not available";
    ASSERT_EQ(verdicts.size(), paths.size());
    for (const QString& verdict : verdicts)
        EXPECT_EQ(verdict, QStringLiteral("ok"));
}

// astropy's own layouts of an image outside the primary unit: once all
// refused with "image size 0 x 0 is not valid".
TEST(FitsAstropy, AnImageOutsideThePrimaryUnitIsSaidWhere)
{
    const struct {
        const char* units;  // the HDUList astropy writes (numpy as np, data d)
        const char* reason;
    } layouts[] = {
        {"fits.PrimaryHDU(), fits.ImageHDU(d)",
         "no primary image: the image is in an IMAGE extension (HDU 2), and only a primary image is read"},
        {"fits.PrimaryHDU(), fits.CompImageHDU(d)",
         "no primary image: the image is in a compressed extension (HDU 2), and only a primary image is read"},
        {"fits.PrimaryHDU(), fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', array=np.arange(4))]), "
         "fits.ImageHDU(d)",
         "no primary image: the image is in an IMAGE extension (HDU 3), and only a primary image is read"},
        {"fits.PrimaryHDU(), fits.BinTableHDU.from_columns([fits.Column(name='a', format='E', array=np.ones(6))]), "
         "fits.TableHDU.from_columns([fits.Column(name='b', format='I5', array=np.arange(3))])",
         "no primary image: the file holds tables only, and only a primary image is read"},
        // Past the 64 units looked through the line says so (it once said
        // "tables only", and "image size 0 x 0 is not valid").
        {"fits.PrimaryHDU(), *[fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', array=np.arange(4))]) "
         "for i in range(64)], fits.ImageHDU(d)",
         "no primary image: no image in HDU 2 to 64 (the units looked through), and only a primary image is read"},
        {"fits.PrimaryHDU(), *[fits.ImageHDU() for i in range(100)], fits.ImageHDU(d)",
         "no primary image: no image in HDU 2 to 64 (the units looked through), and only a primary image is read"},
        {"fits.PrimaryHDU(), fits.ImageHDU(), fits.BinTableHDU.from_columns([fits.Column(name='a', format='J', "
         "array=np.arange(4))])",
         "no primary image: no image in the file's 2 extension(s), and only a primary image is read"}};
    TestFolder folder;
    QString script = QStringLiteral("import sys\nimport numpy as np\nfrom astropy.io import fits\n"
                                    "d = (np.arange(35, dtype=np.uint16) * 1000).reshape(5, 7)\n");
    QStringList paths;
    for (const auto& l : layouts) {
        script += QStringLiteral("fits.HDUList([%1]).writeto(sys.argv[%2])\n")
                      .arg(QLatin1String(l.units))
                      .arg(paths.size() + 1);
        paths << folder.file(QStringLiteral("e%1.fits").arg(paths.size()));
    }
    if (SystemPython_Output(script + QStringLiteral("print('written')\n"), paths) != QLatin1String("written"))
        GTEST_SKIP() << "astropy not available";
    for (int i = 0; i < paths.size(); ++i) {
        cv::Mat image(2, 2, CV_16UC1, cv::Scalar(7));
        QString reason;
        EXPECT_FALSE(ReadFitsFile(paths[i], image, 1, 1.0, &reason));
        EXPECT_EQ(reason, QLatin1String(layouts[i].reason));
        EXPECT_EQ(image.at<quint16>(0, 0), 7);
    }
}

// A camera's "BZERO   = 32768 / offset", free format as the standard allows
// for this keyword: astropy verifies the file and reads it as unsigned
// samples; once read with BZERO 0, every pixel 32768 off.
TEST(FitsAstropy, AFreeFormatBzeroWithItsCommentReadsAsAstropyReadsIt)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("bzero.fits"));
    QByteArray header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                    5",
                             "NAXIS2  =                    3", "BZERO   = 32768 / offset", "BSCALE  = 1 / scale", "END"})
        header += QByteArray(card).leftJustified(80, ' ');
    QByteArray data;
    for (int i = 0; i < 15; ++i) {
        const int sample = (i == 14 ? 65535 : i * 4681) - 32768;
        data += char((sample >> 8) & 0xff);
        data += char(sample & 0xff);
    }
    ASSERT_TRUE(TestFile_Write(path, header.leftJustified(2880, ' ') + data.leftJustified(2880, '\0')));
    const QString astropy = SystemPython_Output(
        QStringLiteral("import sys, warnings\nfrom astropy.io import fits\nwarnings.simplefilter('error')\n"
                       "with fits.open(sys.argv[1]) as h:\n"
                       "    h.verify('exception')\n"
                       "    d = h[0].data\n"
                       "    print(d.dtype, ' '.join(str(v) for v in d.ravel()))\n"),
        {path});
    if (astropy.isEmpty())
        GTEST_SKIP() << "astropy not available";
    cv::Mat image;
    ASSERT_TRUE(ReadFitsFile(path, image, 1, 1.0));
    ASSERT_EQ(image.size(), cv::Size(5, 3));
    QStringList ours;
    for (int i = 0; i < 15; ++i)
        ours << QString::number(image.at<quint16>(i / 5, i % 5));
    EXPECT_EQ(astropy, QStringLiteral("uint16 ") + ours.join(QLatin1Char(' ')));
}
