#include "integrity/integrity.h"

#include "core/format_catalog.h"
#include "core/number_text.h"
#include "core/path_text.h"
#include "integrity/csv_check.h"
#include "integrity/document_check.h"
#include "integrity/image_check.h"
#include "integrity/json_check.h"
#include "integrity/media_check.h"
#include "integrity/pdf_check.h"
#include "integrity/tar_check.h"
#include "integrity/text_check.h"
#include "integrity/toml_check.h"
#include "integrity/workbook_check.h"
#include "integrity/zip_check.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>

namespace tavrel {

CheckOutcome healthy(std::string analysis) { return {"HEALTHY ✅", std::move(analysis), {}}; }

bool IntegrityCheck::applies(std::string_view extension, const Availability& flags) const
{
    if (available && !available(flags))
        return false;
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

namespace {

// A link for one of the catalog's checks: its keys and flag come from there.
template <Check check>
constexpr IntegrityCheck catalog_link(std::string_view name, CheckOutcome (*run)(FileContext&),
                                      std::string_view failure_status)
{
    return {name, CATALOG_KEYS<check>, catalog_flag_of<check>(), run, failure_status};
}

// Tried top to bottom; the first link that applies is the only one run.
const IntegrityCheck CHAIN[] = {
    catalog_link<Check::image>("image", check_image, "CORRUPT ❌"),
    catalog_link<Check::workbook>("workbook", check_workbook, "CORRUPT ❌"),
    catalog_link<Check::document>("document", check_document, "CORRUPT ❌"),
    catalog_link<Check::csv>("csv", check_csv, "ENCODING ERROR ⚠️"),
    catalog_link<Check::pdf>("pdf", check_pdf, "CORRUPT ❌"),
    catalog_link<Check::media>("media", check_media, "CORRUPT ❌"),
    catalog_link<Check::zip>("zip", check_zip, "CORRUPT ❌"),
    catalog_link<Check::tar>("tar", check_tar, "CORRUPT ❌"),
    catalog_link<Check::json>("json", check_json, "SYNTAX ERROR ❌"),
    catalog_link<Check::toml>("toml", check_toml, "SYNTAX ERROR ❌"),
    catalog_link<Check::text>("text", check_text, "ENCODING ERROR ⚠️"),
};

}  // namespace

std::span<const IntegrityCheck> integrity_checks() { return CHAIN; }

namespace {

constexpr auto BLOCKED_KEYS = catalog_keys_of<Check::blocked>();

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
    if (std::find(BLOCKED_KEYS.begin(), BLOCKED_KEYS.end(), extension) != BLOCKED_KEYS.end()) {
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
        return;
    }
    if (is_unfollowed_link(file, status)) {
        report.set("Scan:Status", std::string(check->failure_status));
        report.set("Scan:ErrorMessage", std::string(UNFOLLOWED_LINK_TEXT));
        return;
    }
    CheckOutcome outcome;
    try {
        outcome = check->run(file);
    } catch (const std::bad_alloc&) {
        report.set("Scan:Status", std::string(check->failure_status));
        report.set("Scan:ErrorMessage", "Out of memory while decoding.");
        return;
    } catch (const std::exception& failure) {
        report.set("Scan:Status", std::string(check->failure_status));
        report.set("Scan:ErrorMessage", failure.what());
        return;
    }
    report.set("Scan:Status", outcome.status);
    report.set("Analysis:Structure Matrix", outcome.analysis);
    if (!outcome.warning.empty())
        report.set("Scan:Warning", outcome.warning);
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
        if (key != "Analysis:Structure Matrix" && key != "Scan:Warning" && key != "Scan:Analysis")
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
