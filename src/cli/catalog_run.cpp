/*
 * Decides for each file of a run whether a stored row gives its report line or a worker has to
 * read it, and prints a catalog's rows as report lines or hashes. before_scan() may leave a ticket
 * under the file's index and after_scan() looks it up there, so both calls must use the same
 * index. Run and listing build their JSON lines in the same helper.
 */
#include "cli/catalog_run.h"

#include "catalog/fixity.h"
#include "core/report_line.h"

#include <cstdio>

namespace tavrel {

namespace {

std::string preview_member(bool wanted, std::string_view preview_json)
{
    return wanted ? ",\"preview\":" + std::string(preview_json) : std::string();
}

void say(const std::string& text) { std::fprintf(stderr, "tavrel-inspect: %s\n", text.c_str()); }

std::string line_of(const std::string& given, const CatalogAnswer& answer, bool preview)
{
    std::string line;
    append_report_line_json(line, given, answer.metadata_json, answer.integrity_json,
                            preview_member(preview, answer.preview_json));
    return line;
}

}  // namespace

// The callback captures its own copy of the file name, so it does not hang on the constructor's
// argument, which is gone once the constructor returns.
CatalogRun::CatalogRun(Settings settings)
    : verify_(settings.verify),
      preview_(settings.preview),
      session_({settings.file, settings.preview, std::move(settings.version)},
               [file = settings.file](const std::string& message) {
                   say("catalog " + file + ": " + message + "; going on without it");
               })
{
}

std::optional<std::string> CatalogRun::before_scan(std::size_t index, const std::string& given, unsigned& what)
{
    std::optional<CatalogTicket> ticket;
    const CatalogRead read = verify_ ? CatalogRead::hash_again : CatalogRead::stored_if_untouched;
    if (const std::optional<CatalogAnswer> answer = session_.before_scan(given, what, ticket, read))
        return line_of(given, *answer, preview_);
    // Without a ticket nothing is kept, and after_scan() then makes a plain answer from the
    // reading alone.
    if (ticket)
        pending_[index] = std::move(*ticket);
    return std::nullopt;
}

std::optional<unsigned> CatalogRun::after_scan(std::size_t index, const std::string& given,
                                               const ScanResult& result, unsigned full_what, std::string& line)
{
    const auto found = pending_.find(index);
    CatalogAnswer answer;
    if (found == pending_.end()) {
        answer = session_.plain_answer(result);
    } else if (const std::optional<unsigned> again = session_.after_scan(found->second, result, full_what, answer)) {
        return again;  // the ticket stays for the new reading
    } else {
        // Dropped once answered, so the map holds only files still being read.
        pending_.erase(found);
    }
    line = line_of(given, answer, preview_);
    return std::nullopt;
}

namespace {

// sha256sum's own line: a name holding a backslash or a newline is written
// escaped, the line then starting with a backslash, which `sha256sum -c`
// undoes.
void append_manifest_line(std::string& out, const std::string& sha256, const std::string& path)
{
    // With either character in the name both are escaped: a\b becomes a line of a backslash, the
    // hash, two spaces and a\\b.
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
            // The walk over the rows goes on after a failed write; returning here skips building
            // lines that can no longer be printed.
            if (output_failed)
                return;
            if (manifest)
                append_manifest_line(out, row.sha256, row.path);
            else
                out += line_of(row.path, answer_from_report(row.report, stored_fixity_text(row)), row.with_preview);
            if (out.size() >= 1u << 16)
                flush();
        });
    } catch (const CatalogError& failure) {
        // The rows gathered before the fault are still printed, ahead of the message.
        flush();
        say("catalog " + file + ": " + failure.what());
        return 1;
    } catch (const std::exception& failure) {
        flush();
        say("catalog " + file + ": a stored report is not JSON: " + failure.what());
        return 1;
    }
    flush();
    // fwrite() may only have filled stdio's buffer, so a full disk can first show in fflush().
    return std::fflush(stdout) == 0 && !output_failed ? 0 : 1;
}

}  // namespace tavrel
