// The tool windows' files given hostile content: parameter records of every
// kind, contour files and curves files far too large, pipes, values no
// control can hold; and the saved findings of these readers.
#include <gtest/gtest.h>

#include "io/AnalyzeDSParams.h"
#include "io/AnalyzeParams.h"
#include "io/ContoursFile.h"
#include "io/CurvesParams.h"
#include "io/DecoderParams.h"
#include "io/DeconvolutionParams.h"
#include "io/HdrParams.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/LocalContrastParams.h"
#include "io/NoiseFilterParams.h"
#include "io/ParametersFile.h"
#include "io/PsfParams.h"
#include "io/RawImageFile.h"
#include "io/SharpenParams.h"
#include "io/VanCittertParams.h"
#include "io/WaveletsParams.h"
#include "support/PeakMemory.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QDateTime>
#include <QFile>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The root comes from the environment variable VMQ_SOURCE_DIR, so the findings are reached from
// whatever folder the tests run in. With the variable unset the path would start at /tests.
QString ToolFindings(const char* relative)
{
    return QString::fromLocal8Bit(qgetenv("VMQ_SOURCE_DIR")) + QStringLiteral("/tests/data/fuzz-findings/") +
           QLatin1String(relative);
}

// A finding without the bytes that pick the record or the image in its
// target (one for records and curves, two for contours): the file a user
// would open.
QString ToolFindingAsFile(const TestFolder& folder, const char* relative, const QString& name)
{
    const QByteArray bytes = TestFile_Read(ToolFindings(relative));
    const QString path = folder.file(name);
    // EXPECT rather than ASSERT, because an ASSERT can only stand in a function that returns void.
    // A failure is recorded and the path is still returned, so the caller goes on with whatever
    // was written.
    EXPECT_FALSE(bytes.isEmpty()) << relative;
    // The folder at the start of relative decides how much is cut: "contours/manual-nan-point.bin"
    // loses two bytes, a name under "records/" or "curves/" one. A further target whose files
    // begin with more than one such byte needs its own case here.
    EXPECT_TRUE(TestFile_Write(path, bytes.mid(QByteArray(relative).startsWith("contours/") ? 2 : 1)));
    return path;
}

// One record kind: its file's shape, its default values, the values of a
// record away from its defaults, and its reading of a file.
struct RecordKind {
    // Used to look a kind up, in failure messages and for the names of the generated tests, so it
    // must stay unique once blanks and hyphens are taken out.
    const char* name;
    QString extension;
    QString section;
    // Each key brings its own "=", since RecordFileWith puts nothing between key and value. The
    // same position in keys, defaults and changed means the same field.
    QStringList keys;
    QVariantList defaults;
    QVariantList changed;
    // Reads the file as the record: whether it was taken, and its values then.
    std::function<bool(const QString& path, QVariantList& read)> loadValues;

    bool load(const QString& path) const
    {
        QVariantList read;
        return loadValues(path, read);
    }
};

// Puts unrelated record types into one common form, so that they fit into one vector. The lambda
// captures nothing: the template argument alone fixes which type it loads. It assigns read only
// after a successful load, so a refusal leaves the caller's list as it was.
template <class Record>
RecordKind KindOf(const char* name, const Record& changed)
{
    return {name,
            Record::fileExtension(),
            Record::sectionLine(),
            Record::keys(),
            Record().toValues(),
            changed.toValues(),
            [](const QString& path, QVariantList& read) {
                Record r;
                if (!ParametersRecord_Load(path, r))
                    return false;
                read = r.toValues();
                return true;
            }};
}

// Starts from a default record, so change names just the fields that are to differ, and a field
// added to the record later keeps its default here.
template <class Record, class Change>
Record Changed(Change change)
{
    Record r;
    change(r);
    return r;
}

// The changed values must lie where loading leaves them alone, because
// DefaultsAndChangedValuesComeBackAsWritten compares them text by text: an offset of 120 would
// come back as 99 and fail. Some sit right on a limit, such as offset 99 and channel 3. Records
// given in braces are filled in field order, so reordering a struct's fields changes what these
// numbers mean.
std::vector<RecordKind> EveryRecordKind()
{
    return {
        KindOf("curves", Changed<CurvesParams>([](CurvesParams& r) {
                   r.offsets[5] = -12;
                   r.offsets[27] = 99;
                   r.curvePreset = 9;
                   r.channel = 3;
                   r.spinBoxes[0] = -7;
                   r.presets[1] = 17;
               })),
        KindOf("decoder", DecoderParams{3, 16.0, 0}),
        KindOf("wiener", Changed<DeconvolutionWienerParams>([](DeconvolutionWienerParams& r) {
                   r.psfsize = 2.35;
                   r.noisefactor = 75;
                   r.mode = 2;
                   r.gaussian_filter = 0.5;
                   r.gain_percent = 150.5;
                   // The blank and the second "=" show whether a line is split at its first "="
                   // and the rest kept whole.
                   r.filename_kernel = QStringLiteral("/psf folder/a=1.png");
               })),
        KindOf("rlucy", Changed<DeconvolutionRLucyParams>([](DeconvolutionRLucyParams& r) {
                   r.psfsize = 0.4;
                   r.iterations = 50;
                   r.checkbox_factor = true;
                   r.factor = 0.005;
                   r.mode = 3;
                   r.gaussian_filter = 5.0;
                   r.gain_percent = 1.0;
                   r.filename_kernel = QStringLiteral("psf.tif");
               })),
        KindOf("hdr", HdrParams{20, 30000, true, -20}),
        KindOf("local contrast", LocalContrastParams{1, 20}),
        KindOf("noise", NoiseFilterParams{6, 30, 2, 25, -2000, 30, 12, 8, 30}),
        KindOf("psf", PsfGenerateParams{400, 0, 656, 0.125, 50, QStringLiteral("camera = x, 2 filters")}),
        KindOf("sharpen", SharpenParams{-40000, 300, 20, true, 40, 8, 19.75, 150, -10, 0.3, 3.0, 1.35}),
        KindOf("van cittert", VanCittertBatch{30, 240, 6.0, 20, true, 0.4, 1}),
        KindOf("wavelets", Changed<WaveletsParams>([](WaveletsParams& r) {
                   r.checkbox_gaussianprefilter = false;
                   r.slider_offset = -40000;
                   r.spinbox_gain = 2.75;
                   r.psfsize = 4.5;
                   r.gammablue = 0.05;
                   r.dxred = -12.25;
                   r.applyrgbadjustments = false;
               })),
        KindOf("deep-sky analysis", AnalyzeDSParams{1, 30, 100, 3, 4.5, 1, 2}),
        KindOf("analysis", Changed<AnalyzeParams>([](AnalyzeParams& r) {
                   r.percentImagesToStack = 33.3;
                   r.secondStack = true;
                   r.tilesSize = 64;
                   r.textInFilenames = QStringLiteral("M42 run=2");
                   r.stackingMethod = 3;
                   r.stdDev = 2.5;
               })),
        KindOf("raw", RawParameters{2.5, 1, 2, 3, 1.5, 0.5, 0.25, 2, -1}),
    };
}

// The lines of a record's own file with one value replaced.
QByteArray RecordFileWith(const QStringList& keys, const QString& section, const QVariantList& values, int index,
                          const QByteArray& text)
{
    // The field at index gets text as it stands, so a test can write what a typed value would not
    // produce, such as "0x10". The other lines hold ordinary values, so that a refusal can be put
    // down to this one field. values needs an entry for each key.
    QByteArray bytes = section.toLatin1() + '\n';
    for (int i = 0; i < keys.size(); ++i)
        bytes += keys[i].toLatin1() + (i == index ? text : values[i].toString().toLatin1()) + '\n';
    return bytes;
}

template <class Record>
bool LoadsWith(const TestFolder& folder, int index, const QByteArray& text, Record& out)
{
    // All fields but the one at index hold their defaults; index counts in the order of
    // Record::keys(). Each call overwrites the same file, so a test can call this many times with
    // one folder.
    const QString path = folder.file(QStringLiteral("one.") + Record::fileExtension());
    EXPECT_TRUE(TestFile_Write(path, RecordFileWith(Record::keys(), Record::sectionLine(), Record().toValues(), index, text)));
    return ParametersRecord_Load(path, out);
}

}  // namespace

// A file of NUL bytes without a line end, larger than Qt's longest string,
// once ended the program in every window's "Load P" and "LastParams".
TEST(ToolFilesHardening, AHugeParameterFileIsRefusedUnreadForEveryRecord)
{
    TestFolder folder;
    for (const RecordKind& kind : EveryRecordKind()) {
        const QString path = folder.file(QStringLiteral("LastParams.") + kind.extension);
        // Sparse, so the 3 GiB need not be written out. The 64-bit type is needed because 3
        // shifted left by 30 is 3221225472, which is beyond int.
        ASSERT_TRUE(TestFile_WriteSparse(path, qint64(3) << 30));
        // Measuring starts once the file exists, so that only the load counts. The 256 MB allowed
        // are far below the file's size: a reader that took in the whole content would exceed
        // them.
        PeakMemoryGrowth growth;
        EXPECT_FALSE(kind.load(path)) << kind.name;
        EXPECT_LT(growth.Kb(), 256 * 1024) << kind.name;
        QFile::remove(path);
    }
}

TEST(ToolFilesHardening, ParameterFilesAreReadUpTo64KBAndFromRegularFilesOnly)
{
    TestFolder folder;
    SharpenParams defaults;
    const QString path = folder.file(QStringLiteral("p.qs1"));
    ASSERT_TRUE(ParametersRecord_Save(path, defaults));
    QByteArray bytes = TestFile_Read(path);
    // Padded to the limit with a comment line after the values: still read.
    bytes += QByteArray(kParametersFileMaxBytes - bytes.size() - 1, '#') + '\n';
    // The file is now exactly kParametersFileMaxBytes long. If the saved record took 200 bytes,
    // 65536 - 200 - 1 = 65335 comment marks and one line end were added.
    ASSERT_TRUE(TestFile_Write(path, bytes));
    SharpenParams read;
    EXPECT_TRUE(ParametersRecord_Load(path, read));
    // One byte more crosses the limit. bytes itself stays at the limit, which is why the
    // comparison further down adds the line end again.
    ASSERT_TRUE(TestFile_Write(path, bytes + '\n'));
    EXPECT_FALSE(ParametersRecord_Load(path, read));
    // Nor is such a file rewritten.
    EXPECT_FALSE(ParametersFile_UpdateValues(path, SharpenParams::sectionLine(), SharpenParams::count(),
                                             defaults.toValues()));
    EXPECT_EQ(TestFile_Read(path), bytes + '\n');

    // A pipe would block the reader for ever; a folder is no file either.
    const QString pipe = folder.file(QStringLiteral("pipe.qs1"));
    // Nobody writes to this pipe, so a reader that opened it in the usual blocking way would hang
    // the test instead of failing it.
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    EXPECT_FALSE(ParametersRecord_Load(pipe, read));
    EXPECT_FALSE(ParametersRecord_Load(folder.path(), read));
    // Curve points have a reader of their own, which has to turn the pipe away as well.
    QVector<QPointF> points;
    EXPECT_FALSE(PointsFile_Read(pipe, points));
}

TEST(ToolFilesHardening, AHugeOrLongContourFileIsRefusedWithItsLine)
{
    TestFolder folder;
    int edge = 3, code = 0;
    bool selections = true;
    // A proper triangle as the starting content, so that an output which was cleared or half
    // filled can be told from one left alone.
    const Calculate::ContoursF before{{QPointF(1, 1), QPointF(5, 1), QPointF(3, 4)}};
    Calculate::ContoursF contours = before;

    const QString sparse = folder.file(QStringLiteral("huge.qc9"));
    // The file opens with two proper header lines, so the refusal has to come from its size and
    // not from a faulty start.
    ASSERT_TRUE(TestFile_WriteSparse(sparse, qint64(3) << 30, "GradualEdge=5\nContoursAreSelections=1\n"));
    {
        PeakMemoryGrowth growth;
        EXPECT_FALSE(ContoursFile_Read(sparse, edge, contours, selections, code));
        EXPECT_LT(growth.Kb(), 256 * 1024);
    }
    EXPECT_EQ(code, CONTOURS_FILE_TOO_LARGE);
    // A file refused for its size leaves the caller's contours as they were. One refused while its
    // points are being read, as below, leaves them empty.
    EXPECT_EQ(contours, before);
    EXPECT_EQ(ContoursFile_ErrorLine(code, sparse), QStringLiteral("ERROR :  file too large ( more than 8 MB ) :    huge.qc9 "));

    // 20,000 points are read; one more refuses the file.
    Calculate::ContourF circle;
    // The loop includes kContourFileMaxPoints itself, which makes 20001 points. Dividing the
    // circle by 20001 too keeps the last point apart from the first, so that no repeated point can
    // blur the count.
    for (int i = 0; i <= kContourFileMaxPoints; ++i)
        circle << QPointF(500 + 400 * std::cos(2 * M_PI * i / 20001), 500 + 400 * std::sin(2 * M_PI * i / 20001));
    const QString tooLong = folder.file(QStringLiteral("long.qc9"));
    // The writer puts out the over-long contour without complaint; the limit is applied on
    // reading.
    ASSERT_TRUE(ContoursFile_Write({circle}, tooLong, 5, true));
    EXPECT_FALSE(ContoursFile_Read(tooLong, edge, contours, selections, code));
    EXPECT_EQ(code, CONTOURS_FILE_TOO_MANY_POINTS);
    EXPECT_TRUE(contours.isEmpty());
    EXPECT_EQ(ContoursFile_ErrorLine(code, tooLong), QStringLiteral("ERROR :  a Contour of more than 20000 points in file !"));
    circle.removeLast();
    // Now the first contour has 20000 points and the second three. The file is read although it
    // holds 20003, so the limit counts for each contour and not for the whole file.
    ASSERT_TRUE(ContoursFile_Write({circle, circle.mid(0, 3)}, tooLong, 5, true));
    ASSERT_TRUE(ContoursFile_Read(tooLong, edge, contours, selections, code));
    ASSERT_EQ(contours.size(), 2);
    EXPECT_EQ(contours[0].size(), kContourFileMaxPoints);

    const QString pipe = folder.file(QStringLiteral("pipe.qc9"));
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    // contours still holds the two just read and is reset, so that the last check can tell that
    // the pipe left it untouched.
    contours = before;
    EXPECT_FALSE(ContoursFile_Read(pipe, edge, contours, selections, code));
    EXPECT_EQ(code, CONTOURS_FILE_CANNOT_OPEN);
    EXPECT_EQ(contours, before);
}

// text goes into the file as it stands; edge and warning are what the reader has to hand back for
// it.
struct GradualEdgeCase {
    const char* text;
    int edge;
    const char* warning;  // empty: none
};

class ContourGradualEdge : public ::testing::TestWithParam<GradualEdgeCase>
{
};

// The editor's range, 0 to 25, holds; a value that is not taken says so
// (one that is no int refuses the file: ContoursFileNumberTest).
TEST_P(ContourGradualEdge, IsBroughtIntoTheEditorsRangeAndSaysSo)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("edge.qc9"));
    ASSERT_TRUE(TestFile_Write(path, QByteArray("GradualEdge=") + GetParam().text +
                                         "\nContoursAreSelections=1\nContour=1\n1 1\n9 1\n5 7\n\n"));
    // Neither -1 here nor "stale" below is an expected result, so an output the reader forgets to
    // set fails the test. For accepted values the expected warning is empty, which means the
    // reader must clear an old one.
    int edge = -1, code = 0;
    bool selections = false;
    Calculate::ContoursF contours;
    QString warning = QStringLiteral("stale");
    ASSERT_TRUE(ContoursFile_Read(path, edge, contours, selections, code, &warning));
    EXPECT_EQ(edge, GetParam().edge);
    EXPECT_EQ(warning, QLatin1String(GetParam().warning));
}

// Both 0 and 25 are taken without a warning, so the ends belong to the range. Values beyond it go
// to the nearer end: 30 gives 25 and -4 gives 0, and even the largest int is clamped rather than
// refused. The warning quotes the number in the file and the one used.
INSTANTIATE_TEST_SUITE_P(
    Values, ContourGradualEdge,
    ::testing::Values(GradualEdgeCase{"7", 7, ""}, GradualEdgeCase{"25", 25, ""}, GradualEdgeCase{"0", 0, ""},
                      GradualEdgeCase{"2147483647", 25, "Warning :  GradualEdge=2147483647 in file :  25 is used !"},
                      GradualEdgeCase{"30", 25, "Warning :  GradualEdge=30 in file :  25 is used !"},
                      GradualEdgeCase{"-4", 0, "Warning :  GradualEdge=-4 in file :  0 is used !"}));

// "nan" and "inf" reach no record.
TEST(ToolFilesHardening, NonFiniteRealsRefuseTheRecord)
{
    TestFolder folder;
    // "1e999" is well formed but too large for a double, so an overflow has to be treated like a
    // written infinity.
    for (const char* text : {"nan", "inf", "-inf", "1e999"}) {
        SCOPED_TRACE(text);
        SharpenParams sharpen;
        // The second argument is a position in the record's keys. When a field is inserted before
        // it, the number has to move along, or another field is tested.
        EXPECT_FALSE(LoadsWith(folder, 6, text, sharpen));   // radius
        EXPECT_FALSE(LoadsWith(folder, 11, text, sharpen));  // blue gain
        WaveletsParams wavelets;
        EXPECT_FALSE(LoadsWith(folder, 14, text, wavelets));  // PSF size
        VanCittertBatch vanCittert;
        EXPECT_FALSE(LoadsWith(folder, 2, text, vanCittert));
        DeconvolutionRLucyParams rlucy;
        EXPECT_FALSE(LoadsWith(folder, 6, text, rlucy));  // gain
        DeconvolutionWienerParams wiener;
        EXPECT_FALSE(LoadsWith(folder, 0, text, wiener));
        PsfGenerateParams psf;
        EXPECT_FALSE(LoadsWith(folder, 3, text, psf));
        AnalyzeDSParams deepSky;
        EXPECT_FALSE(LoadsWith(folder, 4, text, deepSky));
        AnalyzeParams analyze;
        EXPECT_FALSE(LoadsWith(folder, 17, text, analyze));
        CurvesParams curves;
        EXPECT_FALSE(LoadsWith(folder, 13, text, curves));  // an offset
        EXPECT_FALSE(LoadsWith(folder, 40, text, curves));  // a preset
        DecoderParams decoder;
        EXPECT_FALSE(LoadsWith(folder, 1, text, decoder));  // the factor
    }
    // The counter-check: the same position with a finite number loads, so the wavelets refusals
    // above are due to the text and not to a malformed file.
    WaveletsParams sane;
    EXPECT_TRUE(LoadsWith(folder, 14, "2.5", sane));
    EXPECT_EQ(sane.psfsize, 2.5);
}

// Reals beyond a control are clamped; a whole number beyond int is no
// whole number and refuses its record.
TEST(ToolFilesHardening, OutOfRangeNumbersAreClampedOrRefused)
{
    TestFolder folder;
    CurvesParams curves;
    // The offsets come first in the file, so position 13 is offsets[13]. They are held to -99 to
    // 99 on loading: 1e308 becomes 99 and -1000 becomes -99.
    ASSERT_TRUE(LoadsWith(folder, 13, "1e308", curves));
    EXPECT_EQ(curves.offsets[13], 99.0);
    ASSERT_TRUE(LoadsWith(folder, 2, "-1000", curves));
    EXPECT_EQ(curves.offsets[2], -99.0);
    EXPECT_FALSE(LoadsWith(folder, 28, "7777777777", curves));  // the preset list's index
    EXPECT_FALSE(LoadsWith(folder, 40, "-1e308", curves));
    EXPECT_FALSE(LoadsWith(folder, 29, "2266666665", curves));  // the channel: beyond 3
    // Position 40 is presets[3]. It is not clamped as an offset is: the smallest int comes back
    // unchanged, while -1e308 above, being no whole number, refuses the record.
    ASSERT_TRUE(LoadsWith(folder, 40, "-2147483648", curves));
    EXPECT_EQ(curves.presets[3], INT_MIN);

    AnalyzeDSParams deepSky;
    EXPECT_FALSE(LoadsWith(folder, 1, "1e308", deepSky));
    EXPECT_FALSE(LoadsWith(folder, 2, "-2.5", deepSky));
    // The largest int still loads and is kept as it is, so the limit for this field is that of the
    // type.
    ASSERT_TRUE(LoadsWith(folder, 1, "2147483647", deepSky));
    EXPECT_EQ(deepSky.wantStars, INT_MAX);

    HdrParams hdr;
    // With true, 100 becomes 25700, a factor of 257, which is 65535 / 255. The extreme ints cannot
    // be multiplied by that within int, so the result has to stop at the type's ends instead of
    // overflowing.
    hdr.adjustrange = INT_MAX;
    EXPECT_EQ(hdr.RangeForImage(true), INT_MAX);
    hdr.adjustrange = INT_MIN;
    EXPECT_EQ(hdr.RangeForImage(true), INT_MIN);
    hdr.adjustrange = 100;
    EXPECT_EQ(hdr.RangeForImage(true), 25700);
    // A size no int radius can express has to stop at INT_MAX, as converting such a double to int
    // is undefined in C++. The ordinary size 2.5 gives 12, which fits five times the size with the
    // fraction dropped.
    EXPECT_EQ(VanCittertBatch::KernelRadius(1e308), INT_MAX);
    EXPECT_EQ(VanCittertBatch::KernelRadius(2.5), 12);
    DecoderParams decoder;
    // The comma expression first sets the factor and then asks for the one to use. Outside 1 to 64
    // the answer is 1.0; the next loop shows that both ends of the range are kept.
    for (double factor : {0.5, 65.0, -1.0})
        EXPECT_EQ((decoder.normalizeFactor = factor, decoder.FactorInRange()), 1.0) << factor;
    for (double factor : {1.0, 2.0, 64.0})
        EXPECT_EQ((decoder.normalizeFactor = factor, decoder.FactorInRange()), factor) << factor;
}

// A non-finite value is written as it is, so that reading refuses it rather
// than taking 0 from "inf.0".
TEST(ToolFilesHardening, AWaveletsPsfSizeThatIsNoNumberIsNotReadBackAsZero)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("w.qw1"));
    WaveletsParams p;
    p.psfsize = std::numeric_limits<double>::infinity();
    // Position 14 holds the PSF size as text with a decimal, such as "2.0" for 2.0 below. Infinity
    // has to come through without that decimal being added.
    EXPECT_EQ(p.toValues().at(14).toString(), QStringLiteral("inf"));
    ASSERT_TRUE(ParametersRecord_Save(path, p));
    WaveletsParams read;
    // 3.0 is neither the value written nor 0, so the check after the load proves that a refused
    // file leaves the record untouched.
    read.psfsize = 3.0;
    EXPECT_FALSE(ParametersRecord_Load(path, read));
    EXPECT_EQ(read.psfsize, 3.0);
    p.psfsize = 2.0;
    EXPECT_EQ(p.toValues().at(14).toString(), QStringLiteral("2.0"));
}

// The saved findings of the records and curves targets, opened as the file
// a user would have: each is refused or read within the controls' ranges.
TEST(ToolFilesHardening, SavedFindingsOfTheRecordsAreRefusedOrHeldInRange)
{
    TestFolder folder;
    WaveletsParams wavelets;
    EXPECT_FALSE(ParametersRecord_Load(
        ToolFindingAsFile(folder, "records/min-wavelets-psfsize-inf-not-saved.bin", QStringLiteral("w.qw1")), wavelets));
    HdrParams hdr;
    // This file loads, because its number is a valid int even though no control can hold it. The
    // record keeps the number, IsWithinControlRanges reports it, and RangeForImage has to stop at
    // INT_MAX.
    ASSERT_TRUE(ParametersRecord_Load(
        ToolFindingAsFile(folder, "records/manual-hdr-rangeforimage-overflow.bin", QStringLiteral("h.qh1")), hdr));
    EXPECT_EQ(hdr.RangeForImage(true), INT_MAX);
    EXPECT_FALSE(hdr.IsWithinControlRanges());
    AnalyzeDSParams deepSky;
    EXPECT_FALSE(ParametersRecord_Load(
        ToolFindingAsFile(folder, "records/min-analyzeds-readint-overflow.bin", QStringLiteral("d.qz2")), deepSky));
    CurvesParams curves;
    for (const char* finding : {"records/min-curvesparams-intof-overflow.bin", "curves/min-curvesparams-intof-overflow.bin",
                                "curves/manual-nan-offset-colour8.bin", "curves/manual-inf-luminance-colour8.bin",
                                "curves/dict-nan-table-index.bin"}) {
        const QString path = ToolFindingAsFile(folder, finding, QStringLiteral("c.qc1"));
        // Refusal and loading are both allowed here, and the ranges are checked if the file was
        // taken. A new record for each finding keeps values of an earlier one out of the check.
        CurvesParams read;
        if (ParametersRecord_Load(path, read)) {
            for (double offset : read.offsets)
                EXPECT_TRUE(offset >= -99 && offset <= 99) << finding;
            EXPECT_TRUE(read.channel >= 0 && read.channel <= 3) << finding;
        }
    }
    // The two the dialog showed as silently wrong images.
    EXPECT_FALSE(ParametersRecord_Load(
        ToolFindingAsFile(folder, "curves/manual-nan-offset-colour8.bin", QStringLiteral("n.qc1")), curves));
    EXPECT_FALSE(ParametersRecord_Load(
        ToolFindingAsFile(folder, "curves/manual-inf-luminance-colour8.bin", QStringLiteral("i.qc1")), curves));
}

// ---- numbers in every record -------------------------------------------

// A value that is no number in the form this program writes one refuses its
// record, in every numeric field of every record kind; text fields (a PSF
// path, a comment) stay text.
class RecordNumbers : public ::testing::TestWithParam<RecordKind> {
protected:
    // The kind's file with the changed record's values, value index replaced.
    bool LoadsWith(int index, const QString& text, QVariantList& read) const
    {
        // This member hides the function template of the same name. It starts from the changed
        // values instead of the defaults and writes with the program's own
        // ParametersFile_SaveToFile, so the text under test passes through the real writer as
        // well.
        const RecordKind& kind = GetParam();
        QVariantList values = kind.changed;
        values[index] = text;
        const QString path = folder.file(QStringLiteral("record.") + kind.extension);
        EXPECT_TRUE(ParametersFile_SaveToFile(path, kind.section, kind.keys.size(), values, kind.keys));
        return kind.loadValues(path, read);
    }

    bool SavedAndLoaded(const QVariantList& values, QVariantList& read) const
    {
        const RecordKind& kind = GetParam();
        const QString path = folder.file(QStringLiteral("again.") + kind.extension);
        EXPECT_TRUE(ParametersFile_SaveToFile(path, kind.section, kind.keys.size(), values, kind.keys));
        return kind.loadValues(path, read);
    }

    static bool IsNumericField(const QVariant& defaultValue)
    {
        bool ok = false;
        defaultValue.toString().toDouble(&ok);
        return ok || defaultValue.userType() == QMetaType::Bool;
    }

    // Google Test builds a new fixture for each test, so the kinds do not share files.
    TestFolder folder;
};

// Lists are compared as texts because a file holds nothing else: the same number may be an int in
// one list and a string in the other.
QStringList Texts(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& v : values)
        texts << v.toString();
    return texts;
}

TEST_P(RecordNumbers, AValueThatIsNoNumberRefusesTheRecord)
{
    const RecordKind& kind = GetParam();
    // These are forms a lenient parser might take: hexadecimal, an overflow to infinity, a decimal
    // comma, two numbers in one value. The empty text and the single blank must not pass for 0.
    const QStringList noNumbers = {"abc", "", " ", "0x10", "0x1p3", "1e999", "-1e999", "nan", "inf", "1,5", "2 3"};
    // Whole-number fields take no real and nothing beyond int.
    const QStringList noWholeNumbers = {"2147483648", "-2147483649", "1.5", "1e3", "99999999999999999999"};
    // Counts the fields really tried. Without it, a kind whose fields were all skipped would pass
    // with nothing tested.
    int numeric = 0;
    for (int i = 0; i < kind.defaults.size(); ++i) {
        if (!IsNumericField(kind.defaults[i]))
            continue;
        ++numeric;
        QStringList cases = noNumbers;
        // Fields held as reals are left out, since 1.5 and 1e3 are proper values for them. An int
        // field has to refuse even "1e3", although it equals 1000.
        if (kind.defaults[i].userType() == QMetaType::Int)
            cases += noWholeNumbers;
        for (const QString& text : cases) {
            QVariantList read;
            EXPECT_FALSE(LoadsWith(i, text, read)) << kind.keys[i].toStdString() << " '" << text.toStdString() << "'";
        }
    }
    EXPECT_GT(numeric, 0);
}

TEST_P(RecordNumbers, DefaultsAndChangedValuesComeBackAsWritten)
{
    const RecordKind& kind = GetParam();
    for (const QVariantList& values : {kind.defaults, kind.changed}) {
        QVariantList read;
        ASSERT_TRUE(SavedAndLoaded(values, read)) << Texts(values).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(Texts(read), Texts(values));
    }
    QVariantList read;
    // The round trip of the changed values proves something only if they differ from the defaults;
    // a toValues that ignored the changes would otherwise go unnoticed.
    ASSERT_NE(kind.defaults, kind.changed);
    // Blanks around a number, as a hand-edited file has them, are no fault.
    QVariantList spaced = kind.changed;
    // Text fields are left as they are, since a blank there may belong to the text. The numbers
    // have to come back without their blanks, as the comparison is with the unspaced values.
    for (int i = 0; i < spaced.size(); ++i)
        if (IsNumericField(kind.defaults[i]))
            spaced[i] = QStringLiteral(" ") + spaced[i].toString() + QStringLiteral(" ");
    ASSERT_TRUE(SavedAndLoaded(spaced, read));
    EXPECT_EQ(Texts(read), Texts(kind.changed));
}

INSTANTIATE_TEST_SUITE_P(EveryRecord, RecordNumbers, ::testing::ValuesIn(EveryRecordKind()),
                         [](const ::testing::TestParamInfo<RecordKind>& info) {
                             // Google Test wants letters, digits and underscores in a test name,
                             // so "deep-sky analysis" becomes "deepskyanalysis".
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
                             return name.toStdString();
                         });

// The files the windows write as their defaults read back as the defaults.
TEST(RecordNumbers, DefaultFilesReadAsTheDefaultRecords)
{
    // A plain TEST does not use the fixture class whose name it shares, so it needs a folder of
    // its own.
    TestFolder folder;
    // Writes the given values as the kind's file and returns what was read. After a failed load
    // the list is empty, so the caller's comparison fails too.
    auto readsAsDefaults = [&folder](const RecordKind& kind, const QVariantList& fileValues) {
        const QString path = folder.file(QStringLiteral("LastParams.") + kind.extension);
        EXPECT_TRUE(ParametersFile_SaveToFile(path, kind.section, kind.keys.size(), fileValues, kind.keys));
        QVariantList read;
        EXPECT_TRUE(kind.loadValues(path, read)) << kind.name;
        return Texts(read);
    };
    const std::vector<RecordKind> kinds = EveryRecordKind();
    auto kindNamed = [&kinds](const char* name) {
        // Compared through QLatin1String, because == on two const char pointers would compare
        // addresses. The name has to be in the list, as the iterator found is dereferenced at
        // once.
        return *std::find_if(kinds.begin(), kinds.end(),
                             [name](const RecordKind& k) { return QLatin1String(k.name) == QLatin1String(name); });
    };
    const QStringList sharpen = SharpenParams::defaultFileTexts();
    // What counts is the record after reading, not the spelling in the file: a default may be
    // written in another form than toValues gives, as long as it reads as the same value.
    EXPECT_EQ(readsAsDefaults(kindNamed("sharpen"), QVariantList(sharpen.begin(), sharpen.end())),
              Texts(SharpenParams().toValues()));
    EXPECT_EQ(readsAsDefaults(kindNamed("van cittert"), VanCittertBatch::defaultFileValues()),
              Texts(VanCittertBatch().toValues()));
    EXPECT_EQ(readsAsDefaults(kindNamed("wiener"), DeconvolutionWienerParams::defaultFileValues()),
              Texts(DeconvolutionWienerParams().toValues()));
    EXPECT_EQ(readsAsDefaults(kindNamed("rlucy"), DeconvolutionRLucyParams::defaultFileValues()),
              Texts(DeconvolutionRLucyParams().toValues()));
    // The RAW default file ends without a line end.
    ScopedEnv program("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(folder.path()));
    // The test relies on the program folder set just above: the writer and
    // ParametersFile_LastParamsPath must both arrive at the same file in it.
    ASSERT_TRUE(RawParameters_WriteDefaultFile());
    // Begins with a first field of 9.0, so that a load which left it alone would show in the
    // comparison.
    RawParameters raw{9.0};
    ASSERT_TRUE(ParametersRecord_Load(ParametersFile_LastParamsPath(RawParameters::fileExtension()), raw));
    EXPECT_EQ(Texts(raw.toValues()), Texts(RawParameters().toValues()));
}

// The saved findings of the numbers, each a file one of whose values is no
// number of its field's kind, were once taken with 0 (or NaN) in its place.
TEST(RecordNumbers, SavedFindingsWithANonNumberAreRefused)
{
    TestFolder folder;
    const std::vector<RecordKind> kinds = EveryRecordKind();
    const std::pair<const char*, const char*> findings[] = {
        {"records/manual-sharpen-gain-abc.bin", "sharpen"},
        {"records/manual-raw-gain-hexfloat.bin", "raw"},
        {"records/manual-localcontrast-strength-hex.bin", "local contrast"},
        {"records/manual-noise-level-beyond-int.bin", "noise"},
        {"records/manual-decoder-factor-nan.bin", "decoder"},
        {"records/manual-hdr-flag-empty.bin", "hdr"},
        {"records/manual-vancittert-iterations-real.bin", "van cittert"},
        {"records/manual-psf-diameter-abc.bin", "psf"},
    };
    for (const auto& [finding, name] : findings) {
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [&](const RecordKind& k) { return QLatin1String(k.name) == QLatin1String(name); });
        // Stops the test before kind is dereferenced if a name in the table matches no record
        // kind.
        ASSERT_NE(kind, kinds.end()) << name;
        const QString path = ToolFindingAsFile(folder, finding, QStringLiteral("finding.") + kind->extension);
        QVariantList values;
        // The file's shape is in order: its section and its number of values are accepted. The
        // refusal on the next line therefore comes from turning the values into the record.
        EXPECT_TRUE(ParametersFile_ReadValues(path, kind->section, kind->keys.size(), values)) << finding;
        EXPECT_FALSE(kind->load(path)) << finding;
    }
}

// The contour findings: a "nan nan" vertex makes its contour not valid.
TEST(ToolFilesHardening, SavedContourFindingsKeepNoContourWithANaNVertex)
{
    TestFolder folder;
    const cv::Mat image(64, 84, CV_8UC1, cv::Scalar(0));
    const QString path = ToolFindingAsFile(folder, "contours/manual-nan-point.bin", QStringLiteral("n.qc9"));
    int edge = 0, code = 0;
    bool selections = true;
    Calculate::ContoursF read;
    // Reading lets the vertex through as a point. ContoursFile_ToValidContours is the step that
    // turns the contour down: it counts it in invalid and returns false.
    ASSERT_TRUE(ContoursFile_Read(path, edge, read, selections, code));
    ASSERT_EQ(read.size(), 1);
    std::vector<StructContour> valid;
    int invalid = 0, outside = 0;
    EXPECT_FALSE(ContoursFile_ToValidContours(read, valid, image, invalid, outside));
    EXPECT_EQ(invalid, 1);

    const QString dict = ToolFindingAsFile(folder, "contours/dict-nan-vertex.bin", QStringLiteral("d.qc9"));
    const cv::Mat square(80, 80, CV_8UC1, cv::Scalar(0));
    // Whether this file can be read is left open. If it can, no contour kept may have a vertex
    // that is NaN or infinite.
    if (ContoursFile_Read(dict, edge, read, selections, code)) {
        ContoursFile_ToValidContours(read, valid, square, invalid, outside);
        for (const StructContour& c : valid)
            for (const QPointF& p : c.points)
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    }
}

// LibRaw says "Input/output error" of a file that is not there.
TEST(ToolFilesHardening, AMissingRawFileIsReportedAsMissing)
{
    TestFolder folder;
    const QString missing = folder.file(QStringLiteral("gone.CR2"));
    QString base, suffix, where, refusal;
    int width = 0, height = 0;
    QDateTime born;
    EXPECT_FALSE(RawFile_ReadInfos(missing, base, suffix, width, height, born, where, &refusal));
    // The end of the refusal is compared, which leaves the wording before it free.
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("the file does not exist"))) << refusal.toStdString();
    const QString pipe = folder.file(QStringLiteral("pipe.CR2"));
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    // refusal still holds the text about the missing file, so the call has to replace it for the
    // next check to pass.
    EXPECT_FALSE(RawFile_ReadInfos(pipe, base, suffix, width, height, born, where, &refusal));
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("not a regular file"))) << refusal.toStdString();
}

// An image path that names a pipe (a PSF or kernel file among them) is
// refused before it is opened, which would wait for ever.
TEST(ToolFilesHardening, AnImagePathNamingAPipeIsRefusedUnopened)
{
    TestFolder folder;
    // The name ends like an image's, so the refusal has to come from the kind of file and not from
    // its extension.
    const QString pipe = folder.file(QStringLiteral("psf.png"));
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    ImageHeaderInfo info;
    QString reason;
    EXPECT_FALSE(ImageHeader_Check(pipe, info, reason));
    EXPECT_EQ(reason, QStringLiteral("not a regular file"));
    cv::Mat image;
    // Loading has to refuse the pipe by itself too, for callers that did not check the header
    // first.
    EXPECT_FALSE(ReadImageFile_ToMat(pipe, image, &reason));
    EXPECT_EQ(reason, QStringLiteral("not a regular file"));
}
