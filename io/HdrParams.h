#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "calculate/Calculate_HdrChain.h"

// The settings of the HDR contrast tools (the panel, its ".qh1" files and
// the batch), in file order. The key order lives here.
struct HdrParams {
    int intensity = 10;        // 10 .. 40
    int adjustrange = 0;       // 0 .. 40000 on the 16-bit scale, 0 .. 160 on the 8-bit one
    bool rangeisfor16bits = false;
    int colorsaturation = 0;   // -20 .. 140

    QVariantList toValues() const;
    // By position: integers from decimal text, the flag true, false or a
    // whole number (io/RecordValues.h). False, out untouched, unless there
    // are exactly four values and every one reads.
    static bool fromValues(const QVariantList& values, HdrParams& out);
    // The range on the scale of an image of that depth: x 257 from the 8-bit
    // scale to 16 bits, x 0.0038910506 (single precision) the other way,
    // truncated towards zero and held within int; not clamped otherwise.
    int RangeForImage(bool imageIs16Bits) const;
    // Values the panel's controls can hold: intensity 10 .. 40, saturation
    // -20 .. 140, range 0 .. 40000 on the 16-bit scale or 0 .. 160 on the 8-bit one.
    bool IsWithinControlRanges() const;
    // The compression's values, its levels measured on the image.
    HdrChainValues ChainValues() const;

    static int count() { return 4; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
