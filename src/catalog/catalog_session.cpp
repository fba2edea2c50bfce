#include "catalog/catalog_session.h"

#include "catalog/fixity.h"
#include "core/json_text.h"
#include "core/report_line.h"
#include "scan/protocol.h"

namespace tavrel {

namespace {

namespace proto = scan_protocol;

// Rows go to disk in batches: one commit per so many rows or so much time,
// whichever comes first, so an interrupted run loses at most that much work.
constexpr std::size_t BATCH_ROWS = 64;
constexpr std::chrono::milliseconds BATCH_TIME{500};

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

void take_row_state(CatalogAnswer& answer, const CatalogRecord& row)
{
    answer.last_verified_ns = row.last_verified_ns;
    answer.changed = row.state == FixityState::changed;
}

}  // namespace

CatalogAnswer answer_from_report(std::string_view report, const std::optional<std::string>& fixity)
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
    CatalogAnswer answer;
    answer.metadata_json = metadata;
    answer.preview_json = preview;
    if (fixity) {
        TagMap tags = proto::tag_map_from_json(integrity);
        FixityOutcome outcome;
        outcome.verdict = FixityVerdict::unchanged;
        outcome.fixity_text = *fixity;
        apply_fixity(tags, outcome);
        append_json_object(answer.integrity_json, tags);
    } else {
        answer.integrity_json = integrity;
    }
    return answer;
}

CatalogSession::CatalogSession(Settings settings, FaultReport on_fault)
    : settings_(std::move(settings)), on_fault_(std::move(on_fault))
{
    try {
        catalog_ = std::make_unique<Catalog>(settings_.file);
    } catch (const CatalogError& failure) {
        drop(failure);
    }
}

void CatalogSession::drop(const CatalogError& failure)
{
    // Closing rolls back whatever the batch held: the catalog keeps its
    // last commit, whole.
    catalog_.reset();
    if (on_fault_)
        on_fault_(failure.what());
}

CatalogAnswer CatalogSession::plain_answer(const ScanResult& result) const
{
    CatalogAnswer answer;
    answer.metadata_json = result.metadata_json;
    answer.integrity_json = result.integrity_json;
    if (settings_.preview)
        answer.preview_json = result.preview_json;
    return answer;
}

std::optional<CatalogAnswer> CatalogSession::before_scan(const std::string& given, unsigned& what,
                                                         std::optional<CatalogTicket>& ticket, CatalogRead read)
{
    ticket.reset();
    if (!active())
        return std::nullopt;
    try {
        CatalogTicket pending{catalog_path_key(given), std::nullopt, false};
        pending.stored = catalog_->lookup(pending.key);
        const std::optional<FileIdentity> identity = stat_identity(given);
        const CatalogRecord* stored = pending.stored ? &*pending.stored : nullptr;
        if (read != CatalogRead::read_again && stored && identity && stored->identity == *identity && stored->version == settings_.version &&
            (!settings_.preview || (stored->with_preview && !preview_names_the_file(stored->report)))) {
            if (read == CatalogRead::stored_if_untouched) {
                CatalogAnswer answer = answer_from_report(stored->report, stored_fixity_text(*stored));
                if (!settings_.preview)
                    answer.preview_json.clear();
                take_row_state(answer, *stored);
                return answer;
            }
            if (stored->state == FixityState::intact) {
                // Only the hash is needed to confirm the stored report; a
                // mismatch brings the whole reading after all.
                what = WANT_CONTENT_HASH;
                pending.hash_only = true;
            }
        }
        if (!pending.hash_only)
            what |= WANT_CONTENT_HASH;
        ticket = std::move(pending);
    } catch (const CatalogError& failure) {
        drop(failure);
    } catch (const std::exception&) {
        // A stored report this program cannot read back: the file is read
        // again and its row replaced.
        ticket = CatalogTicket{catalog_path_key(given), std::nullopt, false};
        what |= WANT_CONTENT_HASH;
    }
    return std::nullopt;
}

std::optional<unsigned> CatalogSession::after_scan(CatalogTicket& ticket, const ScanResult& result,
                                                   unsigned full_what, CatalogAnswer& answer)
{
    if (!active()) {
        if (ticket.hash_only) {
            ticket.hash_only = false;
            return full_what;  // the catalog went away: read it as without one
        }
        answer = plain_answer(result);
        return std::nullopt;
    }
    const std::optional<proto::ContentDigest>& digest = result.content;
    const bool hashed = result.failure.empty() && digest && !digest->sha256.empty();
    if (ticket.hash_only) {
        const CatalogRecord& stored = *ticket.stored;
        if (!hashed || digest->sha256 != stored.sha256 || identity_of(*digest) != stored.identity) {
            ticket.hash_only = false;
            return full_what | WANT_CONTENT_HASH;
        }
        const FixityOutcome outcome =
            judge_fixity(ticket.stored, ticket.key, identity_of(*digest), digest->sha256, now_ns());
        CatalogRecord row = outcome.row;
        row.version = stored.version;
        row.with_preview = stored.with_preview;
        row.status = stored.status;
        row.report = stored.report;
        answer = answer_from_report(stored.report, outcome.fixity_text);
        if (!settings_.preview)
            answer.preview_json.clear();
        take_row_state(answer, row);
        record(row, outcome.event ? &*outcome.event : nullptr);
        return std::nullopt;
    }
    if (!hashed || result.integrity_json.empty()) {
        // Nothing read whole (a missing file, a folder, a reader that
        // crashed): no hash to keep, the results are the plain ones.
        answer = plain_answer(result);
        return std::nullopt;
    }
    const FixityOutcome outcome =
        judge_fixity(ticket.stored, ticket.key, identity_of(*digest), digest->sha256, now_ns());
    TagMap integrity;
    try {
        integrity = proto::tag_map_from_json(result.integrity_json);
    } catch (const std::exception&) {
        answer = plain_answer(result);
        return std::nullopt;
    }
    apply_fixity(integrity, outcome);
    answer = plain_answer(result);
    answer.integrity_json.clear();
    append_json_object(answer.integrity_json, integrity);
    take_row_state(answer, outcome.row);
    CatalogRecord row = outcome.row;
    row.version = settings_.version;
    row.with_preview = settings_.preview;
    if (const std::string* status = integrity.find("Scan:Status"))
        row.status = *status;
    // Stored under its key, so the row names the file wherever it was
    // named from.
    const std::string preview = settings_.preview ? ",\"preview\":" + result.preview_json : std::string();
    append_report_line_json(row.report, row.path, result.metadata_json, answer.integrity_json, preview);
    row.report.pop_back();  // the newline
    record(row, outcome.event ? &*outcome.event : nullptr);
    return std::nullopt;
}

void CatalogSession::record(const CatalogRecord& row, const FixityEvent* event)
{
    if (catalog_->batch_size() == 0)
        batch_started_ = std::chrono::steady_clock::now();
    catalog_->record(row, event);
    if (catalog_->batch_size() >= BATCH_ROWS)
        finish();
    else
        tick();
}

void CatalogSession::tick()
{
    if (active() && catalog_->batch_size() != 0 && std::chrono::steady_clock::now() - batch_started_ >= BATCH_TIME)
        finish();
}

int CatalogSession::wait_ms() const
{
    return active() && catalog_->batch_size() != 0 ? static_cast<int>(BATCH_TIME.count()) : -1;
}

void CatalogSession::finish()
{
    if (!active())
        return;
    try {
        catalog_->commit();
    } catch (const CatalogError& failure) {
        drop(failure);
    }
}

}  // namespace tavrel
