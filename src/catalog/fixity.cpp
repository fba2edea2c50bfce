/*
 * Compares a fresh hash with the stored row and turns the result into a new row, a report line and
 * sometimes a history event. A caller first runs judge_fixity(), which touches neither catalog nor
 * report, then hands its outcome to apply_fixity() to rewrite the integrity report. When a file is
 * not read at all, stored_fixity_text() rebuilds the line from the row alone, through the same
 * helper, so both ways give the same wording.
 */
#include "catalog/fixity.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tavrel {

namespace {

std::string unchanged_text(const std::string& sha256, std::int64_t recorded_ns)
{
    return "SHA-256 " + sha256 + " recorded " + utc_minute_text(recorded_ns) + ", unchanged";
}

}  // namespace

std::string utc_minute_text(std::int64_t ns)
{
    // Integer division rounds toward zero, so a time before the epoch with a fraction needs one
    // second less: -1 ns gives 0 - 1 = -1, that is 23:59 on the last day of 1969, while exactly
    // -1000000000 stays -1.
    const std::time_t seconds = static_cast<std::time_t>(ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min);
    return text;
}

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

FixityOutcome judge_fixity(const std::optional<CatalogRecord>& stored, const std::string& path,
                           const FileIdentity& identity, const std::string& sha256, std::int64_t now_ns)
{
    FixityOutcome outcome;
    CatalogRecord& row = outcome.row;
    row.path = path;
    row.identity = identity;
    row.observed_sha256 = sha256;
    if (!stored) {
        outcome.verdict = FixityVerdict::first_seen;
        row.sha256 = sha256;
        row.first_seen_ns = row.hash_recorded_ns = row.last_verified_ns = now_ns;
        outcome.fixity_text = "SHA-256 " + sha256 + " recorded now";
        outcome.event = FixityEvent{path, now_ns, {}, sha256, "first seen"};
        return outcome;
    }
    row.first_seen_ns = stored->first_seen_ns;
    if (sha256 == stored->sha256) {
        // The row keeps two hashes. With A accepted and B observed in a changed row, reading A
        // again is a restoration and logs B to A; a plain match logs nothing, so the history does
        // not grow with every check.
        outcome.verdict = stored->state == FixityState::changed ? FixityVerdict::restored : FixityVerdict::unchanged;
        row.sha256 = sha256;
        // The recording time stays the one at which this hash was accepted; only the verification
        // time moves.
        row.hash_recorded_ns = stored->hash_recorded_ns;
        row.last_verified_ns = now_ns;
        outcome.fixity_text = unchanged_text(sha256, stored->hash_recorded_ns);
        if (outcome.verdict == FixityVerdict::restored)
            outcome.event = FixityEvent{path, now_ns, stored->observed_sha256, sha256, "restored"};
        return outcome;
    }
    const bool looks_untouched =
        identity.size == stored->identity.size && identity.mtime_ns == stored->identity.mtime_ns;
    if (looks_untouched) {
        outcome.verdict = FixityVerdict::silent_corruption;
        // The row now holds the accepted A beside the observed B. Reading B again with the same
        // size and time ends here without an event; reading C instead logs A to C.
        row.sha256 = stored->sha256;
        row.state = FixityState::changed;
        row.hash_recorded_ns = stored->hash_recorded_ns;
        // Verified means found intact: the damage happened after this.
        row.last_verified_ns = stored->last_verified_ns;
        outcome.fixity_text = "SHA-256 " + stored->sha256 + " recorded " +
                              utc_minute_text(stored->hash_recorded_ns) + ", now " + sha256;
        outcome.error_message = "The content changed since " + utc_minute_text(stored->last_verified_ns) +
                                " while its size and modification time stayed the same (silent corruption): "
                                "SHA-256 was " + stored->sha256 + ", is " + sha256;
        // The same damage found again is no new event.
        if (stored->state != FixityState::changed || stored->observed_sha256 != sha256)
            outcome.event = FixityEvent{path, now_ns, stored->sha256, sha256, "silent corruption"};
        return outcome;
    }
    // Also reached from a changed row once the size or time moves: the new hash becomes the
    // accepted one, and only the first-seen time carries over.
    outcome.verdict = FixityVerdict::modified;
    row.sha256 = sha256;
    row.hash_recorded_ns = row.last_verified_ns = now_ns;
    outcome.fixity_text = "SHA-256 " + sha256 + " recorded now, after the file was modified (was " +
                          stored->sha256 + ")";
    outcome.event = FixityEvent{path, now_ns, stored->sha256, sha256, "modified"};
    return outcome;
}

void apply_fixity(TagMap& integrity, const FixityOutcome& outcome)
{
    if (outcome.verdict == FixityVerdict::silent_corruption) {
        integrity.set("Scan:Status", "CORRUPT ❌");
        // A format check that failed as well keeps its own finding behind
        // the fixity one.
        std::string message = outcome.error_message;
        // The report's own text is copied into the message before set() replaces the entry it
        // points to.
        if (const std::string* own = integrity.find("Scan:ErrorMessage"); own && !own->empty())
            message += ". The format check also failed: " + *own;
        integrity.set("Scan:ErrorMessage", std::move(message));
    }
    const std::string key(FIXITY_KEY);
    if (integrity.contains(key)) {
        integrity.set(key, outcome.fixity_text);
        return;
    }
    const bool after_matrix = integrity.contains("Analysis:Structure Matrix");
    TagMap placed;
    // The row needs a fixed place, so the report is copied entry by entry into a new map. This
    // flag stops a second insertion when both Scan:Warning and Scan:ErrorMessage are present. For
    // silent corruption the message set above is already there, so without a matrix row the fixity
    // text lands ahead of it.
    bool done = false;
    for (const auto& [name, value] : integrity) {
        if (!done && !after_matrix && (name == "Scan:Warning" || name == "Scan:ErrorMessage")) {
            placed.set(key, outcome.fixity_text);
            done = true;
        }
        placed.set(name, value);
        if (!done && after_matrix && name == "Analysis:Structure Matrix") {
            placed.set(key, outcome.fixity_text);
            done = true;
        }
    }
    if (!done)
        placed.set(key, outcome.fixity_text);
    integrity = std::move(placed);
}

std::optional<std::string> stored_fixity_text(const CatalogRecord& row)
{
    if (row.state == FixityState::changed)
        return std::nullopt;
    return unchanged_text(row.sha256, row.hash_recorded_ns);
}

}  // namespace tavrel
