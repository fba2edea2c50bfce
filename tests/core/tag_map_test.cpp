/*
 * Pins two storage rules: replacing a key's value leaves the entry at the place of its first
 * insertion, and a key divides into group and name at its first colon.
 */
#include "core/tag_map.h"

#include <gtest/gtest.h>

using tavrel::TagMap;

TEST(TagMap, KeepsFirstPositionWhenReplaced)
{
    TagMap tags;
    tags.set("A:x", "1");
    tags.set("B:y", "2");
    tags.set("A:x", "3");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags.begin()->first, "A:x");
    EXPECT_EQ(tags.begin()->second, "3");
    EXPECT_EQ(*tags.find("B:y"), "2");
    EXPECT_EQ(tags.find("C:z"), nullptr);
}

TEST(TagMap, SplitsAtTheFirstColonOnly)
{
    struct Case {
        const char* key;
        const char* group;
        const char* name;
    };
    // A key without a colon becomes the name under General, while a leading colon gives an empty
    // group instead. Both halves may be empty, as the last two rows show.
    for (const Case& c : {Case{"File:FileName", "File", "FileName"},
                          Case{"ImageInfo:dc:title", "ImageInfo", "dc:title"},
                          Case{"NoColon", "General", "NoColon"},
                          Case{":Leading", "", "Leading"},
                          Case{"Trailing:", "Trailing", ""}}) {
        const auto parts = tavrel::split_key(c.key);
        EXPECT_EQ(parts.group, c.group) << c.key;
        EXPECT_EQ(parts.name, c.name) << c.key;
    }
}
