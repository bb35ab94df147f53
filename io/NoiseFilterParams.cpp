/*
 * Keeps the noise settings as nine integers in one fixed order, which toValues, fromValues, keys
 * and the preset table share by position; a changed order has to be changed in all of them
 * together. ChainValues then turns these stored positions into the working values of the noise
 * chain.
 */
#include "io/NoiseFilterParams.h"

#include "io/RecordValues.h"

#include <QVariant>

QVariantList NoiseFilterParams::toValues() const
{
    return {prefilterMedian, prefilterGauss, strength_noise, noise, offset, gain, color_ab, radius, strength};
}

bool NoiseFilterParams::fromValues(const QVariantList& values, NoiseFilterParams& out)
{
    if (values.size() != count())
        return false;
    NoiseFilterParams p;
    // Entry i of the list goes into field i. The values are read into p, so a ninth entry that
    // fails still leaves out as it was.
    int* const fields[9] = {&p.prefilterMedian, &p.prefilterGauss, &p.strength_noise, &p.noise,   &p.offset,
                            &p.gain,            &p.color_ab,       &p.radius,         &p.strength};
    for (int i = 0; i < count(); ++i)
        if (!RecordValue_Int(values[i], *fields[i]))
            return false;
    out = p;
    return true;
}

QString NoiseFilterParams::sectionLine()
{
    return QStringLiteral("[noise_parameters]");
}

QStringList NoiseFilterParams::keys()
{
    return {QStringLiteral("prefilterMedian="), QStringLiteral("prefilterGauss="), QStringLiteral("strength_noise="),
            QStringLiteral("noise="),           QStringLiteral("offset="),         QStringLiteral("gain="),
            QStringLiteral("color_ab="),        QStringLiteral("radius="),         QStringLiteral("strength=")};
}

QString NoiseFilterParams::fileExtension()
{
    return QStringLiteral("qn1");
}

NoiseFilterParams NoiseFilterParams::Preset(int index)
{
    // median, Gaussian, mode, noise, offset, gain, colour, radius, strength
    static const NoiseFilterParams presets[8] = {
        {1, 3, 1, 4, 0, 100, 2, 2, 6},  {1, 3, 1, 7, 0, 100, 2, 1, 10}, {1, 2, 2, 4, 0, 100, 2, 1, 13},
        {1, 2, 2, 6, 0, 100, 2, 1, 13}, {1, 2, 2, 8, 0, 100, 2, 2, 10}, {1, 2, 2, 9, 0, 100, 2, 3, 6},
        {1, 4, 1, 16, 0, 100, 2, 2, 4}, {1, 4, 2, 12, 0, 100, 3, 2, 3}};
    // Index -1 or 8 falls outside the table and gives a default record instead of reading past the
    // array.
    return index >= 0 && index < presetCount() ? presets[index] : NoiseFilterParams();
}

NoiseChainValues NoiseFilterParams::ChainValues() const
{
    using namespace Calculate;
    NoiseChainValues v;
    v.median = prefilterMedian;
    v.prefilterSigma = NoiseChain_PrefilterSigma(prefilterGauss);
    v.noiseMode = strength_noise == 2 ? 2 : 1;
    v.noiseLevel = noise;
    v.offset = offset;
    // The setting is stored times 100, so 150 is passed on as 1.5; dividing by 100.0 keeps the
    // fraction that an integer division would lose.
    v.gain = NoiseChain_Gain(gain / 100.0);
    v.colour = color_ab;
    v.sharpenStrength = NoiseChain_SharpenStrength(strength);
    v.sharpenRadius = NoiseChain_RadiusFactor(radius);
    return v;
}
