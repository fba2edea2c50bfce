/*
 * Turns numbers into text with std::to_chars and std::to_string, independent of the locale. Both
 * floating-point forms send NaN and the infinities to one helper first, so the code after that
 * check sees finite values. The round-trip form takes digits and exponent from to_chars and lays
 * them out itself.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tavrel {

namespace {

// NaN has to be tested first: it compares false with 0 and would come out as "inf".
std::string non_finite_text(double value)
{
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string shortest_round_trip(double value)
{
    if (!std::isfinite(value))
        return non_finite_text(value);
    const bool negative = std::signbit(value);
    std::string out = negative ? "-" : "";
    // Negative zero also equals 0.0, so its sign comes from signbit above.
    if (value == 0.0)
        return out + "0.0";

    // The scientific form of to_chars carries the shortest digits and the
    // decimal exponent; the layout is ours.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e_at = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_at))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());

    // With digits d and exponent e: 0.00012 has "12" and -4, giving "0." plus three zeros plus
    // "12"; 40 has "4" and 1, so one zero pads it to "40" before ".0"; 151.2 has "1512" and 2, so
    // the point follows the third digit.
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= integer_digits) {
                out += digits;
                out.append(integer_digits - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, integer_digits);
                out += '.';
                out += digits.substr(integer_digits);
            }
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10)
        out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string fixed_six_digits(double value)
{
    if (!std::isfinite(value))
        return non_finite_text(value);
    // The longest result fits: a sign, 309 integer digits, the point and six decimals make 317
    // characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string group_thousands(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // index 1 and one before index 4. The test on i keeps 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace tavrel
