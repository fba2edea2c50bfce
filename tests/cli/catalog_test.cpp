#include "support/catalog_faults.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/ioctl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using catalog_faults::sql_text;

using catalog_faults::fill_up;
using catalog_faults::Mount;
using catalog_faults::set_immutable;

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome inspect(const QStringList& args, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
            std::function<void()> in_child = {}, const QStringList& program = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (in_child)
        process.setChildProcessModifier(in_child);
    if (program.isEmpty())
        process.start(TAVREL_BIN_DIR "/tavrel-inspect", args);
    else
        process.start(program.front(), program.mid(1) + QStringList{TAVREL_BIN_DIR "/tavrel-inspect"} + args);
    process.waitForFinished(180000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

std::vector<std::string> lines_of(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start))
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// The output as a run without a catalog prints it.
std::string without_fixity(const std::string& out)
{
    static const std::regex fixity(",\"Scan:Fixity\":\"[^\"]*\"");
    return std::regex_replace(out, fixity, "");
}

std::size_t count_of(const std::string& text, const std::string& piece)
{
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The committed fixtures and a few made here, each kind of outcome once:
// healthy and damaged formats, an empty file, a blocked one, an unsupported
// one, and names that are not UTF-8 or hold a newline and a backslash.
void write_fixtures(const TempDir& dir)
{
    fs::create_directories(dir.path("files"));
    for (const auto& entry : fs::recursive_directory_iterator(TAVREL_TEST_DATA)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().string().find("layering") == std::string::npos)
            fs::copy_file(entry.path(), dir.path("files/" + entry.path().parent_path().filename().string() + "-" + name));
    }
    dir.write("files/notes.txt", "plain text\nline two\n");
    dir.write("files/broken.json", "{\"a\":");
    dir.write("files/table.csv", "a,b\n1,2\n");
    dir.write("files/settings.toml", "title = \"x\"\n");
    dir.write("files/empty.txt", "");
    dir.write("files/setup.exe", "MZ");
    dir.write("files/no-extension", "bytes");
    dir.write("files/caf\xe9.txt", "latin-1 name\n");
    dir.write("files/back\\slash\nnewline.txt", "odd name\n");
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(QString::fromStdString(dir.path("files/picture.png")));
}

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TEST(CatalogRun, AnUntouchedFilePrintsWhatAFullReadingWithTheCatalogPrints)
{
    TempDir dir;
    write_fixtures(dir);
    const std::string files = dir.path("files");
    const std::string catalog = dir.path("catalog.sqlite");
    const Outcome plain = inspect({"--jobs", "3", "-r", q(files)});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::size_t file_count = lines_of(plain.out).size();
    ASSERT_GE(file_count, 30u);

    const Outcome first = inspect({"--jobs", "3", "--catalog", q(catalog), "-r", q(files)});
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(without_fixity(first.out), plain.out);
    // Every file here is read whole, so every one gets its row.
    EXPECT_EQ(count_of(first.out, "\"Scan:Fixity\":\"SHA-256 "), file_count);
    EXPECT_EQ(count_of(first.out, " recorded now\""), file_count);
    EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files"), std::to_string(file_count));

    // The same catalog, its rows marked as another version's: every file is
    // read again, and finds its hash unchanged.
    const std::string other = dir.path("other-version.sqlite");
    fs::copy_file(catalog, other);
    sql_text(other, "UPDATE files SET version = 'older'");
    const Outcome incremental = inspect({"--jobs", "3", "--catalog", q(catalog), "-r", q(files)});
    const Outcome full = inspect({"--jobs", "3", "--catalog", q(other), "-r", q(files)});
    const Outcome verified = inspect({"--jobs", "3", "--catalog", q(catalog), "--verify", "-r", q(files)});
    EXPECT_EQ(incremental.err + full.err + verified.err, "");
    EXPECT_EQ(count_of(incremental.out, ", unchanged\""), file_count);
    EXPECT_EQ(incremental.out, full.out);
    EXPECT_EQ(verified.out, full.out);
    EXPECT_EQ(without_fixity(incremental.out), plain.out);
    // Without the catalog nothing changed.
    EXPECT_EQ(inspect({"--jobs", "3", "-r", q(files)}).out, plain.out);
    // The rows a verification confirms carry its time; the others keep theirs.
    EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files WHERE last_verified_ns > first_seen_ns"),
              std::to_string(file_count));

    // With the preview as well, and the files named another way this time
    // (the media page names the file as given).
    const std::string previews = dir.path("previews.sqlite");
    const std::string previews_other = dir.path("previews-other.sqlite");
    inspect({"--jobs", "3", "--preview", "--catalog", q(previews), "-r", q(files)});
    fs::copy_file(previews, previews_other);
    sql_text(previews_other, "UPDATE files SET version = 'older'");
    const QString renamed = q(files + "/.");
    const Outcome stored_previews = inspect({"--jobs", "3", "--preview", "--catalog", q(previews), "-r", renamed});
    const Outcome new_previews = inspect({"--jobs", "3", "--preview", "--catalog", q(previews_other), "-r", renamed});
    EXPECT_NE(stored_previews.out.find("\"page\":\"media\",\"source\":\"" + files + "/./"), std::string::npos);
    EXPECT_EQ(stored_previews.out, new_previews.out);

    // The stored lines, and the hashes as sha256sum checks them, names that
    // are not UTF-8 or hold a newline included.
    const Outcome listed = inspect({"--catalog", q(catalog), "--list"});
    EXPECT_EQ(lines_of(listed.out).size(), file_count);
    EXPECT_NE(listed.out.find("\"file\":\"" + files + "/caf\xef\xbf\xbd.txt\""), std::string::npos);
    const Outcome manifest = inspect({"--catalog", q(catalog), "--manifest"});
    EXPECT_NE(manifest.out.find("  " + files + "/caf\xe9.txt\n"), std::string::npos);
    QProcess check;
    check.start("sha256sum", {"-c", "--quiet", "--strict"});
    check.write(QByteArray::fromStdString(manifest.out));
    check.closeWriteChannel();
    check.waitForFinished(60000);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
}

TEST(CatalogRun, SilentCorruptionIsFoundAndAnEditIsNot)
{
    TempDir dir;
    const std::string wav = dir.path("tone.wav");
    fs::copy_file(std::string(TAVREL_TEST_DATA) + "/media/tone.wav", wav);
    const std::string notes = dir.write("notes.txt", "first words\n");
    const std::string data = dir.write("data.json", "{\"k\":[1,2,3]}");
    const std::string catalog = dir.path("catalog.sqlite");
    const QStringList all{"--catalog", q(catalog), q(wav), q(notes), q(data)};
    ASSERT_EQ(inspect(all).status, 0);
    const std::string old_hash = sql_text(catalog, "SELECT sha256 FROM files WHERE path = CAST('" + wav + "' AS BLOB)");
    ASSERT_EQ(old_hash.size(), 64u);

    // 1 KiB of the samples zeroed in place, the modification time put back:
    // no format check can see it.
    struct stat before {};
    ASSERT_EQ(::stat(wav.c_str(), &before), 0);
    {
        const int fd = ::open(wav.c_str(), O_WRONLY);
        const std::string zeros(1024, '\0');
        ASSERT_GT(before.st_size, 3000);
        ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), static_cast<off_t>(before.st_size / 2)), 1024);
        ::close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, wav.c_str(), times, 0), 0);
    }
    // An ordinary edit: new bytes, a new modification time.
    dir.write("notes.txt", "second words\n");
    {
        const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, notes.c_str(), times, 0), 0);
    }
    const Outcome after = inspect(all);
    ASSERT_EQ(after.status, 0);
    EXPECT_EQ(after.err, "");
    const auto lines = lines_of(after.out);
    ASSERT_EQ(lines.size(), 3u);
    const std::string new_hash = sql_text(catalog, "SELECT observed_sha256 FROM files WHERE path = CAST('" + wav + "' AS BLOB)");
    ASSERT_NE(new_hash, old_hash);
    const std::string when = sql_text(catalog, "SELECT strftime('%Y-%m-%d %H:%M UTC', last_verified_ns / 1000000000, 'unixepoch') "
                                               "FROM files WHERE path = CAST('" + wav + "' AS BLOB)");
    EXPECT_NE(lines[0].find("\"Scan:Status\":\"CORRUPT ❌\",\"Analysis:Structure Matrix\":\"Audio streams verified. "
                            "Container atoms healthy.\",\"Scan:Fixity\":\"SHA-256 " + old_hash + " recorded "),
              std::string::npos) << lines[0];
    // The fixity row after the structure row, what the format check proved
    // after it, and the message last.
    EXPECT_NE(lines[0].find(", now " + new_hash + "\",\"Scan:Evidence\":\"Structure only: "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("\",\"Scan:ErrorMessage\":\"The content changed since " + when +
                            " while its size and modification time stayed the same (silent corruption): SHA-256 was " +
                            old_hash + ", is " + new_hash + "\"}}"),
              std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"Scan:Status\":\"HEALTHY ✅\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" recorded now, after the file was modified (was "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(", unchanged\",\"Scan:Evidence\":"), std::string::npos) << lines[2];

    // The verdict stays until the file is edited or repaired; the edit is
    // accepted from now on. The history keeps both hashes of each.
    const auto again = lines_of(inspect(all).out);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0], lines[0]);
    EXPECT_NE(again[1].find(", unchanged\",\"Scan:Evidence\":"), std::string::npos) << again[1];
    const auto damaged = lines_of(inspect({"--catalog", q(catalog), "--list", "--status", "CORRUPT"}).out);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_TRUE(damaged[0].starts_with("{\"file\":\"" + wav + "\"")) << damaged[0];
    const auto history = [&](const std::string& path) {
        return sql_text(catalog, "SELECT group_concat(reason, ',') FROM (SELECT reason FROM fixity_events WHERE path = CAST('" +
                                     path + "' AS BLOB) ORDER BY id)");
    };
    EXPECT_EQ(history(wav), "first seen,silent corruption");
    EXPECT_EQ(history(notes), "first seen,modified");
    EXPECT_EQ(history(data), "first seen");
    EXPECT_EQ(sql_text(catalog, "SELECT old_sha256 || ' ' || new_sha256 FROM fixity_events WHERE reason = 'silent corruption'"),
              old_hash + " " + new_hash);

    // Rot that leaves even the change time alone (a failing disk): only a
    // verification reads the file again and sees it. Simulated by the row
    // remembering other bytes.
    sql_text(catalog, "UPDATE files SET sha256 = '" + std::string(64, '0') + "', observed_sha256 = '" +
                                               std::string(64, '0') + "' WHERE path = CAST('" + data + "' AS BLOB)");
    const QStringList data_only{"--catalog", q(catalog), q(data)};
    EXPECT_NE(inspect(data_only).out.find("\"Scan:Status\":\"HEALTHY ✅\""), std::string::npos);
    EXPECT_NE(inspect(data_only + QStringList{"--verify"}).out.find("\"Scan:Status\":\"CORRUPT ❌\""), std::string::npos);
}

TEST(CatalogRun, AnInterruptedRunGoesOnWhereItStopped)
{
    for (const int signal : {SIGKILL, SIGINT}) {
        TempDir dir;
        constexpr int FILES = 100;
        for (int i = 0; i < FILES; ++i)
            dir.write("tavrel-test-hook-slow-40-" + std::to_string(1000 + i) + ".txt", "file " + std::to_string(i) + "\n");
        const TempDir elsewhere;  // not among the files read
        const std::string catalog = elsewhere.path("catalog.sqlite");
        // The test build's workers obey the slow files' hook.
        QProcess run;
        run.start(TAVREL_TEST_BIN_DIR "/tavrel-inspect", {"--jobs", "1", "--catalog", q(catalog), "-r", q(dir.root())});
        ASSERT_TRUE(run.waitForStarted());
        std::string printed;
        while (count_of(printed, "\n") < 70 && run.state() == QProcess::Running) {
            run.waitForReadyRead(30000);
            printed += run.readAllStandardOutput().toStdString();
        }
        ASSERT_EQ(run.state(), QProcess::Running) << "finished before it could be interrupted";
        ::kill(static_cast<pid_t>(run.processId()), signal);
        run.waitForFinished();
        const std::size_t seen = count_of(printed, "\n");
        ASSERT_LT(seen, static_cast<std::size_t>(FILES));

        EXPECT_EQ(sql_text(catalog, "PRAGMA integrity_check"), "ok");
        const std::size_t kept = std::stoul(sql_text(catalog, "SELECT count(*) FROM files"));
        // Killed, the run keeps what it committed, the first batch by its
        // 64th row at the latest; interrupted, it commits every row it has,
        // and a row is made before its line is printed.
        EXPECT_GE(kept, signal == SIGKILL ? 1u : seen) << signal;
        const Outcome resumed = inspect({"--jobs", "2", "--catalog", q(catalog), "-r", q(dir.root())});
        EXPECT_EQ(resumed.err, "");
        EXPECT_EQ(lines_of(resumed.out).size(), static_cast<std::size_t>(FILES));
        EXPECT_EQ(count_of(resumed.out, ", unchanged\""), kept) << signal;
        EXPECT_EQ(count_of(resumed.out, " recorded now\""), FILES - kept) << signal;
    }
}

TEST(CatalogRun, AFaultyCatalogIsSaidOnceAndTheScanCompletes)
{
    TempDir dir;
    fs::permissions(dir.root(), fs::perms(0755));
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back(dir.write("f" + std::to_string(100 + i) + ".txt", std::string(400, 'a' + i % 26) + "\n"));
    QStringList files;
    for (const auto& name : names)
        files << q(name);
    const Outcome plain = inspect(QStringList{"--jobs", "2"} + files);
    ASSERT_EQ(plain.status, 0);

    struct Case {
        std::string what;
        std::string message;
        std::function<std::string()> prepare;  // makes the catalog, returns its path
        std::function<void()> in_child;
        QStringList program;
        std::function<void()> after;
    };
    sqlite3* holder = nullptr;
    fs::create_directories(dir.path("full"));
    const Mount tmpfs(dir.path("full"), 256 * 1024);
    const auto made = [&](const std::string& name) {
        const std::string file = dir.path(name);
        inspect({"--catalog", q(file), q(names[0])});
        return file;
    };
    const bool root = ::geteuid() == 0;
    // Root writes whatever the mode says: the read-only catalog is made
    // immutable then, or, where the file system cannot, the run goes as
    // nobody (who must then reach the programs).
    bool read_only_as_nobody = false;
    std::string immutable_file;
    const std::vector<Case> cases = {
        {"corrupt", "file is not a database", [&] { return dir.write("corrupt.sqlite", std::string(16384, '\x5a')); }, {}, {}, {}},
        {"newer schema", "written by a newer version of this program (catalog schema 7, this one knows up to 2)",
         [&] {
             const std::string file = made("newer.sqlite");
             sql_text(file, "PRAGMA user_version = 7");
             return file;
         },
         {}, {}, {}},
        {"read-only", "attempt to write a readonly database",
         [&] {
             fs::create_directories(dir.path("ro"));
             fs::permissions(dir.path("ro"), fs::perms(0755));
             const std::string file = made("ro/catalog.sqlite");
             fs::permissions(file, fs::perms(0444));
             if (root && set_immutable(file, true)) {
                 immutable_file = file;
             } else {
                 fs::permissions(dir.path("ro"), fs::perms(0555));
                 read_only_as_nobody = root;
             }
             return file;
         },
         {}, {}, [&] {
             if (!immutable_file.empty())
                 set_immutable(immutable_file, false);
         }},
        // Another process holds the write lock past the busy timeout.
        {"locked", "database is locked",
         [&] {
             const std::string file = made("locked.sqlite");
             sqlite3_open(file.c_str(), &holder);
             sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
             return file;
         },
         {}, {}, [&] { sqlite3_close(holder); }},
        // The disk fills up. Where this test may mount (root), a small tmpfs
        // is filled for real; elsewhere the catalog may not grow beyond 40 kB
        // (a file-size limit, which SQLite sees as a failed write). Another
        // connection keeps the shared-memory index in place, so only the
        // rows meet the limit.
        tmpfs ? Case{"full disk", "database or disk is full",
                     [&] {
                         const std::string file = made("full/catalog.sqlite");
                         sqlite3_open(file.c_str(), &holder);
                         sqlite3_exec(holder, "SELECT count(*) FROM files", nullptr, nullptr, nullptr);
                         fill_up(dir.path("full/filler"), 8192);
                         return file;
                     },
                     {}, {}, [&] { sqlite3_close(holder); }}
              : Case{"full disk", "disk I/O error",
                     [&] {
                         const std::string file = made("limited.sqlite");
                         sqlite3_open(file.c_str(), &holder);
                         sqlite3_exec(holder, "SELECT count(*) FROM files", nullptr, nullptr, nullptr);
                         return file;
                     },
                     [] {
                         std::signal(SIGXFSZ, SIG_IGN);
                         const rlimit limit{40000, 40000};
                         ::setrlimit(RLIMIT_FSIZE, &limit);
                     },
                     {}, [&] { sqlite3_close(holder); }},
    };
    for (const Case& c : cases) {
        const std::string file = c.prepare();
        const std::string before = sql_text(file, "SELECT count(*) FROM files");
        const QStringList program = c.what == "read-only" && read_only_as_nobody
                                        ? QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                                        : c.program;
        const Outcome run = inspect(QStringList{"--jobs", "2", "--catalog", q(file)} + files,
                                QProcessEnvironment::systemEnvironment(), c.in_child, program);
        if (c.after)
            c.after();
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.err, "tavrel-inspect: catalog " + file + ": " + c.message + "; going on without it\n") << c.what;
        EXPECT_EQ(without_fixity(run.out), plain.out) << c.what;
        // Nothing half-written: the catalog is as it was, or holds whole
        // batches.
        if (c.what != "corrupt") {
            EXPECT_EQ(sql_text(file, "PRAGMA integrity_check"), "ok") << c.what;
            EXPECT_EQ(sql_text(file, "SELECT count(*) FROM files WHERE NOT json_valid(report)"), "0") << c.what;
        }
        if (c.what == "newer schema" || c.what == "read-only" || c.what == "locked") {
            EXPECT_EQ(sql_text(file, "SELECT count(*) FROM files"), before) << c.what;
        }
    }
    fs::permissions(dir.path("ro"), fs::perms(0755));
}

TEST(CatalogRun, TwoRunsShareOneCatalogUnderLoad)
{
    TempDir dir;
    constexpr int FILES = 240;
    QStringList first, second;
    for (int i = 0; i < FILES; ++i) {
        const QString name = q(dir.write("n" + std::to_string(1000 + i) + ".txt", "note " + std::to_string(i) + "\n"));
        if (i < FILES * 2 / 3)
            first << name;
        if (i >= FILES / 3)
            second << name;
    }
    const std::string catalog = dir.path("shared.sqlite");
    const QStringList options{"--jobs", "3", "--catalog", q(catalog)};
    for (int round = 0; round < 3; ++round) {
        // The second round verifies everything both runs recorded, the third
        // answers from the catalog, all while the other writes.
        const QStringList extra = round == 1 ? QStringList{"--verify"} : QStringList{};
        QProcess a, b;
        a.start(TAVREL_BIN_DIR "/tavrel-inspect", options + extra + first);
        b.start(TAVREL_BIN_DIR "/tavrel-inspect", options + extra + second);
        ASSERT_TRUE(a.waitForFinished(180000) && b.waitForFinished(180000));
        const std::string out_a = a.readAllStandardOutput().toStdString();
        const std::string out_b = b.readAllStandardOutput().toStdString();
        EXPECT_EQ(a.exitCode() + b.exitCode(), 0);
        EXPECT_EQ(a.readAllStandardError().toStdString() + b.readAllStandardError().toStdString(), "") << round;
        EXPECT_EQ(count_of(out_a, "\"Scan:Fixity\":\"SHA-256 "), static_cast<std::size_t>(first.size())) << round;
        EXPECT_EQ(count_of(out_b, "\"Scan:Fixity\":\"SHA-256 "), static_cast<std::size_t>(second.size())) << round;
        if (round > 0) {
            EXPECT_EQ(count_of(out_a + out_b, ", unchanged\""), static_cast<std::size_t>(first.size() + second.size()));
        }
    }
    EXPECT_EQ(sql_text(catalog, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sql_text(catalog, "SELECT count(*) FROM files"), std::to_string(FILES));
    // Every row holds the hash of its file's bytes.
    QProcess manifest, check;
    manifest.setStandardOutputProcess(&check);
    manifest.start(TAVREL_BIN_DIR "/tavrel-inspect", {"--catalog", q(catalog), "--manifest"});
    check.start("sha256sum", {"-c", "--quiet", "--strict"});
    ASSERT_TRUE(manifest.waitForFinished(60000) && check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

TEST(CatalogRun, OptionsThatNeedACatalog)
{
    for (const QStringList& args : {QStringList{"--verify", "x"}, QStringList{"--list"}, QStringList{"--manifest"},
                                    QStringList{"--catalog", "c", "--list", "x"},
                                    QStringList{"--catalog", "c", "--status", "CORRUPT", "x"}}) {
        const Outcome run = inspect(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(run.out, "");
    }
}
