#include "io/RecordValues.h"

#include <climits>
#include <cmath>

bool RecordValue_FiniteReal(const QVariant& value, double& out)
{
    const double read = value.toDouble();
    if (!std::isfinite(read))
        return false;
    out = read;
    return true;
}

int RecordValue_IntOfReal(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}
