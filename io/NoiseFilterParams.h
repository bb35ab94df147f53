#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "calculate/Calculate_NoiseChain.h"

// The nine settings of the noise-reduction dialog in ".qn1" file order, each
// field named after its key. The dialog, its parameter files and its eight
// presets share this record; the key order lives here and nowhere else.
// Defaults are the dialog's settings when it opens (everything off).
struct NoiseFilterParams {
    int prefilterMedian = 1;  // median prefilter position 1 to 6; 1 is off
    int prefilterGauss = 0;   // Gaussian prefilter position 0 to 30; 0 is off
    int strength_noise = 1;   // noise mode: 1 "Std", 2 "High"
    int noise = 0;            // noise level 0 to 25
    int offset = 0;           // shadows offset -2000 to 25000
    int gain = 100;           // gain x 100, 30 to 200
    int color_ab = 0;         // colour-noise value 0 to 12
    int radius = 2;           // sharpen size button 1 to 8
    int strength = 0;         // sharpen strength position 0 to 30; 0 is off

    // The nine values in file order, as integers.
    QVariantList toValues() const;
    // False, out untouched, unless values holds exactly nine entries, each
    // a whole number (io/RecordValues.h). No range check: the dialog's
    // controls clamp.
    static bool fromValues(const QVariantList& values, NoiseFilterParams& out);
    static int count() { return 9; }
    static QString sectionLine();
    // The nine keys, each ending with "=".
    static QStringList keys();
    static QString fileExtension();

    // The presets "Set 1" to "Set 8" (index 0 to 7; others give the defaults).
    static NoiseFilterParams Preset(int index);
    static int presetCount() { return 8; }

    // The chain's working values (a mode other than 2 is 1; the gain within
    // 0.01 of 1 is exactly 1).
    NoiseChainValues ChainValues() const;
};
