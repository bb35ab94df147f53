// The optical calculators' formulas and the camera-field text.
#include <gtest/gtest.h>

#include "calculate/Calculate_Optics.h"

TEST(OpticsCalculators, FormulasAtTheCalculatorsDefaultsAndKnownValues)
{
    // 206 * 4.0 / 1000 = 0.824; the focal length below is the same formula turned round, 206 * 4.0
    // / 0.5 = 1648.
    EXPECT_NEAR(Calculate::Optics_Sampling(4.0, 1000), 0.824, 1e-12);
    // Back-computations truncate in the window; the raw values here.
    EXPECT_NEAR(Calculate::Optics_FocalForSampling(4.0, 0.5), 1648.0, 1e-9);
    EXPECT_NEAR(Calculate::Optics_Resolution(100, 550), 1.22, 1e-12);
    // The result grows with the second argument and falls with the first: 1.22 * (656 / 550) / 2.
    EXPECT_NEAR(Calculate::Optics_Resolution(200, 656), 0.727563636, 1e-8);
    EXPECT_NEAR(Calculate::Optics_DiameterForResolution(1.22, 550), 100.0, 1e-9);
    // The factors on 2.9 are 5 for Good, 4 for Medium and 3.38 for Nyquist.
    EXPECT_NEAR(Calculate::Optics_FocalRatioForSeeing(2.9, Calculate::OpticsSeeing::Good), 14.5, 1e-12);
    EXPECT_NEAR(Calculate::Optics_FocalRatioForSeeing(2.9, Calculate::OpticsSeeing::Medium), 11.6, 1e-12);
    EXPECT_NEAR(Calculate::Optics_FocalRatioForSeeing(2.9, Calculate::OpticsSeeing::Nyquist), 9.802, 1e-12);
}

struct OpticsFieldCase {
    double pixel;
    double focal;
    int width;
    int height;
    // Compared as a whole string, so the runs of blanks and the trailing one count.
    const char* text;
};

class OpticsFieldText : public ::testing::TestWithParam<OpticsFieldCase>
{
};

TEST_P(OpticsFieldText, LargerSideChoosesTheUnit)
{
    const OpticsFieldCase c = GetParam();
    EXPECT_EQ(Calculate::Optics_FieldText(c.pixel, c.focal, c.width, c.height), QString::fromLatin1(c.text));
}

// The first case is 0.824 * 3000 = 2472 arc seconds, or 41' 12''. The last unit shown is
// truncated, not rounded: 0.824 * 290 = 238.96 gives 3' 58''.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpticsFieldText,
    ::testing::Values(OpticsFieldCase{4.0, 1000, 3000, 2000, "41' 12''    x    27' 28'' "},
                      OpticsFieldCase{4.0, 10000, 100, 50, "8.24    x    4.12  :  arcSec"},
                      OpticsFieldCase{4.0, 100, 3000, 2000, "6 deg 52'    x    4 deg 34' "},
                      OpticsFieldCase{4.0, 1000, 290, 100, "3' 58''    x    1' 22'' "},
                      // Only the larger side decides: the smaller may show 0 minutes.
                      OpticsFieldCase{4.0, 1000, 100, 20, "1' 22''    x    0' 16'' "}));
