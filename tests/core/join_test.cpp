/*
 * Checks joining a list with a separator, with and without a limit on how many items are taken.
 */
#include "core/join.h"

#include <gtest/gtest.h>
#include <vector>

TEST(Join, PutsTheSeparatorBetweenEachTwoOfTheFirstItems)
{
    struct Case {
        std::vector<std::string> items;
        // Upper limit on the items used; SIZE_MAX takes them all. With 2, a, b, c gives "a, b",
        // with no separator left at the end.
        std::size_t most;
        std::string joined;
    };
    const Case cases[] = {
        {{}, SIZE_MAX, ""},
        {{}, 0, ""},
        {{"a"}, SIZE_MAX, "a"},
        {{"a", "b", "c"}, SIZE_MAX, "a, b, c"},
        {{"a", "b", "c"}, 2, "a, b"},
        {{"a", "b", "c"}, 3, "a, b, c"},
        {{"a", "b", "c"}, 0, ""},
        // An empty item keeps its place: the separators still count the items.
        {{"", "b"}, SIZE_MAX, ", b"},
        {{"a", "", ""}, SIZE_MAX, "a, , "},
        {{""}, SIZE_MAX, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrel::join(c.items, ", ", c.most), c.joined) << c.items.size() << " items, most " << c.most;
}

TEST(Join, TakesAnySeparator)
{
    const std::vector<std::string> items = {"x", "y"};
    // Leaving out the limit joins the whole list.
    EXPECT_EQ(tavrel::join(items, ""), "xy");
    EXPECT_EQ(tavrel::join(items, " | "), "x | y");
}
