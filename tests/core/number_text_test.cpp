/*
 * Checks three ways of writing numbers: the shortest text that reads back as the same double, six
 * fixed decimals, and whole numbers with commas.
 */
#include "core/number_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct Case {
    double value;
    const char* shortest;
    // Null where the six-digit form is not checked, as for 1.5e300, which would run to 301 digits
    // before the point.
    const char* six;
};

}  // namespace

TEST(NumberText, ShortestAndSixDigitForms)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The rows pin where the shortest form turns to an exponent: 0.0001 stays plain but 0.0000999
    // becomes 9.99e-05, and 1e16 switches while the double just below it does not. Plain whole
    // numbers keep ".0". A negative value that rounds to zero keeps its sign.
    const Case cases[] = {
        {40.0, "40.0", "40.000000"},
        {-0.0, "-0.0", "-0.000000"},
        {0.0, "0.0", "0.000000"},
        {0.0001, "0.0001", "0.000100"},
        {151.0 + 12.0 / 60.0 + 36.0 / 3600.0, "151.20999999999998", "151.210000"},
        {-(33.0 + 51.0 / 60.0 + 54.0 / 3600.0), "-33.865", "-33.865000"},
        {1e-05, "1e-05", "0.000010"},
        {0.01 / 3600.0, "2.777777777777778e-06", "0.000003"},
        {1e16, "1e+16", "10000000000000000.000000"},
        {9999999999999998.0, "9999999999999998.0", "9999999999999998.000000"},
        {1.5e300, "1.5e+300", nullptr},
        {-2.5e-300, "-2.5e-300", "-0.000000"},
        {0.5, "0.5", "0.500000"},
        {123456.789, "123456.789", "123456.789000"},
        {-1e-9, "-1e-09", "-0.000000"},
        {0.00012, "0.00012", "0.000120"},
        {0.0000999, "9.99e-05", "0.000100"},
        {0.1 + 0.2, "0.30000000000000004", "0.300000"},
        {2.5e-7, "2.5e-07", "0.000000"},
        {0.0000005, "5e-07", "0.000000"},
        {std::nan(""), "nan", "nan"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::shortest_round_trip(c.value), c.shortest) << c.shortest;
        if (c.six) {
            EXPECT_EQ(tavrel::fixed_six_digits(c.value), c.six) << c.shortest;
        }
    }
}

TEST(NumberText, ThousandsGrouping)
{
    EXPECT_EQ(tavrel::group_thousands(0), "0");
    EXPECT_EQ(tavrel::group_thousands(999), "999");
    EXPECT_EQ(tavrel::group_thousands(1000), "1,000");
    EXPECT_EQ(tavrel::group_thousands(1234567), "1,234,567");
    // The largest 64-bit value, whose 20 digits leave a first group of two.
    EXPECT_EQ(tavrel::group_thousands(18446744073709551615ull), "18,446,744,073,709,551,615");
}
