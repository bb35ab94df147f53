// The Van Cittert tools' record: its file, its conversions, its ranges and
// the kernels its sizes give.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "calculate/Calculate_Psf.h"
#include "io/ParametersFile.h"
#include "io/VanCittertParams.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

TEST(VanCittertParams, FileHoldsTheSectionAndTheSevenKeysInOrder)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("p.qv1"));
    VanCittertBatch record;
    record.prefilter = 4;
    record.gain = 150;
    record.kernelsize = 1.3;
    record.enabledeconvolution2 = true;
    ASSERT_TRUE(ParametersRecord_Save(path, record));
    const QByteArray expected = "[vancittert_filter_parameters]\nprefilter=4\ngain=150\nkernelsize=1.3\n"
                                "iterations=5\nenabledeconvolution2=true\nkernelsize2=1.5\niterations2=5\n";
    EXPECT_EQ(TestFile_Read(path), expected);
    VanCittertBatch read;
    ASSERT_TRUE(ParametersRecord_Load(path, read));
    EXPECT_EQ(read.toValues(), VanCittertBatch(record).toValues());
    EXPECT_EQ(VanCittertBatch::fileExtension(), QStringLiteral("qv1"));
}

// The texts read as numbers of their fields' kinds; one that does not refuses the record.
TEST(VanCittertParams, ValuesReadAsNumbersOfTheirKinds)
{
    // texts holds the seven values in file order, and the other members what the first five of
    // them must become.
    struct Row {
        QStringList texts;
        int prefilter, gain;
        double size;
        int iterations;
        bool second;
    };
    // The flag is read from "0", "1", "true" and "FALSE", so digits and words both count and
    // capitals do not matter. A size may be written without decimals: "2" gives 2.0.
    const Row rows[] = {
        {{"0", "100", "2.5", "5", "0", "1.5", "5"}, 0, 100, 2.5, 5, false},
        {{"3", "120", "1.3", "2", "FALSE", "1", "4"}, 3, 120, 1.3, 2, false},
        {{"1", "100", "2", "7", "true", "1", "4"}, 1, 100, 2.0, 7, true},
        {{"1", "100", "2", "7", "1", "1", "4"}, 1, 100, 2.0, 7, true},
    };
    for (const Row& row : rows) {
        QVariantList values;
        for (const QString& t : row.texts)
            values << t;
        VanCittertBatch r;
        ASSERT_TRUE(VanCittertBatch::fromValues(values, r));
        EXPECT_EQ(r.prefilter, row.prefilter) << row.texts.join(',').toStdString();
        EXPECT_EQ(r.gain, row.gain);
        EXPECT_DOUBLE_EQ(r.kernelsize, row.size);
        EXPECT_EQ(r.iterations, row.iterations);
        EXPECT_EQ(r.enabledeconvolution2, row.second);
    }
    // A gain of 77 marks the record, so that the last check shows that none of the refusals
    // changed it. The first list is one value short; each of the others has a single bad value: a
    // gain, a size, an iteration count that is a real, and an empty flag.
    VanCittertBatch kept;
    kept.gain = 77;
    EXPECT_FALSE(VanCittertBatch::fromValues(QVariantList{1, 2, 3, 4, 5, 6}, kept));
    for (const QVariantList& values : {QVariantList{"1", "x", "2", "7", "true", "1", "4"},
                                       QVariantList{"1", "100", "abc", "7", "true", "1", "4"},
                                       QVariantList{"1", "100", "2", "2.5", "0", "1", "4"},
                                       QVariantList{"1", "100", "2", "7", "", "1", "4"}})
        EXPECT_FALSE(VanCittertBatch::fromValues(values, kept));
    EXPECT_EQ(kept.gain, 77);
}

TEST(VanCittertParams, ControlRanges)
{
    EXPECT_TRUE(VanCittertBatch().IsWithinControlRanges());
    // Each change is made to a fresh default record, which is in range itself, so a false result
    // comes from the one field changed.
    auto with = [](std::function<void(VanCittertBatch&)> change) {
        VanCittertBatch r;
        change(r);
        return r.IsWithinControlRanges();
    };
    // These two cases sit on the limits, which belong to the ranges: gain 40 to 240, sizes 0.4 to
    // 6.0, iterations 1 to 20. The cases after them go just past a limit.
    EXPECT_TRUE(with([](VanCittertBatch& r) { r.prefilter = 30; r.gain = 40; r.kernelsize = 0.4; r.iterations2 = 20; }));
    EXPECT_TRUE(with([](VanCittertBatch& r) { r.gain = 240; r.kernelsize2 = 6.0; r.iterations = 1; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.prefilter = 31; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.prefilter = -1; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.gain = 39; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.gain = 241; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.kernelsize = 0.3; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.kernelsize2 = 6.1; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.iterations = 0; }));
    EXPECT_FALSE(with([](VanCittertBatch& r) { r.iterations2 = 21; }));
}

// A kernel of radius r is 2r + 9 pixels wide, 16-bit, one channel.
TEST(VanCittertParams, KernelSizes)
{
    // The size is first turned into a radius: 2.5 gives 12, and 2 * 12 + 9 = 33 pixels. At 0.1 the
    // radius is 0, which leaves the smallest kernel, 9 pixels wide; 6.0 gives 30 and so 69.
    const struct {
        double size;
        int side;
    } rows[] = {{2.5, 33}, {1.5, 23}, {0.1, 9}, {6.0, 69}};
    for (const auto& row : rows) {
        cv::Mat kernel;
        Calculate::PSF_FromModel(kernel, VanCittertBatch::KernelRadius(row.size), 30);
        EXPECT_EQ(kernel.cols, row.side) << row.size;
        EXPECT_EQ(kernel.rows, row.side);
        EXPECT_EQ(kernel.type(), CV_16UC1);
    }
}

}  // namespace
