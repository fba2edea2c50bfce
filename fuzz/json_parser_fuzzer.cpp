// The JSON outline parser, over text held whole, text handed over in small
// pieces and the same bytes read as a file: all three must agree.

#include "fuzz_support.h"

#include "core/utf8.h"
#include "formats/json/json_parser.h"

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

// A parse's result or its message, comparable across the three ways in.
struct Outcome {
    bool failed = false;
    std::string message;
    JsonOutline outline;

    bool operator==(const Outcome& other) const
    {
        // Once either side failed, only the flag and the message count: a failed parse leaves its
        // outline at the defaults.
        if (failed || other.failed)
            return failed == other.failed && message == other.message;
        const JsonOutline &a = outline, &b = other.outline;
        return a.root == b.root && a.root_member_count == b.root_member_count &&
               a.root_member_names == b.root_member_names && a.array_length == b.array_length &&
               a.first_element_is_object == b.first_element_is_object &&
               a.first_element_names == b.first_element_names;
    }
};

// Keeps the message of a std::runtime_error, so that refusals can be compared too; any other
// exception escapes to libFuzzer as a finding.
template <typename Parse>
Outcome outcome_of(Parse&& parse)
{
    Outcome outcome;
    try {
        outcome.outline = parse();
    } catch (const std::runtime_error& error) {
        outcome.failed = true;
        outcome.message = error.what();
    }
    return outcome;
}

constexpr std::size_t MAX_NAMES = 3;  // small, so the cut-off is exercised

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = as_bytes(data, size);
    Utf8Decoder decoder(Utf8Mode::lenient);
    std::string text;
    decoder.feed(bytes, text);
    decoder.finish();

    const Outcome whole = outcome_of([&] { return parse_json_outline(std::string_view(text), MAX_NAMES); });
    if (!whole.failed) {
        const JsonOutline& o = whole.outline;
        require(o.root_member_names.size() <= MAX_NAMES && o.first_element_names.size() <= MAX_NAMES,
                "more names kept than asked for");
        require(o.root_member_names.size() <= o.root_member_count, "more names than members");
    }

    // Taken from the raw input, not the decoded text: a leading '{' is 123, and 123 % 64 + 1 gives
    // pieces of 60 bytes.
    const std::size_t piece = piece_size(bytes);
    std::size_t at = 0;
    const JsonSource source = [&](std::string& out) {
        // The last step can carry `at` past the end: 100 bytes in pieces of 60 go out as 60 and 40
        // and leave it at 120. Appending from there would throw out_of_range, hence >= and not ==.
        if (at >= text.size())
            return false;
        // append() shortens the last piece to what is left. Cuts fall between bytes, so one may
        // split a multi-byte character.
        out.append(text, at, piece);
        at += piece;
        return true;
    };
    require(outcome_of([&] { return parse_json_outline(source, MAX_NAMES); }) == whole,
            "the outline depends on how the text is cut");

    const MemoryFile file(bytes);
    // This call takes no name limit, so the names it keeps may differ from those of `whole`; the
    // comparison below leaves them out.
    const Outcome from_file = outcome_of([&] { return parse_json_file(file.path(), Utf8Mode::lenient); });
    // Outlines are compared only when both parses succeeded. If just one failed, the flags differ
    // and the other branch reports it.
    if (!whole.failed && !from_file.failed)
        require(from_file.outline.root == whole.outline.root &&
                    from_file.outline.root_member_count == whole.outline.root_member_count &&
                    from_file.outline.array_length == whole.outline.array_length,
                "the file's outline differs from the text's");
    else
        require(from_file.failed == whole.failed && from_file.message == whole.message,
                "the file's verdict differs from the text's");
    return 0;
}
