/*
 * Checks the catalog store and the fixity judgement that works on its rows. The catalog tests
 * write rows through one Catalog, close it, then read them back through a second one or a plain
 * SQLite connection, so what they compare has come from the file and not from memory. Rows gather
 * in a batch that other connections see only after commit. The fixity tests need no database: they
 * pass a stored row and a new reading to judge_fixity, then put its outcome into a report with
 * apply_fixity. Every test that needs files makes its own temporary directory, so none depends on
 * another.
 */
#include "catalog/catalog.h"
#include "catalog/fixity.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace tavrel;

namespace {

// A healthy row by default: the accepted and the observed hash are the same, and the status stands
// both in its own field and inside the report JSON. Tests change single fields afterwards.
CatalogRecord sample_row(std::string path, std::string status = "HEALTHY ✅")
{
    CatalogRecord row;
    row.path = std::move(path);
    row.identity = {2049, 1234567, 42, 1700000000123456789, 1700000000987654321};
    row.sha256 = row.observed_sha256 = std::string(64, 'a');
    // 1700000001 seconds is 2023-11-14 22:13:21 UTC, which is where the "2023-11-14 22:13 UTC" in
    // the fixity texts below comes from. Changing this number breaks those expected strings.
    row.first_seen_ns = row.hash_recorded_ns = row.last_verified_ns = 1700000001000000000;
    row.version = "0.1";
    row.status = std::move(status);
    // The status goes into the JSON unescaped, so one with a double quote or a backslash would
    // make the report invalid.
    row.report = R"({"file":"x","metadata":{},"integrity":{"Scan:Status":")" + row.status + "\"}}";
    return row;
}

// Runs SQL on a catalog file behind the store's back, as an analyst would.
void run_sql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message is copied and the connection closed before the code is asserted, because a
    // failed ASSERT returns from this function at once. It ends only this helper; the calling test
    // goes on.
    const std::string what = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << what;
}

std::string query_text(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    // Stays as the answer both when the SQL cannot be prepared and when it gives no row, so a
    // failed query shows up as a mismatch in the caller's comparison.
    std::string text = "(error)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // The text has been copied by now, as finalizing frees SQLite's buffer. The statement must go
    // first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

// Gives the message of the CatalogError thrown on opening, or an empty text if the file opens.
// Other exceptions pass through and fail the test.
std::string open_failure(const std::string& file)
{
    try {
        Catalog catalog(file);
    } catch (const CatalogError& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace

TEST(Catalog, RowsAndEventsSurviveReopeningWithAnyPathBytes)
{
    TempDir dir;
    const std::string file = dir.path("catalog.sqlite");
    const std::string latin1 = "/data/caf\xe9 \n\"x\".wav";  // not UTF-8, with a newline
    {
        // The scope closes this connection, so the lookups further down can only be answered from
        // the file.
        Catalog catalog(file);
        CatalogRecord row = sample_row(latin1);
        // As a signed 64-bit number these bits are -16; the lookup below must turn them back into
        // the same unsigned value.
        row.identity.device = 0xFFFFFFFFFFFFFFF0u;  // beyond int64: stored as its bits
        const FixityEvent first{latin1, row.first_seen_ns, {}, row.sha256, "first seen"};
        catalog.record(row, &first);
        // Without an event pointer the row is stored and no event is passed for its history.
        catalog.record(sample_row("/data/b.pdf", "CORRUPT ❌"));
        catalog.record(sample_row("/data/c.txt", "CORRUPT / EMPTY FILE ❌"));
        catalog.record(sample_row("/data/d.csv", "ENCODING ERROR ⚠️"));
        catalog.commit();
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Catalog catalog(file);
    const auto found = catalog.lookup(latin1);
    ASSERT_TRUE(found);
    // Built afresh rather than kept from the scope above. The device has to be set again, since
    // sample_row gives 2049.
    CatalogRecord expected = sample_row(latin1);
    expected.identity.device = 0xFFFFFFFFFFFFFFF0u;
    EXPECT_EQ(found->path, latin1);
    EXPECT_EQ(found->identity, expected.identity);
    EXPECT_EQ(found->sha256, expected.sha256);
    EXPECT_EQ(found->report, expected.report);
    EXPECT_EQ(found->state, FixityState::intact);
    EXPECT_FALSE(catalog.lookup("/data/caf\xc3\xa9 \n\"x\".wav"));  // the UTF-8 spelling is another path
    const auto events = catalog.history(latin1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, "first seen");
    EXPECT_EQ(events[0].old_sha256, "");

    // Whole words of the status, case ignored.
    const std::vector<std::pair<std::string, std::vector<std::string>>> filters = {
        {"corrupt", {"/data/b.pdf", "/data/c.txt"}},
        {"ERROR", {"/data/d.csv"}},
        {"HEALTHY", {latin1}},
        {"EMPTY", {"/data/c.txt"}},
        {"CORR", {}},
    };
    // The vectors are compared in order as well as content. "CORRUPT / EMPTY FILE" is found by two
    // of the words, while "CORR" finds nothing because it is only part of one.
    for (const auto& [word, paths] : filters) {
        std::vector<std::string> listed;
        catalog.for_each(word, [&](const CatalogRecord& row) { listed.push_back(row.path); });
        EXPECT_EQ(listed, paths) << word;
    }
    EXPECT_EQ(catalog.row_count(), 4u);
    // The report column is JSON that SQLite's own functions read.
    EXPECT_EQ(query_text(file, "SELECT count(*) FROM files WHERE "
                               "json_extract(report, '$.integrity.\"Scan:Status\"') = 'CORRUPT ❌'"),
              "1");
    // WAL mode is recorded in the database file itself, so even a new connection that never asked
    // for it reports it.
    EXPECT_EQ(query_text(file, "PRAGMA journal_mode"), "wal");
}

TEST(Catalog, ABatchNotCommittedLeavesNothing)
{
    TempDir dir;
    const std::string file = dir.path("catalog.sqlite");
    {
        Catalog catalog(file);
        catalog.record(sample_row("/kept"));
        catalog.commit();
        catalog.record(sample_row("/dropped"));
        // One, not two: the commit before emptied the batch, and only "/dropped" is waiting. The
        // end of the scope destroys the catalog with that row still uncommitted.
        EXPECT_EQ(catalog.batch_size(), 1u);
        // Another connection sees only what was committed.
        EXPECT_EQ(query_text(file, "SELECT group_concat(path) FROM files"), "/kept");
    }
    Catalog catalog(file);
    EXPECT_TRUE(catalog.lookup("/kept"));
    EXPECT_FALSE(catalog.lookup("/dropped"));
}

TEST(Catalog, MigratesTheFirstLayoutAndRefusesWhatItCannotRead)
{
    TempDir dir;
    // The first layout, as that version wrote it, with one row.
    const std::string old = dir.path("v1.sqlite");
    // This layout has with_preview but no column for the observed hash or the state, so the
    // migration has to supply both. The path is cast because SQLite never holds a text equal to a
    // blob, and a key stored as text would not be found by a blob lookup.
    run_sql(old, R"(
        CREATE TABLE files (path BLOB NOT NULL UNIQUE, device INTEGER NOT NULL, inode INTEGER NOT NULL,
          size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, sha256 TEXT NOT NULL,
          first_seen_ns INTEGER NOT NULL, hash_recorded_ns INTEGER NOT NULL, last_verified_ns INTEGER NOT NULL,
          version TEXT NOT NULL, with_preview INTEGER NOT NULL, status TEXT NOT NULL,
          report TEXT NOT NULL CHECK (json_valid(report)));
        CREATE TABLE fixity_events (id INTEGER PRIMARY KEY, path BLOB NOT NULL, at_ns INTEGER NOT NULL,
          old_sha256 TEXT, new_sha256 TEXT NOT NULL, reason TEXT NOT NULL);
        CREATE INDEX fixity_events_by_path ON fixity_events (path);
        INSERT INTO files VALUES (CAST('/old' AS BLOB), 1, 2, 3, 4, 5, 'abc', 6, 7, 8, '0.0', 0, 'HEALTHY ✅', '{}');
        PRAGMA user_version = 1;)");
    {
        Catalog catalog(old);
        const auto row = catalog.lookup("/old");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sha256, "abc");
        // Filled from the only hash the old row had, which makes the row intact.
        EXPECT_EQ(row->observed_sha256, "abc");
        EXPECT_EQ(row->state, FixityState::intact);
        // Writing must work on the migrated tables too, not just reading.
        catalog.record(sample_row("/new"));
        catalog.commit();
    }
    EXPECT_EQ(query_text(old, "PRAGMA user_version"), std::to_string(Catalog::SCHEMA_VERSION));
    // An empty catalog of the first layout too.
    const std::string empty = dir.path("empty-v1.sqlite");
    // Besides having no rows, this one lacks the index on fixity_events, so the migration must
    // manage without it.
    run_sql(empty, R"(CREATE TABLE files (path BLOB NOT NULL UNIQUE, device INTEGER NOT NULL, inode INTEGER NOT NULL,
          size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, sha256 TEXT NOT NULL,
          first_seen_ns INTEGER NOT NULL, hash_recorded_ns INTEGER NOT NULL, last_verified_ns INTEGER NOT NULL,
          version TEXT NOT NULL, with_preview INTEGER NOT NULL, status TEXT NOT NULL,
          report TEXT NOT NULL CHECK (json_valid(report)));
        CREATE TABLE fixity_events (id INTEGER PRIMARY KEY, path BLOB NOT NULL, at_ns INTEGER NOT NULL,
          old_sha256 TEXT, new_sha256 TEXT NOT NULL, reason TEXT NOT NULL);
        PRAGMA user_version = 1;)");
    {
        Catalog catalog(empty);
        catalog.record(sample_row("/first"));
        catalog.commit();
        EXPECT_EQ(catalog.row_count(), 1u);
    }

    // Long enough for whole pages but without SQLite's header, so the refusal is SQLite's own
    // message.
    const std::string garbage = dir.write("garbage.sqlite", std::string(8192, 'x'));
    EXPECT_EQ(open_failure(garbage), "file is not a database");
    const std::string newer = dir.path("newer.sqlite");
    // The table has none of the catalog's columns, so the version has to be what refuses it. The
    // expected text spells out "up to 2" and must be changed along with SCHEMA_VERSION.
    run_sql(newer, "CREATE TABLE files (x); PRAGMA user_version = 9;");
    EXPECT_EQ(open_failure(newer), "written by a newer version of this program (catalog schema 9, this one knows up to 2)");
    const std::string foreign = dir.path("foreign.sqlite");
    // Its user_version is 0, the same as in a brand-new file. What tells them apart is that a
    // table is already there.
    run_sql(foreign, "CREATE TABLE notes (text);");
    EXPECT_EQ(open_failure(foreign), "an SQLite database, but not a catalog of this program");
    // Refused catalogs are left as they were.
    EXPECT_EQ(query_text(newer, "PRAGMA user_version"), "9");
    EXPECT_EQ(query_text(foreign, "SELECT count(*) FROM sqlite_master"), "1");
}

TEST(Fixity, EachReadingAgainstItsRow)
{
    const std::string before(64, 'a'), after(64, 'b');
    CatalogRecord stored = sample_row("/f");
    // One day later: 86400 seconds with nine more digits for nanoseconds.
    const std::int64_t later = stored.last_verified_ns + 86400'000000000;
    // Size and modification time stay equal and only the change time moves, so different bytes
    // under this identity count as silent corruption. With the modification time moved as well, as
    // in edited, they count as an edit.
    FileIdentity touched_ctime = stored.identity;
    touched_ctime.ctime_ns += 5;
    FileIdentity edited = stored.identity;
    edited.mtime_ns += 1000;
    // The row as a check that found damage leaves it: the accepted hash is still before, and the
    // observed one is after.
    CatalogRecord damaged = stored;
    damaged.state = FixityState::changed;
    damaged.observed_sha256 = after;

    struct Case {
        const char* what;
        std::optional<CatalogRecord> row;
        FileIdentity identity;
        std::string hash;
        FixityVerdict verdict;
        std::string text;
        const char* event;  // nullptr: none
    };
    // The two damage cases differ only in the row. Against stored the damage is news and gets an
    // event; against damaged it is already on record, so the verdict repeats without one.
    const std::vector<Case> cases = {
        {"new file", std::nullopt, stored.identity, before, FixityVerdict::first_seen,
         "SHA-256 " + before + " recorded now", "first seen"},
        {"same bytes", stored, touched_ctime, before, FixityVerdict::unchanged,
         "SHA-256 " + before + " recorded 2023-11-14 22:13 UTC, unchanged", nullptr},
        {"bytes changed behind size and mtime", stored, touched_ctime, after, FixityVerdict::silent_corruption,
         "SHA-256 " + before + " recorded 2023-11-14 22:13 UTC, now " + after, "silent corruption"},
        {"the same damage again", damaged, touched_ctime, after, FixityVerdict::silent_corruption,
         "SHA-256 " + before + " recorded 2023-11-14 22:13 UTC, now " + after, nullptr},
        {"an edit", stored, edited, after, FixityVerdict::modified,
         "SHA-256 " + after + " recorded now, after the file was modified (was " + before + ")", "modified"},
        {"damage repaired", damaged, touched_ctime, before, FixityVerdict::restored,
         "SHA-256 " + before + " recorded 2023-11-14 22:13 UTC, unchanged", "restored"},
    };
    for (const Case& c : cases) {
        const FixityOutcome outcome = judge_fixity(c.row, "/f", c.identity, c.hash, later);
        EXPECT_EQ(outcome.verdict, c.verdict) << c.what;
        EXPECT_EQ(outcome.fixity_text, c.text) << c.what;
        EXPECT_EQ(outcome.event.has_value(), c.event != nullptr) << c.what;
        // A failed EXPECT does not stop the loop, so both sides are tested before the event is
        // read.
        if (outcome.event && c.event) {
            EXPECT_EQ(outcome.event->reason, c.event) << c.what;
        }
        EXPECT_EQ(outcome.row.identity, c.identity) << c.what;
        EXPECT_EQ(outcome.row.observed_sha256, c.hash) << c.what;
        // A damaged file keeps the hash it was accepted with, so the damage
        // is found again at every check; an edit is accepted.
        EXPECT_EQ(outcome.row.sha256, c.verdict == FixityVerdict::modified ? after : c.row ? before : c.hash)
            << c.what;
        // Holds both ways: damage sets the state to changed, and a repair takes it back.
        EXPECT_EQ(outcome.row.state == FixityState::changed, c.verdict == FixityVerdict::silent_corruption)
            << c.what;
    }
    const FixityOutcome rot = judge_fixity(stored, "/f", touched_ctime, after, later);
    EXPECT_EQ(rot.error_message, "The content changed since 2023-11-14 22:13 UTC while its size and modification "
                                 "time stayed the same (silent corruption): SHA-256 was " + before + ", is " + after);
    // The time of the last good check is kept, not moved to later, so the message goes on naming
    // when the content was last known to be right.
    EXPECT_EQ(rot.row.last_verified_ns, stored.last_verified_ns);
}

TEST(Fixity, TheRowTakesItsPlaceInTheReport)
{
    const auto keys = [](const TagMap& tags) {
        std::vector<std::string> names;
        for (const auto& [key, value] : tags)
            names.push_back(key + "=" + value);
        return names;
    };
    const auto build = [](std::vector<std::pair<std::string, std::string>> entries) {
        TagMap tags;
        for (auto& [key, value] : entries)
            tags.set(key, value);
        return tags;
    };
    FixityOutcome seen;
    seen.fixity_text = "F";
    struct Case {
        TagMap report;
        std::vector<std::string> expected;
    };
    // The row goes right after the structure row if there is one, otherwise before the error
    // message, otherwise at the end. A fixity row already in the report gets the new value and
    // keeps its place, even ahead of the structure row.
    const std::vector<Case> cases = {
        {build({{"System:Readability", "R"}, {"Scan:Status", "HEALTHY ✅"}, {"Analysis:Structure Matrix", "M"},
                {"Scan:Warning", "W"}}),
         {"System:Readability=R", "Scan:Status=HEALTHY ✅", "Analysis:Structure Matrix=M", "Scan:Fixity=F",
          "Scan:Warning=W"}},
        {build({{"Scan:Status", "CORRUPT ❌"}, {"Scan:ErrorMessage", "E"}}),
         {"Scan:Status=CORRUPT ❌", "Scan:Fixity=F", "Scan:ErrorMessage=E"}},
        {build({{"Scan:Status", "BLOCKED ⚠️"}, {"Scan:Analysis", "A"}}),
         {"Scan:Status=BLOCKED ⚠️", "Scan:Analysis=A", "Scan:Fixity=F"}},
        {build({{"Scan:Status", "HEALTHY ✅"}, {"Scan:Fixity", "old"}, {"Analysis:Structure Matrix", "M"}}),
         {"Scan:Status=HEALTHY ✅", "Scan:Fixity=F", "Analysis:Structure Matrix=M"}},
    };
    for (const Case& c : cases) {
        // apply_fixity changes the report in place, and the case is const.
        TagMap report = c.report;
        apply_fixity(report, seen);
        EXPECT_EQ(keys(report), c.expected);
    }
    FixityOutcome rot;
    rot.verdict = FixityVerdict::silent_corruption;
    rot.fixity_text = "F";
    rot.error_message = "The content changed";
    TagMap healthy = build({{"Scan:Status", "HEALTHY ✅"}, {"Analysis:Structure Matrix", "M"}});
    // Silent corruption overrides a healthy status and adds its message last.
    apply_fixity(healthy, rot);
    EXPECT_EQ(keys(healthy), (std::vector<std::string>{"Scan:Status=CORRUPT ❌", "Analysis:Structure Matrix=M",
                                                       "Scan:Fixity=F", "Scan:ErrorMessage=The content changed"}));
    // A status that had already failed is replaced too, but the earlier message is kept, joined on
    // behind the new one.
    TagMap failed = build({{"Scan:Status", "SYNTAX ERROR ❌"}, {"Scan:ErrorMessage", "bad token"}});
    apply_fixity(failed, rot);
    EXPECT_EQ(keys(failed), (std::vector<std::string>{
                                "Scan:Status=CORRUPT ❌", "Scan:Fixity=F",
                                "Scan:ErrorMessage=The content changed. The format check also failed: bad token"}));
}

TEST(Catalog, PathKeysAreAbsoluteWithoutDotSteps)
{
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(catalog_path_key("/a//b/./c"), "/a/b/c");
    EXPECT_EQ(catalog_path_key("./docs/x.pdf"), cwd + "/docs/x.pdf");
    // The ".." step stays. Folding it away by text alone can name another file when the directory
    // before it is a symbolic link.
    EXPECT_EQ(catalog_path_key("../x"), cwd + "/../x");
}
