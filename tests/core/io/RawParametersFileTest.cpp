// The RAW decoding parameter file: its default content, the positional read,
// and the ranges a batch brings read values into.
#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

#include "io/ParametersFile.h"
#include "io/RawImageFile.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// The comparison with this text is byte for byte. It is the section line plus nine key lines, the
// same nine that the reads below ask for, and nothing follows the last 0.
const QByteArray kDefaultFile =
    "[raw_parameters]\ngain=1\ngammapreset=0\nbayerinterpol=0\nwhitebalance=0\ncoefficientred=1\n"
    "coefficientgreen=1\ncoefficientblue=1\nfileformat=0\norientation=0";

TEST(RawParametersFile, DefaultFileHoldsTheTenLinesTheLastWithoutLineEnd)
{
    TestFolder folder;
    // Must be set before the default file is written: it points the program folder at the
    // temporary one, which is where the test then looks for LastParams.qr1.
    ScopedEnv program("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(folder.path()));
    const QString last = folder.file(QStringLiteral("LastParams.qr1"));
    // An older, shorter file with another gain is put in place first, so the exact comparison
    // below fails if the writer keeps it or appends to it.
    ASSERT_TRUE(TestFile_Write(last, "[raw_parameters]\ngain=7\n"));
    ASSERT_TRUE(RawParameters_WriteDefaultFile());
    EXPECT_EQ(TestFile_Read(last), kDefaultFile);
    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(last, RawParameters::sectionLine(), 9, values));
    // Starts from a value that is not the default, so the comparison below cannot pass just
    // because fromValues left the record untouched.
    RawParameters read{7.0};
    ASSERT_TRUE(RawParameters::fromValues(values, read));
    EXPECT_EQ(read.toValues(), RawParameters().toValues());
}

TEST(RawParametersFile, DefaultFileInAFolderThatIsGoneIsRefused)
{
    ScopedEnv program("VELMORQUASIN_PROGRAM_DIR", "/nonexistent/velmorquasin");
    EXPECT_FALSE(RawParameters_WriteDefaultFile());
}

struct ReadCase {
    const char* name;
    const char* text;
    // Expected result of ParametersFile_ReadValues. When false, the test ends there and the
    // remaining fields of the row are mere fillers.
    bool read;
    bool taken;   // as a record, when read
    double gain;  // when taken
    int orientation;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawParametersRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(RawParametersRead, ByPositionAfterTheSectionLine)
{
    const ReadCase& c = GetParam();
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("p.qr1"));
    ASSERT_TRUE(TestFile_Write(path, c.text));
    QList<QVariant> values;
    // Nine lines are required after the section line: the case with eight fails here, while a
    // tenth line is ignored.
    ASSERT_EQ(ParametersFile_ReadValues(path, RawParameters::sectionLine(), 9, values), c.read);
    if (!c.read)
        return;
    RawParameters p;
    ASSERT_EQ(RawParameters::fromValues(values, p), c.taken);
    if (!c.taken)
        return;
    // Gain and orientation are the first and ninth positions, so a shifted read shows at one end.
    // With a tenth line "gain=9" the gain stays 3 and the orientation is 1.
    EXPECT_EQ(p.gain, c.gain);
    EXPECT_EQ(p.orientation, c.orientation);
}

// The first row also has fileformat=-1 and is still taken, so conversion to a record does not
// enforce ranges; BringIntoRanges does that separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawParametersRead,
    ::testing::Values(
        // The first line after the section is the gain, whatever its key says.
        ReadCase{"other_key_order",
                 "[raw_parameters]\norientation=2.5\ngain=0\ngammapreset=0\nbayerinterpol=0\nwhitebalance=0\n"
                 "coefficientred=1\ncoefficientgreen=1\ncoefficientblue=1\nfileformat=-1\n",
                 true, true, 2.5, -1},
        ReadCase{"lines_before_and_a_tenth",
                 "junk\n[curve_parameters]\n[raw_parameters]\ngain=3\ngammapreset=0\nbayerinterpol=0\n"
                 "whitebalance=0\ncoefficientred=1\ncoefficientgreen=1\ncoefficientblue=1\nfileformat=0\n"
                 "orientation=1\ngain=9\n",
                 true, true, 3, 1},
        ReadCase{"section_followed_by_a_blank",
                 "[raw_parameters] \ngain=3\ngammapreset=0\nbayerinterpol=0\nwhitebalance=0\ncoefficientred=1\n"
                 "coefficientgreen=1\ncoefficientblue=1\nfileformat=0\norientation=0\n",
                 false, false, 0, 0},
        ReadCase{"eight_lines",
                 "[raw_parameters]\ngain=3\ngammapreset=0\nbayerinterpol=0\nwhitebalance=0\ncoefficientred=1\n"
                 "coefficientgreen=1\ncoefficientblue=1\nfileformat=0\n",
                 false, false, 0, 0},
        // A gain that is no number is no record.
        ReadCase{"crlf_and_not_a_number",
                 "[raw_parameters]\r\ngain=fast\r\ngammapreset=0\r\nbayerinterpol=0\r\nwhitebalance=0\r\n"
                 "coefficientred=1\r\ncoefficientgreen=1\r\ncoefficientblue=1\r\nfileformat=0\r\norientation=0",
                 true, false, 0, 0}));

TEST(RawParametersFile, ValuesAreWrittenAsTheirShortestText)
{
    TestFolder folder;
    RawParameters p;
    p.red = 2.5;
    p.orientation = -1;
    const QString path = folder.file(QStringLiteral("p.qr1"));
    ASSERT_TRUE(ParametersFile_SaveToFile(path, RawParameters::sectionLine(), 9, p.toValues(), RawParameters::keys()));
    const QByteArray text = TestFile_Read(path);
    // The line ends on both sides pin the whole line: "gain=1.0" or "gain=10" would not match.
    EXPECT_TRUE(text.contains("\ngain=1\n"));
    EXPECT_TRUE(text.contains("\ncoefficientred=2.5\n"));
    // A saved file ends its last line with a line end, unlike the default file.
    EXPECT_TRUE(text.endsWith("\norientation=-1\n"));
}

struct RangeCase {
    const char* name;
    RawParameters in;
    RawParameters out;
    // Expected return of BringIntoRanges: true as soon as one value had to change.
    bool moved;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Arguments follow the order of the lines in the file. Neighbours share a type, so swapped ones
// compile without complaint.
RawParameters Make(double gain, int gamma, int interpolation, int balance, double red, double green, double blue,
                   int format, int orientation)
{
    RawParameters p;
    p.gain = gain;
    p.gammaPreset = gamma;
    p.bayerInterpolation = interpolation;
    p.whiteBalance = balance;
    p.red = red;
    p.green = green;
    p.blue = blue;
    p.fileFormat = format;
    p.orientation = orientation;
    return p;
}

class RawParametersRanges : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(RawParametersRanges, AreTheDecoderDialogs)
{
    // A copy, because BringIntoRanges changes the record in place and the test parameter is const.
    RawParameters p = GetParam().in;
    EXPECT_EQ(p.BringIntoRanges(), GetParam().moved);
    EXPECT_EQ(p.toValues(), GetParam().out.toValues());
}

// Ordered comparisons with NaN are all false, so a plain clamp can let it through; its row expects
// the default 1 instead.
const double kRawNaN = std::numeric_limits<double>::quiet_NaN();

// Continuous values go to the nearest limit: gain 250 becomes 100, red 11 becomes 10, blue 0
// becomes 0.001. Choices outside their list fall back to 0 instead, so interpolation 4 gives 0 and
// not 3, while orientation 6 becomes -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawParametersRanges,
    ::testing::Values(RangeCase{"defaults", RawParameters(), RawParameters(), false},
                      RangeCase{"limits_kept", Make(0.01, 2, 3, 3, 0.001, 10, 5, 3, -1),
                                Make(0.01, 2, 3, 3, 0.001, 10, 5, 3, -1), false},
                      RangeCase{"gain_of_zero", Make(0, 0, 0, 0, 1, 1, 1, 0, 0), Make(0.01, 0, 0, 0, 1, 1, 1, 0, 0), true},
                      RangeCase{"too_large", Make(250, 0, 0, 0, 11, 1, 1e9, 0, 0), Make(100, 0, 0, 0, 10, 1, 10, 0, 0),
                                true},
                      RangeCase{"not_a_number", Make(kRawNaN, 0, 0, 3, 1, kRawNaN, 0, 0, 0),
                                Make(1, 0, 0, 3, 1, 1, 0.001, 0, 0), true},
                      RangeCase{"choices_outside", Make(1, 3, 4, -1, 1, 1, 1, 7, 0), Make(1, 0, 0, 0, 1, 1, 1, 0, 0), true},
                      RangeCase{"orientation_as_camera", Make(1, 0, 0, 0, 1, 1, 1, 0, 6), Make(1, 0, 0, 0, 1, 1, 1, 0, -1),
                                true}));
}  // namespace
