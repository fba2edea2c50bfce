/*
 * Checks how date-times found in documents are turned into display text, and that text which is no
 * valid date-time comes back unchanged.
 */
#include "readers/w3c_date_time.h"

#include <gtest/gtest.h>

using tavrel::core_date_text;

TEST(W3cDateTime, FormsAsProducersWriteThem)
{
    // Missing parts get their lowest value, a missing zone stays missing, and fractions are shown
    // with six digits: .25 becomes .250000 and .1234567 is cut, not rounded, to .123456.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05T14:07:09Z", "2024-03-05 14:07:09+00:00"},
        {"2024-03-05T14:07:09", "2024-03-05 14:07:09"},
        {"2024-03-05T14:07:09.25+01:00", "2024-03-05 14:07:09.250000+01:00"},
        {"2024-03-05T14:07:09.000Z", "2024-03-05 14:07:09+00:00"},  // a zero fraction is not shown
        {"2024-03-05T14:07:09.1234567-05:30", "2024-03-05 14:07:09.123456-05:30"},
        {"2024-03-05T14:07-0800", "2024-03-05 14:07:00-08:00"},
        {"2024-03-05", "2024-03-05 00:00:00"},
        {"2024-03", "2024-03-01 00:00:00"},
        {"2024", "2024-01-01 00:00:00"},
        {"  2024-02-29T23:59:59Z\n", "2024-02-29 23:59:59+00:00"},  // leap day, whitespace around
        {"2024-03-05 14:07:09", "2024-03-05 14:07:09"},
    };
    for (const auto& [written, shown] : cases)
        EXPECT_EQ(core_date_text(written), shown) << written;
}

TEST(W3cDateTime, TextThatIsNoDateTimeIsShownAsWritten)
{
    // One bad part is enough to keep the whole text, as with 29 February in 2023, month 13, hour
    // 25 or an offset of 24 hours.
    for (const char* written : {"yesterday", "2023-02-29T10:00:00Z", "2024-13-01", "2024-03-05T25:00:00",
                                "2024-03-05T14:07:09+24:00", "2024-03-05T14:07:09Zjunk", "24-03-05", "2024-03-05T"})
        EXPECT_EQ(core_date_text(written), written) << written;
}
