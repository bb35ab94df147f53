/*
 * Converts the sharpen settings between typed fields, the positional list stored in a file and the
 * working values of the processing chain. Position alone links a value to its field, so toValues,
 * fromValues, keys and defaultFileTexts must keep the same order and length, and count must agree
 * with them. Reading checks only the kind of each value; the ranges are a separate test the caller
 * makes with IsWithinControlRanges.
 */
#include "io/SharpenParams.h"

#include "io/RecordValues.h"

#include <QVariant>

QVariantList SharpenParams::toValues() const
{
    return {offset, gain,       gamma,   noisemode_coarse, noisereduce_value, colornoisereduce_value,
            radius,   strength,   saturation, gainred,       gaingreen,         gainblue};
}

bool SharpenParams::fromValues(const QVariantList& values, SharpenParams& out)
{
    if (values.size() != count())
        return false;
    // Values are read into a local record, since a failure at a late position, say the last gain,
    // would otherwise leave out half changed.
    SharpenParams p;
    const bool read = RecordValue_Int(values[0], p.offset) && RecordValue_Int(values[1], p.gain) &&
                      RecordValue_Int(values[2], p.gamma) && RecordValue_Bool(values[3], p.noisemode_coarse) &&
                      RecordValue_Int(values[4], p.noisereduce_value) &&
                      RecordValue_Int(values[5], p.colornoisereduce_value) &&
                      RecordValue_FiniteReal(values[6], p.radius) && RecordValue_Int(values[7], p.strength) &&
                      RecordValue_Int(values[8], p.saturation) && RecordValue_FiniteReal(values[9], p.gainred) &&
                      RecordValue_FiniteReal(values[10], p.gaingreen) && RecordValue_FiniteReal(values[11], p.gainblue);
    if (!read)
        return false;
    out = p;
    return true;
}

QString SharpenParams::sectionLine()
{
    return QStringLiteral("[sharpen_filter_parameters]");
}

QStringList SharpenParams::keys()
{
    return {QStringLiteral("offset="),       QStringLiteral("gain="),
            QStringLiteral("gamma="),        QStringLiteral("noisemode_coarse="),
            QStringLiteral("noisereduce_value="), QStringLiteral("colornoisereduce_value="),
            QStringLiteral("radius="),       QStringLiteral("strength="),
            QStringLiteral("saturation="),   QStringLiteral("gainred="),
            QStringLiteral("gaingreen="),    QStringLiteral("gainblue=")};
}

QString SharpenParams::fileExtension()
{
    return QStringLiteral("qs1");
}

QStringList SharpenParams::defaultFileTexts()
{
    // The same defaults as the field initialisers, as text; a changed default has to be changed in
    // both places.
    return {QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0"),
            QStringLiteral("0"), QStringLiteral("0"),   QStringLiteral("1.0"), QStringLiteral("0"),
            QStringLiteral("0"), QStringLiteral("1.0"), QStringLiteral("1.0"), QStringLiteral("1.0")};
}

namespace {
bool Within(double value, double low, double high)
{
    // Both comparisons are false for NaN, so it counts as outside; the bounds themselves are
    // inside.
    return value >= low && value <= high;
}
}  // namespace

bool SharpenParams::IsWithinControlRanges() const
{
    // The boolean noisemode_coarse has no range and is left out.
    return Within(offset, -40000, 40000) && Within(gain, 10, 300) && Within(gamma, 20, 200)
           && Within(noisereduce_value, 0, 40) && Within(colornoisereduce_value, 0, 8) && Within(radius, 0.4, 20.0)
           && Within(strength, 0, 150) && Within(saturation, -10, 40) && Within(gainred, 0.3, 3.0)
           && Within(gaingreen, 0.3, 3.0) && Within(gainblue, 0.3, 3.0);
}

SharpenChainValues SharpenParams::ChainValues() const
{
    // Gain and gamma become factors, 150 giving 1.5; dividing by 100.0 keeps the fraction an
    // integer division would lose. The coarse flag is passed inverted, and strength goes before
    // radius, unlike in the file order.
    return {offset, gain / 100.0, gamma / 100.0, noisereduce_value, double(strength), radius, !noisemode_coarse,
            colornoisereduce_value, saturation, gainred, gaingreen, gainblue};
}
