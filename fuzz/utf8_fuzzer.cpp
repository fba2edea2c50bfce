// The UTF-8 decoder: strict and lenient, whole and by pieces, in memory and
// from a file with a character limit.

#include "fuzz_support.h"

#include "core/utf8.h"

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// If feed() throws, chars keeps the caller's value; if finish() throws, chars is already set.
std::string decode_whole(std::string_view bytes, Utf8Mode mode, std::size_t& chars)
{
    Utf8Decoder decoder(mode);
    std::string out;
    chars = decoder.feed(bytes, out);
    decoder.finish();
    return out;
}

// One decoder takes all the pieces, so a sequence split by a cut must be joined from its own
// state. The character counts of the feeds add up to the total. A piece of 0 would never end the
// loop.
std::string decode_by_pieces(std::string_view bytes, Utf8Mode mode, std::size_t piece, std::size_t& chars)
{
    Utf8Decoder decoder(mode);
    std::string out;
    chars = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        chars += decoder.feed(bytes.substr(at, piece), out);
    decoder.finish();
    return out;
}

// The verdict is that of the project's own strict decoder, not of an independent check.
bool is_valid_utf8(std::string_view text)
{
    return !refused([&] { decode_utf8(text, Utf8Mode::strict); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);

    std::size_t chars = 0, piece_chars = 0;
    const std::string lenient = decode_whole(bytes, Utf8Mode::lenient, chars);
    require(decode_by_pieces(bytes, Utf8Mode::lenient, piece_size(bytes), piece_chars) == lenient,
            "lenient text depends on how the bytes are cut");
    require(piece_chars == chars, "lenient character count depends on how the bytes are cut");
    require(is_valid_utf8(lenient), "lenient decoding yields invalid UTF-8");
    require(count_code_points(lenient) == chars, "feed() miscounts the characters it appends");
    require(lenient.find('\r') == std::string::npos, "a CR survives newline translation");

    std::string strict;
    // chars is reused from here on and may no longer hold the lenient count, so checks against
    // that count belong above. strict stays empty when the decode is refused, hence the comparison
    // only after a success.
    const bool strict_refused = refused([&] { strict = decode_whole(bytes, Utf8Mode::strict, chars); });
    if (!strict_refused)
        require(strict == lenient, "strict and lenient differ on well-formed input");
    std::string strict_pieces;
    const bool pieces_refused =
        refused([&] { strict_pieces = decode_by_pieces(bytes, Utf8Mode::strict, piece_size(bytes), chars); });
    require(pieces_refused == strict_refused, "strict verdict depends on how the bytes are cut");

    // In memory: no newline translation, so well-formed bytes come back as they are.
    const std::string kept = decode_utf8(bytes, Utf8Mode::lenient);
    require(is_valid_utf8(kept), "decode_utf8 yields invalid UTF-8");
    // This holds both ways: valid bytes must come back equal, invalid ones changed. A CR LF pair
    // stays in kept, while lenient has lost its CR.
    require(is_valid_utf8(bytes) == (kept == bytes), "decode_utf8 changes well-formed bytes or keeps bad ones");

    // From a file, cut at a character limit the input chooses.
    const MemoryFile file(bytes);
    // The second byte times 37 gives a limit from 0 to 9435; 0x02 gives 74. Input shorter than two
    // bytes has no such byte and takes 0, which must yield an empty prefix.
    const std::size_t limit = size < 2 ? 0 : static_cast<unsigned char>(bytes[1]) * 37;
    const std::string prefix = read_text_prefix(file.path(), Utf8Mode::lenient, limit);
    require(count_code_points(prefix) <= limit, "read_text_prefix returns more than it was asked for");
    require(lenient.starts_with(prefix), "read_text_prefix is not a prefix of the text");
    require(read_text_file(file.path(), Utf8Mode::lenient) == lenient, "read_text_file differs from the decoder");
    return 0;
}
