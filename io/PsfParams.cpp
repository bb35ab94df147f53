/*
 * Turns the PSF generator's settings into a list of values and back for the parameter file
 * functions, and works out the obstruction choices, a descriptive name and the sampling. toValues,
 * fromValues and keys share one field order, so a change to one must be carried into the others
 * and into count().
 */
#include "io/PsfParams.h"

#include "io/RecordValues.h"

#include <QVariant>
#include <cmath>

namespace {
// 30 must stay at index 3: the fallbacks below give that percent and that index as fixed numbers.
const int kObstructions[] = {0, 20, 25, 30, 35, 40, 45, 50, 60};
}

QVariantList PsfGenerateParams::toValues() const
{
    return {telescope_diameter, obstruction_percent, wavelength, sampling, resize_percent, user_comment};
}

bool PsfGenerateParams::fromValues(const QVariantList& values, PsfGenerateParams& out)
{
    if (values.size() != count())
        return false;
    // Filled in place of out, which is assigned only once the numbers have all been read.
    PsfGenerateParams p;
    const bool read = RecordValue_Int(values[0], p.telescope_diameter) &&
                      RecordValue_Int(values[1], p.obstruction_percent) && RecordValue_Int(values[2], p.wavelength) &&
                      RecordValue_FiniteReal(values[3], p.sampling) && RecordValue_Int(values[4], p.resize_percent);
    if (!read)
        return false;
    // The comment is free text.
    p.user_comment = values[5].toString();
    out = p;
    return true;
}

QString PsfGenerateParams::sectionLine()
{
    return QStringLiteral("[psf_generate_parameters]");
}

QStringList PsfGenerateParams::keys()
{
    return {QStringLiteral("telescope_diameter="), QStringLiteral("obstruction_percent="),
            QStringLiteral("wavelength="),         QStringLiteral("sampling="),
            QStringLiteral("resize_percent="),     QStringLiteral("user_comment=")};
}

QString PsfGenerateParams::fileExtension()
{
    return QStringLiteral("qp1");
}

int PsfGenerate_ObstructionCount()
{
    return int(sizeof(kObstructions) / sizeof(kObstructions[0]));
}

int PsfGenerate_ObstructionPercent(int index)
{
    return index >= 0 && index < PsfGenerate_ObstructionCount() ? kObstructions[index] : 30;
}

int PsfGenerate_ObstructionIndex(int percent)
{
    for (int i = 0; i < PsfGenerate_ObstructionCount(); ++i)
        if (kObstructions[i] == percent)
            return i;
    return 3;
}

QString PsfGenerate_Name(int diameter, int obstruction, int wavelength, double sampling, int resizePercent)
{
    // A sampling of 0.123456 becomes "0-123456" and is then cut to "0-123".
    const QString samplingText = QString::number(sampling, 'g', 6).replace(QLatin1Char('.'), QLatin1Char('-')).left(5);
    return QStringLiteral("psf_D%1_O%2_L%3_SA%4_RF%5")
        .arg(diameter)
        .arg(obstruction)
        .arg(wavelength)
        .arg(samplingText)
        .arg(resizePercent);
}

double PsfGenerate_Sampling(double pixelSize, int focalLength, double barlow)
{
    const double denominator = focalLength * barlow;
    if (denominator == 0.0)
        return 0.0;
    // For 3.76, 2000 and 2: 774.56 / 4000 is 0.19364, times 1000 is 193.64, cut to 193 and
    // returned as 0.193.
    return std::trunc(1000.0 * (pixelSize * 206.0 / denominator)) / 1000.0;
}
