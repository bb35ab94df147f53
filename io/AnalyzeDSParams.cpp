/*
 * Converts the deep-sky choices to a value list and back, and names their file's section, keys and
 * extension. Values and keys are matched by position alone: sigmaStdev is values[4] and
 * "sigma_stdev=" the fifth key, so a new field must go into toValues, fromValues, keys and count
 * at the same place.
 */
#include "io/AnalyzeDSParams.h"

#include "io/RecordValues.h"

QVariantList AnalyzeDSParams::toValues() const
{
    return {alignMethod, wantStars, trackingShiftMax, stackingMethod, sigmaStdev, outputSize, outputFormat};
}

bool AnalyzeDSParams::fromValues(const QVariantList& values, AnalyzeDSParams& out)
{
    if (values.size() != count())
        return false;
    // Filled apart from out, so a value refused halfway leaves the caller's record whole.
    AnalyzeDSParams p;
    const bool read = RecordValue_Int(values[0], p.alignMethod) && RecordValue_Int(values[1], p.wantStars) &&
                      RecordValue_Int(values[2], p.trackingShiftMax) && RecordValue_Int(values[3], p.stackingMethod) &&
                      RecordValue_FiniteReal(values[4], p.sigmaStdev) && RecordValue_Int(values[5], p.outputSize) &&
                      RecordValue_Int(values[6], p.outputFormat);
    if (!read)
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
