#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "calculate/Calculate_WaveletsChain.h"

// The 33 settings of the wavelets dialog in ".qw1" file order, each field
// named after its key. The wavelets dialog, its "LastParams.qw1" and the
// batch wavelets dialog share this record; the key order lives here and
// nowhere else. Defaults are those of the default file (both layers off,
// first noise mode, no deconvolution).
struct WaveletsParams {
    bool checkbox_gaussianprefilter = true;
    int slider_gaussianprefilter = 0;   // prefilter position, 0 to 40
    int slider_offset = 0;              // -40000 to 40000
    double spinbox_gain = 1.0;          // 0.1 to 3.0
    bool checkbox_hf = true;
    int szFine = 1;                     // fine-layer size position, 0 to 35
    int sliderhf = 0;                   // fine-layer amount, 0 to 200
    bool checkbox_lf = true;
    int szLarge = 1;                    // large-layer size position, 0 to 25
    int sliderlf = 0;                   // large-layer amount, 0 to 60
    bool checkbox_noise = true;
    int radiobuttonnoise = 1;           // noise mode 1, 2 or 3
    int slidernoise = 0;                // noise-reduction amount, 0 to 20
    bool checkbox_psf = true;           // Wiener deconvolution on
    double psfsize = 1.0;               // 0.4 to 5.0; kernel radius 5 x size
    int slidernoisefactor = 80;         // 68 to 80; 80 is no deconvolution
    int offsetred = 0;                  // channel offsets -32768 to 65535
    double gainred = 1.0;               // channel gains 0 to 10
    double gammared = 1.0;              // channel gammas 0.05 to 6
    int offsetgreen = 0;
    double gaingreen = 1.0;
    double gammagreen = 1.0;
    int offsetblue = 0;
    double gainblue = 1.0;
    double gammablue = 1.0;
    int colorsaturation = 0;            // -10 to 40
    int colornoise = 0;                 // 0 to 80
    bool applyrgbadjustments = true;    // the colour values are applied
    int gamma = 100;                    // gamma x 100, 40 to 200
    double dxred = 0.0;                 // channel shifts -50 to 50
    double dyred = 0.0;
    double dxblue = 0.0;
    double dyblue = 0.0;

    // The 33 values in file order: check boxes as 1 or 0, the PSF size with
    // its decimal point ("1.0"), numbers in the C locale.
    QVariantList toValues() const;
    // False, out untouched, unless values holds exactly 33 entries, each a
    // number of its field's kind (io/RecordValues.h): a whole number, a
    // finite real, a flag as 1, 0, true or false.
    static bool fromValues(const QVariantList& values, WaveletsParams& out);
    static int count() { return 33; }
    static QString sectionLine();
    // The 33 keys, each ending with "=".
    static QStringList keys();
    static QString fileExtension();

    // Every value inside the range of its control in the wavelets dialog.
    bool IsWithinRanges() const;
    // The chain's working values for an image of that many channels (the
    // colour values only for three channels with applyrgbadjustments set;
    // the vertical shifts negated).
    WaveletsChainValues ChainValues(int channels) const;
};
