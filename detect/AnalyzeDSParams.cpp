/*
 * Converts seven stacking parameters to a list of values and back, and supplies the section line,
 * keys and file extension that go with them. Position alone links a value to its key, so toValues,
 * fromValues and keys must keep one order.
 */
#include "detect/AnalyzeDSParams.h"

namespace {
int ReadInt(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        return v;
    // "2.0" as an integer entry: its whole part.
    const double d = text.toDouble(&ok);
    // Text that is no number becomes 0 without any signal, so fromValues still succeeds with it.
    return ok ? int(d) : 0;
}

double ReadDouble(const QVariant& value)
{
    return value.toString().trimmed().toDouble();
}
} // namespace

QVariantList AnalyzeDSParams::toValues() const
{
    return {alignMethod, wantStars, trackingShiftMax, stackingMethod, sigmaStdev, outputSize, outputFormat};
}

bool AnalyzeDSParams::fromValues(const QVariantList& values, AnalyzeDSParams& out)
{
    // Only a wrong number of values makes this fail, and out is then left untouched.
    if (values.size() != count())
        return false;
    AnalyzeDSParams p;
    p.alignMethod = ReadInt(values[0]);
    p.wantStars = ReadInt(values[1]);
    p.trackingShiftMax = ReadInt(values[2]);
    p.stackingMethod = ReadInt(values[3]);
    p.sigmaStdev = ReadDouble(values[4]);
    p.outputSize = ReadInt(values[5]);
    p.outputFormat = ReadInt(values[6]);
    out = p;
    return true;
}

QString AnalyzeDSParams::sectionLine()
{
    return QStringLiteral("[analyze_ds_parameters]");
}

QStringList AnalyzeDSParams::keys()
{
    return {QStringLiteral("align_method="),    QStringLiteral("want_stars="),
            QStringLiteral("tracking_shift_max="), QStringLiteral("stacking_method="),
            QStringLiteral("sigma_stdev="),     QStringLiteral("output_size="),
            QStringLiteral("output_format=")};
}

QString AnalyzeDSParams::fileExtension()
{
    return QStringLiteral("qz2");
}
