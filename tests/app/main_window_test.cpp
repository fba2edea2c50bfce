/*
 * Drives a whole MainWindow from outside and reads back what a user would see. Files enter through
 * ingest_files or through drag events sent to the list's viewport; the checks then look at the
 * rows, the tabs, the status bar and the two result stores, files_metadata and files_integrity.
 * Both stores are keyed by the exact path text that was ingested. Results are not there as soon as
 * files are handed over, so scan_waiting::settle has to run between an action and the checks that
 * depend on it.
 */
#include "app/file_table.h"
#include "app/main_window.h"
#include "inspector/custom_tab_widget.h"
#include "support/window_rows.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QDir>
#include <QDropEvent>
#include <QIcon>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using tavrel::MainWindow;
using window_rows::row_paths;
using window_rows::row_texts;
using window_rows::shown_tag;

QString q(const std::string& text) { return QString::fromStdString(text); }

// The FileName tag in the tabs tells which file is on show, independently of the row that is
// current in the list.
QString shown_file_name(const MainWindow& window)
{
    return shown_tag(window, "FILE", "FileName");
}

TEST(MainWindow, FrameAndPanes)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Tavrel Metadata Viewer");
    EXPECT_EQ(window.size(), QSize(1350, 850));
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_EQ(window.add_btn->text(), QString::fromUtf8("\U0001F4C2 Import Files"));
    EXPECT_EQ(window.file_list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(window.file_list->acceptDrops());

    auto* splitter = window.centralWidget()->findChild<QSplitter*>();
    // The pointer is used on the next lines, so a missing splitter has to end the test here.
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 2);
    QWidget* left = splitter->widget(0);
    EXPECT_EQ(left->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(left->layout()->itemAt(0)->widget(), window.add_btn);
    // Below the button the list's filters, then the list.
    QLayout* filters = left->layout()->itemAt(1)->layout();
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->itemAt(0)->widget(), static_cast<QWidget*>(window.txt_name_filter));
    EXPECT_EQ(filters->itemAt(1)->widget(), static_cast<QWidget*>(window.cmb_verdict_filter));
    EXPECT_EQ(left->layout()->itemAt(3)->widget(), window.file_list);
    EXPECT_EQ(splitter->widget(1), window.tabs);
    // Shown, the splitter shares its width out in the proportion 350 : 1000.
    window.show();
    // The sizes are read only after show(), because the splitter shares out its width when it is
    // laid out.
    const QList<int> sizes = splitter->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // 350 / 1000 is 0.35. The tolerance absorbs rounding to whole pixels, and the sum checked next
    // stays below 1350 because the handle takes some of the width.
    EXPECT_NEAR(static_cast<double>(sizes[0]) / sizes[1], 0.35, 0.005);
    EXPECT_GT(sizes[0] + sizes[1], 1300);
    // Nothing has been ingested yet, so neither store may hold an entry.
    EXPECT_TRUE(window.files_metadata.empty());
    EXPECT_TRUE(window.files_integrity.empty());
}

TEST(MainWindow, IconDrawnAtBuildTimeIsLoadedFromBesideTheProgram)
{
    // The test programs live beside the build's icon.
    ASSERT_TRUE(QFileInfo::exists(QDir(TAVREL_BIN_DIR).filePath("icon.ico")));
    MainWindow window;
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    // The icon file holds several pictures, and each of these sizes has to be among them.
    for (const int side : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

TEST(MainWindow, InstalledTheIconComesFromTheIconTheme)
{
    // An installed program has no icon.ico beside it; the theme icon the
    // package puts in share/icons/hicolor is found instead.
    TempDir dir;
    // Saving an image does not create missing folders, so the whole path has to exist first.
    std::filesystem::create_directories(dir.path("icons/hicolor/48x48/apps"));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(q(dir.path("icons/hicolor/48x48/apps/tavrel-viewer.png")), "PNG"));
    // Qt reads this index to learn which folders a theme has and what size their icons are. The
    // stream is a temporary, so the file is closed and complete by the end of the statement,
    // before the lookup.
    std::ofstream(dir.path("icons/hicolor/index.theme"))
        << "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n";
    // The search paths and the theme name belong to the whole process, so they are kept here and
    // put back at the end for the tests that follow.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({q(dir.path("icons"))});
    QIcon::setThemeName("hicolor");
    // The folder given does not exist, so no icon.ico can be found there and the theme is the one
    // source left.
    const QIcon icon = tavrel::window_icon(q(dir.path("no-icon-here")));
    EXPECT_FALSE(icon.isNull());
    // The size matches the blue 48 by 48 picture saved above, which ties the icon to the temporary
    // theme.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}

// A path's text is its identity: the same text is never listed or read twice, while another
// spelling of the same file counts as a new entry.
TEST(MainWindow, IngestListsEachPathTextOnceAndRunsTheEnginesOnce)
{
    TempDir dir;
    const std::string a = dir.write("a.txt", "abc");
    const std::string b = dir.write("b.bin", "12345");
    MainWindow window;
    window.ingest_files({q(a)});
    scan_waiting::settle(window);
    ASSERT_EQ(window.files_metadata.at(a).find("File:FileSize") != nullptr, true);
    EXPECT_EQ(*window.files_metadata.at(a).find("File:FileSize"), "3 B");

    // A later change is not seen: the first ingestion's results stay.
    dir.write("a.txt", "abcdef");
    const std::string a_again = dir.root() + "/./a.txt";  // same file, another text
    // Four paths go in and two are new: a is already listed and appears twice here, b is new, and
    // a_again differs from a in its text. Together with the first batch that makes three rows.
    window.ingest_files({q(a), q(b), q(a), q(a_again)});
    scan_waiting::settle(window);

    EXPECT_EQ(row_texts(window),
              (QStringList{QString::fromUtf8("💻 a.txt"), QString::fromUtf8("⚙️ b.bin"),
                           QString::fromUtf8("💻 a.txt")}));
    EXPECT_EQ(window.file_list->row_path(2), q(a_again));
    EXPECT_EQ(*window.files_metadata.at(a).find("File:FileSize"), "3 B");
    // The second spelling was first read after the file had grown, so it reports 6 bytes while the
    // entry for a keeps its 3.
    EXPECT_EQ(*window.files_metadata.at(a_again).find("File:FileSize"), "6 B");
    ASSERT_EQ(window.files_metadata.size(), 3u);
    ASSERT_EQ(window.files_integrity.size(), 3u);
    // The sizes are equal, so finding each integrity key in files_metadata proves that both stores
    // hold the same paths.
    for (const auto& [key, report] : window.files_integrity.all()) {
        EXPECT_TRUE(window.files_metadata.contains(key));
        EXPECT_TRUE(report.contains("Scan:Status")) << key;
    }
}

TEST(MainWindow, RowsShowIconAndNameAsPlainCharacters)
{
    TempDir dir;
    MainWindow window;
    QStringList paths;
    // A name cannot hold a slash, so the markup here is tags without their ends.
    for (const char* name : {"clip.ts", "PHOTO.JPG", "Makefile", ".gitignore", "<b>x<i>.exe"})
        paths << q(dir.write(name, "x"));
    window.ingest_files(paths);
    scan_waiting::settle(window);
    EXPECT_EQ(row_texts(window),
              (QStringList{QString::fromUtf8("🎬 clip.ts"), QString::fromUtf8("🖼️ PHOTO.JPG"),
                           QString::fromUtf8("⚙️ Makefile"), QString::fromUtf8("⚙️ .gitignore"),
                           QString::fromUtf8("⚠️ <b>x<i>.exe")}));
    // Rows keep the order of ingestion, and each gives back the path exactly as it was passed in.
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(window.file_list->row_path(i), paths[i]);

    window.file_list->setCurrentRow(4);
    scan_waiting::settle(window);
    // The tabs must show the tags as characters too. Read as markup, they would vanish and leave
    // "x.exe".
    EXPECT_EQ(shown_file_name(window), "<b>x<i>.exe");
    EXPECT_EQ(window.tabs->integrity_tree->topLevelItem(0)->text(1),
              QString::fromUtf8("BLOCKED ⚠️"));
}

TEST(MainWindow, FirstBatchSelectsRowZeroLaterBatchesLeaveTheCurrentRow)
{
    TempDir dir;
    MainWindow window;
    // An empty batch has no row to select, so the current row stays at -1 and the next batch still
    // counts as the first.
    window.ingest_files({});
    scan_waiting::settle(window);
    EXPECT_EQ(window.file_list->currentRow(), -1);

    window.ingest_files({q(dir.write("one.txt", "1")), q(dir.write("two.txt", "2"))});
    scan_waiting::settle(window);
    EXPECT_EQ(window.file_list->currentRow(), 0);
    // In Qt the current row and the selected row are separate states, so both are checked.
    EXPECT_TRUE(window.file_list->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(shown_file_name(window), "one.txt");
    EXPECT_EQ(window.tabs->integrity_tree->topLevelItem(0)->text(0), "GLOBAL FILE INTEGRITY STATUS");
    EXPECT_TRUE(window.tabs->raw_text_edit->toPlainText().contains("one.txt"));

    // The current row is moved away from 0 first; otherwise a later batch that wrongly jumped back
    // to row 0 would go unnoticed.
    window.file_list->setCurrentRow(1);
    scan_waiting::settle(window);
    window.ingest_files({q(dir.write("three.txt", "3"))});
    scan_waiting::settle(window);
    EXPECT_EQ(window.file_list->currentRow(), 1);
    EXPECT_EQ(shown_file_name(window), "two.txt");

    // An emptied selection keeps the last file on show.
    window.file_list->clearSelection();
    EXPECT_EQ(shown_file_name(window), "two.txt");
    // With nothing selected, making another row current still has to bring its file into the tabs.
    window.file_list->setCurrentRow(2);
    scan_waiting::settle(window);
    EXPECT_EQ(shown_file_name(window), "three.txt");
}

TEST(MainWindow, PathThatVanishedIsStillListed)
{
    TempDir dir;
    MainWindow window;
    // The path is only put together here and no file is written, so the window gets a name with
    // nothing behind it.
    const std::string gone = dir.path("gone.pdf");
    window.ingest_files({q(gone)});
    scan_waiting::settle(window);
    EXPECT_EQ(row_texts(window), (QStringList{QString::fromUtf8("📄 gone.pdf")}));
    // The metadata entry exists but holds no tags, which is why at() succeeds and the tree stays
    // empty. The integrity store still gets its report.
    EXPECT_TRUE(window.files_metadata.at(gone).empty());
    EXPECT_EQ(window.tabs->tree_widget->topLevelItemCount(), 0);
    EXPECT_TRUE(window.files_integrity.contains(gone));
}

TEST(MainWindow, ClosingAcceptsTheEvent)
{
    MainWindow window;
    window.show();
    // close() returns whether the window accepted the close event.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

// Drops are delivered the way Qt delivers them: a drag enters the list's
// viewport, and only a drag that the list accepted there receives the drop.
class Drops : public ::testing::Test {
protected:
    // Returns whether the drop was accepted; `opening` is what the drag
    // carried when it entered, when that differs from what is dropped.
    bool drop(QMimeData& data, QWidget* target = nullptr, QMimeData* opening = nullptr)
    {
        // A scroll area takes drag events at its viewport, so events sent to the list itself would
        // miss the path a real drag takes.
        QWidget* viewport = target ? target : window.file_list->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, opening ? opening : &data,
                              Qt::LeftButton, Qt::NoModifier);
        // The enter event comes first because the answer to it decides whether the drop is taken.
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        // The answer is read as soon as the event returns; settling only serves the checks on rows
        // and tabs that callers make afterwards.
        const bool accepted = event.isAccepted();
        scan_waiting::settle(window);
        return accepted;
    }

    TempDir dir;
    MainWindow window;
};

TEST_F(Drops, KeepsLocalPathsThatExistInTheDropsOrder)
{
    const std::string file = dir.write("song.mp3", "ID3");
    // A folder exists as a local path, so it is kept and becomes a row like a file.
    std::filesystem::create_directory(dir.path("album.d"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(q(dir.path("missing.txt"))), QUrl("https://example.com/a.png"),
                  QUrl::fromLocalFile(q(dir.path("album.d"))), QUrl::fromLocalFile(q(file))});
    // Two of the four items are thrown away, yet the drop as a whole is accepted.
    EXPECT_TRUE(drop(data));
    EXPECT_EQ(row_texts(window),
              (QStringList{QString::fromUtf8("⚙️ album.d"), QString::fromUtf8("🎵 song.mp3")}));
    EXPECT_EQ(window.file_list->row_path(0), q(dir.path("album.d")));
    EXPECT_EQ(window.file_list->currentRow(), 0);
}

TEST_F(Drops, WithoutUrlsNothingHappens)
{
    // Such a drag is refused on entry; should a drop without URLs still
    // arrive, it changes nothing either.
    QMimeData data;
    // The text is the path of a real file, which shows that plain text is not taken for a path.
    data.setText(q(dir.write("a.txt", "a")));
    EXPECT_FALSE(drop(data));
    QMimeData opening;
    opening.setUrls({QUrl::fromLocalFile(q(dir.path("a.txt")))});
    // The drag enters with a URL and is let in, so the drop without URLs really reaches the list's
    // own check.
    EXPECT_FALSE(drop(data, nullptr, &opening));
    EXPECT_EQ(window.file_list->count(), 0);
}

TEST_F(Drops, AllDiscardedStillMakesRowZeroCurrent)
{
    window.ingest_files({q(dir.write("a.txt", "a")), q(dir.write("b.txt", "b"))});
    scan_waiting::settle(window);
    // No row is current from here on, so row 0 can only become current through the drop.
    window.file_list->setCurrentRow(-1);
    ASSERT_EQ(window.file_list->currentRow(), -1);
    // The tabs are emptied as well, so that seeing a.txt later proves the drop showed it again.
    window.tabs->update_tags({});

    QMimeData data;
    data.setUrls({QUrl("https://example.com/"), QUrl::fromLocalFile(q(dir.path("nope")))});
    // The drop carries URLs and is therefore accepted, although none of them leads to a local file
    // that exists.
    EXPECT_TRUE(drop(data));
    EXPECT_EQ(window.file_list->count(), 2);
    EXPECT_EQ(window.file_list->currentRow(), 0);
    EXPECT_EQ(shown_file_name(window), "a.txt");
}

TEST_F(Drops, DragsWithUrlsAreAcceptedOthersIgnored)
{
    QMimeData with_urls;
    // A web link is enough here: dragging asks only whether there are URLs, and which of them are
    // usable is decided at the drop.
    with_urls.setUrls({QUrl("https://example.com/")});
    QMimeData text_only;
    text_only.setText("plain");
    for (QMimeData* data : {&with_urls, &text_only}) {
        const bool wanted = data == &with_urls;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Both event types derive from QDropEvent, so one loop can send the enter and the move and
        // compare their answers.
        for (QDropEvent* event : {static_cast<QDropEvent*>(&enter), static_cast<QDropEvent*>(&move)}) {
            event->setAccepted(!wanted);  // start from the opposite answer
            QCoreApplication::sendEvent(window.file_list->viewport(), event);
            EXPECT_EQ(event->isAccepted(), wanted) << event->type();
        }
    }
    EXPECT_EQ(window.file_list->count(), 0);
}

TEST_F(Drops, ListOutsideAMainWindowIngestsNothing)
{
    // The table has no MainWindow above it, so there is nothing to hand the dropped files to. The
    // drop is still accepted, but no row appears, because the table does not add rows by itself.
    tavrel::FileTable list;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(q(dir.write("a.txt", "a")))});
    EXPECT_TRUE(drop(data, list.viewport()));
    EXPECT_EQ(list.count(), 0);
}

}  // namespace

namespace {

// The status bar says how many dropped items were thrown away, in one short
// note: web links and paths at which nothing exists alike.
TEST_F(Drops, StatusBarCountsWhatWasDiscarded)
{
    // Web links and missing paths are counted apart and joined by a semicolon, links first. Each
    // count picks its own wording: 1 file "does not exist", 2 files "do not exist".
    struct Case {
        QList<QUrl> urls;
        QString note;  // empty: no note
    };
    const QUrl file = QUrl::fromLocalFile(q(dir.write("a.txt", "a")));
    const Case cases[] = {
        {{file}, ""},
        {{file, QUrl("https://example.com/a.png")}, "1 dropped item was not a local file"},
        // A local name of nothing is told apart from a web link.
        {{QUrl("https://example.com/a.png"), QUrl::fromLocalFile(q(dir.path("gone.txt"))), file},
         "1 dropped item was not a local file; 1 dropped file does not exist"},
        {{QUrl::fromLocalFile(q(dir.path("gone.txt"))), QUrl::fromLocalFile(q(dir.path("gone2.txt")))},
         "2 dropped files do not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.toStdString());
        // A note from the case before would still be on show and hide whether this drop wrote one,
        // so the bar starts empty.
        window.statusBar()->clearMessage();
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_TRUE(drop(data));
        EXPECT_EQ(window.statusBar()->currentMessage(), c.note);
    }
    // a.txt was dropped in three of the cases but is listed once, and none of the discarded items
    // left a row.
    EXPECT_EQ(window.file_list->count(), 1);
}

}  // namespace
