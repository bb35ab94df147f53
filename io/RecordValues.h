#pragma once
#include <QVariant>

// Conversions of the values a parameter record reads from its file's texts,
// shared by every record. A value is a number only in the form this program
// writes one (QString::number in the C locale, blanks around it allowed);
// anything else refuses its record instead of reading as 0. What a file can
// hold ("abc", "", "0x10", "nan", "inf", "1e999") never reaches a control.

// A finite real: false for text that is no number, "nan", "inf" and texts
// beyond a double ("1e999").
bool RecordValue_FiniteReal(const QVariant& value, double& out);

// A whole number in decimal within int's range: false for "1.5", "1e3",
// "0x10", "2147483648", "" and text that is no number.
bool RecordValue_Int(const QVariant& value, int& out);

// A flag as a boolean is written ("true" or "false", in any case) or as a
// whole number (0 is false, any other true); false for "" and other text.
bool RecordValue_Bool(const QVariant& value, bool& out);

// A real as a whole number: truncated towards zero and held within int's
// range; NaN gives 0. Never the undefined conversion of an out-of-range real.
int RecordValue_IntOfReal(double value);
