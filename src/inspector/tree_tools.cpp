// The metadata tree's tools: a filter box beside the tabs (Ctrl+F in the
// tree), copying a row's value or "Name: value" (menu, Ctrl+C and
// Ctrl+Shift+C), expanding and collapsing every group.

#include "inspector/custom_tab_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

namespace tavrel {

// The tree widget must exist before this runs, since the actions are parented to it and connected
// to its signals.
void CustomTabWidget::build_tree_tools()
{
    txt_tree_filter = new QLineEdit;
    txt_tree_filter->setPlaceholderText("Filter metadata");
    txt_tree_filter->setClearButtonEnabled(true);
    txt_tree_filter->setMinimumWidth(220);
    setCornerWidget(txt_tree_filter, Qt::TopRightCorner);
    connect(txt_tree_filter, &QLineEdit::textChanged, this, &CustomTabWidget::filter_metadata);
    // The box belongs to the metadata tab.
    connect(this, &QTabWidget::currentChanged, txt_tree_filter,
            [this](int index) { txt_tree_filter->setVisible(widget(index) == tree_widget); });

    // Adding the action to the tree is what makes its shortcut work, and the shortcut context
    // limits it to the time the tree or a child of it has the focus, so Ctrl+C in other widgets
    // keeps its own meaning.
    const auto tree_action = [this](const char* text, const QKeySequence& keys, auto slot) {
        auto* action = new QAction(text, tree_widget);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(action, &QAction::triggered, this, slot);
        tree_widget->addAction(action);
        return action;
    };
    act_copy_value = tree_action("Copy value", QKeySequence::Copy, &CustomTabWidget::copy_metadata_value);
    act_copy_row = tree_action("Copy \"Name: value\"", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                               &CustomTabWidget::copy_metadata_row);
    act_expand_all = tree_action("Expand all", {}, [this] { tree_widget->expandAll(); });
    act_collapse_all = tree_action("Collapse all", {}, [this] { tree_widget->collapseAll(); });
    auto* find = new QAction("Filter metadata", tree_widget);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Selecting the old filter text lets the next typed key replace it.
    connect(find, &QAction::triggered, this, [this] {
        txt_tree_filter->setFocus(Qt::ShortcutFocusReason);
        txt_tree_filter->selectAll();
    });
    tree_widget->addAction(find);

    // Without this policy the tree would not emit customContextMenuRequested.
    tree_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_widget, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addActions(metadata_menu_actions());
        // The position arrives in the viewport's coordinates, not the tree's. exec returns once
        // the menu is closed, so the menu can live on the stack; the actions stay owned by the
        // tree.
        menu.exec(tree_widget->viewport()->mapToGlobal(at));
    });
}

QList<QAction*> CustomTabWidget::metadata_menu_actions() const
{
    return {act_copy_value, act_copy_row, act_expand_all, act_collapse_all};
}

// Hides rows without removing them, so an empty text brings all of them back. With "iso" typed, a
// group "Camera" holding "ISO" and "Model: X1" keeps its first row, hides the second and stays
// visible itself.
void CustomTabWidget::filter_metadata(const QString& text)
{
    for (int g = 0; g < tree_widget->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_widget->topLevelItem(g);
        // A group whose own name matches keeps all its rows.
        const bool group_matches = text.isEmpty() || group->text(0).contains(text, Qt::CaseInsensitive);
        bool any = false;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem* row = group->child(c);
            const bool shown = group_matches || row->text(0).contains(text, Qt::CaseInsensitive) ||
                               row->text(1).contains(text, Qt::CaseInsensitive);
            row->setHidden(!shown);
            any = any || shown;
        }
        // A group goes only when neither its name nor one of its rows matches; a childless group
        // is judged by its name alone.
        group->setHidden(!group_matches && !any);
    }
}

// An item with children is a group and has its name copied instead of a value. Without a current
// item the clipboard keeps what it holds.
void CustomTabWidget::copy_metadata_value()
{
    if (const QTreeWidgetItem* row = tree_widget->currentItem())
        QApplication::clipboard()->setText(row->childCount() > 0 ? row->text(0) : row->text(1));
}

// A row named "ISO" with the value "200" is copied as "ISO: 200", while a group gives just its
// name, without the colon.
void CustomTabWidget::copy_metadata_row()
{
    if (const QTreeWidgetItem* row = tree_widget->currentItem())
        QApplication::clipboard()->setText(row->childCount() > 0 ? row->text(0)
                                                                 : row->text(0) + ": " + row->text(1));
}

}  // namespace tavrel
