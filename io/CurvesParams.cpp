/*
 * Converts the curves dialog's state to a flat list of values and back, and supplies the section
 * line, keys and extension that go with it. Writing, reading and the key list must keep one order:
 * 28 offsets, preset, channel, 7 spin boxes, 4 presets, 41 in all.
 */
#include "io/CurvesParams.h"

#include "io/RecordValues.h"

#include <QVariant>

#include <algorithm>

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
    // Checked first because the reads below index the list without any further bounds test.
    if (values.size() != count())
        return false;
    CurvesParams p;
    int i = 0;
    bool read = true;
    // The offsets are the spin boxes' values: held to their range as they hold it.
    for (double& offset : p.offsets) {
        // Once a read fails, the && chain stops reading and advancing i; the record is refused at
        // the end anyway.
        read = read && RecordValue_FiniteReal(values[i++], offset);
        offset = std::clamp(offset, -99.0, 99.0);
    }
    read = read && RecordValue_Int(values[i++], p.curvePreset) && RecordValue_Int(values[i++], p.channel);
    for (int& value : p.spinBoxes)
        read = read && RecordValue_Int(values[i++], value);
    for (int& preset : p.presets)
        read = read && RecordValue_Int(values[i++], preset);
    if (!read || p.channel < 0 || p.channel > 3)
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
    // The keys repeat "point_0=" to "point_3=" for each of the 7 points, so a key alone does not
    // identify a value.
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
