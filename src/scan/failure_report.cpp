/*
 * Builds the answers for a file whose worker gave none, in the same JSON and fields a finished
 * file would fill. One status reading feeds the metadata and integrity parts, and each part is
 * written only when the request bits in result.what ask for it. The failure text is repeated in
 * each requested part.
 */
#include "scan/failure_report.h"

#include "core/json_text.h"
#include "core/number_text.h"
#include "core/palette.h"
#include "engine/file_facts.h"

#include <sys/stat.h>

namespace tavrel {

void fill_failure_result(ScanResult& result, const std::string& failure)
{
    // Stored whatever was asked for, so even a request for none of the parts below carries the
    // reason.
    result.failure = failure;
    struct stat status {};
    // The same status reading as the engines': of a walked link itself.
    const bool found = ((result.what & WALKED) ? ::lstat(result.path.c_str(), &status)
                                               : ::stat(result.path.c_str(), &status)) == 0;
    if (scan_protocol::wants_metadata(result.what)) {
        TagMap metadata;
        if (found) {
            try {
                write_file_group(result.path, status, metadata);
            } catch (...) {
                // A timestamp local time rejects: the entries before it stay,
                // as in the engine.
            }
        }
        // Set after the File group, so that these two rows follow the entries it managed to write,
        // the status last.
        metadata.set("System:Error", failure);
        metadata.set("System:Status", "Engine Error");
        // append_json_object adds to the string it is given; without the clear, an earlier partial
        // answer would stay in front of the new object.
        result.metadata_json.clear();
        append_json_object(result.metadata_json, metadata);
    }
    if (scan_protocol::wants_integrity(result.what)) {
        TagMap report;
        if (found) {
            report.set("System:Readability", "Accessible ✅");
            report.set("System:File Size Validation",
                       status.st_size == 0 ? "Failed — 0-Byte payload ❌"
                                           : "Valid (" + group_thousands(static_cast<std::uint64_t>(status.st_size)) +
                                                 " bytes) ✅");
        }
        report.set("Scan:Status", "ENGINE CRASH ❌");
        report.set("Scan:ErrorMessage", failure);
        result.integrity_json.clear();
        append_json_object(result.integrity_json, report);
    }
    if (result.what & WANT_PREVIEW) {
        result.preview_json = "{\"page\":\"status\",\"text\":";
        append_json_string(result.preview_json, "No preview available: " + failure);
        result.preview_json += ",\"style\":";
        append_json_string(result.preview_json,
                           "color:" + std::string(C.txt2) + ";font-style:italic;font-size:14px;");
        result.preview_json += '}';
        // The status page has no picture, so a PNG left from an earlier answer must not stay
        // beside it.
        result.preview_png.clear();
    }
}

}  // namespace tavrel
