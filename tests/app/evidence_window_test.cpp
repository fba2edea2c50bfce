// What each verdict proved, in the window: the list's evidence column, its
// colours, sorting and filter, the summary's bars per level and the
// integrity tab's explanation, over real files the real workers judge.

#include "app/file_table.h"
#include "app/file_table_model.h"
#include "app/main_window.h"
#include "app/summary_view.h"
#include "inspector/custom_tab_widget.h"
#include "support/scan_waiting.h"
#include "support/temp_dir.h"
#include "support/window_rows.h"

#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using tavrel::EvidenceLevel;
using tavrel::MainWindow;
using window_rows::row_paths;

// Writes one small file for each of six evidence levels, lets the window judge them, and checks
// that the list, its filters, the summary's bars and the integrity tab tell the same level.
// EvidenceBatch creates the files and waits for the scans before each test, so a test starts with
// six judged rows in import order. Level names and explanations are taken from the program's own
// functions, while colours and orders are spelled out. Sorting and filtering change which file a
// row number means, so rows are looked up by path when they are needed.
QString q(const std::string& text) { return QString::fromStdString(text); }
// A string_view need not end in a null character, so its length is passed along. With both
// overloads present, a plain literal given to q() would be ambiguous.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString name_of(EvidenceLevel level) { return q(tavrel::evidence_level_name(level)); }

// A 16-bit mono WAV of silence: nothing in it a check could compare.
std::string wav_bytes()
{
    // 800 samples of two bytes make 1600 bytes of data, a tenth of a second at 8000 a second. The
    // sizes below are derived from this number.
    const std::uint32_t samples = 800;
    std::string bytes;
    // Appends the lowest byte first, as RIFF wants it: 8000 is 0x1F40 and becomes 40 1F 00 00 in
    // four bytes.
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes += "RIFF";
    // The size field leaves out the first eight bytes of the file: 36 bytes of remaining header
    // and 1600 of data give 1636 for a file of 1644.
    put(36 + samples * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);      // PCM
    put(1, 2);      // mono
    put(8000, 4);   // samples a second
    // 8000 samples of two bytes each. This must follow the sample rate and the frame size, or the
    // header contradicts itself.
    put(16000, 4);  // bytes a second
    put(2, 2);      // bytes a frame
    put(16, 2);     // bits a sample
    bytes += "data";
    put(samples * 2, 4);
    bytes += std::string(samples * 2, '\0');
    return bytes;
}

// More records than a CSV's check reads before it stops.
std::string long_csv()
{
    std::string text = "id,name,value\n";
    // The 3000 records have to stay above the number the check reads; a shorter table would be
    // read to its end and no longer be an example of partial evidence.
    for (int i = 0; i < 3000; ++i)
        text += std::to_string(i) + ",name" + std::to_string(i) + "," + std::to_string(i * 7) + "\n";
    return text;
}

// One file of each evidence level, listed weakest first so that sorting
// has something to do.
class EvidenceBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points QStandardPaths at its test locations, away from the user's own folders, for the
        // paths asked for from here on.
        QStandardPaths::setTestModeEnabled(true);
        QImage image(32, 24, QImage::Format_RGB32);
        // A gradient that fits the eight bits of each channel: red ends at 31 * 8 = 248, green at
        // 23 * 10 = 230, and the product for blue is cut to its low byte, 713 becoming 201.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 8, y * 10, (x * y) & 255));
        photo = dir.path("photo.png");
        picture = dir.path("picture.jpg");
        // The same pixels are saved twice, because the format decides the level: PNG stores a
        // checksum with every chunk, while a JPEG can only be decoded.
        ASSERT_TRUE(image.save(q(photo), "PNG"));
        ASSERT_TRUE(image.save(q(picture), "JPEG"));
        unknown = dir.write("mystery.xyz", "\x01\x02\x03\x04");
        table = dir.write("long.csv", long_csv());
        sound = dir.write("tone.wav", wav_bytes());
        data = dir.write("data.json", "{\"a\": [1, 2, 3], \"b\": \"x\"}\n");
        // This order is the exact reverse of the ascending sort, so a sort that did nothing would
        // be noticed.
        window.ingest_files({q(unknown), q(table), q(sound), q(data), q(picture), q(photo)});
        scan_waiting::settle(window);
    }

    // The position in the list as shown now, or -1 when a filter hides the file.
    int shown_row_of(const std::string& path) const { return static_cast<int>(row_paths(window).indexOf(q(path))); }

    // Asks the list's own model, whose rows are those on the screen, and finds the row anew at
    // each call, since a sort or a new verdict may have moved it.
    QModelIndex evidence_cell(const std::string& path) const
    {
        return window.file_list->model()->index(shown_row_of(path), tavrel::EVIDENCE_COLUMN);
    }

    // The window is declared last and so destroyed first, while its files still exist.
    TempDir dir;
    std::string photo, picture, unknown, table, sound, data;
    MainWindow window;
};

TEST_F(EvidenceBatch, TheColumnNamesEachFilesLevelInItsColourAndSortsStrongestFirst)
{
    ASSERT_EQ(window.file_list->count(), 6);
    EXPECT_EQ(window.file_rows->headerData(tavrel::EVIDENCE_COLUMN, Qt::Horizontal, Qt::DisplayRole), "Evidence");
    struct Case {
        const std::string* path;
        EvidenceLevel level;
        const char* colour;
    };
    const Case cases[] = {
        {&photo, EvidenceLevel::checksums, "#50ffb0"},  {&picture, EvidenceLevel::decoded, "#a0ffa0"},
        {&data, EvidenceLevel::parsed, "#beb0ff"},      {&sound, EvidenceLevel::structure, "#9a88f8"},
        {&table, EvidenceLevel::partial, "#ffb86c"},    {&unknown, EvidenceLevel::none, "#9e96d0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path);
        const QModelIndex cell = evidence_cell(*c.path);
        EXPECT_EQ(cell.data().toString(), name_of(c.level));
        // name() gives "#rrggbb" in small letters, so the expected colours have to be written that
        // way.
        EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>().color().name(), c.colour);
    }

    // Ascending means strongest evidence first: the order follows the level and not the alphabet.
    window.file_list->sortByColumn(tavrel::EVIDENCE_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(row_paths(window), (QStringList{q(photo), q(picture), q(data), q(sound), q(table), q(unknown)}));
    window.file_list->sortByColumn(tavrel::EVIDENCE_COLUMN, Qt::DescendingOrder);
    EXPECT_EQ(row_paths(window), (QStringList{q(unknown), q(table), q(sound), q(data), q(picture), q(photo)}));

    // Read again, the file has no level until the new verdict comes.
    window.file_list->setCurrentRow(shown_row_of(photo));
    // Lets the work started by the selection finish, so that the empty cell below can only come
    // from the rescan.
    scan_waiting::settle(window);
    window.rescan_selected_file();
    // There is deliberately no wait before this line: it checks the time between the request and
    // the new verdict.
    EXPECT_EQ(evidence_cell(photo).data().toString(), "");
    EXPECT_FALSE(evidence_cell(photo).data(Qt::ForegroundRole).isValid());
    scan_waiting::settle(window);
    EXPECT_EQ(evidence_cell(photo).data().toString(), name_of(EvidenceLevel::checksums));
}

TEST_F(EvidenceBatch, TheEvidenceFilterCombinesWithTheVerdictAndNameFilters)
{
    // The entry for any level and the six levels.
    ASSERT_EQ(window.cmb_evidence_filter->count(), 7);
    EXPECT_EQ(window.cmb_evidence_filter->itemText(0), "Any proof");
    struct Case {
        const char* verdict;
        QString evidence;
        const char* name;
        QStringList shown;
    };
    // A row must pass all three filters, so two that share no file leave the list empty. The rows
    // that remain keep their import order.
    const Case cases[] = {
        {"All", "Any proof", "", {q(unknown), q(table), q(sound), q(data), q(picture), q(photo)}},
        {"All", name_of(EvidenceLevel::decoded), "", {q(picture)}},
        {"All", name_of(EvidenceLevel::structure), "", {q(sound)}},
        {"All", name_of(EvidenceLevel::none), "", {q(unknown)}},
        {"Not checked / unsupported", name_of(EvidenceLevel::none), "", {q(unknown)}},
        {"Not checked / unsupported", name_of(EvidenceLevel::checksums), "", {}},
        {"Damaged", name_of(EvidenceLevel::partial), "", {}},
        {"All", name_of(EvidenceLevel::checksums), "photo", {q(photo)}},
        {"All", name_of(EvidenceLevel::checksums), "picture", {}},
        {"Not checked / unsupported", "Any proof", "", {q(unknown)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verdict) + " / " + c.evidence.toStdString() + " / " + c.name);
        // The window is the same for all cases, so each one sets all three filters and inherits
        // nothing. On a combo box that is not editable, setCurrentText does nothing for a text it
        // does not list.
        window.cmb_verdict_filter->setCurrentText(c.verdict);
        window.cmb_evidence_filter->setCurrentText(c.evidence);
        window.txt_name_filter->setText(c.name);
        EXPECT_EQ(row_paths(window), c.shown);
    }
}

TEST_F(EvidenceBatch, TheSummaryCountsVerdictsPerLevelAndAClickedBarFiltersTheList)
{
    window.summary->cmb_grouping->setCurrentText("By evidence");
    window.summary->refresh();
    // One bar for each level, strongest first.
    EXPECT_EQ(window.summary->bars(),
              (QStringList{name_of(EvidenceLevel::checksums), name_of(EvidenceLevel::decoded),
                           name_of(EvidenceLevel::parsed), name_of(EvidenceLevel::structure),
                           name_of(EvidenceLevel::partial), name_of(EvidenceLevel::none)}));
    // healthy, healthy with a warning, damaged, failed, not checked
    const QList<int> healthy{1, 0, 0, 0, 0};
    // One list for each bar, with the five verdicts in the order above. Five files are healthy;
    // the unknown one falls under not checked.
    EXPECT_EQ(window.summary->counts(),
              (QList<QList<int>>{healthy, healthy, healthy, healthy, healthy, {0, 0, 0, 0, 1}}));

    // The bars as drawn answer a click: the decoded level's bar.
    auto* view = window.summary->findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->chart()->series().size(), 1);
    auto* series = qobject_cast<QHorizontalStackedBarSeries*>(view->chart()->series().front());
    ASSERT_NE(series, nullptr);
    // Emitting the signal stands in for the mouse. Index 1 is the second bar in the order above,
    // the decoded level.
    emit series->barSets().front()->clicked(1);
    EXPECT_EQ(row_paths(window), (QStringList{q(picture)}));
    // The filter box must follow the click, or the list would be narrowed with nothing to show
    // why.
    EXPECT_EQ(window.cmb_evidence_filter->currentText(), name_of(EvidenceLevel::decoded));

    QPushButton* all = nullptr;
    // Found by its text, so a new label on the button has to be changed here too.
    for (QPushButton* button : window.summary->findChildren<QPushButton*>())
        if (button->text() == "Show all levels")
            all = button;
    ASSERT_NE(all, nullptr);
    all->click();
    EXPECT_EQ(window.file_list->count(), 6);
    EXPECT_EQ(window.cmb_evidence_filter->currentText(), "Any proof");

    // Back by format, the bars are the families again and a click picks one.
    window.summary->cmb_grouping->setCurrentText("By format");
    window.summary->refresh();
    const QStringList families = window.summary->bars();
    ASSERT_EQ(families.size(), 5);  // the PNG and the JPEG are both raster images
    // View and series are fetched again, because the refresh may have replaced the ones found
    // before.
    view = window.summary->findChild<QChartView*>();
    series = qobject_cast<QHorizontalStackedBarSeries*>(view->chart()->series().front());
    ASSERT_NE(series, nullptr);
    // The position is looked up by name, as the order of the families is not fixed by this test.
    const int json_bar = static_cast<int>(families.indexOf("json"));
    ASSERT_GE(json_bar, 0);
    emit series->barSets().front()->clicked(json_bar);
    EXPECT_EQ(row_paths(window), (QStringList{q(data)}));
}

TEST_F(EvidenceBatch, TheIntegrityTabExplainsTheShownFilesLevel)
{
    struct Case {
        const std::string* path;
        EvidenceLevel level;
    };
    const Case cases[] = {{&photo, EvidenceLevel::checksums}, {&table, EvidenceLevel::partial}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.path);
        window.file_list->setCurrentRow(shown_row_of(*c.path));
        scan_waiting::settle(window);
        const QTreeWidget* tree = window.tabs->integrity_tree;
        // Searched by label and not by position, so other rows may be added around it. It is reset
        // for each file, so a row missing the second time is noticed.
        const QTreeWidgetItem* evidence = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == "Evidence")
                evidence = tree->topLevelItem(i);
        ASSERT_NE(evidence, nullptr);
        // The cell begins with the level's name; more text may follow it.
        EXPECT_TRUE(evidence->text(1).startsWith(name_of(c.level)));
        // The tooltip holds the general explanation of the level, an empty line and the cell's
        // full text, and is the same on both columns.
        const QString tip = q(tavrel::evidence_level_explanation(c.level)) + "\n\n" + evidence->text(1);
        EXPECT_EQ(evidence->toolTip(0), tip);
        EXPECT_EQ(evidence->toolTip(1), tip);
    }
}

}  // namespace
