/*
 * Builds the inspector's four tabs and fills the metadata tree and the raw JSON from a tag map. It
 * also sets the waiting and cancelled states and opens map links on a double click. Previews are
 * answered through the scan service's finished signal, and preview_id_ names the request still
 * pending, with 0 for none. New content replaces what a view held before, whether that was results
 * or a waiting row.
 */
#include "inspector/custom_tab_widget.h"

#include "core/palette.h"
#include "inspector/qt_text.h"
#include "inspector/raw_json.h"
#include "inspector/scan_service.h"
#include "inspector/visible_text.h"
#include "model/preview_plan.h"

#include <QBrush>
#include <QColor>
#include <QDesktopServices>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>

#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {
namespace {

QFont headline_font()
{
    QFont font("Segoe UI", 11);
    font.setBold(true);
    return font;
}

}  // namespace

CustomTabWidget::CustomTabWidget(QWidget* parent, Availability flags, ScanService* scans)
    : QTabWidget(parent), open_url(&QDesktopServices::openUrl), scans_(scans), flags_(flags)
{
    // A service made here is a child of the panel, so Qt deletes it together with the panel.
    if (scans_ == nullptr)
        scans_ = new ScanService({}, this);
    connect(scans_, &ScanService::finished, this, &CustomTabWidget::preview_answered);
    // The views are created without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    tree_widget = new QTreeWidget;
    tree_widget->setColumnCount(2);
    tree_widget->setHeaderLabels({"Metadata Attribute", "Value"});
    tree_widget->setColumnWidth(0, 300);
    connect(tree_widget, &QTreeWidget::itemDoubleClicked, this,
            &CustomTabWidget::_handle_tree_double_click);

    // Has to run before the tabs are added, since preview_container is null until the preview
    // pages are built. The tree tools likewise follow the creation of tree_widget, which they work
    // on.
    build_preview_pages();
    build_tree_tools();

    integrity_tree = new QTreeWidget;
    integrity_tree->setColumnCount(2);
    integrity_tree->setHeaderLabels({"Diagnostic Component", "Result"});
    integrity_tree->setColumnWidth(0, 320);

    raw_text_edit = new QTextEdit;
    raw_text_edit->setReadOnly(true);
    raw_text_edit->setFont(QFont("Consolas", 10));

    // A tab bar reads a single "&" as a shortcut marker and hides it; doubled,
    // the title reads "🔎 Codecs & Metadata".
    addTab(tree_widget, QString::fromUtf8("\U0001F50E Codecs && Metadata"));
    addTab(preview_container, QString::fromUtf8("\U0001F5BC\uFE0F Live Preview"));
    addTab(integrity_tree, QString::fromUtf8("\U0001F4CB Integrity Scan"));
    addTab(raw_text_edit, QString::fromUtf8("\U0001F4C4 Raw JSON"));

    // Connected last so that adding the tabs does not call it.
    connect(this, &QTabWidget::currentChanged, this, &CustomTabWidget::_on_tab_changed);
}

void CustomTabWidget::update_tags(const TagMap& tags)
{
    // Cleared before the empty test, so that an empty map leaves both views blank instead of
    // showing the previous file.
    tree_widget->clear();
    raw_text_edit->clear();
    if (tags.empty())
        return;

    // Group rows in order of first occurrence, matched by the exact group text.
    std::vector<std::pair<std::string_view, QTreeWidgetItem*>> groups;
    const QFont group_font = headline_font();
    const QBrush group_colour(QColor(to_qstring(C.p1)));
    const QBrush link_colour(QColor("#50FFB0"));
    for (const auto& [key, value] : tags) {
        const KeyParts parts = split_key(key);
        QTreeWidgetItem* group = nullptr;
        for (const auto& [text, row] : groups)
            if (text == parts.group) {
                group = row;
                break;
            }
        if (group == nullptr) {
            // Only the heading is put in capitals; matching uses the original text, so groups
            // "File" and "FILE" would give two headings that look the same.
            group = new QTreeWidgetItem(tree_widget, {to_qstring(parts.group).toUpper(), {}});
            group->setFont(0, group_font);
            group->setForeground(0, group_colour);
            groups.emplace_back(parts.group, group);
        }
        // File names may carry direction overrides and invisible marks: the
        // File group shows them as code points, the TagMap keeps them.
        const QString shown =
            parts.group == "File" ? visible_controls(to_qstring(value)) : to_qstring(value);
        auto* row = new QTreeWidgetItem(group, {to_qstring(parts.name), shown});
        // A value too long for its column is read whole in the tooltip.
        row->setToolTip(1, shown);
        // The colour follows the row's name, while the double-click handler looks at how the value
        // begins. A change to one kind of link has to keep both in step.
        if (parts.name.find("GoogleMapsLink") != std::string_view::npos)
            row->setForeground(1, link_colour);
    }
    tree_widget->expandAll();
    // The rebuilt rows start out visible, so a filter still standing in the box has to be applied
    // again.
    if (!txt_tree_filter->text().isEmpty())
        filter_metadata(txt_tree_filter->text());
    raw_text_edit->setPlainText(json_with_visible_controls(QString::fromStdString(raw_json_text(tags))));
}

void CustomTabWidget::show_metadata_waiting()
{
    tree_widget->clear();
    // The tree passed as parent owns the row and deletes it on the next clear().
    new QTreeWidgetItem(tree_widget, {QString::fromUtf8(METADATA_WAITING_TEXT), {}});
    raw_text_edit->setPlainText(QString::fromUtf8(METADATA_WAITING_TEXT));
}

void CustomTabWidget::show_integrity_waiting(const QString& progress_text)
{
    // A lone row with an empty second column is taken for an earlier waiting row, and its text is
    // replaced in place, which spares a rebuild at each progress step. The cancelled row has text
    // in that column, so it is cleared and replaced instead.
    if (integrity_tree->topLevelItemCount() == 1 && integrity_tree->topLevelItem(0)->text(1).isEmpty()) {
        integrity_tree->topLevelItem(0)->setText(0, progress_text);
        return;
    }
    integrity_tree->clear();
    new QTreeWidgetItem(integrity_tree, {progress_text, {}});
}

void CustomTabWidget::show_scan_cancelled()
{
    stop_media_playback();
    // Id 0 means that no preview is under way, so there is nothing to cancel; after the reset
    // below preview_pending() returns false.
    if (preview_id_ != 0)
        scans_->cancel(preview_id_);
    preview_id_ = 0;
    // The label gets its own text and style further down, so the copies saved before the wait are
    // not brought back here.
    status_shows_wait_ = false;
    const QString text = QString::fromUtf8(SCAN_CANCELLED_TEXT);
    tree_widget->clear();
    new QTreeWidgetItem(tree_widget, {text, {}});
    raw_text_edit->setPlainText(text);
    integrity_tree->clear();
    // The text in the second column also keeps show_integrity_waiting from mistaking this row for
    // a waiting row.
    auto* row = new QTreeWidgetItem(integrity_tree, {"GLOBAL FILE INTEGRITY STATUS", text});
    row->setFont(0, headline_font());
    lbl_status_screen->setText(text);
    lbl_status_screen->setStyleSheet(QString::fromStdString(normal_status_style()));
    preview_stack->setCurrentIndex(0);
}

void CustomTabWidget::_handle_tree_double_click(QTreeWidgetItem* item, int /*column*/)
{
    if (item == nullptr)
        return;
    // Either column of a location row opens its value.
    const QString value = item->text(1);
    // The prefix test runs first, so other values that look like links never reach open_url, and
    // the signal is sent only when an attempt returned false. A replacement for open_url must hold
    // a callable, because calling an empty std::function throws.
    if (value.startsWith(to_qstring(MAP_LINK_BASE), Qt::CaseSensitive) && !open_url(QUrl(value)))
        emit link_not_opened(value);
}

}  // namespace tavrel
