/*
 * Converts the wavelets settings between the record, a flat list of 33 values in file order, and
 * the working numbers of the calculation chain. toValues, fromValues and keys each spell out the
 * same order by hand, and position is the only link between them, so a field that is added,
 * removed or moved has to change in all three and in count(). fromValues checks the number and
 * kind of the values but not their limits; IsWithinRanges is a separate test on a filled record.
 * ChainValues reads the record and leaves it as it is.
 */
#include "io/WaveletsParams.h"

#include "io/RecordValues.h"

#include <cmath>

namespace {

// A real with at least one decimal, as the default file writes "psfsize=1.0";
// "nan" and "inf" stay as they are, so that reading refuses them.
QString WithDecimalPoint(double value)
{
    // The 'g' format drops trailing zeros, so 1.0 gives "1" and needs its ".0" back, while 0.4 is
    // already complete. A text with an exponent is left alone, since ".0" after the exponent would
    // no longer read as a number.
    QString text = QString::number(value, 'g', 15);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Both ends belong to the range. A NaN fails both comparisons and so counts as outside.
bool Within(double value, double low, double high)
{
    return value >= low && value <= high;
}

}  // namespace

QVariantList WaveletsParams::toValues() const
{
    auto flag = [](bool on) { return QVariant(on ? 1 : 0); };
    // The PSF size goes in as text to keep its decimal point; the other reals go in as doubles and
    // the flags as whole numbers 1 or 0.
    return {flag(checkbox_gaussianprefilter), slider_gaussianprefilter, slider_offset, spinbox_gain,
            flag(checkbox_hf), szFine, sliderhf, flag(checkbox_lf), szLarge, sliderlf, flag(checkbox_noise),
            radiobuttonnoise, slidernoise, flag(checkbox_psf), WithDecimalPoint(psfsize), slidernoisefactor,
            offsetred, gainred, gammared, offsetgreen, gaingreen, gammagreen, offsetblue, gainblue, gammablue,
            colorsaturation, colornoise, flag(applyrgbadjustments), gamma, dxred, dyred, dxblue, dyblue};
}

bool WaveletsParams::fromValues(const QVariantList& values, WaveletsParams& out)
{
    // The count is tested first because the readers below step through the list with at(i++) and
    // do not check the end themselves.
    if (values.size() != count())
        return false;
    // Read by position; one value that does not read refuses the record.
    int i = 0;
    // Collects the outcome of the reads. The &= still calls the reader when an earlier value has
    // failed, so i moves on by one per field and the positions stay aligned.
    bool read = true;
    auto b = [&]() {
        bool flag = false;
        read &= RecordValue_Bool(values.at(i++), flag);
        return flag;
    };
    auto n = [&]() {
        int number = 0;
        read &= RecordValue_Int(values.at(i++), number);
        return number;
    };
    auto d = [&]() {
        double real = 0.0;
        read &= RecordValue_FiniteReal(values.at(i++), real);
        return real;
    };
    // The assignments below must stay in file order, as each call takes the next value of the
    // list. They fill a local record, so that a refusal halfway leaves out with its old content.
    WaveletsParams p;
    p.checkbox_gaussianprefilter = b();
    p.slider_gaussianprefilter = n();
    p.slider_offset = n();
    p.spinbox_gain = d();
    p.checkbox_hf = b();
    p.szFine = n();
    p.sliderhf = n();
    p.checkbox_lf = b();
    p.szLarge = n();
    p.sliderlf = n();
    p.checkbox_noise = b();
    p.radiobuttonnoise = n();
    p.slidernoise = n();
    p.checkbox_psf = b();
    p.psfsize = d();
    p.slidernoisefactor = n();
    p.offsetred = n();
    p.gainred = d();
    p.gammared = d();
    p.offsetgreen = n();
    p.gaingreen = d();
    p.gammagreen = d();
    p.offsetblue = n();
    p.gainblue = d();
    p.gammablue = d();
    p.colorsaturation = n();
    p.colornoise = n();
    p.applyrgbadjustments = b();
    p.gamma = n();
    p.dxred = d();
    p.dyred = d();
    p.dxblue = d();
    p.dyblue = d();
    if (!read)
        return false;
    out = p;
    return true;
}

QString WaveletsParams::sectionLine()
{
    return QStringLiteral("[wavelets_parameters]");
}

QStringList WaveletsParams::keys()
{
    // Entry i names value i of toValues: counted from 0, entry 14 is "psfsize=" and value 14 is
    // the PSF size text.
    return {QStringLiteral("checkbox_gaussianprefilter="), QStringLiteral("slider_gaussianprefilter="),
            QStringLiteral("slider_offset="),              QStringLiteral("spinbox_gain="),
            QStringLiteral("checkbox_hf="),                QStringLiteral("szFine="),
            QStringLiteral("sliderhf="),                   QStringLiteral("checkbox_lf="),
            QStringLiteral("szLarge="),                    QStringLiteral("sliderlf="),
            QStringLiteral("checkbox_noise="),             QStringLiteral("radiobuttonnoise="),
            QStringLiteral("slidernoise="),                QStringLiteral("checkbox_psf="),
            QStringLiteral("psfsize="),                    QStringLiteral("slidernoisefactor="),
            QStringLiteral("offsetred="),                  QStringLiteral("gainred="),
            QStringLiteral("gammared="),                   QStringLiteral("offsetgreen="),
            QStringLiteral("gaingreen="),                  QStringLiteral("gammagreen="),
            QStringLiteral("offsetblue="),                 QStringLiteral("gainblue="),
            QStringLiteral("gammablue="),                  QStringLiteral("colorsaturation="),
            QStringLiteral("colornoise="),                 QStringLiteral("applyrgbadjustments="),
            QStringLiteral("gamma="),                      QStringLiteral("dxred="),
            QStringLiteral("dyred="),                      QStringLiteral("dxblue="),
            QStringLiteral("dyblue=")};
}

QString WaveletsParams::fileExtension()
{
    return QStringLiteral("qw1");
}

// Tests the numeric fields only; the check boxes have no range. It is not called by fromValues, so
// a record read without error can still fail here, for example with a gamma of 300.
bool WaveletsParams::IsWithinRanges() const
{
    const bool colour = Within(offsetred, -32768, 65535) && Within(offsetgreen, -32768, 65535) &&
                        Within(offsetblue, -32768, 65535) && Within(gainred, 0.0, 10.0) &&
                        Within(gaingreen, 0.0, 10.0) && Within(gainblue, 0.0, 10.0) && Within(gammared, 0.05, 6.0) &&
                        Within(gammagreen, 0.05, 6.0) && Within(gammablue, 0.05, 6.0) &&
                        Within(colorsaturation, -10, 40) && Within(colornoise, 0, 80) && Within(dxred, -50.0, 50.0) &&
                        Within(dyred, -50.0, 50.0) && Within(dxblue, -50.0, 50.0) && Within(dyblue, -50.0, 50.0);
    return colour && Within(slider_gaussianprefilter, 0, 40) && Within(slider_offset, -40000, 40000) &&
           Within(spinbox_gain, 0.1, 3.0) && Within(szFine, 0, 35) && Within(sliderhf, 0, 200) &&
           Within(szLarge, 0, 25) && Within(sliderlf, 0, 60) && Within(radiobuttonnoise, 1, 3) &&
           Within(slidernoise, 0, 20) && Within(psfsize, 0.4, 5.0) && Within(slidernoisefactor, 68, 80) &&
           Within(gamma, 40, 200);
}

WaveletsChainValues WaveletsParams::ChainValues(int channels) const
{
    using namespace Calculate;
    // Starts from the defaults of WaveletsChainValues; the colour fields keep them unless the last
    // block below fills them.
    WaveletsChainValues v;
    v.offset = slider_offset;
    v.gain = spinbox_gain;
    // The record holds gamma as a whole number of hundredths: 40 becomes 0.4, 100 becomes 1.0 and
    // 200 becomes 2.0.
    v.gamma = gamma / 100.0;
    v.prefilterSigma = checkbox_gaussianprefilter ? WaveletsChain_PrefilterSigma(slider_gaussianprefilter) : 0.0;
    v.wiener = checkbox_psf;
    v.noiseFactor = slidernoisefactor;
    v.psfRadius = WaveletsChain_PsfRadius(psfsize);
    // A layer counts only when its box is checked and its size position is not 0. With checkbox_hf
    // set, szFine 0 and sliderhf 120 the amount is 0; with szFine 1 it is 120. Position 0 is
    // inside the allowed range, so it acts as a second way to switch the layer off.
    v.amountFine = checkbox_hf && szFine != 0 ? sliderhf : 0;
    v.amountLarge = checkbox_lf && szLarge != 0 ? sliderlf : 0;
    v.amountNoise = checkbox_noise ? slidernoise : 0;
    v.sizeFine = WaveletsChain_FineSize(szFine);
    v.sizeLarge = WaveletsChain_LargeSize(szLarge);
    v.noiseMode = radiobuttonnoise;
    if (channels == 3 && applyrgbadjustments) {
        v.saturation = colorsaturation;
        v.offsetR = offsetred;
        v.offsetG = offsetgreen;
        v.offsetB = offsetblue;
        v.gainR = gainred;
        v.gainG = gaingreen;
        v.gainB = gainblue;
        v.gammaR = gammared;
        v.gammaG = gammagreen;
        v.gammaB = gammablue;
        v.shiftRedX = dxred;
        // Only the vertical shifts change sign: a dyred of 2.5 gives -2.5 here, while a dxred of
        // 2.5 stays 2.5.
        v.shiftRedY = -dyred;
        v.shiftBlueX = dxblue;
        v.shiftBlueY = -dyblue;
        v.colorNoiseSigma = WaveletsChain_ColorNoiseSigma(colornoise);
    }
    return v;
}
