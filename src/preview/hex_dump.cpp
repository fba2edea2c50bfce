/*
 * Formats bytes as a text hex dump. hex_dump_text writes the heading, then cuts the input into
 * 16-byte slices, and append_line turns each into offset, hex field and printable characters.
 */
#include "preview/hex_dump.h"

namespace tavrel {
namespace {

constexpr std::string_view HEADING = "\u2699\uFE0F RAW BINARY HEX DUMP \u2014 first 1 024 bytes";
constexpr std::size_t PER_LINE = 16;
// A full line needs 16 * 3 - 1 = 47 columns, so even it gets one space of padding.
constexpr std::size_t HEX_FIELD = 48;
constexpr char DIGITS[] = "0123456789ABCDEF";

void append_line(std::string& out, std::size_t offset, std::string_view bytes)
{
    for (int shift = 28; shift >= 0; shift -= 4)
        out += DIGITS[(offset >> shift) & 0xF];
    out += ":  ";
    const std::size_t field_start = out.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            out += ' ';
        out += DIGITS[byte >> 4];
        out += DIGITS[byte & 0xF];
    }
    // Three bytes fill 8 columns and get 40 spaces. Slices of at most 16 bytes keep this unsigned
    // subtraction from wrapping.
    out.append(HEX_FIELD - (out.size() - field_start), ' ');
    out += "  |";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte >= 32 && byte <= 126 ? c : '.';
    }
    out += '|';
}

}  // namespace

std::string hex_dump_text(std::string_view bytes)
{
    std::string out(HEADING);
    out += "\n\n";
    for (std::size_t offset = 0; offset < bytes.size(); offset += PER_LINE) {
        if (offset > 0)
            out += '\n';
        append_line(out, offset, bytes.substr(offset, PER_LINE));
    }
    return out;
}

}  // namespace tavrel
