#include "io/DecoderParams.h"

QVariantList DecoderParams::toValues() const
{
    // An integer-valued factor is written without decimals.
    return {colorId, normalizeFactor, fitsOrientation};
}

bool DecoderParams::fromValues(const QVariantList& values, DecoderParams& out)
{
    if (values.size() != count())
        return false;
    bool okCode = false, okFactor = false, okOrientation = false;
    DecoderParams p;
    p.colorId = values[0].toString().trimmed().toInt(&okCode);
    p.normalizeFactor = values[1].toString().trimmed().toDouble(&okFactor);
    p.fitsOrientation = values[2].toString().trimmed().toInt(&okOrientation);
    if (!okCode || !okFactor || !okOrientation)
        return false;
    out = p;
    return true;
}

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
