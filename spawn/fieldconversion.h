#pragma once

#include <QStringView>

#include <optional>

// The two ways a spawn-file field becomes a number.

// Numeric-prefix value: blanks, tabs and line feeds anywhere are ignored, then the longest
// leading decimal number (sign, digits with at most one point, exponent) is the value.
// Never fails: a field that does not start with a number gives 0.
double numericPrefixValue(QStringView field);

// Strict conversion: the field, apart from blanks and tabs around it, must be a decimal
// number as a whole. Empty when it is not; the value may be infinite when it is too large.
std::optional<double> strictNumber(QStringView field);
