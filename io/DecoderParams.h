#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// How the loaded source is decoded: the colour code, the factor of 16-bit
// SER and FITS samples and the FITS row order. The ".qc2" file keeps the
// three in this order; no last-parameters file.
struct DecoderParams {
    int colorId = 0;               // 1 to 8, 0 when none is chosen
    double normalizeFactor = 1.0;  // 1, 4, 16 or 64 (a file may hold any value)
    int fitsOrientation = 1;       // 1 top-down, 0 bottom-up

    QVariantList toValues() const;
    // False, out untouched, unless values holds three numbers: whole, finite
    // real, whole (io/RecordValues.h).
    static bool fromValues(const QVariantList& values, DecoderParams& out);
    // The factor a source takes from the file: normalizeFactor within 1 .. 64,
    // otherwise 1 ("nan" and "inf" included).
    double FactorInRange() const;
    static int count() { return 3; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
