/*
 * Converts the analysis choices to a value list and back, and gives the section line, keys and
 * extension of their file. Position is the only link between a value and its key, so toValues,
 * fromValues and keys must keep one order: stdDev is last in the list, is read from values[17] and
 * belongs to "std_dev=", the eighteenth key.
 */
#include "io/AnalyzeParams.h"

#include "io/RecordValues.h"

QVariantList AnalyzeParams::toValues() const
{
    return {noisePrefilter,   qualityAlgo,      trackingShiftMax, referenceInspection, percentImagesToStack,
            secondStack,      objectMode,       modeSurfaceOrTiles, normalCropExpand,  tilesSize,
            resize,           alignRgb,         subfolderCreate,  outputFormat,        textInFilenames,
            normalizeLevelIndex, stackingMethod, stdDev};
}

bool AnalyzeParams::fromValues(const QVariantList& values, AnalyzeParams& out)
{
    // Checked before any access, since the fixed indices below reach up to 17.
    if (values.size() != count())
        return false;
    // Values go into a local record first; out is assigned only after every check has passed.
    AnalyzeParams p;
    // The chain stops at the first value refused. Index 14 is missing from it because that value
    // is text and is taken after the check.
    const bool ok = RecordValue_Int(values[0], p.noisePrefilter) && RecordValue_Int(values[1], p.qualityAlgo) &&
                    RecordValue_Int(values[2], p.trackingShiftMax) && RecordValue_Int(values[3], p.referenceInspection) &&
                    RecordValue_FiniteReal(values[4], p.percentImagesToStack) && RecordValue_Bool(values[5], p.secondStack) &&
                    RecordValue_Int(values[6], p.objectMode) && RecordValue_Int(values[7], p.modeSurfaceOrTiles) &&
                    RecordValue_Int(values[8], p.normalCropExpand) && RecordValue_Int(values[9], p.tilesSize) &&
                    RecordValue_Int(values[10], p.resize) && RecordValue_Bool(values[11], p.alignRgb) &&
                    RecordValue_Bool(values[12], p.subfolderCreate) && RecordValue_Int(values[13], p.outputFormat) &&
                    RecordValue_Int(values[15], p.normalizeLevelIndex) && RecordValue_Int(values[16], p.stackingMethod) &&
                    RecordValue_FiniteReal(values[17], p.stdDev);
    if (!ok)
        return false;
    // Text is not validated: a variant that has no string form gives an empty string rather than a
    // failure.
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
