#include "io/CurvesParams.h"

#include <QVariant>

namespace {

// Whole numbers from files that may hold "6" or "6.0".
int IntOf(const QVariant& value)
{
    return static_cast<int>(value.toDouble());
}

} // namespace

QVariantList CurvesParams::toValues() const
{
    QVariantList values;
    for (double offset : offsets)
        values << offset;
    values << curvePreset << channel;
    for (int value : spinBoxes)
        values << value;
    for (int preset : presets)
        values << preset;
    return values;
}

bool CurvesParams::fromValues(const QVariantList& values, CurvesParams& out)
{
    if (values.size() != count())
        return false;
    CurvesParams p;
    int i = 0;
    for (double& offset : p.offsets)
        offset = values[i++].toDouble();
    p.curvePreset = IntOf(values[i++]);
    p.channel = IntOf(values[i++]);
    for (int& value : p.spinBoxes)
        value = IntOf(values[i++]);
    for (int& preset : p.presets)
        preset = IntOf(values[i++]);
    if (p.channel < 0 || p.channel > 3)
        return false;
    out = p;
    return true;
}

QString CurvesParams::sectionLine()
{
    return QStringLiteral("[curve_parameters]");
}

QStringList CurvesParams::keys()
{
    QStringList keys;
    for (int i = 0; i < 28; ++i)
        keys << QStringLiteral("point_%1=").arg(i % 4);
    keys << QStringLiteral("curve_preset=") << QStringLiteral("channel=");
    for (int k = 0; k < 7; ++k)
        keys << QStringLiteral("point_%1=").arg(k);
    for (int c = 0; c < 4; ++c)
        keys << QStringLiteral("curve_for_channel_%1=").arg(c);
    return keys;
}

QString CurvesParams::fileExtension()
{
    return QStringLiteral("qc1");
}
