#include "io/AnalyzeDSParams.h"

#include "io/RecordValues.h"

namespace {
int ReadInt(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        return v;
    // "2.0" as an integer entry: its whole part ("1e308" held within int).
    const double d = text.toDouble(&ok);
    return ok ? RecordValue_IntOfReal(d) : 0;
}
} // namespace

QVariantList AnalyzeDSParams::toValues() const
{
    return {alignMethod, wantStars, trackingShiftMax, stackingMethod, sigmaStdev, outputSize, outputFormat};
}

bool AnalyzeDSParams::fromValues(const QVariantList& values, AnalyzeDSParams& out)
{
    if (values.size() != count())
        return false;
    AnalyzeDSParams p;
    p.alignMethod = ReadInt(values[0]);
    p.wantStars = ReadInt(values[1]);
    p.trackingShiftMax = ReadInt(values[2]);
    p.stackingMethod = ReadInt(values[3]);
    p.outputSize = ReadInt(values[5]);
    p.outputFormat = ReadInt(values[6]);
    if (!RecordValue_FiniteReal(values[4].toString().trimmed(), p.sigmaStdev))
        return false;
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
