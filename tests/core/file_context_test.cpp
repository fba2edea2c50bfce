/*
 * Checks that a FileContext keeps one value per type, made on first request, and passes progress
 * on to a sink if one is set.
 */
#include "core/file_context.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct Parsed {
    int value = 0;
};
struct Other {
    std::string text;
};

}  // namespace

TEST(FileContext, MakesEachSharedValueOnceAndKeepsItsFailure)
{
    tavrel::FileContext file("a.json");
    int made = 0;
    // The value tells which run made it: the first gives 42, a second would give 43.
    const auto make = [&] {
        ++made;
        return Parsed{41 + made};
    };
    Parsed& first = file.shared<Parsed>(make);
    Parsed& again = file.shared<Parsed>(make);
    // Equal addresses show that both callers share one object, not equal copies.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.value, 42);
    EXPECT_EQ(made, 1);

    // A value made while another is being made, and a failure that every
    // later caller sees with the reader's own message.
    int failed = 0;
    const auto fail = [&]() -> Other {
        ++failed;
        file.shared<Parsed>(make);
        throw std::runtime_error("bad byte at 3");
    };
    // The second round must throw the kept failure without running fail again, so failed stays at
    // 1.
    for (int round = 0; round < 2; ++round) {
        try {
            file.shared<Other>(fail);
            FAIL() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "bad byte at 3");
        }
    }
    EXPECT_EQ(failed, 1);
    // The failure of Other leaves the kept Parsed untouched.
    EXPECT_EQ(file.shared<Parsed>(make).value, 42);
}

TEST(FileContext, ProgressReachesTheSinkWhenThereIsOne)
{
    tavrel::FileContext file("film.mkv");
    file.report_progress(1, 2, "seconds");  // no sink: nothing happens
    double seen = -1;
    // The earlier "seconds" report must not be replayed to a sink set later, or the unit check
    // would fail. Then 3 of 4 pages gives 0.75.
    file.set_progress_sink([&](double done, double total, std::string_view unit) {
        seen = done / total;
        EXPECT_EQ(unit, "pages");
    });
    file.report_progress(3, 4, "pages");
    EXPECT_DOUBLE_EQ(seen, 0.75);
}
