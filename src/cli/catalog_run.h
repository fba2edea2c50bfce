#pragma once

// What `--catalog` adds to a run of tavrel-inspect: files untouched since
// their row are answered from it without being opened, every other file is
// hashed by its worker as it is read, its row replaced and the integrity
// report given its "Scan:Fixity" row. A fault of the catalog is said once on
// standard error and the run goes on as if there were none.

#include "catalog/catalog.h"
#include "catalog/catalog_session.h"
#include "scan/scan_client.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

class CatalogRun {
public:
    struct Settings {
        std::string file;
        bool verify = false;   // hash every file again, untouched ones too
        bool preview = false;  // the lines carry the preview
        std::string version;   // of this program: rows of another are read again
    };

    explicit CatalogRun(Settings settings);
    bool active() const { return session_.active(); }

    // Before file `index` (named `given`) goes to a worker: its line when
    // the catalog answers for it, else nothing and `what` says what to ask
    // the worker for.
    std::optional<std::string> before_scan(std::size_t index, const std::string& given, unsigned& what);
    // A finished reading of file `index`: puts its line in `line`, or returns
    // what to ask for in a new reading (a file that was only hashed and
    // whose hash did not match). `full_what` is what a run without the
    // catalog asks for.
    std::optional<unsigned> after_scan(std::size_t index, const std::string& given, const ScanResult& result,
                                       unsigned full_what, std::string& line);
    // Commits the open batch once it has waited long enough; call it
    // whenever the run wakes up, `wait_ms()` at the latest.
    void tick() { session_.tick(); }
    int wait_ms() const { return session_.wait_ms(); }
    // Commits the rows of the open batch; at the end, and before a signal
    // ends the process.
    void finish() { session_.finish(); }

private:
    bool verify_;
    bool preview_;
    CatalogSession session_;
    std::map<std::size_t, CatalogTicket> pending_;
};

// --list and --manifest: the catalog's rows, every one or those whose
// status holds `status_word`, as report lines or as sha256sum's lines.
// Returns the exit status.
int print_catalog(const std::string& file, bool manifest, std::string_view status_word);

}  // namespace tavrel
