/*
 * Writes contour lists to small text files, reads them back and compares the text, the result
 * codes and the points with exact expectations. The write tests go from a list to text; two
 * parameterized suites go the other way, putting hand-written text on disk and passing it to
 * ContoursFile_Read, one mainly for the line forms and one for values that are not usable numbers.
 * A code from the reader is then turned into its user line by ContoursFile_ErrorLine. The last
 * test uses no file and sorts contours into kept, invalid and outside against an image.
 */
#include "io/ContoursFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// The file is opened without QIODevice::Text, so "\n" and "\r\n" reach the disk as given, which
// the CR LF case relies on. The QFile closes and flushes on leaving this function, before the
// caller uses the path. The name is fixed, so a second call with the same dir replaces the first
// text.
QString ContoursFileWriteText(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("c.qc9"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// The split keeps empty parts: a text that ends with '\n' gives one more, empty, entry at the end.
// A '\r' would stay at the end of its entry, since only '\n' separates.
QStringList ContoursFileLines(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
}

// The triangle is 20 wide and 15 high with (x, y) as its smallest corner, so it reaches x + 20 and
// y + 15. The validation test depends on that reach.
Calculate::ContourF ContoursFileTriangle(double x, double y)
{
    return {QPointF(x, y), QPointF(x + 20, y), QPointF(x + 10, y + 15)};
}

} // namespace

TEST(ContoursFile, RoundTripKeepsSixSignificantDigits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.qc9"));
    // 1234.5678 has eight significant digits and is written as 1234.57. The other coordinates fit
    // into six digits and come back unchanged, so the second contour can be compared whole.
    const Calculate::ContoursF written = {{QPointF(1234.5678, 300.0), QPointF(250.5, 10), QPointF(40, 0.125)},
                                          ContoursFileTriangle(5, 6)};
    ASSERT_TRUE(ContoursFile_Write(written, path, 7, false));

    const QStringList lines = ContoursFileLines(path);
    // Two headers, then per contour its number line, 3 points and an empty line; LF only.
    ASSERT_EQ(lines.size(), 13);  // the text ends with '\n'
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"GradualEdge=7", "ContoursAreSelections=0", "Contour=1", "1234.57 300",
                                            "250.5 10", "40 0.125"}));
    // Entries 0 and 1 are the headers, 2 to 5 the first contour with its number line, and 6 the
    // empty line that closes it. The second contour therefore starts at 7: 2 + 2 * 5 = 12 lines,
    // plus the empty last entry.
    EXPECT_EQ(lines.at(6), QString());
    EXPECT_EQ(lines.at(7), QStringLiteral("Contour=2"));
    EXPECT_FALSE(QFile(path).readAll().contains('\r'));

    // The start values differ from the expected 7, 1 and false, so the checks below pass only if
    // the read really set them.
    int edge = -1, code = 0;
    bool selections = true;
    Calculate::ContoursF read;
    ASSERT_TRUE(ContoursFile_Read(path, edge, read, selections, code));
    EXPECT_EQ(code, CONTOURS_FILE_READ);
    EXPECT_EQ(edge, 7);
    EXPECT_FALSE(selections);
    ASSERT_EQ(read.size(), 2);
    // QPointF compares with a tolerance, but a very small one: 1234.5678 against 1234.57 would
    // still fail, so this does check the rounding.
    EXPECT_EQ(read[0][0], QPointF(1234.57, 300));
    EXPECT_EQ(read[1], written[1]);
}

TEST(ContoursFile, EmptyListWritesTheHeadersOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.qc9"));
    // An empty list is a successful write, yet the same two lines are refused on reading with code
    // 208, as the "headers only" case below shows. A caller can't count on every written file
    // being readable.
    ASSERT_TRUE(ContoursFile_Write({}, path, 4, true));
    EXPECT_EQ(ContoursFileLines(path), (QStringList{"GradualEdge=4", "ContoursAreSelections=1", ""}));
}

TEST(ContoursFile, FailedWriteLeavesNoFile)
{
    QTemporaryDir dir;
    // The folder "missing" is never created, so the file can't be opened. The write reports this
    // by its result and doesn't create the parent folder.
    const QString path = dir.filePath(QStringLiteral("missing/x.qc9"));
    EXPECT_FALSE(ContoursFile_Write({ContoursFileTriangle(1, 1)}, path, 4, true));
    EXPECT_FALSE(QFile::exists(path));
}

// One text and what reading it must give. The code is compared in each case; edge, selections and
// contours count only where ok is true, so refused rows hold fillers there.
struct ContoursFileReadCase {
    const char* name;
    QByteArray text;
    bool ok;
    int code;
    int edge;
    bool selections;
    Calculate::ContoursF contours;
};

class ContoursFileReadTest : public ::testing::TestWithParam<ContoursFileReadCase>
{
};

TEST_P(ContoursFileReadTest, CodesAndContours)
{
    const ContoursFileReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = ContoursFileWriteText(dir, c.text);
    int edge = 0, code = 0;
    bool selections = true;
    Calculate::ContoursF contours;
    EXPECT_EQ(ContoursFile_Read(path, edge, contours, selections, code), c.ok) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    // A refusal has no expected outputs here. The number test further down checks that the
    // contours end up empty in its own refusals.
    if (c.ok) {
        EXPECT_EQ(edge, c.edge) << c.name;
        EXPECT_EQ(selections, c.selections) << c.name;
        EXPECT_EQ(contours, c.contours) << c.name;
    }
}

// Whole coordinates, so their text form loses nothing and the contours can be compared directly.
const Calculate::ContourF kContoursFileTri = {QPointF(1, 2), QPointF(30, 2), QPointF(15, 20)};

// Refusals follow the line order: 204 for the first header, 206 for the second, 208 when no
// contour follows; an empty file is 202. Keys must match in case and without blanks, and a second
// '=' spoils the line. A new contour begins at a "Contour=" line or after an empty line, and its
// number may be missing or out of sequence. A point needs one blank between its two words: "5\t6"
// and "7  8" are skipped, while "  30 2  " is trimmed and kept. The edge is clamped to 0..25, so
// 99 gives 25 and -3 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Files, ContoursFileReadTest,
    ::testing::Values(
        ContoursFileReadCase{"empty", "", false, 202, 0, true, {}},
        ContoursFileReadCase{"blanks around =", "GradualEdge = 4\nContoursAreSelections=1\n", false, 204, 0, true, {}},
        ContoursFileReadCase{"lower case key", "gradualEdge=4\nContoursAreSelections=1\n", false, 204, 0, true, {}},
        ContoursFileReadCase{"two =", "GradualEdge=4=5\nContoursAreSelections=1\n", false, 204, 0, true, {}},
        ContoursFileReadCase{"first line only", "GradualEdge=4\n", false, 206, 0, true, {}},
        ContoursFileReadCase{"headers only", "GradualEdge=4\nContoursAreSelections=1\n", false, 208, 0, true, {}},
        ContoursFileReadCase{"numbered", "GradualEdge=3\nContoursAreSelections=0\nContour=1\n1 2\n30 2\n15 20\n\n",
                             true, 1, 3, false, {kContoursFileTri}},
        ContoursFileReadCase{"CR LF", "GradualEdge=3\r\nContoursAreSelections=1\r\nContour=1\r\n1 2\r\n30 2\r\n15 20\r\n",
                             true, 1, 3, true, {kContoursFileTri}},
        ContoursFileReadCase{"blank lines only", "GradualEdge=3\nContoursAreSelections=1\n1 2\n30 2\n15 20\n\n1 2\n"
                                                 "30 2\n15 20\n",
                             true, 1, 3, true, {kContoursFileTri, kContoursFileTri}},
        ContoursFileReadCase{"Contour= without number", "GradualEdge=3\nContoursAreSelections=1\nContour=\n1 2\n30 2\n"
                                                        "15 20\nContour=99\n1 2\n30 2\n15 20",
                             true, 1, 3, true, {kContoursFileTri, kContoursFileTri}},
        ContoursFileReadCase{"tab and double blank ignored",
                             "GradualEdge=3\nContoursAreSelections=1\nContour=1\n1 2\n5\t6\n7  8\n  30 2  \n15 20\n\n",
                             true, 1, 3, true, {kContoursFileTri}},
        ContoursFileReadCase{"edge clamped high", "GradualEdge=99\nContoursAreSelections=2\n1 2\n30 2\n15 20\n", true,
                             1, 25, true, {kContoursFileTri}},
        ContoursFileReadCase{"edge clamped low", "GradualEdge=-3\nContoursAreSelections=0\n1 2\n30 2\n15 20\n", true,
                             1, 0, false, {kContoursFileTri}},
        ContoursFileReadCase{"a coordinate beyond int is that number",
                             "GradualEdge=3\nContoursAreSelections=1\nContour=2147483647\n3000000000 2\n30 2\n15 20\n",
                             true, 1, 3, true, {{QPointF(3e9, 2), QPointF(30, 2), QPointF(15, 20)}}}));

// There is no ok field because each of these texts must be refused; code tells which part of the
// file was at fault.
struct ContoursFileNumberCase {
    const char* name;
    QByteArray text;
    int code;
};

class ContoursFileNumberTest : public ::testing::TestWithParam<ContoursFileNumberCase>
{
};

// A value that is not a number, or an int that does not fit one, refuses the
// file with its usual line: no contour is kept with a vertex at 0, no
// selections value or gradual edge is taken as 0.
TEST_P(ContoursFileNumberTest, RefusesTheFileWithItsLine)
{
    const ContoursFileNumberCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = ContoursFileWriteText(dir, c.text);
    int edge = 0, code = 0;
    bool selections = true;
    // The list starts with one triangle, so finding it empty afterwards shows that the refused
    // read cleared it. A file that can't be opened behaves differently and leaves the list alone.
    Calculate::ContoursF contours = {kContoursFileTri};
    EXPECT_FALSE(ContoursFile_Read(path, edge, contours, selections, code)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(contours.isEmpty()) << c.name;
    // The map holds just the codes used by the rows below. at() throws for another one, so a row
    // with a new code needs its line added here.
    const std::map<int, QString> usual = {{202, "ERROR :  File empty or damaged !"},
                                          {204, "ERROR :  < gradualEdge > not found in file !"},
                                          {206, "ERROR :  < contoursAreSelections > not found in file !"}};
    EXPECT_EQ(ContoursFile_ErrorLine(code, path), usual.at(c.code)) << c.name;
}

// Valid headers and a valid triangle, joined with one bad value in each row, so that this value
// alone decides the code.
const QByteArray kContoursFileHeaders("GradualEdge=4\nContoursAreSelections=1\n");
const QByteArray kContoursFileTriLines("1 2\n30 2\n15 20\n");

// A bad point or contour number gives 202, a bad edge 204 and bad selections 206. One bad line
// refuses the whole file, even after a complete triangle, as in "30 y". The limits sit just past
// the type: 2147483648 is one above the largest 32-bit int, and 4294967296 is 2^32, which would
// become 0 if it were cut to 32 bits. An empty value is refused for both headers, although
// "Contour=" with nothing behind it is accepted above.
INSTANTIATE_TEST_SUITE_P(
    Values, ContoursFileNumberTest,
    ::testing::Values(
        ContoursFileNumberCase{"words as a vertex", kContoursFileHeaders + "Contour=1\n1 2\nabc def\n15 20\n\n", 202},
        ContoursFileNumberCase{"hex float", kContoursFileHeaders + "Contour=1\n1 2\n0x1p3 2\n15 20\n\n", 202},
        ContoursFileNumberCase{"one word of two", kContoursFileHeaders + kContoursFileTriLines + "30 y\n", 202},
        ContoursFileNumberCase{"contour number", kContoursFileHeaders + "Contour=one\n" + kContoursFileTriLines, 202},
        ContoursFileNumberCase{"contour number beyond int",
                               kContoursFileHeaders + kContoursFileTriLines + "Contour=2147483648\n" +
                                   kContoursFileTriLines,
                               202},
        ContoursFileNumberCase{"gradual edge", "GradualEdge=abc\nContoursAreSelections=1\n" + kContoursFileTriLines, 204},
        ContoursFileNumberCase{"gradual edge empty", "GradualEdge=\nContoursAreSelections=1\n" + kContoursFileTriLines,
                               204},
        ContoursFileNumberCase{"gradual edge not whole",
                               "GradualEdge=4.5\nContoursAreSelections=1\n" + kContoursFileTriLines, 204},
        ContoursFileNumberCase{"gradual edge beyond int",
                               "GradualEdge=99999999999\nContoursAreSelections=1\n" + kContoursFileTriLines, 204},
        ContoursFileNumberCase{"selections", "GradualEdge=4\nContoursAreSelections=x\n" + kContoursFileTriLines, 206},
        ContoursFileNumberCase{"selections empty", "GradualEdge=4\nContoursAreSelections=\n" + kContoursFileTriLines,
                               206},
        ContoursFileNumberCase{"selections beyond int",
                               "GradualEdge=4\nContoursAreSelections=4294967296\n" + kContoursFileTriLines, 206}));

// The points of all contours together are bounded: 400,000 are read, one
// more refuses the file.
TEST(ContoursFile, PointsInAllAreBounded)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.qc9"));
    Calculate::ContourF circle;
    for (int i = 0; i < kContourFileMaxPoints; ++i)
        circle << QPointF(500 + 400 * std::cos(2 * M_PI * i / kContourFileMaxPoints),
                          500 + 400 * std::sin(2 * M_PI * i / kContourFileMaxPoints));
    // The integer division gives the number of full circles that fit into the total, so the list
    // reaches the bound exactly if the points of one circle divide it without rest.
    Calculate::ContoursF all(kContoursFileMaxPointsInAll / kContourFileMaxPoints, circle);
    ASSERT_TRUE(ContoursFile_Write(all, path, 4, true));
    int edge = 0, code = 0;
    bool selections = true;
    Calculate::ContoursF read;
    ASSERT_TRUE(ContoursFile_Read(path, edge, read, selections, code));
    // Only the number of contours is compared. The circle's coordinates went through six-digit
    // text and are no longer equal to the originals.
    EXPECT_EQ(read.size(), all.size());

    all.push_back(kContoursFileTri);
    // Three more points pass the bound. The writer has no such limit and still succeeds; the
    // reader refuses. At this point read still holds the circles of the first call, so its being
    // empty afterwards shows that the refusal cleared it.
    ASSERT_TRUE(ContoursFile_Write(all, path, 4, true));
    EXPECT_FALSE(ContoursFile_Read(path, edge, read, selections, code));
    EXPECT_EQ(code, CONTOURS_FILE_TOO_MANY_POINTS_IN_ALL);
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(ContoursFile_ErrorLine(code, path),
              QStringLiteral("ERROR :  more than 400000 points in the Contours of file !"));
}

TEST(ContoursFile, MissingFileIsCode200AndLeavesTheContours)
{
    int edge = 0, code = 0;
    bool selections = true;
    // One contour is put in to show that a failed open returns before the list is touched; compare
    // the cleared list after a refused text.
    Calculate::ContoursF contours = {kContoursFileTri};
    EXPECT_FALSE(ContoursFile_Read(QStringLiteral("/nonexistent/a.qc9"), edge, contours, selections, code));
    EXPECT_EQ(code, 200);
    EXPECT_EQ(contours.size(), 1);
    // The line for 200 names the file without its folder and ends with a blank. The lines in the
    // table below don't contain the name at all.
    EXPECT_EQ(ContoursFile_ErrorLine(200, QStringLiteral("/nonexistent/a.qc9")),
              QStringLiteral("ERROR :  cannot open file  :    a.qc9 "));
    // Code 1 is the success code and has an empty line, so a caller may ask for the line without
    // looking at the result first.
    const std::pair<int, const char*> lines[] = {
        {202, "ERROR :  File empty or damaged !"},
        {204, "ERROR :  < gradualEdge > not found in file !"},
        {206, "ERROR :  < contoursAreSelections > not found in file !"},
        {208, "ERROR :  No Contours found in file !"},
        {1, ""}};
    for (const auto& [code, line] : lines)
        EXPECT_EQ(ContoursFile_ErrorLine(code, QStringLiteral("x.qc9")), QString::fromLatin1(line)) << code;
}

TEST(ContoursFile, ValidationCountsInvalidAndOutside)
{
    // cv::Mat takes rows before columns: the image is 60 wide and 50 high, so x runs to 59 and y
    // to 49.
    const cv::Mat image(50, 60, CV_8UC1, cv::Scalar(0));
    const Calculate::ContoursF contours = {
        {QPointF(1, 1), QPointF(20, 20)},                               // two points
        ContoursFileTriangle(50, 10),                                   // reaches x = 70
        ContoursFileTriangle(5, 5),                                     // kept
        {QPointF(0, 0), QPointF(20, 20), QPointF(20, 0), QPointF(0, 20)}};  // crossing edges
    std::vector<StructContour> valid;
    int invalid = -1, outside = -1;
    EXPECT_TRUE(ContoursFile_ToValidContours(contours, valid, image, invalid, outside));
    // Each contour is counted once: two invalid (two points, crossing edges), one outside and one
    // kept make up the four.
    EXPECT_EQ(invalid, 2);
    EXPECT_EQ(outside, 1);
    ASSERT_EQ(valid.size(), 1u);
    EXPECT_EQ(valid[0].points, contours[2]);
    EXPECT_FALSE(valid[0].selected);

    // valid still holds the contour kept above, and the counters still hold 2 and 1. The new
    // values show that a call starts afresh instead of adding. The result is true only when
    // something was kept.
    EXPECT_FALSE(ContoursFile_ToValidContours({contours[0]}, valid, image, invalid, outside));
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(valid.empty());
    // Without an image nothing can be kept, not even the third contour that passed before. An
    // empty list fails in the same way.
    EXPECT_FALSE(ContoursFile_ToValidContours(contours, valid, cv::Mat(), invalid, outside));
    EXPECT_FALSE(ContoursFile_ToValidContours({}, valid, image, invalid, outside));
}
