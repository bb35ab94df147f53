#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// The eighteen settings of the planetary analysis window that its parameter
// file keeps, in file order. The key order lives here and nowhere else.
struct AnalyzeParams {
    int noisePrefilter = 1;         // always 1, ignored on load
    int qualityAlgo = 0;            // 0 estimator S, else C
    int trackingShiftMax = 30;      // pixels
    int referenceInspection = 0;    // 1 when the reference is shown for inspection
    double percentImagesToStack = 50.0;
    bool secondStack = false;
    int objectMode = 0;             // 1 disk mode; not applied on load
    int modeSurfaceOrTiles = 0;     // 0 global, 1 multi-point
    int normalCropExpand = 0;       // 0 as video, 1 expand, 2 crop
    int tilesSize = 48;             // pixels
    int resize = 0;                 // index of the resize factors
    bool alignRgb = true;
    bool subfolderCreate = true;    // always true, ignored on load
    int outputFormat = 0;           // index of "png", "tif", "fit"
    QString textInFilenames;        // not applied on load
    int normalizeLevelIndex = 0;
    int stackingMethod = 0;         // 0 mean, 1 median, 2 maximum, 3 sigma clipping
    double stdDev = 2.0;

    QVariantList toValues() const;
    // False, out untouched, unless values holds the eighteen values and every
    // number among them reads as one of its kind (io/RecordValues.h); the
    // text in file names stays text.
    static bool fromValues(const QVariantList& values, AnalyzeParams& out);
    static int count() { return 18; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
