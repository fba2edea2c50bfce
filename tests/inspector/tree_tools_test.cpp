// The metadata tree's filter box, copy actions and expand/collapse.

#include "inspector/custom_tab_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using tavrel::CustomTabWidget;

// Gives three groups in the order File, Image, EXIF, with 2, 2 and 1 rows; the tests below rely on
// these positions.
tavrel::TagMap sample_tags()
{
    tavrel::TagMap tags;
    tags.set("File:FileName", "holiday.jpg");
    tags.set("File:FileSize", "2.00 MB");
    tags.set("Image:Width", "4000");
    tags.set("Image:Height", "3000");
    tags.set("EXIF:Model", "Pixel 8");
    return tags;
}

// The rows the tree shows, "GROUP" or "  Name|value".
QStringList visible_rows(const QTreeWidget* tree)
{
    // isHidden() reports an item's own flag, so rows of a hidden group could still count as shown.
    // Skipping the whole group prevents that.
    QStringList rows;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        if (group->isHidden())
            continue;
        rows << group->text(0);
        for (int c = 0; c < group->childCount(); ++c)
            if (!group->child(c)->isHidden())
                rows << "  " + group->child(c)->text(0) + "|" + group->child(c)->text(1);
    }
    return rows;
}

TEST(TreeTools, TheFilterShowsMatchingNamesOrValuesWithTheirGroups)
{
    CustomTabWidget tabs;
    tabs.update_tags(sample_tags());
    struct Case {
        const char* text;
        QStringList rows;
    };
    // The cases run in turn on one widget, so each must also undo the hiding left by the one
    // before; the empty text last has to bring every row back after a case that hid them all.
    // "image" matches no row's name or value, only the group caption, which keeps both rows.
    const Case cases[] = {
        {"width", {"IMAGE", "  Width|4000"}},               // a name, in any letter case
        {"pixel", {"EXIF", "  Model|Pixel 8"}},             // a value
        {"image", {"IMAGE", "  Width|4000", "  Height|3000"}},  // a group keeps its rows
        {"nothing like it", {}},
        {"", {"FILE", "  FileName|holiday.jpg", "  FileSize|2.00 MB", "IMAGE", "  Width|4000",
              "  Height|3000", "EXIF", "  Model|Pixel 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tabs.txt_tree_filter->setText(c.text);
        EXPECT_EQ(visible_rows(tabs.tree_widget), c.rows);
    }
    // The next file's tree is filtered by the same text.
    tabs.txt_tree_filter->setText("height");
    // Rebuilds the tree while the filter text is in place; without a new pass over the fresh items
    // all five rows would show.
    tabs.update_tags(sample_tags());
    EXPECT_EQ(visible_rows(tabs.tree_widget), (QStringList{"IMAGE", "  Height|3000"}));
}

TEST(TreeTools, CopyValueOrNameAndValueFromTheMenuAndTheKeys)
{
    CustomTabWidget tabs;
    tabs.update_tags(sample_tags());
    tabs.show();
    // Shortcuts and focus need an active window, hence show, activation and the wait before any
    // key is sent.
    QApplication::setActiveWindow(&tabs);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs));
    QTreeWidget* tree = tabs.tree_widget;
    tree->setFocus();
    // The copy actions take the current item. The expected text "Model: Pixel 8" leaves out its
    // group.
    tree->setCurrentItem(tree->topLevelItem(2)->child(0));  // EXIF Model

    QStringList menu;
    for (const QAction* action : tabs.metadata_menu_actions())
        menu << action->text();
    EXPECT_EQ(menu, (QStringList{"Copy value", "Copy \"Name: value\"", "Expand all", "Collapse all"}));

    QApplication::clipboard()->clear();
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Pixel 8");
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Model: Pixel 8");

    // Collapsing comes first because update_tags leaves the groups expanded, so each action has a
    // visible effect.
    tabs.act_collapse_all->trigger();
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        EXPECT_FALSE(tree->topLevelItem(g)->isExpanded());
    tabs.act_expand_all->trigger();
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        EXPECT_TRUE(tree->topLevelItem(g)->isExpanded());

    // Ctrl+F in the tree goes to its filter box.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(tabs.txt_tree_filter->hasFocus());
}

TEST(TreeTools, TheFilterBoxBelongsToTheMetadataTab)
{
    CustomTabWidget tabs;
    // isVisible() is false while any ancestor is unshown, so the window must be shown first.
    tabs.show();
    EXPECT_TRUE(tabs.txt_tree_filter->isVisible());
    tabs.setCurrentIndex(2);
    EXPECT_FALSE(tabs.txt_tree_filter->isVisible());
    tabs.setCurrentIndex(0);
    EXPECT_TRUE(tabs.txt_tree_filter->isVisible());
}

}  // namespace
