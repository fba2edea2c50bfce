/*
 * Keeps file records and their hash events in one SQLite database. Opening makes the file if
 * needed, brings its layout up to date, then compiles the three statements that reads and writes
 * reuse. New rows collect in memory through record() and reach the tables when commit() writes
 * them in a single transaction; reads query the tables alone, so a row still in the batch is not
 * seen by them. SQLite errors become exceptions carrying SQLite's text. Two free functions at the
 * end derive the path key and the default catalog location from the environment.
 */
#include "catalog/catalog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

// Long enough for another front end's batch (milliseconds) on a busy machine,
// short enough that a catalog held by a stuck process costs one pause.
constexpr int BUSY_TIMEOUT_MS = 5000;

// The first layout: everything but the fixity state. Kept here because a
// catalog written by it is migrated, and the tests make one.
constexpr const char* CREATE_TABLES = R"sql(
CREATE TABLE files (
  path BLOB NOT NULL UNIQUE,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  ctime_ns INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  first_seen_ns INTEGER NOT NULL,
  hash_recorded_ns INTEGER NOT NULL,
  last_verified_ns INTEGER NOT NULL,
  version TEXT NOT NULL,
  with_preview INTEGER NOT NULL,
  status TEXT NOT NULL,
  report TEXT NOT NULL CHECK (json_valid(report))
);
CREATE TABLE fixity_events (
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL,
  at_ns INTEGER NOT NULL,
  old_sha256 TEXT,
  new_sha256 TEXT NOT NULL,
  reason TEXT NOT NULL
);
CREATE INDEX fixity_events_by_path ON fixity_events (path);
)sql";

// From the first layout to the second: what the last reading found, and
// whether that differs from the accepted hash.
constexpr const char* MIGRATE_1_TO_2 = R"sql(
ALTER TABLE files ADD COLUMN observed_sha256 TEXT NOT NULL DEFAULT '';
UPDATE files SET observed_sha256 = sha256;
ALTER TABLE files ADD COLUMN fixity TEXT NOT NULL DEFAULT 'intact';
)sql";

// This order is a contract: read_row takes the columns by position from 0, write_row binds them
// from 1, and for_each picks the status at position 14. A column added or moved here has to change
// in all three, and in the placeholders of the INSERT.
constexpr const char* ROW_COLUMNS =
    "path, device, inode, size, mtime_ns, ctime_ns, sha256, observed_sha256, fixity, first_seen_ns, "
    "hash_recorded_ns, last_verified_ns, version, with_preview, status, report";

// The pointer is asked for before the length, the order SQLite documents for this pair. Going by
// length keeps any bytes, embedded nulls too. SQLite hands back a null pointer for NULL and for an
// empty blob, and both become an empty string.
std::string column_text(sqlite3_stmt* statement, int column)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

// Copies every column out, so the record stays valid after the statement is stepped or reset.
CatalogRecord read_row(sqlite3_stmt* statement)
{
    CatalogRecord row;
    row.path = column_text(statement, 0);
    // SQLite integers are signed 64-bit. An unsigned value of 2^63 or more is stored as a negative
    // number and this cast brings back the same bits, so identities still compare equal.
    row.identity.device = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 1));
    row.identity.inode = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 2));
    row.identity.size = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 3));
    row.identity.mtime_ns = sqlite3_column_int64(statement, 4);
    row.identity.ctime_ns = sqlite3_column_int64(statement, 5);
    row.sha256 = column_text(statement, 6);
    row.observed_sha256 = column_text(statement, 7);
    // Any text other than "changed" reads as intact.
    row.state = column_text(statement, 8) == "changed" ? FixityState::changed : FixityState::intact;
    row.first_seen_ns = sqlite3_column_int64(statement, 9);
    row.hash_recorded_ns = sqlite3_column_int64(statement, 10);
    row.last_verified_ns = sqlite3_column_int64(statement, 11);
    row.version = column_text(statement, 12);
    row.with_preview = sqlite3_column_int(statement, 13) != 0;
    row.status = column_text(statement, 14);
    row.report = column_text(statement, 15);
    return row;
}

// Touches only a to z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unaltered.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Cuts the text at single spaces and compares whole pieces. In "CORRUPT / EMPTY FILE" the word
// "empty" matches the third piece, while "corr" matches none. A word that itself holds a space can
// never match.
bool has_word(std::string_view text, std::string_view word)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last piece find() gives npos, which is clamped to the text's size; `at` then
        // becomes size + 1 and the loop ends.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view piece = text.substr(at, end - at);
        if (piece.size() == word.size() &&
            std::equal(piece.begin(), piece.end(), word.begin(),
                       [](char a, char b) { return ascii_upper(a) == ascii_upper(b); }))
            return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::optional<FileIdentity> stat_identity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::uint64_t>(st.st_size);
    // Widened to 64 bits before multiplying. 2 s and 5 ns become 2000000005.
    identity.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

void Catalog::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
// The v2 close accepts statements not yet finalized and puts off the real closing until the last
// of them is gone.
void Catalog::DatabaseDeleter::operator()(sqlite3* database) const { sqlite3_close_v2(database); }

// The steps depend on their order: the timeout is set before anything can meet a lock, and the
// tables are migrated before statements naming their columns are compiled. When a step throws, the
// destructor does not run, but the members already built release the connection and statements.
Catalog::Catalog(const std::string& file) : file_(file)
{
    // Made here, not by SQLite, so that it is private from its first byte;
    // SQLite gives its -wal and -shm files the same mode.
    const int created = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes this fail for a file that is already there, which keeps its content and mode.
    // Other failures are not examined here, because the open below reports them.
    if (created >= 0)
        ::close(created);
    sqlite3* opened = nullptr;
    // Without the CREATE flag a missing file is an error rather than a new database with default
    // permissions. NOMUTEX leaves out SQLite's own locking, so two threads must not use one
    // Catalog at the same time.
    const int code = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before the code is checked, since SQLite usually hands out a handle even when opening
    // fails. That handle holds the error message and still has to be closed.
    db_.reset(opened);
    if (!opened)
        throw CatalogError(sqlite3_errstr(code));
    if (code != SQLITE_OK)
        fail(code);
    // SQLite falls back to reading only when it may not write; a catalog
    // that cannot take the results is refused now, not at the first batch.
    if (sqlite3_db_readonly(db_.get(), "main") == 1)
        throw CatalogError(sqlite3_errstr(SQLITE_READONLY));
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), BUSY_TIMEOUT_MS);
    // WAL: readers never wait for the writer, and a batch costs one sync.
    // Switching a new catalog to it takes the whole file for a moment, and
    // SQLite answers a second front end opening the same new file then with
    // "database is locked" at once, without its busy wait: that one waits
    // here instead, within the same timeout.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(BUSY_TIMEOUT_MS);
    while (true) {
        try {
            execute("PRAGMA journal_mode=WAL");
            break;
        } catch (const CatalogError&) {
            const int code = sqlite3_errcode(db_.get());
            // Extended codes keep the basic code in the low byte: SQLITE_BUSY_RECOVERY is 261, and
            // 261 & 0xFF is 5, SQLITE_BUSY. Any other error is passed on at once.
            if ((code & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > give_up)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Set on each open because it belongs to the connection, unlike WAL mode, which is stored in
    // the file.
    execute("PRAGMA synchronous=NORMAL");
    migrate();
    lookup_ = prepare(std::string("SELECT ") + ROW_COLUMNS + " FROM files WHERE path = ?1");
    // REPLACE works through the UNIQUE path: the old row is deleted and a new one inserted.
    // Nothing carries over from the old row, so the caller must supply every value, first_seen_ns
    // included.
    replace_ = prepare(std::string("INSERT OR REPLACE INTO files (") + ROW_COLUMNS +
                       ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    add_event_ = prepare("INSERT INTO fixity_events (path, at_ns, old_sha256, new_sha256, reason) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)");
}

Catalog::~Catalog()
{
    // A batch not committed is dropped whole.
    lookup_.reset();
    replace_.reset();
    add_event_.reset();
}

// Call it straight after the call that failed: the connection keeps only the message of its latest
// call, and another one in between may overwrite it.
void Catalog::fail(int code)
{
    // The connection's message names what went wrong ("database is locked",
    // "file is not a database"); the code's text is the fallback.
    const char* message = db_ ? sqlite3_errmsg(db_.get()) : nullptr;
    if (!message || !*message || std::strcmp(message, "not an error") == 0)
        message = sqlite3_errstr(code);
    throw CatalogError(message);
}

// Compiles the first statement of `sql` only; scripts go through execute(). The length is passed
// along, so the view need not be null-terminated.
Catalog::Statement Catalog::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    Statement owned(statement);
    if (code != SQLITE_OK)
        fail(code);
    return owned;
}

void Catalog::execute(std::string_view sql)
{
    // sqlite3_exec runs a script of several statements; its message is the
    // connection's.
    const std::string text(sql);
    char* message = nullptr;
    const int code = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // Copied before the free, because SQLite allocated the message and the exception outlives
        // it.
        const std::string what = message ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw CatalogError(what);
    }
}

// Climbs one layout at a time inside one transaction. A new file reports version 0, gets the first
// layout, becomes 1, then goes through the second step and is stamped 2; a file at 1 takes only
// the second step.
void Catalog::migrate()
{
    // The statement is finalized when the lambda returns, so no read is left open when the
    // transaction begins.
    const auto read_version = [this] {
        Statement version = prepare("PRAGMA user_version");
        if (sqlite3_step(version.get()) != SQLITE_ROW)
            fail(sqlite3_errcode(db_.get()));
        return sqlite3_column_int(version.get(), 0);
    };
    const auto refuse_newer = [](int version) {
        if (version > SCHEMA_VERSION)
            throw CatalogError("written by a newer version of this program (catalog schema " + std::to_string(version) +
                               ", this one knows up to " + std::to_string(SCHEMA_VERSION) + ")");
    };
    // This first look takes no write lock, so opening an up-to-date catalog does not wait for a
    // writer.
    int version = read_version();
    refuse_newer(version);
    if (version == SCHEMA_VERSION)
        return;
    // Another front end may be migrating the same file: the write lock is
    // taken first, then the version read again.
    execute("BEGIN IMMEDIATE");
    try {
        // If the other front end finished in the meantime this reads 2: both steps are skipped and
        // the same number is written again.
        version = read_version();
        refuse_newer(version);
        if (version == 0) {
            // Version 0 is also what a foreign database reports if it never set the number. Only
            // one with no tables or other objects counts as new.
            Statement tables = prepare("SELECT count(*) FROM sqlite_master");
            if (sqlite3_step(tables.get()) != SQLITE_ROW)
                fail(sqlite3_errcode(db_.get()));
            if (sqlite3_column_int(tables.get(), 0) != 0)
                throw CatalogError("an SQLite database, but not a catalog of this program");
            execute(CREATE_TABLES);
            version = 1;
        }
        if (version == 1)
            execute(MIGRATE_1_TO_2);
        execute("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION));
        execute("COMMIT");
    } catch (...) {
        // Called directly rather than through execute(), so that a failing rollback cannot replace
        // the error being rethrown.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<CatalogRecord> Catalog::lookup(std::string_view path)
{
    sqlite3_stmt* statement = lookup_.get();
    // A statement must be reset before it is bound again, and an earlier call may have left by an
    // exception.
    sqlite3_reset(statement);
    // Bound as a blob like the stored path: SQLite never finds a text value equal to a blob, even
    // with the same bytes.
    sqlite3_bind_blob(statement, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(statement);
    if (code == SQLITE_DONE)
        return std::nullopt;
    if (code != SQLITE_ROW)
        fail(code);
    CatalogRecord row = read_row(statement);
    // Ends the read now; a statement left on its row would hold a read transaction open and keep
    // WAL checkpoints from completing.
    sqlite3_reset(statement);
    return row;
}

void Catalog::record(const CatalogRecord& row, const FixityEvent* event)
{
    // Row and event are copied, so the caller's may go away. A path recorded twice in one batch is
    // written in that order: the later row stays, and both events are kept.
    batch_.emplace_back(row, event ? std::optional<FixityEvent>(*event) : std::nullopt);
}

void Catalog::commit()
{
    if (batch_.empty())
        return;
    // Moved out before anything can throw, which is what leaves the batch empty on failure too.
    // The clear() is there because a moved-from vector has no guaranteed content.
    auto batch = std::move(batch_);
    batch_.clear();
    // IMMEDIATE: the write lock is taken (or waited for) first, so the batch
    // cannot fail half-way for a lock another writer holds.
    execute("BEGIN IMMEDIATE");
    try {
        for (const auto& [row, event] : batch)
            write_row(row, event ? &*event : nullptr);
        execute("COMMIT");
    } catch (...) {
        // A row that failed, or a commit that did (a full disk), drops the
        // batch whole.
        sqlite3_reset(replace_.get());
        sqlite3_reset(add_event_.get());
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Runs inside the transaction commit() opened; outside it each insert would be committed by
// itself. Parameter numbers are one higher than the positions in read_row: status is bound as 15
// and read as 14.
void Catalog::write_row(const CatalogRecord& row, const FixityEvent* event)
{
    sqlite3_stmt* statement = replace_.get();
    sqlite3_reset(statement);
    sqlite3_bind_blob(statement, 1, row.path.data(), static_cast<int>(row.path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(row.identity.device));
    sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(row.identity.inode));
    sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(row.identity.size));
    sqlite3_bind_int64(statement, 5, row.identity.mtime_ns);
    sqlite3_bind_int64(statement, 6, row.identity.ctime_ns);
    sqlite3_bind_text(statement, 7, row.sha256.data(), static_cast<int>(row.sha256.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 8, row.observed_sha256.data(), static_cast<int>(row.observed_sha256.size()),
                      SQLITE_TRANSIENT);
    // SQLITE_STATIC is enough for literals, which live as long as the program; -1 lets SQLite
    // measure up to the null.
    sqlite3_bind_text(statement, 9, row.state == FixityState::changed ? "changed" : "intact", -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 10, row.first_seen_ns);
    sqlite3_bind_int64(statement, 11, row.hash_recorded_ns);
    sqlite3_bind_int64(statement, 12, row.last_verified_ns);
    sqlite3_bind_text(statement, 13, row.version.data(), static_cast<int>(row.version.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 14, row.with_preview ? 1 : 0);
    sqlite3_bind_text(statement, 15, row.status.data(), static_cast<int>(row.status.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 16, row.report.data(), static_cast<int>(row.report.size()), SQLITE_TRANSIENT);
    if (const int code = sqlite3_step(statement); code != SQLITE_DONE)
        fail(code);
    sqlite3_reset(statement);
    if (event) {
        statement = add_event_.get();
        sqlite3_reset(statement);
        sqlite3_bind_blob(statement, 1, event->path.data(), static_cast<int>(event->path.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, event->at_ns);
        // No earlier hash is stored as NULL, and column_text turns it back into an empty string in
        // history().
        if (event->old_sha256.empty())
            sqlite3_bind_null(statement, 3);
        else
            sqlite3_bind_text(statement, 3, event->old_sha256.data(), static_cast<int>(event->old_sha256.size()),
                              SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 4, event->new_sha256.data(), static_cast<int>(event->new_sha256.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 5, event->reason.data(), static_cast<int>(event->reason.size()),
                          SQLITE_TRANSIENT);
        if (const int code = sqlite3_step(statement); code != SQLITE_DONE)
            fail(code);
        sqlite3_reset(statement);
    }
}

// Uses a statement of its own, so `visit` may call lookup() during the walk. It is finalized even
// if `visit` throws. Paths are blobs and sort by byte value, with "B" before "a".
void Catalog::for_each(std::string_view status_word, const std::function<void(const CatalogRecord&)>& visit)
{
    Statement rows = prepare(std::string("SELECT ") + ROW_COLUMNS + " FROM files ORDER BY path");
    while (true) {
        const int code = sqlite3_step(rows.get());
        if (code == SQLITE_DONE)
            return;
        if (code != SQLITE_ROW)
            fail(code);
        if (!status_word.empty()) {
            // The filter looks at the status in place, so the report of a skipped row is never
            // copied. An empty word lets every row through.
            const auto* status = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 14));
            if (!status || !has_word(status, status_word))
                continue;
        }
        visit(read_row(rows.get()));
    }
}

std::uint64_t Catalog::changed_count()
{
    // The literal has to stay the same as the one write_row stores.
    Statement count = prepare("SELECT count(*) FROM files WHERE fixity = 'changed'");
    if (const int code = sqlite3_step(count.get()); code != SQLITE_ROW)
        fail(code);
    return static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 0));
}

std::uint64_t Catalog::row_count()
{
    Statement count = prepare("SELECT count(*) FROM files");
    if (const int code = sqlite3_step(count.get()); code != SQLITE_ROW)
        fail(code);
    return static_cast<std::uint64_t>(sqlite3_column_int64(count.get(), 0));
}

// Expects the path as it was recorded, and gives an empty list for one without events. Sorting by
// id gives the order of writing, even if the clock was set back between two events.
std::vector<FixityEvent> Catalog::history(std::string_view path)
{
    Statement events = prepare("SELECT path, at_ns, old_sha256, new_sha256, reason FROM fixity_events "
                               "WHERE path = ?1 ORDER BY id");
    sqlite3_bind_blob(events.get(), 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    std::vector<FixityEvent> found;
    while (true) {
        const int code = sqlite3_step(events.get());
        if (code == SQLITE_DONE)
            return found;
        if (code != SQLITE_ROW)
            fail(code);
        found.push_back({column_text(events.get(), 0), sqlite3_column_int64(events.get(), 1),
                         column_text(events.get(), 2), column_text(events.get(), 3), column_text(events.get(), 4)});
    }
}

// Rebuilds the path piece by piece without touching the disk, so the file need not exist.
// "/home//me/./a/" becomes "/home/me/a", and "/a/../b" stays as it is. An empty path gives the
// current folder.
std::string catalog_path_key(std::string_view path)
{
    std::string joined;
    if (!path.starts_with('/')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            joined = cwd;
        joined += '/';
    }
    joined += path;
    std::string key;
    key.reserve(joined.size());
    std::size_t at = 0;
    while (at < joined.size()) {
        const std::size_t end = std::min(joined.find('/', at), joined.size());
        const std::string_view piece = std::string_view(joined).substr(at, end - at);
        if (!piece.empty() && piece != ".") {
            key += '/';
            key += piece;
        }
        at = end + 1;
    }
    // Nothing is left when the path was only slashes and dots, such as "//.", which means the
    // root.
    return key.empty() ? "/" : key;
}

std::optional<std::string> window_catalog_path()
{
    if (const char* off = std::getenv("TAVREL_NO_CATALOG"); off && *off && std::string_view(off) != "0")
        return std::nullopt;
    // Only absolute values count, here and for HOME below: a relative one would put the catalog
    // somewhere else for each folder the program is started in.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/')
        return std::string(data_home) + "/tavrel/catalog.sqlite";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return std::nullopt;
    return std::string(home) + "/.local/share/tavrel/catalog.sqlite";
}

}  // namespace tavrel
