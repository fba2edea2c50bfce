// The window as a desktop program: command-line files, the folder import,
// removing and rescanning rows, results that follow the file, names with
// hidden control characters, the status bar and the report export.

#include "app/file_table.h"
#include "app/file_stamp.h"
#include "app/elided_label.h"
#include "app/main_window.h"
#include "app/report_export.h"
#include "app/viewer_arguments.h"
#include "inspector/custom_tab_widget.h"
#include "inspector/visible_text.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"
#include "support/window_rows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTextEdit>
#include <QStatusBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// Drives a real main window, the built command-line programs and a few free functions over files
// written into temporary folders, and compares rows, result maps, labels and exported bytes with
// spelled-out expectations. Scans run in the background, so a test calls scan_waiting::settle
// after an import, a selection or a removal and only then reads the results. The result maps are
// keyed by a path's bytes as std::string while the rows show QString, and q() leads from the first
// to the second. Tests on the Rows fixture start from three scanned files; the others that need a
// window build their own. PrintTo makes a failed comparison print a QString as quoted text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using tavrel::MainWindow;
using window_rows::row_paths;
using window_rows::shown_tag;

// Decodes as UTF-8, so a byte that is not UTF-8 turns into a replacement character and the result
// no longer names the file on disk. For such names compare row_key or a map key instead.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Sets a file's modification time back to what it was, so that only its
// size or content tells the change.
void set_mtime(const std::string& path, const struct timespec& when)
{
    // utimensat takes the access time first and the modification time second; both get the same
    // value. The inode's change time cannot be set this way, and the call itself moves it to now.
    const struct timespec times[2] = {when, when};
    // ASSERT_EQ needs a void function and leaves only this helper: the calling test goes on after
    // a failure.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Keeps the nanoseconds, so that handing the result to set_mtime restores the exact time and not
// just the second.
struct timespec mtime_of(const std::string& path)
{
    // Zeroed first, so a failed stat yields time zero and not an indeterminate value.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtim;
}

// Changes the current folder of the whole process for as long as the object lives, so that
// relative names resolve below it. Declare it after the TempDir it points into: it is then
// destroyed first, and the process has left the folder before the TempDir goes.
class WorkingFolder {
public:
    // saved_ is initialised before the body runs, so it holds the folder from before the change.
    explicit WorkingFolder(const QString& folder) : saved_(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

TEST(CommandLine, QtKeepsItsOptionsTheRestAreFilesAfterTheSeparatorAnything)
{
    // Strings and not literals, because argv needs writable char pointers and data() gives them.
    std::string words[] = {"tavrel-viewer", "a.txt", "-style", "fusion", "--", "-b.txt", "--"};
    char* argv[std::size(words)];
    for (std::size_t i = 0; i < std::size(words); ++i)
        argv[i] = words[i].data();
    const tavrel::ViewerArguments split =
        tavrel::split_viewer_arguments(static_cast<int>(std::size(words)), argv);
    // The four words before the first "--": the program name, a.txt, -style and fusion. The vector
    // has a fifth entry, the null pointer that closes an argv.
    EXPECT_EQ(split.qt_argc, 4);
    ASSERT_EQ(split.qt_argv.size(), 5u);
    // Both sides are char pointers, so this compares addresses: the split passes on the caller's
    // words and copies none of their text.
    EXPECT_EQ(split.qt_argv[3], argv[3]);
    EXPECT_EQ(split.qt_argv[4], nullptr);
    // Only the first "--" separates. The second one comes after it and is therefore a file name
    // like -b.txt.
    EXPECT_EQ(split.after_separator, (std::vector<std::string>{"-b.txt", "--"}));

    // left_by_qt stands for the words that remain once Qt has taken its own options, without the
    // program name.
    struct Case {
        std::vector<std::string> left_by_qt;
        std::vector<std::string> files;
        std::string unknown;
    };
    // The files are the remaining words followed by those after the separator. One unknown option
    // empties the whole list, even of a.txt, which stands before it.
    const Case cases[] = {
        {{"a.txt", "b.txt"}, {"a.txt", "b.txt", "-b.txt", "--"}, ""},
        {{"a.txt", "--frobnicate"}, {}, "--frobnicate"},
        {{"-"}, {"-", "-b.txt", "--"}, ""},  // "-" is a name, not an option
    };
    for (const Case& c : cases) {
        // A leftover value from the caller must be overwritten: the cases without an unknown
        // option expect an empty string here.
        std::string unknown = "stale";
        EXPECT_EQ(tavrel::viewer_files(c.left_by_qt, split.after_separator, unknown), c.files);
        EXPECT_EQ(unknown, c.unknown);
    }
}

// unknown_viewer_option looks at the raw words, so it has to know which of Qt's options take a
// value. After "-style", the word "fusion" is skipped, a.txt is a file and -x is the first word to
// report.
TEST(CommandLine, UnknownOptionsAreFoundBeforeQtStartsQtsOwnArePassed)
{
    struct Case {
        std::vector<std::string> words;
        std::string unknown;
    };
    // An empty expectation means that nothing is unknown. Qt's options come here with one dash and
    // with two, with the value joined by "=" and as a word of its own, and with no value at all,
    // as -reverse.
    const Case cases[] = {
        {{"tavrel-viewer", "--bogus"}, "--bogus"},
        {{"tavrel-viewer", "-style", "fusion", "a.txt", "-x"}, "-x"},
        {{"tavrel-viewer", "-style=fusion", "--platform", "offscreen", "-reverse", "a.txt"}, ""},
        // An option's value is never taken for an option.
        {{"tavrel-viewer", "-title", "-looks-like-one", "b.txt"}, ""},
        {{"tavrel-viewer", "-", "a.txt"}, ""},
    };
    // Each case is copied because data() must give writable characters. argv only points into
    // c.words and gets no closing null pointer, so the function has nothing but argc to stop by.
    for (Case c : cases) {
        std::vector<char*> argv;
        for (std::string& word : c.words)
            argv.push_back(word.data());
        EXPECT_EQ(tavrel::unknown_viewer_option(static_cast<int>(argv.size()), argv.data()), c.unknown)
            << c.words[1];
    }
}

// Without a display Qt would end the process before the option was looked
// at; the usage answer comes first.
TEST(CommandLine, AnUnknownOptionWithoutADisplayGetsTheUsageAndStatusTwo)
{
    QProcess viewer;
    // Starts from the full environment, so that the program still finds its libraries, and takes
    // out only what could give it a display. QT_QPA_PLATFORM goes too: a value such as "offscreen"
    // would let Qt start without one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    viewer.setProcessEnvironment(environment);
    viewer.start(TAVREL_BIN_DIR "/tavrel-viewer", {"--bogus"});
    // Also false when the program could not be started, so a missing binary ends the test here and
    // not at the comparisons below.
    ASSERT_TRUE(viewer.waitForFinished(60000));
    // The exit code means something only after a normal exit; a process that Qt aborted would show
    // up here as a crash.
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 2);
    EXPECT_EQ(viewer.readAllStandardError(), "tavrel-viewer: unknown option --bogus\nTry 'tavrel-viewer --help'.\n");
    EXPECT_EQ(viewer.readAllStandardOutput(), "");
}

// Six arguments give four rows: the folder is replaced by the one file in it, and missing.txt and
// gone.csv add no row but are counted in the status bar.
TEST(CommandLine, FilesAreImportedLikeADropAndTheMissingOnesCounted)
{
    TempDir dir;
    const std::string a = dir.write("a.txt", "abc");
    const std::string b = dir.write("b.json", "[1]");
    std::filesystem::create_directory(dir.path("folder"));
    const std::string inside = dir.write("folder/inside.txt", "in");
    // Bytes that are no UTF-8: the row keeps them, so the file is found.
    const std::string latin1 = dir.write("caf\xe9.txt", "latin-1 name");
    // Lets the relative arguments resolve; data for b and gone.csv is given as full paths, so both
    // kinds are covered.
    const WorkingFolder here(q(dir.root()));
    MainWindow window;
    window.ingest_arguments({"a.txt", b, "folder", "missing.txt", dir.path("gone.csv"), "caf\xe9.txt"});
    scan_waiting::settle(window);
    // A folder named on the command line brings the files below it.
    EXPECT_EQ(row_paths(window), (QStringList{q(a), q(b), q(inside), q(latin1)}));
    // In the decoded path the byte E9 has become a replacement character. The key still has the
    // byte, and only with it can the file be opened.
    EXPECT_EQ(window.file_list->row_key(3), latin1);
    // Nothing was selected by hand: the import itself makes the first row current and shows its
    // tags.
    EXPECT_EQ(window.file_list->currentRow(), 0);
    EXPECT_EQ(shown_tag(window, "FILE", "FileName"), "a.txt");
    EXPECT_EQ(window.statusBar()->currentMessage(), "2 files named on the command line do not exist");
    EXPECT_EQ(window.lbl_file_count->text(),
              QString::fromUtf8("4 files \u00B7 4 healthy \u00B7 0 damaged or failed \u00B7 0 not checked"));
    window.file_list->setCurrentRow(3);
    scan_waiting::settle(window);
    // The status carries a mark after the word, so only the seven letters of HEALTHY are compared.
    // at() throws if the results were stored under anything but the raw bytes.
    EXPECT_EQ(window.files_integrity.at(latin1).find("Scan:Status")->substr(0, 7), "HEALTHY");
}

// Folders are walked but get no row of their own, while a link to a folder is an entry like a
// file. The order is that of the full paths, so b/deep/c.csv comes before b/link.txt and
// linked_dir after everything in b.
TEST(ImportFolder, EveryEntryBelowSortedLinksNotFollowedSpecialFilesListed)
{
    TempDir dir;
    const std::string root = dir.path("tree");
    std::filesystem::create_directories(root + "/b/deep");
    std::filesystem::create_directories(dir.path("elsewhere"));
    dir.write("elsewhere/outside.txt", "x");
    dir.write("tree/z.txt", "z");
    dir.write("tree/a.png", "not really");
    dir.write("tree/b/deep/c.csv", "a,b\n");
    // Its target lies outside the imported tree, so a walk that followed the link would bring in
    // outside.txt.
    std::filesystem::create_directory_symlink(dir.path("elsewhere"), root + "/linked_dir");
    std::filesystem::create_symlink(root + "/z.txt", root + "/b/link.txt");
    ASSERT_EQ(::mkfifo((root + "/b/pipe.ts").c_str(), 0600), 0);

    const QStringList expected{q(root + "/a.png"), q(root + "/b/deep/c.csv"),
                               q(root + "/b/link.txt"), q(root + "/b/pipe.ts"),
                               q(root + "/linked_dir"), q(root + "/z.txt")};
    std::vector<std::string> expected_keys;
    // The keys are the file name's bytes, so the expected QStrings are encoded the way Qt encodes
    // names for the file system.
    for (const QString& path : expected)
        expected_keys.push_back(QFile::encodeName(path).toStdString());
    // The walk is checked alone first; the window below must then list the same entries in the
    // same order.
    EXPECT_EQ(tavrel::entries_below(root), expected_keys);

    MainWindow window;
    window.ingest_folder(q(root));
    scan_waiting::settle(window);
    EXPECT_EQ(row_paths(window), expected);
    // The FIFO is listed; nothing opened it (a reader would block here).
    EXPECT_EQ(window.files_integrity.at(root + "/b/pipe.ts").find("Scan:Status") != nullptr, true);
    // The link is listed as itself, and neither the engines nor the preview
    // read what it points at.
    const std::string refusal = "Not a regular file: a symbolic link; its content is not read.";
    const tavrel::TagMap& link = window.files_metadata.at(root + "/b/link.txt");
    // Type and permissions are those of the link itself, hence the leading "l".
    EXPECT_EQ(*link.find("File:FilePermissions"), "lrwxrwxrwx");
    // A link's size is the length of the path it points at. The target z.txt holds a single byte,
    // so "1 B" would mean that the link had been followed.
    EXPECT_EQ(*link.find("File:FileSize"), std::to_string((root + "/z.txt").size()) + " B");
    // A character count could only come from reading the target's text.
    EXPECT_EQ(link.find("Text:CharCount"), nullptr);
    EXPECT_EQ(*link.find("ParserError:Text"), refusal);
    EXPECT_EQ(*window.files_integrity.at(root + "/b/link.txt").find("Scan:ErrorMessage"), refusal);
    // Row 2 is b/link.txt in the sorted order above.
    window.file_list->setCurrentRow(2);
    scan_waiting::settle(window);
    EXPECT_EQ(window.tabs->lbl_status_screen->text().toStdString(), "No preview available: " + refusal);
}

// Names without a dot can be picked in the import dialog too.
TEST(ImportDialog, FilterShowsNamesWithAndWithoutADot)
{
    TempDir dir;
    for (const char* name : {"Makefile", "README", "photo.jpg", ".gitignore"})
        dir.write(name, "x");
    QFileDialog dialog(nullptr, "Select Files for Inspection", q(dir.root()),
                       tavrel::IMPORT_FILE_FILTER);
    // The desktop's own dialog has no Qt widgets inside; the list view below is found only in the
    // dialog that Qt draws.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly);
    // .gitignore counts as hidden, and without this flag the directory filter would drop it before
    // the name filter is tried.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    // The object name Qt gives the list inside its own dialog.
    auto* view = dialog.findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    // Reads the names the view has at this moment. They are sorted by character code, so the
    // expected order is the dot, then capitals, then small letters.
    const auto shown = [&] {
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int i = 0; i < view->model()->rowCount(root); ++i)
            names << view->model()->index(i, 0, root).data().toString();
        names.sort();
        return names;
    };
    // The dialog's file model fills while events are processed, so the names arrive some time
    // after show(). When the ten seconds run out the loop just ends, and the comparison below
    // prints what was there.
    QDeadlineTimer deadline(10000);
    while (shown().size() < 4 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown(), (QStringList{".gitignore", "Makefile", "README", "photo.jpg"}));
}

// A tree of nothing but folders and a path that does not exist get the same message, and neither
// leaves a row behind.
TEST(ImportFolder, EmptyOrUnreadableFolderSaysSo)
{
    TempDir dir;
    // The inner folder makes the tree not quite empty: it must not count as a file found.
    std::filesystem::create_directories(dir.path("empty/inner"));
    for (const std::string& folder : {dir.path("empty"), dir.path("missing")}) {
        // A new window for each folder, so that the message cannot be left over from the round
        // before.
        MainWindow window;
        window.ingest_folder(q(folder));
        scan_waiting::settle(window);
        EXPECT_EQ(window.file_list->count(), 0);
        EXPECT_EQ(window.statusBar()->currentMessage(), "No files found below " + q(folder));
    }
}

// Three scanned text files of 3, 5 and 1 bytes in rows 0, 1 and 2. Members are destroyed in
// reverse order, so the window goes before the folder that holds its files.
class Rows : public ::testing::Test {
protected:
    // Leaves the window settled with row 0 shown; tests read its tags without selecting it first.
    void SetUp() override
    {
        a = dir.write("a.txt", "abc");
        b = dir.write("b.txt", "hello");
        c = dir.write("c.txt", "z");
        window.ingest_files({q(a), q(b), q(c)});
        scan_waiting::settle(window);
    }

    // Makes the row both current and the only one selected, since actions work on the selection
    // and the panel shows the current file. It then waits for the scan that a changed file starts.
    void select(int row)
    {
        window.file_list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        scan_waiting::settle(window);
    }

    TempDir dir;
    // Full paths, which are also the keys of the window's result maps.
    std::string a, b, c;
    MainWindow window;
};

TEST_F(Rows, KeysAndMenusNameTheActions)
{
    struct Case {
        QAction* action;
        QKeySequence keys;
    };
    const Case cases[] = {
        {window.act_import_files, QKeySequence("Ctrl+O")},
        {window.act_import_folder, QKeySequence("Ctrl+Shift+O")},
        {window.act_remove, QKeySequence(Qt::Key_Delete)},
        {window.act_quit, QKeySequence("Ctrl+Q")},
        {window.act_rescan, QKeySequence(Qt::Key_F5)},
    };
    // Inside this loop c is the case and hides the fixture's path of the same name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action->text().toStdString());
        EXPECT_EQ(c.action->shortcut(), c.keys);
    }
    // Delete acts on the list, not inside an edited table cell.
    EXPECT_TRUE(window.file_list->actions().contains(window.act_remove));
    EXPECT_EQ(window.act_remove->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(window.act_import_folder->text(), QString::fromUtf8("Import Folder…"));

    // The entries are compared in their order, without opening a menu.
    QStringList menu;
    for (const QAction* action : window.list_menu_actions())
        menu << action->text();
    EXPECT_EQ(menu, (QStringList{"Remove", "Rescan", "Copy path", "Open containing folder", "Verify contents"}));
    // With this policy Qt emits customContextMenuRequested for a right click, which leaves the
    // menu to the window.
    EXPECT_EQ(window.file_list->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(Rows, RemoveDropsTheRowAndItsResultsAndShowsTheNext)
{
    select(1);
    window.act_remove->trigger();
    scan_waiting::settle(window);
    // c.txt moves up from row 2 to row 1, so the current row number stays the same while the file
    // shown is another one.
    EXPECT_EQ(row_paths(window), (QStringList{q(a), q(c)}));
    // All three maps must forget the path; an entry left in one of them would outlive its row.
    EXPECT_FALSE(window.files_metadata.contains(b));
    EXPECT_FALSE(window.files_integrity.contains(b));
    EXPECT_FALSE(window.files_stamp.contains(b));
    EXPECT_EQ(window.file_list->currentRow(), 1);
    EXPECT_EQ(shown_tag(window, "FILE", "FileName"), "c.txt");
    EXPECT_EQ(window.lbl_current_path->text(), q(c));
    EXPECT_EQ(window.lbl_file_count->text(),
              QString::fromUtf8("2 files \u00B7 2 healthy \u00B7 0 damaged or failed \u00B7 0 not checked"));

    // Removed, a path can be imported again and is scanned anew.
    window.ingest_files({q(b)});
    scan_waiting::settle(window);
    // The path comes back at the end of the list, not at its old place between a and c.
    EXPECT_EQ(row_paths(window), (QStringList{q(a), q(c), q(b)}));
    EXPECT_TRUE(window.files_metadata.contains(b));
}

// The first row is removed three times, the rows below moving up each time, until the panel is
// back at the state with no file.
TEST_F(Rows, RemovingTheLastRowEmptiesThePanel)
{
    for (int i = 0; i < 3; ++i) {
        select(0);
        window.remove_selected_files();
        scan_waiting::settle(window);
    }
    EXPECT_EQ(window.file_list->count(), 0);
    EXPECT_TRUE(window.files_metadata.empty());
    EXPECT_EQ(window.tabs->tree_widget->topLevelItemCount(), 0);
    EXPECT_EQ(window.tabs->integrity_tree->topLevelItemCount(), 0);
    EXPECT_EQ(window.tabs->preview_stack->currentIndex(), 0);
    EXPECT_EQ(window.tabs->lbl_status_screen->text(), "Select a file to view its live content.");
    EXPECT_EQ(window.lbl_file_count->text(), "0 files");
    EXPECT_EQ(window.lbl_current_path->text(), "");
}

TEST_F(Rows, ChangedFileIsScannedAgainWhenSelected)
{
    EXPECT_EQ(shown_tag(window, "FILE", "FileSize"), "3 B");
    // Leave row 0 before the change, so that select(0) is a real change of the current row.
    // Selecting the row already shown would signal nothing.
    select(1);
    dir.write("a.txt", std::string(2000, 'x'));  // same inode, new size and time
    select(0);
    // 2000 bytes divided by 1024 are 1.953, shown with two decimals.
    EXPECT_EQ(shown_tag(window, "FILE", "FileSize"), "1.95 KB");
    EXPECT_EQ(*window.files_metadata.at(a).find("File:FileSize"), "1.95 KB");

    // Vanished: the scan of a missing file replaces the old results.
    select(1);
    std::filesystem::remove(a);
    select(0);
    EXPECT_EQ(*window.files_integrity.at(a).find("Scan:Status"), "CRITICAL FAILURE ❌");
    // The new results have no size, and shown_tag gives an empty text for a tag that is not there.
    EXPECT_EQ(shown_tag(window, "FILE", "FileSize"), "");

    // Another file put in its place, same size as before: a new inode.
    dir.write("a.txt", std::string(2000, 'y'));
    // Row 0 is still current, so going away and back is what makes the window look at the file
    // again.
    select(1);
    select(0);
    EXPECT_EQ(shown_tag(window, "FILE", "FileSize"), "1.95 KB");
}

TEST_F(Rows, UnchangedStampKeepsTheResultsRescanForcesANewScan)
{
    const std::string json = dir.write("d.json", "[1]");
    window.ingest_files({q(json)});
    scan_waiting::settle(window);
    select(3);
    ASSERT_EQ(*window.files_integrity.at(json).find("Scan:Status"), "HEALTHY ✅");
    // Same size, same inode, the old modification time: only F5 sees it.
    const struct timespec before = mtime_of(json);
    {
        // Opening for both reading and writing does not truncate, so the three bytes are
        // overwritten in place and inode and size stay. The inner block closes the stream before
        // the time is set back: a later flush would move the time again.
        std::fstream out(json, std::ios::in | std::ios::out | std::ios::binary);
        out.write("{[x", 3);
    }
    set_mtime(json, before);
    select(0);
    select(3);
    // The content is no longer JSON, yet the old verdict stands, because the stamp compared on
    // selection has not changed.
    EXPECT_EQ(*window.files_integrity.at(json).find("Scan:Status"), "HEALTHY ✅");
    // A rescan does not ask the stamp. It reads the file again and must keep the same row current.
    window.act_rescan->trigger();
    scan_waiting::settle(window);
    EXPECT_NE(*window.files_integrity.at(json).find("Scan:Status"), "HEALTHY ✅");
    EXPECT_EQ(window.file_list->currentRow(), 3);
}

// Builds the tooltip a path should have. Qt shows a tooltip that looks like markup as rich text,
// so the characters of the path have to be escaped; white-space:pre keeps runs of spaces and stops
// line breaks.
QString plain_tooltip(const QString& text)
{
    return "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>";
}

TEST_F(Rows, TooltipStatusBarAndCopyPathGiveTheFullPath)
{
    select(2);
    EXPECT_EQ(window.file_list->row_tooltip(2), plain_tooltip(q(c)));
    // A name that looks like markup is shown as its characters.
    const std::string markup = dir.write("<b>bold</b> & <i>.txt", "x");
    window.ingest_files({q(markup)});
    scan_waiting::settle(window);
    // Spelled out instead of built with plain_tooltip, so that the escaping is checked against
    // fixed text.
    EXPECT_EQ(window.file_list->row_tooltip(3),
              "<p style=\"white-space:pre\">" + q(dir.root()) + "/&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;.txt</p>");
    // Importing one more file does not move the selection: c is still the current file, and its
    // path is the one copied.
    EXPECT_EQ(window.lbl_current_path->text(), q(c));
    window.act_copy_path->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), q(c));
}

// Display and data are kept apart: what the window shows has the code points written out, while
// the result map and the row's path keep the name's real characters, without which the file could
// not be found.
TEST(HiddenControls, NamesShowThemAsCodePointsTheResultsKeepThem)
{
    struct Case {
        std::string name;
        QString shown;
    };
    // U+202E turns the direction of the text after it, so the first name would be drawn as
    // "invoiceexe.pdf" although it ends in .exe. The last case holds an accented and a Hebrew
    // letter, which must not be replaced.
    const Case cases[] = {
        {"invoice\u202Efdp.exe", QString::fromUtf8("invoice⟨U+202E⟩fdp.exe")},
        {"a\u2066b\u2069\u200Bc\u200Fd\u061C.txt",
         QString::fromUtf8("a⟨U+2066⟩b⟨U+2069⟩⟨U+200B⟩c⟨U+200F⟩d⟨U+061C⟩.txt")},
        {"\u202Aplain\u202C.txt", QString::fromUtf8("⟨U+202A⟩plain⟨U+202C⟩.txt")},
        {"caf\u00E9 \u05D0.txt", QString::fromUtf8("café א.txt")},  // letters stay as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write(c.name, "x");
        MainWindow window;
        window.ingest_files({q(path)});
        scan_waiting::settle(window);
        const QString row = window.file_list->row_text(0);
        // The row's text has something else before the name, so only its end is compared.
        EXPECT_TRUE(row.endsWith(" " + c.shown)) << row.toStdString();
        EXPECT_EQ(shown_tag(window, "FILE", "FileName"), c.shown);
        EXPECT_EQ(*window.files_metadata.at(path).find("File:FileName"), c.name);
        EXPECT_EQ(window.file_list->row_path(0), q(path));
        EXPECT_TRUE(window.file_list->row_tooltip(0).endsWith(c.shown.toHtmlEscaped() + "</p>"));
        // Nothing the window shows of the name hides or reorders text: the
        // raw JSON carries escapes (still the same JSON), the preview's
        // label the code points.
        const QString raw = window.tabs->raw_text_edit->toPlainText();
        const QString label = window.tabs->lbl_status_screen->text();
        // Going through UTF-16 units is enough here: the control characters in these names all fit
        // in one unit.
        for (const QString& text : {raw, label, window.lbl_current_path->text()})
            for (const QChar unit : text)
                EXPECT_FALSE(tavrel::is_hidden_control(unit.unicode())) << text.toStdString();
        if (c.name.find("\u202E") != std::string::npos) {
            EXPECT_TRUE(raw.contains("invoice\\u202efdp.exe")) << raw.toStdString();
            EXPECT_TRUE(label.contains(c.shown)) << label.toStdString();
        }
    }
}

TEST(StatusBar, MapLinkWithoutABrowserIsReported)
{
    MainWindow window;
    QString asked;
    // Takes the place of the call that would start a browser; returning false reports that none
    // could be opened.
    window.tabs->open_url = [&asked](const QUrl& url) {
        asked = url.toString();
        return false;
    };
    // The lambda is called at once and only serves to build a map with a single tag.
    window.tabs->update_tags([] {
        tavrel::TagMap tags;
        tags.set("Location:GoogleMapsLink", "https://www.google.com/maps?q=1,2");
        return tags;
    }());
    // With one tag in the map, the first top item is its group and the group's first child is the
    // tag's row.
    QTreeWidgetItem* row = window.tabs->tree_widget->topLevelItem(0)->child(0);
    window.tabs->_handle_tree_double_click(row, 1);
    EXPECT_EQ(asked, "https://www.google.com/maps?q=1,2");
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "The map link could not be opened: no web browser is installed.");
}

// Standard output of the command-line inspector for `files`.
QByteArray inspect_output(const QStringList& files)
{
    QProcess process;
    // The "--" ends the options, so that no file name can be taken for one.
    process.start(TAVREL_BIN_DIR "/tavrel-inspect", QStringList{"--"} + files);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    return process.readAllStandardOutput();
}

// Opened without the Text flag, so line ends arrive as they were written and "\r\n" stays visible
// to the CSV test.
QByteArray file_bytes(const std::string& path)
{
    QFile in(q(path));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

// The window's report must equal the command-line program's output byte for byte. The files
// include one that is damaged and one whose name needs escaping in JSON.
TEST(Export, JsonLinesAreTheCommandLinesLines)
{
    TempDir dir;
    const QStringList files{q(dir.write("notes.txt", "one\ntwo\n")),
                            q(dir.write("data.json", "{\"a\": [1, 2]}")),
                            q(dir.write("table.csv", "a,b\n1,2\n")),
                            q(dir.write("broken.json", "{")),
                            q(dir.write("quote\"and\\back.bin", "\x01\x02"))};
    MainWindow window;
    window.ingest_files(files);
    scan_waiting::settle(window);
    const std::string target = dir.path("report.jsonl");
    // An empty string means success; otherwise the text says what went wrong.
    EXPECT_EQ(window.export_report(q(target)), "");
    const QByteArray written = file_bytes(target);
    // Each file has one line and the last one is ended too, so there are as many breaks as files.
    EXPECT_EQ(written.count('\n'), files.size());
    EXPECT_EQ(written, inspect_output(files));
}

TEST(Export, CsvHasOneRowPerFileAndQuotesWhereNeeded)
{
    TempDir dir;
    // The comma in the name forces quotes in the CSV. Spaces after the value are still valid JSON
    // and bring the size to 3 + 1497 = 1500 bytes, which is 1.46 KB.
    const std::string good = dir.write("a,b.json", "[1]" + std::string(1497, ' '));
    const std::string bad = dir.write("bad.json", "{");
    MainWindow window;
    window.ingest_files({q(good), q(bad)});
    scan_waiting::settle(window);
    // The capital extension must select CSV as well.
    const std::string target = dir.path("report.CSV");
    ASSERT_EQ(window.export_report(q(target)), "");
    const QList<QByteArray> lines = file_bytes(target).split('\n');
    ASSERT_EQ(lines.size(), 4);  // header, two rows, the empty rest after the last break
    // Lines end in "\r\n"; the split at "\n" leaves the "\r" on each of them.
    EXPECT_EQ(lines[0], "path,status,error,size,size_bytes,format,properties\r");
    // Only the path is quoted. The error field is empty, hence the two commas after the status.
    EXPECT_EQ(lines[1], "\"" + QFile::encodeName(q(good)) + "\",HEALTHY ✅,,1.46 KB,1500,json,JSON:RootType=array\r");
    EXPECT_TRUE(lines[2].startsWith(QFile::encodeName(q(bad)) + ",")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
    const tavrel::TagMap bad_report = window.files_integrity.at(bad);
    const std::string* error = bad_report.find("Scan:ErrorMessage");
    ASSERT_NE(error, nullptr);
    // Only the first ten bytes are looked for, since CSV quoting may change what follows in the
    // message.
    EXPECT_NE(lines[2].indexOf(QByteArray::fromStdString(*error).left(10)), -1) << lines[2].toStdString();
}

TEST(Export, ReportsWhatKeptItFromWriting)
{
    TempDir dir;
    MainWindow window;
    window.ingest_files({q(dir.write("a.txt", "a"))});
    scan_waiting::settle(window);
    // A missing folder is reported and not created, not even its first part.
    EXPECT_NE(window.export_report(q(dir.path("no/such/folder/report.jsonl"))), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path("no")));
}

// Only the last extension counts, in capitals or not, and JSON Lines is the answer for every other
// name tried here, even one without an extension.
TEST(Export, FormatFollowsTheExtension)
{
    using tavrel::ReportFormat;
    EXPECT_EQ(tavrel::report_format_for("r.csv"), ReportFormat::Csv);
    EXPECT_EQ(tavrel::report_format_for("R.Csv"), ReportFormat::Csv);
    EXPECT_EQ(tavrel::report_format_for("r.jsonl"), ReportFormat::JsonLines);
    EXPECT_EQ(tavrel::report_format_for("r.csv.txt"), ReportFormat::JsonLines);
    EXPECT_EQ(tavrel::report_format_for("report"), ReportFormat::JsonLines);
}

}  // namespace
