/*
 * Converts the settings of the two deconvolution tools to value lists and back, checks them
 * against the control ranges and hands the numeric ones to the processing chains. Each record's
 * toValues, fromValues, defaultFileValues and keys share one position order, so a new field must
 * be added to all four and to count(). Reading does not apply the ranges: a record can load and
 * still fail IsWithinControlRanges, which callers have to ask separately.
 */
#include "io/DeconvolutionParams.h"

#include "io/RecordValues.h"

#include <QVariant>

namespace {

// Any whole number other than 2 or 3 is the model PSF.
bool PsfMode(const QVariant& value, int& mode)
{
    // Read into a local so that mode stays as it was when the value is no whole number.
    int read = 0;
    if (!RecordValue_Int(value, read))
        return false;
    // So 0, 7 or -1 load as 1 instead of refusing the whole record.
    mode = (read == 2 || read == 3) ? read : 1;
    return true;
}

}  // namespace

QVariantList DeconvolutionRLucyParams::toValues() const
{
    return {psfsize, iterations, checkbox_factor, factor, mode, gaussian_filter, gain_percent, filename_kernel};
}

bool DeconvolutionRLucyParams::fromValues(const QVariantList& values, DeconvolutionRLucyParams& out)
{
    // The fixed indices 0 to 7 below rely on this exact count.
    if (values.size() != count())
        return false;
    // The reads go into a fresh record that replaces out only at the end, so one bad number cannot
    // leave out half changed.
    DeconvolutionRLucyParams p;
    const bool read = RecordValue_FiniteReal(values[0], p.psfsize) && RecordValue_Int(values[1], p.iterations) &&
                      RecordValue_Bool(values[2], p.checkbox_factor) && RecordValue_FiniteReal(values[3], p.factor) &&
                      PsfMode(values[4], p.mode) && RecordValue_FiniteReal(values[5], p.gaussian_filter) &&
                      RecordValue_FiniteReal(values[6], p.gain_percent);
    if (!read)
        return false;
    // The PSF file's path is text.
    p.filename_kernel = values[7].toString();
    out = p;
    return true;
}

QVariantList DeconvolutionRLucyParams::defaultFileValues()
{
    // Texts rather than numbers, since the number 0.02 would turn into "0.02" and lose the last
    // zero of "0.020". They stand in the order of keys(), the empty last one being the PSF file's
    // path.
    return {QStringLiteral("1.5"), QStringLiteral("20"), QStringLiteral("false"), QStringLiteral("0.020"),
            QStringLiteral("1"),   QStringLiteral("0"),  QStringLiteral("100"),   QString()};
}

bool DeconvolutionRLucyParams::IsWithinControlRanges() const
{
    // The spin boxes' own limits; a hair of slack for decimals read from text.
    auto within = [](double value, double low, double high) { return value >= low - 1e-9 && value <= high + 1e-9; };
    // The slack applies to the decimal values only; iterations is an integer and is compared
    // exactly. A NaN fails within, as both of its comparisons are false. The factor is tested even
    // when checkbox_factor is off.
    return within(psfsize, 0.4, 4.0) && iterations >= 1 && iterations <= 50 && within(factor, 0.005, 0.1)
           && within(gaussian_filter, 0.0, 5.0) && within(gain_percent, 1.0, 300.0);
}

QString DeconvolutionRLucyParams::sectionLine()
{
    return QStringLiteral("[deconvolution_rlucy_parameters]");
}

QStringList DeconvolutionRLucyParams::keys()
{
    return {QStringLiteral("psfsize="), QStringLiteral("iterations="),      QStringLiteral("checkbox_factor="),
            QStringLiteral("factor="),  QStringLiteral("mode="),            QStringLiteral("gaussian_filter="),
            QStringLiteral("gain_percent="), QStringLiteral("filename_kernel=")};
}

QString DeconvolutionRLucyParams::fileExtension()
{
    return QStringLiteral("qd2");
}

QVariantList DeconvolutionWienerParams::toValues() const
{
    return {psfsize, noisefactor, mode, gaussian_filter, gain_percent, filename_kernel};
}

bool DeconvolutionWienerParams::fromValues(const QVariantList& values, DeconvolutionWienerParams& out)
{
    if (values.size() != count())
        return false;
    DeconvolutionWienerParams p;
    // The positions differ from the Richardson-Lucy record: the mode is value 2 here and value 4
    // there, so the two lists cannot be exchanged. The noise factor must be a whole number.
    const bool read = RecordValue_FiniteReal(values[0], p.psfsize) && RecordValue_Int(values[1], p.noisefactor) &&
                      PsfMode(values[2], p.mode) && RecordValue_FiniteReal(values[3], p.gaussian_filter) &&
                      RecordValue_FiniteReal(values[4], p.gain_percent);
    if (!read)
        return false;
    p.filename_kernel = values[5].toString();
    out = p;
    return true;
}

bool DeconvolutionWienerParams::IsWithinControlRanges() const
{
    // Compared without the slack of the Richardson-Lucy check: the limits themselves pass, but a
    // value a hair beyond one fails.
    return psfsize >= 0.4 && psfsize <= 4.0 && noisefactor >= 10 && noisefactor <= 80 && gaussian_filter >= 0.0 &&
           gaussian_filter <= 5.0 && gain_percent >= 1.0 && gain_percent <= 300.0;
}

QVariantList DeconvolutionWienerParams::defaultFileValues()
{
    return {QStringLiteral("1.5"), QStringLiteral("60"), QStringLiteral("1"), QStringLiteral("0.0"),
            QStringLiteral("100"), QString()};
}

QString DeconvolutionWienerParams::sectionLine()
{
    return QStringLiteral("[deconvolution_wiener_parameters]");
}

QStringList DeconvolutionWienerParams::keys()
{
    return {QStringLiteral("psfsize="),         QStringLiteral("noisefactor="),  QStringLiteral("mode="),
            QStringLiteral("gaussian_filter="), QStringLiteral("gain_percent="), QStringLiteral("filename_kernel=")};
}

QString DeconvolutionWienerParams::fileExtension()
{
    return QStringLiteral("qd1");
}

RLucyChainValues DeconvolutionRLucyParams::ChainValues(const cv::Mat& kernel) const
{
    RLucyChainValues v;
    v.prefilter = gaussian_filter;
    v.iterations = iterations;
    // The chain gets no switch of its own: with the box off it receives 0 whatever factor holds,
    // and the record keeps the factor for when the box is set again.
    v.regularization = checkbox_factor ? factor : 0.0;
    v.gainPercent = gain_percent;
    v.kernel = kernel;
    return v;
}

WienerChainValues DeconvolutionWienerParams::ChainValues(const cv::Mat& kernel) const
{
    // The PSF size, source and path are not handed over; the caller must supply the kernel that
    // belongs to them.
    WienerChainValues v;
    v.prefilter = gaussian_filter;
    v.noiseFactor = noisefactor;
    v.gainPercent = gain_percent;
    v.kernel = kernel;
    return v;
}
