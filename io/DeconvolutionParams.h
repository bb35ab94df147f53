#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <opencv2/core.hpp>

#include "calculate/Calculate_RLucyChain.h"
#include "calculate/Calculate_WienerChain.h"

// The settings of the Richardson-Lucy tools (the panel, its ".qd2" files and
// the batch dialog), in file order. The key order lives here and nowhere else.
// The defaults are those of the default file.
struct DeconvolutionRLucyParams {
    double psfsize = 1.5;          // model PSF size, 0.4 to 4
    int iterations = 20;           // 1 to 50
    bool checkbox_factor = false;  // "Reduce artifacts"
    double factor = 0.02;          // regularisation factor, 0.005 to 0.1
    int mode = 1;                  // PSF source: 1 model, 2 file, 3 region
    double gaussian_filter = 0.0;  // noise prefilter, 0 to 5
    double gain_percent = 100.0;   // 1 to 300
    QString filename_kernel;       // full path of the PSF file, or empty

    // Doubles, integers, a boolean and a text, as a variant turns them into text.
    QVariantList toValues() const;
    // The values by position, each number of its field's kind
    // (io/RecordValues.h), the PSF file's path as text; a mode other than 2
    // or 3 is 1. False, out untouched, unless there are exactly eight and
    // every number reads.
    static bool fromValues(const QVariantList& values, DeconvolutionRLucyParams& out);
    // The texts of the default file ("factor=0.020").
    static QVariantList defaultFileValues();
    // Every number within the panel's control ranges (the ranges above);
    // the PSF source and its file are not ranges.
    bool IsWithinControlRanges() const;
    // The chain's values with that kernel (RLucyChain_Kernel); the factor
    // only with "Reduce artifacts", the region factor left at 1.
    RLucyChainValues ChainValues(const cv::Mat& kernel) const;

    static int count() { return 8; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};

// The batch dialog's name for the same record.
using RLucyBatch = DeconvolutionRLucyParams;

// The settings of the Wiener tools (the panel, its ".qd1" files and the batch
// dialog), in file order.
struct DeconvolutionWienerParams {
    double psfsize = 1.5;          // model PSF size, 0.4 to 4
    int noisefactor = 60;          // 10 to 80 (K = 10^(-(90 - s) / 10))
    int mode = 1;                  // PSF source: 1 model, 2 file, 3 region
    double gaussian_filter = 0.0;  // noise prefilter, 0 to 5
    double gain_percent = 100.0;   // 1 to 300
    QString filename_kernel;       // full path of the PSF file, or empty

    QVariantList toValues() const;
    // As DeconvolutionRLucyParams::fromValues, for exactly six values.
    static bool fromValues(const QVariantList& values, DeconvolutionWienerParams& out);
    // Every value the panel's controls can hold: PSF size 0.4 to 4, noise
    // factor 10 to 80, prefilter 0 to 5, gain 1 to 300 (the mode is not looked at).
    bool IsWithinControlRanges() const;
    // The texts of the default file ("gaussian_filter=0.0").
    static QVariantList defaultFileValues();
    // The chain's values with that kernel (WienerChain_Kernel); the region factor left at 1.
    WienerChainValues ChainValues(const cv::Mat& kernel) const;

    static int count() { return 6; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
