#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// A date-time as an OOXML package's core properties write it (W3C date-time
// profile of ISO 8601): the fields as written, no time-zone conversion.
struct W3cDateTime {
    int year = 0, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int microsecond = 0;                 // fraction of the second, truncated to microseconds
    std::optional<int> offset_minutes;   // UTC offset when the value carries one; "Z" is 0
};

// Accepts YYYY, YYYY-MM, YYYY-MM-DD and YYYY-MM-DD followed by "T" (or a
// space) and hh:mm, hh:mm:ss or hh:mm:ss.fraction, each with an optional
// offset "Z", "+hh:mm", "-hh:mm" or "+hhmm". Missing fields count as the
// start of the period. Surrounding whitespace is ignored. Returns nothing
// for any other text or an impossible date or time.
std::optional<W3cDateTime> parse_w3c_date_time(std::string_view text);

// "2024-03-05 14:07:09", with ".250000" when the fraction is not zero and
// "+01:00" when the value carries an offset.
std::string date_time_text(const W3cDateTime& value);

// The date-time text of a core-property value; a value that is not a
// date-time is shown as written, so the user still sees what the file says.
std::string core_date_text(const std::string& value);

}  // namespace tavrel
