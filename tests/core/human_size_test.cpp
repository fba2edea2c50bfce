/*
 * Checks the text for byte counts: whole bytes below 1024, then two decimals in steps of 1024,
 * whatever the locale.
 */
#include "core/human_size.h"

#include "support/german_locale.h"

#include <gtest/gtest.h>
#include <string>

TEST(HumanSize, WorkedExamples)
{
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const std::uint64_t KiB = 1024;
    // The unit is chosen before rounding, so one byte under a megabyte, 1023.999 KB, prints as
    // 1024.00 KB and not 1.00 MB. PB is the last unit, so larger counts keep growing in it.
    for (const Case& c : {Case{0, "0 B"},
                          Case{512, "512 B"},
                          Case{1023, "1023 B"},
                          Case{1024, "1.00 KB"},
                          Case{1152, "1.12 KB"},  // exact tie goes to the even digit
                          Case{1536, "1.50 KB"},
                          Case{2048, "2.00 KB"},
                          Case{KiB * KiB - 1, "1024.00 KB"},
                          Case{KiB * KiB, "1.00 MB"},
                          Case{1000000000, "953.67 MB"},
                          Case{KiB * KiB * KiB * KiB * KiB, "1.00 PB"},
                          Case{KiB * KiB * KiB * KiB * KiB * KiB, "1024.00 PB"}}) {
        EXPECT_EQ(tavrel::human_size(c.bytes), c.text) << c.bytes;
    }
}

TEST(HumanSize, IgnoresTheLocale)
{
    // The window runs under the user's locale; a decimal comma must not leak in.
    GermanNumericLocale german;
    // Without a German locale in force the check would pass and prove nothing, so it is skipped.
    if (!german.active())
        GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    EXPECT_EQ(tavrel::human_size(1536), "1.50 KB");
}
