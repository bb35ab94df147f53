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

#include <cstring>
#include <type_traits>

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

namespace {
struct CardCase {
    const char* name;
    QByteArray simple;  // the first card
    QByteArray naxis1;  // NAXIS1 of a 4 x 2 image, or none
    QByteArray scaling;  // a BZERO or BSCALE card, or none
    const char* refusal;  // our reason when astropy refuses the file too
    QList<QByteArray> more = {};  // cards after it
    QByteArray naxis2 = "NAXIS2  =                    2";
};

void PrintTo(const CardCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitsAstropyCards : public ::testing::TestWithParam<CardCase>
{
};

const QByteArray kSimple("SIMPLE  =                    T");
const QByteArray kNaxis1("NAXIS1  =                    4");

// Samples from the signed extreme to the signed one, as 16-bit data.
const qint16 kSamples[8] = {-32768, -1, 0, 1, 100, 1000, 32767, 5};

QByteArray CardsFile(const CardCase& c)
{
    QByteArray header;
    for (const QByteArray& card : QList<QByteArray>{c.simple, QByteArray("BITPIX  =                   16"),
                                                    QByteArray("NAXIS   =                    2"), c.naxis1, c.naxis2,
                                                    c.scaling}
                                      + c.more + QList<QByteArray>{QByteArray("END")}) {
        if (!card.isEmpty())
            header += card.leftJustified(80, ' ', true);
    }
    QByteArray data;
    for (const qint16 sample : kSamples) {
        data += char((quint16(sample) >> 8) & 0xff);
        data += char(quint16(sample) & 0xff);
    }
    return header.leftJustified(2880, ' ') + data.leftJustified(2880, '\0');
}

// astropy's reading of each file, one line a file: "refused", or whether it
// warned (1 or 0) and its scaled data rounded into the 16-bit range, as our
// reader brings them (a signed file's negative samples are 0).
const char kAstropyScaled[] =
    "import sys, warnings\n"
    "import numpy as np\n"
    "from astropy.io import fits\n"
    "for path in sys.argv[1:]:\n"
    "    try:\n"
    "        with warnings.catch_warnings(record=True) as w:\n"
    "            warnings.simplefilter('always')\n"
    "            with fits.open(path) as h:\n"
    "                d = np.clip(np.rint(h[0].data.astype(np.float64)), 0, 65535).astype(np.int64)\n"
    "        print(int(len(w) > 0), ' '.join(str(v) for v in d.ravel()))\n"
    "    except Exception:\n"
    "        print('refused')\n";

std::vector<CardCase> CardCases();

// The cases' files in a folder of their own, each written once (by
// `contents`, or by the script itself where it gives none), and one run of
// an astropy script with their paths that prints a line a file: the file of
// a case by its name, and the script's line for it (none without astropy).
struct AstropyLines
{
    TestFolder folder;
    QHash<QString, QString> astropy;

    template <typename Case, typename Contents>
    AstropyLines(const std::vector<Case>& cases, Contents contents, const QString& script)
    {
        QStringList paths;
        for (const Case& c : cases) {
            paths << path(c);
            if constexpr (!std::is_same_v<Contents, std::nullptr_t>)
                if (!TestFile_Write(paths.last(), contents(c)))
                    return;
        }
        const QStringList lines = SystemPython_Output(script, paths).split(QLatin1Char('\n'));
        if (lines.size() != paths.size())
            return;
        for (int i = 0; i < paths.size(); ++i)
            astropy.insert(paths[i], lines[i]);
    }
    template <typename Case>
    QString path(const Case& c) const
    {
        return folder.file(QLatin1String(c.name) + QStringLiteral(".fits"));
    }
};

const AstropyLines& Card_Files()
{
    static const AstropyLines files(CardCases(), &CardsFile, QLatin1String(kAstropyScaled));
    return files;
}
}  // namespace

// Each card read as astropy reads it: a value is the whole token after
// "= ", wherever it starts, with an E or D exponent (once cut at column 30,
// or read as 0); a value the layout or the scaling cannot take refuses the
// file with a line naming the card, where astropy refuses it too; a free-
// format SIMPLE card opens with a warning, as in astropy.
TEST_P(FitsAstropyCards, ReadAsAstropyReadsThem)
{
    const CardCase& c = GetParam();
    const AstropyLines& files = Card_Files();
    const QString path = files.path(c);
    const QString astropy = files.astropy.value(path);
    if (astropy.isEmpty())
        GTEST_SKIP() << "astropy not available";
    cv::Mat image(1, 1, CV_16UC1, cv::Scalar(7));
    QString reason;
    const bool read = ReadFitsFile(path, image, 1, 1.0, &reason);
    int height = 0, width = 0, channels = 0, depth = 0;
    QString infosReason;
    const bool infos = ImageFile_ReadInfos(path, height, width, channels, depth, &infosReason);
    if (astropy == QLatin1String("refused")) {
        EXPECT_FALSE(read);
        EXPECT_EQ(reason, QLatin1String(c.refusal));
        EXPECT_EQ(image.at<quint16>(0, 0), 7);
        // The header's information is refused with the same line.
        EXPECT_FALSE(infos);
        EXPECT_EQ(infosReason, QLatin1String(c.refusal));
        return;
    }
    ASSERT_TRUE(read) << reason.toStdString() << " / astropy: " << astropy.toStdString();
    EXPECT_TRUE(infos);
    ASSERT_EQ(image.size(), cv::Size(4, 2));
    QStringList ours{FitsFile_HeaderWarning(path).isEmpty() ? QStringLiteral("0") : QStringLiteral("1")};
    for (int i = 0; i < 8; ++i)
        ours << QString::number(image.at<quint16>(i / 4, i % 4));
    EXPECT_EQ(ours.join(QLatin1Char(' ')), astropy);
}

namespace {
std::vector<CardCase> CardCases()
{
    return {
        CardCase{"FixedFormatAsBefore", kSimple, kNaxis1, "BZERO   =               32768. / offset", ""},
        CardCase{"FreeFormatWithinColumn30", kSimple, kNaxis1, "BZERO   = 32768 / offset", ""},
        CardCase{"DExponentFreeFormat", kSimple, kNaxis1, "BZERO   = 3.2768D4 / offset", ""},
        CardCase{"DExponentFixedFormat", kSimple, kNaxis1, "BZERO   =           3.2768D+04 / offset", ""},
        CardCase{"LongerThan20Characters", kSimple, kNaxis1, "BZERO   = 3.27680000000000000000000E+04 / offset", ""},
        CardCase{"StartingInColumn30", kSimple, kNaxis1, "BZERO   =" + QByteArray(19, ' ') + "32768 / offset", ""},
        CardCase{"ScaleBeyondColumn30", kSimple, kNaxis1, "BSCALE  =" + QByteArray(40, ' ') + "2.5E0 / gain", ""},
        CardCase{"IntegerBeyondColumn30", kSimple, "NAXIS1  =" + QByteArray(40, ' ') + "4 / x", "", ""},
        CardCase{"IntegerKeywordNotAnInteger", kSimple, "NAXIS1  = 1.6E1 / 0000000000016", "",
                 "NAXIS1 card: 1.6E1 is not an integer"},
        CardCase{"IntegerKeywordWithAPoint", kSimple, "NAXIS1  = 4. / x", "", "NAXIS1 card: 4. is not an integer"},
        CardCase{"ScaleNotANumber", kSimple, kNaxis1, "BSCALE  = NAN", "BSCALE card: NAN is not a finite number"},
        CardCase{"ZeroInfinite", kSimple, kNaxis1, "BZERO   = INF", "BZERO card: INF is not a finite number"},
        CardCase{"ScaleAString", kSimple, kNaxis1, "BSCALE  = '2'", "BSCALE card: '2' is not a finite number"},
        CardCase{"ScaleWithoutValue", kSimple, kNaxis1, "BSCALE  = / none", "BSCALE card has no value"},
        // "BZERO =" in the keyword's columns names no BZERO, for astropy neither.
        CardCase{"EqualsSignInTheKeyword", kSimple, kNaxis1, "BZERO = INF", ""},
        CardCase{"SimpleInFreeFormat", "SIMPLE  = T / free format", kNaxis1, "BZERO   = 32768", ""},
        // Keywords in lower case, upper-cased as astropy reads them: once
        // unseen, every sample 32768 off, or "image size 0 x 0 is not valid".
        CardCase{"LowerCaseScaling", kSimple, kNaxis1, "bzero   = 32768", "", {"bscale  = 1"}},
        CardCase{"LowerCaseAxes", kSimple, "naxis1  =                    4", "", "", {}, "naxis2  =                    2"},
        CardCase{"MixedCaseScaling", kSimple, kNaxis1, "BZero   =               32768.", ""},
        // An axis card past NAXIS is no part of the image (once refused).
        CardCase{"StrayAxisNotAnInteger", kSimple, kNaxis1, "", "", {"NAXIS3  = 1.5"}},
        CardCase{"StrayThirdAxis", kSimple, kNaxis1, "", "", {"NAXIS3  =                    3"}},
        // A refusal names the card it is for (once "image size 0 x 2").
        CardCase{"NoNaxis1", kSimple, "", "", "NAXIS1 card is missing"},
        CardCase{"NoNaxis2", kSimple, kNaxis1, "", "NAXIS2 card is missing", {}, ""}};
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Cards, FitsAstropyCards, ::testing::ValuesIn(CardCases()),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

namespace {
struct CubeCase {
    const char* name;
    const char* shape;  // the numpy shape astropy writes
    const char* dtype;  // uint16 or float32
    int channels;       // of the image read
};

void PrintTo(const CubeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitsAstropyCubes : public ::testing::TestWithParam<CubeCase>
{
};

// Each case's file, written by astropy's PrimaryHDU, and astropy's data read
// back: one line of samples, as our reader brings them to 16 bits (float
// samples in 0..1 times 65535).
QString CubesScript(const std::vector<CubeCase>& cases)
{
    QString script = QStringLiteral("import sys\nimport numpy as np\nfrom astropy.io import fits\n");
    int argument = 0;
    for (const CubeCase& c : cases) {
        ++argument;
        // Float samples m / 256 with m below 128: exact, and never half way
        // between two 16-bit levels.
        script += QStringLiteral("s = %1\nn = int(np.prod(s))\n"
                                 "d = (np.arange(n) * 2657 % 65536).astype(np.uint16) if '%2' == 'uint16' "
                                 "else (np.arange(n) % 128 / 256).astype(np.float32)\n"
                                 "fits.PrimaryHDU(d.reshape(s)).writeto(sys.argv[%3])\n"
                                 "b = fits.getdata(sys.argv[%3]).astype(np.float64) * (65535 if '%2' == 'float32' "
                                 "else 1)\n"
                                 "print(' '.join(str(v) for v in np.clip(np.rint(b), 0, 65535).astype(np.int64)"
                                 ".ravel()))\n")
                      .arg(QLatin1String(c.shape), QLatin1String(c.dtype))
                      .arg(argument);
    }
    return script;
}

std::vector<CubeCase> CubeCases()
{
    return {{"OnePlaneUint16", "(1, 61, 97)", "uint16", 1},
            {"OnePlaneFloat32", "(1, 61, 97)", "float32", 1},
            {"OnePlaneOfOneCube", "(1, 1, 61, 97)", "uint16", 1},
            {"ThreePlanesStayColour", "(3, 61, 97)", "uint16", 3},
            {"ThreePlanesInACubeOfOne", "(1, 3, 61, 97)", "uint16", 3}};
}
}  // namespace

// An axis past the second of length 1 holds no more than the plane before
// it: astropy's cube of one plane reads as the grey image of its plane (once
// "NAXIS 3 with NAXIS3 1 is not read"); three planes stay the colour image,
// plane 1 as red.
TEST_P(FitsAstropyCubes, ReadAsTheirPlanes)
{
    static const AstropyLines files(CubeCases(), nullptr, CubesScript(CubeCases()));
    const CubeCase& c = GetParam();
    const QString path = files.path(c);
    const QString astropy = files.astropy.value(path);
    if (astropy.isEmpty())
        GTEST_SKIP() << "astropy not available";
    cv::Mat image;
    QString reason;
    ASSERT_TRUE(ReadFitsFile(path, image, 1, 1.0, &reason)) << reason.toStdString();
    ASSERT_EQ(image.size(), cv::Size(97, 61));
    ASSERT_EQ(image.type(), CV_MAKETYPE(CV_16U, c.channels));
    const QStringList samples = astropy.split(QLatin1Char(' '));
    ASSERT_EQ(samples.size(), 97 * 61 * c.channels);
    int wrong = 0;
    for (int i = 0; i < samples.size(); ++i) {
        const int plane = i / (97 * 61), at = i % (97 * 61);
        // Planes red, green, blue are channels 2, 1, 0.
        const int ours = image.ptr<quint16>(at / 97)[(at % 97) * c.channels + (c.channels - 1 - plane)];
        wrong += ours != samples[i].toInt();
    }
    EXPECT_EQ(wrong, 0);
    int height = 0, width = 0, channels = 0, depth = 0;
    ASSERT_TRUE(ImageFile_ReadInfos(path, height, width, channels, depth));
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(width, 97);
    EXPECT_EQ(height, 61);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FitsAstropyCubes, ::testing::ValuesIn(CubeCases()),
                         [](const ::testing::TestParamInfo<CubeCase>& info) { return std::string(info.param.name); });

namespace {
struct TwiceCase {
    const char* name;
    int cols, rows;           // of the data
    QList<QByteArray> cards;  // after NAXIS: the axes and the scaling
};

void PrintTo(const TwiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitsAstropyTwice : public ::testing::TestWithParam<TwiceCase>
{
};

// A 16-bit image of the case's cards and cols x rows samples spread over the
// signed range.
QByteArray TwiceFile(const TwiceCase& c)
{
    QByteArray header;
    for (const QByteArray& card : QList<QByteArray>{kSimple, QByteArray("BITPIX  =                   16"),
                                                    QByteArray("NAXIS   =                    2")}
                                      + c.cards + QList<QByteArray>{QByteArray("END")})
        header += card.leftJustified(80, ' ', true);
    QByteArray data;
    for (int i = 0; i < c.cols * c.rows; ++i) {
        const quint16 sample = quint16(i * 2657);
        data += char(sample >> 8);
        data += char(sample & 0xff);
    }
    return header.leftJustified(2880, ' ') + data.leftJustified(int((data.size() + 2879) / 2880 * 2880), '\0');
}

std::vector<TwiceCase> TwiceCases()
{
    const QByteArray naxis2("NAXIS2  =                    2");
    return {{"BzeroZeroThen32768", 4, 2, {kNaxis1, naxis2, "BZERO   =                    0", "BZERO   =                32768"}},
            {"BscaleTwoThenOne", 4, 2, {kNaxis1, naxis2, "BSCALE  =                    2", "BSCALE  =                    1"}},
            // Data of 50 columns: by the first card, too short for 97.
            {"Naxis1NinetySevenThenFifty", 50, 61,
             {"NAXIS1  =                   97", "NAXIS2  =                   61", "NAXIS1  =                   50"}}};
}
}  // namespace

// A keyword given twice is taken from its last card, as astropy's data are
// scaled and shaped by it (once the first card, as astropy's header lookup
// gives it: every sample 32768 off, or doubled, or "file too short").
TEST_P(FitsAstropyTwice, TakesTheLastCardAsAstropysData)
{
    static const AstropyLines files(TwiceCases(), &TwiceFile, QLatin1String(kAstropyScaled));
    const TwiceCase& c = GetParam();
    const QString path = files.path(c);
    const QString astropy = files.astropy.value(path);
    if (astropy.isEmpty())
        GTEST_SKIP() << "astropy not available";
    cv::Mat image;
    QString reason;
    ASSERT_TRUE(ReadFitsFile(path, image, 1, 1.0, &reason)) << reason.toStdString();
    ASSERT_EQ(image.size(), cv::Size(c.cols, c.rows));
    // astropy reads these files without a warning.
    QStringList ours{QStringLiteral("0")};
    for (int i = 0; i < c.cols * c.rows; ++i)
        ours << QString::number(image.at<quint16>(i / c.cols, i % c.cols));
    EXPECT_EQ(ours.join(QLatin1Char(' ')).toStdString(), astropy.toStdString());
    int height = 0, width = 0, channels = 0, depth = 0;
    ASSERT_TRUE(ImageFile_ReadInfos(path, height, width, channels, depth));
    EXPECT_EQ(width, c.cols);
}

INSTANTIATE_TEST_SUITE_P(Keywords, FitsAstropyTwice, ::testing::ValuesIn(TwiceCases()),
                         [](const ::testing::TestParamInfo<TwiceCase>& info) { return std::string(info.param.name); });

namespace {
struct OverflowCase {
    const char* name;
    int bitpix;
    const char* card;
    const char* refusal;  // empty: read
};

void PrintTo(const OverflowCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitsAstropyOverflow : public ::testing::TestWithParam<OverflowCase>
{
};

// A 4 x 2 image of the case's sample type with its scaling card: signed
// extremes, zero and a few samples for integers; 0..2 and -1 for floats.
QByteArray OverflowFile(const OverflowCase& c)
{
    QByteArray header;
    for (const QByteArray& card :
         {kSimple, QByteArray("BITPIX  = ") + QByteArray::number(c.bitpix).rightJustified(20, ' '),
          QByteArray("NAXIS   =                    2"), kNaxis1, QByteArray("NAXIS2  =                    2"),
          QByteArray(c.card), QByteArray("END")})
        header += card.leftJustified(80, ' ', true);
    QByteArray data;
    const auto bigEndian = [&data](quint32 value, int bytes) {
        for (int b = bytes - 1; b >= 0; --b)
            data += char((value >> (8 * b)) & 0xff);
    };
    const float floats[8] = {0.0f, 0.5f, 1.0f, -1.0f, 0.25f, 2.0f, 0.0f, 0.125f};
    const qint32 ints[8] = {-2147483647 - 1, -1, 0, 1, 100, 2147483647, 5, 7};
    for (int i = 0; i < 8; ++i) {
        if (c.bitpix == 16)
            bigEndian(quint16(kSamples[i]), 2);
        else if (c.bitpix == 32)
            bigEndian(quint32(ints[i]), 4);
        else {
            quint32 bits;
            std::memcpy(&bits, &floats[i], 4);
            bigEndian(bits, 4);
        }
    }
    return header.leftJustified(2880, ' ') + data.leftJustified(2880, '\0');
}

std::vector<OverflowCase> OverflowCases()
{
    return {
        {"Int16BzeroPastFloat", 16, "BZERO   = 1E308", "BZERO card: 1E308 scales the samples past a finite number"},
        {"Int16BscalePastFloat", 16, "BSCALE  = 1E308", "BSCALE card: 1E308 scales the samples past a finite number"},
        // 32767 x 1.1E34 is past the largest float, 32767 x 1E30 is not.
        {"Int16BscaleJustPast", 16, "BSCALE  = 1.1E34", "BSCALE card: 1.1E34 scales the samples past a finite number"},
        {"Int16BscaleLarge", 16, "BSCALE  = 1E30", ""},
        {"FloatBzeroPastFloat", -32, "BZERO   = 1E308", "BZERO card: 1E308 scales the samples past a finite number"},
        {"FloatBscalePastFloat", -32, "BSCALE  = 1E305", "BSCALE card: 1E305 scales the samples past a finite number"},
        // A float itself, but the sample 2 scaled by it is not.
        {"FloatSamplesScaledPast", -32, "BSCALE  = 2E38", "BSCALE card: 2E38 scales the samples past a finite number"},
        {"FloatBscaleLarge", -32, "BSCALE  = 1E30", ""},
        // 32-bit samples are scaled in double.
        {"Int32BscaleLarge", 32, "BSCALE  = 1E290", ""},
        {"Int32BscalePastDouble", 32, "BSCALE  = 1E300", "BSCALE card: 1E300 scales the samples past a finite number"}};
}

// "inf" where astropy's scaled data are not all finite, else the data as
// our reader brings them to 16 bits (scaled float samples times 65535).
const char kAstropyFinite[] =
    "import sys, warnings\nimport numpy as np\nfrom astropy.io import fits\n"
    "warnings.simplefilter('ignore')\n"
    "for path in sys.argv[1:]:\n"
    "    with fits.open(path) as h:\n"
    "        d = h[0].data.astype(np.float64)\n"
    "        k = 65535 if h[0].header['BITPIX'] == -32 else 1\n"
    "        print('inf' if not np.all(np.isfinite(d)) else ' '.join("
    "str(v) for v in np.clip(np.rint(d * k), 0, 65535).astype(np.int64).ravel()))\n";

}  // namespace

// BZERO and BSCALE are used only where the scaled samples stay finite in the
// type astropy scales them in; where they do not (astropy's data are
// infinite), the file is refused with a line naming the card (once an image
// of zeros, no line).
TEST_P(FitsAstropyOverflow, IsRefusedWhereTheScaledSamplesAreNotFinite)
{
    static const AstropyLines files(OverflowCases(), &OverflowFile, QLatin1String(kAstropyFinite));
    const OverflowCase& c = GetParam();
    const QString path = files.path(c);
    const QString astropy = files.astropy.value(path);
    if (astropy.isEmpty())
        GTEST_SKIP() << "astropy not available";
    cv::Mat image(1, 1, CV_16UC1, cv::Scalar(7));
    QString reason;
    const bool read = ReadFitsFile(path, image, 1, 1.0, &reason);
    EXPECT_EQ(!read, astropy == QLatin1String("inf")) << reason.toStdString();
    if (!read) {
        EXPECT_EQ(reason, QLatin1String(c.refusal));
        EXPECT_EQ(image.at<quint16>(0, 0), 7);
        return;
    }
    ASSERT_EQ(image.size(), cv::Size(4, 2));
    QStringList ours;
    for (int i = 0; i < 8; ++i)
        ours << QString::number(image.at<quint16>(i / 4, i % 4));
    EXPECT_EQ(ours.join(QLatin1Char(' ')), astropy);
}

INSTANTIATE_TEST_SUITE_P(Scalings, FitsAstropyOverflow, ::testing::ValuesIn(OverflowCases()),
                         [](const ::testing::TestParamInfo<OverflowCase>& info) { return std::string(info.param.name); });
