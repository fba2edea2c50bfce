// The window's catalog: stored results shown at once after a restart,
// "Verify contents" finding content that changed behind the file system's
// back, the switches that keep it off, a catalog that cannot be used, and
// the window sharing one catalog with a tavrel-inspect run.

#include "app/file_table.h"
#include "app/file_table_model.h"
#include "app/main_window.h"
#include "app/viewer_arguments.h"
#include "catalog/catalog.h"
#include "inspector/scan_service.h"
#include "support/catalog_faults.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using catalog_faults::sql_text;

namespace fs = std::filesystem;
using scan_waiting::run_until;
using scan_waiting::settle;
using tavrel::MainWindow;

QString q(const std::string& text) { return QString::fromStdString(text); }

// A file with no result and a result with no such tag give two different texts instead of an
// exception, so a failed comparison shows which of the two was missing.
std::string tag(const std::map<std::string, tavrel::TagMap>& results, const std::string& key, const std::string& name)
{
    const auto found = results.find(key);
    if (found == results.end())
        return "(no result)";
    const std::string* value = found->second.find(name);
    return value ? *value : "(none)";
}

std::string tag(const tavrel::FileResults& results, const std::string& key, const std::string& name)
{
    if (!results.contains(key))
        return "(no result)";
    // The tags are kept in a local of their own, so the pointer from find stays valid until its
    // text has been copied into the returned string.
    const tavrel::TagMap tags = results.at(key);
    const std::string* value = tags.find(name);
    return value ? *value : "(none)";
}

// The row is looked up by path at each call, so a test can name a file without knowing where the
// list has put it.
QString cell(const MainWindow& window, const std::string& key, int column)
{
    const int row = window.file_rows->row_of(key);
    return row < 0 ? QString("(no row)") : window.file_rows->index(row, column).data().toString();
}

// Overwrites bytes in place and gives the file its modification time back,
// as a failing disk or a stray write below the file system would leave it.
void damage_in_place(const std::string& path)
{
    // The times are taken before the file is opened for writing, since the write moves the
    // modification time. An ASSERT that fails here leaves this helper but not the test that called
    // it.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // One byte is replaced and none added: "plain text" becomes "Xlain text" and the size stays
    // the same. Without O_TRUNC the rest of the content survives.
    ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own folder, its
// own three files and no catalog. Two of the files are healthy; broken.json ends after its colon
// and is a syntax error. The counts the tests expect rest on this mix.
class CatalogWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // Settings of this test's own: tests run side by side, and one of
        // them turns the catalog off.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(dir.path("settings")));
        // Written after setPath, which does not reach QSettings objects that exist already. The
        // windows of a test read this value, so it is set outright instead of being left to a
        // default.
        QSettings().setValue("catalog/enabled", true);
        // Just a path; the file comes into being when a window, or another program, is given it.
        catalog = dir.path("catalog.sqlite");
        notes = dir.write("notes.txt", "plain text\nline two\n");
        table = dir.write("table.csv", "a,b\n1,2\n");
        broken = dir.write("broken.json", "{\"a\":");
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    std::vector<std::string> files() const { return {notes, table, broken}; }
    QStringList file_list() const { return {q(notes), q(table), q(broken)}; }

    TempDir dir;
    std::string catalog, notes, table, broken;
};

// Two windows, one after the other on the same catalog file, stand in for a restart. The inner
// block ends the first before the second opens, so whatever the second shows before its event loop
// runs can come from nowhere but the catalog.
TEST_F(CatalogWindow, AfterARestartTheStoredResultsAreShownAtOnceWithoutAReading)
{
    std::map<std::string, tavrel::TagMap> first_metadata, first_integrity;
    QString verified;
    {
        MainWindow window({}, {}, catalog);
        window.ingest_files(file_list());
        settle(window);
        // rfind with position 0 can match at the very start and nowhere else, so a result of 0
        // means the text begins with "SHA-256 ". The "(none)" of a missing tag gives npos and
        // fails.
        for (const std::string& file : files())
            EXPECT_EQ(tag(window.files_integrity, file, "Scan:Fixity").rfind("SHA-256 ", 0), 0u) << file;
        // A first reading has no earlier hash to compare with and says "recorded now"; the same
        // file in the second window has to say "unchanged".
        EXPECT_TRUE(tag(window.files_integrity, notes, "Scan:Fixity").ends_with(" recorded now"));
        verified = cell(window, notes, tavrel::VERIFIED_COLUMN);
        EXPECT_FALSE(verified.isEmpty());
        // After Modified; only the evidence follows it.
        EXPECT_EQ(tavrel::VERIFIED_COLUMN, tavrel::MODIFIED_COLUMN + 1);
        EXPECT_EQ(window.file_rows->headerData(tavrel::VERIFIED_COLUMN, Qt::Horizontal, Qt::DisplayRole), "Verified");
        EXPECT_EQ(tavrel::EVIDENCE_COLUMN, tavrel::VERIFIED_COLUMN + 1);
        EXPECT_EQ(window.file_rows->columnCount(), tavrel::EVIDENCE_COLUMN + 1);
        first_metadata = window.files_metadata.all();
        first_integrity = window.files_integrity.all();
    }
    // Three rows for three files: the broken one is stored too, so a failed verdict also survives
    // the restart.
    EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files"), "3");

    MainWindow window({}, {}, catalog);
    window.ingest_files(file_list());
    // Before the event loop has run once: no worker can have answered yet.
    for (const std::string& file : files()) {
        SCOPED_TRACE(file);
        // An ASSERT, because the next line reads the entry with at and needs it to be there.
        ASSERT_TRUE(window.files_metadata.contains(file));
        EXPECT_EQ(window.files_metadata.at(file), first_metadata.at(file));
        EXPECT_TRUE(tag(window.files_integrity, file, "Scan:Fixity").ends_with(", unchanged"));
        EXPECT_EQ(tag(window.files_integrity, file, "Scan:Status"), tag(first_integrity, file, "Scan:Status"));
        EXPECT_EQ(cell(window, file, tavrel::VERIFIED_COLUMN), verified);
        EXPECT_NE(cell(window, file, tavrel::VERDICT_COLUMN), QString::fromUtf8("Scanning\u2026"));
    }
    // The shown file's preview is the one reading left.
    EXPECT_LE(window.scan_service()->pending(), 1u);
    // notes.txt and table.csv are the 2 healthy ones, broken.json the 1 damaged. Stored verdicts
    // count like fresh ones, so none is left as not checked.
    EXPECT_EQ(window.lbl_file_count->text(),
              QString::fromUtf8("3 files \u00B7 2 healthy \u00B7 1 damaged or failed \u00B7 0 not checked"));
    settle(window);
}

TEST_F(CatalogWindow, VerifyContentsFindsSilentCorruptionAndAnUntouchedFileStaysIntact)
{
    {
        MainWindow window({}, {}, catalog);
        window.ingest_files(file_list());
        settle(window);
        // Done after settle, when the hash of the good content is on record. Damage done earlier
        // would itself be recorded as the content to compare with.
        damage_in_place(notes);
        // The stamp the window compares is unchanged: only a new hash tells.
        // Every listed file is verified, whichever row is selected.
        window.file_list->setCurrentRow(2);
        window.act_verify->trigger();
        settle(window);
        const std::string corrupt = "CORRUPT \u274C";
        EXPECT_EQ(tag(window.files_integrity, notes, "Scan:Status"), corrupt);
        EXPECT_EQ(tag(window.files_integrity, notes, "Scan:ErrorMessage").rfind("The content changed since ", 0), 0u);
        EXPECT_EQ(cell(window, notes, tavrel::VERDICT_COLUMN), q(corrupt));
        // Fixity and status are separate findings: broken.json is still a syntax error, yet its
        // bytes are the ones recorded, so it is unchanged and not CORRUPT.
        for (const std::string& file : {table, broken})
            EXPECT_TRUE(tag(window.files_integrity, file, "Scan:Fixity").ends_with(", unchanged")) << file;
        EXPECT_EQ(tag(window.files_integrity, broken, "Scan:Status"), "SYNTAX ERROR \u274C");
        // notes.txt has moved from healthy to damaged, which turns 2 and 1 into 1 and 2. The last
        // part names that same file again and adds nothing to the 3.
        EXPECT_EQ(window.lbl_file_count->text(),
                  QString::fromUtf8("3 files \u00B7 1 healthy \u00B7 2 damaged or failed \u00B7 0 not checked"
                                    " \u00B7 1 changed since verified"));
    }
    // The finding is kept: the next run says so without reading the file.
    MainWindow window({}, {}, catalog);
    window.ingest_files(file_list());
    EXPECT_EQ(tag(window.files_integrity, notes, "Scan:Status"), "CORRUPT \u274C");
    EXPECT_TRUE(window.lbl_file_count->text().endsWith(QString::fromUtf8(" \u00B7 1 changed since verified")));
    settle(window);
}

TEST_F(CatalogWindow, VerifyContentsWithoutACatalogSaysSo)
{
    // A window made without a catalog path has no hash on record, so verifying can do no more than
    // explain itself.
    MainWindow window;
    window.ingest_files({q(notes)});
    settle(window);
    window.act_verify->trigger();
    EXPECT_EQ(window.statusBar()->currentMessage(), "Verify contents needs the catalog, which is not in use");
    EXPECT_FALSE(window.files_integrity.at(notes).contains("Scan:Fixity"));
}

// Goes through the ways to do without a catalog in turn: the setting, the command line switch, the
// environment variable, and a window given no path. The steps build on each other: the setting
// turned off in the first block stays off until it is set again near the end.
TEST_F(CatalogWindow, TheSettingAndTheSwitchesKeepTheCatalogFileFromBeingMade)
{
    // The setting, through the menu's checkable action.
    {
        MainWindow window({}, {}, catalog);
        QAction* keep = window.act_keep_catalog;
        EXPECT_TRUE(keep->isCheckable() && keep->isChecked() && keep->isEnabled());
        EXPECT_TRUE(window.menuBar()->actions().front()->menu()->actions().contains(keep));
        // Triggering a checkable action flips it, here from on to off. The setting must be written
        // and this same window must let go of its catalog, without a restart.
        keep->trigger();
        EXPECT_FALSE(QSettings().value("catalog/enabled").toBool());
        EXPECT_FALSE(window.catalog_active());
    }
    // The first window was using the catalog, so its file may be there. It is removed so that the
    // check after the next block proves that the second window, though given the path, made none.
    fs::remove(catalog);
    {
        MainWindow window({}, {}, catalog);
        EXPECT_FALSE(window.act_keep_catalog->isChecked());
        window.ingest_files(file_list());
        settle(window);
        EXPECT_FALSE(window.files_integrity.at(notes).contains("Scan:Fixity"));
    }
    EXPECT_FALSE(fs::exists(catalog));

    // --no-catalog: taken out before Qt sees it, files after "--" untouched.
    std::string words[] = {"tavrel-viewer", "-style", "fusion", "--no-catalog", "a.txt", "--", "--no-catalog"};
    char* argv[std::size(words)];
    for (std::size_t i = 0; i < std::size(words); ++i)
        argv[i] = words[i].data();
    tavrel::ViewerArguments split = tavrel::split_viewer_arguments(static_cast<int>(std::size(words)), argv);
    EXPECT_TRUE(tavrel::take_viewer_switch(split, "--no-catalog"));
    // Of the seven words, five stand before "--"; taking the switch out leaves four: the program,
    // "-style", "fusion" and "a.txt". The pointers are those of argv with argv[3] left out, closed
    // by a null pointer that the count does not include.
    EXPECT_EQ(split.qt_argc, 4);
    EXPECT_EQ(split.qt_argv, (std::vector<char*>{argv[0], argv[1], argv[2], argv[4], nullptr}));
    EXPECT_EQ(split.after_separator, (std::vector<std::string>{"--no-catalog"}));
    EXPECT_TRUE(tavrel::unknown_viewer_option(split.qt_argc, split.qt_argv.data()).empty());
    // The one switch is gone by now, and the same word after "--" is a file's name, so a second
    // call finds nothing.
    EXPECT_FALSE(tavrel::take_viewer_switch(split, "--no-catalog"));

    // The variable: no catalog is named, so the window is given none.
    const QByteArray saved_xdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.path("data")));
    struct Case {
        const char* value;  // nullptr: unset
        bool named;
    };
    // Unset and "0" leave the catalog on; "1" and "yes" turn it off. The setting is still off from
    // the menu step, so the cases also show that the path is named without regard to it.
    for (const Case c : {Case{nullptr, true}, Case{"0", true}, Case{"1", false}, Case{"yes", false}}) {
        if (c.value)
            qputenv("TAVREL_NO_CATALOG", c.value);
        else
            qunsetenv("TAVREL_NO_CATALOG");
        EXPECT_EQ(tavrel::window_catalog_path(),
                  c.named ? std::optional<std::string>(dir.path("data/tavrel/catalog.sqlite")) : std::nullopt)
            << (c.value ? c.value : "unset");
    }
    // The last case leaves the variable at "yes", for which window_catalog_path is empty. It has
    // to be unset before the next block dereferences that result.
    qunsetenv("TAVREL_NO_CATALOG");
    QSettings().setValue("catalog/enabled", true);
    {
        // The window makes the folder for the catalog it is given.
        MainWindow window({}, {}, *tavrel::window_catalog_path());
        EXPECT_TRUE(window.catalog_active());
        EXPECT_TRUE(fs::exists(dir.path("data/tavrel/catalog.sqlite")));
    }
    {
        MainWindow window;
        EXPECT_FALSE(window.act_keep_catalog->isEnabled());
        EXPECT_FALSE(window.catalog_active());
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so each is put back as it was.
    if (saved_xdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved_xdg);
}

TEST_F(CatalogWindow, ACatalogThatCannotBeUsedIsSaidOnceAndTheScanGoesOn)
{
    // A second connection that some cases hold open while the window runs. The lambdas capture it
    // by reference, and each case that opens it closes it in its `after`.
    sqlite3* holder = nullptr;
    // `prepare` brings about the fault and may point `catalog` elsewhere, or clear it to say that
    // the fault cannot be made here. `after` undoes it and may be empty. `message` is the reason
    // the status bar must give.
    struct Case {
        std::string what;
        std::string message;
        std::function<void()> prepare;
        std::function<void()> after;
    };
    // Leaves behind a real catalog with one row, for table.csv, written by a window that has
    // closed again. The fault then meets an existing catalog, not one being made.
    const auto made = [&] {
        MainWindow window({}, {}, catalog);
        window.ingest_files({q(table)});
        settle(window);
    };
    const std::vector<Case> cases = {
        {"corrupt", "file is not a database", [&] { dir.write("catalog.sqlite", std::string(16384, '\x5a')); }, {}},
        {"newer schema", "written by a newer version of this program (catalog schema 9, this one knows up to 2)",
         [&] {
             made();
             sql_text(catalog, "PRAGMA user_version = 9");
         },
         {}},
        // Another process holds the write lock past the busy timeout.
        {"locked", "database is locked",
         [&] {
             // The catalog is made before the lock is taken, or this step would meet the lock
             // itself. BEGIN IMMEDIATE takes the write lock at once, and with no commit it is held
             // until the connection closes.
             made();
             sqlite3_open(catalog.c_str(), &holder);
             sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
         },
         [&] {
             sqlite3_close(holder);
             holder = nullptr;
         }},
    };
    // The window runs in this process, so the faults that need root (an
    // immutable file, a small file system of its own) are tried only where
    // it has them; the command line's tests cover the others' way.
    std::vector<Case> all = cases;
    const std::string main_catalog = catalog;
    fs::create_directories(dir.path("full"));
    const catalog_faults::Mount tmpfs(dir.path("full"), 256 * 1024);
    if (::geteuid() == 0) {
        all.push_back({"read-only", "attempt to write a readonly database",
                       [&] {
                           made();
                           if (!catalog_faults::set_immutable(catalog, true))
                               catalog.clear();
                       },
                       [&] {
                           if (!catalog.empty())
                               catalog_faults::set_immutable(catalog, false);
                       }});
    }
    if (tmpfs) {
        all.push_back({"full disk", "database or disk is full",
                       [&] {
                           // The path is switched first, so that the catalog is made on the small
                           // file system.
                           catalog = dir.path("full/catalog.sqlite");
                           made();
                           // Another connection keeps the shared-memory index in
                           // place, so only the rows meet the full disk.
                           sqlite3_open(catalog.c_str(), &holder);
                           // sqlite3_open does not read the file yet; it is this query that really
                           // connects. The filler comes last, since making the catalog and
                           // connecting both need room.
                           sqlite3_exec(holder, "SELECT count(*) FROM files", nullptr, nullptr, nullptr);
                           catalog_faults::fill_up(dir.path("full/filler"), 8192);
                       },
                       [&] {
                           sqlite3_close(holder);
                           holder = nullptr;
                       }});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // The case before may have changed the path, so each starts from the fixture's own, with
        // no file there. An immutable file could not be removed, which is why `after` clears that
        // flag.
        catalog = main_catalog;
        fs::remove(catalog);
        c.prepare();
        if (catalog.empty()) {
            ADD_FAILURE() << "the file system here has no immutable flag";
            continue;
        }
        // Counted after the fault is in place and before the window runs. The window scans three
        // files, so a batch that got through in part would show as a different number afterwards.
        const std::string rows_before = sql_text(catalog, "SELECT count(*) FROM files");
        {
            // Every note the status bar shows, however short its time.
            QStringList said;
            const auto keep_notes = [&said](MainWindow& window) {
                if (!window.statusBar()->currentMessage().isEmpty())
                    said << window.statusBar()->currentMessage();
                // The message already showing is taken first, because a note put up while the
                // window was being built came before this connection. `said` is declared ahead of
                // the window and outlives it, as the slot writes to it by reference.
                QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [&said](const QString& text) {
                    if (!text.isEmpty())
                        said << text;
                });
            };
            MainWindow window({}, {}, catalog);
            keep_notes(window);
            window.ingest_files(file_list());
            settle(window);
            // The lock is met when the batch is written, half a second on.
            EXPECT_TRUE(run_until([&] { return !said.isEmpty(); }));
            // The whole list is compared, so a second note, or the same one twice, fails as surely
            // as a wrong text.
            EXPECT_EQ(said, QStringList{q("Catalog " + catalog + ": " + c.message + "; going on without it")});
            EXPECT_FALSE(window.catalog_active());
            for (const std::string& file : files())
                EXPECT_TRUE(window.files_metadata.contains(file)) << file;
            EXPECT_EQ(tag(window.files_integrity, broken, "Scan:Status"), "SYNTAX ERROR \u274C");
            // Scanning goes on after the fault.
            window.file_list->setCurrentRow(0);
            window.act_rescan->trigger();
            settle(window);
            EXPECT_TRUE(window.files_metadata.contains(notes));
        }
        // Runs once the window is gone and before the catalog is looked at: the lock must be
        // released and the flag cleared first.
        if (c.after)
            c.after();
        // The corrupt file was never a database and cannot be queried. In the other cases the
        // catalog must come out whole, with the rows it had before.
        if (c.what != "corrupt") {
            EXPECT_EQ(sql_text(catalog, "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files"), rows_before);
        }
    }
    catalog = main_catalog;
}

// Both programs write the same 200 files' results into one catalog at the same time. The first
// round fills it from nothing; the second finds it full and makes both sides hash again.
TEST_F(CatalogWindow, TheWindowAndATavrelInspectRunShareOneCatalogUnderLoad)
{
    constexpr int FILES = 200;
    QStringList names;
    for (int i = 0; i < FILES; ++i)
        names << q(dir.write("n" + std::to_string(1000 + i) + ".txt", "note " + std::to_string(i) + "\n"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MainWindow window({}, {}, catalog);
        QProcess inspect;
        // The second round hashes everything again on both sides.
        inspect.start(TAVREL_BIN_DIR "/tavrel-inspect",
                      QStringList{"--jobs", "3", "--catalog", q(catalog)} +
                          (round == 1 ? QStringList{"--verify"} : QStringList{}) + names);
        window.ingest_files(names);
        if (round == 1)
            window.act_verify->trigger();
        settle(window);
        // Waited for because the exit code and the output are complete only after the end. A
        // program that could not start is also NotRunning, so it is the count of output lines that
        // proves it did its work.
        ASSERT_TRUE(run_until([&] { return inspect.state() == QProcess::NotRunning; }, 180000));
        EXPECT_EQ(inspect.exitCode(), 0);
        const std::string err = inspect.readAllStandardError().toStdString();
        EXPECT_EQ(err, "");
        const std::string out = inspect.readAllStandardOutput().toStdString();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), FILES);
        EXPECT_EQ(out.find("database is locked"), std::string::npos);
        EXPECT_TRUE(window.catalog_active());
        EXPECT_EQ(window.statusBar()->currentMessage(), "");
        for (const QString& name : names)
            EXPECT_EQ(tag(window.files_integrity, name.toStdString(), "Scan:Fixity").rfind("SHA-256 ", 0), 0u);
    }
    EXPECT_EQ(sql_text(catalog, "PRAGMA integrity_check"), "ok");
    // 200 rows and not 400 or more: both programs and both rounds share one row per file.
    EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files"), std::to_string(FILES));
    // No file was touched, so two sides verifying at once must not have recorded a change.
    EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files WHERE fixity <> 'intact'"), "0");
}

}  // namespace
