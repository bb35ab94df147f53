/*
 * Converts the seven settings to and from an ordered list and supplies the texts of their
 * parameter file. Position alone ties a value to its field, so toValues, fromValues and keys must
 * keep one order and agree with count(). Reading checks the kind of each value, while
 * IsWithinControlRanges is a separate call.
 */
#include "io/VanCittertParams.h"

#include "io/RecordValues.h"

#include <QVariant>

QVariantList VanCittertBatch::toValues() const
{
    return {prefilter, gain, kernelsize, iterations, enabledeconvolution2, kernelsize2, iterations2};
}

bool VanCittertBatch::fromValues(const QVariantList& values, VanCittertBatch& out)
{
    // Must come first: the fixed indexes below rely on seven entries.
    if (values.size() != count())
        return false;
    VanCittertBatch p;
    const bool read = RecordValue_Int(values[0], p.prefilter) && RecordValue_Int(values[1], p.gain) &&
                      RecordValue_FiniteReal(values[2], p.kernelsize) && RecordValue_Int(values[3], p.iterations) &&
                      RecordValue_Bool(values[4], p.enabledeconvolution2) &&
                      RecordValue_FiniteReal(values[5], p.kernelsize2) && RecordValue_Int(values[6], p.iterations2);
    if (!read)
        return false;
    out = p;
    return true;
}

QVariantList VanCittertBatch::defaultFileValues()
{
    QVariantList values = VanCittertBatch().toValues();
    // Index 4 is the second-pass flag, a bool in toValues; it must follow any change of order.
    values[4] = 0;
    return values;
}

bool VanCittertBatch::IsWithinControlRanges() const
{
    // Sizes are read from decimal texts: the bounds take a rounding margin.
    auto size = [](double s) { return s >= 0.4 - 1e-9 && s <= 6.0 + 1e-9; };
    auto iterationCount = [](int n) { return n >= 1 && n <= 20; };
    // The second pass is checked even when its flag is off.
    return prefilter >= 0 && prefilter <= 30 && gain >= 40 && gain <= 240 && size(kernelsize)
           && iterationCount(iterations) && size(kernelsize2) && iterationCount(iterations2);
}

int VanCittertBatch::KernelRadius(double kernelSize)
{
    // 2.5 gives 12.5, so 12; 1.5 gives 7.
    return RecordValue_IntOfReal(5.0 * kernelSize);
}

QString VanCittertBatch::sectionLine()
{
    return QStringLiteral("[vancittert_filter_parameters]");
}

QStringList VanCittertBatch::keys()
{
    return {QStringLiteral("prefilter="),  QStringLiteral("gain="),
            QStringLiteral("kernelsize="), QStringLiteral("iterations="),
            QStringLiteral("enabledeconvolution2="), QStringLiteral("kernelsize2="),
            QStringLiteral("iterations2=")};
}

QString VanCittertBatch::fileExtension()
{
    return QStringLiteral("qv1");
}
