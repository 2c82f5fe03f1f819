// Number texts of the expression language, read and written in the C locale
// whatever locale the process runs under, so "0.5" never turns into "0,5".
#pragma once

#include <string>

// The longest number at the start of text after leading white space, as the
// C format "%lg" reads it ("12abc" is 12, "1e3" is 1000); 0 when the text
// does not start with a number.
double readCNumber(const std::string& text);
// The C format "%.10g" (3, 0.5, 1e+12, 1.23456789e+10, inf, nan).
std::string cNumberText(double value);
