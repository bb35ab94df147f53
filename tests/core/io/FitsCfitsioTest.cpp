// FITS files cross-checked against cfitsio, an independent reader and writer.
#include <gtest/gtest.h>

#include "io/FitsFile.h"
#include "support/TestImages.h"

#include <fitsio.h>

#include <QFile>

#include <cmath>
#include <vector>

namespace {

// cfitsio takes paths as plain char strings, so the name goes through Qt's file-name encoding
// instead of being passed as UTF-16.
std::string CPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The file's samples as cfitsio scales them (BZERO/BSCALE applied), in file order.
std::vector<double> CfitsioRead(const QString& path, long dims[3], int& naxis)
{
    fitsfile* f = nullptr;
    int status = 0;
    std::vector<double> values;
    // cfitsio calls take the status by pointer and do nothing once it is nonzero. Only the open is
    // checked on the spot, because without a handle nothing can be closed; later failures show in
    // the single check after the close.
    if (fits_open_file(&f, CPath(path).c_str(), READONLY, &status))
        return values;
    // fits_get_img_size fills only the axes the image has, so the third side must already be 1 for
    // a flat image.
    dims[0] = dims[1] = dims[2] = 1;
    fits_get_img_dim(f, &naxis, &status);
    fits_get_img_size(f, 3, dims, &status);
    const long n = dims[0] * dims[1] * (naxis == 3 ? dims[2] : 1);
    values.resize(size_t(n));
    // cfitsio counts pixels from 1, so this is the first sample of the first plane.
    long first[3] = {1, 1, 1};
    int anynul = 0;
    fits_read_pix(f, TDOUBLE, first, n, nullptr, values.data(), &anynul, &status);
    fits_close_file(f, &status);
    // An empty vector is the only sign of failure the caller gets, so values from a partly failed
    // read are dropped.
    if (status)
        values.clear();
    return values;
}

// Writes planes x rows x cols samples of a cfitsio image type from file-order values.
// USHORT_IMG and ULONG_IMG make cfitsio write its own BZERO (32768, 2^31).
bool CfitsioWrite(const QString& path, int bitpix, int cols, int rows, int planes, const std::vector<double>& values)
{
    fitsfile* f = nullptr;
    int status = 0;
    // The leading "!" lets cfitsio replace an existing file. ThreePlanesFromCfitsio relies on it
    // when it writes the same path twice.
    const std::string name = "!" + CPath(path);
    if (fits_create_file(&f, name.c_str(), &status))
        return false;
    // FITS lists the fastest-running axis first, so the columns come before the rows.
    long dims[3] = {cols, rows, planes};
    fits_create_img(f, bitpix, planes > 1 ? 3 : 2, dims, &status);
    long first[3] = {1, 1, 1};
    // The write call takes a non-const pointer, hence the copy. The number of values must equal
    // cols x rows x planes.
    std::vector<double> copy = values;
    fits_write_pix(f, TDOUBLE, first, long(copy.size()), copy.data(), &status);
    fits_close_file(f, &status);
    return status == 0;
}

}  // namespace

TEST(FitsCfitsio, OurFilesReadBackEqual)
{
    TestFolder folder;
    for (int type : {CV_16UC1, CV_16UC3}) {
        const cv::Mat image = TestImage_Ramp(9, 6, type);
        for (int orientation : {0, 1}) {
            const QString path = folder.file(QStringLiteral("ours_%1_%2.fits").arg(type).arg(orientation));
            ASSERT_TRUE(SaveMatToFits(image, path, orientation));
            long dims[3];
            int naxis = 0;
            const std::vector<double> v = CfitsioRead(path, dims, naxis);
            // Checked before dims is looked at, since a failed open leaves dims unset.
            ASSERT_FALSE(v.empty()) << "cfitsio refused our file";
            const int channels = image.channels();
            EXPECT_EQ(naxis, channels == 3 ? 3 : 2);
            ASSERT_EQ(dims[0], 9);
            ASSERT_EQ(dims[1], 6);
            // File row 0 is our top row for orientation 1, our bottom row otherwise;
            // planes red, green, blue are channels 2, 1, 0.
            for (int p = 0; p < channels; ++p)
                for (int fr = 0; fr < 6; ++fr)
                    for (int x = 0; x < 9; ++x) {
                        const int row = orientation == 1 ? fr : 5 - fr;
                        const int channel = channels == 3 ? 2 - p : 0;
                        const double ours = image.ptr<quint16>(row)[x * channels + channel];
                        // Planes follow one another in v, each 6 rows of 9. For p = 1, fr = 2, x =
                        // 3 the index is (6 + 2) * 9 + 3 = 75; with orientation 0 and three
                        // channels that is image row 3, sample 3 * 3 + 1 = 10, the green one.
                        ASSERT_EQ(v[size_t((p * 6 + fr) * 9 + x)], ours) << p << " " << fr << " " << x;
                    }
        }
    }
}

struct PeerCase {
    const char* name;
    int bitpix;
    std::vector<double> stored;  // physical values written by cfitsio
    std::vector<double> expected;
};

class FitsFromCfitsio : public ::testing::TestWithParam<PeerCase> {};

TEST_P(FitsFromCfitsio, ReadAsTheRulesSay)
{
    const PeerCase c = GetParam();
    TestFolder folder;
    const QString path = folder.file("peer.fits");
    // All values go into one row, so the row order cannot affect the result.
    const int cols = int(c.stored.size());
    ASSERT_TRUE(CfitsioWrite(path, c.bitpix, cols, 1, 1, c.stored));
    cv::Mat image;
    QString reason;
    ASSERT_TRUE(ReadFitsFile(path, image, 1, 1.0, &reason)) << c.name << ": " << reason.toStdString();
    ASSERT_EQ(image.type(), CV_16UC1);
    // Both sides are whole numbers, so a tolerance of 0.5 accepts nothing but the exact value.
    for (int x = 0; x < cols; ++x)
        EXPECT_NEAR(image.at<quint16>(0, x), c.expected[size_t(x)], 0.5) << c.name << " x=" << x;
}

// Bytes are multiplied by 257, so 255 gives 65535. Negative 16-bit samples clip to 0, and 32-bit
// ones shrink by about 2^16: 6553500 gives 100. Floats that stay within 0..1 are stretched to full
// scale (0.25 gives 16384), while larger ones keep their values. Tests are named by index because
// gtest allows no spaces or brackets in names.
INSTANTIATE_TEST_SUITE_P(
    Types, FitsFromCfitsio,
    ::testing::Values(
        PeerCase{"8-bit", BYTE_IMG, {0, 1, 255}, {0, 257, 65535}},
        PeerCase{"16-bit signed", SHORT_IMG, {-100, 0, 30000}, {0, 0, 30000}},
        PeerCase{"16-bit unsigned (BZERO 32768)", USHORT_IMG, {0, 1, 65535}, {0, 1, 65535}},
        PeerCase{"32-bit signed", LONG_IMG, {0, 65535, 6553500}, {0, 1, 100}},
        PeerCase{"32-bit unsigned (BZERO 2^31)", ULONG_IMG, {0, 65535000, 4294967295.0},
                 {0, 1000, 65535}},
        PeerCase{"float 0..1", FLOAT_IMG, {0, 0.25, 1}, {0, 16384, 65535}},
        PeerCase{"float above 1", FLOAT_IMG, {0, 12, 4000}, {0, 12, 4000}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::to_string(info.index); });

TEST(FitsCfitsio, ThreePlanesFromCfitsio)
{
    TestFolder folder;
    const QString path = folder.file("rgb.fits");
    // 2 x 2 pixels, planes red, green, blue; file row 0 first.
    const std::vector<double> values{100, 101, 102, 103, 200, 201, 202, 203, 300, 301, 302, 303};
    ASSERT_TRUE(CfitsioWrite(path, USHORT_IMG, 2, 2, 3, values));
    for (int orientation : {0, 1}) {
        cv::Mat image;
        ASSERT_TRUE(ReadFitsFile(path, image, orientation, 1.0));
        ASSERT_EQ(image.type(), CV_16UC3);
        // The image row that file row 0 lands on: the top one for orientation 1, the bottom one
        // for 0.
        const int top = orientation == 1 ? 0 : 1;
        // The first values of the three planes are 100, 200 and 300; OpenCV's blue, green, red
        // order turns them round.
        EXPECT_EQ(image.at<cv::Vec3w>(top, 0), cv::Vec3w(300, 200, 100)) << orientation;
        EXPECT_EQ(image.at<cv::Vec3w>(1 - top, 1), cv::Vec3w(303, 203, 103)) << orientation;
    }
    // Eight-bit planes take the same route.
    ASSERT_TRUE(CfitsioWrite(path, BYTE_IMG, 2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    cv::Mat image;
    ASSERT_TRUE(ReadFitsFile(path, image, 1, 1.0));
    EXPECT_EQ(image.at<cv::Vec3w>(0, 0), cv::Vec3w(9 * 257, 5 * 257, 1 * 257));
}
