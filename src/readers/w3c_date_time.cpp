/*
 * Parses W3C date-times into their fields and writes them back as display text. The parser moves a
 * Cursor once from left to right over the trimmed text, each finer field being tried only after
 * its separator, so a shorter form keeps the defaults of W3cDateTime. Any malformed or
 * out-of-range part ends the parse with no value, and core_date_text then falls back to the
 * original string.
 */
#include "readers/w3c_date_time.h"

#include <cstdio>

namespace tavrel {
namespace {

// Reads forward over text it does not own, which must outlive it. A read that fails leaves the
// position unchanged, and `at_` never passes the end.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool done() const { return at_ == text_.size(); }
    // The null character stands for the end, so callers can compare without a separate bounds
    // check.
    char peek() const { return done() ? '\0' : text_[at_]; }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++at_;
        return true;
    }
    // Exactly `count` decimal digits.
    std::optional<int> digits(std::size_t count)
    {
        // The subtraction cannot wrap, as `at_` is at most the text size.
        if (text_.size() - at_ < count)
            return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += count;
        return value;
    }
    // One or more digits, the first six giving microseconds.
    std::optional<int> fraction()
    {
        int value = 0;
        std::size_t count = 0;
        while (peek() >= '0' && peek() <= '9') {
            // Digits past the sixth are consumed but not used, so "1234567" gives 123456,
            // truncated and not rounded.
            if (count < 6)
                value = value * 10 + (peek() - '0');
            ++count;
            ++at_;
        }
        if (count == 0)
            return std::nullopt;
        // Pads short fractions to microseconds: "25" becomes 250000.
        for (; count < 6; ++count)
            value *= 10;
        return value;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month)
{
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, which the parser checks before it calls this.
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view SPACE = " \t\r\n";
    const auto first = text.find_first_not_of(SPACE);
    // Blank text gives an empty view, which then fails at the year.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

// "Z", "+hh:mm", "-hh:mm" or "+hhmm".
std::optional<int> offset(Cursor& in)
{
    if (in.take('Z') || in.take('z'))
        return 0;
    const char sign = in.peek();
    if (sign != '+' && sign != '-')
        return std::nullopt;
    in.take(sign);
    const auto hours = in.digits(2);
    if (!hours)
        return std::nullopt;
    // The result is ignored because the colon is optional: "+05:30" and "+0530" both give 330.
    in.take(':');
    const auto minutes = in.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    const int total = *hours * 60 + *minutes;
    return sign == '-' ? -total : total;
}

}  // namespace

std::optional<W3cDateTime> parse_w3c_date_time(std::string_view text)
{
    Cursor in(trimmed(text));
    W3cDateTime value;
    const auto year = in.digits(4);
    if (!year)
        return std::nullopt;
    value.year = *year;
    if (in.take('-')) {
        const auto month = in.digits(2);
        if (!month || *month < 1 || *month > 12)
            return std::nullopt;
        value.month = *month;
        if (in.take('-')) {
            const auto day = in.digits(2);
            if (!day || *day < 1 || *day > days_in_month(value.year, value.month))
                return std::nullopt;
            value.day = *day;
            // Once a separator is taken, hour and minute are required, so "2024-03-05T" is
            // refused.
            if (in.take('T') || in.take('t') || in.take(' ')) {
                const auto hour = in.digits(2);
                if (!hour || !in.take(':'))
                    return std::nullopt;
                const auto minute = in.digits(2);
                if (!minute || *hour > 23 || *minute > 59)
                    return std::nullopt;
                value.hour = *hour;
                value.minute = *minute;
                if (in.take(':')) {
                    const auto second = in.digits(2);
                    // A leap second written as 60 is refused as well.
                    if (!second || *second > 59)
                        return std::nullopt;
                    value.second = *second;
                    if (in.take('.') || in.take(',')) {
                        const auto micro = in.fraction();
                        if (!micro)
                            return std::nullopt;
                        value.microsecond = *micro;
                    }
                }
                // Whatever follows the time must be an offset. Without this test, a time with no
                // offset would be refused.
                if (!in.done()) {
                    value.offset_minutes = offset(in);
                    if (!value.offset_minutes)
                        return std::nullopt;
                }
            }
        }
    }
    // Catches leftovers at every depth, such as "2024-03-05Z", where an offset follows a date
    // without a time.
    if (!in.done())
        return std::nullopt;
    return value;
}

std::string date_time_text(const W3cDateTime& value)
{
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", value.year,
                               value.month, value.day, value.hour, value.minute, value.second);
    // snprintf's return value is used as the length, so the fields must fit the buffer; parsed
    // values take 19 characters here.
    std::string text(buffer, static_cast<std::size_t>(length));
    if (value.microsecond != 0) {
        length = std::snprintf(buffer, sizeof buffer, ".%06d", value.microsecond);
        text.append(buffer, static_cast<std::size_t>(length));
    }
    if (value.offset_minutes) {
        const int minutes = *value.offset_minutes;
        // The sign is written separately, so the division works on the magnitude: -330 gives
        // "-05:30".
        const int magnitude = minutes < 0 ? -minutes : minutes;
        length = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", minutes < 0 ? '-' : '+',
                               magnitude / 60, magnitude % 60);
        text.append(buffer, static_cast<std::size_t>(length));
    }
    return text;
}

std::string core_date_text(const std::string& value)
{
    const auto parsed = parse_w3c_date_time(value);
    return parsed ? date_time_text(*parsed) : value;
}

}  // namespace tavrel
