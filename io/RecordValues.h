#pragma once
#include <QVariant>

// Conversions of the values a parameter record reads from its file's texts,
// shared by every record: what a file can hold ("nan", "inf", "1e999",
// "1e308") must never reach a control or an int unchecked.

// The text as a real, as a text variant converts it (0 for text that is no
// number); false for "nan", "inf" and texts beyond a double ("1e999").
bool RecordValue_FiniteReal(const QVariant& value, double& out);

// A real as a whole number: truncated towards zero and held within int's
// range; NaN gives 0. Never the undefined conversion of an out-of-range real.
int RecordValue_IntOfReal(double value);
