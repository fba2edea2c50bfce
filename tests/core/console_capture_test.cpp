/*
 * Checks that a capture takes the output of the chosen descriptors, 1 for stdout and 2 for stderr,
 * and of no others, and that it stops once its text is read.
 */
#include "support/console_capture.h"

#include <gtest/gtest.h>

TEST(ConsoleCapture, TakesExactlyTheDescriptorsAskedFor)
{
    struct Case {
        std::initializer_list<int> descriptors;
        std::string captured;
    };
    const Case cases[] = {
        {{1}, "out\n"},
        {{2}, "err\n"},
        {{1, 2}, "out\nerr\n"},
    };
    for (const Case& c : cases) {
        const std::string text = descriptor_output_of(c.descriptors, [] {
            std::fputs("out\n", stdout);
            std::fflush(stdout);  // so that the order in one file is the order written
            std::fputs("err\n", stderr);
        });
        EXPECT_EQ(text, c.captured) << c.descriptors.size() << " descriptors";
    }
    // Only stderr is written in both calls, so the first must include descriptor 2 and the second
    // must leave it out.
    EXPECT_EQ(console_output_of([] { std::fputs("both", stderr); }), "both");
    EXPECT_EQ(stdout_output_of([] { std::fputs("neither", stderr); }), "");
}

TEST(ConsoleCapture, EndsAtTextAndKeepsNothingWrittenAfter)
{
    DescriptorCapture capture({2});
    std::fputs("before", stderr);
    // The first text() ends the capture; the second returns the same text again.
    EXPECT_EQ(capture.text(), "before");
    std::fputs("\n", stderr);  // back on the console: the capture has ended
    EXPECT_EQ(capture.text(), "before");
}
