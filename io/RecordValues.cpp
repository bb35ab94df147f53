/*
 * Reads numbers and flags from a value's trimmed text and narrows reals to int. The readers return
 * false and leave out untouched when the text does not fit, so a caller's default survives a
 * refusal.
 */
#include "io/RecordValues.h"

#include <QString>

#include <climits>
#include <cmath>

namespace {
// Every value is read from its text: a typed variant (a record's own
// toValues()) gives the text the file would hold.
QString TextOf(const QVariant& value)
{
    return value.toString().trimmed();
}
}  // namespace

bool RecordValue_FiniteReal(const QVariant& value, double& out)
{
    bool ok = false;
    const double read = TextOf(value).toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return false;
    out = read;
    return true;
}

bool RecordValue_Int(const QVariant& value, int& out)
{
    bool ok = false;
    const int read = TextOf(value).toInt(&ok, 10);
    if (!ok)
        return false;
    out = read;
    return true;
}

bool RecordValue_Bool(const QVariant& value, bool& out)
{
    const QString text = TextOf(value);
    // The words are tried first; other text must pass as a whole number, so "2" is true and "yes"
    // is refused.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return true;
    }
    int number = 0;
    if (!RecordValue_Int(text, number))
        return false;
    out = number != 0;
    return true;
}

int RecordValue_IntOfReal(double value)
{
    if (std::isnan(value))
        return 0;
    // The limits are tested before the cast, which is undefined outside int's range: 3e9 gives
    // INT_MAX, -2.7 gives -2.
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}
