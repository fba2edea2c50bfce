// The integrity tab: the overall status as a bold headline row, then one row
// per detail of the report, coloured by the words and markers they carry.

#include "core/evidence_level.h"
#include "inspector/custom_tab_widget.h"
#include "inspector/qt_text.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTreeWidget>

#include <string_view>

namespace tavrel {
namespace {

// The status follows its words only: a crash marked "❌" is no corruption.
const char* status_colour(std::string_view status)
{
    if (status.find("HEALTHY") != std::string_view::npos)
        return "#50FFB0";
    if (status.find("CORRUPT") != std::string_view::npos ||
        status.find("CRITICAL") != std::string_view::npos)
        return "#FF5555";
    return "#FFB86C";
}

// A detail follows its markers only; the failure mark wins over the pass mark.
const char* detail_colour(std::string_view value)
{
    if (value.find("\u274C") != std::string_view::npos)  // ❌
        return "#FF5555";
    if (value.find("\u2705") != std::string_view::npos)  // ✅
        return "#A0FFA0";
    return nullptr;
}

}  // namespace

void CustomTabWidget::update_integrity_report(const TagMap& report)
{
    integrity_tree->clear();
    if (report.empty())
        return;

    constexpr std::string_view STATUS_KEY = "Scan:Status";
    const std::string* found = report.find(STATUS_KEY);
    const std::string_view status = found ? std::string_view(*found) : "UNKNOWN \U0001F914";

    QFont headline("Segoe UI", 11);
    headline.setBold(true);
    auto* status_row =
        new QTreeWidgetItem(integrity_tree, {"GLOBAL FILE INTEGRITY STATUS", to_qstring(status)});
    status_row->setFont(0, headline);
    status_row->setFont(1, headline);
    status_row->setForeground(1, QBrush(QColor(status_colour(status))));

    for (const auto& [key, value] : report) {
        if (key == STATUS_KEY)
            continue;
        const auto colon = key.find(':');
        const std::string_view name =
            colon == std::string::npos ? std::string_view(key) : std::string_view(key).substr(colon + 1);
        auto* row = new QTreeWidgetItem(integrity_tree, {to_qstring(name), to_qstring(value)});
        // A reader's message is often longer than the column: whole in the
        // tooltip.
        row->setToolTip(1, to_qstring(value));
        // The level's name alone says little to someone who has not read
        // what each level promises: the row says it on hovering.
        if (key == EVIDENCE_KEY)
            if (const auto level = evidence_level(report)) {
                const QString tip = to_qstring(evidence_level_explanation(*level)) + "\n\n" + to_qstring(value);
                row->setToolTip(0, tip);
                row->setToolTip(1, tip);
            }
        if (const char* colour = detail_colour(value))
            row->setForeground(1, QBrush(QColor(colour)));
    }
}

}  // namespace tavrel
