#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// The seven settings of the Van Cittert deconvolution tools (the dialog, its
// ".qv1" parameter files and the batch), in file order. The key order lives
// here and nowhere else.
struct VanCittertBatch {
    int prefilter = 0;             // Gaussian sigma prefilter / 10 + 0.3, used above 0.3
    int gain = 100;                // per cent, applied before the deconvolution
    double kernelsize = 2.5;       // first PSF: radius int(5 x kernelsize)
    int iterations = 5;
    bool enabledeconvolution2 = false;
    double kernelsize2 = 1.5;
    int iterations2 = 5;

    QVariantList toValues() const;
    // The values by position, each a number of its field's kind
    // (io/RecordValues.h; the flag also true or false). False, out
    // untouched, unless there are exactly seven and every one reads.
    static bool fromValues(const QVariantList& values, VanCittertBatch& out);
    // Every value within the dialog's control ranges: prefilter 0..30, gain
    // 40..240, kernel sizes 0.4..6.0, iterations 1..20.
    bool IsWithinControlRanges() const;
    // The radius of a kernel size: 5 x size, truncated towards zero (held within int).
    static int KernelRadius(double kernelSize);

    // The values of a fresh "LastParams" file: the defaults, with the second
    // pass written as 0.
    static QVariantList defaultFileValues();

    static int count() { return 7; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};
