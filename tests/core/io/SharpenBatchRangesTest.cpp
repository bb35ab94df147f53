// The ".qs1" values the batch sharpening takes: those the sharpen dialog's
// controls can hold.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "io/SharpenParams.h"

namespace {

// One case: the value at index of an otherwise default record is replaced by text, so the verdict
// hangs on that one field.
struct SharpenRangeRow {
    int index;  // position in the file
    const char* text;
    bool taken;
};

class SharpenBatchRanges : public ::testing::TestWithParam<SharpenRangeRow> {};

TEST_P(SharpenBatchRanges, WithinTheDialogsControls)
{
    const SharpenRangeRow& row = GetParam();
    QVariantList values;
    for (const QString& text : SharpenParams::defaultFileTexts())
        values << text;
    // index must lie within the default list, since this overwrites an entry and cannot add one.
    values[row.index] = QString::fromLatin1(row.text);
    // Filled by fromValues and asked for its ranges only when that succeeds, as && stops at the
    // first false. The text "9" at index 1 reads as a number and falls at the range check.
    SharpenBatch record;
    // A real that is no number refuses the record itself: not taken either.
    const bool taken = SharpenBatch::fromValues(values, record) && record.IsWithinControlRanges();
    EXPECT_EQ(taken, row.taken) << row.index << " = " << row.text;
    // The refusal of nan has to come from the reading step, which the combined result above cannot
    // tell from a range refusal. The text is wrapped in std::string because == on two char
    // pointers compares addresses.
    if (std::string(row.text) == "nan") {
        EXPECT_FALSE(SharpenBatch::fromValues(values, record)) << row.index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SharpenBatchRanges,
    ::testing::Values(SharpenRangeRow{0, "-40000", true}, SharpenRangeRow{0, "40001", false},
                      SharpenRangeRow{1, "10", true}, SharpenRangeRow{1, "9", false}, SharpenRangeRow{1, "301", false},
                      SharpenRangeRow{2, "200", true}, SharpenRangeRow{2, "19", false}, SharpenRangeRow{2, "201", false},
                      SharpenRangeRow{4, "40", true}, SharpenRangeRow{4, "41", false}, SharpenRangeRow{4, "-1", false},
                      SharpenRangeRow{5, "8", true}, SharpenRangeRow{5, "9", false},
                      SharpenRangeRow{6, "0.4", true}, SharpenRangeRow{6, "20", true}, SharpenRangeRow{6, "0.39", false},
                      SharpenRangeRow{6, "20.5", false}, SharpenRangeRow{6, "nan", false},
                      SharpenRangeRow{7, "150", true}, SharpenRangeRow{7, "151", false},
                      SharpenRangeRow{8, "-10", true}, SharpenRangeRow{8, "40", true}, SharpenRangeRow{8, "41", false},
                      SharpenRangeRow{8, "-11", false}, SharpenRangeRow{9, "0.3", true}, SharpenRangeRow{9, "0.2", false},
                      SharpenRangeRow{10, "3.0", true}, SharpenRangeRow{10, "3.01", false},
                      SharpenRangeRow{11, "nan", false}, SharpenRangeRow{11, "abc", false}));

}  // namespace
