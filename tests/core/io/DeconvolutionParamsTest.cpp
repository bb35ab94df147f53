// The deconvolution records: their files, key orders and text conversions.
#include <gtest/gtest.h>

#include "io/DeconvolutionParams.h"
#include "io/ParametersFile.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

// The text is compared byte by byte, so it also fixes the number format: 150.7, 0.02 and 100
// appear in their short form, and the flag as true. Fields that aren't set here show their
// defaults. Changing a default or the order of the keys breaks this test.
TEST(DeconvolutionParams, FilesHoldTheSectionAndTheKeysInOrder)
{
    TestFolder folder;
    DeconvolutionRLucyParams rl;
    rl.iterations = 7;
    rl.checkbox_factor = true;
    rl.gain_percent = 150.7;
    rl.mode = 2;
    rl.filename_kernel = QStringLiteral("/x/psf.png");
    const QString rlPath = folder.file(QStringLiteral("a.qd2"));
    ASSERT_TRUE(ParametersRecord_Save(rlPath, rl));
    EXPECT_EQ(TestFile_Read(rlPath),
              QByteArray("[deconvolution_rlucy_parameters]\npsfsize=1.5\niterations=7\ncheckbox_factor=true\n"
                         "factor=0.02\nmode=2\ngaussian_filter=0\ngain_percent=150.7\nfilename_kernel=/x/psf.png\n"));
    DeconvolutionRLucyParams rlRead;
    ASSERT_TRUE(ParametersRecord_Load(rlPath, rlRead));
    // Records are compared through toValues(), the same list that goes into the file. A field left
    // out of that list would not be noticed here.
    EXPECT_EQ(rlRead.toValues(), rl.toValues());

    DeconvolutionWienerParams wiener;
    wiener.noisefactor = 72;
    wiener.gaussian_filter = 1.4;
    const QString wienerPath = folder.file(QStringLiteral("a.qd1"));
    ASSERT_TRUE(ParametersRecord_Save(wienerPath, wiener));
    // An empty kernel name still gets its line. The record keeps its six values that way, and
    // fromValues needs the full count.
    EXPECT_EQ(TestFile_Read(wienerPath),
              QByteArray("[deconvolution_wiener_parameters]\npsfsize=1.5\nnoisefactor=72\nmode=1\n"
                         "gaussian_filter=1.4\ngain_percent=100\nfilename_kernel=\n"));
    DeconvolutionWienerParams wienerRead;
    ASSERT_TRUE(ParametersRecord_Load(wienerPath, wienerRead));
    EXPECT_EQ(wienerRead.toValues(), wiener.toValues());
    EXPECT_EQ(DeconvolutionRLucyParams::fileExtension(), QStringLiteral("qd2"));
    EXPECT_EQ(DeconvolutionWienerParams::fileExtension(), QStringLiteral("qd1"));
}

TEST(DeconvolutionParams, ModesOutsideTwoAndThreeAreTheModelAndCountsMustMatch)
{
    // Only 2 and 3 are kept as they are; other whole numbers, negative ones included, become 1.
    // The mode is the third of the six values.
    for (const auto& row : {std::make_pair("0", 1), std::make_pair("7", 1), std::make_pair("2", 2),
                            std::make_pair("3", 3), std::make_pair("-4", 1)}) {
        QVariantList values = {"1.5", "60", row.first, "0", "100", ""};
        DeconvolutionWienerParams r;
        ASSERT_TRUE(DeconvolutionWienerParams::fromValues(values, r));
        EXPECT_EQ(r.mode, row.second) << row.first;
    }
    // A mode that is no whole number is no record.
    DeconvolutionWienerParams kept;
    EXPECT_FALSE(DeconvolutionWienerParams::fromValues(QVariantList{"1.5", "60", "x", "0", "100", ""}, kept));
    DeconvolutionRLucyParams untouched;
    untouched.iterations = 3;
    // Two values instead of eight: the record is refused and the 3 set before stays.
    EXPECT_FALSE(DeconvolutionRLucyParams::fromValues(QVariantList{"1", "2"}, untouched));
    EXPECT_EQ(untouched.iterations, 3);
    DeconvolutionRLucyParams r;
    // The default list and a default-built record state the same defaults in two places, so a
    // change to one must be made in the other too. The same holds for the second record below.
    ASSERT_TRUE(DeconvolutionRLucyParams::fromValues(DeconvolutionRLucyParams::defaultFileValues(), r));
    EXPECT_EQ(r.toValues(), DeconvolutionRLucyParams().toValues());
    DeconvolutionWienerParams w;
    ASSERT_TRUE(DeconvolutionWienerParams::fromValues(DeconvolutionWienerParams::defaultFileValues(), w));
    EXPECT_EQ(w.toValues(), DeconvolutionWienerParams().toValues());
}

}  // namespace
