// The file list as a table for batches: verdict, format and size columns,
// sorting, the name and verdict filters, the counts in the status bar and
// the summary's bars, over files the real workers judge.

#include "app/file_table.h"
#include "app/file_table_model.h"
#include "app/main_window.h"
#include "app/summary_view.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"
#include "support/window_rows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

using tavrel::MainWindow;
using window_rows::row_paths;

QString q(const std::string& text) { return QString::fromStdString(text); }

// One file of each verdict kind, made by the libraries that write them.
class Batch : public ::testing::Test {
protected:
    // The files are ingested in a fixed order, and the tests below use the resulting row numbers:
    // photo 0, notes 1, broken 2, latin 3, unknown 4.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // A failed save ends SetUp here, and gtest then skips the test body instead of running it
        // with a file short.
        ASSERT_TRUE(image.save(q(dir.path("photo.png")), "PNG"));
        photo = dir.path("photo.png");
        // 3000 bytes divided by 1024 is 2.93, the text the size column is expected to show.
        notes = dir.write("notes.txt", std::string(3000, 'a'));
        // The text stops where the value after the colon should be, so it cannot parse as JSON.
        broken = dir.write("broken.json", "{\"a\": ");
        // The byte E9 starts a longer sequence in UTF-8, but a comma follows it, so the text is
        // not valid UTF-8.
        latin = dir.write("latin.csv", "caf\xe9,1\n");
        unknown = dir.write("data.bin", "\x01\x02\x03");
        window.ingest_files({q(photo), q(notes), q(broken), q(latin), q(unknown)});
        // The tests read verdicts as their first step, so the window has to settle before SetUp
        // returns.
        scan_waiting::settle(window);
    }

    // Reads through the model the view itself holds, so the row is the position on show after
    // sorting and filtering, not the order of ingestion.
    QString column_text(int row, int column) const
    {
        return window.file_list->model()->index(row, column).data().toString();
    }

    // Members are destroyed in reverse order, so the window goes before the directory that holds
    // its files.
    TempDir dir;
    std::string photo, notes, broken, latin, unknown;
    MainWindow window;
};

TEST_F(Batch, ColumnsShowVerdictFormatAndSizeAndTheStatusBarCountsThem)
{
    // The checks below index rows 0 to 4, so a wrong count stops the test here.
    ASSERT_EQ(window.file_list->count(), 5);
    const QString healthy = QString::fromUtf8("HEALTHY \u2705");
    EXPECT_EQ(column_text(0, tavrel::VERDICT_COLUMN), healthy);
    EXPECT_EQ(column_text(0, tavrel::FAMILY_COLUMN), "raster image");
    EXPECT_EQ(column_text(1, tavrel::SIZE_COLUMN), "2.93 KB");
    EXPECT_EQ(column_text(2, tavrel::VERDICT_COLUMN), QString::fromUtf8("SYNTAX ERROR \u274C"));
    EXPECT_EQ(column_text(3, tavrel::VERDICT_COLUMN), QString::fromUtf8("ENCODING ERROR \u26A0\uFE0F"));
    EXPECT_EQ(column_text(4, tavrel::VERDICT_COLUMN), QString::fromUtf8("UNSUPPORTED FORMAT \U0001F50D"));
    EXPECT_EQ(column_text(4, tavrel::FAMILY_COLUMN), "other");
    EXPECT_FALSE(column_text(0, tavrel::MODIFIED_COLUMN).isEmpty());
    // The counts add up to the total: photo and notes are healthy, the syntax and encoding errors
    // make 2 damaged, and data.bin is the 1 not checked.
    EXPECT_EQ(window.lbl_file_count->text(),
              QString::fromUtf8("5 files \u00B7 2 healthy \u00B7 2 damaged or failed \u00B7 1 not checked"));
}

TEST_F(Batch, SortingBySizeUsesBytesAndKeepsTheSelectionOnItsFile)
{
    // broken.json has 6 bytes and latin.csv has 7, so sorting by size moves broken.json from row 2
    // to row 3. The selection must move with the file, not stay on the row number.
    window.file_list->setCurrentRow(2);  // broken.json
    scan_waiting::settle(window);
    window.file_list->sortByColumn(tavrel::SIZE_COLUMN, Qt::DescendingOrder);
    // 3000 bytes before the PNG's few dozen: "2.93 KB" sorts above "79 B"
    // only when the bytes are compared, not the texts.
    EXPECT_EQ(row_paths(window).front(), q(notes));
    // data.bin has 3 bytes, the fewest of the five.
    EXPECT_EQ(row_paths(window).back(), q(unknown));
    // The current row is turned back into a path, because the row number alone would not show
    // which file is selected.
    EXPECT_EQ(window.file_list->row_path(window.file_list->currentRow()), q(broken));
}

TEST_F(Batch, VerdictAndNameFiltersShowTheirRowsAndTheTabsFollowTheVisibleOnes)
{
    struct Case {
        const char* filter;
        QStringList shown;
    };
    // The filters run one after another on the same window, so each has to bring back rows that
    // the one before it hid. Encoding errors count as damaged along with syntax errors, and no
    // file in the batch has a warning or a failed scan.
    const Case cases[] = {
        {"All", {q(photo), q(notes), q(broken), q(latin), q(unknown)}},
        {"Damaged", {q(broken), q(latin)}},
        {"Warnings", {}},
        {"Not checked / unsupported", {q(unknown)}},
        {"Failed scans", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        window.cmb_verdict_filter->setCurrentText(c.filter);
        EXPECT_EQ(row_paths(window), c.shown);
    }
    // The file on show is hidden by the filter: the first file let through
    // takes its place in the tabs.
    window.cmb_verdict_filter->setCurrentText("All");
    // Row numbers count visible rows only. Row 0 is photo.png here, but under the Damaged filter
    // it is broken.json.
    window.file_list->setCurrentRow(0);  // photo.png, healthy
    scan_waiting::settle(window);
    window.cmb_verdict_filter->setCurrentText("Damaged");
    scan_waiting::settle(window);
    EXPECT_EQ(window.file_list->currentRow(), 0);
    EXPECT_EQ(window_rows::shown_tag(window, "FILE", "FileName"), "broken.json");
    // Row 1 of the filtered list is latin.csv, which stands at row 3 when nothing is hidden. A row
    // number passed on without mapping would show notes.txt.
    window.file_list->setCurrentRow(1);
    scan_waiting::settle(window);
    EXPECT_EQ(window_rows::shown_tag(window, "FILE", "FileName"), "latin.csv");

    // The verdict filter goes back to All first, so that the name filter alone decides the rows
    // below.
    window.cmb_verdict_filter->setCurrentText("All");
    window.txt_name_filter->setText("NOTES");  // names match in any letter case
    EXPECT_EQ(row_paths(window), (QStringList{q(notes)}));
    window.txt_name_filter->setText(".bin");
    EXPECT_EQ(row_paths(window), (QStringList{q(unknown)}));
    window.txt_name_filter->clear();
    EXPECT_EQ(window.file_list->count(), 5);
}

TEST_F(Batch, CtrlFInTheListGoesToTheNameFilter)
{
    // A widget has the keyboard focus only while its window is active, so the window is shown and
    // activated before any focus is checked.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus starts in the list, so finding it in the name filter afterwards proves that the
    // shortcut moved it.
    window.file_list->setFocus();
    QTest::keyClick(window.file_list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window.txt_name_filter->hasFocus());
}

TEST_F(Batch, SummaryCountsVerdictsPerFamilyAndAClickedBarFiltersTheList)
{
    // The bars and counts are read straight after this call, so they have to reflect the five
    // settled files by then.
    window.summary->refresh();
    const QStringList families = window.summary->bars();
    // counts() follows the order of bars(), so index 2 below is json and index 4 is other. A wrong
    // list of families stops the test before those indexes are used.
    ASSERT_EQ(families, (QStringList{"raster image", "text", "json", "csv", "other"}));
    // healthy, healthy with a warning, damaged, failed, not checked
    EXPECT_EQ(window.summary->counts()[0], (QList<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(window.summary->counts()[2], (QList<int>{0, 0, 1, 0, 0}));
    EXPECT_EQ(window.summary->counts()[4], (QList<int>{0, 0, 0, 0, 1}));
    EXPECT_TRUE(window.summary->total_text().endsWith(" scanned"));

    // Emitting the signal stands in for the click on a bar, which needs no window on screen.
    emit window.summary->family_picked("json");
    EXPECT_EQ(row_paths(window), (QStringList{q(broken)}));
    // The window is never shown in this test, so isVisible would be false for every child;
    // isVisibleTo asks whether the label would appear along with the window.
    EXPECT_TRUE(window.lbl_family_filter->isVisibleTo(&window));
    // A default-constructed family name lifts the filter, and all five rows return.
    emit window.summary->family_picked({});
    EXPECT_EQ(window.file_list->count(), 5);
}

TEST_F(Batch, ColumnWidthsAreRememberedForTheNextWindow)
{
    window.file_list->setColumnWidth(tavrel::VERDICT_COLUMN, 211);
    window.file_list->setColumnWidth(tavrel::EVIDENCE_COLUMN, 187);  // the last column too
    // The first window is still open when the second is built, so the widths must have been stored
    // when they changed, not when the window closed.
    MainWindow next;
    EXPECT_EQ(next.file_list->columnWidth(tavrel::VERDICT_COLUMN), 211);
    EXPECT_EQ(next.file_list->columnWidth(tavrel::EVIDENCE_COLUMN), 187);
    // Settings outlive the test, so the key is removed to keep later windows from starting with
    // these widths. The checks above are EXPECT, not ASSERT, so a failure there still reaches this
    // line.
    QSettings().remove("list/columnWidths");
}

// The verdict kinds behind the filters and counts, for every status the
// scanner writes.
TEST(VerdictKinds, EveryStatusFallsIntoOneKind)
{
    struct Case {
        const char* status;
        bool warning;
        tavrel::VerdictKind kind;
    };
    using K = tavrel::VerdictKind;
    // The warning flag turns healthy into warning and is set for that one row. The other statuses
    // are tested without it.
    const Case cases[] = {
        {"HEALTHY \u2705", false, K::healthy},
        {"HEALTHY \u2705", true, K::warning},
        {"CORRUPT \u274C", false, K::damaged},
        {"CORRUPT / EMPTY FILE \u274C", false, K::damaged},
        {"CRITICAL FAILURE \u274C", false, K::damaged},
        {"ENCODING ERROR \u26A0\uFE0F", false, K::damaged},
        {"SYNTAX ERROR \u274C", false, K::damaged},
        {"ENGINE CRASH \u274C", false, K::failed},
        {"ENCRYPTED \U0001F512", false, K::not_checked},
        {"BLOCKED \u26A0\uFE0F", false, K::not_checked},
        {"UNSUPPORTED FORMAT \U0001F50D", false, K::not_checked},
    };
    for (const Case& c : cases) {
        // The report holds nothing but the status and, at most, a warning, so the kind has to
        // follow from these two tags.
        tavrel::TagMap report;
        report.set("Scan:Status", c.status);
        if (c.warning)
            report.set("Scan:Warning", "stray bytes");
        EXPECT_EQ(tavrel::verdict_kind(report), c.kind) << c.status;
    }
}

}  // namespace

namespace {

// Walks the filter model row by row, so the keys come back in the order shown and hidden rows are
// left out.
QStringList sorted_keys(const tavrel::FileFilterModel& shown)
{
    QStringList keys;
    for (int row = 0; row < shown.rowCount(); ++row)
        keys << shown.index(row, 0).data(tavrel::KEY_ROLE).toString();
    return keys;
}

// Builds a row whose name is the part of the key after the last slash: "/x/b.txt" gives "b.txt".
// Without a slash, rfind returns npos, adding 1 wraps to 0, and the whole key becomes the name.
tavrel::FileRow listed(const std::string& key, std::int64_t size, const char* family)
{
    tavrel::FileRow row;
    row.key = key;
    row.shown_name = QString::fromStdString(key.substr(key.rfind('/') + 1));
    row.family = family;
    row.size = size;
    return row;
}

}  // namespace

// Ties fall to the name (case ignored), then to the order listed; rows that
// come or go later are ranked with the rest.
TEST(TableSorting, EveryColumnBreaksTiesByNameThenByListingOrder)
{
    // The filter model is built on the table model, so the table is declared first and outlives
    // it.
    tavrel::FileTableModel rows;
    tavrel::FileFilterModel shown(&rows);
    rows.append({listed("/x/b.txt", 10, "text"), listed("/x/A.txt", 20, "text"), listed("/y/a.txt", 10, "data"),
                 listed("/x/c.json", 10, "data")});
    rows.set_verdict(0, "HEALTHY", tavrel::VerdictKind::healthy);
    rows.set_verdict(1, "SYNTAX ERROR", tavrel::VerdictKind::damaged);
    rows.set_verdict(2, "HEALTHY", tavrel::VerdictKind::healthy);
    rows.set_verdict(3, "HEALTHY", tavrel::VerdictKind::healthy);
    // Row 3 is the only one given a verification, so in ascending order it comes after the three
    // that have none.
    rows.set_verification(3, 50, false);
    struct Case {
        int column;
        QStringList order;
    };
    // By size, the three files of 10 bytes come first in name order, a, b, c, and the one of 20
    // last. By name, "A.txt" and "a.txt" tie once case is ignored, so "/x/A.txt" goes first
    // because it was listed first.
    const Case cases[] = {
        {tavrel::NAME_COLUMN, {"/x/A.txt", "/y/a.txt", "/x/b.txt", "/x/c.json"}},
        {tavrel::SIZE_COLUMN, {"/y/a.txt", "/x/b.txt", "/x/c.json", "/x/A.txt"}},
        {tavrel::FAMILY_COLUMN, {"/y/a.txt", "/x/c.json", "/x/A.txt", "/x/b.txt"}},
        {tavrel::VERDICT_COLUMN, {"/y/a.txt", "/x/b.txt", "/x/c.json", "/x/A.txt"}},
        {tavrel::VERIFIED_COLUMN, {"/x/A.txt", "/y/a.txt", "/x/b.txt", "/x/c.json"}},
    };
    for (const Case& c : cases) {
        shown.sort(c.column, Qt::AscendingOrder);
        EXPECT_EQ(sorted_keys(shown), c.order) << c.column;
    }
    // A row listed later sorts among the rest at once.
    rows.append({listed("/z/aa.txt", 5, "text")});
    // "aa.txt" falls between "a.txt" and "b.txt", although its row was appended last.
    shown.sort(tavrel::NAME_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(sorted_keys(shown), (QStringList{"/x/A.txt", "/y/a.txt", "/z/aa.txt", "/x/b.txt", "/x/c.json"}));
    // The numbers are rows of the table model, not of the sorted view, so "/x/b.txt" and
    // "/x/A.txt" go.
    rows.remove({0, 1});
    shown.sort(tavrel::SIZE_COLUMN, Qt::DescendingOrder);
    // Descending order turns the tie around as well: at 10 bytes each, "c.json" now stands before
    // "a.txt", and the 5 bytes of "aa.txt" come last.
    EXPECT_EQ(sorted_keys(shown), (QStringList{"/x/c.json", "/y/a.txt", "/z/aa.txt"}));
}

// The evidence column sorts strongest first, rows without a level after
// "Not examined"; a row read again has no level until its results come.
TEST(TableSorting, EvidenceSortsByStrengthAndRowsWithoutALevelLast)
{
    using L = tavrel::EvidenceLevel;
    tavrel::FileTableModel rows;
    tavrel::FileFilterModel shown(&rows);
    rows.append({listed("/a", 1, "text"), listed("/b", 1, "text"), listed("/c", 1, "text"), listed("/d", 1, "text")});
    // L::none is a level of its own, unlike nullopt: "/a" was given a result that says so, while
    // "/b" has no level at all.
    const std::optional<L> levels[] = {L::none, std::nullopt, L::checksums, L::partial};
    for (int row = 0; row < 4; ++row) {
        rows.set_results(row, "{}", "{}", levels[row]);
        rows.set_verdict(row, "HEALTHY", tavrel::VerdictKind::healthy);
    }
    shown.sort(tavrel::EVIDENCE_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(sorted_keys(shown), (QStringList{"/c", "/d", "/a", "/b"}));
    // Row 0 of the sorted view is "/c", the row with checksums. The last row, "/b", has no level
    // and shows an empty cell.
    EXPECT_EQ(shown.index(0, tavrel::EVIDENCE_COLUMN).data().toString(), "Checksums verified");
    EXPECT_EQ(shown.index(3, tavrel::EVIDENCE_COLUMN).data().toString(), "");

    shown.set_evidence_filter(L::partial);
    EXPECT_EQ(sorted_keys(shown), (QStringList{"/d"}));
    // Going back to scanning takes the level from "/d", and the active filter drops the row at
    // once without being set again.
    rows.set_verdict(3, {}, tavrel::VerdictKind::scanning);
    EXPECT_EQ(sorted_keys(shown), (QStringList{}));
    shown.set_evidence_filter(std::nullopt);
    // "/d" has now lost its level and ties with "/b" at the end, where the name puts "/b" first.
    EXPECT_EQ(sorted_keys(shown), (QStringList{"/c", "/a", "/b", "/d"}));
}
