#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// The shortest decimal text that reads back as exactly `value`. Magnitudes
// from 1e-4 up to (not including) 1e16, and zero, are written positionally
// with at least one digit after the point ("40.0", "-0.0", "0.0001",
// "151.20999999999998"); everything else in exponent form with a signed,
// at least two-digit exponent ("1e-05", "2.777777777777778e-06", "1e+16").
// Not-a-number is "nan", the infinities "inf" and "-inf".
std::string shortest_round_trip(double value);

// Exactly six digits after the point, correctly rounded. The sign survives
// rounding to zero ("-0.000000" for -0.0 and for -1e-9).
std::string fixed_six_digits(double value);

// The decimal digits with a comma between groups of three ("1,234,567").
std::string group_thousands(std::uint64_t value);

}  // namespace tavrel
