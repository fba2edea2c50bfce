#pragma once

// What the supervisor and a worker say to each other over the worker's one
// socket (descriptor 3 in the worker).
//
// Request, supervisor to worker: one header line and the path's bytes, so a
// path may hold any byte, newlines and invalid UTF-8 included:
//     "<id> <what> <path length>\n" <path bytes>
// `what` is a sum of the `WANT_*` bits.
//
// Answer, worker to supervisor: one line of compact JSON per event, the
// command line's own members, so a finished file costs no re-encoding:
//     {"id":7,"progress":{"done":3,"total":12,"unit":"pages"}}
//     {"id":7,"metadata":{...},"integrity":{...},"preview":{...},"image_png":"<base64>"}
// Members that were not asked for are left out.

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

// The exit status a worker ends with when memory ran out outside every guard.
inline constexpr int EXIT_OUT_OF_MEMORY = 3;
// ... and when it could not drop what it must not do, before reading anything.
inline constexpr int EXIT_UNCONFINED = 4;

// The worker's end of its socket.
inline constexpr int WORKER_FD = 3;

struct Request {
    std::uint64_t id = 0;
    unsigned what = 0;
    std::string path;
};

std::string encode_request(const Request& request);

// Takes one whole request off the front of `buffer`, or nothing when more
// bytes are needed. Throws on a malformed header.
std::optional<Request> take_request(std::string& buffer);

// The members of one JSON object, each with its raw value text, in order.
// Throws std::runtime_error on text that is not one JSON object.
std::vector<std::pair<std::string, std::string_view>> object_members(std::string_view json);

// A JSON string's value, escapes resolved; `json` is the quoted text.
std::string string_value(std::string_view json);

// A TagMap back from the flat object the engines' JSON writer made of it
// (metadata, integrity report), keys in the same order. Throws on other text.
TagMap tag_map_from_json(std::string_view json);

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

}  // namespace tavrel::scan_protocol
