#include "cli/catalog_run.h"

#include "catalog/fixity.h"
#include "core/json_text.h"
#include "core/report_line.h"
#include "scan/protocol.h"

#include <cstdio>

namespace tavrel {

namespace {

namespace proto = scan_protocol;

// Rows go to disk in batches: one commit per so many rows or so much time,
// whichever comes first, so an interrupted run loses at most that much work.
constexpr std::size_t BATCH_ROWS = 64;
constexpr std::chrono::milliseconds BATCH_TIME{500};

std::string preview_member(bool wanted, std::string_view preview_json)
{
    return wanted ? ",\"preview\":" + std::string(preview_json) : std::string();
}

// A report line again from a stored one, under the name it was given this
// time, its fixity row replaced when `fixity` holds one.
std::string line_from_report(std::string_view report, const std::string& given, bool with_preview,
                             const std::optional<std::string>& fixity)
{
    std::string_view metadata, integrity, preview;
    for (const auto& [key, value] : proto::object_members(report)) {
        if (key == "metadata")
            metadata = value;
        else if (key == "integrity")
            integrity = value;
        else if (key == "preview")
            preview = value;
    }
    std::string integrity_json;
    if (fixity) {
        TagMap tags = proto::tag_map_from_json(integrity);
        FixityOutcome outcome;
        outcome.verdict = FixityVerdict::unchanged;
        outcome.fixity_text = *fixity;
        apply_fixity(tags, outcome);
        append_json_object(integrity_json, tags);
        integrity = integrity_json;
    }
    std::string line;
    append_report_line_json(line, given, metadata, integrity, preview_member(with_preview, preview));
    return line;
}

FileIdentity identity_of(const proto::ContentDigest& digest)
{
    return {digest.device, digest.inode, digest.size, digest.mtime_ns, digest.ctime_ns};
}

// A stored preview that names the file as it was given then (the media
// page's source) is no answer for a file given under another name.
bool preview_names_the_file(std::string_view report)
{
    for (const auto& [key, value] : proto::object_members(report)) {
        if (key != "preview")
            continue;
        for (const auto& [member, text] : proto::object_members(value))
            if (member == "page")
                return text == "\"media\"";
    }
    return false;
}

void say(const std::string& text) { std::fprintf(stderr, "tavrel-inspect: %s\n", text.c_str()); }

}  // namespace

CatalogRun::CatalogRun(Settings settings) : settings_(std::move(settings))
{
    try {
        catalog_ = std::make_unique<Catalog>(settings_.file);
    } catch (const CatalogError& failure) {
        drop(failure);
    }
}

void CatalogRun::drop(const CatalogError& failure)
{
    say("catalog " + settings_.file + ": " + failure.what() + "; going on without it");
    // Closing rolls back whatever the batch held: the catalog keeps its
    // last commit, whole.
    catalog_.reset();
}

std::optional<std::string> CatalogRun::before_scan(std::size_t index, const std::string& given, unsigned& what)
{
    if (!active())
        return std::nullopt;
    try {
        Pending pending{catalog_path_key(given), std::nullopt, false};
        pending.stored = catalog_->lookup(pending.key);
        const std::optional<FileIdentity> identity = stat_identity(given);
        const CatalogRecord* stored = pending.stored ? &*pending.stored : nullptr;
        if (stored && identity && stored->identity == *identity && stored->version == settings_.version &&
            (!settings_.preview || (stored->with_preview && !preview_names_the_file(stored->report)))) {
            if (!settings_.verify)
                return line_from_report(stored->report, given, settings_.preview, stored_fixity_text(*stored));
            if (stored->state == FixityState::intact) {
                // Only the hash is needed to confirm the stored report; a
                // mismatch brings the whole reading after all.
                what = WANT_CONTENT_HASH;
                pending.hash_only = true;
            }
        }
        if (!pending.hash_only)
            what |= WANT_CONTENT_HASH;
        pending_[index] = std::move(pending);
    } catch (const CatalogError& failure) {
        drop(failure);
    } catch (const std::exception&) {
        // A stored report this program cannot read back: the file is read
        // again and its row replaced.
        pending_[index] = Pending{catalog_path_key(given), std::nullopt, false};
        what |= WANT_CONTENT_HASH;
    }
    return std::nullopt;
}

std::optional<unsigned> CatalogRun::after_scan(std::size_t index, const std::string& given,
                                               const ScanResult& result, unsigned full_what, std::string& line)
{
    std::optional<Pending> pending;
    if (const auto found = pending_.find(index); found != pending_.end()) {
        pending = std::move(found->second);
        pending_.erase(found);
    }
    const auto plain_line = [&] {
        line.clear();
        append_report_line_json(line, given, result.metadata_json, result.integrity_json,
                                preview_member(settings_.preview, result.preview_json));
    };
    if (!active() || !pending) {
        if (pending && pending->hash_only)
            return full_what;  // the catalog went away: read it as without one
        plain_line();
        return std::nullopt;
    }
    const std::optional<proto::ContentDigest>& digest = result.content;
    const bool hashed = result.failure.empty() && digest && !digest->sha256.empty();
    if (pending->hash_only) {
        const CatalogRecord& stored = *pending->stored;
        if (!hashed || digest->sha256 != stored.sha256 || identity_of(*digest) != stored.identity) {
            pending->hash_only = false;
            pending_[index] = std::move(*pending);
            return full_what | WANT_CONTENT_HASH;
        }
        const FixityOutcome outcome =
            judge_fixity(pending->stored, pending->key, identity_of(*digest), digest->sha256, now_ns());
        CatalogRecord row = outcome.row;
        row.version = stored.version;
        row.with_preview = stored.with_preview;
        row.status = stored.status;
        row.report = stored.report;
        line = line_from_report(stored.report, given, settings_.preview, outcome.fixity_text);
        record(row, outcome.event ? &*outcome.event : nullptr);
        return std::nullopt;
    }
    if (!hashed || result.integrity_json.empty()) {
        // Nothing read whole (a missing file, a folder, a reader that
        // crashed): no hash to keep, the line is the plain one.
        plain_line();
        return std::nullopt;
    }
    const FixityOutcome outcome =
        judge_fixity(pending->stored, pending->key, identity_of(*digest), digest->sha256, now_ns());
    TagMap integrity;
    try {
        integrity = proto::tag_map_from_json(result.integrity_json);
    } catch (const std::exception&) {
        plain_line();
        return std::nullopt;
    }
    apply_fixity(integrity, outcome);
    std::string integrity_json;
    append_json_object(integrity_json, integrity);
    const std::string preview = preview_member(settings_.preview, result.preview_json);
    line.clear();
    append_report_line_json(line, given, result.metadata_json, integrity_json, preview);
    CatalogRecord row = outcome.row;
    row.version = settings_.version;
    row.with_preview = settings_.preview;
    if (const std::string* status = integrity.find("Scan:Status"))
        row.status = *status;
    // Stored under its key, so the row names the file wherever it was
    // named from.
    append_report_line_json(row.report, row.path, result.metadata_json, integrity_json, preview);
    row.report.pop_back();  // the newline
    record(row, outcome.event ? &*outcome.event : nullptr);
    return std::nullopt;
}

void CatalogRun::record(const CatalogRecord& row, const FixityEvent* event)
{
    if (catalog_->batch_size() == 0)
        batch_started_ = std::chrono::steady_clock::now();
    catalog_->record(row, event);
    if (catalog_->batch_size() >= BATCH_ROWS)
        finish();
    else
        tick();
}

void CatalogRun::tick()
{
    if (active() && catalog_->batch_size() != 0 && std::chrono::steady_clock::now() - batch_started_ >= BATCH_TIME)
        finish();
}

int CatalogRun::wait_ms() const
{
    return active() && catalog_->batch_size() != 0 ? static_cast<int>(BATCH_TIME.count()) : -1;
}

void CatalogRun::finish()
{
    if (!active())
        return;
    try {
        catalog_->commit();
    } catch (const CatalogError& failure) {
        drop(failure);
    }
}

namespace {

// sha256sum's own line: a name holding a backslash or a newline is written
// escaped, the line then starting with a backslash, which `sha256sum -c`
// undoes.
void append_manifest_line(std::string& out, const std::string& sha256, const std::string& path)
{
    const bool escaped = path.find_first_of("\\\n") != std::string::npos;
    if (escaped)
        out += '\\';
    out += sha256;
    out += "  ";
    for (const char c : path) {
        if (escaped && c == '\\')
            out += "\\\\";
        else if (escaped && c == '\n')
            out += "\\n";
        else
            out += c;
    }
    out += '\n';
}

}  // namespace

int print_catalog(const std::string& file, bool manifest, std::string_view status_word)
{
    std::string out;
    bool output_failed = false;
    const auto flush = [&] {
        if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
            output_failed = true;
        out.clear();
    };
    try {
        Catalog catalog(file);
        catalog.for_each(status_word, [&](const CatalogRecord& row) {
            if (output_failed)
                return;
            if (manifest)
                append_manifest_line(out, row.sha256, row.path);
            else
                out += line_from_report(row.report, row.path, row.with_preview, stored_fixity_text(row));
            if (out.size() >= 1u << 16)
                flush();
        });
    } catch (const CatalogError& failure) {
        flush();
        say("catalog " + file + ": " + failure.what());
        return 1;
    } catch (const std::exception& failure) {
        flush();
        say("catalog " + file + ": a stored report is not JSON: " + failure.what());
        return 1;
    }
    flush();
    return std::fflush(stdout) == 0 && !output_failed ? 0 : 1;
}

}  // namespace tavrel
