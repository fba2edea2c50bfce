#pragma once

// One front end's use of the fixity catalog, the same for the window and
// tavrel-inspect: files untouched since their row are answered from it
// without being opened, every other file is hashed by its worker as it is
// read, its row replaced and the integrity report given its "Scan:Fixity"
// row. A fault of the catalog is told once to the front end, which says so
// its own way, and the session goes on as if there were no catalog: the rows
// of the batch that failed are dropped whole.
//
//     CatalogSession session({file, preview, version}, [](const std::string& why) { ... });
//     std::optional<CatalogTicket> ticket;
//     if (auto answer = session.before_scan(path, what, ticket, CatalogRead::stored_if_untouched))
//         ...;  // shown at once, no worker reads the file
//     // else submit `what`; with the reading:
//     if (auto again = session.after_scan(*ticket, result, full_what, answer))
//         ...;  // submit `*again`, keep the ticket for that reading
//     session.tick();    // whenever the front end wakes, wait_ms() at the latest
//     session.finish();  // at the end

#include "catalog/catalog.h"
#include "scan/scan_client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// A file's results as the front ends put them out: the engines' JSON objects,
// the integrity report with its "Scan:Fixity" row where the catalog had a
// part, and what the file's row says of its verification.
struct CatalogAnswer {
    std::string metadata_json;
    std::string integrity_json;
    std::string preview_json;  // empty unless the session keeps previews
    // When the content was last found intact, nanoseconds since the epoch;
    // 0 when the file has no row.
    std::int64_t last_verified_ns = 0;
    // The content differs from the hash it was accepted with.
    bool changed = false;
};

// What the session learnt of a file before it went to a worker, handed back
// with the reading.
struct CatalogTicket {
    std::string key;
    std::optional<CatalogRecord> stored;
    bool hash_only = false;  // only the hash was asked for, to confirm the row
};

// How far a file's row may answer for it.
enum class CatalogRead {
    stored_if_untouched,  // an untouched file is not opened
    hash_again,           // every file is hashed again; an untouched one only hashed
    read_again,           // every file is read whole again (its row still replaced)
};

class CatalogSession {
public:
    struct Settings {
        std::string file;
        bool preview = false;  // the answers carry the preview
        std::string version;   // of this program: rows of another are read again
    };
    // SQLite's own message of the fault that ended the catalog's part.
    using FaultReport = std::function<void(const std::string& message)>;

    CatalogSession(Settings settings, FaultReport on_fault);
    bool active() const { return catalog_ != nullptr; }
    const std::string& file() const { return settings_.file; }

    // Before `given` goes to a worker: the answer when its row answers for
    // it; else nothing, `what` says what to ask the worker for and `ticket`
    // (when set) goes to after_scan with the reading.
    std::optional<CatalogAnswer> before_scan(const std::string& given, unsigned& what,
                                             std::optional<CatalogTicket>& ticket, CatalogRead read);
    // A finished reading of a file with a ticket: puts its results in
    // `answer`, or returns what to ask for in a new reading (a file that was
    // only hashed and whose hash did not match), for which the ticket is
    // kept. `full_what` is what a reading without the catalog asks for.
    std::optional<unsigned> after_scan(CatalogTicket& ticket, const ScanResult& result, unsigned full_what,
                                       CatalogAnswer& answer);
    // The results of a reading the catalog had no part in.
    CatalogAnswer plain_answer(const ScanResult& result) const;

    // Commits the open batch once it has waited long enough.
    void tick();
    // Milliseconds until tick() has something to do; -1 when nothing waits.
    int wait_ms() const;
    // Commits the rows of the open batch: at the end, and before a signal
    // ends the process.
    void finish();

private:
    void record(const CatalogRecord& row, const FixityEvent* event);
    void drop(const CatalogError& failure);

    Settings settings_;
    FaultReport on_fault_;
    std::unique_ptr<Catalog> catalog_;
    std::chrono::steady_clock::time_point batch_started_;
};

// A stored report line's results, its fixity row replaced when `fixity`
// holds one (the integrity object is then written anew; else it is the
// stored text itself). Throws std::exception on a report that is not JSON.
CatalogAnswer answer_from_report(std::string_view report, const std::optional<std::string>& fixity);

}  // namespace tavrel
