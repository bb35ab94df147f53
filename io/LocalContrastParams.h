#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "calculate/Calculate_LocalContrastChain.h"

// The two settings of the local contrast tools (the panel, its ".ql1" files,
// "LastParams.ql1" and the batch), in file order. The key order lives here.
struct LocalContrastParams {
    // 0 local contrast (CLAHE), 1 histogram equalisation.
    int method = 0;
    // 0 .. 20: the share of the processed image, strength / 40.
    int strength = 1;

    QVariantList toValues() const;
    // By position, two whole numbers (io/RecordValues.h): any non-zero
    // method is 1; the strength is brought into 0 .. 20. False, out
    // untouched, unless there are exactly two values and both read.
    static bool fromValues(const QVariantList& values, LocalContrastParams& out);
    // Values as read from a file that the panel's controls can hold: two
    // integers, the method 0 or 1 and the strength 0 .. 20.
    static bool IsWithinControlRanges(const QVariantList& values);
    LocalContrastChainValues ChainValues() const;

    static int count() { return 2; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
