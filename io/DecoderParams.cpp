/*
 * Converts the decoding settings to a list of three values and back by position, with the matching
 * section line, keys and extension.
 */
#include "io/DecoderParams.h"

#include "io/RecordValues.h"

QVariantList DecoderParams::toValues() const
{
    // An integer-valued factor is written without decimals.
    return {colorId, normalizeFactor, fitsOrientation};
}

bool DecoderParams::fromValues(const QVariantList& values, DecoderParams& out)
{
    if (values.size() != count())
        return false;
    // Filled apart from out, so a failure at the second or third value leaves the caller's record
    // whole.
    DecoderParams p;
    if (!RecordValue_Int(values[0], p.colorId) || !RecordValue_FiniteReal(values[1], p.normalizeFactor) ||
        !RecordValue_Int(values[2], p.fitsOrientation))
        return false;
    out = p;
    return true;
}

// Values inside the range pass unrounded: 10 stays 10, while 0.5 and 100 become 1.
double DecoderParams::FactorInRange() const
{
    // Written so that NaN fails it.
    return normalizeFactor >= 1.0 && normalizeFactor <= 64.0 ? normalizeFactor : 1.0;
}

QString DecoderParams::sectionLine()
{
    return QStringLiteral("[color_id_parameter]");
}

QStringList DecoderParams::keys()
{
    return {QStringLiteral("color_id="), QStringLiteral("normalizefactor="), QStringLiteral("fits_orientation=")};
}

QString DecoderParams::fileExtension()
{
    return QStringLiteral("qc2");
}
