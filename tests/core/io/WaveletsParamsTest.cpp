// The ".qw1" record: its default file, the positional reading with Qt's text
// conversions, the control ranges and the chain values it gives.
#include <gtest/gtest.h>

#include "io/ParametersFile.h"
#include "io/WaveletsParams.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

// A wavelets record is taken from memory to a text file and back, held against its control ranges,
// and turned into chain values. Values travel through toValues and fromValues as a list in which
// the position decides the field, so this literal fixes both the order of the 33 keys and the text
// of their defaults. The short-file case cuts its last line from the same literal. The tests that
// touch the disk use a TestFolder of their own and share nothing but this constant.
const char* const kWaveletsDefaultFile =
    "[wavelets_parameters]\n"
    "checkbox_gaussianprefilter=1\nslider_gaussianprefilter=0\nslider_offset=0\nspinbox_gain=1\n"
    "checkbox_hf=1\nszFine=1\nsliderhf=0\ncheckbox_lf=1\nszLarge=1\nsliderlf=0\ncheckbox_noise=1\n"
    "radiobuttonnoise=1\nslidernoise=0\ncheckbox_psf=1\npsfsize=1.0\nslidernoisefactor=80\n"
    "offsetred=0\ngainred=1\ngammared=1\noffsetgreen=0\ngaingreen=1\ngammagreen=1\n"
    "offsetblue=0\ngainblue=1\ngammablue=1\ncolorsaturation=0\ncolornoise=0\napplyrgbadjustments=1\n"
    "gamma=100\ndxred=0\ndyred=0\ndxblue=0\ndyblue=0\n";

QByteArray ReadAll(const QString& path)
{
    return TestFile_Read(path);
}

}  // namespace

TEST(WaveletsParams, DefaultFileHoldsTheDefaultLines)
{
    TestFolder folder;
    const QString path = folder.file("LastParams.qw1");
    ASSERT_TRUE(ParametersRecord_Save(path, WaveletsParams()));
    // The comparison is byte for byte, so a reordered key or another number format fails it:
    // psfsize is written as 1.0, while the gains with the same value are written as 1.
    EXPECT_EQ(ReadAll(path), QByteArray(kWaveletsDefaultFile));
    EXPECT_EQ(WaveletsParams::keys().size(), WaveletsParams::count());
    EXPECT_EQ(WaveletsParams::fileExtension(), QStringLiteral("qw1"));
}

TEST(WaveletsParams, SaveThenLoadGivesEveryValueBack)
{
    WaveletsParams p;
    // Every field gets a value that differs from its default. The record loaded into starts at the
    // defaults, so a field lost on the way would show up as its default.
    p.checkbox_gaussianprefilter = false;
    p.slider_gaussianprefilter = 13;
    p.slider_offset = -1230;
    p.spinbox_gain = 1.14;
    p.checkbox_hf = false;
    p.szFine = 7;
    p.sliderhf = 150;
    p.checkbox_lf = false;
    p.szLarge = 20;
    p.sliderlf = 3;
    p.checkbox_noise = false;
    p.radiobuttonnoise = 3;
    p.slidernoise = 4;
    p.checkbox_psf = false;
    p.psfsize = 2.4;
    p.slidernoisefactor = 73;
    p.offsetred = -2048;
    p.gainred = 0.94;
    p.gammared = 1.14;
    p.offsetgreen = 512;
    p.gaingreen = 1.06;
    p.gammagreen = 0.86;
    p.offsetblue = 4096;
    p.gainblue = 2.5;
    p.gammablue = 0.05;
    p.colorsaturation = -5;
    p.colornoise = 15;
    p.applyrgbadjustments = false;
    p.gamma = 160;
    p.dxred = 0.5;
    p.dyred = -1.5;
    p.dxblue = 50;
    p.dyblue = -0.2;
    TestFolder folder;
    const QString path = folder.file("a.qw1");
    ASSERT_TRUE(ParametersRecord_Save(path, p));
    WaveletsParams back;
    ASSERT_TRUE(ParametersRecord_Load(path, back));
    // Reals are compared exactly, so the text must carry enough digits for 1.14 or -0.2 to come
    // back as the same double.
    EXPECT_EQ(back.toValues(), p.toValues());
    EXPECT_TRUE(ReadAll(path).contains("psfsize=2.4\n"));
    EXPECT_TRUE(ReadAll(path).contains("spinbox_gain=1.14\n"));
}

TEST(WaveletsParams, ValuesReadAsNumbersOfTheirKindsAndOnlyTheCountIsChecked)
{
    QVariantList values = WaveletsParams().toValues();
    // All values become strings first, so the conversions from text are exercised rather than a
    // pass-through of typed variants.
    for (QVariant& v : values)
        v = v.toString();
    values[0] = QStringLiteral("false");  // a flag as a word
    values[1] = QStringLiteral("7");
    values[2] = QStringLiteral("-300");
    values[3] = QStringLiteral("2.25");
    values[4] = QStringLiteral("0");
    values[7] = QStringLiteral("true");
    values[14] = QStringLiteral("2.5");
    WaveletsParams p;
    // Starts at neither the default 0 nor the new 7, so the check below proves that the field was
    // overwritten.
    p.slider_gaussianprefilter = 9;
    ASSERT_TRUE(WaveletsParams::fromValues(values, p));
    EXPECT_FALSE(p.checkbox_gaussianprefilter);
    EXPECT_EQ(p.slider_gaussianprefilter, 7);
    EXPECT_EQ(p.slider_offset, -300);
    EXPECT_EQ(p.spinbox_gain, 2.25);
    EXPECT_FALSE(p.checkbox_hf);
    EXPECT_TRUE(p.checkbox_lf);
    EXPECT_EQ(p.psfsize, 2.5);
    // A whole number written as a real, text, or an empty flag: no record.
    for (const auto& [index, text] : {std::make_pair(1, "1.0"), std::make_pair(2, "abc"), std::make_pair(3, "x"),
                                      std::make_pair(4, ""), std::make_pair(7, "yes")}) {
        // A fresh copy of the accepted list with one entry replaced, so the refusal can come from
        // that entry alone.
        QVariantList bad = values;
        bad[index] = QString::fromLatin1(text);
        WaveletsParams kept;
        EXPECT_FALSE(WaveletsParams::fromValues(bad, kept)) << index << " " << text;
    }

    WaveletsParams untouched;
    untouched.gamma = 150;
    // Drops dyblue, leaving 32 values; the refusal must also leave the caller's record as it was,
    // which the gamma of 150 shows.
    values.removeLast();
    EXPECT_FALSE(WaveletsParams::fromValues(values, untouched));
    EXPECT_EQ(untouched.gamma, 150);

    // A file of 32 values does not load.
    TestFolder folder;
    const QString path = folder.file("short.qw1");
    // Cuts the default text just before its last key, so the 32 lines left are well formed and the
    // missing one is the reason for the refusal.
    ASSERT_TRUE(TestFile_Write(path, QByteArray(kWaveletsDefaultFile).left(QByteArray(kWaveletsDefaultFile).lastIndexOf("dyblue="))));
    EXPECT_FALSE(ParametersRecord_Load(path, untouched));
    EXPECT_EQ(untouched.gamma, 150);
}

TEST(WaveletsParams, RangesOfTheDialogsControls)
{
    // The defaults must pass first: the cases below change one field of a default record, and a
    // default out of range would make them all succeed for the wrong reason.
    EXPECT_TRUE(WaveletsParams().IsWithinRanges());
    struct Case {
        const char* name;
        void (*apply)(WaveletsParams&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case outside[] = {
        {"prefilter 41", [](WaveletsParams& p) { p.slider_gaussianprefilter = 41; }},
        {"gain 0.05", [](WaveletsParams& p) { p.spinbox_gain = 0.05; }},
        {"szFine 36", [](WaveletsParams& p) { p.szFine = 36; }},
        {"sliderlf 61", [](WaveletsParams& p) { p.sliderlf = 61; }},
        {"noise mode 4", [](WaveletsParams& p) { p.radiobuttonnoise = 4; }},
        {"noise factor 85", [](WaveletsParams& p) { p.slidernoisefactor = 85; }},
        {"psf 5.1", [](WaveletsParams& p) { p.psfsize = 5.1; }},
        {"gamma 0", [](WaveletsParams& p) { p.gamma = 0; }},
        {"gamma red 0.04", [](WaveletsParams& p) { p.gammared = 0.04; }},
        {"saturation -11", [](WaveletsParams& p) { p.colorsaturation = -11; }},
        {"shift 50.5", [](WaveletsParams& p) { p.dyblue = 50.5; }},
    };
    for (const Case& c : outside) {
        WaveletsParams p;
        c.apply(p);
        EXPECT_FALSE(p.IsWithinRanges()) << c.name;
    }
}

TEST(WaveletsParams, ChainValuesOfTheRecord)
{
    WaveletsParams p;
    p.sliderhf = 80;
    // The fine amount stays at 80 and its checkbox stays on, so the 0 expected below comes from
    // the size alone.
    p.szFine = 0;            // size 0: the layer is off whatever its amount
    p.sliderlf = 5;
    p.szLarge = 12;
    p.slider_gaussianprefilter = 4;
    p.psfsize = 0.4;
    p.slidernoisefactor = 79;
    p.gamma = 120;
    p.dxred = 0.5;
    p.dyred = 1.5;
    p.dyblue = -2.0;
    p.colornoise = 15;
    p.gainblue = 1.2;
    // With one channel the colour values stay neutral although shifts, a blue gain and colour
    // noise are set. The sliders are scaled on the way: prefilter 4 gives sigma 0.8, and gamma 120
    // gives 1.2.
    WaveletsChainValues grey = p.ChainValues(1);
    EXPECT_EQ(grey.amountFine, 0);
    EXPECT_EQ(grey.amountLarge, 5);
    EXPECT_NEAR(grey.sizeLarge, 6.9949, 0.0001);
    EXPECT_DOUBLE_EQ(grey.prefilterSigma, 0.8);
    EXPECT_EQ(grey.psfRadius, 2);
    EXPECT_TRUE(grey.WienerRuns());
    EXPECT_DOUBLE_EQ(grey.gamma, 1.2);
    EXPECT_TRUE(grey.ColourIsNeutral());

    const WaveletsChainValues colour = p.ChainValues(3);
    EXPECT_EQ(colour.shiftRedX, 0.5);
    // The vertical shifts change sign while the horizontal one does not: dyred 1.5 becomes -1.5
    // and dyblue -2.0 becomes 2.0.
    EXPECT_EQ(colour.shiftRedY, -1.5);
    EXPECT_EQ(colour.shiftBlueY, 2.0);
    EXPECT_DOUBLE_EQ(colour.colorNoiseSigma, 1.9);
    EXPECT_EQ(colour.gainB, 1.2);

    // Switching the flag off neutralises the colour part even for three channels, with the
    // individual values still in the record.
    p.applyrgbadjustments = false;
    EXPECT_TRUE(p.ChainValues(3).ColourIsNeutral());
    p.checkbox_gaussianprefilter = false;
    // An unticked checkbox gives sigma 0 whatever the slider holds, here still 4.
    EXPECT_EQ(p.ChainValues(1).prefilterSigma, 0.0);
    EXPECT_TRUE(WaveletsParams().ChainValues(3).IsNeutral());
}
