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
