#include "integrity/integrity.h"

#include "core/number_text.h"
#include "core/path_text.h"
#include "formats/content_identification.h"
#include "formats/registry.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>

namespace tavrel {

namespace {

// The registered checks as the chain, tried in the order of their
// positions; each link gathers the keys of the rows it serves.
struct Chain {
    std::vector<std::vector<std::string_view>> keys;
    std::vector<IntegrityCheck> links;
    std::vector<std::string_view> blocked = scan_blocked_keys();
};

const Chain& chain_table()
{
    static const Chain table = [] {
        Chain built;
        const auto handlers = registered_checks();
        // The links' spans point into `keys`, which must not move after.
        built.keys.reserve(handlers.size());
        for (const CheckHandler* handler : handlers) {
            built.keys.push_back(keys_of(*handler));
            built.links.push_back(
                {handler->name, built.keys.back(), flag_of(*handler), handler->run, handler->failure_status});
        }
        return built;
    }();
    return table;
}

}  // namespace

std::span<const IntegrityCheck> integrity_checks() { return chain_table().links; }

namespace {

// Several warnings are sentences of one row, in the order they were found.
void add_warning(TagMap& report, const std::string& warning)
{
    if (warning.empty())
        return;
    const std::string* earlier = report.find("Scan:Warning");
    if (!earlier || earlier->empty()) {
        report.set("Scan:Warning", warning);
        return;
    }
    // One row, one sentence after another: an earlier note that ends
    // without a full stop gets one.
    const char last = earlier->back();
    const bool ended = last == '.' || last == '!' || last == '?';
    report.set("Scan:Warning", *earlier + (ended ? " " : ". ") + warning);
}

void run_check(const IntegrityCheck& check, FileContext& file, TagMap& report)
{
    CheckOutcome outcome;
    try {
        outcome = check.run(file);
    } catch (const std::bad_alloc&) {
        report.set("Scan:Status", std::string(check.failure_status));
        report.set("Scan:ErrorMessage", "Out of memory while decoding.");
        return;
    } catch (const std::exception& failure) {
        report.set("Scan:Status", std::string(check.failure_status));
        report.set("Scan:ErrorMessage", failure.what());
        if (const auto* partly = dynamic_cast<const FailureAfterEvidence*>(&failure))
            write_evidence(partly->proved(), report);
        return;
    }
    report.set("Scan:Status", outcome.status);
    report.set("Analysis:Structure Matrix", outcome.analysis);
    write_evidence(outcome.evidence, report);
    add_warning(report, outcome.warning);
}

void scan(FileContext& file, const Availability& flags,
          std::span<const IntegrityCheck> chain, const struct stat& status, TagMap& report)
{
    const std::string& filepath = file.path();
    const std::string extension = extension_key(filepath);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    report.set("System:Readability", "Accessible ✅");
    if (size == 0) {
        report.set("Scan:Status", "CORRUPT / EMPTY FILE ❌");
        report.set("System:File Size Validation", "Failed — 0-Byte payload ❌");
        return;
    }
    report.set("System:File Size Validation", "Valid (" + group_thousands(size) + " bytes) ✅");
    const std::vector<std::string_view>& blocked = chain_table().blocked;
    if (std::find(blocked.begin(), blocked.end(), extension) != blocked.end()) {
        report.set("Scan:Status", "BLOCKED ⚠️");
        report.set("Scan:Analysis", "Executable binaries skipped for security.");
        return;
    }
    const auto check = std::find_if(chain.begin(), chain.end(), [&](const IntegrityCheck& link) {
        return link.applies(extension, flags);
    });
    if (check == chain.end()) {
        report.set("Scan:Status", "UNSUPPORTED FORMAT 🔍");
        report.set("Analysis:Structure Matrix",
                   "Raw byte check passed; no format-specific scanner available.");
        write_evidence(nothing_examined(), report);
        return;
    }
    if (is_unfollowed_link(file, status)) {
        report.set("Scan:Status", std::string(check->failure_status));
        report.set("Scan:ErrorMessage", std::string(UNFOLLOWED_LINK_TEXT));
        return;
    }
    run_check(*check, file, report);
    // The verdict stays the one of the check the name chose; content of
    // another kind is said beside it, which often explains a failure. A
    // file no check reads is left unread here too.
    add_warning(report, content_mismatch(file, extension));
}

bool same_contents_stamp(const struct stat& before, const struct stat& after)
{
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// A verdict on bytes that moved under the readers says nothing about the
// file: one that was cut short while it was read would pass with the size
// it had when the scan began. The size rows stay as they were read; the
// outcome becomes the failure it is.
void report_change(const struct stat& before, const struct stat& after, TagMap& report)
{
    std::string what = "The file changed while it was read: ";
    if (before.st_size != after.st_size)
        what += "size " + group_thousands(static_cast<std::uint64_t>(before.st_size)) + " → " +
                group_thousands(static_cast<std::uint64_t>(after.st_size)) + " bytes";
    else
        what += "it was modified during the scan";
    TagMap changed;
    for (const auto& [key, value] : report)
        if (key != "Analysis:Structure Matrix" && key != "Scan:Warning" && key != "Scan:Analysis" &&
            key != EVIDENCE_KEY && key != COVERAGE_KEY)
            changed.set(key, value);
    changed.set("Scan:Status", "ENGINE CRASH ❌");
    changed.set("Scan:ErrorMessage", std::move(what));
    report = std::move(changed);
}

}  // namespace

TagMap run_integrity_engine(const std::string& filepath, const Availability& flags)
{
    FileContext file(filepath);
    return run_integrity_engine(file, flags, integrity_checks());
}

TagMap run_integrity_engine(const std::string& filepath, const Availability& flags,
                            std::span<const IntegrityCheck> chain)
{
    FileContext file(filepath);
    return run_integrity_engine(file, flags, chain);
}

TagMap run_integrity_engine(FileContext& file, const Availability& flags)
{
    return run_integrity_engine(file, flags, integrity_checks());
}

TagMap run_integrity_engine(FileContext& file, const Availability& flags,
                            std::span<const IntegrityCheck> chain)
{
    TagMap report;
    // One status reading answers both the existence test and the size.
    struct stat status {};
    if (!read_file_status(file, status)) {
        report.set("Scan:Status", "CRITICAL FAILURE ❌");
        report.set("Scan:ErrorMessage", "File is physically missing or inaccessible.");
        return report;
    }
    try {
        scan(file, flags, chain, status, report);
    } catch (const std::exception& failure) {
        report.set("Scan:Status", "ENGINE CRASH ❌");
        report.set("Scan:ErrorMessage", failure.what());
    } catch (...) {
        report.set("Scan:Status", "ENGINE CRASH ❌");
        report.set("Scan:ErrorMessage", "unknown failure");
    }
    // Only a regular file's bytes are read; a folder's stamp moves with
    // every entry made inside it.
    struct stat after {};
    if (S_ISREG(status.st_mode) && ::stat(file.path().c_str(), &after) == 0 && !same_contents_stamp(status, after))
        report_change(status, after, report);
    return report;
}

}  // namespace tavrel
