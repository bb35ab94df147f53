#include "io/LocalContrastParams.h"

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
    LocalContrastParams p;
    p.method = values[0].toInt() != 0 ? 1 : 0;
    p.strength = std::min(std::max(values[1].toInt(), 0), 20);
    out = p;
    return true;
}

bool LocalContrastParams::IsWithinControlRanges(const QVariantList& values)
{
    if (values.size() != count())
        return false;
    bool methodRead = false, strengthRead = false;
    const int method = values[0].toString().toInt(&methodRead);
    const int strength = values[1].toString().toInt(&strengthRead);
    return methodRead && strengthRead && (method == 0 || method == 1) && strength >= 0 && strength <= 20;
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
