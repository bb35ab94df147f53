#include "io/AnalyzeParams.h"

#include <cmath>

namespace {
bool ReadInt(const QVariant& value, int& out)
{
    bool ok = false;
    const int v = value.toString().trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// "nan" and "inf" are not numbers here.
bool ReadDouble(const QVariant& value, double& out)
{
    bool ok = false;
    const double v = value.toString().trimmed().toDouble(&ok);
    ok = ok && std::isfinite(v);
    if (ok)
        out = v;
    return ok;
}

// "true"/"false" as written, or a number: anything but 0 is true.
bool ReadBool(const QVariant& value, bool& out)
{
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("false")) {
        out = text == QLatin1String("true");
        return true;
    }
    int v = 0;
    if (!ReadInt(text, v))
        return false;
    out = v != 0;
    return true;
}
}  // namespace

QVariantList AnalyzeParams::toValues() const
{
    return {noisePrefilter,   qualityAlgo,      trackingShiftMax, referenceInspection, percentImagesToStack,
            secondStack,      objectMode,       modeSurfaceOrTiles, normalCropExpand,  tilesSize,
            resize,           alignRgb,         subfolderCreate,  outputFormat,        textInFilenames,
            normalizeLevelIndex, stackingMethod, stdDev};
}

bool AnalyzeParams::fromValues(const QVariantList& values, AnalyzeParams& out)
{
    if (values.size() != count())
        return false;
    AnalyzeParams p;
    const bool ok = ReadInt(values[0], p.noisePrefilter) && ReadInt(values[1], p.qualityAlgo) &&
                    ReadInt(values[2], p.trackingShiftMax) && ReadInt(values[3], p.referenceInspection) &&
                    ReadDouble(values[4], p.percentImagesToStack) && ReadBool(values[5], p.secondStack) &&
                    ReadInt(values[6], p.objectMode) && ReadInt(values[7], p.modeSurfaceOrTiles) &&
                    ReadInt(values[8], p.normalCropExpand) && ReadInt(values[9], p.tilesSize) &&
                    ReadInt(values[10], p.resize) && ReadBool(values[11], p.alignRgb) &&
                    ReadBool(values[12], p.subfolderCreate) && ReadInt(values[13], p.outputFormat) &&
                    ReadInt(values[15], p.normalizeLevelIndex) && ReadInt(values[16], p.stackingMethod) &&
                    ReadDouble(values[17], p.stdDev);
    if (!ok)
        return false;
    p.textInFilenames = values[14].toString();
    out = p;
    return true;
}

QString AnalyzeParams::sectionLine()
{
    return QStringLiteral("[analyze_parameters]");
}

QStringList AnalyzeParams::keys()
{
    return {QStringLiteral("noise_prefilter="),       QStringLiteral("quality_algo="),
            QStringLiteral("tracking_shift_max="),    QStringLiteral("reference_inspection="),
            QStringLiteral("percent_images_to_stack="), QStringLiteral("second_stack="),
            QStringLiteral("object_mode="),           QStringLiteral("mode_surface_or_tiles="),
            QStringLiteral("normal_crop_expand="),    QStringLiteral("tiles_size="),
            QStringLiteral("resize="),                QStringLiteral("align_rgb="),
            QStringLiteral("subfolder_create="),      QStringLiteral("output_format="),
            QStringLiteral("text_in_filenames="),     QStringLiteral("normalize_level_index="),
            QStringLiteral("stacking_method="),       QStringLiteral("std_dev=")};
}

QString AnalyzeParams::fileExtension()
{
    return QStringLiteral("qz1");
}
