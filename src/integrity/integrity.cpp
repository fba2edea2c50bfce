#include "integrity/integrity.h"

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

// No "svg": a drawing is text, and the text check takes it.
constexpr std::string_view IMAGE_KEYS[] = {"jpg", "jpeg", "png", "webp", "tiff", "bmp", "gif", "ico"};
constexpr std::string_view WORKBOOK_KEYS[] = {"xlsx", "xlsm", "xltx"};
constexpr std::string_view DOCUMENT_KEYS[] = {"docx", "docm"};
constexpr std::string_view CSV_KEYS[] = {"csv"};
constexpr std::string_view PDF_KEYS[] = {"pdf"};
constexpr std::string_view MEDIA_KEYS[] = {
    "mp4", "mkv", "mov", "avi", "webm", "mp3", "wav", "m4a", "flac", "aac",
    "ogg", "wma", "amr", "aiff", "flv", "ts", "3gp", "m4v", "opus",
};
constexpr std::string_view ZIP_KEYS[] = {"zip"};
constexpr std::string_view TAR_KEYS[] = {"tar", "gz", "bz2", "tgz", "xz"};
constexpr std::string_view JSON_KEYS[] = {"json"};
constexpr std::string_view TOML_KEYS[] = {"toml"};
// "json" and "ts" never get here: earlier links take them first.
constexpr std::string_view TEXT_KEYS[] = {"txt", "py", "html", "css", "js",  "ts",
                                          "json", "md", "xml", "yaml", "yml", "ini",
                                          "log", "sh", "bat", "cfg", "rst", "svg"};

bool docx_available(const Availability& flags) { return flags._HAS_DOCX; }
bool toml_available(const Availability& flags) { return flags._HAS_TOML; }

// Tried top to bottom; the first link that applies is the only one run.
const IntegrityCheck CHAIN[] = {
    {"image", IMAGE_KEYS, nullptr, check_image, "CORRUPT ❌"},
    {"workbook", WORKBOOK_KEYS, nullptr, check_workbook, "CORRUPT ❌"},
    {"document", DOCUMENT_KEYS, docx_available, check_document, "CORRUPT ❌"},
    {"csv", CSV_KEYS, nullptr, check_csv, "ENCODING ERROR ⚠️"},
    {"pdf", PDF_KEYS, nullptr, check_pdf, "CORRUPT ❌"},
    {"media", MEDIA_KEYS, nullptr, check_media, "CORRUPT ❌"},
    {"zip", ZIP_KEYS, nullptr, check_zip, "CORRUPT ❌"},
    {"tar", TAR_KEYS, nullptr, check_tar, "CORRUPT ❌"},
    {"json", JSON_KEYS, nullptr, check_json, "SYNTAX ERROR ❌"},
    {"toml", TOML_KEYS, toml_available, check_toml, "SYNTAX ERROR ❌"},
    {"text", TEXT_KEYS, nullptr, check_text, "ENCODING ERROR ⚠️"},
};

}  // namespace

std::span<const IntegrityCheck> integrity_checks() { return CHAIN; }

std::string group_thousands(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

namespace {

constexpr std::string_view BLOCKED_KEYS[] = {"exe", "dll", "sys", "msi"};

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
    if (std::find(std::begin(BLOCKED_KEYS), std::end(BLOCKED_KEYS), extension) != std::end(BLOCKED_KEYS)) {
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
    const std::string& filepath = file.path();
    TagMap report;
    // One status reading answers both the existence test and the size.
    struct stat status {};
    if (::stat(filepath.c_str(), &status) != 0) {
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
    return report;
}

}  // namespace tavrel
