// Shows the preview planner's plan on the live preview's pages.

#include "inspector/custom_tab_widget.h"
#include "inspector/qt_text.h"
#include "preview/preview_plan.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

namespace tavrel {
namespace {

void apply_label_style(QLabel* label, LabelStyle style)
{
    switch (style) {
    case LabelStyle::unchanged: break;
    case LabelStyle::normal:
        label->setStyleSheet(QString::fromStdString(normal_status_style()));
        break;
    case LabelStyle::block:
        label->setStyleSheet(to_qstring(BLOCK_STATUS_STYLE));
        break;
    }
}

// The one console line of the preview: a medium the player did not take.
void print_media_error(const std::string& error)
{
    const std::string line = "[Media error] " + error + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void fill_table(QTableWidget* table, const std::vector<std::vector<std::string>>& rows)
{
    std::size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    table->setRowCount(static_cast<int>(rows.size()));
    table->setColumnCount(static_cast<int>(columns));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table->setItem(static_cast<int>(r), static_cast<int>(c),
                           new QTableWidgetItem(to_qstring(rows[r][c])));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

}  // namespace

void CustomTabWidget::render_universal_preview(const QString& path)
{
    stop_media_playback();
    const std::string file = QFile::encodeName(path).toStdString();
    PreviewPlan plan = plan_preview(file, flags_);
    // The label's look is settled before any page is chosen, media included.
    apply_label_style(lbl_status_screen, plan.label_style);
    if (plan.page == PreviewPage::media) {
        const QString failure = start_media(QFileInfo(path).absoluteFilePath());
        if (failure.isEmpty())
            return;
        print_media_error(failure.toStdString());
        plan = plan_preview(file, flags_, PreviewStep::image);
    } else if (!plan.media_error.empty()) {
        print_media_error(plan.media_error);
    }
    if (plan.table_emptied) {
        table_viewer->clear();
        table_viewer->setRowCount(0);
        table_viewer->setColumnCount(0);
    }

    switch (plan.page) {
    case PreviewPage::status:
        lbl_status_screen->setText(to_qstring(plan.text));
        break;
    case PreviewPage::image:
        lbl_image_viewer->setPixmap(QPixmap::fromImage(plan.image));
        break;
    case PreviewPage::table:
        fill_table(table_viewer, plan.rows);
        break;
    case PreviewPage::text:
        txt_previewer->setPlainText(to_qstring(plan.text));
        break;
    case PreviewPage::hex:
        hex_previewer->setPlainText(to_qstring(plan.text));
        break;
    case PreviewPage::media:
        break;  // the planner only yields it before the player had its say
    }
    preview_stack->setCurrentIndex(static_cast<int>(plan.page));
}

}  // namespace tavrel
