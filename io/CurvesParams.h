#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// The whole state of the curves dialog as its ".qc1" file holds it, in file
// order. The key order lives here.
struct CurvesParams {
    // Point-major user offsets: offsets[4 * k + c], point k of channel c
    // (-99 .. 99, written as doubles).
    double offsets[28] = {};
    int curvePreset = 6;     // the preset list's index (the displayed channel's preset)
    int channel = 0;         // the displayed channel, 0 luminance .. 3 red
    int spinBoxes[7] = {};   // the displayed channel's offsets as the spin boxes show them
    int presets[4] = {6, 6, 6, 6};  // luminance, blue, green, red

    QVariantList toValues() const;
    // By position, keys not read: the offsets finite reals brought into
    // -99 .. 99, the rest whole numbers (io/RecordValues.h). False, out
    // untouched, unless there are exactly 41 values, each reads, and the
    // channel lies in 0 .. 3 (it indexes the offsets and the tables).
    static bool fromValues(const QVariantList& values, CurvesParams& out);

    static int count() { return 41; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
