#pragma once

// What a new reading of a file's content means against its catalog row, and
// how the integrity report says it. Shared by every front end, so the window
// and tavrel-inspect call the same file corrupt for the same reason.
//
// The rules:
// - no row: the hash is recorded ("first seen");
// - the hash is the accepted one: unchanged (or "restored" when an earlier
//   reading had found it changed);
// - the hash differs while size and modification time are the ones of the
//   row: nothing that edits files leaves both alone, so the content rotted
//   or was overwritten behind the file system's back: "CORRUPT ❌", and the
//   accepted hash stays, so every later check keeps saying so;
// - the hash differs and the size or modification time moved: an ordinary
//   edit; the new hash is accepted and the history keeps both.

#include "catalog/catalog.h"
#include "core/tag_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

inline constexpr std::string_view FIXITY_KEY = "Scan:Fixity";

enum class FixityVerdict { first_seen, unchanged, restored, modified, silent_corruption };

struct FixityOutcome {
    FixityVerdict verdict = FixityVerdict::first_seen;
    std::string fixity_text;    // the "Scan:Fixity" row
    std::string error_message;  // for silent corruption, else empty
    // The row to write: everything but `status` and `report`, which come
    // from the report the caller finishes with apply_fixity().
    CatalogRecord row;
    std::optional<FixityEvent> event;
};

// `path` is the row's key, `identity` and `sha256` what the reading found,
// `now_ns` the time of the reading.
FixityOutcome judge_fixity(const std::optional<CatalogRecord>& stored, const std::string& path,
                           const FileIdentity& identity, const std::string& sha256, std::int64_t now_ns);

// Puts the outcome into an integrity report: "Scan:Fixity" right after
// "Analysis:Structure Matrix" (else before "Scan:Warning" or
// "Scan:ErrorMessage", else last); for silent corruption also "Scan:Status"
// = "CORRUPT ❌" and the explanation in "Scan:ErrorMessage".
void apply_fixity(TagMap& integrity, const FixityOutcome& outcome);

// The "Scan:Fixity" row for a file answered from its row without reading
// it: what a new reading would say of content that still has the row's
// hash. Nothing for a row whose content was found changed: its stored
// report already says so.
std::optional<std::string> stored_fixity_text(const CatalogRecord& row);

// "2026-12-20 06:33 UTC".
std::string utc_minute_text(std::int64_t ns);

// Nanoseconds since the epoch, now.
std::int64_t now_ns();

}  // namespace tavrel
