#pragma once

// What the supervisor and a worker say to each other over the worker's one
// socket (descriptor 3 in the worker).
//
// Request, supervisor to worker: one header line and the path's bytes, so a
// path may hold any byte, newlines and invalid UTF-8 included:
//     "<id> <what> <path length>\n" <path bytes>
// `what` is a sum of the `WANT_*` bits. A file read again without a library
// that crashed or stalled on it has a fourth number, the length of a block
// after the path of one "<library>\t<failure>\n" line per library left out:
//     "<id> <what> <path length> <block length>\n" <path bytes> <block>
//
// Answer, worker to supervisor: one line of compact JSON per event, the
// command line's own members, so a finished file costs no re-encoding:
//     {"id":7,"progress":{"done":3,"total":12,"unit":"pages"}}
//     {"id":7,"library_stalled":"MediaInfo","failure":"MediaInfo was stopped after 10 s"}
//     {"library_crashed":"MediaInfo"}
// The last one comes from the crash handler of a worker hit inside that
// library's thread, which knows no id: it is about the file being read.
//     {"id":7,"metadata":{...},"integrity":{...},"preview":{...},"image_png":"<base64>",
//      "preview_route":{"label_style":"normal","table_emptied":false,"media_error":""}}
//     {"id":7,...,"content":{"sha256":"<64 hex>","device":2049,"inode":1234,"size":5,
//      "mtime_ns":1700000000123456789,"ctime_ns":1700000000123456789}}
// `content`, asked for by WANT_CONTENT_HASH, is the SHA-256 of the bytes the
// worker read and the status of the descriptor it read them through; when
// they could not be read whole, {"error":"<why>"} instead.
// `preview_route` carries what the window needs beyond the command line's
// page: whether the status label's look changes, whether the table was
// emptied on the way, and why a medium was not handed to the player.
// Members that were not asked for are left out.

#include "core/availability.h"
#include "core/tag_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::scan_protocol {

inline constexpr unsigned WANT_ENGINES = 1;        // metadata and integrity report
inline constexpr unsigned WANT_PREVIEW = 2;        // the preview plan
inline constexpr unsigned WANT_PREVIEW_IMAGE = 4;  // and the scaled image as PNG
// One engine alone, when only its member is wanted: the other one's reading
// (a whole decode for the integrity report) is not paid for.
inline constexpr unsigned WANT_METADATA = 8;
inline constexpr unsigned WANT_INTEGRITY = 16;

constexpr bool wants_metadata(unsigned what) { return (what & (WANT_ENGINES | WANT_METADATA)) != 0; }
constexpr bool wants_integrity(unsigned what) { return (what & (WANT_ENGINES | WANT_INTEGRITY)) != 0; }
// The preview's first routing step, as the number of a PreviewStep, in the
// bits from here up: the window asks again from the image step when the
// player refused a medium. 0 starts at the beginning.
inline constexpr unsigned PREVIEW_FROM_SHIFT = 8;
inline constexpr unsigned PREVIEW_FROM_MASK = 0xFFu << PREVIEW_FROM_SHIFT;
// Readers the front end was told it may not use, as its own start-up check
// found them.
inline constexpr unsigned WITHOUT_DOCX = 1u << 16;
inline constexpr unsigned WITHOUT_TOML = 1u << 17;
// The path was found by walking a folder, not named by the user: a symbolic
// link there stands for itself, with its own facts, and is never read
// through (see FileContext).
inline constexpr unsigned WALKED = 1u << 18;
// The content's SHA-256, for a front end that keeps a catalog; alone, without
// WANT_ENGINES, the worker only hashes.
inline constexpr unsigned WANT_CONTENT_HASH = 1u << 19;

constexpr unsigned availability_bits(const Availability& flags)
{
    return (flags._HAS_DOCX ? 0u : WITHOUT_DOCX) | (flags._HAS_TOML ? 0u : WITHOUT_TOML);
}

// The exit status a worker ends with when memory ran out outside every guard.
inline constexpr int EXIT_OUT_OF_MEMORY = 3;
// ... and when it could not drop what it must not do, before reading anything.
inline constexpr int EXIT_UNCONFINED = 4;

// The worker's end of its socket.
inline constexpr int WORKER_FD = 3;

// A library a file's scan does without, and why.
struct LeftOut {
    std::string library;
    std::string failure;
    bool operator==(const LeftOut&) const = default;
};

struct Request {
    std::uint64_t id = 0;
    unsigned what = 0;
    std::string path;
    std::vector<LeftOut> left_out;
};

std::string encode_request(const Request& request);

// Takes one whole request off the front of `buffer`, or nothing when more
// bytes are needed. Throws on a malformed header.
std::optional<Request> take_request(std::string& buffer);

// The members of one JSON object, each with its raw value text, in order.
// Throws std::runtime_error on text that is not one JSON object.
std::vector<std::pair<std::string, std::string_view>> object_members(std::string_view json);

// The raw texts of one JSON array's elements, in order. Throws on other text.
std::vector<std::string_view> array_elements(std::string_view json);

// A JSON string's value, escapes resolved; `json` is the quoted text.
std::string string_value(std::string_view json);

// A TagMap back from the flat object the engines' JSON writer made of it
// (metadata, integrity report), keys in the same order. Throws on other text.
TagMap tag_map_from_json(std::string_view json);

// The `content` member's value.
struct ContentDigest {
    std::string sha256;  // lower-case hex; empty when `error` says why there is none
    std::string error;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
};
void append_content_digest_json(std::string& out, const ContentDigest& digest);
// Throws on text that is not such an object.
ContentDigest content_digest_from_json(std::string_view json);

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

}  // namespace tavrel::scan_protocol
