/*
 * Carries the two local contrast settings between a value list in file order, the record itself
 * and the processing chain. fromValues corrects values out of range, while IsWithinControlRanges
 * only reports on them.
 */
#include "io/LocalContrastParams.h"

#include "io/RecordValues.h"

#include <QVariant>
#include <algorithm>

QVariantList LocalContrastParams::toValues() const
{
    return {method, strength};
}

bool LocalContrastParams::fromValues(const QVariantList& values, LocalContrastParams& out)
{
    if (values.size() != count())
        return false;
    int method = 0, strength = 0;
    if (!RecordValue_Int(values[0], method) || !RecordValue_Int(values[1], strength))
        return false;
    LocalContrastParams p;
    p.method = method != 0 ? 1 : 0;
    // A strength of 35 becomes 20 and -3 becomes 0, so a list that IsWithinControlRanges turns
    // down can still be read here, with its values corrected.
    p.strength = std::min(std::max(strength, 0), 20);
    out = p;
    return true;
}

bool LocalContrastParams::IsWithinControlRanges(const QVariantList& values)
{
    if (values.size() != count())
        return false;
    int method = 0, strength = 0;
    return RecordValue_Int(values[0], method) && RecordValue_Int(values[1], strength) && (method == 0 || method == 1) &&
           strength >= 0 && strength <= 20;
}

QString LocalContrastParams::sectionLine()
{
    return QStringLiteral("[local_contrast_parameters]");
}

QStringList LocalContrastParams::keys()
{
    return {QStringLiteral("method="), QStringLiteral("strength=")};
}

QString LocalContrastParams::fileExtension()
{
    return QStringLiteral("ql1");
}

LocalContrastChainValues LocalContrastParams::ChainValues() const
{
    return {method, strength};
}
