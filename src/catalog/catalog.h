#pragma once

// The fixity catalog: one SQLite file that remembers, for every path a front
// end has read, the file's identity (device, inode, size, times), the SHA-256
// of its content and the whole report line, plus every change of that hash.
// Only the front ends (the window and tavrel-inspect) open it; the workers
// that read files never do.
//
//     tavrel::Catalog catalog("/home/me/.local/share/tavrel/catalog.sqlite");
//     if (auto row = catalog.lookup(path); row && row->identity == stat_identity(path))
//         ...;  // answered without opening the file
//     catalog.record(row, event);  // in the open batch
//     catalog.commit();            // every few hundred rows, and at the end
//
// Every failure throws CatalogError with SQLite's own message; a front end
// that catches one says so once and goes on without the catalog. Rows are
// kept in memory and written in batches, each in one short transaction, so a
// process killed mid-batch leaves the catalog as the last commit left it and
// the write lock is never held while files are being read: another front
// end on the same catalog waits milliseconds at most.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel {

class CatalogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a status reading says about a file, enough to tell that it has not
// been touched since: any write moves the modification or change time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// One status reading of `path` (symbolic links followed, as the scan does);
// nothing when it cannot be read or names no regular file.
std::optional<FileIdentity> stat_identity(const std::string& path);

// Whether the content still has the hash it was accepted with.
enum class FixityState { intact, changed };

struct CatalogRecord {
    std::string path;  // the exact bytes, any encoding
    FileIdentity identity;
    // The content's SHA-256 as accepted (first seen or last ordinary edit),
    // in lower-case hex, and what the last reading found: the two differ
    // only while the state is `changed`.
    std::string sha256;
    std::string observed_sha256;
    FixityState state = FixityState::intact;
    // Nanoseconds since the epoch, UTC.
    std::int64_t first_seen_ns = 0;
    std::int64_t hash_recorded_ns = 0;
    std::int64_t last_verified_ns = 0;
    std::string version;  // of the program that made the report
    bool with_preview = false;
    std::string status;  // the report's "Scan:Status", for filtering
    std::string report;  // the report line as printed, without its newline
};

struct FixityEvent {
    std::string path;
    std::int64_t at_ns = 0;
    std::string old_sha256;  // empty: none before
    std::string new_sha256;
    std::string reason;      // "first seen", "modified", "silent corruption", "restored"
};

class Catalog {
public:
    // The layout this program writes; older catalogs are migrated on open,
    // newer ones refused.
    static constexpr int SCHEMA_VERSION = 2;

    // Opens the catalog at `file`, creating it (mode 0600) and its tables
    // when it does not exist. Throws CatalogError when the file is no
    // catalog, was written by a newer schema, or cannot be opened.
    explicit Catalog(const std::string& file);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    std::optional<CatalogRecord> lookup(std::string_view path);
    // Replaces the path's row, and adds the event when there is one, in the
    // open batch. Nothing is on disk before commit().
    void record(const CatalogRecord& row, const FixityEvent* event = nullptr);
    // Writes the open batch in one transaction: all its rows are on disk, or
    // none. The batch is empty afterwards either way.
    void commit();
    std::size_t batch_size() const { return batch_.size(); }

    // Every row in path order, or those whose status holds `status_word` as
    // a whole word (case ignored: "corrupt" finds "CORRUPT ❌" and
    // "CORRUPT / EMPTY FILE ❌"). Rows are read one at a time.
    void for_each(std::string_view status_word, const std::function<void(const CatalogRecord&)>& visit);
    // How many rows' content differs from the hash they were accepted with.
    std::uint64_t changed_count();
    std::uint64_t row_count();
    std::vector<FixityEvent> history(std::string_view path);

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
    struct DatabaseDeleter {
        void operator()(sqlite3* database) const;
    };

    Statement prepare(std::string_view sql);
    void execute(std::string_view sql);
    [[noreturn]] void fail(int code);
    void migrate();
    void write_row(const CatalogRecord& row, const FixityEvent* event);

    std::string file_;
    std::unique_ptr<sqlite3, DatabaseDeleter> db_;
    Statement lookup_;
    Statement replace_;
    Statement add_event_;
    std::vector<std::pair<CatalogRecord, std::optional<FixityEvent>>> batch_;
};

// The key a path is kept under: absolute, as the bytes name it, with "."
// components and doubled slashes gone ("docs/./a.pdf" run in /home/me is
// "/home/me/docs/a.pdf"). ".." stays: through a symbolic link it need not
// lead back where it came from.
std::string catalog_path_key(std::string_view path);

// The window's catalog: $XDG_DATA_HOME/tavrel/catalog.sqlite, or
// ~/.local/share/tavrel/catalog.sqlite when the variable is unset or not an
// absolute path; nothing when TAVREL_NO_CATALOG is set to anything but ""
// or "0", or no home folder is known. The folder is not created here.
std::optional<std::string> window_catalog_path();

}  // namespace tavrel
