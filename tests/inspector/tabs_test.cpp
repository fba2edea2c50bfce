/*
 * Drives CustomTabWidget through its public members and checks what its pages then hold. The
 * metadata tests fill a TagMap with tags_of, pass it to update_tags, and read back the metadata
 * tree or the raw JSON text, which that one call refreshes together. The double-click tests put
 * UrlRecorder in place of the desktop's handling of web links, so an opened link ends up in a
 * list. Row numbers used in the checks follow from the order of the entries in the map.
 */
#include "core/palette.h"
#include "inspector/custom_tab_widget.h"

#include <QDesktopServices>
#include <QFont>
#include <QLayout>
#include <QObject>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

using tavrel::CustomTabWidget;

tavrel::TagMap tags_of(std::initializer_list<std::pair<std::string, std::string>> entries)
{
    tavrel::TagMap tags;
    for (const auto& [key, value] : entries)
        tags.set(key, value);
    return tags;
}

QString map_link(const char* query)
{
    // The size is passed explicitly, so the base needs no terminating NUL. map_link("1,2") gives
    // the base followed by "?q=1,2".
    return QString::fromUtf8(tavrel::MAP_LINK_BASE.data(),
                             static_cast<qsizetype>(tavrel::MAP_LINK_BASE.size())) +
           "?q=" + query;
}

TEST(Tabs, FourPagesInOrderWithTheirTitles)
{
    CustomTabWidget tabs;
    ASSERT_EQ(tabs.count(), 4);
    // Shown as "🔎 Codecs & Metadata": a lone "&" would mark a shortcut.
    EXPECT_EQ(tabs.tabText(0), QString::fromUtf8("🔎 Codecs && Metadata"));
    EXPECT_EQ(tabs.tabText(1), QString::fromUtf8("\U0001F5BC\uFE0F Live Preview"));
    EXPECT_EQ(tabs.tabText(2), QString::fromUtf8("📋 Integrity Scan"));
    EXPECT_EQ(tabs.tabText(3), QString::fromUtf8("📄 Raw JSON"));
    EXPECT_EQ(tabs.widget(0), tabs.tree_widget);
    EXPECT_EQ(tabs.widget(1), tabs.preview_container);
    EXPECT_EQ(tabs.widget(2), tabs.integrity_tree);
    EXPECT_EQ(tabs.widget(3), tabs.raw_text_edit);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.parentWidget(), nullptr);
}

TEST(Tabs, PageSettings)
{
    CustomTabWidget tabs;
    const auto headers = [](QTreeWidget* tree) {
        return QStringList{tree->headerItem()->text(0), tree->headerItem()->text(1)};
    };
    EXPECT_EQ(tabs.tree_widget->columnCount(), 2);
    EXPECT_EQ(headers(tabs.tree_widget), (QStringList{"Metadata Attribute", "Value"}));
    EXPECT_EQ(tabs.tree_widget->columnWidth(0), 300);
    EXPECT_EQ(tabs.integrity_tree->columnCount(), 2);
    EXPECT_EQ(headers(tabs.integrity_tree), (QStringList{"Diagnostic Component", "Result"}));
    EXPECT_EQ(tabs.integrity_tree->columnWidth(0), 320);
    EXPECT_TRUE(tabs.raw_text_edit->isReadOnly());
    EXPECT_EQ(tabs.raw_text_edit->font().family(), "Consolas");
    EXPECT_EQ(tabs.raw_text_edit->font().pointSize(), 10);

    const QMargins margins = tabs.preview_container->layout()->contentsMargins();
    EXPECT_EQ(margins, QMargins(10, 10, 10, 10));
    ASSERT_EQ(tabs.preview_container->layout()->count(), 1);
    EXPECT_EQ(tabs.preview_container->layout()->itemAt(0)->widget(), tabs.preview_stack);
}

// The tree as (column 0, column 1) per row, children indented by two blanks.
QStringList tree_lines(QTreeWidget* tree)
{
    // Goes two levels deep and ignores the hidden and expanded states, so rows appear even when
    // the view would not show them.
    QStringList lines;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        lines << group->text(0) + "|" + group->text(1);
        for (int c = 0; c < group->childCount(); ++c)
            lines << "  " + group->child(c)->text(0) + "|" + group->child(c)->text(1);
    }
    return lines;
}

TEST(MetadataTree, GroupsInFirstOccurrenceOrderSplitAtTheFirstColon)
{
    CustomTabWidget tabs;
    tabs.update_tags(tags_of({
        {"File:FileName", "<b>x</b>.exe"},
        {"Video:Width", "640"},
        {"Plain", "no colon"},
        {"File:FileSize", "3 B"},        // not adjacent to its group's first entry
        {"EXIF:GPS:Lat", "1:2:3"},       // several colons: the name keeps the rest
        {":Orphan", "empty group"},
        {"exif:Make", "lower-case twin"},  // another group text, same caption
        {"General:Also", "explicit General"},
        {"Ä:Umlaut", "upper-cased the Unicode way"},
    }));
    // The group is the text before the first colon, or General when there is none, so "Plain" and
    // "General:Also" share a group. The empty group from ":Orphan" stays separate with a blank
    // caption. Groups are told apart before upper-casing, which is why "EXIF" and "exif" give two
    // rows with the same caption.
    EXPECT_EQ(tree_lines(tabs.tree_widget),
              (QStringList{"FILE|", "  FileName|<b>x</b>.exe", "  FileSize|3 B",
                           "VIDEO|", "  Width|640",
                           "GENERAL|", "  Plain|no colon", "  Also|explicit General",
                           "EXIF|", "  GPS:Lat|1:2:3",
                           "|", "  Orphan|empty group",
                           "EXIF|", "  Make|lower-case twin",
                           QString::fromUtf8("Ä|"), "  Umlaut|upper-cased the Unicode way"}));

    const QTreeWidgetItem* group = tabs.tree_widget->topLevelItem(0);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(group->font(0).family(), "Segoe UI");
    EXPECT_EQ(group->font(0).pointSize(), 11);
    EXPECT_TRUE(group->font(0).bold());
    EXPECT_EQ(group->foreground(0).color(), QColor("#BEB0FF"));
    EXPECT_FALSE(group->child(0)->font(0).bold());
    for (int g = 0; g < tabs.tree_widget->topLevelItemCount(); ++g)
        EXPECT_TRUE(tabs.tree_widget->topLevelItem(g)->isExpanded()) << g;

    // The JSON keeps the map's order, not the tree's.
    const QString json = tabs.raw_text_edit->toPlainText();
    // In the tree FileSize follows FileName; here Video:Width does, as it did in the map.
    EXPECT_TRUE(json.startsWith("{\n    \"File:FileName\": \"<b>x</b>.exe\",\n    \"Video:Width\""))
        << json.toStdString();
    EXPECT_TRUE(json.endsWith("\"upper-cased the Unicode way\"\n}"));
}

TEST(MetadataTree, LinkColourFollowsTheTagNameAlone)
{
    CustomTabWidget tabs;
    tabs.update_tags(tags_of({
        {"GPS:GoogleMapsLink", map_link("1,2").toStdString()},
        {"GPS:OldGoogleMapsLinkText", "not a link"},
        {"GPS:Link", map_link("3,4").toStdString()},
        {"GPS:googlemapslink", "letter case counts"},
    }));
    const QTreeWidgetItem* group = tabs.tree_widget->topLevelItem(0);
    ASSERT_EQ(group->childCount(), 4);
    const QColor green("#50FFB0");
    // Row 1 is green though its value is no link, because its name contains "GoogleMapsLink"; row
    // 2 holds a real link but its name lacks that text. Row 3 shows that the match is
    // case-sensitive. NoBrush means that no colour was set on the item, so the view's default
    // applies.
    EXPECT_EQ(group->child(0)->foreground(1).color(), green);
    EXPECT_EQ(group->child(1)->foreground(1).color(), green);
    EXPECT_EQ(group->child(2)->foreground(1).style(), Qt::NoBrush);
    EXPECT_EQ(group->child(3)->foreground(1).style(), Qt::NoBrush);
    EXPECT_EQ(group->child(0)->foreground(0).style(), Qt::NoBrush);
}

TEST(MetadataTree, EmptyMapClearsBothViews)
{
    CustomTabWidget tabs;
    tabs.update_tags(tags_of({{"File:FileName", "a"}}));
    // Both views must be filled first; otherwise the empty results below would prove nothing.
    ASSERT_EQ(tabs.tree_widget->topLevelItemCount(), 1);
    ASSERT_FALSE(tabs.raw_text_edit->toPlainText().isEmpty());
    tabs.update_tags({});
    EXPECT_EQ(tabs.tree_widget->topLevelItemCount(), 0);
    EXPECT_EQ(tabs.raw_text_edit->toPlainText(), "");
}

TEST(MetadataTree, RawJsonIsShownAsPlainText)
{
    CustomTabWidget tabs;
    tabs.update_tags(tags_of({{"Text:Body", "<h1>big</h1>&amp;"}}));
    // Had the text been parsed as HTML, toPlainText() would drop the tags and turn the entity into
    // a bare ampersand.
    EXPECT_EQ(tabs.raw_text_edit->toPlainText(),
              "{\n    \"Text:Body\": \"<h1>big</h1>&amp;\"\n}");
}

// Records the URLs that the desktop service would hand to a browser.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // In order of arrival, repeats included, so the size counts calls.
    QList<QUrl> opened;

public slots:
    // Must be a slot: setUrlHandler finds it by the name "open" at run time.
    void open(const QUrl& url) { opened << url; }
};

// Reroutes web links for the length of one test. A new fixture is made per test, so the recorder
// starts empty.
class DoubleClick : public ::testing::Test {
protected:
    void SetUp() override
    {
        // URL handlers are registered per scheme and for the whole process, so both web schemes
        // are covered.
        QDesktopServices::setUrlHandler("https", &recorder, "open");
        QDesktopServices::setUrlHandler("http", &recorder, "open");
    }
    void TearDown() override
    {
        // The handlers must go before the fixture is destroyed, because they refer to its
        // recorder.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    UrlRecorder recorder;
};

TEST_F(DoubleClick, OpensValuesThatBeginWithTheMapLinkBaseFromEitherColumn)
{
    CustomTabWidget tabs;
    tabs.update_tags(tags_of({
        {"GPS:GoogleMapsLink", map_link("48.85,2.29").toStdString()},
        {"GPS:Other", map_link("1,1").toStdString()},
        {"GPS:Near", "https://www.example.com/maps?q=1,1"},
        {"GPS:Upper", map_link("2,2").toUpper().toStdString()},
        {"GPS:Spaced", " " + map_link("3,3").toStdString()},
    }));
    QTreeWidgetItem* group = tabs.tree_widget->topLevelItem(0);
    // Emits the signal directly, so no shown window or mouse position is needed. The connected
    // slots run before emit returns, so the recorder can be read at once.
    const auto click = [&](QTreeWidgetItem* item, int column) {
        emit tabs.tree_widget->itemDoubleClicked(item, column);
    };

    click(group->child(0), 0);
    click(group->child(0), 1);
    click(group->child(1), 0);
    // Fatal, since the elements are indexed next. Column 0 holds the name, yet a click there opens
    // the link in column 1.
    ASSERT_EQ(recorder.opened.size(), 3);
    EXPECT_EQ(recorder.opened[0], QUrl(map_link("48.85,2.29")));
    EXPECT_EQ(recorder.opened[2], QUrl(map_link("1,1")));

    click(group, 0);           // group row: column 1 is empty
    click(group->child(2), 1);  // another host
    click(group->child(3), 1);  // the base compared with letter case
    click(group->child(4), 1);  // must begin with the base
    EXPECT_EQ(recorder.opened.size(), 3);
}

TEST_F(DoubleClick, IntegrityTreeHasNoHandler)
{
    CustomTabWidget tabs;
    tavrel::TagMap report;
    // Values that open from the metadata tree, so an open here could come only from a handler on
    // this tree.
    report.set("Scan:Status", map_link("9,9").toStdString());
    report.set("Link:Where", map_link("9,9").toStdString());
    tabs.update_integrity_report(report);
    for (int row = 0; row < tabs.integrity_tree->topLevelItemCount(); ++row)
        emit tabs.integrity_tree->itemDoubleClicked(tabs.integrity_tree->topLevelItem(row), 1);
    EXPECT_TRUE(recorder.opened.isEmpty());
}

}  // namespace

#include "tabs_test.moc"
