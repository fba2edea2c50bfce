// Shows the preview planner's plan on the live preview's pages.

#include "inspector/custom_tab_widget.h"
#include "inspector/qt_text.h"
#include "inspector/scan_service.h"
#include "inspector/visible_text.h"
#include "model/preview_plan.h"
#include "scan/failure_report.h"
#include "scan/preview_answer.h"

#include <QByteArray>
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

// The unchanged case leaves whatever style the label has by then, which after a wait is the style
// restored by show_preview_result.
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
    // The line is put together first so that one write carries it whole, and the flush brings it
    // out at once even when stdout is a buffered pipe.
    const std::string line = "[Media error] " + error + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The longest row sets the width, so rows of 3, 1 and 2 cells make a table of 3 columns, and short
// rows set no item in their missing cells. The table takes ownership of each item it is given.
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

void CustomTabWidget::render_universal_preview(const QString& path, bool walked)
{
    render_preview_of(QFile::encodeName(path).toStdString(), walked);
}

// Starts a preview and returns without waiting: the label shows the waiting text until
// preview_answered or cancel_preview brings a result for the id that request_preview stores. The
// key holds the file name's bytes; the decoded path serves the player and the preview_shown
// signal.
void CustomTabWidget::render_preview_of(const std::string& key, bool walked)
{
    stop_media_playback();
    if (preview_id_ != 0)
        scans_->cancel(preview_id_);  // the user moved on: its answer never shows
    preview_path_ = QFile::decodeName(QByteArray::fromStdString(key));
    preview_key_ = key;
    preview_walked_ = walked;
    // Saved only for the first of several waits in a row. A second selection made during a wait
    // would otherwise store the waiting text as the text to go back to.
    if (!status_shows_wait_) {
        status_text_before_wait_ = lbl_status_screen->text();
        status_style_before_wait_ = lbl_status_screen->styleSheet();
    }
    status_shows_wait_ = true;
    lbl_status_screen->setText(QString::fromUtf8(PREVIEW_WAITING_TEXT));
    lbl_status_screen->setStyleSheet(QString::fromStdString(normal_status_style()));
    preview_stack->setCurrentIndex(static_cast<int>(PreviewPage::status));
    request_preview(0);
}

// Relies on preview_key_ and preview_walked_ being set by render_preview_of. Zero bits ask for the
// routing from its start; after a refused medium the bits of the image step are passed instead.
void CustomTabWidget::request_preview(unsigned from_bits)
{
    const unsigned what = WANT_PREVIEW | WANT_PREVIEW_IMAGE | from_bits | scan_protocol::availability_bits(flags_) |
                          (preview_walked_ ? WALKED : 0u);
    preview_id_ = scans_->submit({preview_key_, what, PREVIEW_BUDGET, true});
}

// Ends a pending preview with a locally built failure result, which takes the same way through
// show_preview_result as a worker's answer, so the wait is undone there too.
void CustomTabWidget::cancel_preview(const std::string& failure)
{
    if (preview_id_ == 0)
        return;
    scans_->cancel(preview_id_);
    ScanResult result;
    result.id = preview_id_;
    result.path = preview_key_;
    result.what = WANT_PREVIEW | (preview_walked_ ? WALKED : 0u);
    fill_failure_result(result, failure);
    show_preview_result(result);
}

// The service signals results to every listener, so answers to other requests or to a replaced
// preview are dropped here by their id. Zero means that no preview is pending.
void CustomTabWidget::preview_answered(const ScanResult& result)
{
    if (preview_id_ != 0 && result.id == preview_id_)
        show_preview_result(result);
}

void CustomTabWidget::show_preview_result(const ScanResult& result)
{
    // Cleared first, because the media branch below may submit a new request and store its id;
    // clearing it afterwards would make that answer look like a stranger's.
    preview_id_ = 0;
    PreviewPlan plan;
    try {
        plan = preview_plan_from_result(result);
    } catch (const std::exception& error) {
        plan.page = PreviewPage::status;
        plan.label_style = LabelStyle::normal;
        plan.text = std::string("No preview available: ") + error.what();
    }
    // The text from before the wait comes back before the plan is applied. A plan that leaves the
    // label's style unchanged then keeps the old look, and one that sets a style isn't overwritten
    // by the restored one.
    if (status_shows_wait_) {
        lbl_status_screen->setText(status_text_before_wait_);
        lbl_status_screen->setStyleSheet(status_style_before_wait_);
        status_shows_wait_ = false;
    }
    // The label's look is settled before any page is chosen, media included.
    apply_label_style(lbl_status_screen, plan.label_style);
    if (plan.page == PreviewPage::media) {
        const QString failure = start_media(QFileInfo(preview_path_).absoluteFilePath());
        if (failure.isEmpty()) {
            emit preview_shown(preview_path_);
            return;
        }
        // The player refused it: the routing goes on from the image step,
        // in the worker like the rest of it.
        print_media_error(failure.toStdString());
        request_preview(preview_from_bits(PreviewStep::image));
        return;
    }
    if (!plan.media_error.empty())
        print_media_error(plan.media_error);
    // Done whatever page the plan chooses. QTableWidget::clear keeps the row and column counts,
    // hence the two calls after it.
    if (plan.table_emptied) {
        table_viewer->clear();
        table_viewer->setRowCount(0);
        table_viewer->setColumnCount(0);
    }

    switch (plan.page) {
    case PreviewPage::status:
        // The label names the file: a direction override in the name must
        // show as what it is, not turn the label (and the line after it)
        // around.
        lbl_status_screen->setText(visible_controls(to_qstring(plan.text)));
        break;
    // fromRawData doesn't copy the bytes, which is enough here because the plan outlives the
    // decoding.
    case PreviewPage::image:
        // The worker sends the scaled image as PNG.
        lbl_image_viewer->setPixmap(QPixmap::fromImage(QImage::fromData(
            QByteArray::fromRawData(plan.image_png.data(), static_cast<qsizetype>(plan.image_png.size())), "PNG")));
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
        break;  // handled above
    }
    // The enum's value is the page's index in the stack, so its order must match the order in
    // which build_preview_pages adds the pages.
    preview_stack->setCurrentIndex(static_cast<int>(plan.page));
    emit preview_shown(preview_path_);
}

}  // namespace tavrel
