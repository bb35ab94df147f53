#include "io/HdrParams.h"


#include <QVariant>

QVariantList HdrParams::toValues() const
{
    return {intensity, adjustrange, rangeisfor16bits, colorsaturation};
}

bool HdrParams::fromValues(const QVariantList& values, HdrParams& out)
{
    if (values.size() != count())
        return false;
    HdrParams p;
    p.intensity = values[0].toInt();
    p.adjustrange = values[1].toInt();
    // A text variant converts as the files need: "", "0" and "false" are false.
    p.rangeisfor16bits = values[2].toBool();
    p.colorsaturation = values[3].toInt();
    out = p;
    return true;
}

int HdrParams::RangeForImage(bool imageIs16Bits) const
{
    return Calculate::HdrChain_RangeForImage(adjustrange, rangeisfor16bits, imageIs16Bits);
}

bool HdrParams::IsWithinControlRanges() const
{
    const int rangeMax = rangeisfor16bits ? 40000 : 160;
    return intensity >= 10 && intensity <= 40 && colorsaturation >= -20 && colorsaturation <= 140 && adjustrange >= 0
           && adjustrange <= rangeMax;
}

QString HdrParams::sectionLine()
{
    return QStringLiteral("[hdr_parameters]");
}

QStringList HdrParams::keys()
{
    return {QStringLiteral("intensity="), QStringLiteral("adjustrange="), QStringLiteral("rangeisfor16bits="),
            QStringLiteral("colorsaturation=")};
}

QString HdrParams::fileExtension()
{
    return QStringLiteral("qh1");
}

HdrChainValues HdrParams::ChainValues() const
{
    return {intensity, colorsaturation, adjustrange, rangeisfor16bits, true, 0.0, 0.0};
}
