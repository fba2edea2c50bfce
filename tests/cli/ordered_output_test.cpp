#include "cli/ordered_output.h"

#include <gtest/gtest.h>

#include <string>

// Lines come out in order however they finish; once the lines waiting for
// the first file fill the bound no more files are handed out, and from
// half the bound the first file is named so that it can be hurried.
TEST(OrderedOutput, LinesInOrderWithinTheByteBound)
{
    tavrel::OrderedOutput output(8192);
    for (std::uint64_t id = 11; id <= 13; ++id) {
        EXPECT_TRUE(output.has_room());
        output.handed_out(id, 10);
    }
    EXPECT_EQ(output.holding_back(), 0u);
    output.finished(2, std::string(4200, 'c'));
    EXPECT_EQ(output.ready(), nullptr);
    EXPECT_EQ(output.holding_back(), 11u);
    EXPECT_TRUE(output.has_room());
    output.finished(1, std::string(5000, 'b'));
    EXPECT_FALSE(output.has_room());
    EXPECT_EQ(output.ready(), nullptr);

    output.finished(0, "a");
    std::string printed;
    for (const std::string* line = output.ready(); line; line = output.ready()) {
        printed += line->substr(0, 1);
        output.pop();
    }
    EXPECT_EQ(printed, "abc");
    EXPECT_EQ(output.printed(), 3u);
    EXPECT_EQ(output.held_bytes(), 0u);
    EXPECT_TRUE(output.has_room());
}
