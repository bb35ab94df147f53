#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// The seven choices of the deep-sky window that its parameter file ".qz2"
// keeps, in file order. The key order lives here and nowhere else. There is
// no "LastParams" file: the window opens with the defaults below.
struct AnalyzeDSParams {
    int alignMethod = 0;       // 0 global alignment, 1 three stars
    int wantStars = 20;        // stars kept for the global alignment
    int trackingShiftMax = 15; // pixels
    int stackingMethod = 1;    // 0 mean, 1 median, 2 maximum, 3 sigma clipping
    double sigmaStdev = 2.0;   // sigma-clipping factor
    int outputSize = 0;        // 0 as the frames, 1 expanded
    int outputFormat = 0;      // index of "png", "tif", "fit"

    // Integers, the sigma factor a double.
    QVariantList toValues() const;
    // False, out untouched, unless values holds the seven values, whole
    // numbers and a finite sigma factor (io/RecordValues.h).
    static bool fromValues(const QVariantList& values, AnalyzeDSParams& out);
    static int count() { return 7; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
