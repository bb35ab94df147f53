#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "calculate/Calculate_SharpenChain.h"

// The twelve settings of the sharpen dialog in ".qs1" file order, each field
// named after its key. The dialog, its "LastParams.qs1" and the batch
// sharpen dialog (which reads the files by position) share this record; the
// key order lives here and nowhere else.
struct SharpenParams {
    int offset = 0;                   // -40000 to 40000 ADU
    int gain = 100;                   // gain x 100, 10 to 300
    int gamma = 100;                  // gamma x 100, 20 to 200
    bool noisemode_coarse = false;    // the coarse-noise prefilter
    int noisereduce_value = 0;        // noise prefilter 0 to 40
    int colornoisereduce_value = 0;   // 0 to 8
    double radius = 1.0;              // 0.4 to 20 pixels
    int strength = 0;                 // 0 to 150 per cent
    int saturation = 0;               // -10 to 40
    double gainred = 1.0;             // channel gains 0.3 to 3
    double gaingreen = 1.0;
    double gainblue = 1.0;

    // The twelve typed values in file order: integers, a boolean (written
    // as true or false) and reals (written in their shortest form, 1.0 as 1).
    QVariantList toValues() const;
    // False, out untouched, unless values holds exactly twelve entries,
    // each a number of its field's kind (io/RecordValues.h): integers as
    // integers (a text such as 1.5 is refused), the boolean as true, false
    // or a whole number, finite reals with a point.
    static bool fromValues(const QVariantList& values, SharpenParams& out);
    static int count() { return 12; }
    static QString sectionLine();
    // The twelve keys, each ending with "=".
    static QStringList keys();
    static QString fileExtension();
    // The value texts of the default file, in file order ("0", "100", ...,
    // "1.0" for the radius and the gains).
    static QStringList defaultFileTexts();

    // Every value within the sharpen dialog's control ranges (see the
    // fields); a real that is not a number is outside.
    bool IsWithinControlRanges() const;

    // The chain's working values.
    SharpenChainValues ChainValues() const;
};

// The batch sharpening dialog's name for the same record.
using SharpenBatch = SharpenParams;
