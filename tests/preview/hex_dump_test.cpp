/*
 * Compares hex dump text character by character: heading, offset, padded hex field and character
 * field, for short, full and empty input.
 */
#include "preview/hex_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string HEADING = "\u2699\uFE0F RAW BINARY HEX DUMP \u2014 first 1 024 bytes\n\n";

TEST(HexDump, ShortLinePadsTheHexFieldTo48)
{
    // Three bytes take 8 characters, so 40 spaces fill the field to 48 and 2 more separate it from
    // the bar: 42.
    EXPECT_EQ(tavrel::hex_dump_text("abc"),
              HEADING + "00000000:  61 62 63" + std::string(42, ' ') + "|abc|");
}

TEST(HexDump, FullLinesOffsetsAndTheCharacterField)
{
    // Values run from 0 to 247; those above 127 are negative where char is signed, yet must print
    // as two digits.
    std::string bytes;
    for (int i = 0; i < 20; ++i)
        bytes += static_cast<char>(i * 13);  // control, printable and high bytes
    const std::string text = tavrel::hex_dump_text(bytes);
    EXPECT_EQ(text, HEADING +
                        "00000000:  00 0D 1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3   "
                        "|...'4AN[hu......|\n"
                        "00000010:  D0 DD EA F7" +
                        std::string(39, ' ') + "|....|");
    // A full line is 79 characters.
    EXPECT_EQ(text.find('\n', HEADING.size()) - HEADING.size(), 79u);
}

TEST(HexDump, EmptyInputIsTheHeadingAlone)
{
    EXPECT_EQ(tavrel::hex_dump_text(""), HEADING);
}

}  // namespace

namespace {

TEST(HexDump, PrintableRangeIsSpaceToTilde)
{
    // The bytes just outside the range, 1F and 7F, become dots.
    EXPECT_EQ(tavrel::hex_dump_text("\x1f\x20\x7e\x7f"),
              HEADING + "00000000:  1F 20 7E 7F" + std::string(39, ' ') + "|. ~.|");
}

}  // namespace
