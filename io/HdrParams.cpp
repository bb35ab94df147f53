/*
 * Turns the settings into a value list and back, and hands them to the HDR chain. The list carries
 * no names, so toValues, fromValues and keys must keep one order.
 */
#include "io/HdrParams.h"

#include "io/RecordValues.h"

#include <QVariant>

QVariantList HdrParams::toValues() const
{
    return {intensity, adjustrange, rangeisfor16bits, colorsaturation};
}

bool HdrParams::fromValues(const QVariantList& values, HdrParams& out)
{
    if (values.size() != count())
        return false;
    // Read into a local first, so out keeps its old values when a later entry fails.
    HdrParams p;
    const bool read = RecordValue_Int(values[0], p.intensity) && RecordValue_Int(values[1], p.adjustrange) &&
                      RecordValue_Bool(values[2], p.rangeisfor16bits) && RecordValue_Int(values[3], p.colorsaturation);
    if (!read)
        return false;
    out = p;
    return true;
}

int HdrParams::RangeForImage(bool imageIs16Bits) const
{
    return Calculate::HdrChain_RangeForImage(adjustrange, rangeisfor16bits, imageIs16Bits);
}

bool HdrParams::IsWithinControlRanges() const
{
    // Each scale has its own limit: 160 x 257 is 41120, past 40000, so a range converted to the
    // other scale can fall outside.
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
    // Saturation comes before the range here, unlike in toValues.
    return {intensity, colorsaturation, adjustrange, rangeisfor16bits, true, 0.0, 0.0};
}
